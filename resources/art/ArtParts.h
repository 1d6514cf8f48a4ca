#pragma once

#include "resources/Artwork.h"

#include <juce_graphics/juce_graphics.h>

// The drawings behind the artwork interface; each returns a fresh image.
namespace artwork::detail
{
juce::Image drawKnobFrame (int style, bool lit, int frame);
juce::Image drawSwitchFrame (int style, int frame);
juce::Image drawFaceplate();
// What the last faceplate drawing printed: its lines, and a knob's scale by parameter identifier.
std::vector<PrintedText> faceplateLines();
std::vector<ScaleMark> faceplateScale (const juce::String& parameterId);
// The lines a switch frame prints.
std::vector<PrintedText> switchFrameLines (int style, int frame);
juce::Image drawBandOverlay (int band);
juce::Image drawAboutLogo();
juce::Image drawShapeSprite();

// Where frame `frame` of knob `style` shows its pointer tip or thumb centre, in frame pixels.
juce::Point<float> knobIndicatorPoint (int style, int frame);
// A small response curve of band shape 0 (one side dip), 1 (two side dips) or 2 (plain peak), fitted
// into `area`.
juce::Path shapeGlyph (int shape, juce::Rectangle<float> area);

// Static knob bodies shared by all frames of a style.
void clearLayers();
size_t layerBytes();
} // namespace artwork::detail
