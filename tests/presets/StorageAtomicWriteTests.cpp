/*
 * Runs the preset writers, metadata rewrites, renames and change checks against a real file
 * system. The usual path is a scratch folder in the bank, a first good write, a snapshot of the
 * bytes, then a step that has to fail, after which the bytes must match and no temporary file may
 * remain. Failures are provoked with real means: locks, folder permissions, a file size limit, a
 * full tmpfs, links and a pipe. Some of these change state of the whole process, such as the
 * umask, the working directory or the size limit, so the test must put it back before it goes on.
 */
#include "StorageTestsSupport.h"
#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetFile.h"
#include "presets/PresetWriteNew.h"

#include "processor/Identifiers.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace storagetest;

namespace
{
// Only the note varies, so a test tells by the note which of its writes a file holds. The name is
// "Lead" whatever the file is called; what readPresetRecord returns as the name comes from the
// file name.
PresetRecord recordWithNote (const juce::String& note)
{
    PresetRecord r;
    r.name = "Lead";
    r.note = note;
    r.values = { { "a", 1.0f }, { "b", 2.0f } };
    return r;
}

// Masking with 07777 drops the file type bits: a regular file with st_mode 0100640 gives 0640. If
// stat fails, the zeroed struct gives 0 instead of a random value.
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {
    };
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}

// The old file and nothing else: same bytes, no temporary file.
void expectUntouched (const juce::File& file, const juce::MemoryBlock& before)
{
    EXPECT_EQ (readBytes (file), before);
    EXPECT_TRUE (temporaryNames (file.getParentDirectory()).isEmpty())
        << temporaryNames (file.getParentDirectory()).joinIntoString (", ");
}
} // namespace

TEST (StorageAtomicWrite, SuccessReplacesTheTargetAndLeavesNoTemporaryFile)
{
    BankScratch scratch;
    auto file = scratch.file ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("first"), nullptr));
    ::chmod (file.getFullPathName().toRawUTF8(), 0640);
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("second"), nullptr));
    PresetRecord r;
    ASSERT_TRUE (readPresetRecord (file, r));
    EXPECT_EQ (r.note, "second");
    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
    EXPECT_EQ (modeOf (file), 0640u); // the replaced file's permissions are kept

    auto fresh = scratch.file ("Fresh.Z517Preset");
    ASSERT_TRUE (writePresetRecord (fresh, recordWithNote ("x"), nullptr));
    // The umask can be read only by setting it, so it goes to 0 and straight back. With a mask of
    // 022 the fresh file must be 0644 & ~022 = 0644, with 077 it must be 0600.
    auto mask = ::umask (0);
    ::umask (mask);
    EXPECT_EQ (modeOf (fresh), 0644u & ~(unsigned)mask); // normal permissions, never 0666
}

TEST (StorageAtomicWrite, LockedTargetsAndFoldersAreRefusedWithTheirMessages)
{
    BankScratch scratch;
    auto locked = scratch.file ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (locked, recordWithNote ("old"), nullptr));
    auto before = readBytes (locked);
    ASSERT_TRUE (platform::setLocked (locked, true).wasOk());

    EXPECT_EQ (whyPresetNotWritable (locked), "\"Lead\" is locked (read-only). Unlock it, then save again.");
    EXPECT_FALSE (writePresetRecord (locked, recordWithNote ("new"), nullptr));
    EXPECT_FALSE (writePresetMetadata (locked, recordWithNote ("new")));
    EXPECT_FALSE (writePresetNoteAndTags (locked, "new", {}));
    expectUntouched (locked, before);
    EXPECT_TRUE (platform::isLocked (locked));

    auto folder = scratch.file ("Pad.Z517Preset");
    folder.createDirectory();
    EXPECT_EQ (whyPresetNotWritable (folder),
               "\"Pad.Z517Preset\" is a folder on disk, not a preset. Move it or remove it, then try again.");
    EXPECT_FALSE (writePresetRecord (folder, recordWithNote ("x"), nullptr));
    EXPECT_TRUE (folder.isDirectory());

    // An empty reason means that nothing stands in the way, which holds for a file that does not
    // exist yet.
    EXPECT_EQ (whyPresetNotWritable (scratch.file ("Missing.Z517Preset")), "");
    EXPECT_EQ (whyPresetNotWritable ({}), "");
    auto noDot = scratch.file ("NoExtension");
    ASSERT_TRUE (noDot.replaceWithText ("x"));
    ASSERT_TRUE (platform::setLocked (noDot, true).wasOk());
    EXPECT_EQ (whyPresetNotWritable (noDot),
               "\"NoExtension\" is locked (read-only). Unlock it, then save again.");
}

