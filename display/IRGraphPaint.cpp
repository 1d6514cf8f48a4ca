// Painting of the curve view: the cached background, the cached curve layer and the dot layer.
#include "IRGraph.h"

#include "display/DisplayText.h"

#include "processor/StepTables.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace displaytext;

namespace
{
// Eight-digit colours carry their opacity in the top byte: 0xff is solid, and the 0x73 of the
// labels is about 45 %.
constexpr juce::uint32 panelColour = 0xff141418u;
constexpr juce::uint32 plotColour = 0xff0e0e12u;
constexpr juce::uint32 accentColour = 0xfff2b134u;
constexpr juce::uint32 curveColour = 0xfff4f4f4u;
constexpr juce::uint32 labelColour = 0x73ffffffu;
constexpr juce::uint32 boxColour = 0xe0202026u;
constexpr juce::uint32 boxTextColour = 0xffe8e8e8u;
// These two have no opacity byte and would be fully transparent if used as they are. The code that
// draws with them adds 0xff000000 first.
constexpr juce::uint32 darkTextRgb = 0x141418u;
constexpr juce::uint32 warmRgb = 0xd43407u;

juce::Colour argb (juce::uint32 v)
{
    return juce::Colour (v);
}
juce::Colour rgbAlpha (juce::uint32 rgb, int alpha)
{
    // The mask removes any opacity already in the value, so solid constants such as accentColour
    // can be passed in as well. The new alpha is a byte, 0 to 255.
    return juce::Colour ((rgb & 0xffffffu) | ((juce::uint32)alpha << 24));
}
juce::Colour fraction (juce::Colour c, float f)
{
    return withAlphaByte (c, alphaByte (f));
}

float physicalScale (juce::Graphics& g)
{
    // The lower limit of 0.5 keeps the cached images from shrinking to nothing and keeps the later
    // division by the scale valid.
    return std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.5f);
}

// Chooses the spacing of the gain lines, used by both drawGrid and drawLevelLabels so that lines
// and labels agree. A range of 12 dB gets a line every 3 dB, nine in all; 26 dB gets one every 6
// dB, with the outermost at 24.
float gridStep (float maxDb) noexcept
{
    if (maxDb <= 3.0f)
        return 1.0f;
    if (maxDb <= 6.0f)
        return 2.0f;
    if (maxDb <= 12.0f)
        return 3.0f;
    return 6.0f;
}

// Makes `image` an image of the format and size; a reused one is cleared unless the caller paints every
// pixel anyway.
void prepareImage (juce::Image& image, juce::Image::PixelFormat format, int w, int h, bool clearReused)
{
    // An image that already fits is kept to avoid a new allocation on each render. Its old pixels
    // stay in it unless clearReused is set, whereas a new image starts out clear.
    if (image.isValid() && image.getFormat() == format && image.getWidth() == w && image.getHeight() == h)
    {
        if (clearReused)
            image.clear (image.getBounds());
    }
    else
    {
        image = juce::Image (format, w, h, true);
    }
}

double midiOf (double hz)
{
    // 440 Hz gives 69 and 880 Hz gives 81. Anything under 1 Hz counts as 1 Hz, so zero never
    // reaches the logarithm.
    return 69.0 + 12.0 * std::log2 (std::max (1.0, hz) / 440.0);
}
// The inverse of midiOf, also for fractions: a half value such as 60.5 gives the boundary between
// two neighbouring keys.
double hzOf (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}
} // namespace

