/*
 * Checks file operations against real files: telling path kinds apart, renaming, locking, capped
 * reads, new writes, moving to the trash and opening documents. Tests act through platform:: and
 * then look at the disk itself, so a result that claims success is not enough. The trash is chosen
 * from the process environment, which two scope objects redirect and later restore; one of them
 * must be alive before moveToTrash is called. The last fixture adds a mounted tmpfs, because the
 * choice of trash and the way an item travels both change between file systems.
 */
#include "platform/FileServices.h"
#include "support/FileSizeLimit.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using platform::PathKind;

namespace
{
// Keeps the permission, set-id and sticky bits and drops the file type. The struct starts zeroed,
// so a stat that fails reads as mode 0; links are followed.
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// Points the trash at a scratch folder for the test's lifetime, so no test reaches the real trash.
struct ScratchTrash
{
    ScratchTrash()
    {
        auto* previous = std::getenv ("Z517_TRASH_DIR");
        saved = previous != nullptr ? previous : "";
        // An unset variable and an empty one both leave saved empty, so this flag decides between
        // setting and unsetting afterwards.
        hadValue = previous != nullptr;
        ::setenv ("Z517_TRASH_DIR", trash.getFullPathName().toRawUTF8(), 1);
    }
    ~ScratchTrash()
    {
        if (hadValue)
            ::setenv ("Z517_TRASH_DIR", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("Z517_TRASH_DIR");
    }
    testsupport::ScratchFolder scratch{ "trash" };
    // Built from scratch, so it must stay declared after it; both are ready before the constructor
    // body reads the path. Only the path is made here, which leaves creating the folder to
    // moveToTrash.
    juce::File trash = scratch.folder.getChildFile ("Trash");
    juce::String saved;
    bool hadValue = false;
};

// Returns the raw value, still percent-escaped. Cutting at the first equals sign keeps later ones
// in the value, and the marker text tells a missing key from an empty value.
juce::String infoLine (const juce::File& infoFile, const juce::String& key)
{
    juce::StringArray lines;
    infoFile.readLines (lines);
    for (auto& line : lines)
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    return "<absent>";
}
} // namespace

TEST (FileServices, PathKinds)
{
    testsupport::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    auto fifo = scratch.folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    auto link = scratch.folder.getChildFile ("link");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    EXPECT_EQ (platform::pathKind (file), PathKind::regularFile);
    // A link is judged by what it points to here, unlike in the folder listing, where it is a kind
    // of its own.
    EXPECT_EQ (platform::pathKind (link), PathKind::regularFile);
    EXPECT_EQ (platform::pathKind (scratch.folder), PathKind::folder);
    EXPECT_EQ (platform::pathKind (fifo), PathKind::other);
    EXPECT_EQ (platform::pathKind (juce::File ("/dev/null")), PathKind::other);
    EXPECT_EQ (platform::pathKind (scratch.folder.getChildFile ("missing")), PathKind::missing);
    EXPECT_EQ (platform::pathKind ({}), PathKind::missing);
    EXPECT_TRUE (fifo.existsAsFile()); // what JUCE says, and why the storage layer asks here instead
}

TEST (FileServices, ChildOfJoinsByText)
{
    auto folder = juce::File ("/bank/Strings");
    struct Case
    {
        const char* name;
        const char* path; // empty: refused
    };
    // JUCE's getChildFile takes a leading tilde or slash as an absolute path and resolves dots, so
    // such names would leave the folder. Here a name is plain text: only the empty name, the exact
    // names . and .., and names with a slash give an empty File; three dots are an ordinary name.
    const Case cases[] = {
        { "Pad.Z517Preset", "/bank/Strings/Pad.Z517Preset" },
        { "~", "/bank/Strings/~" },
        { "~root", "/bank/Strings/~root" },
        { "...", "/bank/Strings/..." },
        { "back\\slash", "/bank/Strings/back\\slash" },
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "a/b", "" },
        { "/etc", "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (platform::childOf (folder, c.name).getFullPathName(), juce::String (c.path));
    }
    EXPECT_EQ (platform::childOf ({}, "x"), juce::File());
    EXPECT_EQ (platform::childOf (juce::File ("/"), "x").getFullPathName(), "/x");
}

TEST (FileServices, ModificationTimesHaveMilliseconds)
{
    testsupport::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // The values ending in 999 and 1000 lie on either side of a full second, where rounding or a
    // wrong split into seconds and nanoseconds would show. The last value is one day and one
    // millisecond after the epoch.
    for (uint64_t ms : { 1700000000123ull, 1700000000999ull, 1700000001000ull, 86400001ull })
    {
        SCOPED_TRACE (ms);
        ASSERT_TRUE (platform::setModificationTimeMs (file, ms));
        EXPECT_EQ (platform::modificationTimeMs (file), ms);
    }
    ASSERT_TRUE (platform::setModificationTimeMs (file, 1700000000123ull));
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds(), 1700000000000); // JUCE drops them
    EXPECT_EQ (platform::modificationTimeMs (scratch.folder.getChildFile ("missing")), 0u);
    EXPECT_FALSE (platform::setModificationTimeMs (scratch.folder.getChildFile ("missing"), 1));
    EXPECT_EQ (platform::sizeOnDisk (file), 1);
    EXPECT_EQ (platform::sizeOnDisk (scratch.folder.getChildFile ("missing")), -1);
}

