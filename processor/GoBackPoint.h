#pragma once

#include "presets/PresetFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The sound as it was just before the last preset load, so that the load can be undone once: the
// parameter values (bypass included) and session extras, the preset name then shown, the file then
// loaded with its time, and the extras that the load changed. The processor reads and writes it only
// under its stateLock.
struct GoBackPoint
{
    bool valid = false;
    PresetRecord snapshot;
    juce::String name;
    juce::String path;
    int64_t time = 0;
    juce::StringArray extraKeys;

    void clear() { *this = GoBackPoint(); }
};

// True when the full path names the item itself (ignoring case) or something inside it. A path that
// is not absolute is never inside anything.
bool pathIsOrIsInside (const juce::String& path, const juce::File& item);

// Whether deleting or moving away `removed` takes the go-back point with it: it names that file or
// something inside it, or else the loaded preset does.
bool goBackPointGoesWith (const GoBackPoint& point, const juce::String& loadedPresetPath,
                          const juce::File& removed);

// After `oldItem` was renamed or moved to `newItem`: a go-back path that named it, or lay inside it,
// follows it. Other paths (and an empty or invalid point) are left alone.
void retargetGoBackPath (GoBackPoint& point, const juce::File& oldItem, const juce::File& newItem);