// Replacing a file by rename needs write permission on the folder, not on the file. The file is
// made 0666 and the folder 0555, so a writer that opened the old file in place would succeed here
// and be caught.
TEST (StorageAtomicWrite, ReadOnlyFolderLeavesTheOldFileIntact)
{
    BankScratch scratch;
    auto folder = scratch.file ("ReadOnly");
    auto file = folder.getChildFile ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("old"), nullptr));
    auto before = readBytes (file);
    ::chmod (file.getFullPathName().toRawUTF8(), 0666); // writable in place, but the folder is not
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

    // Permission bits do not stop root, so the call goes through runUnprivileged; otherwise the
    // write could succeed when the tests run as root.
    EXPECT_FALSE (
        runUnprivileged ([&] { return writePresetRecord (file, recordWithNote ("new"), nullptr); }));
    EXPECT_FALSE (runUnprivileged ([&] { return writePresetMetadata (file, recordWithNote ("new")); }));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    expectUntouched (file, before);
}

TEST (StorageAtomicWrite, FileSizeLimitMidWriteLeavesTheOldFileIntact)
{
    BankScratch scratch;
    auto file = scratch.file ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("old"), nullptr));
    auto before = readBytes (file);

    // The kernel stops the write at the limit (EFBIG), as a full disk would stop it (ENOSPC).
    bool written = true;
    {
        // The limit covers the whole process, so it lives in its own block and is gone before the
        // checks run. The note of 20000 bytes is far above 4096, which stops the write partway.
        testsupport::FileSizeLimit limit (4096);
        ASSERT_TRUE (limit.isActive());
        written =
            writePresetRecord (file, recordWithNote (juce::String::repeatedString ("n", 20000)), nullptr);
    }

    EXPECT_FALSE (written);
    expectUntouched (file, before);
}

namespace
{
// Holds a 64 KB tmpfs mounted on a folder for as long as the object lives. It must be created
// after the scratch folder that contains it, because destruction runs in reverse and the unmount
// has to come before the folder is deleted.
struct SmallDisk
{
    explicit SmallDisk (const juce::File& folder)
        : mountPoint (folder)
    {
        mountPoint.createDirectory();
        // Mounting needs privileges. On failure the flag stays false, the destructor leaves the
        // folder alone and the test skips itself.
        mounted = ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }
    juce::File mountPoint;
    bool mounted = false;
};
} // namespace

TEST (StorageAtomicWrite, FullDiskLeavesTheOldFileIntact)
{
    BankScratch scratch;
    SmallDisk disk (scratch.file ("SmallDisk"));
    if (!disk.mounted)
        GTEST_SKIP()
            << "cannot mount a small tmpfs here (needs root); the file size limit test covers the same path";
    auto mountPoint = disk.mountPoint;

    auto file = mountPoint.getChildFile ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("old"), nullptr));
    auto before = readBytes (file);

    // Fill the disk so that only a few kilobytes remain.
    auto filler = mountPoint.getChildFile ("filler");
    {
        juce::FileOutputStream out (filler);
        juce::MemoryBlock block (1024, true);
        // The stream buffers its output, so each 1 KB block is flushed to make the full disk show
        // as an error, which ends the loop at the next write. The cap of 200 KB ends it if the
        // disk is larger than expected.
        while (out.write (block.getData(), block.getSize()) && out.getPosition() < 200 * 1024)
            out.flush();
    }
    auto written =
        writePresetRecord (file, recordWithNote (juce::String::repeatedString ("n", 60000)), nullptr);
    EXPECT_FALSE (written);
    expectUntouched (file, before);

    // The stream was closed with its block, so deleting the filler frees its space. The write that
    // follows shows that the failure came from the full disk and left nothing blocking.
    filler.deleteFile();
    EXPECT_TRUE (writePresetRecord (file, recordWithNote ("after"), nullptr));
}

