#pragma once

#include <juce_core/juce_core.h>

// The preset bank: one folder tree under the shared documents root that every instance sees.
//
// A bank key names a file or folder independently of where the bank lies: its path relative to the
// bank root with "/" separators, extension included, letter case kept ("Strings/Pad.Z517Preset").
// The empty key means "no key". A key never leaves the bank: it is relative, has no empty, "." or
// ".." segment, and holds no backslash and no character below U+0020 (keys are stored one per line).

// The bank root (<shared documents>/Korvane/Z517 Daviro/Presets), computed once per process and
// created when missing. Later deletion of the folder is not repaired here: writers create missing
// folders themselves with createBankFolder. Safe from any thread.
juce::File getBankRoot();

// Computes the bank root from the platform layer and creates it when nothing exists there. Called
// once by getBankRoot; exposed for callers that need a fresh answer (it does not change the cache).
juce::File createBankRoot();

// Default.Z517Preset directly in the bank root (the file need not exist).
juce::File getDefaultPresetFile();

// True when the text is a well-formed bank key (see above). Pure; any thread.
bool isValidBankKey (const juce::String& key);

// The key of a file or folder strictly below the bank root, or empty (outside the bank, the root
// itself, an empty path, or a path that would make an invalid key).
juce::String bankKeyForFile (const juce::File& file);

// The file a key names, strictly inside the bank root, or an empty juce::File when the key is not
// valid. Does not check that the file exists.
juce::File fileForBankKey (const juce::String& key);

// True when the file lies strictly below the bank root: by path (platform case rule, no "." or ".."
// segments) and on disk (the nearest existing folder above it resolves, links followed, to the root
// or below it, so a folder link inside the bank that points elsewhere does not count). The item
// itself may be a link: renames and replacements act on the link, not on what it points to.
bool isInsideBank (const juce::File& file);

// Creates a folder with any missing parents; ok when it already exists, else failed with the system's
// message. Only the bank root and folders inside the bank (isInsideBank) are created.
juce::Result createBankFolder (const juce::File& folder);

// Orders two full paths piece by piece (split at the platform separator), each piece compared
// naturally ignoring case (Take 2 before Take 10); a path with fewer pieces comes first when all
// shared pieces are equal. Negative, 0 or positive.
int comparePresetPaths (const juce::String& a, const juce::String& b);

// Sorts in place, ascending by comparePresetPaths (files, or full paths as text).
void sortPresetPaths (juce::Array<juce::File>& files);
void sortPresetPaths (juce::StringArray& paths);

// A copy with its first code point upper-cased; the storage layer's messages begin in lower case.
juce::String capitaliseFirstLetter (const juce::String& text);
