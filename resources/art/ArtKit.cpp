/*
 * Turns knob style numbers into geometry and sets text by the ink of its glyphs. The geometry
 * starts from the control size and the strip size, which fix where a frame sits on its control;
 * hit circles and curved tracks are then expressed in frame pixels. Text is first laid out at the
 * origin, then measured, and then shifted so that its ink meets the anchor. Printing and measuring
 * share those steps, so a box can be known before anything is drawn. Lines printed through the
 * text functions also go to the open log, held in one static pointer shared by all callers.
 */
#include "ArtKit.h"

#include "Z517Fonts.h"
#include "processor/Identifiers.h"
#include "resources/Artwork.h"

namespace artwork::kit
{
// Both typefaces are created on the first call and shared by later ones. `height` is the JUCE font
// height, not the height of the capitals; capFont converts between the two.
juce::Font interFont (float height, bool semiBoldItalic)
{
    static const juce::Typeface::Ptr medium = juce::Typeface::createSystemTypefaceFor (
        z517fonts::InterMedium_otf, (size_t)z517fonts::InterMedium_otfSize);
    static const juce::Typeface::Ptr italic = juce::Typeface::createSystemTypefaceFor (
        z517fonts::InterSemiBoldItalic_otf, (size_t)z517fonts::InterSemiBoldItalic_otfSize);
    juce::Font font (semiBoldItalic ? italic : medium);
    font.setHeight (height);
    return font;
}

namespace
{
// The control's size on the faceplate for each knob style (one size per style).
juce::Point<float> controlSize (int style)
{
    switch (style)
    {
        case 1:
            return { 177, 219 };
        case 2:
            return { 155, 192 };
        case 3:
            return { 143, 176 };
        case 4:
            return { 129, 160 };
        case 5:
        case 10:
            return { 124, 236 };
        case 6:
            return { 119, 214 };
        case 7:
            return { 121, 203 };
        case 8:
        case 11:
            return { 119, 194 };
        case 9:
        case 13:
            return { 100, 125 };
        case 12:
            return { 214, 135 };
        case 14:
            return { 120, 42 };
        case 15:
            return { 105, 140 };
        case 17:
            return { 104, 140 };
        case 16:
        case 18:
            return { 109, 161 };
        case 19:
            return { 70, 70 };
        default:
            return {};
    }
}

} // namespace

KnobGeometry knobGeometry (int style)
{
    KnobGeometry k;
    const auto size = controlSize (style);
    const auto strip = knobStrip (style);
    // Leaves all fields at their defaults for an unknown style and avoids a division by a strip
    // width of 0.
    if (!strip.exists())
        return k;
    k.controlW = size.x;
    k.controlH = size.y;
    // The frame is scaled to the control's width and centred on the face centre. Style 1: frame
    // height 178, face centre 219 * 0.5 * 0.8 = 87.6, so faceTop = 87.6 - 89 = -1.4 and the frame
    // begins just above the control.
    const auto frameH = (float)strip.frameHeight() * (size.x / (float)strip.width);
    k.faceTop = size.y * 0.5f * knobFaceCentreFactor (style) - frameH * 0.5f;

    // `cx` and `cy` are factors of the control's half size, and `rf` is a share of the smaller
    // half. Style 1 has its centre at x = 88.5, y = 109.5 * 0.816 + 1.4 = 90.75, and a hit radius
    // of 88, because 177 / 2 is an integer division. Needs faceTop to be set already.
    const auto circle = [&] (float cx, float cy, float rf, float body)
    {
        k.centre = { 0.5f * size.x * cx, 0.5f * size.y * cy - k.faceTop };
        k.hitRadius = (float)std::min ((int)size.x / 2, (int)size.y / 2) * rf;
        k.bodyRadius = body;
    };
    switch (style)
    {
        case 1:
            circle (1, 0.816f, 1, 54);
            break;
        case 2:
            circle (1, 0.816f, 1, 47);
            break;
        case 3:
            circle (1, 0.816f, 1, 43);
            break;
        case 4:
            circle (1, 0.816f, 1, 39);
            break;
        case 15:
        case 17:
            circle (1, 0.8f, 1, 33);
            break;
        case 9:
        case 13:
            circle (1, 0.816f, 0.8f, 29);
            break;
        case 19:
            circle (1, 0.5f, 0.6f, 13);
            break;
        case 16:
        case 18: // hit over the whole control: the knob sits high, its value label below
            k.centre = { size.x * 0.5f, 74.0f };
            k.hitRadius = 0;
            k.bodyRadius = 35;
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            k.curved = true;
            k.arc = 1;
            break;
        case 10:
        case 11:
            k.curved = true;
            k.arc = 0;
            break;
        case 12:
            k.curved = true;
            k.arc = 2;
            break;
        default:
            break;
    }
    return k;
}

juce::Path curvePath (int style)
{
    const auto k = knobGeometry (style);
    juce::Path p;
    if (!k.curved)
        return p;
    // Each row holds four x, y pairs as shares of the control size: start, two control points,
    // end. Rows 0 and 1 run from top to bottom and row 2 from left to right; curvePoint relies on
    // these directions. The row number is KnobGeometry::arc.
    static const float arcs[3][8]{ { 0.8f, 0.05f, 0.3f, 0.2f, 0.3f, 0.6f, 0.7f, 0.85f },
                                   { 0.2f, 0.05f, 0.7f, 0.2f, 0.7f, 0.6f, 0.3f, 0.85f },
                                   { 0.1f, 0.15f, 0.3f, 0.55f, 0.7f, 0.55f, 0.93f, 0.2f } };
    const auto* a = arcs[k.arc];
    // `i` is the index of the x value, so points are taken at 0, 2, 4 and 6. Subtracting faceTop
    // turns control pixels into frame pixels.
    const auto pt = [&] (int i)
    { return juce::Point<float> (a[i] * k.controlW, a[i + 1] * k.controlH - k.faceTop); };
    p.startNewSubPath (pt (0));
    p.cubicTo (pt (2), pt (4), pt (6));
    return p;
}

// Finds the usable part of the track first, then maps the proportion onto it, so the full value
// range is spread over positions the thumb can take.
juce::Point<float> curvePoint (int style, float proportion, juce::Point<float>* direction)
{
    const auto k = knobGeometry (style);
    const auto path = curvePath (style);
    const auto length = path.getLength();
    const auto strip = knobStrip (style);
    // The band gains' tops stay clear of the shape buttons just above them.
    const auto frame = juce::Rectangle<float> ((float)strip.width, (float)strip.frameHeight())
                           .reduced (3.0f)
                           .withTrimmedTop (style >= 5 && style <= 8 ? 10.0f : 0.0f);

    // Each end of the travel stops where the whole thumb still lies inside the frame.
    const auto fits = [&] (float along)
    {
        const auto p = path.getPointAlongPath (along);
        // The direction is estimated from two points 0.75 to either side. The lower bound on the
        // length prevents a division by zero when they coincide.
        auto d = path.getPointAlongPath (along + 0.75f) - path.getPointAlongPath (along - 0.75f);
        d /= juce::jmax (0.001f, d.getDistanceFromOrigin());
        const juce::Point<float> n (-d.y, d.x);
        for (auto sx : { -0.5f, 0.5f })
            for (auto sy : { -0.5f, 0.5f })
                if (!frame.contains (p + n * (sx * thumbAcross) + d * (sy * thumbAlong)))
                    return false;
        return true;
    };
    // Both insets start at 6 and grow by 1 until the thumb fits. They stop growing at 30 % of the
    // track length even if it does not, which ends the loops and keeps some travel on an ordinary
    // track.
    float startInset = 6.0f, endInset = 6.0f;
    while (startInset < length * 0.3f && !fits (startInset))
        startInset += 1.0f;
    while (endInset < length * 0.3f && !fits (length - endInset))
        endInset += 1.0f;
    // Never negative, even for a track shorter than its two insets.
    const auto travel = juce::jmax (0.0f, length - startInset - endInset);
    proportion = juce::jlimit (0.0f, 1.0f, proportion);
    // The minimum lies at the bottom end for the upright sliders, at the left end for the bottom arc.
    const auto along = startInset + travel * (k.arc == 2 ? proportion : 1.0f - proportion);
    const auto point = path.getPointAlongPath (along);
    if (direction != nullptr)
    {
        // Follows the path from start to end, so on upright sliders it points towards the minimum
        // and on the bottom arc towards the maximum.
        auto d = path.getPointAlongPath (along + 0.75f) - path.getPointAlongPath (along - 0.75f);
        const auto n = d.getDistanceFromOrigin();
        *direction = n > 0 ? d / n : juce::Point<float> (0, 1);
    }
    return point;
}

float rotaryAngle (float proportion)
{
    const auto pi = juce::MathConstants<float>::pi;
    // Proportion 0.5 gives 1.2 pi + 0.8 pi = 2 pi, which points straight up. Values outside 0..1
    // stop at the ends of the arc.
    return 1.2f * pi + juce::jlimit (0.0f, 1.0f, proportion) * 1.6f * pi;
}

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 is twelve o'clock and y grows downwards, hence sine for x and minus cosine for y:
    // radius 20 at pi / 2 lies 20 pixels to the right of the centre.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

const std::vector<Placed>& placedKnobs()
{
    // Styles repeat (9 twice, 14 four times), so a control is identified by its parameter and not
    // by its style. Only the addresses of the identifiers are stored; the strings must outlive
    // this table.
    static const std::vector<Placed> knobs{
        { 9, { 163, 435, 100, 125 }, &ids::mix },          { 11, { 141, 164, 119, 194 }, &ids::lpFreq },
        { 8, { 483, 165, 119, 194 }, &ids::hbGain },       { 4, { 307, 187, 129, 160 }, &ids::hbFreq },
        { 14, { 477, 133, 120, 42 }, &ids::hbType },       { 9, { 67, 435, 100, 125 }, &ids::voicing },
        { 7, { 506, 381, 121, 203 }, &ids::hmbGain },      { 3, { 300, 398, 143, 176 }, &ids::hmbFreq },
        { 14, { 496, 346, 120, 42 }, &ids::hmbType },      { 13, { 67, 574, 100, 125 }, &ids::mainOut },
        { 19, { 161, 595, 70, 70 }, &ids::trimOut },       { 6, { 532, 605, 119, 214 }, &ids::lmbGain },
        { 2, { 294, 623, 155, 192 }, &ids::lmbFreq },      { 14, { 517, 569, 120, 42 }, &ids::lmbType },
        { 10, { 59, 838, 124, 236 }, &ids::hpFreq },       { 5, { 557, 843, 124, 236 }, &ids::lbGain },
        { 1, { 283, 861, 177, 219 }, &ids::lbFreq },       { 14, { 538, 808, 120, 42 }, &ids::lbType },
        { 12, { 260, 1079, 214, 135 }, &ids::tremorGain }, { 16, { 39, 1130, 109, 161 }, &ids::lsGain },
        { 15, { 148, 1149, 105, 140 }, &ids::lsFreq },     { 17, { 491, 1149, 104, 140 }, &ids::hsFreq },
        { 18, { 596, 1130, 109, 161 }, &ids::hsGain },
    };
    return knobs;
}

juce::Rectangle<int> bandGainBounds (int band)
{
    // The same rectangles as the four band gain rows of placedKnobs, ordered by band; keep both in
    // step.
    static const juce::Rectangle<int> gains[4]{
        { 557, 843, 124, 236 }, { 532, 605, 119, 214 }, { 506, 381, 121, 203 }, { 483, 165, 119, 194 }
    };
    return gains[juce::jlimit (0, 3, band)];
}

// Draw this before the shape itself. Six strokes are laid over each other from wide to narrow, so
// the darkness builds up towards the outline: a spread of 6 gives widths 12, 10, 8, 6, 4 and 2.
// The strokes straddle the outline and reach `spread` pixels beyond it.
void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Point<float> offset, float spread,
                 float alpha)
{
    const int steps = 6;
    const auto t = juce::AffineTransform::translation (offset);
    for (int i = steps; i >= 1; --i)
    {
        const auto w = spread * 2.0f * (float)i / (float)steps;
        g.setColour (juce::Colours::black.withAlpha (alpha / (float)steps));
        g.strokePath (
            shape, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded), t);
    }
    g.setColour (juce::Colours::black.withAlpha (alpha * 0.5f));
    g.fillPath (shape, t);
}