TEST (StorageAtomicWrite, NamesWithALeadingTildeStayInTheirFolder)
{
    BankScratch scratch;
    // A name that getChildFile would take for a path of its own ends up relative to the working
    // directory; a working directory that no longer exists makes any such write fail.
    auto previous = juce::File::getCurrentWorkingDirectory();
    {
        testsupport::ScratchFolder workingFolder{ "cwd" };
        ASSERT_TRUE (workingFolder.folder.setAsCurrentWorkingDirectory());
    }

    for (auto* name : { "~Lead.Z517Preset", "~root.Z517Preset", "~.Z517Preset" })
    {
        SCOPED_TRACE (name);
        auto file = platform::childOf (scratch.folder, name);
        // EXPECT and not ASSERT inside the loop: an ASSERT would leave the function before the
        // working directory is restored and could break later tests that rely on it.
        EXPECT_TRUE (writePresetRecord (file, recordWithNote ("first"), nullptr));
        EXPECT_TRUE (writePresetRecord (file, recordWithNote ("second"), nullptr));
        PresetRecord r;
        EXPECT_TRUE (readPresetRecord (file, r));
        EXPECT_EQ (r.note, "second");
        EXPECT_EQ (r.name, juce::String (name).upToLastOccurrenceOf (".", false, false));
    }
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
    // One file for each name in the list and no stray ones.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

// A pipe exists but is neither file nor folder. Opening one for writing can block until a reader
// appears, so its kind has to be checked before it is opened.
TEST (StorageAtomicWrite, NothingButARegularFileIsReplaced)
{
    BankScratch scratch;
    auto fifo = scratch.file ("Pipe.Z517Preset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_FALSE (writePresetRecord (fifo, recordWithNote ("x"), nullptr));
    EXPECT_EQ (platform::pathKind (fifo), platform::PathKind::other);
    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
}

TEST (StorageAtomicWrite, TemporaryNames)
{
    struct Case
    {
        const char* name;
        bool temp;
    };
    // To count as temporary, a name needs at least one character before "_temp" and then one to
    // eight lower-case hex digits up to its end. The last "_temp" decides: "Lead_temp1_tempxyz"
    // ends in xyz and fails, while "Lead_tempxyz_temp1" passes. "Lead_temp123456789" has nine
    // digits and fails.
    const Case cases[] = {
        { "Lead_temp1a2b3c4d", true },
        { "Lead_temp0", true },
        { "L_tempf", true },
        { "_temp1", false },
        { "Lead_temp", false },
        { "Lead_temp123456789", false },
        { "Lead_tempABC", false },
        { "Lead_temp12 ", false },
        { "Lead_temp1_tempxyz", false },
        { "Lead_tempxyz_temp1", true },
        { "Lead", false },
        { "x_temp-1", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isTempFileName (c.name), c.temp) << c.name;

    // The names the writer uses are recognised by it.
    BankScratch scratch;
    auto target = scratch.file ("Lead.Z517Preset");
    for (int i = 0; i < 20; ++i)
    {
        // nextInt covers the whole int range, so the text has one to eight digits: 0 gives "0" and
        // -1 gives "ffffffff".
        auto hex = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toLowerCase();
        EXPECT_TRUE (isTempFileName (target.getFileNameWithoutExtension() + "_temp" + hex)) << hex;
    }
}

TEST (StorageAtomicWrite, RenameNeverOverwrites)
{
    BankScratch scratch;
    auto a = scratch.file ("A.Z517Preset");
    auto b = scratch.file ("B.Z517Preset");
    ASSERT_TRUE (a.replaceWithText ("a"));
    ASSERT_TRUE (b.replaceWithText ("b"));

    EXPECT_TRUE (renameWithoutOverwrite (a, a));
    EXPECT_FALSE (renameWithoutOverwrite (a, b));
    EXPECT_EQ (a.loadFileAsString(), "a");
    EXPECT_EQ (b.loadFileAsString(), "b");

    auto c = scratch.file ("C.Z517Preset");
    EXPECT_TRUE (renameWithoutOverwrite (a, c));
    EXPECT_FALSE (a.exists());
    EXPECT_EQ (c.loadFileAsString(), "a");

    // Folders move too, and never onto a folder or a dangling link.
    auto folder = scratch.file ("Folder");
    folder.getChildFile ("inside").createDirectory();
    EXPECT_FALSE (renameWithoutOverwrite (folder, scratch.folder));
    auto dangling = scratch.file ("Dangling");
    // In JUCE the object is the target and the argument the link. Nothing exists at "nowhere", so
    // an existence check that follows links would call this name free.
    ASSERT_TRUE (scratch.file ("nowhere").createSymbolicLink (dangling, true));
    EXPECT_FALSE (renameWithoutOverwrite (c, dangling));
    EXPECT_TRUE (c.existsAsFile());
    EXPECT_TRUE (renameWithoutOverwrite (folder, scratch.file ("Moved")));
    EXPECT_TRUE (scratch.file ("Moved/inside").isDirectory());
    EXPECT_FALSE (renameWithoutOverwrite (scratch.file ("Missing"), scratch.file ("Other")));
}

TEST (StorageAtomicWrite, NamesDifferingOnlyInCaseBothSurvive)
{
    BankScratch scratch;
    auto upper = scratch.file ("Lead.Z517Preset");
    auto lower = scratch.file ("lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (upper, recordWithNote ("upper"), nullptr));
    ASSERT_TRUE (writePresetRecord (lower, recordWithNote ("lower"), nullptr));
    auto upperBytes = readBytes (upper);
    auto lowerBytes = readBytes (lower);
    // On a case-insensitive file system both names would be one file with the same bytes, so this
    // stops the test there.
    ASSERT_NE (upperBytes, lowerBytes);

    EXPECT_FALSE (renameWithoutOverwrite (upper, lower));
    EXPECT_FALSE (renameWithoutOverwrite (lower, upper));
    EXPECT_FALSE (platform::renameWithoutReplacing (upper, lower).wasOk());
    EXPECT_EQ (readBytes (upper), upperBytes);
    EXPECT_EQ (readBytes (lower), lowerBytes);

    // Neither counts as a case rename of the other, and both keep their own keys.
    EXPECT_EQ (nameOnDisk (upper), "Lead.Z517Preset");
    EXPECT_EQ (nameOnDisk (lower), "lead.Z517Preset");
    EXPECT_FALSE (presetChangedOnDisk (upper, platform::modificationTimeMs (upper)));
    EXPECT_FALSE (presetChangedOnDisk (lower, platform::modificationTimeMs (lower)));
    EXPECT_NE (bankKeyForFile (upper), bankKeyForFile (lower));

    // A case-only rename is an ordinary rename when the other name is free.
    upper.deleteFile();
    EXPECT_TRUE (renameWithoutOverwrite (lower, upper));
    EXPECT_EQ (readBytes (upper), lowerBytes);
}

TEST (StorageAtomicWrite, ChangeDetection)
{
    BankScratch scratch;
    auto file = scratch.file ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("one"), nullptr));

    // Loaded at x.100 s; rewritten 5 ms later, in the same second.
    const uint64_t loadedAt = 1700000000100u;
    ASSERT_TRUE (platform::setModificationTimeMs (file, loadedAt));
    EXPECT_FALSE (presetChangedOnDisk (file, loadedAt));

    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("two"), nullptr));
    ASSERT_TRUE (platform::setModificationTimeMs (file, loadedAt + 5));
    // 1700000000100 and 1700000000105 both divide down to 1700000000, so a comparison in seconds
    // would see no change; presetChangedOnDisk has to compare milliseconds.
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000,
               (juce::int64) (loadedAt / 1000)); // seconds miss it
    EXPECT_TRUE (presetChangedOnDisk (file, loadedAt));

    EXPECT_TRUE (platform::setModificationTimeMs (file, loadedAt + 1));
    EXPECT_TRUE (presetChangedOnDisk (file, loadedAt));
    // A load time of 0 means there is nothing to compare with, so the answer is no change, further
    // down even for a deleted file.
    EXPECT_FALSE (presetChangedOnDisk (file, 0));

    file.deleteFile();
    EXPECT_TRUE (presetChangedOnDisk (file, loadedAt));
    EXPECT_FALSE (presetChangedOnDisk (file, 0));

    file.createDirectory();
    EXPECT_TRUE (presetChangedOnDisk (file, platform::modificationTimeMs (file)));
}

