// Faults around the settings file: a full disk, a folder the user cannot write, and damaged files of
// every kind. Whatever happens, a write either stores everything or reports a failure and leaves the
// old file byte for byte; it never drops a key it could not read.

#include "SettingsTestsSupport.h"
#include "StorageTestsSupport.h"

#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/SettingsMigration.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace settingstest;

namespace
{
using SettingsFaults = SettingsFixture;

// Every key as JUCE's own (lenient) reader sees the file: an independent check of what a file holds.
juce::StringPairArray keysByJuce (const juce::File& file)
{
    // With saving switched off, the reader cannot write to the very file it is meant to check.
    auto options = makeGlobalSettingsOptions();
    options.doNotSave = true;
    juce::PropertiesFile settings (file, options);
    return settings.getAllProperties();
}

// Points the settings at another configuration root for the scope.
struct ConfigRootOverride
{
    // The old value is read in the initialiser, before setenv replaces it. The variable belongs to
    // the whole process, so each settings path worked out during the scope follows the new root.
    explicit ConfigRootOverride (const juce::File& root)
        : previous (juce::SystemStats::getEnvironmentVariable ("Z517_CONFIG_DIR", {}))
    {
        ::setenv ("Z517_CONFIG_DIR", root.getFullPathName().toRawUTF8(), 1);
    }
    ~ConfigRootOverride() { ::setenv ("Z517_CONFIG_DIR", previous.toRawUTF8(), 1); }
    juce::String previous;
};

// A small tmpfs mounted for the test (root only); unmounted and removed at the end.
struct SmallTmpfs
{
    // The member initialisers have already run here, so the scratch folder exists and the mount
    // point is known. A failed mount does not fail the test: it leaves mounted false and the
    // reason in why, for the caller to skip on.
    explicit SmallTmpfs (int kib)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (kib) + "k";
        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0)
            mounted = true;
        else
            why = juce::String ("cannot mount a tmpfs here (") + juce::String (std::strerror (errno)) + ")";
    }
    ~SmallTmpfs()
    {
        // Unmounting comes first, since a mount point cannot be removed while something is mounted
        // on it. MNT_DETACH takes the file system out of the tree even if a file on it is still
        // open.
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        folder.deleteRecursively();
    }
    // Must stay above folder: members are initialised in the order of declaration, and folder is
    // derived from this one.
    testsupport::ScratchFolder scratch{ "tmpfs" };
    juce::File folder = scratch.folder.getChildFile ("mount");
    bool mounted = false;
    juce::String why;
};

// Fills the file system of the folder to the last byte.
juce::File fillUp (const juce::File& folder)
{
    // Returns the filler so that the caller can shrink it later and give back an exact number of
    // pages.
    auto filler = folder.getChildFile ("filler");
    const auto fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return filler;
    char page[4096] = {};
    // Ends at the first write that does not take a whole page, which is the full disk. The limit
    // of 16 MB stops the loop after 4096 pages if the folder turns out to lie on a large file
    // system.
    for (size_t total = 0; total < 16u * 1024u * 1024u; total += sizeof page)
        if (::write (fd, page, sizeof page) != (ssize_t)sizeof page)
            break;
    ::fsync (fd);
    ::close (fd);
    return filler;
}

// Numbers are padded to four digits, so stems of equal length give lists of equal size: "Old" and
// "New" with the same count need the same room.
juce::StringArray manyKeys (const juce::String& stem, int count)
{
    juce::StringArray keys;
    for (int i = 0; i < count; ++i)
        keys.add (stem + "/Preset number " + juce::String (i).paddedLeft ('0', 4) + ".Z517Preset");
    return keys;
}
} // namespace

