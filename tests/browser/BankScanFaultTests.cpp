// The scan under faults injected between the listing and the read: nothing crashes, every entry
// still on disk stays indexed, and the scan writes nothing.
#include "BankScanTestsSupport.h"

#include "platform/DirectoryListing.h"
#include "presets/AtomicWrite.h"
#include "presets/SearchFolding.h"
#include "presets/StorageTestsSupport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace banktest;

struct BankScanFaults : BankFixture
{
    // A small bank with a little of everything.
    void fill()
    {
        preset ("Root.Z517Preset", "at the root", { "a" });
        preset ("Bass/Growl.Z517Preset", "growl", { "dark" });
        preset ("Bass/Victim.Z517Preset", "to be removed");
        preset ("Drums/Kick.Z517Preset");
        plainFile ("Drums/readme.txt");
        plainFile ("Drums/Broken.Z517Preset", "not a preset");
        preset ("Drums/Kick_temp1a2b.Z517Preset");
    }

    juce::StringArray indexedNames (const BankIndex& index) const
    {
        juce::StringArray names;
        for (const auto& e : index.entries)
            names.add (juce::File (e.path).getRelativePathFrom (root));
        return names;
    }
};

TEST_F (BankScanFaults, ScanWritesNothing)
{
    fill();
    const auto before = snapshot();
    const auto first = scan();
    scan (&first);
    int budget = 0;
    walkBankFolder (root, root, nullptr, nullptr, nullptr, budget);
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (first.entries.size(), 5u);
}

TEST_F (BankScanFaults, UnreadableFolderIsSkippedAndTheRestIndexed)
{
    fill();
    const auto locked = folder ("Locked");
    preset ("Locked/Hidden.Z517Preset");
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    const auto before = snapshot();

    const auto rootPath = root;
    const auto ok = storagetest::runUnprivileged (
        [rootPath]
        {
            BankIndex index;
            if (!buildBankIndex (rootPath, nullptr, index, nullptr))
                return false;
            // Everything readable is there; nothing of the locked folder.
            if (index.entries.size() != 5)
                return false;
            for (const auto& e : index.entries)
                if (e.path.contains ("/Locked/"))
                    return false;
            return index.find (rootPath.getFullPathName() + "/Bass/Growl.Z517Preset") != nullptr;
        });
    EXPECT_TRUE (ok);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (snapshot(), before);
}

TEST_F (BankScanFaults, PresetDeletedOrReplacedByAFolderBeforeItsRead)
{
    for (const bool replaceByFolder : { false, true })
    {
        SCOPED_TRACE (replaceByFolder ? "replaced by a folder" : "deleted");
        reset();
        fill();
        const auto victim = at ("Bass/Victim.Z517Preset");
        bankscan::setBeforeReadHook (
            [victim, replaceByFolder] (const juce::File& file)
            {
                if (file != victim || !victim.existsAsFile())
                    return;
                victim.deleteFile();
                if (replaceByFolder)
                    victim.createDirectory();
            });

        const auto index = scan();
        bankscan::setBeforeReadHook ({});

        // Every other preset is indexed and read; the victim's entry, if listed, is marked unreadable.
        for (const auto* name : { "Root.Z517Preset", "Bass/Growl.Z517Preset", "Drums/Kick.Z517Preset" })
        {
            const auto* e = index.find (at (name).getFullPathName());
            ASSERT_NE (e, nullptr) << name;
            EXPECT_TRUE (e->readable) << name;
        }
        if (const auto* gone = index.find (victim.getFullPathName()))
        {
            EXPECT_TRUE (gone->metadataRead);
            EXPECT_FALSE (gone->readable);
        }

        // The next pass sees the disk as it is now.
        const auto next = scan (&index);
        EXPECT_EQ (next.find (victim.getFullPathName()) != nullptr, false);
        EXPECT_EQ (victim.isDirectory(), replaceByFolder);
    }
}

