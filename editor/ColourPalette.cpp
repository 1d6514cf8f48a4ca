#include "ColourPalette.h"

namespace
{
// Stored as ARGB literals, not derived at run time: JUCE's withAlpha truncates (0.3 gives 0x4c where
// the table wants round (0.3 x 255) = 0x4d), so deriving would drift from the table.
constexpr std::array<juce::uint32, ColourPalette::size> argb{
    0xff161616, 0xff313131, 0xff292929, 0xff282828, 0xff222222, 0xff353535, 0xff282828, 0xff3a3a3a,
    0xff0a0a0a, 0x9e000000, 0x0fffffff, 0xff2f2f2f, 0xff1c1c1c, 0xff3a3a3a, 0xff454545, 0xff000000,
    0x14ffffff, 0x1cffffff, 0x2bffffff, 0x3dffffff, 0x0dffffff, 0xffe6e6e6, 0xff8c8c8c, 0x8c8c8c8c,
    0xcc8c8c8c, 0xfff5f5f5, 0xffe6e6e6, 0xff041c24, 0xff777777, 0xffffffff, 0xbfffffff, 0x8cffffff,
    0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0x66ffffff, 0xffffffff, 0xbfffffff, 0xa6ffffff,
    0xffffffff, 0xffff2020, 0xffadff2f, 0xff000000, 0xff02637a, 0x00000000, 0xff04c5ed, 0xff04c5ed,
    0xffffa500, 0x3802637a, 0x4d02637a, 0xff3a3a3a, 0x3802637a, 0x6602637a, 0xff4a4a4a, 0x33000000,
    0x33000000, 0x8c000000, 0x4dffffff, 0x59ffa500, 0xffff0000, 0xff009500, 0xffadff2f, 0xff006400,
    0xff8b0000, 0xff555555, 0x73555555, 0xff6b6b6b, 0xff2a2a2a, 0xff555555, 0xff3e3e3e, 0x40ffffff,
    0x8cffffff, 0x66ffffff, 0x29ffffff, 0x73ffffff, 0xffff0000,
};
} // namespace

const ColourPalette& ColourPalette::instance()
{
    static const ColourPalette table;
    return table;
}

ColourPalette::ColourPalette()
{
    build();
}

void ColourPalette::build()
{
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = juce::Colour (argb[i]);
}

// Built while the library loads, so the table exists before the first editor.
static const ColourPalette& paletteAtLoad = ColourPalette::instance();