TEST_F (SettingsFaults, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    // Mounting needs root rights, and even root may be refused, in a container for instance;
    // either case skips the test instead of failing it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SmallTmpfs disk (64);
    if (!disk.mounted)
        GTEST_SKIP() << disk.why.toStdString();
    // Declared after the disk and so destroyed before it: the settings point back at their former
    // root by the time the tmpfs is unmounted.
    ConfigRootOverride root (disk.folder);

    const auto stored = manyKeys ("Old", 340); // about 13 KB of settings
    ASSERT_TRUE (writeFavourites (stored));
    ASSERT_TRUE (writeGlobalIntSetting ("tooltip_on", 0));
    const auto file = globalSettingsFile();
    const auto before = bytesOf (file);
    // The free-page cases below rest on this size. Above 12 KB the file takes four pages of 4 KB,
    // so a second copy cannot fit into three; a smaller file might, and the write would rightly
    // succeed.
    ASSERT_GT (before.getSize(), 12u * 1024u);

    auto filler = fillUp (disk.folder);
    // Taken once, while the disk is full, as the base for each later length.
    const auto full = filler.getSize();
    // The order must rise. Each round cuts the filler to its full size less the given pages, so it
    // only shrinks; setting a longer length again would leave a hole and not take the pages back.
    for (int freePages : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (juce::String (freePages) + " free pages");
        ASSERT_EQ (::truncate (filler.getFullPathName().toRawUTF8(), (off_t)(full - freePages * 4096)), 0);
        EXPECT_FALSE (writeFavourites (manyKeys ("New", 340)));
        EXPECT_FALSE (writeGlobalIntSetting ("labels_on", 0));
        juce::String message;
        // The preset has to be creatable while the settings disk is full, so the bank must not lie
        // on the tmpfs.
        auto preset = getBankRoot().getChildFile ("FullDisk.Z517Preset");
        ASSERT_TRUE (preset.replaceWithText ("x"));
        // The returned state is not checked, since the preset is unstarred before and after; the
        // message is what shows the failure.
        toggleFavouriteStar (preset, message);
        EXPECT_EQ (message, favouritesNotSavedText);
        preset.deleteFile();

        EXPECT_EQ (bytesOf (file), before);
        // A write that ran out of space must also clear away its partly written temporary file, or
        // the disk would stay full.
        EXPECT_TRUE (storagetest::temporaryNames (file.getParentDirectory()).isEmpty());
    }

    // With room again, the same write goes through and reads back whole.
    filler.deleteFile();
    // The same call that failed in each round above. The tooltip value stored before the disk
    // filled up must come through it as well.
    ASSERT_TRUE (writeFavourites (manyKeys ("New", 340)));
    const auto after = keysByJuce (file);
    EXPECT_EQ (after["favourites"], manyKeys ("New", 340).joinIntoString ("\n"));
    EXPECT_EQ (after["tooltip_on"], "0");
}