// An exact name wins; failing that, a match that differs in case is returned as the folder spells
// it, and with no match the result is empty.
TEST (StorageAtomicWrite, NameOnDisk)
{
    BankScratch scratch;
    ASSERT_TRUE (scratch.file ("Lead.Z517Preset").replaceWithText ("x"));
    EXPECT_EQ (nameOnDisk (scratch.file ("Lead.Z517Preset")), "Lead.Z517Preset");
    // Only the case-insensitive match exists: that is the name the folder lists.
    EXPECT_EQ (nameOnDisk (scratch.file ("lead.Z517Preset")), "Lead.Z517Preset");
    EXPECT_EQ (nameOnDisk (scratch.file ("Other.Z517Preset")), "");
    EXPECT_EQ (nameOnDisk ({}), "");
    EXPECT_TRUE (presetChangedOnDisk (scratch.file ("lead.Z517Preset"), 1)); // loaded as lead, lists as Lead
}

// setExtraTextInXml is given three elements with the same id. It must update the first where it
// stands and remove the other two. The tag "extra" is matched despite its case, but the id is
// compared exactly, so KV_Z517_PRESETNOTE stays as it was.
TEST (StorageAtomicWrite, SetExtraInXml)
{
    juce::XmlElement tree ("Z517");
    tree.createNewChildElement ("PARAM")->setAttribute ("id", "a");
    for (auto value : { "one", "two", "three" })
    {
        auto* e = tree.createNewChildElement ("extra");
        e->setAttribute ("id", "kv_z517_presetnote");
        e->setAttribute ("value", value);
    }
    tree.createNewChildElement ("EXTRA")->setAttribute ("id", "KV_Z517_PRESETNOTE");

    setExtraTextInXml (tree, "kv_z517_presetnote", "new");
    // Puts tag, id and value of each child into one string, so that order, number and content are
    // compared at once. A missing value attribute shows as nothing after the equals sign.
    juce::StringArray layout;
    for (auto* child : tree.getChildIterator())
        layout.add (child->getTagName() + ":" + child->getStringAttribute ("id") + "=" +
                    child->getStringAttribute ("value"));
    EXPECT_EQ (layout.joinIntoString ("|"),
               "PARAM:a=|extra:kv_z517_presetnote=new|EXTRA:KV_Z517_PRESETNOTE=");

    // This id is not in the tree yet, so a new EXTRA element is appended at the end, with id as
    // its first attribute.
    setExtraValueInXml (tree, "kv_z517_wheight", 900);
    auto* last = tree.getChildElement (tree.getNumChildElements() - 1);
    EXPECT_EQ (last->getTagName(), "EXTRA");
    EXPECT_EQ (last->getStringAttribute ("id"), "kv_z517_wheight");
    EXPECT_EQ (last->getStringAttribute ("value"), "900");
    EXPECT_EQ (last->getAttributeName (0), "id");
}

