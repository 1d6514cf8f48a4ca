/*
 * Paints single frames of a knob's picture strip. A frame is a copy of the static body, taken from
 * a cache keyed by style and lit state, with the moving part drawn over it: a pointer on round
 * knobs, a thumb and, when lit, a lamp strip on curved sliders. Style 14 skips the cache and is
 * painted whole. The cache is shared state behind one mutex. Positions come from the kit's
 * geometry, so the drawn parts and the reported indicator points agree.
 */
#include "ArtKit.h"
#include "ArtParts.h"
#include "resources/Artwork.h"

#include <map>
#include <mutex>

namespace artwork::detail
{
using namespace kit;

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Point;

enum class Cap
{
    black,  // satin black cap, white pointer line
    silver, // brushed aluminium cap, dark pointer line and a white skirt mark
};

Cap capFor (int style)
{
    return (style == 9 || style == 13 || style == 19) ? Cap::silver : Cap::black;
}

Colour skirtTone (int style)
{
    if (style == 13)
        return Colour (0xff5a2a2a); // the output knob carries a deep red skirt
    if (style == 16 || style == 18 || style == 15 || style == 17)
        return Colour (0xff3c4148);
    return Colour (0xff43484f);
}

// Paints from the bottom up: light ring, shadow, skirt, chamfer, edge, cap. Each layer partly
// covers those before it, so the order matters. Sizes scale with the body radius, with floors that
// keep fine lines visible on the smallest knobs. Nothing here may depend on the knob's position,
// since bodyLayer keeps the result for all frames.
void drawRoundBody (juce::Graphics& g, int style, bool lit)
{
    const auto k = knobGeometry (style);
    const auto c = k.centre;
    const auto r = k.bodyRadius;
    const auto cap = capFor (style);

    juce::Path disc;
    disc.addEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (c));

    // Lit knobs sit in a faint ring of light.
    if (lit && knobHasVariants (style))
    {
        juce::Path ring;
        ring.addEllipse (juce::Rectangle<float> (2 * r + 6, 2 * r + 6).withCentre (c));
        glowStroke (g, ring, colours::accent.withAlpha (0.55f), 1.2f, r * 0.09f, 0.5f);
    }

    softShadow (g, disc, { r * 0.05f, r * 0.1f }, r * 0.1f, 0.6f);

