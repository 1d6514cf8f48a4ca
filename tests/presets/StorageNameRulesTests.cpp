/*
 * Runs tables of inputs through the storage name, tag, description and one-line text rules and
 * compares each result with the exact text expected. The validators answer with a message, and an
 * empty string means the input is accepted, so a change of wording breaks these tests as surely as
 * a change of rule. Inputs that break two rules at once pin the order of the checks. The length
 * cases sit on both sides of each limit and use multi-byte characters to tell byte limits from
 * character limits. The last test ties the name rules to the paths built from a name.
 */
#include "presets/NameRules.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
// These are compared whole, down to the double space in the forbidden-character text, so they must
// change together with the messages validatePresetName returns.
const char* const emptyName = "the name is empty.";
const char* const forbidden = "names cannot contain  / \\ : * ? \" < > |";
const char* const tooLong =
    "that name is too long (the limit is 231 bytes - accented or emoji characters cost 2-4 bytes each).";
const char* const control = "names cannot contain control characters.";
const char* const leadingDot = "a leading dot makes a hidden file the browser cannot show.";
const char* const trailingDot = "names cannot end with a dot.";
const char* const reserved = "that name is reserved on Windows.";
const char* const temporary =
    "a name ending in _temp and hex digits looks like a temporary file, which the browser hides.";

// Decodes the piece as UTF-8 on each pass, because juce::String's plain const char* constructor
// expects ASCII. The count is therefore in pieces, not bytes: "\xc3\xa9" repeated 115 times is 115
// characters and 230 bytes.
juce::String repeated (const char* piece, int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s += juce::String (juce::CharPointer_UTF8 (piece));
    return s;
}
} // namespace

TEST (StorageNameRules, PresetNames)
{
    struct Case
    {
        juce::String name;
        juce::String message;
    };
    // A literal is split after a hex escape when the next letter is itself a hex digit: "a\x01b"
    // in one piece would be read as the single escape \x01b. The device names match without regard
    // to case and on the part before the first dot, with spaces before that dot ignored, so "LPT9
    // .x" is refused while "Bass.con" passes. The temporary pattern needs text before _temp and
    // then one to eight lowercase hex digits at the very end: "Mix_tempdeadbeef" has eight and is
    // refused, "Vocal_temp123456789" has nine and passes.
    const Case cases[] = {
        { "", emptyName },
        { "   \t ", emptyName },
        { "  Lead  ", "" },
        { "Lead", "" },
        { "a/b", forbidden },
        { "a\\b", forbidden },
        { "a:b", forbidden },
        { "a*b", forbidden },
        { "a?b", forbidden },
        { "a\"b", forbidden },
        { "a<b", forbidden },
        { "a>b", forbidden },
        { "a|b", forbidden },
        { ".a:b", forbidden }, // forbidden characters come before the dot rule
        { repeated ("x", 231), "" },
        { repeated ("x", 232), tooLong },
        { repeated ("\xc3\xa9", 115), "" },      // 230 bytes
        { repeated ("\xc3\xa9", 116), tooLong }, // 232 bytes in 116 characters
        { repeated ("\xf0\x9f\x8e\xb9", 58), tooLong },
        { "a\x01"
          "b",
          control },
        { "line\nbreak", control },
        // Bidirectional controls make a name read as something else ("evil" RLO "exe.txt").
        { juce::CharPointer_UTF8 ("evil\xe2\x80\xae"
                                  "exe.txt"),
          control },
        { juce::CharPointer_UTF8 ("\xe2\x80\xaaLead"), control }, // U+202A
        { juce::CharPointer_UTF8 ("Le\xe2\x81\xa6"
                                  "ad"),
          control },                                               // U+2066
        { juce::CharPointer_UTF8 ("Lead\xe2\x81\xa9x"), control }, // U+2069
        { juce::CharPointer_UTF8 ("Lead\xe2\x80\xafx"), "" },      // U+202F, a narrow space
        { juce::CharPointer_UTF8 ("Lead\xe2\x81\xa5x"), "" },      // U+2065, unassigned
        { ".hidden", leadingDot },
        { "Lead .", trailingDot },
        { "Lead.", trailingDot },
        { "con", reserved },
        { "Con.Preset", reserved },
        { "aux", reserved },
        { "LPT9 .x", reserved },
        { "com1", reserved },
        { "NUL", reserved },
        { "CON1", "" },
        { "COM0", "" },
        { "CONSOLE", "" },
        { "Bass.con", "" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x80\x94 Vocal"), "" },
        // Named like the atomic writes' temporary files, a preset would be hidden once saved.
        { "Vocal_temp1", temporary },
        { " Bass_temp2b ", temporary },
        { "Mix_tempdeadbeef", temporary },
        { "con.x_temp1", reserved }, // the reserved rule comes first
        { "Vocal_temp", "" },
        { "Vocal_tempA", "" },
        { "Vocal_temp123456789", "" },
        { "_temp1", "" },
        { "Vocal_temp1 x", "" },
    };
    for (auto& c : cases)
    {
        // Escaping the newline and cutting at 40 characters keeps the trace on one short line,
        // even for the names of 231 characters and more.
        SCOPED_TRACE (c.name.replace ("\n", "\\n").substring (0, 40));
        EXPECT_EQ (validatePresetName (c.name), c.message);
    }
}

TEST (StorageNameRules, SingleTags)
{
    struct Case
    {
        juce::String tag;
        juce::String message;
    };
    // The length is counted after the outer spaces are set aside and in characters, so 24 two-byte
    // letters (48 bytes) still fit. The excess is the length minus 24, and the message changes
    // from singular to plural with it: 25 gives "1 character", 27 gives "3 characters".
    const Case cases[] = {
        { "", "a tag cannot be empty." },
        { "   ", "a tag cannot be empty." },
        { "warm", "" },
        { " warm ", "" },
        { "a,b", "a tag cannot contain a comma - the comma is what separates one tag from the next." },
        { "line\nfeed", "a tag cannot contain control characters." },
        { "#warm", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", so a "
                   "tag that started with one could never be searched for." },
        { repeated ("t", 24), "" },
        { repeated ("t", 25), "that tag is 1 character too long (the limit is 24)." },
        { repeated ("t", 27), "that tag is 3 characters too long (the limit is 24)." },
        { repeated ("\xc3\xa9", 24), "" }, // characters, not bytes
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.tag.replace ("\n", "\\n"));
        EXPECT_EQ (validateTag (c.tag), c.message);
    }
}

