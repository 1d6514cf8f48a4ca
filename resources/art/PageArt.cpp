/*
 * Paints the fixed pictures: the whole faceplate with its panels, scales and legends, the red ring
 * over a band's gain slider, the round logo and the sheet of shape glyphs. Scales start as lists
 * of marks, each a proportion of travel with a text, made by marksFor and set out by roundScale or
 * curveScale using the kit's geometry. Both hand their labels to drawMarks, which drops those that
 * would collide. The occupied areas live in the shared list taken, which drawFaceplate must empty
 * and fill with the controls before the first scale is drawn.
 */
#include "ArtKit.h"
#include "ArtParts.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTexts.h"
#include "processor/StepTables.h"
#include "resources/Artwork.h"

#include <optional>

namespace artwork::detail
{
using namespace kit;

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Point;
using juce::Rectangle;
using juce::String;

// The sign is not ASCII, so it has to go through fromUTF8; the plain String constructor expects
// ASCII text.
const String minusSign = String::fromUTF8 ("\xe2\x88\x92");

// Legends of the Dual Mono and Hammer keys, and the right edge of the product name.
constexpr float keyLegendX = 10.0f, keyLegendHeight = 9.5f, keyLegendTracking = 0.08f;
constexpr float keyLegendRows[2]{ 1272.0f, 1285.0f };
constexpr float brandRight = 724.0f;
constexpr juce::uint32 messageWellColour = 0xff0e0f11;

String signedNumber (int v)
{
    if (v > 0)
        return "+" + String (v);
    if (v < 0)
        return minusSign + String (-v);
    return "0";
}

// "80", "2.5K", and whole kilohertz without a decimal ("5K").
String scaleFrequency (float hz)
{
    // Dropping three characters from "5.0K" leaves "5", and the K is put back. "2.5K" does not end
    // in ".0K" and passes unchanged.
    auto text = frequencyText (hz, 8);
    return text.endsWith (".0K") ? text.dropLastCharacters (3) + "K" : text;
}

struct Mark
{
    float proportion;
    String text;
};

// Places a value on the scale with the parameter's own limits and skew, so a mark on a skewed
// range is not spaced linearly. A value outside the range lands on the nearer end, and an id
// without a float range gives 0.
float rangeProportion (const String& id, float value)
{
    const auto r = floatParameterRange (id);
    if (!r.has_value())
        return 0.0f;
    const juce::NormalisableRange<float> range (r->minimum, r->maximum, 0.0f, r->skew, r->symmetricSkew);
    return range.convertTo0to1 (juce::jlimit (r->minimum, r->maximum, value));
}

// Marks stand at the nominal frequencies. If top exceeds the last of them, it is added at the very
// end of the travel; passing 0 for top therefore adds nothing, as the shelf frequencies do.
std::vector<Mark> frequencyMarks (const String& id, const juce::Array<float>& nominal, float top)
{
    std::vector<Mark> marks;
    for (auto hz : nominal)
        marks.push_back ({ rangeProportion (id, hz), scaleFrequency (hz) });
    if (top > nominal.getLast())
        marks.push_back ({ 1.0f, scaleFrequency (top) });
    return marks;
}

// textScale is the factor between the printed number and the parameter's value. With 100, the
// entry -50 is placed at the value -0.5 but still printed as 50 with a minus sign.
std::vector<Mark> linearMarks (const String& id, std::initializer_list<int> values, float textScale = 1.0f)
{
    std::vector<Mark> marks;
    for (auto v : values)
        marks.push_back ({ rangeProportion (id, (float)v / textScale), signedNumber (v) });
    return marks;
}

// Spreads the labels evenly over the travel: five labels stand at 0, 0.25, 0.5, 0.75 and 1. A list
// with entries needs at least two, because the divisor is the size less one.
std::vector<Mark> positionMarks (const juce::StringArray& labels)
{
    std::vector<Mark> marks;
    for (int i = 0; i < labels.size(); ++i)
        marks.push_back ({ (float)i / (float)(labels.size() - 1), labels[i] });
    return marks;
}

// index matters for style 9 alone, where 0 means the voicing scale and anything else the dry and
// wet one. Styles 5 to 8 are all placed by the range of lbGain, and 16 and 18 by that of lsGain,
// so a control whose range comes to differ needs its own id here. Styles without a scale give an
// empty list.
std::vector<Mark> marksFor (int style, int index)
{
    switch (style)
    {
        case 1:
            return frequencyMarks (ids::lbFreq, lbStepLabelHz, 420.0f);
        case 2:
            return frequencyMarks (ids::lmbFreq, lmbStepLabelHz, 1000.0f);
        case 3:
            return frequencyMarks (ids::hmbFreq, hmbStepLabelHz, 11500.0f);
        case 4:
            return frequencyMarks (ids::hbFreq, hbStepLabelHz, 18500.0f);
        case 5:
        case 6:
            return linearMarks (ids::lbGain, { -12, -6, -3, 0, 3, 6, 12 });
        case 7:
        case 8:
            return linearMarks (ids::lbGain, { -12, -6, 0, 6, 12 });
        case 9:
            if (index == 0)
                return linearMarks (ids::voicing, { -100, 0, 100 });
            return { { 0.0f, "DRY" }, { 0.5f, "50" }, { 1.0f, "WET" } };
        case 10:
            return positionMarks (hpfStepLabels);
        case 11:
            return positionMarks (lpfStepLabels);
        case 12:
            return {
                { 0.0f, "0" }, { 0.2f, "2" }, { 0.4f, "4" }, { 0.6f, "6" }, { 0.8f, "8" }, { 1.0f, "10" }
            };
        case 13:
            return linearMarks (ids::mainOut, { -12, -6, 0, 6, 12 });
        case 15:
            return frequencyMarks (ids::lsFreq, { 20.0f, 100.0f, 1000.0f, 2000.0f, 5000.0f }, 0);
        case 17:
            return frequencyMarks (ids::hsFreq,
                                   { 60.0f, 3000.0f, 6000.0f, 9000.0f, 12000.0f, 15000.0f, 18000.0f }, 0);
        case 16:
        case 18:
            return linearMarks (ids::lsGain, { -50, 0, 50, 100 }, 100.0f);
        case 19:
            return linearMarks (ids::trimOut, { -12, 0, 12 });
        default:
            return {};
    }
}

// Keeps the first and last marks and as many between as fit without touching their neighbours.
// Room already used on the faceplate: controls and the marks drawn so far.
std::vector<Rectangle<float>> taken;

// Places the last mark first and without a test, so the end of the scale is always labelled. The
// others follow from the start, and each is dropped if its box touches an entry in taken, unless
// every is set. Boxes are stored 1.5 pixels larger on each side but tested at their true size,
// which keeps a small gap between labels. Accepted boxes stay in taken, so scales drawn later
// avoid them too. place turns a proportion and a text size into a box on the page.
template <typename Place>
void drawMarks (juce::Graphics& g, const std::vector<Mark>& marks, float height, Place place,
                bool every = false)
{
    std::vector<std::pair<Rectangle<float>, String>> shown;
    const auto boxFor = [&] (const Mark& m)
    {
        const auto w = legendWidth (m.text, height, 0.0f);
        return place (m.proportion, w, height);
    };
    // The test must come before marks.back(), which is undefined on an empty vector.
    if (marks.empty())
        return;
    const auto last = boxFor (marks.back());
    taken.push_back (last.expanded (1.5f));
    shown.push_back ({ last, marks.back().text });
    for (size_t i = 0; i + 1 < marks.size(); ++i)
    {
        const auto box = boxFor (marks[i]);
        bool clear = true;
        for (const auto& t : taken)
            clear = clear && (every || !t.intersects (box));
        if (!clear)
            continue;
        taken.push_back (box.expanded (1.5f));
        shown.push_back ({ box, marks[i].text });
    }
    auto font = interFont (height);
    g.setFont (font);
    for (const auto& [box, text] : shown)
    {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, false);
        g.setColour (colours::scale);
        g.drawText (text, box, juce::Justification::centred, false);
    }
}

