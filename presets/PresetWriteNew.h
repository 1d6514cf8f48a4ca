#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

struct PresetRecord;

// How writing a new preset ended.
enum class NewPresetWrite
{
    written,   // the file exists now with the record's bytes
    nameTaken, // something appeared at the target meanwhile; it was left untouched
    failed     // nothing was written (refused, the disk full, the folder not writable)
};

// writePresetRecord for a preset that must not exist yet (SAVE AS): the bytes go to a temporary file
// beside the target, are synced and checked, and the temporary file is then renamed onto the target
// without replacing anything. Whatever took the name between the save's check and this rename is
// kept, and the temporary file is removed. Targets outside the bank are refused.
NewPresetWrite writeNewPresetRecord (const juce::File& target, const PresetRecord& record,
                                     const juce::AudioProcessor* processor);
