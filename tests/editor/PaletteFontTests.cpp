/*
 * Pins palette entries to exact ARGB values and to the arithmetic that derives some of them from
 * others. It then checks how long the shared look-and-feel lives and which typefaces it picks, and
 * how text is fitted, laid out and shortened. The text tests compare measured bounds and drawn
 * pixels with each other, so few of them depend on exact glyph sizes.
 */
#include "editor/ColourPalette.h"
#include "editor/FontLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
TEST (Palette, EveryEntryHasItsTableValue)
{
    // Derived entries spelled out as their table values: a derivation through JUCE's withAlpha would
    // truncate 0.3 x 255 to 0x4c.
    const std::vector<std::pair<int, juce::uint32>> table{
        { 0, 0xff161616 },  { 3, 0xff282828 },  { 7, 0xff3a3a3a },  { 9, 0x9e000000 },  { 10, 0x0fffffff },
        { 15, 0xff000000 }, { 16, 0x14ffffff }, { 19, 0x3dffffff }, { 21, 0xffe6e6e6 }, { 22, 0xff8c8c8c },
        { 23, 0x8c8c8c8c }, { 24, 0xcc8c8c8c }, { 27, 0xff041c24 }, { 30, 0xbfffffff }, { 31, 0x8cffffff },
        { 36, 0x66ffffff }, { 39, 0xa6ffffff }, { 41, 0xffff2020 }, { 42, 0xffadff2f }, { 44, 0xff02637a },
        { 45, 0x00000000 }, { 46, 0xff04c5ed }, { 48, 0xffffa500 }, { 49, 0x3802637a }, { 50, 0x4d02637a },
        { 51, 0xff3a3a3a }, { 52, 0x3802637a }, { 53, 0x6602637a }, { 55, 0x33000000 }, { 57, 0x8c000000 },
        { 58, 0x4dffffff }, { 59, 0x59ffa500 }, { 61, 0xff009500 }, { 64, 0xff8b0000 }, { 65, 0xff555555 },
        { 66, 0x73555555 }, { 67, 0xff6b6b6b }, { 68, 0xff2a2a2a }, { 70, 0xff3e3e3e }, { 71, 0x40ffffff },
        { 74, 0x29ffffff }, { 75, 0x73ffffff }, { 76, 0xffff0000 },
    };
    const auto& palette = ColourPalette::instance();
    for (const auto& [index, argb] : table)
        EXPECT_EQ (palette[index].getARGB(), argb) << "entry " << index;
    // Repeated calls must hand out the same object, not equal copies.
    EXPECT_EQ (&palette, &ColourPalette::instance());
}

TEST (Palette, DerivedEntriesAgreeWithTheirRules)
{
    // brighter (k): 255 - (255 - c) / (1 + k), integer part; darker by 0.25: 0.8 c, integer part.
    const auto& p = ColourPalette::instance();
    // For entry 67, red starts at 0x55 = 85: 255 - 170 / 1.15 is 107.17, cut to 107 = 0x6b, which
    // is the table value.
    const auto brighter = [] (juce::uint8 c, double k) { return (int) (255.0 - (255.0 - c) / (1.0 + k)); };
    EXPECT_EQ (p[51].getRed(), brighter (p[5].getRed(), 0.03));
    EXPECT_EQ (p[67].getRed(), brighter (p[65].getRed(), 0.15));
    EXPECT_EQ (p[68].getRed(), (int) (0.8 * p[5].getRed()));
    for (const auto& [entry, base, alpha] : std::vector<std::tuple<int, int, double>>{
             { 23, 22, 0.55 }, { 49, 44, 0.22 }, { 50, 44, 0.3 }, { 66, 65, 0.45 }, { 59, 48, 0.35 } })
    {
        // Alpha is rounded, unlike the colour channels above: 0.3 x 255 = 76.5 gives 77 = 0x4d,
        // and 0.22 x 255 = 56.1 gives 56 = 0x38.
        EXPECT_EQ (p[entry].getAlpha(), (int) std::lround (alpha * 255)) << entry;
        // Making both colours opaque leaves red, green and blue as the sole difference that could
        // fail.
        EXPECT_EQ (p[entry].withAlpha ((juce::uint8) 255), p[base].withAlpha ((juce::uint8) 255)) << entry;
    }
}

TEST (FontLook, SharedInstanceLivesWhileHeldAndIsFreshAfter)
{
    auto first = getSharedFontLookAndFeel();
    auto second = getSharedFontLookAndFeel();
    EXPECT_EQ (first.get(), second.get());
    // A weak pointer does not keep the object alive, so it expires after the two resets provided
    // that nothing else still owns it.
    std::weak_ptr<Z517FontLookAndFeel> watch = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watch.expired());
    auto third = getSharedFontLookAndFeel();
    // The address is not compared with the old one, since the allocator may hand out the same
    // memory again.
    EXPECT_NE (third, nullptr);
}

