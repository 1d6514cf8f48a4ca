/*
 * Draws and measures single lines of text in the colour already set on the Graphics, and turns
 * fractions into alpha bytes.
 */
#include "DisplayText.h"

#include "editor/FontLookAndFeel.h"

#include <cmath>

namespace displaytext
{
juce::Font font (float height)
{
    // The clamp keeps a collapsed layout's zero height from reaching the font.
    return makeInterFont (juce::jlimit (0.1f, 10000.0f, height));
}

void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& f, juce::Rectangle<float> box,
               juce::Justification justification, bool bold, float minScale)
{
    if (text.isEmpty() || box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return;
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (f, text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification, 1,
                          minScale);
    if (!bold)
    {
        glyphs.draw (g);
        return;
    }
    juce::Path outline;
    glyphs.createPath (outline);
    g.fillPath (outline);
    // A 20 px font gets a 0.9 px stroke, so glyphs grow 0.45 px outward.
    g.strokePath (outline, juce::PathStrokeType (f.getHeight() * 0.045f));
}

float width (const juce::Font& f, const juce::String& text)
{
    return f.getStringWidthFloat (text);
}

juce::uint8 alphaByte (float fraction) noexcept
{
    // Written negated so that NaN gives 0 too; 0.5 becomes 127.5, hence 128.
    if (!(fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8)std::nearbyint (fraction * 255.0f);
}
} // namespace displaytext
