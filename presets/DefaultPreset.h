#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PresetApplication;

// The Default preset (Default.Z517Preset in the bank root): a fresh instance starts from it, and users
// make their own starting point by saving over it. Its window state and the messages that explain a
// failed write live with the preset file (PresetFile.h).
namespace defaultpreset
{
// The note of a Default written at construction.
inline const char* const creationNote =
    "Loaded on every new instance of Z517 Daviro. Save over it to make your own starting point.";
} // namespace defaultpreset

// Writes the Default from the processor's current (initial) parameter values when nothing that could
// be it exists at its path (no path, a folder, or nothing there). An existing Default is never
// rewritten. Returns the message for the first editor when the write failed, else empty. Runs on the
// thread that constructs the processor.
juce::String createDefaultPresetIfMissing (const PresetApplication& presets);

// Whether a processor applies the Default in its constructor: for every host but AAX, where the first
// editor that opens on a fresh state applies it instead.
bool appliesDefaultAtConstruction (juce::AudioProcessor::WrapperType wrapperType);