TEST_F (BankScanFaults, RootRemovedDuringAPass)
{
    fill();
    const auto before = snapshot();
    const auto aside = root.getSiblingFile ("Presets-aside");
    aside.deleteRecursively();

    // The pass runs on its thread; at its first read the whole bank folder moves away.
    bool moved = false;
    bankscan::setBeforeReadHook (
        [&] (const juce::File&)
        {
            if (!moved)
                moved = root.moveFileTo (aside);
        });
    struct Sink : BankIndexReceiver
    {
        void onBankIndexArrived (int64_t f, BankIndexPtr i, int, int) override
        {
            ++arrivals;
            fingerprint = f;
            index = std::move (i);
        }
        int arrivals = 0;
        int64_t fingerprint = -1;
        BankIndexPtr index;
    } sink;
    BankFingerprintThread thread (sink);
    ASSERT_TRUE (thread.startPass (nullptr, 0, 0));
    ASSERT_TRUE (pumpUntil ([&] { return sink.arrivals == 1; }));
    bankscan::setBeforeReadHook ({});
    ASSERT_TRUE (moved);

    // Whatever the pass found lists only presets that were there.
    if (sink.index != nullptr)
    {
        for (const auto& e : sink.index->entries)
            EXPECT_EQ (before.count (e.path), 1u) << e.path;
    }

    // The next pass finds no root: a null index with fingerprint 0.
    ASSERT_TRUE (thread.startPass (sink.index, 0, 0));
    ASSERT_TRUE (pumpUntil ([&] { return sink.arrivals == 2; }));
    EXPECT_EQ (sink.index, nullptr);
    EXPECT_EQ (sink.fingerprint, 0);

    // Nothing was lost: the bank comes back byte for byte.
    ASSERT_TRUE (aside.moveFileTo (root));
    EXPECT_EQ (snapshot(), before);
}
} // namespace

namespace
{
using namespace banktest;

// Files and folders made with raw byte names; removed before the fixture's own (JUCE) clean-up.
struct RawNames
{
    std::vector<std::string> files, folders;
    std::string join (const juce::File& folder, const std::string& name) const
    {
        return folder.getFullPathName().toStdString() + "/" + name;
    }
    void file (const juce::File& folder, const std::string& name)
    {
        files.push_back (join (folder, name));
        auto bytes = presetBytes ("from an old archive");
        FILE* f = std::fopen (files.back().c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fwrite (bytes.getData(), 1, bytes.getSize(), f);
        std::fclose (f);
    }
    std::string folder (const juce::File& parent, const std::string& name)
    {
        folders.push_back (join (parent, name));
        EXPECT_EQ (::mkdir (folders.back().c_str(), 0755), 0);
        return folders.back();
    }
    ~RawNames()
    {
        for (const auto& f : files)
            ::unlink (f.c_str());
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            ::rmdir (it->c_str());
    }
};

// The name from a Latin-1 archive that overflowed JUCE's String in every listing of the bank.
const std::string latin1Name = "Bass 50\x80 - analog warm.Z517Preset";

TEST_F (BankScanFaults, NamesThatAreNotUtf8AreLeftOutCountedAndNeverTouched)
{
    fill();
    RawNames raw;
    raw.file (root, latin1Name);
    raw.file (root, "Broken \xed\xa0\x80 surrogate.Z517Preset");
    raw.file (root, ".\xc0\x80 hidden.Z517Preset");
    const auto badFolder = raw.folder (root, "Ol\xe9 \xc0");
    raw.file (juce::File (juce::String (root.getFullPathName() + "/Bass")), "\xf4\x90\x80\x80.Z517Preset");
    raw.files.insert (raw.files.begin(), badFolder + "/Inside.Z517Preset");
    {
        FILE* f = std::fopen (raw.files.front().c_str(), "w");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }

    const auto index = scan();
    EXPECT_EQ (indexedNames (index), indexedNames (scan()));
    EXPECT_EQ (index.entries.size(), 5u) << "only the valid names, as without the others";
    EXPECT_EQ (index.unusableNames, 4) << "two files and a folder in the root, one file in Bass";
    for (const auto& e : index.entries)
        EXPECT_TRUE (platform::isValidUtf8 (e.path.toRawUTF8(), e.path.getNumBytesAsUTF8())) << e.path;

    // The lists the browser shows.
    juce::StringArray folders;
    listBankFolders (root, folders);
    EXPECT_EQ (relative (folders), juce::StringArray ({ "Bass", "Drums" }));
    EXPECT_EQ (relative (listPresetsInFolder (root)), juce::StringArray ({ "Root.Z517Preset" }));

    // The delete question counts what a folder's removal takes along.
    int presets = 0, others = 0;
    countFolderContents (at ("Bass"), presets, others);
    EXPECT_EQ (presets, 2);
    EXPECT_EQ (others, 1);

    // A name that is written differently on disk is never matched with a garbled one.
    EXPECT_EQ (nameOnDisk (at ("Root.Z517Preset")), "Root.Z517Preset");

    // Renaming one of them to another invalid name is a change of the bank all the same.
    int budget = 0;
    const auto before = walkBankFolder (root, root, nullptr, nullptr, nullptr, budget);
    const auto renamed = raw.join (root, "Bass 50\x81 - analog warm.Z517Preset");
    ASSERT_EQ (std::rename (raw.files[1].c_str(), renamed.c_str()), 0);
    raw.files.push_back (renamed);
    EXPECT_NE (walkBankFolder (root, root, nullptr, nullptr, nullptr, budget), before);
}
} // namespace

namespace
{
using namespace banktest;

// The bank root replaced by a symbolic link to a folder elsewhere (banks kept on another disk).
struct LinkedRoot : ListsFixture
{
    testsupport::ScratchFolder elsewhere{ "linked-bank" };

