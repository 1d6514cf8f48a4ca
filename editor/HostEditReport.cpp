/*
 * Listens to every parameter of the processor and turns the end of a gesture, or a direct call,
 * into one deferred report to the host.
 */
#include "editor/HostEditReport.h"

HostEditReport::HostEditReport (juce::AudioProcessor& p)
    : processor (p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

HostEditReport::~HostEditReport()
{
    handleUpdateNowIfNeeded(); // an edit made just before the window closed still counts
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void HostEditReport::parameterGestureChanged (int, bool gestureIsStarting)
{
    // Several gesture ends before the callback runs merge into one update.
    if (!gestureIsStarting)
        triggerAsyncUpdate();
}

void HostEditReport::handleAsyncUpdate()
{
    processor.updateHostDisplay (
        juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
