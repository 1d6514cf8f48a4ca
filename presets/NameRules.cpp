/*
 * Decides which preset names, folder names and tags are accepted, and turns accepted names into
 * files. The validators return an empty string to accept and otherwise a message to show, so
 * callers test for emptiness. They judge the trimmed text, and the two functions that build files
 * trim again, so the name checked is the name used. Tags travel as one comma-separated text that
 * splitTags takes apart and joinTags puts into a uniform form. Unlike the validators,
 * sanitiseOneLineText repairs its text instead of refusing it.
 */
#include "presets/NameRules.h"

#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "processor/Identifiers.h"

namespace
{
// Counts bytes, not characters: an "é" stored as one code point counts as 2.
int utf8Length (const juce::String& text)
{
    return (int)text.getNumBytesAsUTF8();
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20)
            return true;
    return false;
}

// The bidirectional embeddings, overrides and isolates: they reorder what is shown, so that a name
// reads as another ("evil" U+202E "txt.exe" shows as "evilexe.txt").
bool hasBidiControl (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if ((*p >= 0x202a && *p <= 0x202e) || (*p >= 0x2066 && *p <= 0x2069))
            return true;
    return false;
}

// Adds a plain "s" for every count but 1, so 0 gives "0 characters". Only words with a regular
// plural fit.
juce::String plural (int count, const char* word)
{
    return juce::String (count) + " " + word + (count == 1 ? "" : "s");
}

// Compares exactly, so the caller must pass upper case.
bool isReservedDeviceName (const juce::String& upper)
{
    static const char* const reserved[] = { "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                            "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    for (auto* name : reserved)
        if (upper == name)
            return true;
    return false;
}

// These characters vanish without a space in their place: "a", a line break and "b" become "ab".
bool isDroppedFromOneLine (juce::juce_wchar c)
{
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}
} // namespace

// Leaves room for the extension, so that the name and extension together stay within
// nameLimitBytes.
int namerules::presetNameLimitBytes()
{
    return nameLimitBytes - utf8Length (ids::presetExtension);
}

// The first rule broken supplies the message. Trimming comes first, so a name of blanks alone
// counts as empty and blanks around a good name do no harm.
juce::String validatePresetName (const juce::String& name)
{
    auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "the name is empty.";

    if (trimmed.containsAnyOf ("/\\:*?\"<>|"))
        return "names cannot contain  / \\ : * ? \" < > |";

    auto limit = namerules::presetNameLimitBytes();
    if (utf8Length (trimmed) > limit)
        return "that name is too long (the limit is " + juce::String (limit) +
               " bytes - accented or emoji characters cost 2-4 bytes each).";

    if (hasControlCharacter (trimmed) || hasBidiControl (trimmed))
        return "names cannot contain control characters.";

    if (trimmed.startsWithChar ('.'))
        return "a leading dot makes a hidden file the browser cannot show.";

    if (trimmed.endsWithChar ('.'))
        return "names cannot end with a dot.";

    auto upper = trimmed.toUpperCase();
    // Windows reserves a device name with any extension too, so the part before the first dot is
    // tested as well: "con.txt" gives the stem "CON" and is refused, while "console" passes.
    auto stem = upper.upToFirstOccurrenceOf (".", false, false).trim();
    if (isReservedDeviceName (upper) || isReservedDeviceName (stem))
        return "that name is reserved on Windows.";

    // The browser hides the atomic writes' temporary files by name: a preset named like one would
    // vanish from it as soon as it was saved.
    if (isTempFileName (trimmed))
        return "a name ending in _temp and hex digits looks like a temporary file, which the browser hides.";

    return {};
}

// An empty File means that the name was refused; validatePresetName gives the reason.
juce::File presetFileForName (const juce::File& folder, const juce::String& name)
{
    if (validatePresetName (name).isNotEmpty())
        return {};
    return platform::childOf (folder, name.trim() + ids::presetExtension);
}