    // Skirt: lit from the top left.
    const auto tone = skirtTone (style);
    g.setGradientFill (ColourGradient (tone.brighter (0.35f), c.x - r * 0.7f, c.y - r * 0.7f,
                                       tone.darker (1.6f), c.x + r * 0.7f, c.y + r * 0.75f, false));
    g.fillPath (disc);
    // Fine concentric turning marks on the skirt.
    for (float rr = r * 0.8f; rr < r - 1.0f; rr += juce::jmax (1.3f, r * 0.035f))
    {
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.drawEllipse (juce::Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 0.6f);
    }
    // Machined chamfer on the skirt's shoulder: a highlight arc toward the light, shade opposite.
    {
        const auto pi = juce::MathConstants<float>::pi;
        juce::Path lit1, shade;
        // Angles run clockwise from the top, so 1.45 pi to 2.05 pi is centred on 1.75 pi, the top
        // left, and the shade on 0.75 pi, the bottom right. Radius 0.9 r with a stroke of 0.16 r
        // covers 0.82 r to 0.98 r, which stays on the skirt outside the cap.
        lit1.addCentredArc (c.x, c.y, r * 0.9f, r * 0.9f, 0.0f, 1.45f * pi, 2.05f * pi, true);
        shade.addCentredArc (c.x, c.y, r * 0.9f, r * 0.9f, 0.0f, 0.45f * pi, 1.05f * pi, true);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.strokePath (lit1, juce::PathStrokeType (r * 0.16f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.strokePath (lit1, juce::PathStrokeType (r * 0.05f, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        g.setColour (juce::Colours::black.withAlpha (0.18f));
        g.strokePath (shade, juce::PathStrokeType (r * 0.16f, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }
    // Edge: bright where the light falls, dark opposite.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.45f), c.x - r, c.y - r,
                                       juce::Colours::black.withAlpha (0.6f), c.x + r * 0.6f, c.y + r * 0.8f,
                                       false));
    g.drawEllipse (juce::Rectangle<float> (2 * r - 1.2f, 2 * r - 1.2f).withCentre (c),
                   juce::jmax (1.0f, r * 0.03f));

    // Cap.
    const auto rc = r * (cap == Cap::silver ? 0.7f : 0.76f);
    // The silver factor 0.7 is repeated in drawRoundPointer, which has to keep its line inside
    // this cap; change both together.
    const auto capBox = juce::Rectangle<float> (2 * rc, 2 * rc).withCentre (c);
    juce::Path capDisc;
    capDisc.addEllipse (capBox);
    softShadow (g, capDisc, { rc * 0.03f, rc * 0.06f }, rc * 0.06f, 0.55f);
    if (cap == Cap::silver)
    {
        g.setGradientFill (ColourGradient (Colour (0xffe4e7ea), c.x - rc * 0.7f, c.y - rc * 0.8f,
                                           Colour (0xff70767d), c.x + rc * 0.7f, c.y + rc * 0.8f, false));
        g.fillPath (capDisc);
        // Turned rings, a few pixels apart so they never beat against the pixel grid.
        for (float rr = 3.0f; rr < rc - 1.5f; rr += 3.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.035f));
            g.drawEllipse (juce::Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 1.0f);
        }
        // Anisotropic sheen of the brushed face: two soft lobes along the light's diagonal.
        ColourGradient sheen (juce::Colours::white.withAlpha (0.35f), c.x - rc * 0.45f, c.y - rc * 0.45f,
                              juce::Colours::white.withAlpha (0.0f), c.x - rc * 0.45f + rc * 0.55f,
                              c.y - rc * 0.45f, true);
        g.setGradientFill (sheen);
        g.fillPath (capDisc);
    }
    else
    {
        // The second point only sets the radial gradient's radius, about 1.79 rc. The cap's far
        // edge is about 1.71 rc from the highlight, so the shading runs on to the lower right rim
        // without ending in a flat dark area.
        g.setGradientFill (ColourGradient (Colour (0xff3d4249), c.x - rc * 0.45f, c.y - rc * 0.55f,
                                           Colour (0xff0b0c0e), c.x + rc * 0.6f, c.y + rc * 0.9f, true));
        g.fillPath (capDisc);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x - rc * 0.35f,
                                           c.y - rc * 0.45f, juce::Colours::white.withAlpha (0.0f),
                                           c.x - rc * 0.35f + rc * 0.75f, c.y - rc * 0.45f, true));
        g.fillPath (capDisc);
    }
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (cap == Cap::silver ? 0.7f : 0.3f),
                                       c.x - rc, c.y - rc, juce::Colours::black.withAlpha (0.55f),
                                       c.x + rc * 0.7f, c.y + rc * 0.7f, false));
    g.drawEllipse (capBox.reduced (0.5f), juce::jmax (0.8f, rc * 0.035f));
}