TEST (FileServices, RenameWithoutReplacing)
{
    testsupport::ScratchFolder scratch;
    auto a = scratch.folder.getChildFile ("Lead");
    // Names differing only in case must be two files, so the test needs a case-sensitive file
    // system.
    auto b = scratch.folder.getChildFile ("lead");
    ASSERT_TRUE (a.replaceWithText ("upper"));
    ASSERT_TRUE (b.replaceWithText ("lower"));

    auto refused = platform::renameWithoutReplacing (a, b);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("exists")) << refused.getErrorMessage();
    EXPECT_EQ (a.loadFileAsString(), "upper");
    EXPECT_EQ (b.loadFileAsString(), "lower");

    auto folder = scratch.folder.getChildFile ("Folder");
    folder.createDirectory();
    EXPECT_TRUE (platform::renameWithoutReplacing (a, folder).failed());
    EXPECT_TRUE (platform::renameWithoutReplacing (folder, scratch.folder.getChildFile ("Renamed")).wasOk());
    EXPECT_TRUE (scratch.folder.getChildFile ("Renamed").isDirectory());

    auto c = scratch.folder.getChildFile ("LEAD");
    EXPECT_TRUE (platform::renameWithoutReplacing (a, c).wasOk());
    EXPECT_EQ (c.loadFileAsString(), "upper");
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (platform::renameWithoutReplacing (a, c).failed()); // the source is gone
    EXPECT_TRUE (platform::renameWithoutReplacing ({}, c).failed());
}