TEST_F (SettingsFaults, AFolderTheUserCannotWriteFailsTheWriteWithoutALoss)
{
    writeSettings ({ { "tooltip_on", "0" }, { "favourites", "A.Z517Preset" } });
    const auto file = globalSettingsFile();
    const auto folder = file.getParentDirectory();
    // The file itself may be written by anyone; only its folder refuses new entries.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0666), 0);
    // Opens the way from the settings folder up to and including the configuration root, so that
    // another user can reach the file. The loop ends at the root's parent and relies on the
    // settings folder lying below the root.
    for (auto f = folder; f != testsupport::configRoot().getParentDirectory(); f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    // Mode 0555 allows listing and entering but not creating or renaming entries, which is what
    // replacing a file through a temporary one needs.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    const auto before = bytesOf (file);

    // Permission bits do not hold root back, so the writes have to run without its rights. With
    // mode 0666 the file could still be overwritten in place; the refusal shows that the writer
    // does not fall back to that.
    EXPECT_FALSE (storagetest::runUnprivileged ([] { return writeGlobalIntSetting ("labels_on", 0); }));
    EXPECT_FALSE (storagetest::runUnprivileged ([] { return writeFavourites ({ "B.Z517Preset" }); }));
    // Reading still works there.
    EXPECT_TRUE (storagetest::runUnprivileged (
        [] {
            return readGlobalIntSetting ("tooltip_on", 1, { 0, 1 }) == 0;
        }));

    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // Compared only after the folder is writable again, so a failed check here cannot leave a
    // folder that cleaning up could not empty.
    EXPECT_EQ (bytesOf (file), before);
    EXPECT_TRUE (storagetest::temporaryNames (folder).isEmpty());
}

TEST_F (SettingsFaults, DamagedFilesAreNeverHalfReadAndNeverRewritten)
{
    const KeyValues original{ { "tooltip_on", "0" },
                              { "iir_range", "12.5" },
                              { "favourites", "A.Z517Preset\nB/C.Z517Preset" },
                              { "iir_band_colour_2", "ff112233" } };
    const auto file = globalSettingsFile();
    writeSettingsFile (file, original);
    const auto valid = bytesOf (file);
    // Keeps the loops short: fewer than 400 cuts and at most three changes for each byte, each of
    // them a full write and read.
    ASSERT_LT (valid.getSize(), 400u);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    // Starts at one byte, because a file of length zero counts as empty, not damaged, and may be
    // written.
    for (size_t length = 1; length < valid.getSize(); ++length)
        damaged.emplace_back ("cut to " + juce::String ((int)length),
                              juce::MemoryBlock (valid.getData(), length));
    // The three bytes damage in different ways: a letter often leaves sound XML with another name
    // or value, "<" breaks the markup, and 0xff cannot occur in UTF-8.
    for (size_t offset = 0; offset < valid.getSize(); ++offset)
        for (char replacement : { 'x', '<', '\xff' })
        {
            juce::MemoryBlock changed (valid);
            if (changed[offset] == replacement)
                continue;
            changed[offset] = replacement;
            damaged.emplace_back ("byte " + juce::String ((int)offset) + " changed", changed);
        }

    int written = 0;
    for (auto& [what, bytes] : damaged)
    {
        SCOPED_TRACE (what.toStdString());
        // Written anew for each case, because an accepted write has changed the file of the case
        // before.
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // Both outcomes are allowed, but each has its own duty: a refusal leaves the damaged bytes
        // alone, a success keeps the four keys and adds the new one, five in all.
        if (!writeGlobalIntSetting ("labels_on", 0))
        {
            EXPECT_EQ (bytesOf (file), bytes) << "a refused write leaves the file as it was";
            continue;
        }
        ++written;
        // Stored means stored: the new key and every key the file held (a changed byte may rename a
        // key or change a value, never remove one).
        const auto after = keysByJuce (file);
        EXPECT_EQ (after["labels_on"], "0");
        EXPECT_EQ (after.size(), (int)original.size() + 1);
    }
    // Without this, a writer that refused each file would pass the loop.
    EXPECT_GT (written, 0) << "a file that is still complete (a changed value, say) is written";
    EXPECT_TRUE (storagetest::temporaryNames (file.getParentDirectory()).isEmpty());
}

TEST_F (SettingsFaults, DeeplyNestedSettingsFilesAreRefusedBeforeAnyParse)
{
    // Far deeper than any recursive parser's stack allows, and well inside the size limit.
    std::string deep = "<PROPERTIES><VALUE name=\"tooltip_on\" val=\"0\">";
    // 200000 tags of three bytes make about 600 KB. None of them is closed, so a parser that
    // recurses for each element would go that many levels down before it met the end.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    const auto file = globalSettingsFile();
    // The old favourites file gets the same content, so neither of the two files loaded from
    // offers anything readable.
    const auto legacy =
        file.getParentDirectory().getChildFile (legacySettingsApplicationName() + ".settings");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (deep.data(), deep.size()));
    ASSERT_TRUE (legacy.replaceWithData (deep.data(), deep.size()));
    const auto before = bytesOf (file);

    loadGlobalSettings();
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), GlobalUiSettings::defaultTooltipsOn);
    EXPECT_FALSE (writeGlobalIntSetting ("labels_on", 0));
    EXPECT_EQ (bytesOf (file), before);

    // The legacy favourites file alone (the migration reads it) is refused as well.
    file.deleteFile();
    // With the settings file gone, only the legacy file is left to import from; the list must stay
    // empty and the load must return.
    loadGlobalSettings();
    EXPECT_TRUE (readFavourites().isEmpty());
}

