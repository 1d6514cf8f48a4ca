#pragma once

#include "platform/FileServices.h"

#include <juce_core/juce_core.h>

#include <cstdint>

struct PresetRecord;

// Preset files are never written in place: the bytes go to a new temporary file beside the target
// ("<name>_temp<1-8 hex digits><extension>"), are synced and checked, and only then replace the
// target in one rename. A failed write leaves the target as it was and no temporary file behind.

// Writes the tree as binary XML to the target. False, touching nothing, when whyPresetNotWritable
// names a reason or when the bytes would not load again through loadXmlFile (larger than
// maxPresetFileBytes, nested too deep), and false when any step of the write fails.
bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& tree);

// The same for bytes already serialised (the settings file uses it too).
bool writeBytesAtomically (const juce::File& target, const void* data, size_t numBytes);

// Why the target cannot be written (a folder, or locked: the owner's write bit is clear), or empty.
juce::String whyPresetNotWritable (const juce::File& target);

using platform::maxFileNameBytes;

// The temporary name for a write to the target with the given hex digits: "<stem>_temp<hex><ext>",
// the stem cut at a whole character where the full name would pass maxFileNameBytes (other programs
// make names up to that length).
juce::String temporaryFileNameFor (const juce::File& target, const juce::String& hex);

// True when a name without extension is one of the temporary names the atomic write creates: the
// last "_temp" starts after the first character and is followed by 1 to 8 of 0-9 and a-f.
bool isTempFileName (const juce::String& nameWithoutExtension);

// Renames a file or folder inside the bank and never replaces anything: true at once for the same
// path, false when either path lies outside the bank or anything exists at the target (on Linux a name that
// differs only in letter case is another item, so it is never replaced either).
bool renameWithoutOverwrite (const juce::File& from, const juce::File& to);

// True when the loaded preset changed on disk since storedTimeMs (milliseconds since 1970; 0 means
// unknown and gives false): the file is gone, its modification time differs, or its folder lists
// it under another letter case only.
bool presetChangedOnDisk (const juce::File& file, uint64_t storedTimeMs);

// The file's name as its folder lists it: the exact name, else (on a case-insensitive system) the
// last entry equal to it ignoring case, else empty.
juce::String nameOnDisk (const juce::File& file);

// Sets the value of the first "EXTRA" with this id among the root's children, removes later ones,
// and appends one when there is none.
void setExtraTextInXml (juce::XmlElement& tree, const juce::String& id, const juce::String& text);
void setExtraValueInXml (juce::XmlElement& tree, const juce::String& id, int value);

// Rewrite name, note and tags inside an existing preset file in the bank, keeping everything else.
// Only a file that readPresetRecord would read (root exactly "Z517") is rewritten. The folder's
// inter-process lock (the one SAVE holds) is held from the read to the replaced file.
bool writePresetMetadata (const juce::File& file, const PresetRecord& record);
bool writePresetNoteAndTags (const juce::File& file, const juce::String& note, const juce::StringArray& tags);
