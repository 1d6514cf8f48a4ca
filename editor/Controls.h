#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A control-page knob whose clickable area follows the drawn knob (a circle or a curved arc) plus its
// label strip, and which can force its own snapping interval.
class MSlider : public juce::Slider
{
public:
    enum HitMode
    {
        wholeBounds = 0,
        rectangle = 1,
        circleOrLabel = 2,
        curveOrLabel = 4
    };

    enum Arc
    {
        leftBulging = 0,
        rightBulging = 1,
        bottomArc = 2
    };

    explicit MSlider (const juce::String& knobName = {});
    ~MSlider() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    double snapValue (double attemptedValue, DragMode) override;

    int hitMode = wholeBounds;
    int arcVariant = leftBulging;
    float circleCentreX = 1.0f, circleCentreY = 1.0f, circleRadius = 1.0f;    // mode 2, as factors
    float rectX = 0.0f, rectY = 0.0f, rectW = 1.0f, rectH = 1.0f;             // mode 1, fractions
    float labelX = 0.1f, labelY = 0.8f, labelW = 0.8f, labelH = 0.2f;         // modes 2 and 4, fractions
    float labelPxX = 0.0f, labelPxY = 0.0f, labelPxW = 0.0f, labelPxH = 0.0f; // from the last hit test
    double snapIntervalOverride = -1.0;                                       // -1: the range's own interval

    // The arc of mode 4 in the knob's pixels (before stroking).
    juce::Path arcPath() const;

private:
    bool inLabelStrip (float x, float y);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSlider)
};

// A switch that only reacts inside a sub-rectangle of its bounds.
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton();
    ~MToggleButton() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    float hitX = 0.0f, hitY = 0.0f, hitW = 1.0f, hitH = 1.0f; // fractions of the bounds

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MToggleButton)
};

// Couples two knobs while Shift (opposite moves) or Shift+Alt (same moves) is held during a drag.
// The partner is moved in code, which the slider attachments pass on without a host gesture, so the
// linker opens the partner parameter's gesture at its first linked move and closes it at the release.
class SliderLinker : public juce::Component, public juce::Slider::Listener
{
public:
    SliderLinker (juce::Slider& first, juce::Slider& second);
    ~SliderLinker() override;

    // Parameters bound to the two sliders, for the partner's gesture (either may be null).
    void setParameters (juce::RangedAudioParameter* firstParameter,
                        juce::RangedAudioParameter* secondParameter);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void sliderValueChanged (juce::Slider*) override;

    // The opposite condition: Shift without Ctrl and Alt. The same condition: Shift and Alt without Ctrl.
    static bool oppositeHeld (juce::ModifierKeys mods) noexcept;
    static bool sameHeld (juce::ModifierKeys mods) noexcept;

    bool alwaysLinked = false;
    bool invert = true;
    bool secondDrives = true;
    // Synchronous, so the partner's parameter change falls inside its gesture.
    juce::NotificationType notification = juce::sendNotificationSync;

    int getActiveSide() const noexcept { return activeSide; }
    bool isPartnerGestureOpen() const noexcept { return gestureParameter != nullptr; }

private:
    void takeStartValues();
    void setActiveSideFrom (const juce::Component* component);
    void openPartnerGesture (int partnerSide);
    void closePartnerGesture();

    juce::Slider& first;
    juce::Slider& second;
    juce::RangedAudioParameter* parameters[2]{ nullptr, nullptr };
    juce::RangedAudioParameter* gestureParameter = nullptr;
    double startFirst = 0.0, startSecond = 0.0;
    bool lastOpposite = false, lastSame = false;
    int activeSide = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLinker)
};