TEST_F (SettingsFaults, OnlyACompleteCleanFileIsUnderstood)
{
    struct Case
    {
        const char* what;
        // A std::string and not a C string, because two cases contain zero bytes, at which a C
        // string would end.
        std::string text;
        SettingsFileReading expected;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    const std::string value = "<VALUE name=\"tooltip_on\" val=\"0\"/>";
    // Sound XML is not enough to be understood. Foreign elements, loose text, unnamed values and
    // repeated keys parse well enough, but a rewrite from the list of keys would lose them, so
    // they count as damage. A comment after the root does not.
    const Case cases[] = {
        { "as JUCE writes it", head + value + "</PROPERTIES>\n", SettingsFileReading::understood },
        { "a comment after the root", head + value + "</PROPERTIES><!-- x -->",
          SettingsFileReading::understood },
        { "a value stored as XML", head + "<VALUE name=\"x\"><a b=\"1\"/></VALUE></PROPERTIES>",
          SettingsFileReading::understood },
        { "cut after the root's name", "<PROPERTIES", SettingsFileReading::damaged },
        { "no end tag", head + value, SettingsFileReading::damaged },
        { "garbage after the root", head + value + "</PROPERTIES>junk", SettingsFileReading::damaged },
        { "a second root", head + value + "</PROPERTIES><PROPERTIES/>", SettingsFileReading::damaged },
        { "another root", "<OTHER>" + value + "</OTHER>", SettingsFileReading::damaged },
        { "text inside", head + "text" + value + "</PROPERTIES>", SettingsFileReading::damaged },
        { "CDATA inside", head + "<![CDATA[x]]>" + value + "</PROPERTIES>", SettingsFileReading::damaged },
        { "an element JUCE skips", head + "<OTHER/>" + value + "</PROPERTIES>",
          SettingsFileReading::damaged },
        { "a value without a name", head + "<VALUE val=\"0\"/></PROPERTIES>", SettingsFileReading::damaged },
        { "a misspelt value attribute", head + "<VALUE name=\"a\" vl=\"0\"/></PROPERTIES>",
          SettingsFileReading::damaged },
        { "a key twice", head + value + value + "</PROPERTIES>", SettingsFileReading::damaged },
        { "an attribute twice", head + "<VALUE name=\"a\" name=\"b\" val=\"0\"/></PROPERTIES>",
          SettingsFileReading::damaged },
        { "an overlong UTF-8 sequence", head + "<VALUE name=\"a\" val=\"\xc0\xaf\"/></PROPERTIES>",
          SettingsFileReading::damaged },
        { "a zero byte", head + value + std::string (1, '\0') + "</PROPERTIES>",
          SettingsFileReading::damaged },
        { "a document type", "<!DOCTYPE x>" + head.substr (head.find ('\n') + 1) + "</PROPERTIES>",
          SettingsFileReading::damaged },
        { "binary PropertiesFile form", std::string ("PROP\x01\x00\x00\x00", 8),
          SettingsFileReading::damaged },
        { "empty", "", SettingsFileReading::empty },
    };
    const auto file = globalSettingsFile();
    file.getParentDirectory().createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Needed for the empty case: create() leaves an existing file as it is, so the text of the
        // previous case would remain.
        file.deleteFile();
        // JUCE's replaceWithData deletes the file when given no bytes, so the empty case has to
        // use create().
        ASSERT_TRUE (c.text.empty() ? file.create().wasOk()
                                    : file.replaceWithData (c.text.data(), c.text.size()));
        juce::StringPairArray keys;
        // A file that is not understood must yield no keys at all, not even those ahead of the
        // damage; otherwise a caller could mistake a part for the whole.
        EXPECT_EQ (readSettingsFileStrictly (file, keys), c.expected);
        if (c.expected != SettingsFileReading::understood)
            EXPECT_EQ (keys.size(), 0);
    }
}
