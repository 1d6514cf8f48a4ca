#include "Z517Fonts.h"
#include "editor/FallbackTypeface.h"
#include "editor/FontLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Path outlineOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

bool sameOutline (const juce::Path& a, const juce::Path& b)
{
    return a.toString() == b.toString();
}

// Text in a script the embedded faces lack is drawn with a system face that has it, so two different
// Japanese names look different; Latin text keeps Inter's own glyphs.
TEST (FallbackFont, MissingScriptsComeFromASystemFaceAndLatinStaysInter)
{
    const auto font = makeInterFont (20.0f);
    const juce::Font bare (juce::Typeface::createSystemTypefaceFor (z517fonts::InterMedium_otf,
                                                                    (size_t)z517fonts::InterMedium_otfSize));
    auto bareFont = bare;
    bareFont.setHeight (20.0f);

    const auto first =
        juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")); // 日本語
    const auto second =
        juce::String (juce::CharPointer_UTF8 ("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97")); // 中文字
    ASSERT_TRUE (sameOutline (outlineOf (bareFont, first), outlineOf (bareFont, second)))
        << "Inter alone draws both as the same boxes";
    EXPECT_FALSE (sameOutline (outlineOf (font, first), outlineOf (font, second)));
    EXPECT_FALSE (faceHasCharacter (*font.getTypefacePtr(), first[0]));

    // An ideograph is about an em wide, as tall as the capitals' neighbourhood, and sits on the baseline.
    const auto ideograph = outlineOf (font, first.substring (0, 1)).getBounds();
    EXPECT_GT (font.getStringWidthFloat (first.substring (0, 1)), 0.6f * font.getHeight());
    EXPECT_GT (ideograph.getHeight(), 0.5f * font.getHeight());
    EXPECT_LT (ideograph.getBottom(), 0.35f * font.getHeight());

    for (const juce::String latin : { "Default", "Bass Boost 2", "A/B" })
    {
        EXPECT_TRUE (sameOutline (outlineOf (font, latin), outlineOf (bareFont, latin))) << latin;
        EXPECT_FLOAT_EQ (font.getStringWidthFloat (latin), bareFont.getStringWidthFloat (latin)) << latin;
    }
    // Mixed text: the Latin part keeps Inter, the rest reads.
    const auto mixed = "Kick " + first;
    EXPECT_FALSE (sameOutline (outlineOf (font, mixed), outlineOf (font, "Kick " + second)));
}
} // namespace
