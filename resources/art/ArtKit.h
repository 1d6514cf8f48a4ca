#pragma once

#include "resources/Artwork.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Shared means of the drawings: the typeface, the palette of the faceplate, the geometry of every knob
// and where each control sits on the 744 x 1378 faceplate. One light for all pictures: from the top left.
namespace artwork::kit
{
// Inter from the embedded font data (never a system font, so every build draws the same pixels).
juce::Font interFont (float height, bool semiBoldItalic = false);

namespace colours
{
inline const juce::Colour plate{ 0xff1c1e21 };
inline const juce::Colour panel{ 0xff24272b };
// Printing: at the design size a stem of small type covers little more than half a pixel, so even the
// quieter legends are set light enough to keep 4.5:1 against the panels after that blending.
inline const juce::Colour legend{ 0xffe4e8ec };
inline const juce::Colour scale{ 0xffd0d6dc };
inline const juce::Colour dim{ 0xffc2c9d0 };
inline const juce::Colour accent{ 0xff1ec8f0 }; // lit parts: pointers, tracks, switch lamps
inline const juce::Colour amber{ 0xffffa726 };
inline const juce::Colour red{ 0xffff3030 };
} // namespace colours

// Where a knob's picture sits on its control and how it is hit. All coordinates are frame pixels
// (the control's pixels at the faceplate's scale; frame and control have the same width).
struct KnobGeometry
{
    bool curved = false;
    int arc = 0; // curved: 0 left-bulging, 1 right-bulging, 2 bottom arc
    float controlW = 0, controlH = 0;
    float faceTop = 0;         // control y of the frame's top edge
    juce::Point<float> centre; // round: the hit circle's centre
    float hitRadius = 0;       // round: the hit circle's radius
    float bodyRadius = 0;      // round: the drawn knob's radius
};

KnobGeometry knobGeometry (int style);
// A curved slider's thumb: a cap across the track.
constexpr float thumbAcross = 30.0f;
constexpr float thumbAlong = 14.0f;

// A curved slider's track, in frame pixels, from its start point to its end point.
juce::Path curvePath (int style);
// Thumb centre and track direction (unit vector) at the knob's proportional position 0..1.
juce::Point<float> curvePoint (int style, float proportion, juce::Point<float>* direction = nullptr);
// JUCE's default rotary arc: 1.2 pi to 2.8 pi clockwise from twelve o'clock.
float rotaryAngle (float proportion);
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle);

// Controls on the faceplate (x, y, w, h in faceplate pixels).
struct Placed
{
    int style;
    juce::Rectangle<int> bounds;
    const juce::String* parameterId;
};
// The knobs with a picture (style, bounds), in the control page's order.
const std::vector<Placed>& placedKnobs();
// The band gain controls LB, LMB, HMB, HB.
juce::Rectangle<int> bandGainBounds (int band);

// Drawing helpers.
void softShadow (juce::Graphics& g, const juce::Path& shape, juce::Point<float> offset, float spread,
                 float alpha);
void glowStroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width, float spread,
                 float alpha);
// Printed text. Type is set by its capital height; a line's baseline and capital top fall on even rows
// and its left edge on an even column, so at half size (the design size) the letters sit on whole
// pixels. Every line printed while a log is open is recorded with its ink box, so the legibility of
// each legend can be checked where it is drawn.
using artwork::PrintedText;

// Records what is printed between its construction and destruction (one log at a time).
class TextLog
{
public:
    TextLog();
    ~TextLog();
    std::vector<PrintedText> lines;

private:
    TextLog* previous;
};

// Inter at the font height whose capitals are `capHeight` tall.
juce::Font capFont (float capHeight, bool semiBoldItalic = false, float tracking = 0.0f);
float printedWidth (const juce::String& text, float capHeight, float tracking = 0.0f,
                    bool semiBoldItalic = false);

struct Print
{
    float capHeight = 10.0f;
    juce::Colour colour = colours::legend;
    float tracking = 0.06f;
    bool semiBoldItalic = false;
    float shadowAlpha = 0.0f; // a shadow one design pixel below
    bool snap = true;         // whole pixels at half size
};

// One line; `anchor` is the left, centre or right end (by `just`) at the capitals' vertical centre.
// Returns the ink box.
juce::Rectangle<float> printText (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor,
                                  juce::Justification just, const Print& style);
// The same turned a quarter anticlockwise about `centre` (reads bottom to top).
juce::Rectangle<float> printTurned (juce::Graphics& g, const juce::String& text, juce::Point<float> centre,
                                    const Print& style);
// The ink box a line would get, without drawing it.
juce::Rectangle<float> textBox (const juce::String& text, juce::Point<float> anchor, juce::Justification just,
                                const Print& style);

void drawLegend (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                 juce::Colour colour, bool semiBoldItalic = false, float tracking = 0.06f);
} // namespace artwork::kit
