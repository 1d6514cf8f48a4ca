#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace displaytext
{
// The display's fonts: the editor's embedded default face at a height.
juce::Font font (float height);

// One line fitted into the box (shrunk horizontally down to minScale, then ellipsised). `bold` thickens
// the glyph outlines: the embedded family carries no bold face of its own.
void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               juce::Rectangle<float> box, juce::Justification justification, bool bold = false,
               float minScale = 0.7f);

// Width of one line of text in the font.
float width (const juce::Font& font, const juce::String& text);

// A fraction as an alpha byte (round half to even), clamped to 0..255.
juce::uint8 alphaByte (float fraction) noexcept;

// The colour with its alpha byte replaced.
inline juce::Colour withAlphaByte (juce::Colour c, int alpha) noexcept
{
    return juce::Colour ((c.getARGB() & 0x00ffffffu) | ((juce::uint32)juce::jlimit (0, 255, alpha) << 24));
}

// Round to nearest, halves to even.
inline int roundEven (double v) noexcept
{
    return (int)std::nearbyint (v);
}
} // namespace displaytext