//======================================================================================================
juce::String IRGraph::noteName (int n)
{
    static const char* const names[12]{ "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The double remainder keeps negative note numbers within 0 to 11. Note 60 gives C4; note -1
    // gives pitch 11 and, through the floor below, octave -2.
    const auto pitch = ((n % 12) + 12) % 12;
    const auto octave = (int)std::floor (n / 12.0) - 1;
    return juce::String (names[pitch]) + juce::String (octave);
}

bool IRGraph::isBlackKey (int n) noexcept
{
    switch (((n % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

// Places a key by frequency and not by equal widths, so each key lines up with the plot above it.
// Both ends go through freqToX, and negative widths are cut to 0.
juce::Rectangle<float> IRGraph::pianoKeyRect (int n) const
{
    const auto u = (float)getHeight() / designHeight;
    const auto top = (float)pianoStrip.getY() + u;
    const auto height = 0.9f * std::max ((float)pianoStrip.getHeight() - u, 0.0f);
    float left, right;
    if (isBlackKey (n))
    {
        // A black key covers half a semitone to either side of its note and 60 % of the height of
        // a white one.
        left = freqToX ((float)hzOf (n - 0.5));
        right = freqToX ((float)hzOf (n + 0.5));
        return { left, top, std::max (right - left, 0.0f), 0.6f * height };
    }
    // Next to a black key a white key reaches to the middle of it, otherwise to the halfway point.
    // D (62) runs from 61 to 63, while E (64) runs from 63 to 64.5. White keys thus meet without
    // gaps beneath the black ones.
    left = freqToX ((float)(isBlackKey (n - 1) ? hzOf (n - 1) : hzOf (n - 0.5)));
    right = freqToX ((float)(isBlackKey (n + 1) ? hzOf (n + 1) : hzOf (n + 0.5)));
    return { left, top, std::max (right - left, 0.0f), height };
}

juce::Range<int> IRGraph::pianoNoteRange() const
{
    // Rounded inwards at both ends, so the first and last notes lie inside the visible
    // frequencies. At 44100 Hz the highest note is 136. The maximum below keeps the range in order
    // when the sample rate is missing or very low.
    const auto lowest = (int)std::ceil (midiOf (std::max (1.0f, minFrequency)));
    const auto highest = (int)std::floor (midiOf (std::max (1.0f, sampleRate / 2.0f)));
    return { lowest, std::max (lowest, highest) };
}

// Reads the total response at one frequency from the stored linear magnitudes and returns dB,
// never less than -120. With no usable data it returns 0 dB, which places the marker on the zero
// line.
float IRGraph::totalCurveDbAt (float hz) const
{
    const auto n = (int)lastMagnitudes.size();
    if (n < 2 || !(sampleRate > 0.0f))
        return 0.0f;
    // The entries are spread evenly from 0 Hz to half the sample rate. With 1024 of them at 48000
    // Hz, 1000 Hz falls at 42.67, two thirds of the way from entry 42 to entry 43.
    const auto p = juce::jlimit (0.0, (double)(n - 1), 2.0 * n * (double)hz / sampleRate);
    const auto i = (int)std::floor (p);
    auto v = lastMagnitudes[(size_t)i] +
             (lastMagnitudes[(size_t)std::min (i + 1, n - 1)] - lastMagnitudes[(size_t)i]) * (p - i);
    if (std::isnan (v))
        return -120.0f;
    // One millionth is exactly -120 dB, so the limit agrees with the floor below and keeps zero
    // out of the logarithm.
    v = std::max (v, 1.0e-6);
    return (float)std::max (-120.0, 20.0 * std::log10 (v));
}

// Gives the muted colour of a band that is switched off: saturation goes down to 55 % first, then
// brightness to 62 %. The opacity is set aside and put back at the end, because both steps build
// solid colours.
juce::Colour IRGraph::dimmed (juce::Colour c)
{
    const auto alpha = c.getAlpha();
    float h, s, b;
    c.getHSB (h, s, b);
    auto step = juce::Colour::fromHSV (h, std::min (1.0f, s * 0.55f), b, 1.0f);
    step.getHSB (h, s, b);
    step = juce::Colour::fromHSV (h, s, std::min (1.0f, b * 0.62f), 1.0f);
    return step.withAlpha (alpha);
}

const juce::String& IRGraph::hintText()
{
    static const juce::String text = []
    {
        // The separator holds a character outside ASCII, so it has to be passed as UTF-8
        // explicitly; a plain char pointer is read as ASCII by juce::String.
        const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
        return "Drag a dot" + dot + "Shift fine" + dot + "Ctrl one axis" + dot + "Wheel steps" + dot +
               "Double-click adds a band" + dot + "S solo" + dot + "E on/off" + dot + "Right-click color";
    }();
    return text;
}

const juce::String& IRGraph::waitingText()
{
    static const juce::String text ("Waiting for input signal...");
    return text;
}

//======================================================================================================
void IRGraph::paint (juce::Graphics& g)
{
    const auto scale = physicalScale (g);
    const auto wantW = roundEven (getWidth() * scale);
    const auto wantH = roundEven (getHeight() * scale);
    // Besides the dirty mark, a move to a display with another scale or a new size makes the
    // cached picture stale. Otherwise painting is a single image copy.
    if (backgroundDirty || !backgroundImage.isValid() || scale != backgroundScale ||
        backgroundImage.getWidth() != wantW || backgroundImage.getHeight() != wantH)
        renderBackground (scale);
    if (g.getClipBounds().isEmpty() || !backgroundImage.isValid())
        return;
    // The image is stored in physical pixels, and scaling by the inverse maps it back onto them
    // one to one, so the text stays sharp.
    g.drawImageTransformed (backgroundImage, juce::AffineTransform::scale (1.0f / backgroundScale));
}

void IRGraph::renderBackground (float scale)
{
    // The mark is cleared even when the view has no size yet. That loses nothing, because paint
    // also renders when the image is invalid or has the wrong size.
    backgroundDirty = false;
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    backgroundScale = scale;
    ++backgroundRenders;
    // Opaque (the panel colour covers every pixel): drawn back into an opaque window it is a plain copy.
    prepareImage (backgroundImage, juce::Image::RGB, std::max (1, roundEven (getWidth() * scale)),
                  std::max (1, roundEven (getHeight() * scale)), false);
    juce::Graphics g (backgroundImage);
    // From here on the drawing code works in the view's own coordinates and the transform supplies
    // the physical resolution.
    g.addTransform (juce::AffineTransform::scale (scale));

    const auto u = (float)getHeight() / designHeight;
    g.setColour (argb (panelColour));
    g.fillAll();
    g.setColour (argb (plotColour));
    g.fillRoundedRectangle (plotArea.toFloat(), 4.0f * u);
    drawGrid (g);
    // Keys and frequency labels share the same strip below the plot, so only one of them is drawn.
    // A change of pianoShown therefore needs the background rendered again.
    if (pianoShown)
        drawPianoKeys (g);
    else
        drawFrequencyLabels (g);
    drawLevelLabels (g);
    g.setColour (argb (0x26ffffffu));
    // Half a pixel inwards puts a 1-pixel outline on whole pixels instead of smearing it over two.
    g.drawRoundedRectangle ((float)plotArea.getX() + 0.5f, (float)plotArea.getY() + 0.5f,
                            std::max ((float)plotArea.getWidth() - 1.0f, 0.0f),
                            std::max ((float)plotArea.getHeight() - 1.0f, 0.0f), 4.0f * u, 1.0f);
}

void IRGraph::drawGrid (juce::Graphics& g)
{
    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY();
    const auto W = (float)plotArea.getWidth(), H = (float)plotArea.getHeight();
    const auto nyquist = sampleRate / 2.0f;
    // Each pass covers one decade, 10 to 90, then 100 to 900 and so on. The factor stops at 9 so
    // that the next decade's first line is not drawn twice.
    for (double e = 10.0; e < nyquist; e *= 10.0)
    {
        for (int i = 1; i <= 9; ++i)
        {
            const auto f = (float)(i * e);
            if (f < minFrequency || f > nyquist)
                continue;
            // Rounding and adding 0.5 centres the line on one pixel column, so that all grid lines
            // look equally thin.
            const auto x = (float)std::nearbyint (freqToX (f)) + 0.5f;
            g.setColour (argb (i == 1 ? 0x1effffffu : 0x0cffffffu));
            g.drawLine (x, Y, x, Y + H, 1.0f);
        }
    }

    const auto s = gridStep (maxDb);
    // The small addition keeps a division that should be whole from falling just under it and
    // losing the outermost lines. With 26 dB and steps of 6 the result is 4, giving lines from -24
    // to 24.
    const auto n = (int)std::floor (maxDb / s + 0.001f);
    for (int k = -n; k <= n; ++k)
    {
        const auto y = (float)std::nearbyint (dbToY ((float)k * s)) + 0.5f;
        if (std::abs ((float)k * s) < 0.01f)
        {
            g.setColour (rgbAlpha (accentColour, 0x8c));
            g.drawLine (X, y, X + W, y, 1.2f);
        }
        else
        {
            g.setColour (argb (0x0cffffffu));
            g.drawLine (X, y, X + W, y, 1.0f);
        }
    }
}

void IRGraph::drawFrequencyLabels (juce::Graphics& g)
{
    const auto u = (float)getHeight() / designHeight;
    const auto labelFont = font (11.0f * u);
    const auto w = roundEven (40.0 * u);
    g.setColour (argb (labelColour));
    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        // Labels at or above half the sample rate are left out: at 32000 Hz the 20k label is
        // dropped.
        if (!(f < sampleRate / 2.0f))
            continue;
        const auto text = f < 1000.0f ? juce::String ((int)f) : juce::String ((int)(f / 1000.0f)) + "k";
        const auto left = roundEven (freqToX (f)) - w / 2;
        drawLine (g, text, labelFont,
                  juce::Rectangle<int> (left, pianoStrip.getY(), w, pianoStrip.getHeight()).toFloat(),
                  juce::Justification::centredTop);
    }
}

void IRGraph::drawPianoKeys (juce::Graphics& g)
{
    const auto u = (float)getHeight() / designHeight;
    const auto range = pianoNoteRange();
    const auto keyFont = font (8.0f * u);
    // White keys are painted in a first run and black ones in a second, because the white ones
    // extend under their black neighbours and would cover them.
    for (int n = range.getStart(); n <= range.getEnd(); ++n)
    {
        if (isBlackKey (n))
            continue;
        const auto key = pianoKeyRect (n);
        g.setColour (argb (0x5cffffffu));
        // Half a pixel is left free on each side as the gap between keys. Very narrow keys still
        // get half a pixel of width, so they do not vanish.
        g.fillRect (key.getX() + 0.5f, key.getY(), std::max (key.getWidth() - 1.0f, 0.5f), key.getHeight());
        // The C of an octave is named only where its key is wider than 14 units, since the text
        // would not fit on narrower ones.
        if (((n % 12) + 12) % 12 == 0 && key.getWidth() > 14.0f * u)
        {
            const auto labelTop = (float)std::nearbyint (key.getY() + 0.55f * key.getHeight());
            g.setColour (argb (0xaa101014u));
            drawLine (g, "C" + juce::String (n / 12 - 1), keyFont,
                      { key.getX(), labelTop, key.getWidth(), key.getBottom() - labelTop },
                      juce::Justification::centred);
        }
    }
    g.setColour (argb (0xff15151au));
    for (int n = range.getStart(); n <= range.getEnd(); ++n)
    {
        if (!isBlackKey (n))
            continue;
        auto key = pianoKeyRect (n);
        g.fillRect (key.withHeight (std::max (1.0f, key.getHeight())));
    }
}

// Draws two separate scales: the gain of the curve inside the plot at its right edge, and the
// level of the analyser outside it. They use different colours and different conversions, dbToY
// and analyserLevelY.
void IRGraph::drawLevelLabels (juce::Graphics& g)
{
    const auto u = (float)getHeight() / designHeight;
    const auto labelFont = font (10.5f * u);
    const auto bh = roundEven (12.0 * u);
    const auto X = plotArea.getX(), W = plotArea.getWidth();

    g.setColour (rgbAlpha (accentColour, 0xd9));
    const auto s = gridStep (maxDb);
    const auto n = (int)std::floor (maxDb / s + 0.001f);
    const auto boxW = roundEven (30.0 * u);
    const auto hintTop = roundEven (hintStripTop());
    for (int k = -n; k <= n; ++k)
    {
        const auto v = (float)k * s;
        const auto text =
            k == 0 ? juce::String ("0") : (v > 0.0f ? "+" : "") + juce::String ((int)std::round (v));
        const auto y = roundEven (dbToY (v));
        // The 0 sits just above its line, which the accent line and a flat curve would cross; no label
        // goes under the hint strip along the plot's bottom.
        auto top = k == 0 ? y - roundEven (2.0 * u) - bh : y - bh / 2;
        top = std::min (top, hintTop - bh);
        drawLine (g, text, labelFont,
                  juce::Rectangle<int> (X + W - roundEven (4.0 * u) - boxW, top, boxW, bh).toFloat(),
                  juce::Justification::centredRight);
    }

    g.setColour (argb (labelColour));
    const auto floorDb = analyserFloorDb;
    // The margin of 0.01 keeps the lowest label when the floor is a round number: a floor of -90
    // gives ten labels, 0 to -90. A floor above zero draws no scale.
    if (floorDb - 0.01f <= 0.0f)
    {
        const auto left = X + roundEven (3.0 * u) + W;
        for (float v = 0.0f; v >= floorDb - 0.01f; v -= 10.0f)
        {
            const auto y = roundEven (analyserLevelY (v));
            drawLine (g, juce::String ((int)v), labelFont,
                      juce::Rectangle<int> (left, y - bh / 2, getWidth() - left, bh).toFloat(),
                      juce::Justification::centredLeft);
        }
    }
}

// Level labels and the waiting text both stay above this line. drawHintLine places its text with
// the same 22 units, so a change of height has to be made in both places.
float IRGraph::hintStripTop() const noexcept
{
    return (float)plotArea.getBottom() - 22.0f * (float)getHeight() / designHeight;
}

juce::Rectangle<float> IRGraph::waitingTextBox() const
{
    // Centred in the plot, where the flat curve's dots also sit: the first row, stepping below and
    // above the centre, whose box no dot or halo touches.
    const auto u = (float)getHeight() / designHeight;
    const auto plot = plotArea.toFloat();
    const auto textW = width (font (13.0f * u), waitingText()) + 8.0f * u;
    const auto rowH = 20.0f * u;
    auto box = juce::Rectangle<float> (std::min (textW, plot.getWidth()), rowH).withCentre (plot.getCentre());
    const auto clear = [this, u] (juce::Rectangle<float> b)
    {
        for (int k = 0; k < numBandRows; ++k)
        {
            const auto& dot = dots[(size_t)k];
            // This is the radius of the halo around an emphasised dot, 1.9 times 10.5 or 7.5
            // units, as drawDots paints it. The larger size is assumed throughout, so hovering a
            // dot does not make its halo touch the text.
            const auto reach = 1.9f * u * (k <= hbRow ? 10.5f : 7.5f);
            if (b.expanded (reach).contains (dot.x, dot.y))
                return false;
        }
        return true;
    };
    for (int step = 0; step <= 16; ++step)
    {
        // Produces the offsets 0, +1, -1, +2, -2 and so on in rows of 20 units, up to 8 rows
        // either way. The text thus stays as near to the centre as the dots allow.
        const auto offset = (float)((step + 1) / 2) * rowH * (step % 2 == 1 ? 1.0f : -1.0f);
        const auto candidate = box.translated (0.0f, offset);
        if (candidate.getY() < plot.getY() || candidate.getBottom() > hintStripTop())
            continue;
        if (clear (candidate))
            return candidate;
    }
    // If each row is outside the plot or touched by a dot, the centred box is used after all, so
    // the message is still shown.
    return box;
}

//======================================================================================================
void IRGraph::paintAnalyserOverlay (juce::Graphics& g)
{
    if (plotArea.getWidth() < 1 || plotArea.getHeight() < 1)
        return;
    const auto u = (float)getHeight() / designHeight;

    const auto scale = physicalScale (g);
    // The plot's size is not compared here, unlike in paint. Whatever changes the plot area or the
    // data behind the curves must therefore raise overlayDirty.
    if (overlayDirty || !overlayImage.isValid() || scale != overlayScale)
        renderOverlayImage (scale);
    // Only the part that holds curves is drawn back: most of the layer is transparent.
    if (!g.getClipBounds().isEmpty() && overlayImage.isValid() && !overlayContent.isEmpty())
        g.drawImageTransformed (
            overlayImage.getClippedImage (overlayContent),
            juce::AffineTransform::translation ((float)overlayContent.getX(), (float)overlayContent.getY())
                .scaled (1.0f / overlayScale)
                .translated ((float)plotArea.getX(), (float)plotArea.getY()));

    if (totalCurve.isEmpty())
    {
        g.setColour (argb (labelColour));
        drawLine (g, waitingText(), font (13.0f * u), waitingTextBox(), juce::Justification::centred);
    }

    // Order matters from here: the shade dims the curves but not what follows, the dots lie above
    // the hint strip and the markers, and the message and the readout come last so that nothing
    // covers them.
    drawAuditionShade (g);
    drawHintLine (g);
    drawPianoMarkers (g);
    drawDots (g);

    if (transientMessage.isNotEmpty())
    {
        const auto messageFont = font (12.0f * u);
        const auto bw = roundEven (width (messageFont, transientMessage)) + roundEven (18.0 * u);
        const auto bh = roundEven (22.0 * u);
        const auto left = plotArea.getWidth() / 2 + plotArea.getX() - bw / 2;
        const auto top = plotArea.getY() + roundEven (10.0 * u);
        const juce::Rectangle<float> box ((float)left, (float)top, (float)bw, (float)bh);
        g.setColour (argb (boxColour));
        g.fillRoundedRectangle (box, 5.0f * u);
        g.setColour (rgbAlpha (accentColour, 0xe6));
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, std::max (0.0f, box.getWidth() - 1.0f),
                                std::max (0.0f, box.getHeight() - 1.0f), 5.0f * u, 1.0f);
        g.setColour (argb (boxTextColour));
        drawLine (g, transientMessage, messageFont, box, juce::Justification::centred);
    }

    drawReadout (g);
}

void IRGraph::renderOverlayImage (float scale)
{
    overlayDirty = false;
    overlayScale = scale;
    ++overlayRenders;
    const auto W = plotArea.getWidth(), H = plotArea.getHeight();
    // The layer is only as large as the plot, so its origin is the plot's top left corner and
    // curves are shifted by that amount before drawing. Clearing is needed here because the layer
    // is transparent.
    prepareImage (overlayImage, juce::Image::ARGB, std::max (roundEven (W * scale), 1),
                  std::max (roundEven (H * scale), 1), true);
    juce::Graphics g (overlayImage);
    g.addTransform (juce::AffineTransform::scale (scale));
    overlayDrawn = {};

    const auto top = draggedBand >= 0 ? draggedBand : hoveredBand;
    // The hovered or dragged curve is held back and drawn after the others, so no neighbour covers
    // it. mouseDown and mouseMove keep the two the same during a drag, so skipping both leaves out
    // just one curve.
    for (int k = 0; k < numBandRows; ++k)
        if (k != hoveredBand && k != draggedBand)
            drawSectionCurve (g, k);
    if (top >= 0)
        drawSectionCurve (g, top);

    const auto u = (float)getHeight() / designHeight;
    if (totalCurve.getLength() > 0.0f)
    {
        auto path = totalCurve;
        path.applyTransform (
            juce::AffineTransform::translation ((float)-plotArea.getX(), (float)-plotArea.getY()));
        // The allowance is half of the 6-unit glow plus one pixel. It must grow with the stroke,
        // or the copy in paintAnalyserOverlay would cut off its edge.
        overlayDrawn = overlayDrawn.getUnion (path.getBounds().expanded (3.0f * u + 1.0f));
        g.setColour (rgbAlpha (curveColour, 0x24));
        g.strokePath (path, juce::PathStrokeType (6.0f * u, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        g.setColour (argb (curveColour));
        g.strokePath (path, juce::PathStrokeType (2.0f * u, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    // Converts the drawn area from view units to whole image pixels, adds one for soft edges, and
    // trims it to the image because it is used as a cut-out rectangle.
    overlayContent = (overlayDrawn * scale)
                         .getSmallestIntegerContainer()
                         .expanded (1)
                         .getIntersection (overlayImage.getBounds());
}

void IRGraph::drawSectionCurve (juce::Graphics& g, int k)
{
    const auto& grid = responses.getFrequencyGrid();
    const auto& row = responses.getRow (k);
    // The row and the grid are read in step, so if their lengths differ, nothing is drawn.
    if (grid.empty() || row.size() != grid.size())
        return;

    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY(), H = (float)plotArea.getHeight();
    float largest = 0.0f;
    for (auto v : row)
        largest = std::max (largest, std::abs (v));
    // A band that stays within 0.02 dB of zero along its whole length has no visible curve, and
    // its line would only thicken the zero line.
    if (largest < 0.02f)
        return;

    juce::Path path;
    path.preallocateSpace ((int)grid.size() * 3 + 8);
    for (size_t i = 0; i < grid.size(); ++i)
    {
        const auto x = freqToX (grid[i]) - X;
        // Values are held to 4 pixels beyond the plot. A steep filter then runs out of view as it
        // should, while the path keeps small coordinates.
        const auto y = juce::jlimit (-4.0f, H + 4.0f, dbToY (row[i]) - Y);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    const auto u = (float)getHeight() / designHeight;
    const auto zeroLine = dbToY (0.0f) - Y;
    overlayDrawn = overlayDrawn.getUnion (
        path.getBounds()
            .getUnion ({ path.getBounds().getX(), zeroLine, path.getBounds().getWidth(), 0.0f })
            .expanded (2.0f * u + 1.0f));
    const auto& dot = dots[(size_t)k];
    const auto c = dot.on ? sectionColours[(size_t)k] : dimmed (sectionColours[(size_t)k]);
    const auto emphasised = k == hoveredBand || k == draggedBand || k == cardBand;
    // While a band is soloed, the curves of the others drop to 35 % of their opacity.
    const auto h = (soloBand < 0 || k == soloBand) ? 1.0f : 0.35f;

    if (dot.on)
    {
        const auto zeroY = dbToY (0.0f) - Y;
        auto filled = path;
        // The outline is closed along the zero line, back from the last frequency to the first, so
        // the fill lies between the curve and 0 dB for boosts and cuts alike.
        filled.lineTo (freqToX (grid.back()) - X, zeroY);
        filled.lineTo (freqToX (grid.front()) - X, zeroY);
        filled.closeSubPath();
        g.setColour (fraction (c, (emphasised ? 0.34f : 0.2f) * h));
        g.fillPath (filled);
        g.setColour (fraction (c, (emphasised ? 1.0f : 0.8f) * h));
        g.strokePath (path, juce::PathStrokeType (u * (emphasised ? 1.8f : 1.2f),
                                                  juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        const float dashes[]{ 3.0f * u, 3.0f * u };
        juce::Path dashed;
        // createDashedStroke returns the outline of the finished dashes, not a line to be stroked,
        // which is why the result is filled. A band that is off gets no area fill.
        juce::PathStrokeType (1.2f * u).createDashedStroke (dashed, path, dashes, 2);
        g.setColour (fraction (c, emphasised ? 0.9f : 0.6f));
        g.fillPath (dashed);
    }
}

// Darkens the part of the plot outside the region of the soloed band. This applies to one of the
// two solo modes; with soloFlag set nothing is shaded.
void IRGraph::drawAuditionShade (juce::Graphics& g)
{
    if (soloBand < 0 || soloFlag)
        return;
    // A pass filter parked at off has no region to show, so the shade is left out for it. The
    // low-pass test below does the same with the last table position.
    if (soloBand == highPassRow && bandParams.hpPosition == 0)
        return;
    if (soloBand == lowPassRow && bandParams.lpPosition == lpfStepHz.size() - 1)
        return;

    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY();
    const auto W = (float)plotArea.getWidth(), H = (float)plotArea.getHeight();
    const auto [low, high] = bandRegion (soloBand);
    // A lower bound of 0 or less and an upper one of 1e8 or more stand for an open side. They go
    // straight to the plot's edge, so freqToX is not asked about such values and no edge line is
    // drawn there.
    const auto left = low <= 0.0f ? X : juce::jlimit (X, X + W, freqToX (low));
    const auto right = high >= 1.0e8f ? X + W : juce::jlimit (X, X + W, freqToX (high));

    g.setColour (rgbAlpha (plotColour, 0xb8));
    if (left > X)
        g.fillRect (X, Y, left - X, H);
    if (right < X + W)
        g.fillRect (right, Y, X + W - right, H);

    g.setColour (withAlphaByte (sectionColours[(size_t)soloBand], 0x99));
    if (left > X)
        g.fillRect ((float)std::nearbyint (left), Y, 1.0f, H);
    if (right < X + W)
        g.fillRect ((float)std::nearbyint (right), Y, 1.0f, H);
}

void IRGraph::drawHintLine (juce::Graphics& g)
{
    const auto u = (float)getHeight() / designHeight;
    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY();
    const auto W = (float)plotArea.getWidth(), H = (float)plotArea.getHeight();
    g.setColour (rgbAlpha (plotColour, 0x99));
    g.fillRect (X, hintStripTop(), W, Y + H - hintStripTop());

    const auto inset = roundEven (6.0 * u);
    const juce::Rectangle<int> box (roundEven (X) + inset, roundEven (Y + H - 22.0f * u),
                                    std::max (roundEven (W) - 2 * inset, 0),
                                    std::max (roundEven (22.0 * u), 0));
    g.setColour (argb (0xe6ffffffu));
    drawLine (g, hintText(), font (13.0f * u), box.toFloat(), juce::Justification::centred, false, 0.9f);
}

void IRGraph::drawReadoutBox (juce::Graphics& g, const juce::String& text, float x, float y)
{
    const auto u = (float)getHeight() / designHeight;
    const auto boxFont = font (11.0f * u);
    const auto bw = roundEven (width (boxFont, text)) + roundEven (14.0 * u);
    const auto bh = roundEven (18.0 * u);
    const auto gapX = roundEven (12.0 * u);
    const auto gapY = roundEven (10.0 * u);
    auto left = roundEven (x) + gapX;
    // The box normally sits to the right of and above the point. With a width of 114 and a gap of
    // 12 it needs 126 pixels; with less room it moves to the left side. Near the top edge it goes
    // below the point in the same way.
    if (plotArea.getRight() < left + bw)
        left = roundEven (x) - gapX - bw;
    auto top = roundEven (y) - gapY - bh;
    if (top < plotArea.getY())
        top = roundEven (y) + gapY;
    const juce::Rectangle<float> box ((float)left, (float)top, (float)bw, (float)bh);
    g.setColour (argb (boxColour));
    g.fillRoundedRectangle (box, 4.0f * u);
    g.setColour (argb (boxTextColour));
    drawLine (g, text, boxFont, box, juce::Justification::centred);
}

void IRGraph::drawPianoMarkers (juce::Graphics& g)
{
    if (!pianoShown)
        return;
    const auto u = (float)getHeight() / designHeight;
    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY();
    const auto W = (float)plotArea.getWidth(), H = (float)plotArea.getHeight();
    const auto range = pianoNoteRange();

    // The dragged band comes first, then the hovered one, then the one whose card is open, so
    // exactly one key is marked.
    const auto b = draggedBand >= 0 ? draggedBand : (hoveredBand >= 0 ? hoveredBand : cardBand);
    if (b >= 0 && b < numBandRows)
    {
        const auto& dot = dots[(size_t)b];
        // A dot seldom lies exactly on a note, so the nearest key is marked, limited to the keys
        // that are drawn.
        const auto n =
            juce::jlimit (range.getStart(), range.getEnd(), (int)std::round (midiOf (dot.frequency)));
        const auto c = dot.on ? sectionColours[(size_t)b] : dimmed (sectionColours[(size_t)b]);
        const auto key = pianoKeyRect (n);
        g.setColour (withAlphaByte (c, 0x59));
        g.fillRect (key.getX() - u, key.getY(), key.getWidth() + 2.0f * u,
                    0.85f * (float)pianoStrip.getHeight());
        g.setColour (c);
        g.fillRect (key);
        const auto cx = key.getX() + key.getWidth() / 2.0f;
        g.setColour (withAlphaByte (c, 0xe6));
        g.drawLine (cx, Y + H - 6.0f * u, cx, key.getY(), 1.0f);

        const auto bw = roundEven (22.0 * u), bh = roundEven (13.0 * u);
        // The name box follows the key but stays within the plot's width. The inner maximum keeps
        // the two limits in order if the plot is narrower than the box.
        const auto left = juce::jlimit (X, std::max (X, X + W - (float)bw), (float)(roundEven (cx) - bw / 2));
        const juce::Rectangle<float> box (left, key.getBottom() - (float)bh - u, (float)bw, (float)bh);
        g.setColour (argb (boxColour));
        g.fillRoundedRectangle (box, 3.0f * u);
        g.setColour (c);
        drawLine (g, noteName (n), font (10.0f * u), box, juce::Justification::centred, true);
    }

    if (pianoNote >= 0)
    {
        const auto f = (float)hzOf (pianoNote);
        const auto x = freqToX (f);
        const auto gain = totalCurveDbAt (f);
        // Only the height of the marker is limited to the plot. The text still gives the full
        // gain, so a value beyond the visible range can be read.
        const auto y = juce::jlimit (Y, Y + H, dbToY (gain));
        g.setColour (argb (accentColour));
        g.fillRect (pianoKeyRect (pianoNote));
        g.setColour (rgbAlpha (accentColour, 0x59));
        g.drawLine (x, Y, x, Y + H, 1.0f);
        g.setColour (rgbAlpha (accentColour, 0x40));
        g.fillEllipse (x - 11.0f * u, y - 11.0f * u, 22.0f * u, 22.0f * u);
        g.setColour (juce::Colours::white);
        g.fillEllipse (x - 5.5f * u, y - 5.5f * u, 11.0f * u, 11.0f * u);
        g.setColour (argb (accentColour));
        g.drawEllipse (x - 5.5f * u, y - 5.5f * u, 11.0f * u, 11.0f * u, 1.6f * u);
        drawReadoutBox (g, noteName (pianoNote) + "   " + formatFrequency (f) + "   " + formatGainDb (gain),
                        x, y);
    }
}

void IRGraph::drawDots (juce::Graphics& g)
{
    const auto u = (float)getHeight() / designHeight;
    const auto numberFont = font (11.0f * u);
    // The numbered band dots go over the filter and shelf shapes, which would hide their numbers where
    // they meet (the Default's HS square beside band 4); emphasised dots go over everything.
    static constexpr std::array<int, numBandRows> order{ highPassRow, lowPassRow, lowShelfRow, highShelfRow,
                                                         lbRow,       lmbRow,     hmbRow,      hbRow };
    // The first pass draws the plain dots and the second the emphasised ones. Both use the same
    // order, so the layering within each group stays the same.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto k : order)
        {
            const auto emphasised = k == hoveredBand || k == draggedBand || k == cardBand;
            if (emphasised != (pass == 1))
                continue;
            const auto& dot = dots[(size_t)k];
            const auto c = dot.on ? sectionColours[(size_t)k] : dimmed (sectionColours[(size_t)k]);
            const auto r = u * (k <= hbRow ? (emphasised ? 10.5f : 9.0f) : (emphasised ? 7.5f : 6.0f));
            const auto x = dot.x, y = dot.y;

            if (dot.on)
            {
                g.setColour (fraction (c, emphasised ? 0.3f : 0.16f));
                g.fillEllipse (x - 1.9f * r, y - 1.9f * r, 3.8f * r, 3.8f * r);
            }
            else if (k <= hbRow && std::abs (dot.gainDb) > 0.05f)
            {
                // The glow grows with the gain and is full at 12 dB. At 6 dB the factor is 0.5,
                // which gives a radius of 3.3 times the dot's and about 50 % opacity in the
                // centre.
                const auto o = std::min (std::abs (dot.gainDb) / 12.0f, 1.0f);
                const auto R = (1.4f * o + 2.6f) * r;
                juce::ColourGradient glow (fraction (juce::Colour (0xff000000u | warmRgb), 0.55f * o + 0.22f),
                                           x, y, fraction (juce::Colour (0xff000000u | warmRgb), 0.0f), x + R,
                                           y, true);
                glow.addColour (0.45, fraction (juce::Colour (0xff000000u | warmRgb), 0.25f * o + 0.1f));
                g.setGradientFill (glow);
                g.fillEllipse (x - R, y - R, 2.0f * R, 2.0f * R);
            }

            juce::Path shape;
            const auto m = 1.15f * r;
            // The right angle lies at the lower right for the high-pass and at the lower left for
            // the low-pass, so the slanted side rises or falls as the filter's own curve does.
            if (k == highPassRow)
                shape.addTriangle (x - m, y + m, x + m, y + m, x + m, y - m);
            else if (k == lowPassRow)
                shape.addTriangle (x - m, y - m, x + m, y + m, x - m, y + m);
            else if (k == lowShelfRow || k == highShelfRow)
                shape.addRoundedRectangle (x - 0.9f * r, y - 0.9f * r, 1.8f * r, 1.8f * r, 1.5f * u);
            else
                shape.addEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
            g.setColour (c);
            g.fillPath (shape);
            g.setColour (fraction (juce::Colours::white, dot.on ? 0.92f : 0.45f));
            g.strokePath (shape, juce::PathStrokeType (1.6f * u, juce::PathStrokeType::mitered,
                                                       juce::PathStrokeType::rounded));

            if (k <= hbRow)
            {
                // A weighted brightness decides the colour of the number. Pure green gives 0.83
                // and gets dark text; pure red gives 0.49 and gets white.
                const auto luminance = std::sqrt (0.241f * c.getFloatRed() * c.getFloatRed() +
                                                  0.691f * c.getFloatGreen() * c.getFloatGreen() +
                                                  0.068f * c.getFloatBlue() * c.getFloatBlue());
                const auto text =
                    luminance > 0.62f ? juce::Colour (0xff000000u | darkTextRgb) : juce::Colours::white;
                g.setColour (text.withAlpha (dot.on ? 1.0f : 0.7f));
                drawLine (g, juce::String (k + 1), numberFont,
                          juce::Rectangle<int> (roundEven (x - r), roundEven (y - r), roundEven (2.0f * r),
                                                roundEven (2.0f * r))
                              .toFloat(),
                          juce::Justification::centred, true);
            }

            if (selected[(size_t)k])
            {
                const auto ring = 4.0f * u + r;
                g.setColour (withAlphaByte (juce::Colours::white, 0xd9));
                g.drawEllipse (x - ring, y - ring, 2.0f * ring, 2.0f * ring, 1.2f * u);
            }
        }
    }
}

void IRGraph::drawReadout (juce::Graphics& g)
{
    // The crosshair would compete with a drag, a hovered dot or an open card, so it is shown only
    // when none of them is present.
    if (!mouseInPlot || dragging || hoveredBand != -1 || card.isVisible())
        return;
    const auto u = (float)getHeight() / designHeight;
    const auto X = (float)plotArea.getX(), Y = (float)plotArea.getY();
    const auto W = (float)plotArea.getWidth(), H = (float)plotArea.getHeight();
    const auto mx = lastMousePosition.x, my = lastMousePosition.y;

    g.setColour (argb (0x40ffffffu));
    const auto lx = (float)std::nearbyint (mx) + 0.5f;
    const auto ly = (float)std::nearbyint (my) + 0.5f;
    g.drawLine (lx, Y, lx, Y + H, 1.0f);
    g.drawLine (X, ly, X + W, ly, 1.0f);

    auto text = formatFrequency (xToFreq (mx)) + "   " + formatGainDb (yToDb (my));
    float px = 0.0f, py = 0.0f, peakDb = 0.0f;
    // The search takes and returns positions relative to the plot, so the plot's corner is added
    // back below. When a peak is found, its frequency, note name and level are appended to the
    // pointer's own values.
    if (analyser.findPeakNear (mx - X, 24.0f * u, px, py, peakDb))
    {
        const auto qx = X + px, qy = Y + py;
        const auto f = xToFreq (qx);
        g.setColour (rgbAlpha (accentColour, 0x40));
        g.fillEllipse (qx - 9.0f * u, qy - 9.0f * u, 18.0f * u, 18.0f * u);
        g.setColour (argb (accentColour));
        g.drawEllipse (qx - 4.5f * u, qy - 4.5f * u, 9.0f * u, 9.0f * u, 1.5f * u);
        text << "   " << juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb2")) << " " << formatFrequency (f)
             << " " << noteName ((int)std::round (midiOf (f))) << " "
             << juce::String ((int)std::round (peakDb)) << " dB";
    }
    drawReadoutBox (g, text, mx, my);
}
