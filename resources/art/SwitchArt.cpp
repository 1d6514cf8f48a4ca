/*
 * Paints single frames of the panel switches in code, some fitted to the frame and some at fixed
 * pixel positions. drawSwitchFrame makes a cleared image sized by the style's strip, reads on or
 * off from the parity of the frame number and passes a Graphics to the painter for that style. The
 * painters share helpers for the cap, lamp, glyph and cap text; these paint back to front, so the
 * order of calls inside a painter matters. switchFrameLines runs the same drawing with a TextLog
 * open and returns the text it gathered instead of the image.
 */
#include "ArtKit.h"
#include "ArtParts.h"
#include "resources/Artwork.h"

namespace artwork::detail
{
using namespace kit;

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Rectangle;

const auto rounded = juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

// A key cap raised from the plate; pressed (on) keys sit lower, so their shadow is shorter.
void drawKey (juce::Graphics& g, Rectangle<float> r, float corner, bool on)
{
    juce::Path body;
    body.addRoundedRectangle (r, corner);
    // The shadow goes down first; the body then covers it, apart from the part that the offset
    // pushes out to the lower right.
    softShadow (g, body, on ? juce::Point<float> (0.6f, 1.0f) : juce::Point<float> (1.2f, 2.2f),
                on ? 1.4f : 2.4f, 0.65f);
    const auto top = on ? Colour (0xff2e3237) : Colour (0xff3a3f45);
    g.setGradientFill (
        ColourGradient (top, r.getX(), r.getY(), Colour (0xff15171a), r.getRight(), r.getBottom(), false));
    g.fillPath (body);
    // Satin face: a soft sheen near the lit edge.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (on ? 0.04f : 0.09f), r.getX(),
                                       r.getY(), juce::Colours::white.withAlpha (0.0f), r.getX(),
                                       r.getCentreY(), false));
    // The same path filled again: the white fades to nothing at mid-height, so the lower half
    // keeps the body gradient unchanged.
    g.fillPath (body);
    // The rim runs from white at the top left to black at the bottom right, which makes the edge
    // look bevelled under light from the upper left. A pressed key catches less of it, 0.18
    // against 0.32.
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (on ? 0.18f : 0.32f), r.getX(),
                                       r.getY(), juce::Colours::black.withAlpha (0.7f), r.getRight(),
                                       r.getBottom(), false));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void drawLamp (juce::Graphics& g, juce::Point<float> centre, float radius, bool on, Colour colour)
{
    const auto box = Rectangle<float> (2 * radius, 2 * radius).withCentre (centre);
    if (on)
    {
        // The glow fades to zero at 3.2 radii, which is also where the filled ellipse ends: the
        // box reaches 1 radius and is expanded by 2.2 more. With radius 4 both stop at 12.8 px.
        // Change one number without the other and the glow gets a hard edge or a flat margin.
        g.setGradientFill (ColourGradient (colour.withAlpha (0.45f), centre.x, centre.y,
                                           colour.withAlpha (0.0f), centre.x + radius * 3.2f, centre.y,
                                           true));
        g.fillEllipse (box.expanded (radius * 2.2f));
        g.setGradientFill (ColourGradient (colour.brighter (0.9f), centre.x - radius * 0.3f,
                                           centre.y - radius * 0.35f, colour, centre.x + radius,
                                           centre.y + radius, true));
    }
    else
        g.setGradientFill (ColourGradient (Colour (0xff30353a), centre.x - radius * 0.3f,
                                           centre.y - radius * 0.35f, Colour (0xff0d0f11), centre.x + radius,
                                           centre.y + radius, true));
    // Filled with whichever gradient the branch above left set, so both branches must end by
    // setting one. Its bright point lies up and to the left of the centre, to match the light on
    // the caps.
    g.fillEllipse (box);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (box, 0.8f);
}