// Folders obey the preset rules in full, including the byte limit that sets room aside for an
// extension they do not carry.
juce::File folderForName (const juce::File& parent, const juce::String& name)
{
    if (validatePresetName (name).isNotEmpty())
        return {};
    return platform::childOf (parent, name.trim());
}

juce::String validateTag (const juce::String& tag)
{
    auto trimmed = tag.trim();
    if (trimmed.isEmpty())
        return "a tag cannot be empty.";
    if (trimmed.containsChar (','))
        return "a tag cannot contain a comma - the comma is what separates one tag from the next.";
    if (hasControlCharacter (trimmed))
        return "a tag cannot contain control characters.";
    if (trimmed.startsWithChar ('#'))
        return "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a tag "
               "that started with one could never be searched for.";
    // Tag length is counted in characters, unlike preset names, which are limited in bytes.
    if (auto excess = trimmed.length() - namerules::maxTagLength; excess > 0)
        return "that tag is " + plural (excess, "character") + " too long (the limit is " +
               juce::String (namerules::maxTagLength) + ").";
    return {};
}

// Empty text holds no tags and passes. The count is checked first, which also bounds the pairwise
// comparison below.
juce::String validateTags (const juce::String& text)
{
    auto tags = splitTags (text);
    if (tags.size() > namerules::maxTags)
        return "that is " + juce::String (tags.size()) + " tags; the limit is " +
               juce::String (namerules::maxTags) + ".";

    for (int i = 0; i < tags.size(); ++i)
    {
        if (auto message = validateTag (tags[i]); message.isNotEmpty())
            return message;
        // Compares each tag with those before it, so every pair is met once: "Warm, bass, warm"
        // fails at the third tag, against the first.
        for (int j = 0; j < i; ++j)
            if (tags[j].equalsIgnoreCase (tags[i]))
                return "\"" + tags[i] + "\" and \"" + tags[j] +
                       "\" are the same tag (case does not make two). Remove one.";
    }
    return {};
}

// Blank pieces are dropped, so "warm, ,bass," gives "warm" and "bass".
juce::StringArray splitTags (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", {});
    juce::StringArray tags;
    for (auto& piece : pieces)
        if (auto trimmed = piece.trim(); trimmed.isNotEmpty())
            tags.add (trimmed);
    return tags;
}

// Joining and splitting again trims the tags and drops blank ones. An entry that itself holds a
// comma comes out as two tags.
juce::String joinTags (const juce::StringArray& tags)
{
    return splitTags (tags.joinIntoString (",")).joinIntoString (", ");
}

// Only reports the excess, in characters of the trimmed text; nothing is shortened.
juce::String descriptionOverflowText (const juce::String& text)
{
    auto excess = text.trim().length() - namerules::descriptionShown;
    if (excess <= 0)
        return {};
    return "description is " + plural (excess, "character") + " over; the strip shows " +
           juce::String (namerules::descriptionShown) + ".";
}

juce::String sanitiseOneLineText (const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (auto c = p.getAndAdvance(); !isDroppedFromOneLine (c))
            kept += juce::String::charToString (c);

    // Trimmed after the dropping, because removing an invisible mark at either end can expose a
    // blank that stood behind it.
    kept = kept.trim();
    if (utf8Length (kept) <= namerules::oneLineLimitBytes)
        return kept;

    // Keep whole characters only: stop before the first one that would cross the limit.
    size_t bytes = 0;
    auto start = kept.getCharPointer();
    auto end = start;
    while (!end.isEmpty())
    {
        auto next = end;
        next.getAndAdvance();
        // The distance between the two pointers is the character's size in bytes. With one byte
        // left, a two-byte character is left out whole, never cut in half.
        auto size = (size_t)(next.getAddress() - end.getAddress());
        if (bytes + size > (size_t)namerules::oneLineLimitBytes)
            break;
        bytes += size;
        end = next;
    }
    return juce::String (start, end);
}