TEST (FileServices, ReplaceFileWith)
{
    testsupport::ScratchFolder scratch;
    auto target = scratch.folder.getChildFile ("target");
    auto source = scratch.folder.getChildFile ("source");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (source.replaceWithText ("new"));
    // The target comes first. On success the source takes its place and its own name is gone,
    // which sets up the failing call below.
    EXPECT_TRUE (platform::replaceFileWith (target, source).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (source.exists());
    EXPECT_TRUE (platform::replaceFileWith (target, source).failed());
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST (FileServices, LockIsTheOwnerWriteBit)
{
    testsupport::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ::chmod (file.getFullPathName().toRawUTF8(), 0640);

    EXPECT_FALSE (platform::isLocked (file));
    ASSERT_TRUE (platform::setLocked (file, true).wasOk());
    EXPECT_TRUE (platform::isLocked (file));
    // Locking clears 0200 only: 0640 becomes 0440, and unlocking adds it back.
    EXPECT_EQ (modeOf (file), 0440u);

    ASSERT_TRUE (platform::setLocked (file, false).wasOk());
    EXPECT_FALSE (platform::isLocked (file));
    EXPECT_EQ (modeOf (file), 0640u); // only the owner's bit comes back, never 0666

    ::chmod (file.getFullPathName().toRawUTF8(), 0444);
    ASSERT_TRUE (platform::setLocked (file, false).wasOk());
    // Unlocking a file that was read-only for everyone gives 0444 plus 0200, so group and others
    // gain nothing.
    EXPECT_EQ (modeOf (file), 0644u);

    EXPECT_FALSE (platform::isLocked (scratch.folder.getChildFile ("missing")));
    EXPECT_TRUE (platform::setLocked (scratch.folder.getChildFile ("missing"), true).failed());
}

TEST (FileServices, ReadRegularFileRefusesWhatIsNotOne)
{
    testsupport::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    juce::MemoryBlock block;
    // The cap is inclusive: ten bytes pass with a cap of 10 and fail with 9.
    ASSERT_TRUE (platform::readRegularFile (file, block, 10).wasOk());
    EXPECT_EQ (block.toString(), "0123456789");

    // Passed to every failing call below, to show that the output block is changed only on
    // success.
    juce::MemoryBlock untouched ("keep", 4);
    EXPECT_TRUE (platform::readRegularFile (file, untouched, 9).failed()); // over the cap
    EXPECT_EQ (untouched.toString(), "keep");

    auto fifo = scratch.folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a plain open would hang
    // the test here.
    EXPECT_TRUE (platform::readRegularFile (fifo, untouched, 100).failed()); // returns at once
    EXPECT_TRUE (platform::readRegularFile (juce::File ("/dev/zero"), untouched, 100).failed());
    EXPECT_TRUE (platform::readRegularFile (scratch.folder, untouched, 100).failed());
    EXPECT_TRUE (
        platform::readRegularFile (scratch.folder.getChildFile ("missing"), untouched, 100).failed());
    EXPECT_EQ (untouched.toString(), "keep");

    auto empty = scratch.folder.getChildFile ("empty");
    ASSERT_TRUE (empty.create().wasOk());
    // An empty file is a success, and the ten bytes that block held before must be gone rather
    // than kept or added to.
    EXPECT_TRUE (platform::readRegularFile (empty, block, 100).wasOk());
    EXPECT_EQ (block.getSize(), 0u);
}

TEST (FileServices, WriteNewFileDurably)
{
    testsupport::ScratchFolder scratch;
    auto file = scratch.folder.getChildFile ("new");
    ASSERT_TRUE (platform::writeNewFileDurably (file, "abc", 3).wasOk());
    EXPECT_EQ (file.loadFileAsString(), "abc");

    // An existing file is never touched.
    EXPECT_TRUE (platform::writeNewFileDurably (file, "xyz!", 4).failed());
    EXPECT_EQ (file.loadFileAsString(), "abc");

    auto model = scratch.folder.getChildFile ("model");
    ASSERT_TRUE (model.replaceWithText ("m"));
    ::chmod (model.getFullPathName().toRawUTF8(), 06640); // set-id bits are never copied
    auto copy = scratch.folder.getChildFile ("copy");
    // The fourth argument lends its permissions to the new file: 06640 without the set-id bits is
    // 0640.
    ASSERT_TRUE (platform::writeNewFileDurably (copy, "c", 1, model).wasOk());
    EXPECT_EQ (modeOf (copy), 0640u);

    // A write that the kernel stops halfway removes the new file again.
    juce::MemoryBlock big (5000, true);
    auto limited = scratch.folder.getChildFile ("limited");
    // Declared outside the block so the size limit is lifted before the outcome is checked and
    // anything else gets written.
    auto result = juce::Result::ok();
    {
        testsupport::FileSizeLimit limit (1000);
        ASSERT_TRUE (limit.isActive());
        // Asks for 5000 bytes where 1000 are allowed, so the write stops after the file has been
        // created.
        result = platform::writeNewFileDurably (limited, big.getData(), big.getSize());
    }
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (limited.exists());
}

TEST (FileServices, TrashFolderFollowsTheEnvironment)
{
    ScratchTrash scope;
    EXPECT_EQ (platform::homeTrashFolder(), scope.trash);
}

TEST (FileServices, MoveToTrashWritesTrashInfo)
{
    ScratchTrash scope;
    testsupport::ScratchFolder scratch{ "bank" };
    auto folder = scratch.folder.getChildFile ("Sub Folder");
    // The name mixes a two-byte character, a space and a percent sign, the three things the Path
    // escaping below has to handle.
    auto file = folder.getChildFile (juce::CharPointer_UTF8 ("Caf\xc3\xa9 100%.Z517Preset"));
    folder.createDirectory();
    ASSERT_TRUE (file.replaceWithText ("preset"));

    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    EXPECT_FALSE (file.exists());
    auto trashed = scope.trash.getChildFile ("files").getChildFile (file.getFileName());
    EXPECT_EQ (trashed.loadFileAsString(), "preset");
    auto info = scope.trash.getChildFile ("info").getChildFile (file.getFileName() + ".trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    juce::StringArray lines;
    info.readLines (lines);
    EXPECT_EQ (lines[0], "[Trash Info]");
    // Only spaces are replaced, so the comparison holds while the rest of the scratch path needs
    // no escaping.
    auto escapedFolder = folder.getFullPathName().replace (" ", "%20");
    // Escaping works on UTF-8 bytes: the accented e is C3 A9 and gives %C3%A9, the space gives %20
    // and the percent sign itself %25.
    EXPECT_EQ (infoLine (info, "Path"), escapedFolder + "/Caf%C3%A9%20100%25.Z517Preset");
    auto date = infoLine (info, "DeletionDate");
    // Ten characters of date, a T and eight of time make 19, as in YYYY-MM-DDThh:mm:ss, with no
    // zone.
    EXPECT_EQ (date.length(), 19);
    EXPECT_TRUE (date.substring (0, 4).containsOnly ("0123456789") && date[4] == '-' && date[10] == 'T' &&
                 date[13] == ':')
        << date;
    EXPECT_EQ (modeOf (scope.trash.getChildFile ("files")), 0700u);

    // A second item of the same name takes another name; nothing in the trash is replaced.
    ASSERT_TRUE (file.replaceWithText ("second"));
    // The files folder already has this name, so the item gets the suffix .2, and its record must
    // take the same suffix to stay paired.
    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    EXPECT_EQ (trashed.loadFileAsString(), "preset");
    auto second = scope.trash.getChildFile ("files").getChildFile (file.getFileName() + ".2");
    EXPECT_EQ (second.loadFileAsString(), "second");
    EXPECT_TRUE (
        scope.trash.getChildFile ("info").getChildFile (file.getFileName() + ".2.trashinfo").existsAsFile());

    // Folders go whole.
    folder.getChildFile ("inner.txt").replaceWithText ("i");
    ASSERT_TRUE (platform::moveToTrash (folder).wasOk());
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (scope.trash.getChildFile ("files/Sub Folder/inner.txt").existsAsFile());

    EXPECT_TRUE (platform::moveToTrash (folder).failed()); // gone already

    // A name with a leading "~" lands in the trash, not in a home folder.
    auto tilde = platform::childOf (scratch.folder, "~root");
    ASSERT_TRUE (tilde.replaceWithText ("t"));
    ASSERT_TRUE (platform::moveToTrash (tilde).wasOk());
    // The lookups go through childOf too, as getChildFile would read ~root as a home folder and
    // check the wrong place.
    EXPECT_EQ (scope.trash.getFullPathName() + "/files/~root",
               platform::childOf (scope.trash.getChildFile ("files"), "~root").getFullPathName());
    EXPECT_EQ (platform::childOf (scope.trash.getChildFile ("files"), "~root").loadFileAsString(), "t");
    EXPECT_TRUE (platform::childOf (scope.trash.getChildFile ("info"), "~root.trashinfo").existsAsFile());
}

TEST (FileServices, MoveToTrashFailureLeavesTheItem)
{
    ScratchTrash scope;
    testsupport::ScratchFolder scratch{ "bank" };
    auto file = scratch.folder.getChildFile ("Keep.Z517Preset");
    ASSERT_TRUE (file.replaceWithText ("keep"));
    // The trash cannot be made: a file stands where its folder should be.
    scope.trash.getParentDirectory().createDirectory();
    ASSERT_TRUE (scope.trash.replaceWithText ("not a folder"));
    EXPECT_TRUE (platform::moveToTrash (file).failed());
    EXPECT_EQ (file.loadFileAsString(), "keep");
}

TEST (FileServices, OpenDocumentPassesThePathAsOneArgument)
{
    testsupport::ScratchFolder scratch{ "open" };
    auto record = scratch.folder.getChildFile ("arguments");
    auto script = scratch.folder.getChildFile ("opener.sh");
    // The script prints each argument in brackets on its own line, so a split path would show as
    // several lines. It writes to a .part file and renames it, so the record appears only once
    // complete.
    ASSERT_TRUE (script.replaceWithText (
        "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + record.getFullPathName() +
            ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
        false, false, "\n"));
    ::chmod (script.getFullPathName().toRawUTF8(), 0755);

    // Quotes, a command substitution, backticks, a semicolon and an ampersand: if a shell read
    // this path, it would be split or would create the file pwned.
    auto document = scratch.folder.getChildFile ("it's \"a\" $(touch pwned); `x` & y.pdf");
    ASSERT_TRUE (document.replaceWithText ("pdf"));

    platform::setDocumentOpenerProgram (script.getFullPathName());
    auto result = platform::openDocument (document);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // Wait for the child to finish writing (it renames its output into place when done).
    for (int i = 0; i < 1000 && !record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    platform::setDocumentOpenerProgram ({});
    // The loop gives up after 1000 sleeps of 10 ms, about ten seconds, so a child that never ran
    // fails here instead of hanging.
    ASSERT_TRUE (record.existsAsFile());
    EXPECT_EQ (record.loadFileAsString(), "[" + document.getFullPathName() + "]\n");
    EXPECT_FALSE (scratch.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (FileServices, OpenDocumentFailures)
{
    testsupport::ScratchFolder scratch{ "open" };
    auto document = scratch.folder.getChildFile ("doc.pdf");
    EXPECT_TRUE (platform::openDocument (document).failed()); // missing document
    ASSERT_TRUE (document.replaceWithText ("pdf"));
    platform::setDocumentOpenerProgram ("z517-no-such-opener");
    // The missing program has to be reported by this call itself, though the opener runs as a
    // separate process.
    auto result = platform::openDocument (document);
    platform::setDocumentOpenerProgram ({});
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("not installed"));
}

TEST (FileServices, MoveToTrashThroughALinkedFolder)
{
    // Dotfile managers link ~/.local (or the trash itself) to another folder.
    ScratchTrash scope;
    testsupport::ScratchFolder scratch{ "bank" };
    auto realData = scope.scratch.folder.getChildFile ("real-data");
    ASSERT_TRUE (realData.getChildFile ("Trash").createDirectory());
    ASSERT_TRUE (realData.getChildFile ("Trash").createSymbolicLink (scope.trash, true));

    auto file = scratch.folder.getChildFile ("Lead.Z517Preset");
    ASSERT_TRUE (file.replaceWithText ("preset"));
    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    EXPECT_FALSE (file.exists());
    // Reading by the real path shows the link was followed, not replaced by a new folder.
    EXPECT_EQ (realData.getChildFile ("Trash/files/Lead.Z517Preset").loadFileAsString(), "preset");
    EXPECT_TRUE (realData.getChildFile ("Trash/info/Lead.Z517Preset.trashinfo").existsAsFile());
}

namespace
{
// A name of exactly `bytes` bytes ending in ".Z517Preset", with a two-byte character where a cut at
// a byte count would split it.
juce::String longPresetName (int bytes)
{
    juce::String stem;
    // The suffix takes 11 bytes. For 250 bytes the stem has 239: 119 two-byte characters make 238
    // and one x fills the rest.
    const int stemBytes = bytes - 11;
    while ((int)stem.getNumBytesAsUTF8() + 2 <= stemBytes)
        stem += juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    while ((int)stem.getNumBytesAsUTF8() < stemBytes)
        stem += "x";
    return stem + ".Z517Preset";
}

TEST (FileServices, LongNamesMadeByOtherProgramsGoToTheTrash)
{
    ScratchTrash scope;
    testsupport::ScratchFolder scratch{ "bank" };
    // With .2 (2 bytes) and .trashinfo (10), a 243-byte name makes exactly 255, the NAME_MAX
    // limit. At 250 even .trashinfo alone gives 260, so the name used in the trash has to be
    // shortened, without cutting a character in half.
    for (const int bytes : { 231, 243, 250, 255 })
    {
        SCOPED_TRACE (bytes);
        const auto name = longPresetName (bytes);
        ASSERT_EQ ((int)name.getNumBytesAsUTF8(), bytes);
        const auto file = scratch.folder.getChildFile (name);
        juce::StringArray trashed;
        for (int copy = 0; copy < 2; ++copy)
        {
            // Written in place: JUCE's replaceWithText needs a longer temporary name.
            {
                juce::FileOutputStream out (file);
                ASSERT_TRUE (out.openedOk());
                out.writeText ("copy " + juce::String (copy), false, false, nullptr);
            }
            const auto result = platform::moveToTrash (file);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_FALSE (file.exists());
        }
        // Two items, each with its record naming the original path, every name within NAME_MAX.
        for (const auto& info :
             scope.trash.getChildFile ("info").findChildFiles (juce::File::findFiles, false))
        {
            EXPECT_LE ((int)info.getFileName().getNumBytesAsUTF8(), 255);
            // Stripping .trashinfo gives the item's name in the files folder, whatever shortening
            // was applied, so the pairing is checked without knowing the scheme.
            const auto item = scope.trash.getChildFile ("files").getChildFile (
                info.getFileName().upToLastOccurrenceOf (".trashinfo", false, false));
            ASSERT_TRUE (item.existsAsFile()) << item.getFullPathName();
            trashed.add (item.loadFileAsString());
            // The name in the trash may be cut, but Path must still hold the full original for
            // restoring.
            EXPECT_EQ (juce::URL::removeEscapeChars (infoLine (info, "Path")), file.getFullPathName());
            info.deleteFile();
            item.deleteFile();
        }
        trashed.sort (false);
        EXPECT_EQ (trashed, juce::StringArray ({ "copy 0", "copy 1" }));
    }
}
} // namespace

namespace
{
// The real trash rules, without Z517_TRASH_DIR: HOME and XDG_DATA_HOME point into a scratch folder
// for the test's lifetime.
struct ScratchHome
{
    ScratchHome()
    {
        for (const auto* name : { "Z517_TRASH_DIR", "HOME", "XDG_DATA_HOME" })
        {
            const auto* value = std::getenv (name);
            // Copied before any change, since setenv may invalidate the pointer getenv returned;
            // nullopt records a variable that was not set.
            saved.push_back ({ name, value != nullptr ? std::optional<std::string> (value) : std::nullopt });
        }
        ::unsetenv ("Z517_TRASH_DIR");
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }
    ~ScratchHome()
    {
        for (const auto& [name, value] : saved)
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
    }
    testsupport::ScratchFolder scratch{ "home" };
    // Not created here, so the home folder and the path below it have to be made by the move.
    juce::File home = scratch.folder.getChildFile ("user");
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Decodes the escapes so tests can compare with a plain path; without a record the result is the
// absent marker, which matches no full path.
juce::String infoPathOf (const juce::File& trash, const juce::String& name)
{
    return juce::URL::removeEscapeChars (
        infoLine (trash.getChildFile ("info").getChildFile (name + ".trashinfo"), "Path"));
}

TEST (FileServicesTrash, HomeTrashFromXdgDataHomeOrHome)
{
    ScratchHome scope;
    testsupport::ScratchFolder bank{ "bank" };
    const auto file = bank.folder.getChildFile ("Lead.Z517Preset");

    // ~/.local/share/Trash without XDG_DATA_HOME, made when missing.
    ASSERT_TRUE (file.replaceWithText ("one"));
    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    const auto homeTrash = scope.home.getChildFile (".local/share/Trash");
    EXPECT_EQ (platform::homeTrashFolder(), homeTrash);
    EXPECT_EQ (homeTrash.getChildFile ("files/Lead.Z517Preset").loadFileAsString(), "one");
    EXPECT_EQ (infoPathOf (homeTrash, "Lead.Z517Preset"), file.getFullPathName());

    // $XDG_DATA_HOME/Trash when it is set.
    const auto dataHome = scope.scratch.folder.getChildFile ("data");
    ::setenv ("XDG_DATA_HOME", dataHome.getFullPathName().toRawUTF8(), 1);
    ASSERT_TRUE (file.replaceWithText ("two"));
    // The variable changed within one process, so the trash must be worked out anew for this call.
    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    EXPECT_EQ (dataHome.getChildFile ("Trash/files/Lead.Z517Preset").loadFileAsString(), "two");
    EXPECT_FALSE (file.exists());
}

// A tmpfs mounted for the test: another file system than the home trash.
struct SecondFileSystem : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (mountPoint.createDirectory());
        if (::mount ("z517-test", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror (errno)
                         << "): needs root or CAP_SYS_ADMIN";
        // Set only after the mount worked: TearDown also runs after a skip, and must not unmount
        // then.
        mounted = true;
        // The bank root is a link into the other file system, as banks kept on another disk are.
        ASSERT_TRUE (realBank.createDirectory());
        // The real bank has to be made after mounting, as the mount hides what the folder held
        // before. The link lies outside it, so its own parent is on the first file system.
        ASSERT_TRUE (realBank.createSymbolicLink (linkedBank, true));
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the scratch clean-up finds no mount.
        // MNT_DETACH works even while something still holds the file system open.
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    // Writes through the link, so the paths under test are spelled on one file system while their
    // data lies on the other. EXPECT is used because ASSERT cannot return from a function with a
    // value.
    juce::File preset (const juce::String& name, const juce::String& text)
    {
        const auto file = linkedBank.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    ScratchHome home;
    testsupport::ScratchFolder scratch{ "mounts" };
    juce::File mountPoint = scratch.folder.getChildFile ("disk");
    // Two levels below the mount, so a trash at the top directory and one inside or beside the
    // bank can be told apart.
    juce::File realBank = mountPoint.getChildFile ("Banks/Presets");
    juce::File linkedBank = scratch.folder.getChildFile ("Presets");
    bool mounted = false;
    const juce::String uid{ (int)::getuid() };
};

TEST_F (SecondFileSystem, ItemsGoToTheTopDirectoryTrashNeverIntoTheBank)
{
    const auto file = preset ("Lead.Z517Preset", "lead");
    ASSERT_TRUE (platform::moveToTrash (file).wasOk());
    const auto trash = mountPoint.getChildFile (".Trash-" + uid);
    EXPECT_EQ (trash.getChildFile ("files/Lead.Z517Preset").loadFileAsString(), "lead");
    // The record keeps the path as the caller spelled it, through the link, not the resolved one.
    EXPECT_EQ (infoPathOf (trash, "Lead.Z517Preset"), file.getFullPathName());
    EXPECT_FALSE (realBank.getChildFile (".Trash-" + uid).exists()) << "no trash inside the bank";
    EXPECT_FALSE (file.exists());

    // A sticky shared $topdir/.Trash is used first, with a folder per user.
    const auto shared = mountPoint.getChildFile (".Trash");
    ASSERT_TRUE (shared.createDirectory());
    // An explicit chmod, since the umask limits the mode of a new folder. The leading 1 is the
    // sticky bit, which stops users from renaming or removing each other's entries.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto second = preset ("Pad.Z517Preset", "pad");
    ASSERT_TRUE (platform::moveToTrash (second).wasOk());
    EXPECT_EQ (shared.getChildFile (uid + "/files/Pad.Z517Preset").loadFileAsString(), "pad");

    // Not sticky (anyone could swap it): the per-user .Trash-$uid again.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0777), 0);
    const auto third = preset ("Keys.Z517Preset", "keys");
    ASSERT_TRUE (platform::moveToTrash (third).wasOk());
    EXPECT_EQ (trash.getChildFile ("files/Keys.Z517Preset").loadFileAsString(), "keys");
}

TEST_F (SecondFileSystem, WithoutATrashThereItemsAreCopiedIntoTheHomeTrash)
{
    // Both top-directory trashes unusable: a file in the way of .Trash-$uid, a link as .Trash.
    ASSERT_TRUE (mountPoint.getChildFile (".Trash-" + uid).replaceWithText ("not a folder"));
    // The link leads to an existing folder, so it is refused for being a link, not for leading
    // nowhere.
    ASSERT_TRUE (scratch.folder.createSymbolicLink (mountPoint.getChildFile (".Trash"), true));

    const auto file = preset ("Lead.Z517Preset", "lead");
    const auto folder = linkedBank.getChildFile ("Drums");
    ASSERT_TRUE (folder.getChildFile ("Kits").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Kits/Kick.Z517Preset").replaceWithText ("kick"));
    ASSERT_TRUE (folder.getChildFile ("Snare.Z517Preset").replaceWithText ("snare"));

    // A rename cannot cross file systems, so each item is copied and then removed; the nested
    // folder shows the copy goes all the way down.
    for (const auto& item : { file, folder })
    {
        const auto result = platform::moveToTrash (item);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (item.exists());
        EXPECT_EQ (infoPathOf (platform::homeTrashFolder(), item.getFileName()), item.getFullPathName());
    }
    const auto files = platform::homeTrashFolder().getChildFile ("files");
    EXPECT_EQ (files.getChildFile ("Lead.Z517Preset").loadFileAsString(), "lead");
    EXPECT_EQ (files.getChildFile ("Drums/Kits/Kick.Z517Preset").loadFileAsString(), "kick");
    EXPECT_EQ (files.getChildFile ("Drums/Snare.Z517Preset").loadFileAsString(), "snare");

    // A folder holding a name that is not valid text cannot be copied by name: it stays whole.
    const auto odd = linkedBank.getChildFile ("Odd");
    ASSERT_TRUE (odd.createDirectory());
    // Built as raw bytes, as the lone E9 is not valid UTF-8 and could not be relied on to survive
    // as a juce::String.
    const auto raw = odd.getFullPathName().toStdString() + "/Caf\xe9.Z517Preset";
    std::fclose (std::fopen (raw.c_str(), "w"));
    EXPECT_TRUE (platform::moveToTrash (odd).failed());
    EXPECT_EQ (::access (raw.c_str(), F_OK), 0);
    EXPECT_FALSE (files.getChildFile ("Odd").exists()) << "the partial copy is removed";
    ::unlink (raw.c_str());

    // The same for such a name that is hidden, which no list shows.
    const auto hidden = odd.getFullPathName().toStdString() + "/.Caf\xe9";
    std::fclose (std::fopen (hidden.c_str(), "w"));
    // This valid neighbour would be lost if originals were removed as each was copied; it must
    // stay until the whole folder is known to be copied.
    ASSERT_TRUE (odd.getChildFile ("Kept.Z517Preset").replaceWithText ("kept"));
    EXPECT_TRUE (platform::moveToTrash (odd).failed());
    EXPECT_EQ (::access (hidden.c_str(), F_OK), 0);
    EXPECT_EQ (odd.getChildFile ("Kept.Z517Preset").loadFileAsString(), "kept") << "nothing removed";
    ::unlink (hidden.c_str());
}
} // namespace