// Draws the part that turns. A black cap gets one line from 0.3 r to just short of the rim. A
// silver cap gets a dark line on the cap and a separate mark on the skirt; only that mark takes
// the lamp colour, and it has no glow.
void drawRoundPointer (juce::Graphics& g, int style, bool lit, float proportion)
{
    const auto k = knobGeometry (style);
    const auto c = k.centre;
    const auto r = k.bodyRadius;
    const auto a = rotaryAngle (proportion);
    const auto cap = capFor (style);
    const auto width = juce::jmax (2.0f, r * 0.075f);
    const auto shadowOffset = juce::AffineTransform::translation (width * 0.35f, width * 0.5f);
    const auto stroke =
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const bool variant = knobHasVariants (style);
    const auto lamp = variant ? (lit ? colours::accent : Colour (0xff8b939b)) : Colour (0xfff3f5f7);

    if (cap == Cap::silver)
    {
        const auto rc = r * 0.7f;
        juce::Path line;
        line.startNewSubPath (onCircle (c, rc * 0.25f, a));
        line.lineTo (onCircle (c, rc * 0.86f, a));
        // A pale copy, shifted down and right and drawn first, makes the dark line look engraved.
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.strokePath (line, stroke, juce::AffineTransform::translation (0.5f, 0.7f));
        g.setColour (Colour (0xff15171a));
        g.strokePath (line, stroke);
        juce::Path mark;
        mark.startNewSubPath (onCircle (c, r * 0.8f, a));
        // The end is pulled in by 0.7 of the width because the rounded tip adds half a width: at r
        // = 29 and width 2.175 the tip ends near 28.6, inside the skirt.
        mark.lineTo (onCircle (c, r - width * 0.7f, a));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.strokePath (mark, stroke, shadowOffset);
        g.setColour (lamp);
        g.strokePath (mark, stroke);
        return;
    }

    juce::Path line;
    line.startNewSubPath (onCircle (c, r * 0.3f, a));
    line.lineTo (onCircle (c, r - width * 0.8f, a));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (line, stroke, shadowOffset);
    if (variant && lit)
        glowStroke (g, line, lamp, width, width * 1.6f, 0.8f);
    else
    {
        g.setColour (lamp);
        g.strokePath (line, stroke);
    }
}

// The two offset strokes of width 15 go first, so the 13 wide floor leaves only thin rims of them
// showing. Painting the floor earlier would bury it under the dark wall.
void drawTrack (juce::Graphics& g, int style, bool lit)
{
    const auto path = curvePath (style);
    const auto rounded = [] (float w)
    { return juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded); };
    // A slot cut into the plate: its lower right lip catches the light, its upper left wall is in shade.
    g.setColour (juce::Colours::white.withAlpha (0.13f));
    g.strokePath (path, rounded (15.0f), juce::AffineTransform::translation (1.0f, 1.4f));
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (path, rounded (15.0f), juce::AffineTransform::translation (-0.6f, -0.8f));
    g.setColour (Colour (0xff08090b));
    g.strokePath (path, rounded (13.0f));
    g.setColour (Colour (0xff111316));
    g.strokePath (path, rounded (8.0f), juce::AffineTransform::translation (0.6f, 0.8f));
    // The lamp strip along the slot.
    g.setColour (lit ? colours::accent.withAlpha (0.22f) : Colour (0xff1f2327));
    g.strokePath (path, rounded (2.5f));
}

bool bipolar (int style)
{
    return style >= 5 && style <= 8;
}

// The lamp runs from the rest point to the thumb: from the middle for styles 5 to 8, from the
// minimum for the others. Style 5 at 0.75 is lit from 0.5 to 0.75 in 15 steps. Taking the points
// from curvePoint keeps the strip on the thumb's path.
void drawTrackLamp (juce::Graphics& g, int style, float proportion)
{
    const auto from = bipolar (style) ? 0.5f : 0.0f;
    const auto lo = juce::jmin (from, proportion), hi = juce::jmax (from, proportion);
    // At the rest point there is nothing to light; without this test the rounded stroke ends would
    // still leave a glowing dot.
    if (hi - lo < 0.002f)
        return;
    juce::Path lamp;
    const int steps = juce::jmax (2, (int)((hi - lo) * 60.0f));
    for (int i = 0; i <= steps; ++i)
    {
        const auto p = curvePoint (style, lo + (hi - lo) * (float)i / (float)steps);
        if (i == 0)
            lamp.startNewSubPath (p);
        else
            lamp.lineTo (p);
    }
    glowStroke (g, lamp, colours::accent, 2.5f, 5.0f, 0.9f);
}

