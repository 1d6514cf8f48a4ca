/*
 * Shows a small card for one band, with editable frequency and gain labels and clickable zones for
 * power, solo, step and three shapes. The owner hands in the state through setContent, and clicks
 * and typed text go back to it through callbacks with the band's number; the card does not change
 * the band itself. resized() computes the zones from the content and the scale, and hitZone and
 * paint both use them, so what is drawn is what reacts. After a change of scale or band type the
 * owner has to ask for the preferred size again, as the card does not set its own bounds.
 */
#include "BandBubble.h"

#include "display/DisplayText.h"
#include "editor/FontLookAndFeel.h"
#include "resources/Artwork.h"

#include <cmath>

using namespace displaytext;

namespace
{
// Size of one picture in the sprite sheet, in its own pixels. Three by three of them need a sheet
// of at least 120 x 126.
constexpr int tileWidth = 40, tileHeight = 42;

const juce::Colour hoverFill (0x22ffffffu);
const juce::Colour idleIcon (0x80ffffffu);
const juce::Colour valueText (0xffecececu);

// A square of the side centred on the point (integer halves truncated).
juce::Rectangle<int> squareAt (int cx, int cy, int side)
{
    return { cx - side / 2, cy - side / 2, side, side };
}

// Width and height stop at 0, so a card that is too small gets empty zones instead of negative
// ones: 10 wide shrunk by 6 gives width 0.
juce::Rectangle<int> shrink (juce::Rectangle<int> r, int d)
{
    return { r.getX() + d, r.getY() + d, std::max (0, r.getWidth() - 2 * d),
             std::max (0, r.getHeight() - 2 * d) };
}
} // namespace

BandBubble::BandBubble()
{
    setName ("kPlotBubble");
    for (auto* label : { &frequencyLabel, &gainLabel })
    {
        setUpValueLabel (*label);
        addAndMakeVisible (*label);
    }
    // The owner is told first, and the label is then set back to the content's text. A rejected
    // entry disappears, while an accepted one appears in the owner's own formatting if the
    // callback has updated the content.
    frequencyLabel.onTextChange = [this]
    {
        if (onFrequencyTyped)
            onFrequencyTyped (content.band, frequencyLabel.getText());
        refreshLabels();
    };
    gainLabel.onTextChange = [this]
    {
        if (onGainTyped)
            onGainTyped (content.band, gainLabel.getText());
        refreshLabels();
    };
    loadSprites();
    setInterceptsMouseClicks (true, true);
    setScale (1.0f);
}

BandBubble::~BandBubble() = default;

void BandBubble::setUpValueLabel (juce::Label& label)
{
    label.setName ("kPlotBubble");
    label.setJustificationType (juce::Justification::centred);
    // A double-click edits; losing the focus commits what was typed.
    label.setEditable (false, true, false);
    // Long values are squeezed to as little as 70 percent of their width before they are cut
    // short.
    label.setMinimumHorizontalScale (0.7f);
    label.setColour (juce::Label::textColourId, valueText);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff101014u));
    label.setColour (juce::Label::textWhenEditingColourId, valueText);
    label.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x60ffffffu));

    // A label creates a new text editor for each edit, so the styling has to be applied every time
    // one opens.
    label.onEditorShow = [this, &label]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setName ("kPlotBubble");
            editor->setJustification (juce::Justification::centred);
            editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101014u));
            editor->setColour (juce::TextEditor::textColourId, valueText);
            editor->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x60ffffffu));
            editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
            editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
            editor->setIndents (2, 0);
            editor->applyFontToAllText (label.getFont());
            editor->moveCaretToEnd();
        }
        if (onValueEditorShown)
            onValueEditorShown (true);
    };
    label.onEditorHide = [this]
    {
        if (onValueEditorShown)
            onValueEditorShown (false);
    };
}

