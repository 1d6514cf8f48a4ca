#pragma once

#include <juce_core/juce_core.h>

// Rules for the user's texts that become file names, tags and one-line descriptions. Every check
// returns a message that begins in lower case (pass it through capitaliseFirstLetter to start a
// sentence), or an empty string when the text is acceptable. Pure functions; any thread.

// Limits shared with the browser's input fields.
namespace namerules
{
constexpr int nameLimitBytes = 242;     // UTF-8 bytes of name + extension
constexpr int maxTags = 12;             // tags in one list
constexpr int maxTagLength = 24;        // code points in one tag
constexpr int descriptionShown = 200;   // characters the preset bar shows
constexpr int oneLineLimitBytes = 1024; // UTF-8 bytes kept by sanitiseOneLineText

// The name limit in bytes: nameLimitBytes less the UTF-8 length of the preset extension (231).
int presetNameLimitBytes();
} // namespace namerules

// For preset and folder names alike; the name is checked trimmed (and must be used trimmed). Besides
// the file-name rules it refuses names the browser would hide as temporary files (isTempFileName).
juce::String validatePresetName (const juce::String& name);

// The file a new preset called `name` gets in `folder`: the trimmed name plus ".Z517Preset", joined
// by text (never through getChildFile, which reads a leading "~" as a home folder). Empty when
// validatePresetName refuses the name.
juce::File presetFileForName (const juce::File& folder, const juce::String& name);

// The same for a bank folder called `name` inside `parent` (no extension).
juce::File folderForName (const juce::File& parent, const juce::String& name);

// One tag, trimmed first.
juce::String validateTag (const juce::String& tag);

// A comma-separated tags text as typed: the count, then each tag, then duplicates ignoring case.
juce::String validateTags (const juce::String& text);

// Splits at ",", trims every piece and drops the empty ones; order and duplicates are kept.
juce::StringArray splitTags (const juce::String& text);

// The canonical stored form: trimmed tags without empty entries, joined with ", ".
juce::String joinTags (const juce::StringArray& tags);

// A message when the trimmed description is longer than the preset bar shows.
juce::String descriptionOverflowText (const juce::String& text);

// Drops control and bidirectional-format characters and the byte order mark, trims, and keeps at
// most oneLineLimitBytes of whole UTF-8 characters.
juce::String sanitiseOneLineText (const juce::String& text);
