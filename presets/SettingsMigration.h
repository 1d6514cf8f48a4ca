#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Brings settings of the earlier layout into the current one, once per process inside
// loadGlobalSettings: first the files are moved, then the keys are imported.
//
// Earlier layout: settings files directly in Korvane/ or in Korvane/Z517 Daviro/ of the per-user
// application data root; favourites as absolute paths under "favoritePresets" in
// "Z517 Daviro_Presets.settings"; the display switches and the curve range as extras of the Default
// preset.

// "Z517 Daviro_Presets": the application name of the legacy favourites file.
juce::String legacySettingsApplicationName();

// Moves (never copies) every "Z517 Daviro_*.settings" of Korvane/Z517 Daviro/ and then Korvane/ into
// Korvane/Z517 Daviro/Settings/, unless a file of that name is already there (it then stays where it
// is). Reports nothing; failures leave the old files in place.
void migrateLegacySettingsFiles();

// One-time import of legacy favourites and Default extras into the settings file, guarded by
// "kvbank_migrated". Keys the user already has always win. Skipped entirely while the settings file
// cannot be written (corrupt or locked): the marker could not be stored either.
void migrateGlobalSettings();

// When the settings do not hold the key: sets it to 1 for the legacy extra "2", to 0 for "1";
// anything else sets nothing.
void migrateSwitchSetting (juce::PropertiesFile& settings, const juce::XmlElement& defaultTree,
                           const juce::String& key, const juce::String& legacyId);

// The "value" of the first "EXTRA" child (tag ignoring case) whose "id" equals the identifier byte for
// byte; empty when absent.
juce::String findExtraValueInXml (const juce::XmlElement& tree, const juce::String& id);
