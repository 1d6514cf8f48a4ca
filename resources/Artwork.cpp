/*
 * Looks up picture sizes in fixed tables and hands out images that are drawn on first request and
 * then reused. A frame request finds its strip, clamps the frame number and forms a key of four
 * numbers. The cache then returns the image stored under that key or runs the drawing function
 * passed with it. Frames count towards a byte limit and may be evicted and redrawn later, while
 * page pictures stay until the cache is cleared. Drawing runs with the cache's mutex held, so a
 * drawing function must not request a cached image itself: the mutex is not recursive.
 */
#include "Artwork.h"

#include "art/ArtParts.h"

#include <array>
#include <functional>
#include <list>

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
    // When false, knobFrame ignores its lit flag, so the style has a single set of frames.
    bool variants;
};

const std::vector<std::pair<int, StripInfo>>& switchTable()
{
    // Each row holds a style, then strip width, whole strip height and frame count: style 17 has
    // four frames of 152 / 4 = 38 pixels.
    static const std::vector<std::pair<int, StripInfo>> table{
        { 2, { 45, 76, 2 } },   { 4, { 45, 76, 2 } },   { 5, { 45, 76, 2 } },    { 15, { 45, 76, 2 } },
        { 3, { 56, 112, 2 } },  { 8, { 65, 76, 2 } },   { 9, { 65, 76, 2 } },    { 10, { 160, 76, 2 } },
        { 11, { 160, 76, 2 } }, { 12, { 45, 90, 2 } },  { 13, { 120, 108, 2 } }, { 14, { 120, 108, 2 } },
        { 16, { 80, 76, 2 } },  { 17, { 56, 152, 4 } }, { 18, { 46, 76, 2 } },   { 24, { 69, 106, 2 } },
        { 25, { 69, 106, 2 } }, { 26, { 56, 168, 2 } }, { 27, { 26, 164, 2 } },
    };
    return table;
}

const std::vector<KnobEntry>& knobTable()
{
    // Heights should be whole multiples of the frame count, because frameHeight() is an integer
    // division that drops any remainder: style 1 gives 28658 / 161 = 178.
    static const std::vector<KnobEntry> table{
        { 1, { 177, 28658, 161 }, false },  { 2, { 155, 25116, 161 }, false },
        { 3, { 143, 22862, 161 }, false },  { 4, { 129, 20769, 161 }, false },
        { 5, { 124, 21712, 92 }, true },    { 6, { 119, 17548, 82 }, true },
        { 7, { 121, 14616, 72 }, true },    { 8, { 119, 13968, 72 }, true },
        { 9, { 100, 8954, 121 }, false },   { 10, { 124, 21712, 92 }, true },
        { 11, { 119, 13968, 72 }, true },   { 12, { 214, 9919, 91 }, true },
        { 13, { 100, 8954, 121 }, false },  { 14, { 120, 126, 3 }, false },
        { 15, { 105, 13755, 131 }, false }, { 16, { 109, 8694, 54 }, true },
        { 17, { 104, 13755, 131 }, false }, { 18, { 109, 8694, 54 }, true },
        { 19, { 70, 4760, 140 }, false },
    };
    return table;
}

// Frames live in a least-recently-used cache with a byte limit; the page pictures (drawn once, held by
// every page anyway) are kept beside it until clearCache.
struct FrameCache
{
    using Key = std::tuple<int, int, int, int>; // (kind, style, variant, frame)
    struct Entry
    {
        Key key;
        juce::Image image;
        // Measured once on insertion, so that eviction subtracts exactly what was added to
        // frameBytes.
        size_t bytes;
    };

    std::mutex lock;
    std::list<Entry> order; // most recent first
    // Iterators into `order`. A std::list keeps them valid while other entries are moved or
    // erased, but an entry must leave both containers together.
    std::map<Key, std::list<Entry>::iterator> index;
    std::map<Key, juce::Image> pinned;
    size_t frameBytes = 0;
    size_t limit = defaultCacheLimit;

    static size_t bytesOf (const juce::Image& image)
    {
        // The line stride counts any padding at the end of a row, so this is the memory held
        // rather than width times pixel size.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return (size_t)data.lineStride * (size_t)image.getHeight();
    }

    // Evicts from the old end until the total fits. The caller must hold the lock.
    void trim()
    {
        while (frameBytes > limit && !order.empty())
        {
            frameBytes -= order.back().bytes;
            // The key is read from the last entry, so the index must be updated before that entry
            // is popped.
            index.erase (order.back().key);
            order.pop_back();
        }
    }

    juce::Image frame (Key key, const std::function<juce::Image()>& make)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (auto found = index.find (key); found != index.end())
        {
            // Moves the entry to the front without copying it; the iterator in the index stays
            // valid, so the index needs no update.
            order.splice (order.begin(), order, found->second);
            return found->second->image;
        }
        auto image = make();
        const auto bytes = bytesOf (image);
        order.push_front ({ key, image, bytes });
        index[key] = order.begin();
        frameBytes += bytes;
        // An image larger than the whole limit is evicted here at once, its own entry included.
        // The caller still gets it, since juce::Image is a counted reference to its pixels.
        trim();
        return image;
    }

    // Same lookup as frame(), but the result is neither counted in frameBytes nor touched by
    // trim().
    juce::Image picture (Key key, const std::function<juce::Image()>& make)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (auto found = pinned.find (key); found != pinned.end())
            return found->second;
        auto image = make();
        pinned.emplace (key, image);
        return image;
    }
};

FrameCache& cache()
{
    static FrameCache instance;
    return instance;
}
} // namespace

