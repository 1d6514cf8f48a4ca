/*
 * Darkens a window to black, runs an action there and lightens it again, on three timers that hand
 * over to one another. Timer 0 raises fadeLevel by 0.1 per tick, timer 1 fires once for the
 * action, and timer 2 lowers the level back to 0. Painting only turns the present level into a
 * black fill.
 */
#include "TransitionComponent.h"

TransitionComponent::TransitionComponent()
{
    setOpaque (false);
    setInterceptsMouseClicks (false, true);
}

TransitionComponent::~TransitionComponent()
{
    stopTimer (0);
    stopTimer (1);
    stopTimer (2);
}

void TransitionComponent::start (juce::Component& parent, std::function<void()> action)
{
    setVisible (true);
    if (getParentComponent() != &parent)
        parent.addAndMakeVisible (this);
    toFront (false);
    // Local coordinates of the parent: the fader is its child, so the parent's own position (an editor
    // placed at an offset inside its host window) must not shift the cover.
    setBounds (0, 0, 4 * parent.getWidth(), parent.getHeight());
    startTimer (0, 10);
    midpointAction = std::move (action);
}

void TransitionComponent::paintOverChildren (juce::Graphics& g)
{
    if (fadeLevel <= 0.0f)
        return;
    const auto alpha = fadeLevel >= 1.0f ? 255 : juce::roundToInt (fadeLevel * 255.0f);
    g.fillAll (juce::Colour (0xff000000).withAlpha ((juce::uint8) alpha));
}

void TransitionComponent::timerCallback (int timerID)
{
    switch (timerID)
    {
        case 0:
            fadeLevel += 0.1f;
            if (fadeLevel >= 1.0f)
            {
                stopTimer (0);
                startTimer (1, 10);
                fadeLevel = 1.0f;
            }
            break;
        case 1:
            // A tick of its own, because repaint() is asynchronous: the full black requested by
            // the last darkening tick gets a chance to reach the screen before the layout changes.
            // Stopping the timer first makes this a single shot.
            stopTimer (1);
            startTimer (2, 20);
            if (midpointAction)
                midpointAction();
            break;
        case 2:
            fadeLevel -= 0.1f;
            if (fadeLevel <= 0.0f)
            {
                stopTimer (2);
                fadeLevel = 0.0f;
            }
            break;
        default:
            return;
    }
    repaint();
}