// Strokes a symbol on a cap: glowing in the given colour when on, grey when off. The colour has no
// effect on the off state.
void drawGlyph (juce::Graphics& g, const juce::Path& glyph, bool on, Colour colour, float width = 1.8f)
{
    const auto stroke =
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (on)
        glowStroke (g, glyph, colour, width, 3.0f, 0.75f);
    else
    {
        // A dark copy slightly below and to the right, painted before the grey one, makes the line
        // look cut into the cap.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.strokePath (glyph, stroke, juce::AffineTransform::translation (0.4f, 0.8f));
        g.setColour (Colour (0xff878f97));
        g.strokePath (glyph, stroke);
    }
}

// Text on a key cap, set by its capital height: lit when the key is on, engraved when off.
void drawKeyText (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float capHeight,
                  bool on, Colour colour = colours::accent)
{
    Print style{ capHeight, on ? colour.brighter (0.6f) : Colour (0xffc6cdd4), 0.06f };
    style.shadowAlpha = on ? 0.0f : 0.55f;
    if (on)
    {
        // Copied after the shadow alpha is set, so the halo has none either; a shadow under it
        // would dull the glow.
        Print halo = style;
        halo.colour = colour.withAlpha (0.35f);
        TextLog quiet; // the halo is no line of its own
        printText (g, text, centre.translated (0.0f, 0.6f), juce::Justification::centred, halo);
    }
    // Outside the block on purpose: quiet has ended by now, so a log opened by switchFrameLines
    // receives this print, and the text counts once whether the key is on or off.
    printText (g, text, centre, juce::Justification::centred, style);
}