void BandBubble::loadSprites()
{
    // A missing or undersized sheet leaves the sprites invalid. tintedShape then returns an
    // invalid image, and paint leaves the shape pictures out.
    const auto sheet = artwork::shapeSprite();
    if (!sheet.isValid() || sheet.getWidth() < 3 * tileWidth || sheet.getHeight() < 3 * tileHeight)
        return;
    // Each row shows all three shapes with its own column highlighted; row (p + 1) mod 3 shows shape p plain.
    for (int p = 0; p < 3; ++p)
        sprites[(size_t)p] =
            sheet.getClippedImage ({ p * tileWidth, ((p + 1) % 3) * tileHeight, tileWidth, tileHeight })
                .createCopy();
}

// Keeps one coloured picture per shape and rebuilds it only when its tint changes. Choosing shape
// 1 instead of 0 costs two rebuilds, one for each of them; an ordinary repaint costs none.
const juce::Image& BandBubble::tintedShape (int shape, juce::Colour tint)
{
    const auto p = (size_t)juce::jlimit (0, 2, shape);
    const auto& tile = sprites[p];
    if (tile.isValid() && (!tinted[p].isValid() || tints[p] != tint.getARGB()))
    {
        // Only the drawing's alpha is kept; its colour comes from the tint.
        juce::Image copy (juce::Image::ARGB, tile.getWidth(), tile.getHeight(), true);
        const juce::Image::BitmapData src (tile, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (copy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < tile.getHeight(); ++y)
            for (int x = 0; x < tile.getWidth(); ++x)
                dst.setPixelColour (x, y, tint.withAlpha (src.getPixelColour (x, y).getAlpha()));
        tinted[p] = copy;
        tints[p] = tint.getARGB();
        ++tintRebuilds;
    }
    return tinted[p];
}

void BandBubble::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

//======================================================================================================
void BandBubble::setContent (const BandCardContent& newContent)
{
    // Unchanged content returns at once, so the owner may call this often without causing
    // repaints.
    if (newContent == content)
        return;
    // Compared before the content is replaced. Only these two flags decide which rows and zones
    // exist; other changes need just new texts and a repaint.
    const auto relayout = newContent.hasGain != content.hasGain || newContent.isPeaking != content.isPeaking;
    content = newContent;
    refreshLabels();
    if (relayout)
        resized();
    requestRepaint();
}

void BandBubble::setScale (float newScale)
{
    // A scale that is not finite becomes 1, and a small one such as 0.1 is raised to 0.4.
    scale = std::isfinite (newScale) ? std::max (0.4f, newScale) : 1.0f;
    const auto labelFont = makeInterFont (12.5f * scale);
    for (auto* label : { &frequencyLabel, &gainLabel })
        if (label->getFont() != labelFont)
            label->setFont (labelFont);
    // Zones depend on the scale even when the bounds stay the same, so the layout is run here
    // directly.
    resized();
}

// At scale 1 the margins, title and two value rows need 6 + 16 + 23 + 23 + 6 = 74. The shape row
// of a peaking band adds 30, which makes 104 of the 106 given. The height does not depend on
// hasGain.
juce::Point<int> BandBubble::getPreferredSize() const
{
    return { roundEven (168.0 * scale), roundEven ((content.isPeaking ? 106.0 : 74.0) * scale) };
}

bool BandBubble::isEditing() const noexcept
{
    return frequencyLabel.isBeingEdited() || gainLabel.isBeingEdited();
}

void BandBubble::editFrequency()
{
    // An editor takes the keyboard focus, which only a card on screen can hold.
    if (isShowing())
        frequencyLabel.showEditor();
}

// A label being edited is skipped, so a content update does not overwrite what the user is typing.
// The texts are set without notification, because onTextChange itself calls this method.
void BandBubble::refreshLabels()
{
    if (!frequencyLabel.isBeingEdited())
        frequencyLabel.setText (content.frequencyText, juce::dontSendNotification);
    if (!gainLabel.isBeingEdited())
        gainLabel.setText (content.gainText, juce::dontSendNotification);
    gainLabel.setVisible (content.hasGain);
}

//======================================================================================================
void BandBubble::resized()
{
    const auto s = (double)scale;
    auto R = [s] (double k) { return roundEven (k * s); };

    const auto inner = shrink (getLocalBounds(), R (6));
    auto rest = inner;
    // Rows are cut from the top, each limited to the height that is left. In a card that is too
    // short the lower rows shrink to nothing.
    titleArea = rest.removeFromTop (std::min (rest.getHeight(), R (16)));
    const auto side = std::min (inner.getWidth(), titleArea.getHeight());
    powerZone = { titleArea.getX(), titleArea.getY(), side, side };

    const auto frequencyRow = rest.removeFromTop (std::min (rest.getHeight(), R (23)));
    juce::Rectangle<int> gainRow;
    if (content.hasGain)
        gainRow = rest.removeFromTop (std::min (rest.getHeight(), R (23)));
    // The step and solo buttons sit in the lowest value row: the gain row if there is one,
    // otherwise the frequency row.
    const auto lastRow = content.hasGain ? gainRow : frequencyRow;

    // Cleared first, since a band that is not peaking sets neither, and the label layout below
    // takes an empty zone as absent.
    stepZone = {};
    shapeZones = {};
    if (content.isPeaking)
    {
        const auto shapeRow = rest.removeFromTop (std::min (rest.getHeight(), R (30)));
        const auto column = inner.getWidth() / 3;
        std::array<juce::Rectangle<int>, 3> columns;
        for (int i = 0; i < 3; ++i)
        {
            // At scale 1 and 168 wide, the inner width of 156 gives three columns of 52. The last
            // is limited to the same width, so leftover pixels stay unused.
            const auto width =
                i < 2 ? column : std::min (column, std::max (0, shapeRow.getWidth() - 2 * column));
            columns[(size_t)i] = { shapeRow.getX() + i * column, shapeRow.getY(), width,
                                   shapeRow.getHeight() };
            shapeZones[(size_t)i] = shrink (columns[(size_t)i], R (2));
        }
        // Both buttons are centred above the outer shape columns. At scale 1 the step zone covers
        // x from 21 to 43 and the solo zone x from 123 to 149.
        stepZone = squareAt (columns[0].getCentreX(), lastRow.getCentreY(), R (22));
        soloZone = squareAt (columns[2].getCentreX(), lastRow.getCentreY(), R (26));
    }
    else
    {
        const auto size = R (26);
        soloZone = { lastRow.getRight() - size, lastRow.getCentreY() - size / 2, size, size };
    }

    auto labelBounds = [&] (juce::Rectangle<int> row)
    {
        auto left = row.getX();
        auto right = row.getRight();
        // Equal vertical centres tell whether a button is in this row, so buttons must be placed
        // on the row's exact centre. In the example above, the gain label starts at 43 + 4 + 4 =
        // 51 and is 64 wide, while the frequency label keeps 148.
        if (!stepZone.isEmpty() && stepZone.getCentreY() == row.getCentreY())
            left = stepZone.getRight() + R (4);
        if (!soloZone.isEmpty() && soloZone.getCentreY() == row.getCentreY())
            right = soloZone.getX() - R (4);
        return juce::Rectangle<int> (left + R (4), row.getY(), std::max (0, right - left - 2 * R (4)),
                                     row.getHeight());
    };
    frequencyLabel.setBounds (labelBounds (frequencyRow));
    gainLabel.setBounds (content.hasGain ? labelBounds (gainRow) : juce::Rectangle<int>());
}

// The result depends on the content as well as the position: power counts only when it is shown,
// step and shapes only for a peaking band. The three shape values must stay consecutive, as
// mouseDown subtracts the first to get the shape number.
int BandBubble::hitZone (juce::Point<int> point) const
{
    if (content.powerShown && powerZone.contains (point))
        return cardZonePower;
    if (soloZone.contains (point))
        return cardZoneSolo;
    if (!content.isPeaking)
        return cardZoneNone;
    if (stepZone.contains (point))
        return cardZoneStep;
    for (int p = 0; p < 3; ++p)
        if (shapeZones[(size_t)p].contains (point))
            return cardZoneShape0 + p;
    return cardZoneNone;
}

//======================================================================================================
void BandBubble::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = hitZone (e.getPosition());
    // Repaints only when the pointer crosses into another zone, not on each move.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        requestRepaint();
    }
    if (onMouseOver)
        onMouseOver();
}