TEST (StorageAtomicWrite, MetadataRewritesKeepEverythingElse)
{
    BankScratch scratch;
    auto file = scratch.file ("Lead.Z517Preset");
    auto original = recordWithNote ("old note");
    original.tags = { "Old" };
    original.extras = { { ids::meterMode, "1" } };
    ASSERT_TRUE (writePresetRecord (file, original, nullptr));

    // Carries no parameter values or extras, so those found after the rewrite can only come from
    // the old file.
    PresetRecord changed;
    changed.name = "Shown Name";
    changed.note = "new note";
    changed.tags = { " Warm ", "", "Vocal" };
    ASSERT_TRUE (writePresetMetadata (file, changed));
    PresetRecord r;
    ASSERT_TRUE (readPresetRecord (file, r));
    EXPECT_EQ (r.name, "Lead");
    EXPECT_EQ (r.note, "new note");
    EXPECT_EQ (r.tags.joinIntoString ("|"), "Warm|Vocal");
    EXPECT_EQ (r.values, original.values);
    EXPECT_EQ (r.extras, original.extras);
    // readPresetRecord reports the file's name "Lead", so the stored "Shown Name" can be seen only
    // in the raw XML.
    auto tree = loadXmlFile (file);
    ASSERT_NE (tree, nullptr);
    juce::String storedName;
    for (auto* e : tree->getChildWithTagNameIterator ("EXTRA"))
        if (e->getStringAttribute ("id") == ids::presetName)
            storedName = e->getStringAttribute ("value");
    EXPECT_EQ (storedName, "Shown Name");

    // The opening sentence about the mode and the outer spaces must be gone on reading back, and
    // the tags are replaced, not added to.
    ASSERT_TRUE (writePresetNoteAndTags (file, "  Saved in MID mode. Plain  ", { "One" }));
    ASSERT_TRUE (readPresetRecord (file, r));
    EXPECT_EQ (r.note, "Plain");
    EXPECT_EQ (r.tags.joinIntoString ("|"), "One");
    EXPECT_EQ (r.values, original.values);
    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
}

