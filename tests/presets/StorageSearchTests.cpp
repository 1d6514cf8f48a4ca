/*
 * Checks the text folding and term splitting used for preset search, and the counter that sorts a
 * folder's files into presets and others. The string tests compare results with literals whose
 * non-ASCII text is written as UTF-8 byte escapes. The counter tests build real files in a scratch
 * folder that deletes itself when it goes out of scope.
 */
#include "StorageTestsSupport.h"
#include "presets/SearchFolding.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
// Names the encoding explicitly, because a juce::String built straight from a char pointer expects
// plain ASCII.
juce::String utf8 (const char* text)
{
    return juce::CharPointer_UTF8 (text);
}
} // namespace

TEST (StorageSearch, Folding)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // A hex escape takes in every hex digit after it, so literals are split where one follows:
    // "\xb8" joined to "bing" would be read as \xb8b. Folding may also lengthen the text, as sharp
    // s becomes "ss".
    const Case cases[] = {
        { "\xc3\x86r\xc3\xb8sk\xc3\xb8"
          "bing Stra\xc3\x9f"
          "e",
          "aeroskobing strasse" },
        { "Caf\xc3\xa9\xe2\x80\x99s \xe2\x80\x93 Mix", "cafe's - mix" },
        { "\xc4\xb2ssel", "jssel" },
        { "2\xc3\x97"
          "3 \xc3\xb7 4",
          "2\xc3\x97"
          "3 \xc3\xb7 4" }, // multiplication and division signs stay
        { "\xc5\x92uvre \xc3\x9e\xc3\xbe", "oeuvre tt" },
        { "\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x9a",
          "\"quoted\" \xe2\x80\x9a" }, // the low single mark is not a quote here
        { "a\xe2\x80\x90"
          "b\xe2\x80\x95"
          "c\xe2\x88\x92"
          "d",
          "a-b-c-d" },
        { "no\xc2\xa0"
          "break\xe2\x80\x87"
          "figure\xe2\x80\xaf"
          "narrow",
          "no break figure narrow" },
        { "\xce\xa9\xce\x9c\xce\x95\xce\x93\xce\x91 \xd0\x96\xd0\x98\xd0\x92",
          "\xcf\x89\xce\xbc\xce\xb5\xce\xb3\xce\xb1 \xd0\xb6\xd0\xb8\xd0\xb2" },
        { "Emoji \xf0\x9f\x8e\xb8 OK", "emoji \xf0\x9f\x8e\xb8 ok" },
        { "\xc5\xbf\xc3\xbf\xc5\xb8", "syy" },
        { "ASCII #Tag_1!", "ascii #tag_1!" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        EXPECT_EQ (foldForSearch (utf8 (c.input)), utf8 (c.expected));
    }
}

TEST (StorageSearch, FoldingIgnoresTheProcessLocale)
{
    // A null locale only queries. The returned text may be overwritten by the next setlocale call,
    // hence the copy in saved.
    auto* previous = std::setlocale (LC_CTYPE, nullptr);
    juce::String saved (previous != nullptr ? previous : "C");
    std::setlocale (LC_CTYPE, "C");
    auto inC = foldForSearch (utf8 ("\xce\xa9 \xd0\x96 \xc3\x89"));
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale (LC_CTYPE, saved.toRawUTF8());
    EXPECT_EQ (inC, utf8 ("\xcf\x89 \xd0\xb6 e"));
}

TEST (StorageSearch, SplitTerms)
{
    // The bars expose the term boundaries: an empty term from the outer white space would show as
    // an extra bar.
    EXPECT_EQ (splitSearchTerms ("  Warm\t#Vocal\n").joinIntoString ("|"), "warm|#vocal");
    // A no-break space separates terms as well, and a repeated term is kept.
    EXPECT_EQ (splitSearchTerms (utf8 ("Caf\xc3\xa9\xc2\xa0"
                                       "Bar a a"))
                   .joinIntoString ("|"),
               "cafe|bar|a|a");
    EXPECT_TRUE (splitSearchTerms (" \r\n\t ").isEmpty());
}

TEST (StorageSearch, CountFolderContents)
{
    storagetest::BankScratch scratch;
    auto touch = [] (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        // ASSERT_TRUE leaves only this lambda, so after a failed write the test goes on and the
        // counts below fail too.
        ASSERT_TRUE (f.replaceWithText ("x"));
    };
    touch (scratch.file ("One.Z517Preset"));
    touch (scratch.file ("Sub/Two.Z517Preset"));
    touch (scratch.file ("Sub/Deeper/Three.z517preset")); // the extension matches in any case
    touch (scratch.file ("Sub/notes.txt"));
    touch (scratch.file ("Sub/.hidden"));
    touch (scratch.file (".HiddenFolder/Four.Z517Preset"));
    scratch.file ("Empty").createDirectory();

    // Three presets remain, since the one under the hidden folder is left out. The single other
    // file is notes.txt: neither the hidden file nor the empty folder counts.
    int presets = -1, others = -1;
    countFolderContents (scratch.folder, presets, others);
    EXPECT_EQ (presets, 3);
    EXPECT_EQ (others, 1);

    countFolderContents (scratch.file ("One.Z517Preset"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
    // Starting from 7 proves that a missing folder writes zeros and does not just leave the
    // previous results.
    presets = others = 7;
    countFolderContents (scratch.file ("missing"), presets, others);
    EXPECT_EQ (presets, 0);
    EXPECT_EQ (others, 0);
}

TEST (StorageSearch, CountFolderContentsDoesNotFollowLinks)
{
    storagetest::BankScratch scratch;
    ASSERT_TRUE (scratch.file ("A.Z517Preset").replaceWithText ("x"));
    // A link back to the folder itself would loop forever if followed.
    ASSERT_TRUE (scratch.folder.createSymbolicLink (scratch.file ("loop"), true));
    int presets = 0, others = 0;
    countFolderContents (scratch.folder, presets, others);
    // The link itself is counted neither as a preset nor as another file.
    EXPECT_EQ (presets, 1);
    EXPECT_EQ (others, 0);
}
