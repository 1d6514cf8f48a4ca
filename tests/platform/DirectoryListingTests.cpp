/*
 * Runs the folder listing and its name checks against real entries made in scratch folders. One
 * table of raw byte names drives two tests: the first feeds each name to the UTF-8 check and the
 * text conversion directly, the second creates a file for each one and compares what the listing
 * reports. A name added to the table is therefore covered both ways, provided the file system
 * accepts it. Raw names are made, renamed and unlinked through C calls, since their bytes must
 * reach the kernel unchanged.
 */
#include "platform/DirectoryListing.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
TEST (DirectoryListing, RegularFilesOnlyNeitherLinksNorFoldersNorFifos)
{
    testsupport::ScratchFolder scratch ("listing");
    const auto& folder = scratch.folder;
    folder.getChildFile ("plain.Z517Preset").replaceWithText ("x");
    folder.getChildFile (".hidden").replaceWithText ("x");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("plain.Z517Preset")
        .createSymbolicLink (folder.getChildFile ("link.Z517Preset"), true);
    folder.getChildFile ("sub").createSymbolicLink (folder.getChildFile ("folderlink"), true);
    // A FIFO stands for entries that are neither file, folder nor link; the test stops here if
    // none can be made, as the count at the end relies on it.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0644), 0);

    auto names = platform::regularFileNames (folder);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "plain.Z517Preset" }));
    EXPECT_TRUE (platform::regularFileNames (folder.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (platform::regularFileNames (juce::File()).isEmpty());

    const auto listing = platform::listFolder (folder);
    EXPECT_TRUE (listing.readable);
    // The flag tells a folder that cannot be read from one that is merely empty, which the name
    // list alone cannot.
    EXPECT_FALSE (platform::listFolder (folder.getChildFile ("missing")).readable);
    std::map<juce::String, platform::EntryKind> kinds;
    for (const auto& entry : listing.entries)
        kinds[entry.name] = entry.kind;
    EXPECT_EQ (kinds["sub"], platform::EntryKind::folder);
    EXPECT_EQ (kinds["link.Z517Preset"], platform::EntryKind::link);
    EXPECT_EQ (kinds["folderlink"], platform::EntryKind::link);
    EXPECT_EQ (kinds["pipe"], platform::EntryKind::other);
    // The lookups above would insert an absent key, so the total matters: four looked-up names
    // plus the plain file and the hidden one make six.
    EXPECT_EQ (kinds.size(), 6u);
}

// Names as other systems leave them (Latin-1, cp1252 and cp437 names from old archives, broken
// encoders), and the valid names that must keep working.
struct NameCase
{
    const char* what;
    std::string bytes;
    bool valid;
};

const std::vector<NameCase>& nameCases()
{
    // Hex escapes swallow every hex digit that follows, so a literal is split where the next
    // character is one, as with \x80 followed by b. Some cases sit on both sides of a limit: f4 8f
    // bf bf is the last code point, f4 90 80 80 would be the one after it.
    static const std::vector<NameCase> cases{
        { "Latin-1 byte 0x80 in a preset name",
          "\x42\x61\x73\x73\x20\x35\x30\x80\x20\x2d\x20\x61\x6e\x61\x6c\x6f\x67\x20\x77\x61\x72\x6d\x2e\x5a"
          "\x35"
          "\x31\x37\x50\x72\x65\x73\x65\x74",
          false },
        { "lone 0xC0", "a\xc0", false },
        { "lone 0xE0", "\xe0z", false },
        { "lone 0xF0", "z\xf0", false },
        { "overlong NUL",
          "a\xc0\x80"
          "b",
          false },
        { "overlong slash", "a\xe0\x80\xaf", false },
        { "truncated three bytes", "\xe2\x82", false },
        { "surrogate", "x\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
        { "0xFF", "\xff", false },
        { "ASCII", "Bass 50 - analog warm.Z517Preset", true },
        { "two-byte", "Caf\xc3\xa9", true },
        { "Latin-1 text that decodes", "\xc3\x83\xc2\xa9", true },
        { "three-byte", "\xe2\x82\xac 5", true },
        { "four-byte", "\xf0\x9f\x8e\xb9", true },
        { "U+FFFD", "\xef\xbf\xbd", true },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", true },
    };
    return cases;
}

TEST (DirectoryListing, NamesAreCheckedByteByByteBeforeTheyBecomeText)
{
    for (const auto& c : nameCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (platform::isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
        const auto text = platform::textFromSystemBytes (c.bytes.c_str());
        // Valid bytes must come back unchanged, U+FFFD included, so that character is no sign of a
        // failed decode. Failure is shown by empty text.
        if (c.valid)
            EXPECT_EQ (std::string (text.toRawUTF8()), c.bytes);
        else
            EXPECT_TRUE (text.isEmpty());
    }
    // The explicit length of 3 takes in the zero, where a call that measured the text would stop
    // after the a.
    EXPECT_FALSE (platform::isValidUtf8 ("a\0b", 3)) << "a zero byte";
}

TEST (DirectoryListing, InvalidNamesAreCountedAndLeftOutValidOnesListedAsTheyAre)
{
    testsupport::ScratchFolder scratch ("raw-names");
    const std::string folder = scratch.folder.getFullPathName().toStdString() + "/";
    int invalid = 0;
    std::vector<std::string> created;
    for (const auto& c : nameCases())
    {
        const auto path = folder + c.bytes;
        FILE* f = std::fopen (path.c_str(), "w");
        ASSERT_NE (f, nullptr) << c.what;
        std::fclose (f);
        created.push_back (path);
        invalid += c.valid ? 0 : 1;
    }
    const std::string hidden = folder + ".\x80hidden";
    std::fclose (std::fopen (hidden.c_str(), "w"));
    created.push_back (hidden);

    const auto listing = platform::listFolder (scratch.folder);
    EXPECT_EQ (listing.unusableNames, invalid) << "the hidden one is not counted";
    std::vector<std::string> listed;
    for (const auto& entry : listing.entries)
        listed.push_back (entry.name.toStdString());
    for (const auto& c : nameCases())
        EXPECT_EQ (std::count (listed.begin(), listed.end(), c.bytes), c.valid ? 1 : 0) << c.what;
    // The table has 18 names, 11 of them invalid, so 7 entries are expected; the hidden file must
    // add none.
    EXPECT_EQ (listed.size(), nameCases().size() - (size_t)invalid);

    // A change among the unusable names changes the hash.
    const auto before = listing.unusableNamesHash;
    // Swapping one invalid name for another keeps the count at 11, so only the hash can show the
    // change.
    ASSERT_EQ (std::rename ((folder + "\xff").c_str(), (folder + "\xfe").c_str()), 0);
    created.push_back (folder + "\xfe");
    EXPECT_NE (platform::listFolder (scratch.folder).unusableNamesHash, before);

    for (const auto& path : created)
        ::unlink (path.c_str()); // JUCE's own listing (ScratchFolder's clean-up) must not meet them
}

TEST (DirectoryListing, UnusableNameMessageTellsWhatToDo)
{
    EXPECT_EQ (platform::unusableNameMessage (1),
               "1 item in the bank has a name that is not valid text and is not listed: rename it in "
               "your file manager.");
    EXPECT_TRUE (platform::unusableNameMessage (3).startsWith ("3 items in the bank have names that are"));
}
} // namespace
