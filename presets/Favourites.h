#pragma once

#include <juce_core/juce_core.h>

// The starred presets: bank keys under "favourites" in the global settings file, joined with "\n" in
// the order they were starred, so every instance shares them. Two keys name the same favourite when
// they are equal ignoring case. Every operation reads the file afresh and writes it back at once;
// nothing is locked across instances (the last writer wins). Message thread.

// The message of a failed save when starring, removing or moving stars.
constexpr const char* favouritesNotSavedText =
    "The favorites list could not be saved (the settings file is not writable, or the disk is full). "
    "Nothing was changed; the stars are as they were.";

// The message when a preset has no storable key.
constexpr const char* favouriteNotStorableText =
    "That preset cannot be starred: its name or its folder's name holds a character the favorites list "
    "cannot store (a line break or a backslash), or it is not inside the preset bank. Rename it to star it.";

// The stored keys: blank lines and keys that are not well-formed bank keys dropped, then the first of
// keys equal ignoring case kept. A missing or unreadable settings file reads as no favourites.
juce::StringArray readFavourites();

// Stores the keys; true when nothing needed saving or the save succeeded. A settings file that cannot
// be understood or is locked is left as it is (false).
bool writeFavourites (const juce::StringArray& keys);

// Stars or unstars a preset. The result is whether it is starred after the call; on failure the
// message is set and the result is the state before the call.
bool toggleFavouriteStar (const juce::File& preset, juce::String& message);

// The starred presets that exist as files, sorted by sortPresetPaths.
juce::Array<juce::File> listStarredPresets();

// Drops stars of presets that are gone, unless that would drop many at once: only one missing star,
// or fewer than half of them missing (a bank folder that is briefly unreachable must not wipe the
// list). The number removed; 0 when disabled, guarded or the save failed.
int pruneMissingFavourites (bool enabled);

// After a delete: drops the stars of the file or of everything inside the folder. The number removed;
// the message is set when the save failed.
int removeFavouritesUnder (const juce::File& deleted, juce::String& message);

// After a rename or move: the stars of the file, or of everything inside the folder, follow it. The
// number moved; the message is set when the save failed. When the new place has no key the stars
// stay and the result is minus the number that could not follow.
int moveFavourites (const juce::File& oldFile, const juce::File& newFile, juce::String& message);

// True when the key is the folder key or lies inside it (ignoring case); false for an empty folder.
bool isSameOrInsideKey (const juce::String& key, const juce::String& folderKey);

// Keeps the first of entries that are equal ignoring case, in order.
void dedupeIgnoringCase (juce::StringArray& keys);