juce::Path powerGlyph (juce::Point<float> c, float r)
{
    juce::Path p;
    // JUCE measures arc angles clockwise from the top, in radians. Starting at 0.65 and stopping
    // 0.65 short of a full turn leaves a gap of 1.3 rad, about 74 degrees, centred at the top for
    // the stem.
    p.addCentredArc (c.x, c.y, r, r, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
    // A new sub-path, or the stem would be joined to the end of the arc. With r = 6.5 it runs from
    // 8 px above the centre to about 1 px above it.
    p.startNewSubPath (c.x, c.y - r - 1.5f);
    p.lineTo (c.x, c.y - r * 0.15f);
    return p;
}

// The key cap in its frame. The Dual Mono and Hammer keys are stacked with the message window at their
// right, so each is a short cap with its legend over it: Dual Mono's above its frame, Hammer's in the
// top of its own frame.
Rectangle<float> smallKeyCap (int style, Rectangle<float> frame)
{
    // Only the left edge and the width follow the frame. Top and height are fixed, here y 2 to 24
    // and for style 15 y 15 to 37, so a change of frame height does not move these caps.
    if (style == 5)
        return { frame.getX() + 4.0f, 2.0f, frame.getWidth() - 8.0f, 22.0f };
    if (style == 15)
        return { frame.getX() + 4.0f, 15.0f, frame.getWidth() - 8.0f, 22.0f };
    // The upward shift leaves 3 px above the cap and 4 px below, where the shadow falls. A frame
    // 40 px high gives a cap from y 3 to 36.
    return frame.reduced (4.0f, 3.5f).translated (0, -0.5f);
}

// Paints the cap, then its lamp bar, then the symbol for the style. The styles differ in where the
// bar lies, and the symbol is moved to keep clear of it.
void smallKey (juce::Graphics& g, int style, bool on, Rectangle<float> frame)
{
    const auto cap = smallKeyCap (style, frame);
    const bool shortCap = style == 5 || style == 15;
    drawKey (g, cap, 5.0f, on);
    // The lamp bar lies along the top of a full cap, so the symbol moves down 2 px. On a short cap
    // the bar stands at the left and half a pixel is enough.
    const auto c = cap.getCentre().translated (0, shortCap ? 0.5f : 2.0f);
    const auto lampColour = style == 2 ? colours::amber : colours::accent;
    juce::Path lampBar;
    if (shortCap)
        lampBar.addRoundedRectangle (cap.getX() + 4, cap.getCentreY() - 5.0f, 2.5f, 10.0f, 1.2f);
    else
        lampBar.addRoundedRectangle (cap.getCentreX() - 8, cap.getY() + 4, 16, 2.5f, 1.2f);
    if (on)
        glowStroke (g, lampBar, lampColour, 1.2f, 3.0f, 0.85f);
    else
    {
        g.setColour (Colour (0xff0c0d0f));
        g.fillPath (lampBar);
    }
    switch (style)
    {
        case 2:
            drawGlyph (g, powerGlyph (c, 6.5f), on, lampColour);
            break;
        case 4:
            drawKeyText (g, "OS", c.translated (0, 0.5f), 12.0f, on);
            break;
        case 5:
        {
            // The rings overlap by 1 px: the first spans -7.5 to 2.5 around c.x, the second 1.5 to
            // 11.5. Their common middle is 2 px right of the centre, away from the lamp bar at the
            // left.
            juce::Path rings;
            rings.addEllipse (c.x - 7.5f, c.y - 5, 10, 10);
            rings.addEllipse (c.x + 1.5f, c.y - 5, 10, 10);
            drawGlyph (g, rings, on, colours::accent, 1.5f);
            break;
        }
        // Reached by style 15 alone, since drawSwitchFrame sends styles 2, 4, 5 and 15 here and
        // the first three have their own cases.
        default:
        {
            // A hammer: a solid head with a tapered face, on a slanted handle.
            const auto place =
                juce::AffineTransform::rotation (0.6f).scaled (0.8f).translated (c.translated (2.5f, 0.5f));
            // Head and handle are laid out upright around the origin and take the same transform:
            // turned 0.6 rad, about 34 degrees, shrunk to 0.8, then moved to the cap. Both use y =
            // -3 as their joint, so they still meet afterwards.
            juce::Path head;
            head.startNewSubPath (-8.0f, -8.5f);
            head.lineTo (5.0f, -8.5f);
            head.lineTo (8.0f, -7.0f);
            head.lineTo (8.0f, -4.0f);
            head.lineTo (5.0f, -3.0f);
            head.lineTo (-8.0f, -3.0f);
            head.closeSubPath();
            head.applyTransform (place);
            juce::Path handle;
            handle.startNewSubPath (-1.5f, -3.0f);
            handle.lineTo (-1.5f, 9.0f);
            handle.applyTransform (place);
            // The path was transformed, not the stroke, so 2.2 is the width in final pixels. The
            // handle is painted before the head, which covers its upper end.
            drawGlyph (g, handle, on, colours::accent, 2.2f);
            // The head is a solid shape and drawGlyph strokes lines, so it is painted here. Both
            // branches must leave the colour set for the shared fill that follows them.
            if (on)
            {
                glowStroke (g, head, colours::accent, 0.8f, 2.5f, 0.7f);
                g.setColour (colours::accent);
            }
            else
            {
                g.setColour (juce::Colours::black.withAlpha (0.55f));
                g.fillPath (head, juce::AffineTransform::translation (0.4f, 0.8f));
                g.setColour (Colour (0xff878f97));
            }
            g.fillPath (head);
            break;
        }
    }
}

// A round button with its own disc painting, as drawKey makes rounded rectangles. The centre and
// radius are fixed and do not follow the size of the image.
void polarity (juce::Graphics& g, bool on)
{
    const juce::Point<float> c (28, 27);
    const auto r = 21.0f;
    juce::Path disc;
    disc.addEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (c));
    softShadow (g, disc, on ? juce::Point<float> (0.6f, 1.0f) : juce::Point<float> (1.3f, 2.4f), 2.6f, 0.65f);
    g.setGradientFill (ColourGradient (on ? Colour (0xff30353a) : Colour (0xff3d4248), c.x - r * 0.7f,
                                       c.y - r * 0.7f, Colour (0xff121416), c.x + r * 0.7f, c.y + r * 0.7f,
                                       false));
    g.fillPath (disc);
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.35f), c.x - r, c.y - r,
                                       juce::Colours::black.withAlpha (0.7f), c.x + r * 0.7f, c.y + r * 0.7f,
                                       false));
    g.strokePath (disc, juce::PathStrokeType (1.2f));
    if (on)
    {
        juce::Path ring;
        // The diameter is 2 * 21 - 7 = 35, so the lit ring runs 3.5 px inside the edge of the
        // disc.
        ring.addEllipse (Rectangle<float> (2 * r - 7, 2 * r - 7).withCentre (c));
        glowStroke (g, ring, colours::accent.withAlpha (0.8f), 1.2f, 2.5f, 0.6f);
    }
    juce::Path phi;
    phi.addEllipse (Rectangle<float> (15, 15).withCentre (c));
    // The slash reaches about 13 px from the centre: well past the circle's 7.5, so it reads as a
    // phi, and still inside the lit ring at 17.5.
    phi.startNewSubPath (c.x + 8.5f, c.y - 10.0f);
    phi.lineTo (c.x - 8.5f, c.y + 10.0f);
    drawGlyph (g, phi, on, colours::accent, 2.0f);
}

