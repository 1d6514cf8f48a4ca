#include "Artwork.h"

#include <map>
#include <mutex>
#include <tuple>

namespace artwork
{
namespace
{
struct KnobEntry
{
    int style;
    StripInfo strip;
    bool variants;
};

const std::vector<std::pair<int, StripInfo>>& switchTable()
{
    static const std::vector<std::pair<int, StripInfo>> table{
        { 2, { 45, 76, 2 } },   { 4, { 45, 76, 2 } },   { 5, { 45, 76, 2 } },   { 15, { 45, 76, 2 } },
        { 3, { 56, 112, 2 } },  { 8, { 65, 76, 2 } },   { 9, { 65, 76, 2 } },   { 10, { 160, 76, 2 } },
        { 11, { 160, 76, 2 } }, { 12, { 45, 90, 2 } },  { 13, { 120, 108, 2 } }, { 14, { 120, 108, 2 } },
        { 16, { 80, 76, 2 } },  { 17, { 56, 152, 4 } }, { 18, { 46, 76, 2 } },  { 24, { 69, 106, 2 } },
        { 25, { 69, 106, 2 } }, { 26, { 56, 168, 2 } }, { 27, { 26, 164, 2 } },
    };
    return table;
}

const std::vector<KnobEntry>& knobTable()
{
    static const std::vector<KnobEntry> table{
        { 1, { 177, 28658, 161 }, false }, { 2, { 155, 25116, 161 }, false }, { 3, { 143, 22862, 161 }, false },
        { 4, { 129, 20769, 161 }, false }, { 5, { 124, 21712, 92 }, true },   { 6, { 119, 17548, 82 }, true },
        { 7, { 121, 14616, 72 }, true },   { 8, { 119, 13968, 72 }, true },   { 9, { 100, 8954, 121 }, false },
        { 10, { 124, 21712, 92 }, true },  { 11, { 119, 13968, 72 }, true },  { 12, { 214, 9919, 91 }, true },
        { 13, { 100, 8954, 121 }, false }, { 14, { 120, 126, 3 }, false },    { 15, { 105, 13755, 131 }, false },
        { 16, { 109, 8694, 54 }, true },   { 17, { 104, 13755, 131 }, false }, { 18, { 109, 8694, 54 }, true },
        { 19, { 70, 4760, 140 }, false },
    };
    return table;
}

std::mutex cacheLock;
std::map<std::tuple<int, int, int, int>, juce::Image> cache; // (kind, style, variant, frame)

juce::Image cached (std::tuple<int, int, int, int> key, const std::function<juce::Image()>& make)
{
    const std::lock_guard<std::mutex> guard (cacheLock);
    if (auto found = cache.find (key); found != cache.end())
        return found->second;
    auto image = make();
    cache.emplace (key, image);
    return image;
}

juce::Image drawSwitch (StripInfo strip, int frame)
{
    juce::Image image (juce::Image::ARGB, strip.width, strip.frameHeight(), true);
    juce::Graphics g (image);
    auto r = image.getBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colour (0xff303030));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour ((frame % 2) == 1 ? juce::Colour (0xff04c5ed) : juce::Colour (0xff555555));
    g.fillEllipse (r.withSizeKeepingCentre (8.0f, 8.0f));
    return image;
}

juce::Image drawKnob (StripInfo strip, bool lit, int frame)
{
    juce::Image image (juce::Image::ARGB, strip.width, strip.frameHeight(), true);
    juce::Graphics g (image);
    const auto side = (float) std::min (image.getWidth(), image.getHeight()) - 4.0f;
    const auto centre = image.getBounds().toFloat().getCentre();
    g.setColour (lit ? juce::Colour (0xff3a3a3a) : juce::Colour (0xff2a2a2a));
    g.fillEllipse (juce::Rectangle<float> (side, side).withCentre (centre));
    const auto proportion = strip.frames > 1 ? (float) frame / (float) (strip.frames - 1) : 0.0f;
    const auto angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * proportion);
    g.setColour (juce::Colours::white);
    g.drawLine ({ centre, centre.getPointOnCircumference (side * 0.45f, angle) }, 2.0f);
    return image;
}
} // namespace

StripInfo switchStrip (int style)
{
    for (const auto& [s, strip] : switchTable())
        if (s == style)
            return strip;
    return {};
}

StripInfo knobStrip (int style)
{
    for (const auto& entry : knobTable())
        if (entry.style == style)
            return entry.strip;
    return {};
}

bool knobHasVariants (int style)
{
    for (const auto& entry : knobTable())
        if (entry.style == style)
            return entry.variants;
    return false;
}

juce::Image switchFrame (int style, int frame)
{
    const auto strip = switchStrip (style);
    if (! strip.exists())
        return {};
    frame = juce::jlimit (0, strip.frames - 1, frame);
    return cached ({ 0, style, 0, frame }, [&] { return drawSwitch (strip, frame); });
}

juce::Image knobFrame (int style, bool lit, int frame)
{
    const auto strip = knobStrip (style);
    if (! strip.exists())
        return {};
    frame = juce::jlimit (0, strip.frames - 1, frame);
    lit = lit && knobHasVariants (style);
    return cached ({ 1, style, lit ? 1 : 0, frame }, [&] { return drawKnob (strip, lit, frame); });
}

juce::Image faceplate()
{
    return cached ({ 2, 0, 0, 0 }, [] {
        juce::Image image (juce::Image::RGB, 744, 1378, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1e1e1e));
        return image;
    });
}

juce::Image bandOverlay (int band)
{
    return cached ({ 3, band, 0, 0 }, [band] {
        juce::Image image (juce::Image::ARGB, 744, 1378, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.drawEllipse (bandOverlayBox (band).toFloat().reduced (4.0f), 6.0f);
        return image;
    });
}

juce::Rectangle<int> bandOverlayBox (int band)
{
    // Placeholder boxes round each band's gain knob.
    static const juce::Rectangle<int> boxes[4]{
        { 540, 820, 140, 220 }, { 540, 590, 140, 220 }, { 480, 380, 140, 220 }, { 470, 150, 150, 220 }
    };
    return boxes[juce::jlimit (0, 3, band)];
}

juce::Image aboutLogo()
{
    return cached ({ 4, 0, 0, 0 }, [] {
        juce::Image image (juce::Image::ARGB, 512, 512, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff04c5ed));
        g.fillEllipse (96.0f, 96.0f, 320.0f, 320.0f);
        return image;
    });
}

juce::Image shapeSprite()
{
    return cached ({ 5, 0, 0, 0 }, [] {
        juce::Image image (juce::Image::ARGB, 120, 126, true);
        juce::Graphics g (image);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                g.setColour (juce::Colours::white.withAlpha (row == col ? 1.0f : 0.5f));
                g.drawRect (col * 40 + 4, row * 42 + 4, 32, 34, 2);
            }
        return image;
    });
}

void clearCache()
{
    const std::lock_guard<std::mutex> guard (cacheLock);
    cache.clear();
}

size_t cachedBytes()
{
    const std::lock_guard<std::mutex> guard (cacheLock);
    size_t bytes = 0;
    for (const auto& [key, image] : cache)
        bytes += (size_t) image.getWidth() * (size_t) image.getHeight() * (image.hasAlphaChannel() ? 4u : 3u);
    return bytes;
}
} // namespace artwork