void BandBubble::mouseEnter (const juce::MouseEvent&)
{
    if (onMouseOver)
        onMouseOver();
}

// The labels are child components that take the mouse themselves, so this also runs when the
// pointer moves from the card onto one of them.
void BandBubble::mouseExit (const juce::MouseEvent&)
{
    hoverZone = cardZoneNone;
    requestRepaint();
    if (onMouseLeft)
        onMouseLeft();
}

void BandBubble::mouseDown (const juce::MouseEvent& e)
{
    // Copied before any callback runs, because a callback may replace the content. Actions happen
    // on the press, not on the release.
    const auto band = content.band;
    switch (const auto zone = hitZone (e.getPosition()))
    {
        case cardZonePower:
            if (onPowerClicked)
                onPowerClicked (band);
            break;
        case cardZoneSolo:
            if (onSoloClicked)
                onSoloClicked (band, e.mods.isAltDown());
            break;
        case cardZoneStep:
            if (onStepClicked)
                onStepClicked (band);
            break;
        case cardZoneShape0:
        case cardZoneShape1:
        case cardZoneShape2:
            if (onShapeClicked)
                onShapeClicked (band, zone - cardZoneShape0);
            break;
        default:
            break;
    }
}

//======================================================================================================
void BandBubble::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto W = (float)getWidth(), H = (float)getHeight();
    const auto K = content.colour;
    const auto corner = 6.0f * s;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8)0x59));
    g.fillRoundedRectangle (0.0f, 1.5f * s, W, H, corner);
    g.setColour (juce::Colour (0xf21e1e23u));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, corner);
    // The outline is inset by half a pixel, so its one pixel stroke lies inside the bounds.
    g.setColour (withAlphaByte (K, 0x8c));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, W - 1.0f), std::max (0.0f, H - 1.0f), corner, 1.0f);

    g.setColour (withAlphaByte (K, content.on ? 0xff : 0xd9));
    drawLine (g, content.name, font (10.5f * s), titleArea.toFloat(), juce::Justification::centred, true);

    // Changes the current colour when it draws, so callers set the icon's colour after this call.
    auto hoverBackground = [&] (juce::Rectangle<int> zone, int zoneId)
    {
        if (hoverZone == zoneId)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (zone.toFloat(), 4.0f * s);
        }
    };
    const juce::PathStrokeType roundStroke (1.5f * s, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded);

    if (content.powerShown && !powerZone.isEmpty())
    {
        hoverBackground (powerZone, cardZonePower);
        g.setColour (content.on ? K : idleIcon);
        const auto icon = powerZone.toFloat().reduced (2.5f * s);
        const auto d = std::min (icon.getWidth(), icon.getHeight());
        const auto c = icon.getCentre();
        juce::Path arc;
        // Angles run clockwise from the top, so the arc leaves a gap of 0.36 pi, about 65 degrees,
        // where the stem passes through.
        arc.addCentredArc (c.x, c.y, d / 2.0f, d / 2.0f, 0.0f, 0.18f * juce::MathConstants<float>::pi,
                           1.82f * juce::MathConstants<float>::pi, true);
        g.strokePath (arc, roundStroke);
        juce::Path stem;
        stem.startNewSubPath (c.x, (float)powerZone.getY() + 1.5f * s);
        stem.lineTo (c.x, c.y - s);
        g.strokePath (stem, roundStroke);
    }

    if (!soloZone.isEmpty())
    {
        // The soloed fill takes the place of the hover fill, so the two are not laid over each
        // other.
        if (content.soloed)
        {
            g.setColour (K.withAlpha (0.22f));
            g.fillRoundedRectangle (soloZone.toFloat(), 4.0f * s);
        }
        else
        {
            hoverBackground (soloZone, cardZoneSolo);
        }
        g.setColour (content.soloed ? K : idleIcon);
        const auto cx = (float)soloZone.getCentreX();
        const auto top = (float)soloZone.getY();
        juce::Path band;
        // The headband is the upper half of an ellipse, from the left over the top to the right.
        // The two cups below reach 7.5 units to either side of the centre.
        band.addCentredArc (cx, top + 9.0f * s, 6.3f * s, 6.75f * s, 0.0f,
                            -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        g.strokePath (band, juce::PathStrokeType (1.4f * s, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        const auto cupTop = top + 9.0f * s - 1.71f * s;
        g.fillRoundedRectangle (cx - 7.5f * s, cupTop, 3.3f * s, 5.7f * s, 1.32f * s);
        g.fillRoundedRectangle (cx + 7.5f * s - 3.3f * s, cupTop, 3.3f * s, 5.7f * s, 1.32f * s);
        if (content.soloed)
        {
            g.setColour (juce::Colours::white);
            // The cups end at 7.29 + 5.7 = 12.99 units, so the letter has the strip from 15 down
            // to itself.
            const juce::Rectangle<float> below ((float)soloZone.getX(), top + 15.0f * s,
                                                (float)soloZone.getWidth(),
                                                (float)soloZone.getHeight() - 15.0f * s);
            drawLine (g, content.soloedWithFlag ? "B" : "S", font (10.5f * s), below,
                      juce::Justification::centred, true);
        }
    }

    if (!content.isPeaking)
        return;

    if (!stepZone.isEmpty())
    {
        hoverBackground (stepZone, cardZoneStep);
        g.setColour (content.stepped ? K : idleIcon);
        const auto r = stepZone.toFloat().reduced (5.0f * s);
        const auto w = r.getWidth(), h = r.getHeight();
        const auto x0 = r.getX(), y0 = r.getBottom();
        juce::Path stairs;
        stairs.startNewSubPath (x0, y0);
        // Each turn goes up a third and then right a third. With a 12 x 12 area the line passes
        // (0, 4), (4, 4), (4, 8), (8, 8), (8, 12) and ends at (12, 12), counted from the bottom
        // left.
        for (int k = 1; k <= 3; ++k)
        {
            stairs.lineTo (x0 + (float)(k - 1) * w / 3.0f, y0 - (float)k * h / 3.0f);
            stairs.lineTo (x0 + (float)k * w / 3.0f, y0 - (float)k * h / 3.0f);
        }
        g.strokePath (stairs, juce::PathStrokeType (1.5f * s, juce::PathStrokeType::mitered,
                                                    juce::PathStrokeType::butt));
    }

    for (int p = 0; p < 3; ++p)
    {
        const auto zone = shapeZones[(size_t)p];
        if (zone.isEmpty())
            continue;
        const auto chosen = p == content.shape;
        if (chosen)
        {
            g.setColour (withAlphaByte (K, 0x2e));
            g.fillRoundedRectangle (zone.toFloat(), 4.0f * s);
        }
        else
        {
            hoverBackground (zone, cardZoneShape0 + p);
        }
        // The tint is made opaque because only the sprite's alpha is kept anyway; a varying alpha
        // in the band colour would just force rebuilds.
        const auto& image = tintedShape (p, chosen ? K.withAlpha ((juce::uint8)0xff) : juce::Colours::white);
        if (image.isValid())
        {
            const auto box = zone.toFloat().reduced (2.0f * s);
            // Images are drawn with the opacity of the current colour, and the fills above are
            // nearly transparent. Without this the picture would be almost invisible.
            g.setOpacity (1.0f);
            g.drawImage (image, box, juce::RectanglePlacement::centred);
        }
    }
}