TEST (StorageAtomicWrite, MetadataRewritesNeedTheExactRoot)
{
    BankScratch scratch;
    auto file = scratch.file ("Lower.Z517Preset");
    // The root is z517 in lower case. The metadata writers must refuse a root that the reader
    // refuses, rather than rewrite the file.
    writeBytes (file, binaryXml ("<z517 fmt=\"1\"><PARAM id=\"a\" value=\"1\"/></z517>"));
    auto before = readBytes (file);
    PresetRecord r;
    EXPECT_FALSE (readPresetRecord (file, r));
    EXPECT_FALSE (writePresetMetadata (file, recordWithNote ("x")));
    EXPECT_FALSE (writePresetNoteAndTags (file, "x", {}));
    EXPECT_EQ (readBytes (file), before);
    EXPECT_FALSE (writePresetMetadata (scratch.file ("Missing.Z517Preset"), r));
    EXPECT_FALSE (scratch.file ("Missing.Z517Preset").exists());
}

TEST (StorageAtomicWrite, PresetWritersStayInsideTheBank)
{
    BankScratch bank;
    testsupport::ScratchFolder outside{ "outside" };
    auto inBank = bank.file ("In.Z517Preset");
    ASSERT_TRUE (writePresetRecord (inBank, recordWithNote ("in"), nullptr));

    auto out = outside.folder.getChildFile ("Out.Z517Preset");
    EXPECT_FALSE (writePresetRecord (out, recordWithNote ("x"), nullptr));
    EXPECT_FALSE (out.exists());
    EXPECT_FALSE (writePresetRecord (getBankRoot(), recordWithNote ("x"), nullptr));
    EXPECT_FALSE (writePresetRecord (getBankRoot().getParentDirectory().getChildFile ("Side.Z517Preset"),
                                     recordWithNote ("x"), nullptr));

    // A valid preset outside the bank is readable but never rewritten.
    ASSERT_TRUE (inBank.copyFileTo (out));
    auto before = readBytes (out);
    PresetRecord r;
    EXPECT_TRUE (readPresetRecord (out, r));
    EXPECT_FALSE (writePresetMetadata (out, recordWithNote ("x")));
    EXPECT_FALSE (writePresetNoteAndTags (out, "x", {}));
    EXPECT_EQ (readBytes (out), before);

    EXPECT_FALSE (renameWithoutOverwrite (inBank, outside.folder.getChildFile ("Moved.Z517Preset")));
    EXPECT_FALSE (renameWithoutOverwrite (out, bank.file ("Came.Z517Preset")));
    EXPECT_TRUE (inBank.existsAsFile());
    EXPECT_TRUE (out.existsAsFile());
    EXPECT_FALSE (bank.file ("Came.Z517Preset").exists());
}

TEST (StorageAtomicWrite, BytesAtomically)
{
    BankScratch scratch;
    auto file = scratch.file ("settings.xml");
    const char text[] = "hello";
    ASSERT_TRUE (writeBytesAtomically (file, text, 5));
    EXPECT_EQ (file.loadFileAsString(), "hello");
    ASSERT_TRUE (writeBytesAtomically (file, text, 0));
    EXPECT_EQ (file.getSize(), 0);
    // The parent folder does not exist, and this function must not create it.
    EXPECT_FALSE (writeBytesAtomically (scratch.file ("missing/x"), text, 5));
    EXPECT_FALSE (scratch.file ("missing").exists());
    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
}

