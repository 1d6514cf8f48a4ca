// The scan under faults injected between the listing and the read: nothing crashes, every entry
// still on disk stays indexed, and the scan writes nothing.
#include "BankScanTestsSupport.h"

#include "presets/StorageTestsSupport.h"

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
