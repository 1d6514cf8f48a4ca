#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Fades the window through black around a change of its width: the layout changes while the window is
// fully dark. Transparent to clicks, so the controls underneath keep working during a fade.
class TransitionComponent : public juce::Component, private juce::MultiTimer
{
public:
    TransitionComponent();
    ~TransitionComponent() override;

    // Shows the fader over the whole of the parent (four times its width, so a widening window stays
    // covered) and starts darkening. The action runs once, at full black.
    void start (juce::Component& parent, std::function<void()> action);

    void paintOverChildren (juce::Graphics&) override;

    float getFadeLevel() const noexcept { return fadeLevel; }
    bool isFading() const noexcept { return isTimerRunning (0) || isTimerRunning (1) || isTimerRunning (2); }

    // Timer entry, public so that tests can step the fade.
    void tick (int timerID) { timerCallback (timerID); }

    std::function<void()> midpointAction;

private:
    void timerCallback (int timerID) override;

    float fadeLevel = 0.0f;
};
