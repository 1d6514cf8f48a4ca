#pragma once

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
inline const juce::Colour legend{ 0xffd9dde1 };
inline const juce::Colour scale{ 0xff9aa2aa };
inline const juce::Colour dim{ 0xff6c737b };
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
void drawLegend (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                 juce::Colour colour, bool semiBoldItalic = false, float tracking = 0.06f);
// Left-justified or right-justified single line at a baseline-independent vertical centre.
void drawLegendAligned (juce::Graphics& g, const juce::String& text, float x, float centreY, float height,
                        juce::Colour colour, juce::Justification just, float tracking = 0.06f);
float legendWidth (const juce::String& text, float height, float tracking = 0.06f);
} // namespace artwork::kit