// Draws a ring of dots with a thin arc, then the ticks, then the labels, all round the knob's
// centre on the page. Adding faceTop to the control's position undoes the shift into frame pixels:
// style 1 at (283, 861) gets its centre at x 371.5 and y 861 + 89.35 = 950.35.
void roundScale (juce::Graphics& g, const Placed& knob, int index)
{
    const auto k = knobGeometry (knob.style);
    const auto c = k.centre + Point<float> ((float)knob.bounds.getX(), (float)knob.bounds.getY() + k.faceTop);
    const auto r = k.bodyRadius;
    const auto marks = marksFor (knob.style, index);
    const auto height = r < 20 ? 10.5f : (r < 36 ? 12.0f : 13.0f);

    // Dots and a fine arc of the travel.
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, r + 5.0f, r + 5.0f, 0.0f, rotaryAngle (0), rotaryAngle (1), true);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.strokePath (arc, juce::PathStrokeType (1.0f));
    // The travel is 288 degrees, so 31 dots stand 9.6 degrees apart and 11 dots, on the smallest
    // knob, 28.8.
    const int minor = r < 20 ? 11 : 31;
    for (int i = 0; i < minor; ++i)
    {
        const auto p = onCircle (c, r + 5.0f, rotaryAngle ((float)i / (float)(minor - 1)));
        g.setColour (juce::Colours::white.withAlpha (0.22f));
        g.fillEllipse (Rectangle<float> (1.6f, 1.6f).withCentre (p));
    }
    for (const auto& m : marks)
    {
        const auto a = rotaryAngle (m.proportion);
        juce::Path tick;
        tick.startNewSubPath (onCircle (c, r + 3.0f, a));
        tick.lineTo (onCircle (c, r + 8.0f, a));
        g.setColour (colours::scale.withAlpha (0.9f));
        g.strokePath (tick, juce::PathStrokeType (1.4f));
    }
    drawMarks (g, marks, height,
               [&] (float p, float w, float h)
               {
                   const auto a = rotaryAngle (p);
                   // Push the text out until its box clears the tick ring, whatever its angle.
                   const auto s = std::abs (std::sin (a)), co = std::abs (std::cos (a));
                   // The distance grows by half the box's extent along the radius. With r = 54 and
                   // a text 30 wide and 12 high, a label at three o'clock is centred at 64 + 15 =
                   // 79, while one at twelve o'clock needs only 64 + 4.8 = 68.8.
                   const auto reach = r + 10.0f + 0.5f * (w * s + h * 0.8f * co);
                   return Rectangle<float> (w, h * 1.2f).withCentre (onCircle (c, reach, a));
               });
}

