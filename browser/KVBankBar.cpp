/*
 * Draws the preset bar and turns clicks on it into callbacks; it loads nothing itself. resized()
 * computes three rectangles that painting and hit testing both read, so what is drawn and what
 * reacts agree. The name and the modified flag are pushed in through setters, while a timer asks
 * the processor for the current path and checks that its file exists. Each of these repaints only
 * on a change.
 */
#include "browser/KVBankBar.h"

#include "editor/ColourPalette.h"
#include "editor/FontLookAndFeel.h"
#include "platform/FileServices.h"
#include "processor/PluginProcessor.h"

namespace
{
bool namesExistingFile (const juce::String& path)
{
    return platform::pathKind (juce::File (path)) == platform::PathKind::regularFile;
}

// Half-open test: the left and top edges count, the right and bottom ones do not. Touching areas
// never both claim a pixel, and an empty one contains nothing.
bool inside (juce::Rectangle<int> r, juce::Point<int> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

KVBankBar::KVBankBar (PluginProcessor& owningProcessor, KVBankBrowser* owningBrowser)
    : processor (owningProcessor)
    , browser (owningBrowser)
{
    setMouseClickGrabsKeyboardFocus (false);
    startTimer (fileCheckMs);
    // Checks once right away, so a file that is already gone does not wait a whole interval to be
    // marked.
    timerCallback();
}

void KVBankBar::setPresetName (const juce::String& name)
{
    if (name == presetName)
        return;
    presetName = name;
    repaint();
}

void KVBankBar::setModified (bool value)
{
    if (value == modified)
        return;
    modified = value;
    repaint();
}

void KVBankBar::timerCallback()
{
    // One attribute query a second; the lock is held only to copy the path.
    const auto loaded = processor.getLoadedPresetPath();
    const auto rescue = processor.getRescuePath();
    bool gone = false;
    // The rescue path counts only when no preset path is set. With both empty there is no file to
    // miss, so gone stays false.
    if (loaded.isNotEmpty())
        gone = !namesExistingFile (loaded);
    else if (rescue.isNotEmpty())
        gone = !namesExistingFile (rescue);
    if (gone != fileGone)
    {
        fileGone = gone;
        repaint();
    }
}

void KVBankBar::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto u = unit();
    // The left arrow is served first, then the right one, and the name takes the rest. At 300 by
    // 21 the arrows are 20 wide, the gaps 2, and the name runs from 22 to 278.
    const auto a = juce::roundToInt (20.0f * u);
    leftArrowBounds = { 0, 0, juce::jmin (w, a), h };
    const auto rightWidth = juce::jmin (w - leftArrowBounds.getWidth(), a);
    rightArrowBounds = { w - rightWidth, 0, rightWidth, h };
    const auto g = juce::roundToInt (2.0f * u);
    nameBounds = { leftArrowBounds.getWidth() + g, 0,
                   juce::jmax (0, w - leftArrowBounds.getWidth() - rightWidth - 2 * g), juce::jmax (0, h) };
}

void KVBankBar::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A right press on the name is ignored, while on an arrow it steps like a left press.
    if (e.mods.isRightButtonDown() && inside (nameBounds, p))
        return;
    if (inside (leftArrowBounds, p))
    {
        if (onStepPreset)
            onStepPreset (-1);
    }
    else if (inside (rightArrowBounds, p))
    {
        if (onStepPreset)
            onStepPreset (1);
    }
    else if (inside (nameBounds, p))
    {
        if (onToggleBrowser)
            onToggleBrowser();
    }
}

juce::Font KVBankBar::nameFont() const
{
    // "Bold" is the editor's Inter face, "Bold Italic" its SemiBold Italic.
    return makeInterFont (juce::jlimit (0.1f, 10000.0f, 0.68f * (float)getHeight()), fileGone);
}

// The margin on each side also holds the modified dot. At height 21 it is 16 pixels, so a name box
// of 256 leaves 224 for text.
juce::Rectangle<int> KVBankBar::textArea() const
{
    const auto p = juce::roundToInt (0.76f * (float)getHeight());
    return { nameBounds.getX() + p, nameBounds.getY(), juce::jmax (0, nameBounds.getWidth() - 2 * p),
             juce::jmax (0, nameBounds.getHeight()) };
}

juce::Rectangle<float> KVBankBar::modifiedDotBounds() const
{
    if (!modified)
        return {};
    const auto u = unit();
    const auto area = textArea();
    // Has to be the same string paint() draws, suffix included, or the dot loses its distance to
    // the text.
    const auto text = presetName + (fileGone ? " (deleted)" : "");
    const auto tw = juce::jmin (nameFont().getStringWidthFloat (text), (float)area.getWidth());
    // The dot is 6 units wide and ends 5 units before the centred text, but stays at least 6 units
    // inside the name box. At 300 by 21 a text of 100 starts at 100 and the dot at 89; a text
    // filling all 224 would put it at 27, so it is held at 28.
    const auto left =
        juce::jmax ((float)(area.getX() + area.getWidth() / 2) - tw / 2.0f - 5.0f * u - 6.0f * u,
                    (float)nameBounds.getX() + 6.0f * u);
    const auto top = (float)nameBounds.getY() + (float)nameBounds.getHeight() / 2.0f - 3.0f * u;
    return { left, top, 6.0f * u, 6.0f * u };
}

void KVBankBar::paint (juce::Graphics& g)
{
    const auto& palette = ColourPalette::instance();
    const auto u = unit();

    auto drawArrow = [&] (juce::Rectangle<int> r, bool left)
    {
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            return;
        const auto f = r.toFloat();
        const juce::Rectangle<float> box (f.getX() + u, f.getY() + u,
                                          juce::jmax (0.0f, f.getWidth() - 2.0f * u),
                                          juce::jmax (0.0f, f.getHeight() - 2.0f * u));
        g.setColour (palette[7]);
        g.fillRoundedRectangle (box, 3.0f * u);
        g.setColour (palette[65]);
        g.drawRoundedRectangle (box, 3.0f * u, u);
        const auto c = f.getCentre();
        // Mirrors the triangle: the tip lies 3 units left of centre for the left arrow and 3 units
        // right for the other.
        const auto s = left ? 1.0f : -1.0f;
        juce::Path triangle;
        triangle.addTriangle (c.x + s * 3.0f * u, c.y - 4.5f * u, c.x + s * 3.0f * u, c.y + 4.5f * u,
                              c.x - s * 3.0f * u, c.y);
        g.setColour (palette[21]);
        g.fillPath (triangle);
    };
    drawArrow (leftArrowBounds, true);
    drawArrow (rightArrowBounds, false);

    const auto field = nameBounds.toFloat();
    g.setColour (palette[8]);
    g.fillRoundedRectangle (field, 3.0f * u);
    g.setColour (palette[65]);
    g.drawRoundedRectangle (field, 3.0f * u, u);

    g.setFont (nameFont());
    g.setColour (fileGone ? palette[25].withAlpha ((juce::uint8)0xc7) : palette[25]);
    g.drawText (presetName + (fileGone ? " (deleted)" : ""), textArea(), juce::Justification::centred, true);

    if (modified)
    {
        // The palette's entry for the dot is transparent: the accent stands in for it.
        g.setColour (palette[45].getAlpha() == 0 ? palette[44] : palette[45]);
        g.fillEllipse (modifiedDotBounds());
    }
}
