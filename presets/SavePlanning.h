#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What a SAVE or SAVE AS will do, decided before anything is written: the file to write, the loaded
// file to rename into it, or why the save must not happen (then target and renameFrom are empty).
struct PresetSavePlan
{
    juce::File target;
    juce::File renameFrom;
    juce::String error;
};

// SAVE (saveAs false) overwrites the loaded preset in its own folder, renaming it when the name
// changed; SAVE AS writes a new preset into `folder`. `loaded` is empty when nothing is loaded;
// `storedTime` is the loaded file's time as recorded at load (milliseconds since 1970, 0 = unknown).
// Only looks at the disk. Message thread.
PresetSavePlan planPresetSave (const juce::File& loaded, uint64_t storedTime, const juce::File& folder,
                               bool saveAs, const juce::String& name);

// Why the loaded preset's file cannot be saved over: its folder is gone, a folder took its name, or the
// file is gone.
juce::String loadedPresetGoneText (const juce::File& loaded);
