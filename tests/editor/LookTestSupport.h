/*
 * Renders components off screen, compares or writes the resulting images, and runs the message
 * loop for tests that need live timers.
 */
#pragma once

#include "support/Snapshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace looktest
{
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    // Clipped to the component's bounds; a scale of 2 gives twice the width and height in pixels.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

inline bool allTransparent (const juce::Image& image)
{
    // Stops at the first pixel with some alpha; an image without pixels counts as transparent.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Sizes must match first, because the loop reads b at a's coordinates.
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

inline void writePng (const juce::Image& image, const juce::String& name)
{
    testsupport::writeSnapshot (image, name);
}

// Runs the message loop for a while (timers fire as they would in an editor).
inline void runMessageLoop (int milliseconds)
{
    // Blocks the caller while messages are handled, and belongs on the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace looktest