StripInfo switchStrip (int style)
{
    for (const auto& [s, strip] : switchTable())
        if (s == style)
            return strip;
    // An empty StripInfo has 0 frames, which makes exists() false; callers use that to recognise
    // an unknown style.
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

// kit::knobGeometry uses the same factor to find the frame's top edge, so a change here also moves
// hit circles and curved tracks relative to the frame.
float knobFaceCentreFactor (int style) noexcept
{
    switch (style)
    {
        case 1:
        case 2:
        case 3:
        case 4:
        case 9:
        case 12:
        case 13:
            return 0.8f;
        case 15:
        case 17:
            return 0.75f;
        case 19:
            return 0.5f;
        default:
            return 1.0f;
    }
}

juce::Image switchFrame (int style, int frame)
{
    const auto strip = switchStrip (style);
    // Must come before the clamp: with 0 frames the upper bound would be -1, below the lower one.
    if (!strip.exists())
        return {};
    // Clamped before the key is made, so out-of-range requests share an entry: frame 7 of a
    // two-frame switch is stored as frame 1.
    frame = juce::jlimit (0, strip.frames - 1, frame);
    return cache().frame ({ 0, style, 0, frame }, [&] { return detail::drawSwitchFrame (style, frame); });
}

juce::Image knobFrame (int style, bool lit, int frame)
{
    const auto strip = knobStrip (style);
    if (!strip.exists())
        return {};
    frame = juce::jlimit (0, strip.frames - 1, frame);
    // For a style without variants both values of `lit` lead to one key, which avoids storing the
    // same frame twice.
    lit = lit && knobHasVariants (style);
    return cache().frame ({ 1, style, lit ? 1 : 0, frame },
                          [&] { return detail::drawKnobFrame (style, lit, frame); });
}

juce::Point<float> knobIndicator (int style, int frame)
{
    return detail::knobIndicatorPoint (style, frame);
}

juce::Image faceplate()
{
    // The first number of a key tells the kinds of picture apart: 0 switch, 1 knob, 2 faceplate, 3
    // band overlay, 4 logo, 5 shape sprite. A new kind needs a number of its own.
    return cache().picture ({ 2, 0, 0, 0 }, [] { return detail::drawFaceplate(); });
}

juce::Image bandOverlay (int band)
{
    band = juce::jlimit (0, 3, band);
    return cache().picture ({ 3, band, 0, 0 }, [band] { return detail::drawBandOverlay (band); });
}

juce::Rectangle<int> bandOverlayBox (int band)
{
    // Scanned once per process: the smallest rectangle holding every pixel whose alpha is not 0.
    static const std::array<juce::Rectangle<int>, 4> boxes = []
    {
        std::array<juce::Rectangle<int>, 4> found;
        for (int b = 0; b < 4; ++b)
        {
            // The first call for any band draws and pins all four overlays.
            const auto image = bandOverlay (b);
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
            for (int y = 0; y < image.getHeight(); ++y)
            {
                const auto* line = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
                for (int x = 0; x < image.getWidth(); ++x)
                    if (line[x].getAlpha() != 0)
                    {
                        left = std::min (left, x);
                        right = std::max (right, x);
                        top = std::min (top, y);
                        bottom = std::max (bottom, y);
                    }
            }
            // `right` stays -1 when no pixel is visible, giving an empty box. Both edges are
            // inclusive, hence the + 1: columns 10 to 19 make a width of 10.
            found[(size_t)b] = right < 0
                                   ? juce::Rectangle<int>()
                                   : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
        }
        return found;
    }();
    return boxes[(size_t)juce::jlimit (0, 3, band)];
}

std::vector<ScaleMark> knobScale (const juce::String& parameterId)
{
    // The image is dropped; the call ensures that the faceplate has been drawn before its scale is
    // read.
    faceplate();
    return detail::faceplateScale (parameterId);
}

std::vector<PrintedText> faceplateText()
{
    faceplate();
    return detail::faceplateLines();
}

std::vector<PrintedText> switchText (int style, int frame)
{
    return detail::switchFrameLines (style, frame);
}

juce::Image aboutLogo()
{
    return cache().picture ({ 4, 0, 0, 0 }, [] { return detail::drawAboutLogo(); });
}

juce::Image shapeSprite()
{
    return cache().picture ({ 5, 0, 0, 0 }, [] { return detail::drawShapeSprite(); });
}

void clearCache()
{
    {
        // The inner block releases the lock before the layers are cleared. The byte limit is kept,
        // and images already handed out remain valid.
        auto& c = cache();
        const std::lock_guard<std::mutex> guard (c.lock);
        c.order.clear();
        c.index.clear();
        c.pinned.clear();
        c.frameBytes = 0;
    }
    detail::clearLayers();
}

size_t cachedBytes()
{
    auto& c = cache();
    size_t bytes = detail::layerBytes();
    const std::lock_guard<std::mutex> guard (c.lock);
    bytes += c.frameBytes;
    // Pinned pictures have no running total, so they are measured on each call.
    for (const auto& [key, image] : c.pinned)
        bytes += FrameCache::bytesOf (image);
    return bytes;
}

size_t frameCacheBytes()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    return c.frameBytes;
}

void setCacheLimit (size_t bytes)
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    c.limit = bytes;
    // A lower limit takes effect at once instead of at the next new frame.
    c.trim();
}

size_t cacheLimit()
{
    auto& c = cache();
    const std::lock_guard<std::mutex> guard (c.lock);
    return c.limit;
}
} // namespace artwork
