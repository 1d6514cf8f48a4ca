#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's pictures, all drawn by the project's own code. Filmstrips are described by their whole
// strip size (as a sprite sheet would be) but drawn a frame at a time, on demand, and kept in one
// bounded cache shared by every editor of the process. Message thread.
namespace artwork
{
// A line of text printed by the artwork, with its ink box.
struct PrintedText
{
    juce::String text;
    juce::Rectangle<float> box; // ink box, in the picture's pixels
    bool upright = true;        // false: turned a quarter, reading bottom to top
    float capHeight = 0;        // capital height, in the picture's pixels
};

// One mark of a knob's scale: a tick at the knob's proportional position, and its label where the
// label found room on the faceplate.
struct ScaleMark
{
    float proportion = 0;
    juce::String text;
    bool labelled = false;
};

struct StripInfo
{
    int width = 0;  // pixels
    int height = 0; // the whole strip
    int frames = 0;

    int frameHeight() const noexcept { return frames > 0 ? height / frames : 0; }
    bool exists() const noexcept { return frames > 0; }
};

// Switch styles (2, 3, 4, ..., 27); style 0 and unknown styles have no strip.
StripInfo switchStrip (int style);
// Knob styles (1..19); 0 and unknown styles have no strip.
StripInfo knobStrip (int style);
// Whether the knob style has a lit and an unlit strip.
bool knobHasVariants (int style);
// Where a knob style's face sits: its vertical centre as a share of the control's half height (the
// look places the face by it, the art draws the track for it).
float knobFaceCentreFactor (int style) noexcept;

// One frame, frame 0 first (the minimum for knobs, "off" for switches). Out-of-range frames clamp.
// Returned images share pixel data with the cache; do not draw into them.
juce::Image switchFrame (int style, int frame);
juce::Image knobFrame (int style, bool lit, int frame);

// Where frame `frame` of a knob shows its pointer tip (round knobs) or its thumb's centre (curved
// sliders), in frame pixels. Style 14 and styles without a strip give (0, 0).
juce::Point<float> knobIndicator (int style, int frame);

// Control page pictures, 744 x 1378 pixels.
juce::Image faceplate();
juce::Image bandOverlay (int band); // band 0..3 = LB, LMB, HMB, HB
// The opaque bounding box of a band overlay, in faceplate pixels.
juce::Rectangle<int> bandOverlayBox (int band);

// The scale printed round a knob of the control page, by the knob's parameter identifier (empty for a
// knob without a scale). Labels of the kilohertz scales (HMB, HB frequency) are numbers of kilohertz.
std::vector<ScaleMark> knobScale (const juce::String& parameterId);
// Every line printed on the faceplate, in faceplate pixels.
std::vector<PrintedText> faceplateText();
// The lines a switch frame prints, in frame pixels.
std::vector<PrintedText> switchText (int style, int frame);

juce::Image aboutLogo();   // 512 x 512
juce::Image shapeSprite(); // 120 x 126: 3 x 3 tiles of 40 x 42, drawing in alpha

// Empties the frame cache (tests and memory benchmarks).
void clearCache();
// Bytes of pixel data the cache holds now: frames, page pictures and shared knob bodies.
size_t cachedBytes();

// Frames beyond the limit give way, least recently used first; page pictures are kept apart (one each).
constexpr size_t defaultCacheLimit = 24u * 1024u * 1024u;
size_t frameCacheBytes();
void setCacheLimit (size_t bytes);
size_t cacheLimit();
} // namespace artwork