// Width 4 and spread 10 give halo strokes of 24, 20, 16, 12 and 8, then the line itself at 4. The
// halo replaces the colour's own alpha, while the line keeps it.
void glowStroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float spread,
                 float alpha)
{
    const int steps = 5;
    for (int i = steps; i >= 1; --i)
    {
        const auto w = width + spread * 2.0f * (float)i / (float)steps;
        g.setColour (colour.withAlpha (alpha * 0.5f / (float)steps));
        g.strokePath (path,
                      juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    g.strokePath (path,
                  juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
// Null while no log is open. Returned by reference so that TextLog can replace the pointer. It is
// shared between threads without a lock, so printing and logging belong on one thread.
TextLog*& currentLog()
{
    static TextLog* log = nullptr;
    return log;
}

// The ink of laid-out glyphs (the arrangement's own box is the line's, ascent to descent).
juce::Rectangle<float> inkOf (const juce::GlyphArrangement& glyphs)
{
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}

// Capital height as a share of the font height, from the outline of an "H".
float capShare (bool semiBoldItalic)
{
    // Measures with interFont, because capFont itself calls capShare. If an "H" were 70 tall at
    // height 100, the share would be 0.7, and capitals of 14 would need a font height of 20.
    const auto measure = [] (bool italic)
    {
        juce::GlyphArrangement g;
        g.addLineOfText (interFont (100.0f, italic), "H", 0.0f, 0.0f);
        return inkOf (g).getHeight() / 100.0f;
    };
    static const float shares[2]{ measure (false), measure (true) };
    return shares[semiBoldItalic ? 1 : 0];
}

// Nearest even number, so that halving gives a whole pixel: 12.9 becomes 12 and 13.2 becomes 14.
float evenRow (float v)
{
    return 2.0f * std::round (v * 0.5f);
}

// The line laid out at baseline 0 from x 0, and its ink box there.
juce::GlyphArrangement layLine (const juce::String& text, const Print& style, juce::Rectangle<float>& ink)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (capFont (style.capHeight, style.semiBoldItalic, style.tracking), text, 0.0f, 0.0f);
    ink = inkOf (glyphs);
    return glyphs;
}

// Offset that puts the line's ink at the anchor.
juce::Point<float> placeLine (juce::Rectangle<float> ink, juce::Point<float> anchor, juce::Justification just,
                              const Print& style)
{
    // Works on the ink and not on the glyph advance, so side bearings do not shift the line. Ink
    // from x = 1, 40 wide, set right at 100: left = 60 and dx = 59. Any justification with neither
    // the right nor the left flag is treated as centred.
    const auto left =
        just.testFlags (juce::Justification::right)
            ? anchor.x - ink.getWidth()
            : (just.testFlags (juce::Justification::left) ? anchor.x : anchor.x - ink.getWidth() * 0.5f);
    auto dx = left - ink.getX();
    // The anchor marks the middle of the capitals, so the baseline lies half a capital height
    // below it: anchor 50 with capitals of 10 gives 55, which snapping turns into 56.
    auto baseline = anchor.y + style.capHeight * 0.5f;
    if (style.snap)
    {
        dx = evenRow (left) - ink.getX();
        baseline = evenRow (baseline);
    }
    return { dx, baseline };
}

void record (const juce::String& text, juce::Rectangle<float> box, bool upright, float capHeight)
{
    if (auto* log = currentLog())
        log->lines.push_back ({ text, box, upright, capHeight });
}
} // namespace

TextLog::TextLog()
    : previous (currentLog())
{
    currentLog() = this;
}

TextLog::~TextLog()
{
    currentLog() = previous;
}

juce::Font capFont (float capHeight, bool semiBoldItalic, float tracking)
{
    auto font = interFont (capHeight / capShare (semiBoldItalic), semiBoldItalic);
    // The tracking is a share of the font height, so spacing grows with the type.
    font.setExtraKerningFactor (tracking);
    return font;
}

float printedWidth (const juce::String& text, float capHeight, float tracking, bool semiBoldItalic)
{
    juce::Rectangle<float> ink;
    Print style;
    style.capHeight = capHeight;
    style.tracking = tracking;
    style.semiBoldItalic = semiBoldItalic;
    layLine (text, style, ink);
    return ink.getWidth();
}

// Uses the same layout and placement as printText, so it returns the same box, but it neither
// draws nor records.
juce::Rectangle<float> textBox (const juce::String& text, juce::Point<float> anchor, juce::Justification just,
                                const Print& style)
{
    juce::Rectangle<float> ink;
    layLine (text, style, ink);
    return ink + placeLine (ink, anchor, just, style);
}

// A leading plus or minus sign as bars on whole pixels at half size: the glyph's hairline would fall
// between two rows there and read faint. Removes the sign's glyph and returns the bars.
juce::Path signBars (juce::GlyphArrangement& glyphs, float baseline, float capHeight)
{
    juce::Path bars;
    // A sign standing alone keeps its glyph.
    if (glyphs.getNumGlyphs() < 2)
        return bars;
    const auto c = glyphs.getGlyph (0).getCharacter();
    if (c != 0x2212 && c != '+' && c != '-')
        return bars;
    const auto left = evenRow (glyphs.getGlyph (0).getLeft() + 0.5f);
    // Centres the bar on the capitals: baseline 56 and capitals of 10 give rows 50 to 52. The
    // upright of a plus then covers rows 48 to 54, making a cross of 6 x 6.
    const auto top = evenRow (baseline - capHeight * 0.5f - 1.0f);
    bars.addRectangle (left, top, 6.0f, 2.0f);
    if (c == '+')
        bars.addRectangle (left + 2.0f, top - 2.0f, 2.0f, 6.0f);
    glyphs.removeRangeOfGlyphs (0, 1);
    return bars;
}

juce::Rectangle<float> printText (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor,
                                  juce::Justification just, const Print& style)
{
    juce::Rectangle<float> ink;
    auto glyphs = layLine (text, style, ink);
    const auto offset = placeLine (ink, anchor, just, style);
    // A count of -1 moves all glyphs. This has to precede signBars, which reads the sign's final
    // place.
    glyphs.moveRangeOfGlyphs (0, -1, offset.x, offset.y);
    const auto bars = style.snap ? signBars (glyphs, offset.y, style.capHeight) : juce::Path();
    if (style.shadowAlpha > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (style.shadowAlpha));
        glyphs.draw (g, juce::AffineTransform::translation (0.0f, 2.0f));
        g.fillPath (bars, juce::AffineTransform::translation (0.0f, 2.0f));
    }
    g.setColour (style.colour);
    glyphs.draw (g);
    g.fillPath (bars);
    // Taken from the ink measured before the sign was replaced, so it matches textBox.
    const auto box = ink + offset;
    record (text, box, true, style.capHeight);
    return box;
}

juce::Rectangle<float> printTurned (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                                    const Print& style)
{
    juce::Rectangle<float> ink;
    auto glyphs = layLine (text, style, ink);
    // Turned anticlockwise, (x, y) goes to (y, -x): the baseline becomes the column x = 0.
    auto tx = centre.x - (ink.getY() + ink.getBottom()) * 0.5f;
    auto ty = centre.y + (ink.getX() + ink.getRight()) * 0.5f;
    if (style.snap)
    {
        tx = evenRow (tx);
        // Snaps the top of the turned box, where the line ends, and then converts back to the
        // offset.
        ty = evenRow (ty - ink.getRight()) + ink.getRight();
    }
    const auto turn =
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (tx, ty);
    if (style.shadowAlpha > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (style.shadowAlpha));
        // A shift to the right here is what a shift downwards is in the letters' own direction, so
        // the shadow stays on their baseline side.
        glyphs.draw (g, turn.translated (2.0f, 0.0f));
    }
    g.setColour (style.colour);
    glyphs.draw (g, turn);
    const juce::Rectangle<float> box (tx + ink.getY(), ty - ink.getRight(), ink.getHeight(), ink.getWidth());
    record (text, box, false, style.capHeight);
    return box;
}

// Sized by font height instead of capital height, and centred on the line box instead of the ink.
// It neither snaps to even pixels nor writes to the text log.
void drawLegend (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                 juce::Colour colour, bool semiBoldItalic, float tracking)
{
    auto font = interFont (height, semiBoldItalic);
    font.setExtraKerningFactor (tracking);
    // The 4 extra pixels give the text some slack, so that rounding does not make it too wide for
    // its box.
    const auto w = font.getStringWidthFloat (text) + 4.0f;
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<float> (w, height * 1.4f).withCentre (centre),
                juce::Justification::centred, false);
}

} // namespace artwork::kit