// Marks follow the thumb's centre line through curvePoint, the function that also places the
// thumb, so each tick stands level with the thumb at that value. Dots, ticks and labels are offset
// in one fixed direction per arc rather than along the track's normal, which keeps the labels of a
// bulging slider horizontal beside their ticks.
void curveScale (juce::Graphics& g, const Placed& knob)
{
    const auto k = knobGeometry (knob.style);
    const auto origin = Point<float> ((float)knob.bounds.getX(), (float)knob.bounds.getY() + k.faceTop);
    const auto marks = marksFor (knob.style, 0);
    // Labels stand in a column left of the upright sliders and in a row under the bottom arc, whose
    // ends reach up to the panel's top edge. Ticks, dots and labels all start beyond the thumb's
    // half width, so the thumb never covers the mark it stands at.
    const auto side = [&] (Point<float>) { return k.arc == 2 ? Point<float> (0, 1) : Point<float> (-1, 0); };
    // With a thumb 30 across, ticks run from 17.5 to 21.5 pixels off the track's centre and the
    // dots sit at 19.5, midway along the ticks. Widening the thumb pushes the whole scale
    // outwards.
    constexpr float tickFrom = thumbAcross * 0.5f + 2.5f, tickTo = tickFrom + 4.0f, dotAt = tickFrom + 2.0f;
    // Styles 10 and 11 have labelled positions instead of a continuous scale, so no dots are drawn
    // between them.
    const int minor = (knob.style == 10 || knob.style == 11) ? 0 : 25;
    for (int i = 0; i < minor; ++i)
    {
        Point<float> d;
        const auto p = origin + curvePoint (knob.style, (float)i / (float)(minor - 1), &d);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillEllipse (Rectangle<float> (1.6f, 1.6f).withCentre (p + side (d) * dotAt));
    }
    for (const auto& m : marks)
    {
        Point<float> d;
        const auto p = origin + curvePoint (knob.style, m.proportion, &d);
        const auto n = side (d);
        juce::Path tick;
        tick.startNewSubPath (p + n * tickFrom);
        tick.lineTo (p + n * tickTo);
        g.setColour (colours::scale.withAlpha (0.9f));
        g.strokePath (tick, juce::PathStrokeType (1.4f));
    }
    drawMarks (
        g, marks, 12.5f,
        [&] (float prop, float w, float h)
        {
            Point<float> d;
            const auto p = origin + curvePoint (knob.style, prop, &d);
            const auto n = side (d);
            // Half the text's extent in the offset direction is added, so the near edge keeps its
            // gap whatever the length. A label 20 wide beside an upright track is centred at 21.5
            // + 2.5 + 10 = 34, with its edge 24 from the track.
            const auto reach = tickTo + 2.5f + 0.5f * (w * std::abs (n.x) + h * std::abs (n.y));
            return Rectangle<float> (w, h * 1.2f).withCentre (p + n * reach);
        },
        knob.style >= 5 && knob.style <= 8); // the gain scales are chosen to fit and stay symmetric
}

