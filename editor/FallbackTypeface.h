#pragma once

#include <juce_graphics/juce_graphics.h>

// An embedded face that draws the characters it lacks (CJK, emoji, other scripts) with the system face
// fontconfig chooses for each, scaled to the same em; every character it has keeps its own glyph, so
// Latin text is set in it unchanged. Glyph numbers are character codes, as for JUCE's FreeType faces,
// with the fallback's number above the character.
juce::Typeface::Ptr withSystemFallback (juce::Typeface::Ptr face, const void* fontData, size_t fontDataSize);

// Whether the embedded face behind a fallback-wrapped typeface has a glyph for the character.
bool faceHasCharacter (const juce::Typeface& typeface, juce::juce_wchar c);
