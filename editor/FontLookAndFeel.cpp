/*
 * Supplies the embedded faces, each wrapped with the system fallback, and fits text into boxes
 * with them. Fonts reach the faces in two ways: through the shared look-and-feel, which lives as
 * long as someone holds it, or directly through makeInterFont, whose faces stay for the whole
 * process. Measuring, fitting and drawing all go through layoutTextBlock, so a height found by
 * fitFontHeight wraps the same way when it is drawn at the same width.
 */
#include "FontLookAndFeel.h"

#include "FallbackTypeface.h"
#include "Z517Fonts.h"

#include <mutex>

namespace
{
// An embedded face; the characters it lacks are drawn with a system face that has them.
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return withSystemFallback (juce::Typeface::createSystemTypefaceFor (data, (size_t)size), data,
                               (size_t)size);
}

// Typefaces for fonts made outside a look-and-feel (tests, image renders before any editor exists).
juce::Typeface::Ptr processMedium()
{
    static juce::Typeface::Ptr face =
        makeTypeface (z517fonts::InterMedium_otf, z517fonts::InterMedium_otfSize);
    return face;
}

juce::Typeface::Ptr processItalic()
{
    static juce::Typeface::Ptr face =
        makeTypeface (z517fonts::InterSemiBoldItalic_otf, z517fonts::InterSemiBoldItalic_otfSize);
    return face;
}
} // namespace

Z517FontLookAndFeel::Z517FontLookAndFeel()
    : medium (makeTypeface (z517fonts::InterMedium_otf, z517fonts::InterMedium_otfSize))
    , semiBoldItalic (
          makeTypeface (z517fonts::InterSemiBoldItalic_otf, z517fonts::InterSemiBoldItalic_otfSize))
{
    setDefaultSansSerifTypeface (medium);
}

Z517FontLookAndFeel::~Z517FontLookAndFeel() = default;

juce::Typeface::Ptr Z517FontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only italic text in the default sans-serif name is diverted. The rest goes to the base
    // class, which returns the medium face for that name because the constructor registered it.
    if (font.isItalic() && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return semiBoldItalic;
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

std::shared_ptr<Z517FontLookAndFeel> getSharedFontLookAndFeel()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Z517FontLookAndFeel> holder;

    // Held while a new instance is built, so two callers arriving together get the same one. The
    // static pointer is weak and does not keep the instance alive by itself.
    const juce::SpinLock::ScopedLockType scoped (lock);
    if (auto live = holder.lock())
        return live;
    auto fresh = std::make_shared<Z517FontLookAndFeel>();
    holder = fresh;
    return fresh;
}

juce::Font makeInterFont (float height, bool italic)
{
    // The font carries its typeface, so no look-and-feel is asked to resolve a name.
    juce::Font font (italic ? processItalic() : processMedium());
    font.setHeight (height);
    return font;
}

juce::TextLayout layoutTextBlock (const juce::String& text, const juce::Font& font, float maxWidth,
                                  juce::Colour colour, juce::Justification justification)
{
    juce::AttributedString attributed;
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setJustification (justification);
    attributed.append (text, font, colour);

    juce::TextLayout layout;
    // The height limit is far beyond real text, so the callers see the full height and judge the
    // fit themselves.
    layout.createLayout (attributed, maxWidth, 1.0e7f);

    // Trim to the union of the line bounds, lines moved left by its x.
    layout.recalculateSize();
    return layout;
}

bool allLinesFit (const juce::StringArray& texts, const juce::Font& font, juce::Rectangle<float> box)
{
    for (const auto& text : texts)
    {
        const auto layout =
            layoutTextBlock (text, font, box.getWidth(), juce::Colours::white, juce::Justification::topLeft);
        // At most two lines pass, even in a taller box. Width is tested as well because wrapping
        // is by word and a single long word can stick out; the 0.01 absorbs float rounding.
        if (layout.getNumLines() > 2 || layout.getHeight() > box.getHeight() + 0.01f ||
            layout.getWidth() > box.getWidth() + 0.01f)
            return false;
    }
    return true;
}

float fitFontHeight (juce::Rectangle<float> box, const juce::StringArray& texts, const juce::Font& baseFont)
{
    auto trial = baseFont;
    trial.setHeight (box.getHeight());
    if (allLinesFit (texts, trial, box))
        return box.getHeight();

    // Bisection: high is a height that failed, and low rises only to heights that passed. For a
    // box 38 high the first trial is 19.5, and ten halvings bring the gap of 37 below 0.05. If no
    // trial passes, the result is the starting 1.0.
    float low = 1.0f, high = box.getHeight();
    for (int i = 0; i < 24 && high - low > 0.05f; ++i)
    {
        const auto middle = (low + high) * 0.5f;
        trial.setHeight (middle);
        if (allLinesFit (texts, trial, box))
            low = middle;
        else
            high = middle;
    }
    return low;
}

void drawTextEllipsised (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                         juce::Rectangle<float> box, juce::Colour colour, juce::Justification justification)
{
    auto shown = text;
    auto layout = layoutTextBlock (shown, font, box.getWidth(), colour, justification);
    auto words = juce::StringArray::fromTokens (text, " ", "");
    // Drops words from the end until the height fits: "one two three" becomes "one two...", then
    // "one...". The last word is kept and drawn whatever its height.
    while (layout.getHeight() > box.getHeight() + 0.01f && words.size() > 1)
    {
        words.remove (words.size() - 1);
        shown = words.joinIntoString (" ") + "...";
        layout = layoutTextBlock (shown, font, box.getWidth(), colour, justification);
    }
    // Centres the block vertically: a layout 30 high in a box of 38 starts 4 below the top.
    layout.draw (g, { box.getX(), box.getY() + box.getHeight() / 2.0f - layout.getHeight() / 2.0f,
                      box.getWidth(), layout.getHeight() });
}