TEST (FontLook, ItalicDefaultFaceIsSemiBoldItalicOthersMedium)
{
    auto look = getSharedFontLookAndFeel();
    // No typeface is named, so the three fonts ask for the default face and differ just in their
    // style flags.
    juce::Font plain (12.0f), bold (12.0f, juce::Font::bold), italic (12.0f, juce::Font::italic);
    EXPECT_EQ (look->getTypefaceForFont (italic), look->getItalicTypeface());
    EXPECT_EQ (look->getTypefaceForFont (plain), look->getMediumTypeface());
    EXPECT_EQ (look->getTypefaceForFont (bold), look->getMediumTypeface());
    EXPECT_TRUE (look->getMediumTypeface()->getName().containsIgnoreCase ("Inter"));
    EXPECT_TRUE (look->getItalicTypeface()->getStyle().containsIgnoreCase ("Italic"));
}

TEST (TextFitting, FitFontHeightBounds)
{
    const auto base = makeInterFont (10.0f);
    const juce::Rectangle<float> box (0, 0, 300, 38);
    // The box height is the upper limit: a short text, or none at all, gets the full 38 whatever
    // the height of the base font.
    EXPECT_FLOAT_EQ (fitFontHeight (box, { "Hi" }, base), 38.0f);
    EXPECT_FLOAT_EQ (fitFontHeight (box, {}, base), 38.0f);
    // A word too wide at any height fits nowhere: 1.0.
    EXPECT_FLOAT_EQ (fitFontHeight ({ 0, 0, 2, 38 }, { "WWWWWWWWWWWWWWWWWWWW" }, base), 1.0f);

    const juce::StringArray texts{ "Low band gain, plus or minus sixteen decibels in half steps",
                                   "Turn the frequency knob while holding the right button" };
    const auto h = fitFontHeight (box, texts, base);
    // Strictly between the limits, so the search really had to settle on a height for these texts.
    EXPECT_GT (h, 1.0f);
    EXPECT_LT (h, 38.0f);
    auto atH = base;
    atH.setHeight (h);
    EXPECT_TRUE (allLinesFit (texts, atH, box));
    // The height found fits and 0.2 more does not, so it lies within 0.2 of the largest one that
    // fits.
    atH.setHeight (h + 0.2f);
    EXPECT_FALSE (allLinesFit (texts, atH, box));
}

TEST (TextFitting, LayoutIsTrimmedToItsLines)
{
    const auto font = makeInterFont (14.0f);
    const auto layout = layoutTextBlock ("abc", font, 500.0f, juce::Colours::white, juce::Justification::centred);
    // Centred in 500, an untrimmed line would start near the middle. Trimming brings the width
    // down to the text and moves the line's left edge to 0.
    EXPECT_LT (layout.getWidth(), 100.0f);
    ASSERT_EQ (layout.getNumLines(), 1);
    EXPECT_NEAR (layout.getLine (0).getLineBounds().getX(), 0.0f, 0.01f);
}

TEST (TextFitting, EllipsisDropsWordsButNeverTheFirst)
{
    // Renders into an image and compares ink extents: a shortened text ends left of the full one.
    const auto font = makeInterFont (14.0f);
    // Returns the rightmost column with ink, or -1 when nothing was drawn. Columns are scanned
    // from left to right, so the last one stored is the greatest.
    const auto inkRight = [&] (const juce::String& text, juce::Rectangle<float> box) {
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        {
            // The context must end before the pixels are read back.
            juce::Graphics g (image);
            drawTextEllipsised (g, text, font, box, juce::Colours::white, juce::Justification::topLeft);
        }
        int right = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    right = x;
        return right;
    };
    // 1.3 times the font height leaves room for one line but not for two, so text that wraps at a
    // width of 120 has to lose words.
    const auto oneLine = font.getHeight() * 1.3f;
    const juce::Rectangle<float> narrow (0, 0, 120, oneLine);
    // The full text in a roomy box gives the extent that the shortened one must stay left of.
    const auto full = inkRight ("alpha beta gamma delta epsilon", { 0, 0, 400, 60 });
    const auto cut = inkRight ("alpha beta gamma delta epsilon", narrow);
    EXPECT_GT (cut, 0);
    EXPECT_LT (cut, full);
    // One long word stays as it is, even when too tall.
    EXPECT_GT (inkRight ("Supercalifragilistic", { 0, 0, 60, oneLine }), 0);
}
} // namespace