// The thumb is built in its own coordinates, x across the track and y along it, then place turns
// it onto the track's normal and moves it to p. On a track heading straight down, d is (0, 1), n
// is (-1, 0) and the turn is pi, which changes nothing visible because the outline is symmetric.
void drawThumb (juce::Graphics& g, int style, bool lit, float proportion)
{
    Point<float> d;
    const auto p = curvePoint (style, proportion, &d);
    const auto n = Point<float> (-d.y, d.x);
    const auto rotation = std::atan2 (n.y, n.x);
    const auto place = juce::AffineTransform::rotation (rotation).translated (p);

    juce::Path body;
    body.addRoundedRectangle (-thumbAcross * 0.5f, -thumbAlong * 0.5f, thumbAcross, thumbAlong, 3.5f);
    body.applyTransform (place);
    softShadow (g, body, { 1.6f, 2.6f }, 2.6f, 0.7f);

    // Screen-space gradients keep the light on the top left whatever the thumb's angle.
    g.setGradientFill (ColourGradient (Colour (0xffe8ebee), p.x - 12, p.y - 12, Colour (0xff5f656c), p.x + 12,
                                       p.y + 12, false));
    g.fillPath (body);
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.8f), p.x - 14, p.y - 14,
                                       juce::Colours::black.withAlpha (0.65f), p.x + 10, p.y + 10, false));
    g.strokePath (body, juce::PathStrokeType (1.0f));

    // Grip ridges either side of the index line.
    for (auto off : { -4.5f, 4.5f })
    {
        juce::Path ridge;
        ridge.startNewSubPath (-thumbAcross * 0.5f + 4, off);
        ridge.lineTo (thumbAcross * 0.5f - 4, off);
        ridge.applyTransform (place);
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.strokePath (ridge, juce::PathStrokeType (1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.strokePath (ridge, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.5f, 0.7f));
    }

    juce::Path index;
    index.startNewSubPath (-thumbAcross * 0.5f + 2.5f, 0);
    index.lineTo (thumbAcross * 0.5f - 2.5f, 0);
    index.applyTransform (place);
    if (lit && knobHasVariants (style))
        glowStroke (g, index, colours::accent, 2.4f, 3.0f, 0.9f);
    else
    {
        g.setColour (Colour (0xff1b1e22));
        g.strokePath (index,
                      juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

// Guards layers wherever it is read or changed. The mutex is not recursive, so code running under
// it, the two body painters included, must not call bodyLayer, clearLayers or layerBytes.
std::mutex layerLock;
std::map<int, juce::Image> layers; // static body of each style and variant

// Returns the cached body, or paints it on first use. The lock is held while painting, so two
// threads asking for the same body do not paint it twice. A copy of a juce::Image shares its
// pixels, so callers may read the result but must not draw into it.
juce::Image bodyLayer (int style, bool lit)
{
    const std::lock_guard<std::mutex> guard (layerLock);
    // Doubling the style leaves the low bit for lit: style 5 is 10 unlit and 11 lit.
    const auto key = style * 2 + (lit ? 1 : 0);
    if (auto found = layers.find (key); found != layers.end())
        return found->second;
    const auto strip = knobStrip (style);
    juce::Image image (juce::Image::ARGB, strip.width, strip.frameHeight(), true);
    {
        juce::Graphics g (image);
        if (knobGeometry (style).curved)
            drawTrack (g, style, lit);
        else
            drawRoundBody (g, style, lit);
    }
    layers.emplace (key, image);
    return image;
}

// frame is the index of the chosen shape here, not a travel position, and the column number is
// also the shape passed to shapeGlyph. A frame outside 0..2 leaves all three buttons unselected.
void drawShapeKnob (juce::Graphics& g, int frame)
{
    for (int col = 0; col < 3; ++col)
    {
        const auto tile = juce::Rectangle<float> ((float)col * 40.0f, 0.0f, 40.0f, 42.0f);
        const auto pad = tile.reduced (3.0f, 4.0f);
        const bool selected = col == frame;
        juce::Path body;
        body.addRoundedRectangle (pad, 4.0f);
        softShadow (g, body, { 0.8f, 1.4f }, 1.6f, 0.55f);
        const auto top = selected ? Colour (0xff32373d) : Colour (0xff2c3035);
        g.setGradientFill (ColourGradient (top, pad.getX(), pad.getY(), Colour (0xff16181b), pad.getRight(),
                                           pad.getBottom(), false));
        g.fillPath (body);
        g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.3f), pad.getX(), pad.getY(),
                                           juce::Colours::black.withAlpha (0.6f), pad.getRight(),
                                           pad.getBottom(), false));
        g.strokePath (body, juce::PathStrokeType (1.0f));
        const auto glyph = shapeGlyph (col, pad.reduced (4.0f, 6.0f));
        if (selected)
        {
            juce::Path lampBar;
            lampBar.addRoundedRectangle (pad.getX() + 9, pad.getBottom() - 4.5f, pad.getWidth() - 18, 2.0f,
                                         1.0f);
            glowStroke (g, lampBar, colours::accent, 1.0f, 3.0f, 0.8f);
            glowStroke (g, glyph, colours::accent, 1.8f, 3.5f, 0.8f);
        }
        else
        {
            g.setColour (Colour (0xff7d858d));
            g.strokePath (glyph, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
        }
    }
}
} // namespace