TEST (StorageAtomicWrite, FolderLinksInsideTheBankDoNotCarryWritesOut)
{
    BankScratch bank;
    testsupport::ScratchFolder outside{ "outside" };
    auto victim = outside.folder.getChildFile ("Victim.Z517Preset");
    // The writers refuse paths outside the bank, so the victim is written inside and then copied
    // out.
    ASSERT_TRUE (writePresetRecord (bank.file ("Source.Z517Preset"), recordWithNote ("in"), nullptr));
    ASSERT_TRUE (bank.file ("Source.Z517Preset").copyFileTo (victim));
    ASSERT_TRUE (outside.folder.getChildFile ("Sub").createDirectory());
    auto victimBytes = readBytes (victim);

    // A folder link in the bank that points out of it: by path everything below it is "in the bank".
    auto link = bank.file ("Linked");
    ASSERT_TRUE (outside.folder.createSymbolicLink (link, true));
    auto throughLink = link.getChildFile ("Victim.Z517Preset");
    // Proves that the link resolves, so the refusals below are not just caused by a missing file.
    ASSERT_TRUE (throughLink.existsAsFile());

    EXPECT_FALSE (isInsideBank (throughLink));
    // Nothing exists below the link here, so the answer has to come from the part of the path that
    // does exist.
    EXPECT_FALSE (isInsideBank (link.getChildFile ("New/Deeper/P.Z517Preset")));
    EXPECT_FALSE (writePresetRecord (throughLink, recordWithNote ("x"), nullptr));
    EXPECT_FALSE (writePresetRecord (link.getChildFile ("New.Z517Preset"), recordWithNote ("x"), nullptr));
    EXPECT_FALSE (writePresetRecord (link.getChildFile ("New/P.Z517Preset"), recordWithNote ("x"), nullptr));
    EXPECT_FALSE (writePresetMetadata (throughLink, recordWithNote ("x")));
    EXPECT_FALSE (writePresetNoteAndTags (throughLink, "x", {}));
    EXPECT_FALSE (renameWithoutOverwrite (throughLink, bank.file ("Taken.Z517Preset")));
    EXPECT_FALSE (
        renameWithoutOverwrite (bank.file ("Source.Z517Preset"), link.getChildFile ("Moved.Z517Preset")));
    EXPECT_FALSE (renameWithoutOverwrite (link.getChildFile ("Sub"), bank.file ("Sub")));
    EXPECT_TRUE (createBankFolder (link.getChildFile ("Made")).failed());
    EXPECT_TRUE (createBankFolder (outside.folder.getChildFile ("Made")).failed());

    EXPECT_EQ (readBytes (victim), victimBytes);
    EXPECT_TRUE (outside.folder.getChildFile ("Sub").isDirectory());
    // The two entries are Victim.Z517Preset and Sub, so neither New, Made nor Moved was created
    // out there.
    EXPECT_EQ (outside.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_TRUE (bank.file ("Source.Z517Preset").existsAsFile());
    EXPECT_FALSE (bank.file ("Taken.Z517Preset").exists());
    EXPECT_TRUE (temporaryNames (outside.folder).isEmpty());

    // A dangling folder link is refused too.
    auto dangling = bank.file ("Dangling");
    // The link's target is missing, so a writer that creates parent folders could bring "gone"
    // into being through it.
    ASSERT_TRUE (outside.folder.getChildFile ("gone").createSymbolicLink (dangling, true));
    EXPECT_FALSE (writePresetRecord (dangling.getChildFile ("P.Z517Preset"), recordWithNote ("x"), nullptr));
    EXPECT_FALSE (outside.folder.getChildFile ("gone").exists());

    // The link itself lies in the bank: renaming it moves the link, never what it points to.
    EXPECT_TRUE (renameWithoutOverwrite (link, bank.file ("Relinked")));
    EXPECT_TRUE (bank.file ("Relinked").isSymbolicLink());
    EXPECT_EQ (readBytes (victim), victimBytes);

    // A preset that is a link to a file outside: a save replaces the link, not the file behind it.
    auto fileLink = bank.file ("FileLink.Z517Preset");
    ASSERT_TRUE (victim.createSymbolicLink (fileLink, true));
    // Succeeds where the folder link failed: here the link is the last part of the path, and its
    // own entry lies in the bank.
    EXPECT_TRUE (writePresetRecord (fileLink, recordWithNote ("new"), nullptr));
    EXPECT_FALSE (fileLink.isSymbolicLink());
    EXPECT_EQ (readBytes (victim), victimBytes);
}

// A path such as the scratch folder plus "/In.Z517Preset/.." starts with the bank's path as text
// but leads back to the folder itself. Such a path is refused both as source and as target.
TEST (StorageAtomicWrite, DotSegmentsDoNotCountAsInsideTheBank)
{
    BankScratch bank;
    auto root = getBankRoot();
    // juce::File keeps a trailing "/.." or "/." as it is, and isAChildOf compares text.
    const juce::File cases[] = {
        juce::File (root.getFullPathName() + "/.."),
        juce::File (bank.folder.getFullPathName() + "/.."),
        juce::File (root.getFullPathName() + "/."),
        juce::File (bank.folder.getFullPathName() + "/In.Z517Preset/.."),
    };
    ASSERT_TRUE (writePresetRecord (bank.file ("In.Z517Preset"), recordWithNote ("in"), nullptr));
    for (auto& path : cases)
    {
        SCOPED_TRACE (path.getFullPathName());
        // If JUCE cleaned the path up, the cases would be ordinary paths and prove nothing, so
        // this stops the test.
        ASSERT_TRUE (path.getFullPathName().endsWith ("."));
        EXPECT_FALSE (isInsideBank (path));
        EXPECT_FALSE (renameWithoutOverwrite (path, bank.file ("Moved")));
        EXPECT_FALSE (renameWithoutOverwrite (bank.file ("In.Z517Preset"), path));
        EXPECT_TRUE (createBankFolder (path).failed());
    }
    // Renaming the root plus "/." could have moved the whole bank away.
    EXPECT_TRUE (root.isDirectory());
    EXPECT_TRUE (bank.folder.isDirectory());
    EXPECT_TRUE (bank.file ("In.Z517Preset").existsAsFile());
    EXPECT_FALSE (bank.file ("Moved").exists());
}

TEST (StorageAtomicWrite, WritesTheReaderWouldRefuseLeaveTheOldFile)
{
    BankScratch scratch;
    auto file = scratch.file ("Lead.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, recordWithNote ("old"), nullptr));
    auto before = readBytes (file);

    // Escaped, each accented letter takes six bytes: 200000 of them are more than the reader opens.
    auto huge = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 200000);
    // As UTF-8 the note is 2 x 200000 = 400000 bytes and below the cap; only the escaped form of 6
    // x 200000 = 1200000 bytes is above it. The size must therefore be checked on the finished
    // output, not on the note.
    ASSERT_LT (huge.getNumBytesAsUTF8(), maxPresetFileBytes);
    EXPECT_FALSE (writePresetRecord (file, recordWithNote (huge), nullptr));
    PresetRecord withHugeNote;
    withHugeNote.note = huge;
    EXPECT_FALSE (writePresetMetadata (file, withHugeNote));
    EXPECT_FALSE (writePresetNoteAndTags (file, huge, {}));
    EXPECT_FALSE (writePresetRecord (scratch.file ("New.Z517Preset"), recordWithNote (huge), nullptr));
    EXPECT_FALSE (scratch.file ("New.Z517Preset").exists());
    expectUntouched (file, before);

    juce::XmlElement deep ("Z517");
    auto* inner = &deep;
    // Nested 70 levels deep, which is small in bytes; the depth alone must get it refused.
    for (int i = 0; i < 70; ++i)
        inner = inner->createNewChildElement ("n");
    EXPECT_FALSE (writeXmlAtomically (file, deep));
    expectUntouched (file, before);

    // Everything that is written loads again, up to the cap.
    auto fits = juce::String::repeatedString ("n", (int)maxPresetFileBytes - 1000);
    ASSERT_TRUE (writePresetRecord (file, recordWithNote (fits), nullptr));
    PresetRecord r;
    ASSERT_TRUE (readPresetRecord (file, r));
    EXPECT_EQ (r.note, fits);
}

TEST (StorageAtomicWrite, LongNamesMadeByOtherProgramsCanBeSavedOver)
{
    // Linux takes names up to 255 bytes; the browser's own limit is shorter. A two-byte character
    // sits where a cut at a byte count would split it.
    BankScratch scratch;
    // The temporary name adds "_temp" and eight digits, 13 bytes. A name of 242 bytes grows to 255
    // and just fits within the 255-byte limit, while 243 would grow to 256, so from there on the
    // stem has to be cut.
    for (const int bytes : { 231, 242, 243, 250, 254, 255 })
    {
        SCOPED_TRACE (bytes);
        juce::String stem;
        // The extension ".Z517Preset" takes 11 bytes. For 242 the stem is 231 bytes: 115 two-byte
        // letters make 230, and the next loop adds one x. For 243 it is 232 bytes, 116 letters and
        // no x.
        while ((int)stem.getNumBytesAsUTF8() + 2 <= bytes - 11)
            stem += juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
        while ((int)stem.getNumBytesAsUTF8() < bytes - 11)
            stem += "x";
        const auto file = scratch.file (stem + ".Z517Preset");
        ASSERT_EQ ((int)file.getFileName().getNumBytesAsUTF8(), bytes);

        const auto temporary = temporaryFileNameFor (file, "1a2b3c4d");
        EXPECT_LE ((int)temporary.getNumBytesAsUTF8(), maxFileNameBytes);
        EXPECT_TRUE (temporary.endsWith ("_temp1a2b3c4d.Z517Preset")) << temporary;
        EXPECT_TRUE (isTempFileName (temporary.upToLastOccurrenceOf (".", false, false)));
        EXPECT_TRUE (temporary.startsWith (stem.substring (0, 100)));

        ASSERT_EQ (writeNewPresetRecord (file, recordWithNote ("first"), nullptr), NewPresetWrite::written);
        ASSERT_TRUE (writePresetRecord (file, recordWithNote ("second"), nullptr));
        PresetRecord r;
        ASSERT_TRUE (readPresetRecord (file, r));
        EXPECT_EQ (r.note, "second");
        EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
        EXPECT_TRUE (file.deleteFile());
    }
}
