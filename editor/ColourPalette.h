#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor's shared colours, addressed by position. The positions are an interface: the about page,
// the inline menu and the browser read entries by number.
class ColourPalette
{
public:
    static constexpr int size = 77;

    // Built on the first call, read-only afterwards; safe from any thread.
    static const ColourPalette& instance();

    juce::Colour operator[] (int index) const { return entries[(size_t) index]; }
    juce::Colour colour (int index) const { return entries[(size_t) index]; }

private:
    ColourPalette();
    void build();

    std::array<juce::Colour, size> entries;
};