juce::Image drawKnobFrame (int style, bool lit, int frame)
{
    const auto strip = knobStrip (style);
    juce::Image image (juce::Image::ARGB, strip.width, strip.frameHeight(), true);
    juce::Graphics g (image);
    if (style == 14)
    {
        drawShapeKnob (g, frame);
        return image;
    }
    // The first frame is the minimum and the last the maximum: with 101 frames, frame 50 gives
    // 0.5. A strip of one frame has no travel, and the test avoids a division by zero.
    const auto proportion = strip.frames > 1 ? (float)frame / (float)(strip.frames - 1) : 0.0f;
    g.drawImageAt (bodyLayer (style, lit), 0, 0);
    if (knobGeometry (style).curved)
    {
        // The lamp goes under the thumb, which hides the strip's end at the thumb's centre.
        if (lit && knobHasVariants (style))
            drawTrackLamp (g, style, proportion);
        drawThumb (g, style, lit, proportion);
    }
    else
        drawRoundPointer (g, style, lit, proportion);
    return image;
}

// Repeats drawKnobFrame's step from frame to proportion, so both must change together. At r = 54
// the point is 51.84 from the centre, inside the pointer's rounded tip, which ends at about 52.8.
// Style 14 and styles without a strip give the origin, and frames out of range are clamped.
juce::Point<float> knobIndicatorPoint (int style, int frame)
{
    const auto strip = knobStrip (style);
    const auto k = knobGeometry (style);
    if (!strip.exists() || style == 14)
        return {};
    frame = juce::jlimit (0, strip.frames - 1, frame);
    const auto proportion = strip.frames > 1 ? (float)frame / (float)(strip.frames - 1) : 0.0f;
    if (k.curved)
        return curvePoint (style, proportion);
    return onCircle (k.centre, k.bodyRadius * 0.96f, rotaryAngle (proportion));
}

// Images already handed out stay valid, because each copy holds its own reference to the pixels.
// The next bodyLayer call paints its body anew.
void clearLayers()
{
    const std::lock_guard<std::mutex> guard (layerLock);
    layers.clear();
}

size_t layerBytes()
{
    const std::lock_guard<std::mutex> guard (layerLock);
    size_t bytes = 0;
    // Counts four bytes per ARGB pixel, so a 100 x 120 body adds 48000; row padding and the map
    // itself are left out.
    for (const auto& [key, image] : layers)
        bytes += (size_t)image.getWidth() * (size_t)image.getHeight() * 4u;
    return bytes;
}
} // namespace artwork::detail
