#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
// A synthetic mouse event at a point in the component's own coordinates, for calling a component's
// handlers directly in headless tests.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> local,
                                      juce::ModifierKeys mods = {}, int clicks = 1, bool dragged = false,
                                      juce::Point<float> downPosition = { -1.0f, -1.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, &component, now, downPosition.x < 0 ? local : downPosition, now,
                             clicks, dragged);
}
} // namespace testsupport