void wideKey (juce::Graphics& g, Rectangle<float> cap, const juce::String& text, bool on, float capHeight)
{
    drawKey (g, cap, 5.0f, on);
    const auto lampAt = juce::Point<float> (cap.getX() + 11.0f, cap.getCentreY());
    drawLamp (g, lampAt, 3.6f, on, colours::accent);
    // Centres the text in the space right of the lamp, not on the cap. For a cap from x 4 to 104
    // the lamp is at 15, the space starts at 22 and the text centre is 63, against 54 for the cap
    // itself.
    const auto textCentre =
        juce::Point<float> ((lampAt.x + 7 + cap.getRight()) * 0.5f, cap.getCentreY() + 0.5f);
    // The pale blue replaces the default accent colour and shows when the key is on; drawKeyText
    // uses its own grey when off.
    drawKeyText (g, text, textCentre, capHeight, on, juce::Colour (0xffcfefff));
}

void stepSwitch (juce::Graphics& g, bool on)
{
    const juce::Point<float> c (22.5f, 22.5f);
    juce::Path stairs;
    const auto x0 = c.x - 8.5f, y0 = c.y + 7.5f, w = 17.0f, h = 15.0f;
    stairs.startNewSubPath (x0, y0);
    // Each turn adds a riser and then a tread, a third of the size each. From (14, 30) the first
    // turn goes up to (14, 25) and across to (19.7, 25); the third ends at (31, 15).
    for (int k = 1; k <= 3; ++k)
    {
        stairs.lineTo (x0 + (float)(k - 1) * w / 3, y0 - (float)k * h / 3);
        stairs.lineTo (x0 + (float)k * w / 3, y0 - (float)k * h / 3);
    }
    // Mitred joins and square ends keep the corners of the steps sharp. drawGlyph rounds them, so
    // the stairs are stroked directly in both states.
    const auto stroke =
        juce::PathStrokeType (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);
    if (on)
    {
        // Drawn in alpha alone: the look tints it with the band's glow colour.
        g.setColour (juce::Colours::white.withAlpha (0.14f));
        g.fillEllipse (Rectangle<float> (34, 34).withCentre (c));
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.drawEllipse (Rectangle<float> (33, 33).withCentre (c), 1.6f);
        g.setColour (juce::Colours::white);
        g.strokePath (stairs, stroke);
        // The lit frame stops here with no disc or shadow, as their dark colours would spoil a
        // frame that has to be white in varying alpha for the tint.
        return;
    }
    juce::Path disc;
    disc.addEllipse (Rectangle<float> (34, 34).withCentre (c));
    softShadow (g, disc, { 1.2f, 2.2f }, 2.4f, 0.65f);
    g.setGradientFill (ColourGradient (Colour (0xff3b4046), c.x - 12, c.y - 12, Colour (0xff131517), c.x + 12,
                                       c.y + 12, false));
    g.fillPath (disc);
    g.setGradientFill (ColourGradient (juce::Colours::white.withAlpha (0.3f), c.x - 17, c.y - 17,
                                       juce::Colours::black.withAlpha (0.7f), c.x + 12, c.y + 12, false));
    g.strokePath (disc, juce::PathStrokeType (1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (stairs, stroke, juce::AffineTransform::translation (0.4f, 0.8f));
    g.setColour (Colour (0xff7f878f));
    g.strokePath (stairs, stroke);
}

// Style 13 gets a cap 84 px wide and style 14 one of 100; the rest of the layout is shared and
// follows the cap's edges.
void bandSwitch (juce::Graphics& g, int style, bool on)
{
    // The key lies on the switch's hit rectangle.
    const auto cap = Rectangle<float> (12.0f, 12.0f, style == 13 ? 84.0f : 100.0f, 30.0f);
    drawKey (g, cap, 6.0f, on);
    // At 13 px from the left edge the glow of a lamp of radius 4, which reaches 12.8 px, just
    // stays on the cap.
    const auto lampAt = juce::Point<float> (cap.getX() + 13.0f, cap.getCentreY());
    drawLamp (g, lampAt, 4.0f, on, on ? colours::accent : colours::red);
    drawKeyText (g, "IN", { (lampAt.x + 8 + cap.getRight()) * 0.5f, cap.getCentreY() }, 12.0f, on,
                 juce::Colour (0xffcfefff));
}

void abSwitch (juce::Graphics& g, bool on)
{
    const auto cap = Rectangle<float> (3.0f, 3.5f, 74.0f, 30.0f);
    // The cap is painted raised in both states, because this switch picks a side: off is A, on is
    // B. The letters and bars alone show which.
    drawKey (g, cap, 6.0f, false);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // A dark line with a light one directly at its right reads as a groove between the halves.
    g.fillRect (cap.getCentreX() - 0.5f, cap.getY() + 5, 1.0f, cap.getHeight() - 10);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (cap.getCentreX() + 0.5f, cap.getY() + 5, 1.0f, cap.getHeight() - 10);
    const auto left = cap.withWidth (cap.getWidth() * 0.5f),
               right = left.translated (cap.getWidth() * 0.5f, 0);
    drawKeyText (g, "A", left.getCentre().translated (2, -0.5f), 12.0f, !on);
    drawKeyText (g, "B", right.getCentre().translated (-2, -0.5f), 12.0f, on);
    // The two flags are opposites, so exactly one bar is lit in either frame.
    for (auto [half, lit] : { std::pair{ left, !on }, std::pair{ right, on } })
    {
        juce::Path bar;
        bar.addRoundedRectangle (half.getCentreX() - 8, cap.getBottom() - 6, 16, 2.2f, 1.1f);
        if (lit)
            glowStroke (g, bar, colours::accent, 1.0f, 2.5f, 0.8f);
        else
        {
            g.setColour (Colour (0xff0c0d0f));
            g.fillPath (bar);
        }
    }
}

void copySwitch (juce::Graphics& g, int frame)
{
    // Four frames hold two facts: parity gives on or off, and the half of the strip gives the
    // direction. Frames 0 and 1 are A to B, 2 and 3 are B to A.
    const bool on = (frame % 2) == 1;
    const auto cap = Rectangle<float> (3.0f, 3.5f, 50.0f, 30.0f);
    drawKey (g, cap, 6.0f, on);
    const bool aToB = frame < 2;
    drawKeyText (g, aToB ? "A" : "B", { cap.getX() + 10, cap.getCentreY() }, 10.0f, on);
    drawKeyText (g, aToB ? "B" : "A", { cap.getRight() - 10, cap.getCentreY() }, 10.0f, on);
    // The arrow points right in all four frames; the direction is shown by swapping the letters
    // around it.
    juce::Path arrow;
    const auto c = cap.getCentre();
    arrow.startNewSubPath (c.x - 6, c.y);
    arrow.lineTo (c.x + 6, c.y);
    arrow.startNewSubPath (c.x + 2.0f, c.y - 4.0f);
    arrow.lineTo (c.x + 6, c.y);
    arrow.lineTo (c.x + 2.0f, c.y + 4.0f);
    drawGlyph (g, arrow, on, colours::accent, 1.5f);
}

void menuSwitch (juce::Graphics& g, bool on)
{
    const auto cap = Rectangle<float> (3.0f, 3.5f, 40.0f, 30.0f);
    drawKey (g, cap, 6.0f, on);
    juce::Path lines;
    const auto c = cap.getCentre();
    for (int i = -1; i <= 1; ++i)
    {
        lines.startNewSubPath (c.x - 8, c.y + (float)i * 5.5f);
        lines.lineTo (c.x + 8, c.y + (float)i * 5.5f);
    }
    drawGlyph (g, lines, on, colours::accent, 2.0f);
}

// Style 24 is labelled IN and the other style sent here OUT. On means PEAK in amber, off means RMS
// in blue.
void meterMode (juce::Graphics& g, int style, bool on)
{
    // A tab above the read-out names the side; inside the window, above the number, the mode shows as
    // an annunciator. Below that the read-out's numbers show through.
    const auto tab = Rectangle<float> (1.0f, 0.5f, 67.0f, 16.0f);
    juce::Path tabPath;
    // Only the top corners are rounded. The flat bottom edge lies at y = 16.5, where the top of
    // the bezel is stroked.
    tabPath.addRoundedRectangle (tab.getX(), tab.getY(), tab.getWidth(), tab.getHeight(), 4.0f, 4.0f, true,
                                 true, false, false);
    g.setGradientFill (ColourGradient (Colour (0xff353a40), tab.getX(), tab.getY(), Colour (0xff1d2024),
                                       tab.getX(), tab.getBottom(), false));
    g.fillPath (tabPath);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.strokePath (tabPath, juce::PathStrokeType (0.8f));
    printText (g, style == 24 ? "IN" : "OUT", { tab.getX() + 6.0f, tab.getCentreY() },
               juce::Justification::left, Print{ 10.0f, colours::legend, 0.06f });
    // Lit in both modes, since either mode is active; the colour of the lamp tells them apart.
    drawLamp (g, { tab.getRight() - 8.0f, tab.getCentreY() }, 2.6f, true,
              on ? colours::amber : colours::accent);
    printText (g, on ? "PEAK" : "RMS", { 6.0f, 23.0f }, juce::Justification::left,
               Print{ 10.0f, on ? colours::amber.brighter (0.3f) : juce::Colour (0xffbfeeff), 0.06f });
    // Open at the bottom, where the numbers reach below the face.
    juce::Path bezel;
    bezel.startNewSubPath (1.5f, 49.0f);
    bezel.lineTo (1.5f, 16.5f);
    bezel.lineTo (67.5f, 16.5f);
    bezel.lineTo (67.5f, 49.0f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.strokePath (bezel, juce::PathStrokeType (1.6f));
    g.setColour (juce::Colours::white.withAlpha (on ? 0.2f : 0.12f));
    g.strokePath (bezel, juce::PathStrokeType (0.7f), juce::AffineTransform::translation (0.6f, 0.8f));
}

void positionSwitch (juce::Graphics& g, bool on)
{
    const auto slot = Rectangle<float> (22.0f, 15.0f, 12.0f, 54.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (slot.translated (0.8f, 1.0f), 6.0f);
    g.setColour (Colour (0xff060708));
    g.fillRoundedRectangle (slot, 6.0f);
    // The slot runs from y 15 to 69 and the lever is 22 px high. Centred at 29 it covers 18 to 40,
    // at 55 it covers 44 to 66, so 3 px of slot show beyond it at either end.
    const auto lever = Rectangle<float> (32.0f, 22.0f).withCentre ({ 28.0f, on ? 29.0f : 55.0f });
    drawKey (g, lever, 4.0f, false);
    for (auto dy : { -4.0f, 0.0f, 4.0f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRect (lever.getX() + 7, lever.getCentreY() + dy, lever.getWidth() - 14, 1.0f);
    }
    // The label at the lever's end is lit and the other dimmed: on is up, at POST.
    printText (g, "POST", { 28.0f, 7.0f }, juce::Justification::centred,
               Print{ 10.0f, on ? colours::accent.brighter (0.5f) : colours::dim, 0.08f });
    printText (g, "PRE", { 28.0f, 77.0f }, juce::Justification::centred,
               Print{ 10.0f, on ? colours::dim : colours::accent.brighter (0.5f), 0.08f });
}

void panelSwitch (juce::Graphics& g, bool on)
{
    const auto cap = Rectangle<float> (3.0f, 3.0f, 20.0f, 76.0f);
    drawKey (g, cap, 6.0f, on);
    juce::Path chevron;
    const auto c = cap.getCentre();
    // The sign turns the chevron round: the tip is at c.x + dx, so it points right when off and
    // left when on.
    const auto dx = on ? -3.5f : 3.5f;
    chevron.startNewSubPath (c.x - dx, c.y - 7);
    chevron.lineTo (c.x + dx, c.y);
    chevron.lineTo (c.x - dx, c.y + 7);
    drawGlyph (g, chevron, on, colours::accent, 2.0f);
    juce::Path bar;
    // The bars sit 7 px inside the top and bottom of the cap, at y 10 to 22 and 60 to 72, clear of
    // the chevron in the middle.
    bar.addRoundedRectangle (c.x - 1.1f, cap.getY() + 7, 2.2f, 12.0f, 1.1f);
    bar.addRoundedRectangle (c.x - 1.1f, cap.getBottom() - 19, 2.2f, 12.0f, 1.1f);
    if (on)
        glowStroke (g, bar, colours::accent, 0.8f, 2.0f, 0.8f);
    else
    {
        g.setColour (Colour (0xff0c0d0f));
        g.fillPath (bar);
    }
}
} // namespace

// The image is thrown away; the drawing runs for the text it prints while log is alive, so log
// must be created first. As the real painters run, the lines cannot drift from what is drawn.
std::vector<PrintedText> switchFrameLines (int style, int frame)
{
    TextLog log;
    drawSwitchFrame (style, frame);
    return log.lines;
}

juce::Image drawSwitchFrame (int style, int frame)
{
    const auto strip = switchStrip (style);
    // The last argument clears the image, so the pixels that no painter touches stay transparent.
    juce::Image image (juce::Image::ARGB, strip.width, strip.frameHeight(), true);
    juce::Graphics g (image);
    const bool on = (frame % 2) == 1;
    const auto bounds = image.getBounds().toFloat();
    switch (style)
    {
        case 2:
        case 4:
        case 5:
        case 15:
            smallKey (g, style, on, bounds);
            break;
        case 3:
            polarity (g, on);
            break;
        case 8:
            wideKey (g, bounds.reduced (4.0f, 3.5f).translated (0, -0.5f), "LPF", on, 10.0f);
            break;
        case 9:
            wideKey (g, bounds.reduced (4.0f, 3.5f).translated (0, -0.5f), "HPF", on, 10.0f);
            break;
        case 10:
            wideKey (g, bounds.reduced (4.0f, 3.5f).translated (0, -0.5f), "LOW SHELF", on, 10.0f);
            break;
        case 11:
            wideKey (g, bounds.reduced (4.0f, 3.5f).translated (0, -0.5f), "HIGH SHELF", on, 10.0f);
            break;
        case 12:
            stepSwitch (g, on);
            break;
        case 13:
        case 14:
            bandSwitch (g, style, on);
            break;
        case 16:
            abSwitch (g, on);
            break;
        case 17:
            // Takes the frame number itself, because the parity in on does not tell the copy
            // direction.
            copySwitch (g, frame);
            break;
        case 18:
            menuSwitch (g, on);
            break;
        case 24:
        case 25:
            meterMode (g, style, on);
            break;
        case 26:
            positionSwitch (g, on);
            break;
        case 27:
            panelSwitch (g, on);
            break;
        // A style without a painter gives a blank transparent image of the strip's frame size, not
        // an error.
        default:
            break;
    }
    return image;
}
} // namespace artwork::detail