TEST (StorageNameRules, TagLists)
{
    // Yields t0 to t12, one tag over the limit of 12. They are all different, so the duplicate
    // rule cannot be what refuses the list.
    juce::StringArray thirteen;
    for (int i = 0; i < 13; ++i)
        thirteen.add ("t" + juce::String (i));

    struct Case
    {
        juce::String text;
        juce::String message;
    };
    // Blank entries are skipped here, although validateTag refuses a blank tag on its own, so a
    // list of nothing but commas is valid. A duplicate message names the later spelling first: "a,
    // b, A" reports "A" and then "a".
    const Case cases[] = {
        { "", "" },
        { "Warm, Vocal", "" },
        { " , ,, ", "" },
        { "a, b, A", "\"A\" and \"a\" are the same tag (case does not make two). Remove one." },
        { "x, Bright, y, bright",
          "\"bright\" and \"Bright\" are the same tag (case does not make two). Remove one." },
        { thirteen.joinIntoString (","), "that is 13 tags; the limit is 12." },
        { "#bad, " + thirteen.joinIntoString (","), "that is 14 tags; the limit is 12." }, // count first
        { "ok, #bad", "a tag cannot start with # - typing #warm in the search box means \"the tag warm\", so "
                      "a tag that started with one could never be searched for." },
        { "ok, " + repeated ("t", 26), "that tag is 2 characters too long (the limit is 24)." },
        { "ok, tab\there", "a tag cannot contain control characters." },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (validateTags (c.text), c.message);
    }
}

TEST (StorageNameRules, SplitAndJoinTags)
{
    // Joining the result with a bar shows where the tags were cut; joining with a comma would make
    // an unsplit list look right.
    EXPECT_EQ (splitTags (", Warm,,  Vocal ,").joinIntoString ("|"), "Warm|Vocal");
    // Splitting keeps repeats; refusing them is left to validateTags.
    EXPECT_EQ (splitTags ("a, a, b").joinIntoString ("|"), "a|a|b");
    EXPECT_TRUE (splitTags ("").isEmpty());
    // Joining trims each tag and drops blank ones, so no doubled comma or stray space ends up in
    // the text.
    EXPECT_EQ (joinTags ({ " Warm", "", "Vocal " }), "Warm, Vocal");
    EXPECT_EQ (joinTags ({ "Warm", "Vocal", "Bright" }), "Warm, Vocal, Bright");
    EXPECT_EQ (joinTags ({}), "");
}

