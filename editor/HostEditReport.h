#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells the host that the instance changed after an edit made in the editor: once when a parameter
// gesture ends (never per move) and after a preset load, coalesced into one report on the message
// thread. Some hosts mark a session modified only on this report: an LV2 host sees parameter changes as
// patch messages, and Ardour does not count those as changes to the session.
class HostEditReport : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
{
public:
    explicit HostEditReport (juce::AudioProcessor&);
    ~HostEditReport() override;

    // An edit that is not a parameter gesture (a preset load that left every value as it was, say).
    void editFinished() { triggerAsyncUpdate(); }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (HostEditReport)
};