    LinkedRoot()
    {
        lists.reset();
        EXPECT_TRUE (root.deleteRecursively());
        EXPECT_TRUE (elsewhere.folder.createSymbolicLink (root, true));
        lists = std::make_unique<BankLists> (host, presetList, folderList);
    }
    ~LinkedRoot() override
    {
        lists.reset();
        root.deleteFile();
        root.createDirectory();
    }

    int changedMessages() const
    {
        return (int)std::count (host.statuses.begin(), host.statuses.end(),
                                juce::String ("The bank changed on disk; the list has been re-read."));
    }
};

TEST_F (LinkedRoot, IsScannedOnceAndStaysQuietWithEveryActionInsideIt)
{
    ASSERT_TRUE (root.isSymbolicLink());
    preset ("Pad.Z517Preset");
    preset ("Bass/Growl.Z517Preset", "growl", { "dark" });
    elsewhere.folder.getChildFile ("Bass/Link").getParentDirectory().createDirectory();
    testsupport::ScratchFolder outside ("outside");
    ASSERT_TRUE (outside.folder.createSymbolicLink (at ("Bass/Link"), true));

    lists->rebuildPresetList();
    for (int pass = 0; pass < 4; ++pass)
        adoptScan();
    EXPECT_EQ (changedMessages(), 0) << host.statuses.joinIntoString (" | ");
    ASSERT_NE (lists->bankIndex, nullptr);
    EXPECT_EQ (relative (pathsOf (*lists->bankIndex)),
               juce::StringArray ({ "Bass/Growl.Z517Preset", "Pad.Z517Preset" }))
        << "the link inside the bank is not followed";

    // The thread's own passes agree.
    for (int pass = 0; pass < 3; ++pass)
    {
        ASSERT_TRUE (pumpUntil ([&] { return !lists->scanThread.isThreadRunning(); }));
        ASSERT_TRUE (lists->startScan());
        ASSERT_TRUE (pumpUntil ([&] { return !lists->scanThread.isThreadRunning(); }));
        pumpFor (20);
    }
    EXPECT_EQ (changedMessages(), 0);

    // Another program's change is still reported, once.
    preset ("Bass/New.Z517Preset");
    adoptScan();
    adoptScan();
    EXPECT_EQ (changedMessages(), 1);

    // Actions stay inside the folder the root resolves to.
    EXPECT_TRUE (isInsideBank (at ("Bass/Growl.Z517Preset")));
    EXPECT_TRUE (isInsideBank (at ("New folder/Pad.Z517Preset")));
    EXPECT_FALSE (isInsideBank (at ("Bass/Link/Escaped.Z517Preset")));
}
} // namespace