void panel (juce::Graphics& g, Rectangle<float> r, float corner = 10.0f)
{
    g.setGradientFill (ColourGradient (Colour (0xff26292d), r.getX(), r.getY(), Colour (0xff1f2225), r.getX(),
                                       r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (r.translated (0.5f, 0.8f), corner, 1.2f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

// The pale shape goes first, shifted down and right, so the dark floor leaves just a thin lip of
// it. The last gradient shades the top 6 pixels, as if the upper edge cast a shadow into the
// recess.
void well (juce::Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (r.translated (0.7f, 1.0f), corner);
    g.setColour (Colour (0xff0a0b0c));
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.7f), r.getX(), r.getY(),
                                       juce::Colours::black.withAlpha (0.0f), r.getX(), r.getY() + 6.0f,
                                       false));
    g.fillRoundedRectangle (r, corner);
}

// The editor lays its message box over this rectangle of the plate; a plain recess holds it, as a
// display window, and nothing is printed there.
const Rectangle<float> messageWindow{ 65.0f, 1296.0f, 670.0f, 76.0f };

void messageWell (juce::Graphics& g)
{
    const auto r = messageWindow;
    // Bevel round the opening: shadowed top and left edges, a catch of light on the lower lip.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (r.expanded (2.0f).translated (0.0f, 1.0f), 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (r.expanded (2.0f), 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, -0.5f), 4.0f);
    // The floor goes on last and with square corners, so the whole of messageWindow has one flat
    // colour.
    g.setColour (Colour (messageWellColour));
    g.fillRect (r);
}

void title (juce::Graphics& g, const String& text, float x, float y)
{
    drawLegendAligned (g, text, x, y, 12.0f, colours::legend.withAlpha (0.55f), juce::Justification::left,
                       0.18f);
}

void legend (juce::Graphics& g, const String& text, Point<float> centre, float height = 12.5f)
{
    drawLegend (g, text, centre.translated (0, 1.0f), height, juce::Colours::black.withAlpha (0.6f), false,
                0.12f);
    drawLegend (g, text, centre, height, colours::legend, false, 0.12f);
}

Point<float> knobCentreOnPage (int style, juce::Rectangle<int> bounds)
{
    const auto k = knobGeometry (style);
    return k.centre + Point<float> ((float)bounds.getX(), (float)bounds.getY() + k.faceTop);
}

// The plate over `area`; `part` redraws only that piece of it, with the same grain.
void brushedPlate (juce::Graphics& g, Rectangle<int> area, std::optional<Rectangle<int>> part = {})
{
    // The gradient and the rows below are set by area and not by this piece, so a redrawn part
    // matches the plate around it.
    const auto fill = part.value_or (area).getIntersection (area);
    g.setGradientFill (
        ColourGradient (Colour (0xff212428), 0, 0, Colour (0xff17191c), 0, (float)area.getBottom(), false));
    g.fillRect (fill);
    juce::Random random (517); // fixed seed: the same grain on every build
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // The number is drawn before the row is skipped, so that row y gets the same value
        // whichever part is painted. Moving this line below the test would shift the sequence, and
        // a redrawn patch would show a different grain from the plate beside it.
        const auto v = random.nextFloat();
        if (y < fill.getY() || y >= fill.getBottom())
            continue;
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black)
                         .withAlpha (0.012f + 0.02f * std::abs (v - 0.5f)));
        g.fillRect (fill.getX(), y, fill.getWidth(), 1);
    }
}

// The corner cut from the low shelf panel for the key legends: as wide as the longer legend.
juce::Path keyLegendNotch()
{
    // The shape starts at x = -20, off the page, and runs from y = 1272 - 13 = 1259 down to 1319,
    // past the panel's bottom edge at 1292. Of its four rounded corners only the upper right one
    // therefore shows inside the panel. Measuring both texts keeps the cut wide enough if either
    // is changed, as long as the strings here match those drawn later.
    const auto right = keyLegendX +
                       juce::jmax (legendWidth ("DUAL MONO", keyLegendHeight, keyLegendTracking),
                                   legendWidth ("HAMMER", keyLegendHeight, keyLegendTracking)) +
                       4.0f;
    juce::Path notch;
    notch.addRoundedRectangle (-20.0f, keyLegendRows[0] - 13.0f, right + 20.0f, 60.0f, 7.0f);
    return notch;
}

// Lays fresh plate over the panel inside the notch, so the panel must already be drawn and the key
// legends must come later. The dark edge is stroked while the clip is still the notch, so just its
// inner side shows. The pale edge is clipped to the panel instead, which keeps it off the bare
// plate. Each saveState needs its restoreState, or the clip would cut off everything drawn
// afterwards.
void cutNotch (juce::Graphics& g, const juce::Path& notch, Rectangle<int> page, Rectangle<float> panelArea)
{
    g.saveState();
    g.reduceClipRegion (notch);
    brushedPlate (g, page, notch.getBounds().getSmallestIntegerContainer());
    // The panel's edge casts its shadow into the cut, as it does onto the plate below it.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (notch, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.5f, 0.8f));
    g.restoreState();
    g.saveState();
    juce::Path panelShape;
    panelShape.addRoundedRectangle (panelArea, 10.0f);
    g.reduceClipRegion (panelShape);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.strokePath (notch, juce::PathStrokeType (2.0f));
    g.restoreState();
}
} // namespace