TEST (StorageNameRules, DescriptionOverflow)
{
    EXPECT_EQ (descriptionOverflowText (repeated ("d", 200)), "");
    // The raw text is 204 characters long, but the outer spaces do not count towards the 200.
    EXPECT_EQ (descriptionOverflowText ("  " + repeated ("d", 200) + "  "), "");
    EXPECT_EQ (descriptionOverflowText (repeated ("d", 201)),
               "description is 1 character over; the strip shows 200.");
    EXPECT_EQ (descriptionOverflowText (repeated ("d", 205)),
               "description is 5 characters over; the strip shows 200.");
    // 400 bytes, yet no overflow: this limit is in characters.
    EXPECT_EQ (descriptionOverflowText (repeated ("\xc3\xa9", 200)), "");
}

TEST (StorageNameRules, OneLineText)
{
    struct Case
    {
        juce::String input;
        juce::String expected;
    };
    // Unwanted characters are removed without a space in their place, so "line\r\nbreak" becomes
    // "linebreak". Besides line breaks and tabs this covers DEL, U+0085, the byte order mark and
    // the direction marks U+061C, U+200E, U+202E, U+2066 and U+2069. Ordinary characters outside
    // ASCII, such as the dash and the accented letter, stay.
    const Case cases[] = {
        { juce::CharPointer_UTF8 ("Warm\xe2\x80\xae"
                                  "\tpad"),
          "Warmpad" },
        { "  line\r\nbreak  ", "linebreak" },
        { juce::CharPointer_UTF8 ("\xef\xbb\xbf"
                                  "bom"),
          "bom" },
        { juce::CharPointer_UTF8 ("a\xc2\x85"
                                  "b\xd8\x9c"
                                  "c\xe2\x80\x8e"
                                  "d\xe2\x81\xa6"
                                  "e\xe2\x81\xa9"
                                  "f\x7f"),
          "abcdef" },
        { juce::CharPointer_UTF8 ("\xe2\x80\x94 dash kept \xc3\xa9"),
          juce::CharPointer_UTF8 ("\xe2\x80\x94 dash kept \xc3\xa9") },
    };
    for (auto& c : cases)
        EXPECT_EQ (sanitiseOneLineText (c.input), c.expected);

    EXPECT_EQ (sanitiseOneLineText (repeated ("a", 2000)), repeated ("a", 1024));

    // 1022 one-byte characters, then a three-byte one that would end at byte 1025.
    auto text = repeated ("a", 1022) + juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")) + "tail";
    // The cut falls before the character that does not fit, leaving two bytes unused. Splitting it
    // would leave broken UTF-8, and skipping it to go on with "tail" would change the text.
    auto cut = sanitiseOneLineText (text);
    EXPECT_EQ (cut, repeated ("a", 1022));
    EXPECT_LE (cut.getNumBytesAsUTF8(), 1024u);

    // 1021 + 3 = 1024: a character that ends exactly on the limit is kept, and "tail" is dropped.
    auto exact = repeated ("a", 1021) + juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")) + "tail";
    EXPECT_EQ (sanitiseOneLineText (exact).getNumBytesAsUTF8(), 1024u);
}

TEST (StorageNameRules, FileNamesComeFromTheTrimmedValidName)
{
    // The results are compared as path strings, so the test needs no such folder on disk.
    auto folder = juce::File ("/bank/Strings");
    struct Case
    {
        const char* name;
        const char* preset; // empty: refused
        const char* folderName;
    };
    // A refused name gives an empty File, whose full path is the empty string, from both
    // functions. The tilde names matter because JUCE treats a path starting with ~ as absolute on
    // POSIX systems, which would lead out of the given folder.
    const Case cases[] = {
        { "  Lead  ", "/bank/Strings/Lead.Z517Preset", "/bank/Strings/Lead" },
        { "~", "/bank/Strings/~.Z517Preset", "/bank/Strings/~" }, // not the home folder
        { "~root", "/bank/Strings/~root.Z517Preset", "/bank/Strings/~root" },
        { "..x", "", "" },
        { "a/b", "", "" },
        { "con", "", "" },
        { "", "", "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (presetFileForName (folder, c.name).getFullPathName(), juce::String (c.preset));
        EXPECT_EQ (folderForName (folder, c.name).getFullPathName(), juce::String (c.folderName));
    }
    // Kept out of the table because its names are plain const char*, which juce::String would not
    // decode as UTF-8.
    EXPECT_EQ (folderForName (folder, juce::CharPointer_UTF8 ("evil\xe2\x80\xae"
                                                              "exe")),
               juce::File())
        << "a folder name with a bidirectional override";
}