// Sums a bell in the middle and up to two narrower dips at 0.58 of the half width. The factors
// make the curve fill the area: at height 100 the base line is at 60, the bell rises 60 to the top
// edge and a dip falls 40 to the bottom edge. Any shape other than 0 or 1 is the bell alone.
juce::Path shapeGlyph (int shape, Rectangle<float> area)
{
    juce::Path p;
    const auto base = area.getY() + area.getHeight() * 0.6f;
    const auto peak = area.getHeight() * 0.6f;
    const auto dip = area.getHeight() * 0.4f;
    const int n = 48;
    for (int i = 0; i <= n; ++i)
    {
        const auto u = (float)i / (float)n * 2.0f - 1.0f; // -1..1 across the glyph
        auto y = peak * std::exp (-(u * u) / 0.055f);
        if (shape == 0 || shape == 1)
            y -= dip * std::exp (-((u + 0.58f) * (u + 0.58f)) / 0.03f);
        if (shape == 1)
            y -= dip * std::exp (-((u - 0.58f) * (u - 0.58f)) / 0.03f);
        const Point<float> pt (area.getCentreX() + u * area.getWidth() * 0.5f, base - y);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

// Paints in layers, and the order carries meaning: plate, header, panels, recesses, scales,
// legends, message window. Recesses and texts have to follow the panels, which would cover them.
// The scales use the list taken, which has no lock of its own, so two calls must not run at the
// same time. The image has no alpha channel, as the plate fills the whole page.
juce::Image drawFaceplate()
{
    juce::Image image (juce::Image::RGB, 744, 1378, true);
    juce::Graphics g (image);
    brushedPlate (g, image.getBounds());
    // The low shelf panel's lower left corner is cut away, so the legends of the keys below it stand on
    // the bare plate with the keys, apart from the panel's own legends.
    const auto notchArea = keyLegendNotch();

    // Header with the bank bar's slot.
    g.setGradientFill (ColourGradient (Colour (0xff121416), 0, 0, Colour (0xff0e0f11), 0, 60, false));
    g.fillRect (0, 0, 744, 60);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (0, 60, 744, 1);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (0, 59, 744, 1);
    well (g, { 108.0f, 6.0f, 410.0f, 40.0f }, 6.0f);
    drawLegend (g, "BYPASS", { 30.5f, 52.0f }, 9.5f, colours::dim, false, 0.12f);
    drawLegend (g, "OS", { 78.5f, 52.0f }, 9.5f, colours::dim, false, 0.12f);

    // Panels.
    panel (g, { 6.0f, 66.0f, 258.0f, 338.0f });
    panel (g, { 6.0f, 410.0f, 258.0f, 366.0f });
    panel (g, { 6.0f, 782.0f, 258.0f, 308.0f });
    panel (g, { 6.0f, 1096.0f, 258.0f, 196.0f });
    // The cut has to follow its own panel directly beneath it, and it repeats that panel's
    // rectangle; change the two together.
    cutNotch (g, notchArea, image.getBounds(), { 6.0f, 1096.0f, 258.0f, 196.0f });
    panel (g, { 270.0f, 66.0f, 468.0f, 1006.0f });
    panel (g, { 270.0f, 1078.0f, 202.0f, 214.0f });
    panel (g, { 478.0f, 1096.0f, 260.0f, 196.0f });

    title (g, "LOW PASS", 20.0f, 82.0f);
    title (g, "HIGH PASS", 20.0f, 798.0f);
    // Response glyphs beside the filter titles.
    for (auto [y, highPass] : { std::pair{ 106.0f, false }, std::pair{ 822.0f, true } })
    {
        juce::Path curve;
        for (int i = 0; i <= 30; ++i)
        {
            const auto u = (float)i / 30.0f;
            // v runs towards the end that rolls off, so one formula serves both filters. The line
            // is flat up to v = 0.55, which is x = 52.8 for the low pass, and then falls by up to
            // 18 pixels. At v = 1 it reaches y - 8 + 18 = y + 10, the thin base line drawn below.
            const auto v = highPass ? 1.0f - u : u;
            const auto drop = v < 0.55f ? 0.0f : std::pow ((v - 0.55f) / 0.45f, 1.6f);
            const Point<float> p (22.0f + u * 56.0f, y - 8.0f + drop * 18.0f);
            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (22.0f, y + 10.0f, 56.0f, 1.0f);
        glowStroke (g, curve, colours::accent.withAlpha (0.75f), 1.6f, 2.5f, 0.4f);
    }
    title (g, "EQUALISER", 284.0f, 82.0f);

    // Band rows: thin rules between them in the knob column.
    for (auto y : { 340.0f, 560.0f, 799.0f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (284.0f, y, 180.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (284.0f, y + 1.0f, 180.0f, 1.0f);
    }

    // Wells under the step switches and the LED, the read-out window.
    for (auto p :
         { Point<int> (575, 235), Point<int> (598, 452), Point<int> (625, 683), Point<int> (655, 931) })
    {
        // p is the key's top left corner and 22.5 leads to its middle, so (575, 235) gives (597.5,
        // 257.5). A corner of 19 on a 38 pixel square makes the well a circle.
        const auto c = Point<float> ((float)p.x + 22.5f, (float)p.y + 22.5f);
        well (g, Rectangle<float> (38.0f, 38.0f).withCentre (c), 19.0f);
        // Beside the key rather than under it: the band's off ring runs down through the key's column.
        drawLegendAligned (g, "STEP", c.x + 25.0f, c.y, 10.0f, colours::dim, juce::Justification::left,
                           0.14f);
    }
    well (g, Rectangle<float> (18.0f, 18.0f).withCentre ({ 89.0f, 555.0f }), 9.0f);
    drawLegendAligned (g, "OP-AMP", 106.0f, 555.0f, 10.5f, colours::dim, juce::Justification::left, 0.14f);
    well (g, { 80.0f, 716.0f, 174.0f, 54.0f }, 5.0f);
    g.setColour (Colour (0xff04141a));
    g.fillRoundedRectangle (82.0f, 718.0f, 170.0f, 50.0f, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (166.0f, 722.0f, 1.0f, 42.0f);

    // Scales and legends of the knobs; no mark goes under a control.
    taken.clear();
    // These areas are entered by hand, as they are not in placedKnobs. If one of these parts of
    // the page moves, its rectangle has to move with it.
    for (const auto& r : { Rectangle<int> (166, 136, 65, 38), Rectangle<int> (306, 130, 120, 54),
                           Rectangle<int> (300, 341, 120, 54), Rectangle<int> (297, 564, 120, 54),
                           Rectangle<int> (310, 803, 120, 54), Rectangle<int> (101, 810, 65, 38),
                           Rectangle<int> (168, 791, 56, 84), Rectangle<int> (68, 1102, 160, 38),
                           Rectangle<int> (518, 1103, 160, 38), Rectangle<int> (88, 335, 56, 56),
                           Rectangle<int> (84, 700, 164, 70), Rectangle<int> (77, 543, 80, 24) })
        taken.push_back (r.toFloat());
    // All controls are entered before any scale is drawn; in a single loop, a knob's labels could
    // land on a control that comes later in the list. Shape buttons reserve 10 more pixels
    // upwards, where their legend stands. A round knob reserves a square of 1.5 times its radius,
    // 81 pixels at radius 54. Curved sliders reserve nothing here.
    for (const auto& knob : placedKnobs())
    {
        const auto k = knobGeometry (knob.style);
        if (knob.style == 14)
            taken.push_back (knob.bounds.toFloat().withTrimmedTop (-10.0f));
        else if (!k.curved)
            taken.push_back (Rectangle<float> (1.5f * k.bodyRadius, 1.5f * k.bodyRadius)
                                 .withCentre (knobCentreOnPage (knob.style, knob.bounds)));
    }
    for (const auto& knob : placedKnobs())
    {
        const auto k = knobGeometry (knob.style);
        if (knob.style == 14)
            continue;
        // Style 9 stands on the page twice: the one at x = 67 gets index 0 and the voicing scale,
        // the one at x = 163 gets index 1 and the dry and wet scale.
        if (k.curved)
            curveScale (g, knob);
        else
            roundScale (g, knob, knob.style == 9 ? (knob.bounds.getX() < 100 ? 0 : 1) : 0);
    }

    legend (g, "VOICING", { 117.0f, 424.0f });
    legend (g, "MIX", { 213.0f, 424.0f });
    legend (g, "MAIN OUT", { 117.0f, 684.0f });
    legend (g, "TRIM", { 196.0f, 650.0f }, 11.0f);
    legend (g, "PHASE", { 60.0f, 363.0f }, 11.0f);
    legend (g, "TREMOR GAIN", { 367.0f, 1230.0f });
    drawLegend (g, "INPUT TRANSFORMER", { 367.0f, 1250.0f }, 9.5f, colours::dim, false, 0.16f);
    legend (g, "GAIN", { 93.5f, 1266.0f }, 11.0f);
    legend (g, "FREQ", { 200.5f, 1266.0f }, 11.0f);
    legend (g, "FREQ", { 543.0f, 1266.0f }, 11.0f);
    legend (g, "GAIN", { 650.5f, 1266.0f }, 11.0f);
    // The two keys below the panel have the message window at their right, so their legends stand over
    // them in the panel's cut corner, top to bottom in the keys' order.
    for (const auto& [text, y] :
         { std::pair{ "DUAL MONO", keyLegendRows[0] }, std::pair{ "HAMMER", keyLegendRows[1] } })
    {
        drawLegendAligned (g, text, keyLegendX, y + 1.0f, keyLegendHeight,
                           juce::Colours::black.withAlpha (0.6f), juce::Justification::left,
                           keyLegendTracking);
        drawLegendAligned (g, text, keyLegendX, y, keyLegendHeight, colours::legend,
                           juce::Justification::left, keyLegendTracking);
    }

    // Band names under the frequency knobs, units and the gain legend.
    const struct
    {
        const char* name;
        int freqStyle;
        // Repeats the knob's rectangle from placedKnobs, so a moved knob needs both changed. shape
        // is the legend's centre, which lies midway across that band's shape buttons and 7 pixels
        // above them.
        Rectangle<int> freq;
        Point<float> shape;
        const char* unit;
    } bands[]{ { "HB", 4, { 307, 187, 129, 160 }, { 537, 126 }, "kHz" },
               { "HMB", 3, { 300, 398, 143, 176 }, { 556, 339 }, "kHz" },
               { "LMB", 2, { 294, 623, 155, 192 }, { 577, 562 }, "Hz" },
               { "LB", 1, { 283, 861, 177, 219 }, { 598, 801 }, "Hz" } };
    // Names hang 12 pixels below the knob's body, whatever its size. For LB the centre is at y
    // 950.35 and the radius is 54, so the name is centred at 1016.35 and the unit 17 lower, at
    // 1033.35.
    for (const auto& b : bands)
    {
        const auto k = knobGeometry (b.freqStyle);
        const auto c = knobCentreOnPage (b.freqStyle, b.freq);
        const auto y = c.y + k.bodyRadius + 12.0f;
        drawLegend (g, b.name, { c.x, y + 1.0f }, 19.0f, juce::Colours::black.withAlpha (0.6f), true, 0.04f);
        drawLegend (g, b.name, { c.x, y }, 19.0f, colours::legend, true, 0.04f);
        drawLegend (g, b.unit, { c.x, y + 17.0f }, 10.5f, colours::dim, false, 0.1f);
        drawLegend (g, "SHAPE", b.shape, 10.0f, colours::dim, false, 0.14f);
    }
    for (int band = 0; band < 4; ++band)
    {
        // Upright, left of the scale, beside the middle of the track.
        const auto style = 5 + band;
        // Band 0 pairs with style 5 and band 3 with style 8, the same pairing as in
        // bandGainBounds, so the rectangle and the curve belong to one control.
        const auto r = bandGainBounds (band).toFloat();
        const auto mid =
            curvePoint (style, 0.5f) + Point<float> (r.getX(), r.getY() + knobGeometry (style).faceTop);
        const auto at = Point<float> (mid.x - 58.0f, mid.y);
        g.saveState();
        // A quarter turn to the left about the text's own centre makes it read upwards without
        // moving it. The saved state has to be restored on each pass, or the turns would add up
        // from band to band.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, at.x, at.y));
        drawLegend (g, "GAIN  dB", at, 10.0f, colours::dim, false, 0.16f);
        g.restoreState();
    }

    // Product and maker in the equaliser's title row, opposite its title.
    const auto productWidth = legendWidth ("Z517 Daviro", 19.0f, 0.02f) + 4.0f;
    // The text is drawn centred, so half its width is taken off to make it end at brandRight. The
    // thin line below it ends at the same x.
    const auto productCentre = Point<float> (brandRight - productWidth * 0.5f, 83.0f);
    drawLegend (g, "Z517 Daviro", productCentre.translated (0, 1.0f), 19.0f,
                juce::Colours::black.withAlpha (0.6f), true, 0.02f);
    drawLegend (g, "Z517 Daviro", productCentre, 19.0f, colours::legend, true, 0.02f);
    g.setColour (colours::accent.withAlpha (0.7f));
    g.fillRect (brandRight - productWidth + 2.0f, 96.0f, productWidth - 2.0f, 1.0f);
    drawLegendAligned (g, "KORVANE", brandRight + 2.0f, 106.0f, 9.0f, colours::legend.withAlpha (0.55f),
                       juce::Justification::right, 0.4f);

    // Comes last, so its opaque floor covers whatever was painted there before.
    messageWell (g);
    return image;
}

// The image is as large as the faceplate and transparent outside the ring, so it fits when laid
// over the plate at the same origin. An index outside 0..3 draws the ring of the nearest band, as
// bandGainBounds clamps it.
juce::Image drawBandOverlay (int band)
{
    juce::Image image (juce::Image::ARGB, 744, 1378, true);
    juce::Graphics g (image);
    const auto r = bandGainBounds (band).toFloat().expanded (5.0f);
    juce::Path ring;
    ring.addRoundedRectangle (r, 22.0f);
    // Full strength round the track, fading over the value label's strip, where the next band's
    // shape buttons lie.
    const auto fill = [&] (Colour c, float alpha)
    {
        // Full alpha holds for the first 72 percent of the height and then falls to 22 percent of
        // it at the bottom. Around a slider 236 high the ring's box is 246, so the fade starts
        // about 177 pixels down.
        ColourGradient grad (c.withAlpha (alpha), 0.0f, r.getY(), c.withAlpha (alpha * 0.22f), 0.0f,
                             r.getBottom(), false);
        grad.addColour (0.72, c.withAlpha (alpha));
        g.setGradientFill (grad);
    };
    const Colour red (0xffff2a2a);
    for (int i = 5; i >= 1; --i)
    {
        // Widths of 16.2, 13.4, 10.6, 7.8 and 5 overlap most near the line, so five faint strokes
        // add up to a glow that fades outwards.
        fill (red, 0.09f);
        g.strokePath (ring, juce::PathStrokeType (2.2f + 14.0f * (float)i / 5.0f));
    }
    fill (red, 1.0f);
    g.strokePath (ring, juce::PathStrokeType (2.2f));
    fill (Colour (0xffffb0a0), 0.6f);
    g.strokePath (ring, juce::PathStrokeType (0.8f));
    return image;
}

// Builds a round badge from the outside in: shadow, metal bezel, dark face, then the mark and the
// two texts. Sizes derive from the outer radius of 214, while the grid, the curve and the texts
// have fixed sizes and would not follow a change to it.
juce::Image drawAboutLogo()
{
    juce::Image image (juce::Image::ARGB, 512, 512, true);
    juce::Graphics g (image);
    const Point<float> c (256.0f, 256.0f);
    const auto outer = 214.0f;
    juce::Path badge;
    badge.addEllipse (Rectangle<float> (2 * outer, 2 * outer).withCentre (c));
    softShadow (g, badge, { 6.0f, 10.0f }, 14.0f, 0.6f);
    // Machined bezel.
    g.setGradientFill (ColourGradient (Colour (0xffe3e6ea), c.x - outer * 0.7f, c.y - outer * 0.7f,
                                       Colour (0xff50565d), c.x + outer * 0.7f, c.y + outer * 0.7f, false));
    g.fillPath (badge);
    for (float rr = outer - 24.0f; rr < outer - 1.0f; rr += 2.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.drawEllipse (Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 0.8f);
    }
    const auto inner = outer - 26.0f;
    juce::Path face;
    face.addEllipse (Rectangle<float> (2 * inner, 2 * inner).withCentre (c));
    g.setGradientFill (ColourGradient (Colour (0xff2a2e33), c.x - inner * 0.5f, c.y - inner * 0.6f,
                                       Colour (0xff0b0c0e), c.x + inner * 0.5f, c.y + inner * 0.9f, true));
    g.fillPath (face);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (face, juce::PathStrokeType (3.0f));

    // The mark: a response curve rising into a bell between two dips, over a fine grid.
    g.saveState();
    // The grid lines are as long as the face is wide, so those away from the middle would run out
    // over the bezel without this clip. It is lifted again before the texts are drawn.
    g.reduceClipRegion (face);
    for (int i = -6; i <= 6; ++i)
    {
        g.setColour (colours::accent.withAlpha (i == 0 ? 0.18f : 0.07f));
        g.fillRect (c.x + (float)i * 28.0f, c.y - inner, 1.0f, 2 * inner);
        g.fillRect (c.x - inner, c.y + (float)i * 28.0f, 2 * inner, 1.0f);
    }
    const auto curve =
        shapeGlyph (1, Rectangle<float> (300.0f, 180.0f).withCentre (c.translated (0, -28.0f)));
    // The glyph ends at 150 pixels either side of the centre, so these two points lie straight
    // below its ends and the area closes with vertical sides. The copy leaves curve itself open
    // for the glowing stroke.
    juce::Path fill (curve);
    fill.lineTo (c.x + 150.0f, c.y + 80.0f);
    fill.lineTo (c.x - 150.0f, c.y + 80.0f);
    fill.closeSubPath();
    g.setGradientFill (ColourGradient (colours::accent.withAlpha (0.35f), c.x, c.y - 110.0f,
                                       colours::accent.withAlpha (0.0f), c.x, c.y + 60.0f, false));
    g.fillPath (fill);
    glowStroke (g, curve, colours::accent.brighter (0.3f), 7.0f, 16.0f, 0.8f);
    g.restoreState();

    drawLegend (g, "Z517", c.translated (0, 96.0f), 58.0f, juce::Colours::black.withAlpha (0.6f), true,
                0.02f);
    drawLegend (g, "Z517", c.translated (0, 93.0f), 58.0f, colours::legend, true, 0.02f);
    drawLegend (g, "DAVIRO", c.translated (0, 140.0f), 18.0f, colours::accent.brighter (0.4f), false, 0.5f);
    return image;
}

// Makes a sheet of 3 x 3 tiles, each 40 x 42. The column picks the shape and the row the state in
// which that shape is chosen, so the lit tiles lie on the diagonal: row 1 shows shape 1 lit
// between two plain ones.
juce::Image drawShapeSprite()
{
    juce::Image image (juce::Image::ARGB, 120, 126, true);
    juce::Graphics g (image);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const auto tile = Rectangle<float> ((float)col * 40.0f, (float)row * 42.0f, 40.0f, 42.0f);
            const auto area = tile.reduced (3.0f, 8.0f);
            const auto glyph = shapeGlyph (col, area);
            const bool lit = row == col;
            if (lit)
            {
                // The glyph runs from the area's left edge to its right edge, so joining it to the
                // two bottom corners gives a closed area under the curve.
                juce::Path fill (glyph);
                fill.lineTo (area.getRight(), area.getBottom());
                fill.lineTo (area.getX(), area.getBottom());
                fill.closeSubPath();
                g.setColour (juce::Colours::white.withAlpha (0.3f));
                g.fillPath (fill);
            }
            g.setColour (juce::Colours::white.withAlpha (lit ? 1.0f : 0.9f));
            g.strokePath (glyph, juce::PathStrokeType (lit ? 2.4f : 1.7f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
            g.setColour (juce::Colours::white.withAlpha (lit ? 0.5f : 0.25f));
            g.fillRect (area.getX(), area.getBottom() + 2.0f, area.getWidth(), 1.0f);
        }
    return image;
}
} // namespace artwork::detail
