/*
 * Checks how a bank folder becomes an index of presets, and how a background thread hands that
 * index to a receiver. The scan tests write files below the fixture's root, scan, and compare
 * entries, fingerprint and number of reads; giving a scan the previous index lets unchanged files
 * skip their read. The thread tests start a pass, then pump messages until the receiver is called
 * on the message thread. Hooks that run before a read let a test observe or hold the scanning
 * thread. The last test covers removal marks, which hide paths until an index of a recent enough
 * generation arrives.
 */
#include "BankScanTestsSupport.h"

#include "platform/FileServices.h"
#include "presets/SearchFolding.h"

#include <pthread.h>
#include <set>

namespace
{
using namespace banktest;

struct BankScan : BankFixture
{
};

// What a table row creates at its path. The two link kinds point to a preset or folder outside the
// bank, so following one would bring in foreign content.
enum class Item
{
    preset,
    unreadablePreset,
    plain,
    folder,
    fileLink,
    folderLink
};

// Each row starts from a bank holding only Base, adds one item, and compares the scans before and
// after. Being listed and being counted are separate questions: a text file changes the
// fingerprint without becoming an entry.
TEST_F (BankScan, WalkTableOfNamesLinksAndExtensions)
{
    struct Case
    {
        const char* path;
        Item item;
        bool indexed;
        // Whether adding the item changes the fingerprint. Folders created on the way to the path
        // count too, which is why a preset inside a hidden folder can still have true here.
        bool countsInFingerprint;
    };
    // The _temp rows mark the edges of the temporary-name rule. Eight lowercase hex digits after a
    // name are skipped, while no digits, nine digits, capital letters or nothing before _temp
    // leave an ordinary preset.
    const std::vector<Case> cases{
        { ".DS_Store", Item::plain, false, false },
        { "._Lead.Z517Preset", Item::preset, false, false },
        { ".hidden/Inner.Z517Preset", Item::preset, false, false },
        { "Sub/.cache/Inner.Z517Preset", Item::preset, false, true }, // Sub itself counts
        { "LinkedLead.Z517Preset", Item::fileLink, false, false },
        { "LinkedFolder", Item::folderLink, false, false },
        { "Lead_temp1f2e3d4c.Z517Preset", Item::preset, false, true },
        { "Lead_temp.Z517Preset", Item::preset, true, true },
        { "Lead_temp123456789.Z517Preset", Item::preset, true, true },
        { "Lead_tempABC.Z517Preset", Item::preset, true, true },
        { "_temp1.Z517Preset", Item::preset, true, true },
        { "Lead.Z517PRESET", Item::preset, true, true },
        { "Lead.z517preset", Item::preset, true, true },
        { "Lead.txt", Item::plain, false, true },
        { "Broken.Z517Preset", Item::unreadablePreset, true, true },
        { "Empty", Item::folder, false, true },
        { "Drums/Kicks/Kick.Z517Preset", Item::preset, true, true },
    };

    const auto outside = testsupport::ScratchFolder ("outside");
    auto outsidePreset = outside.folder.getChildFile ("Far.Z517Preset");
    auto bytes = presetBytes();
    outsidePreset.replaceWithData (bytes.getData(), bytes.getSize());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Starting afresh keeps rows independent; otherwise the entry count of 2 or 1 checked
        // below would depend on the rows that ran earlier.
        reset();
        preset ("Base.Z517Preset");
        const auto before = scan();

        const auto target = at (c.path);
        switch (c.item)
        {
            case Item::preset:
                preset (c.path);
                break;
            case Item::unreadablePreset:
                // Content that cannot be parsed does not remove the file from the index; its entry
                // is kept with readable set to false.
                plainFile (c.path, "not a preset");
                break;
            case Item::plain:
                plainFile (c.path);
                break;
            case Item::folder:
                folder (c.path);
                break;
            case Item::fileLink:
                ASSERT_TRUE (outsidePreset.createSymbolicLink (target, true));
                break;
            case Item::folderLink:
                ASSERT_TRUE (outside.folder.createSymbolicLink (target, true));
                break;
        }

        const auto after = scan();
        const auto* entry = after.find (target.getFullPathName());
        EXPECT_EQ (entry != nullptr, c.indexed);
        EXPECT_EQ ((int)after.entries.size(), c.indexed ? 2 : 1);
        EXPECT_EQ (after.fingerprint != before.fingerprint, c.countsInFingerprint);

        // The list rebuild computes its fingerprint with the same walk, without an index.
        int budget = 0;
        // A zero budget and null pointers suffice here, because the fingerprint depends on paths
        // and times and not on file contents.
        EXPECT_EQ (walkBankFolder (root, root, nullptr, nullptr, nullptr, budget), after.fingerprint);
        if (entry != nullptr)
        {
            EXPECT_EQ (entry->readable, c.item != Item::unreadablePreset);
        }
    }

    // Nothing below a folder link was walked, and the link itself is untouched.
    EXPECT_TRUE (outsidePreset.existsAsFile());
}

// An empty bank gives 0, so the root itself is not part of the sum. Adding also makes the result
// independent of the order in which the folder is listed.
TEST_F (BankScan, FingerprintIsTheWrappingSumOverEveryCountedChild)
{
    auto empty = scan();
    EXPECT_TRUE (empty.entries.empty());
    EXPECT_EQ (empty.fingerprint, 0);

    const auto a = plainFile ("notes.txt");
    const auto sub = folder ("Sub");
    const auto b = preset ("Sub/Lead.Z517Preset");
    // Unsigned, because the hashes are large and the sum may overflow: unsigned arithmetic wraps
    // by definition, while signed overflow is undefined. The total is cast to signed only for the
    // comparison.
    uint64_t expected = 0;
    for (const auto& item : { a, sub, b })
        expected += (uint64_t)item.getFullPathName().hashCode64() + platform::modificationTimeMs (item);
    EXPECT_EQ (scan().fingerprint, (int64_t)expected);
}

TEST_F (BankScan, EntriesCarryMetadataFolderTextAndNaturalOrder)
{
    preset ("Pad 10.Z517Preset");
    preset ("pad 2.Z517Preset", "Slow pad", { "Dark", "Pad" });
    preset ("Pad 9.Z517Preset");
    preset (juce::String (juce::CharPointer_UTF8 ("Drums/Kicks/Cr\xc3\xa8me.Z517Preset")), "Warm",
            { "Drums" });

    const auto index = scan();
    // Sorting goes by preset name, not by path, so Crème comes first although it lies two folders
    // down. Case is ignored and digits compare as numbers, giving 2, 9, 10 rather than 10, 2, 9.
    EXPECT_EQ (
        relative (pathsOf (index)),
        juce::StringArray ("Drums/Kicks/" + juce::String (juce::CharPointer_UTF8 ("Cr\xc3\xa8me.Z517Preset")),
                           "pad 2.Z517Preset", "Pad 9.Z517Preset", "Pad 10.Z517Preset"));
    // The path map stores positions in the entries vector, so it must match the order after
    // sorting.
    for (int i = 0; i < (int)index.entries.size(); ++i)
        EXPECT_EQ (index.entryByPath.at (index.entries[(size_t)i].path), i);

    const auto& pad = *index.find (at ("pad 2.Z517Preset").getFullPathName());
    EXPECT_TRUE (pad.metadataRead);
    EXPECT_TRUE (pad.readable);
    EXPECT_EQ (pad.description, "Slow pad");
    EXPECT_EQ (pad.tags, juce::StringArray ("Dark", "Pad"));
    EXPECT_EQ (pad.foldedTags, juce::StringArray ("dark", "pad"));
    // The text joins name, folder, description and tags with single spaces. At the root the folder
    // part is empty, which leaves two spaces after "pad 2".
    EXPECT_EQ (pad.searchText, "pad 2  slow pad dark pad"); // empty folder text at the root
    EXPECT_GT (pad.modTime, 0);

    const auto& kick = index.entries.front();
    // Folding removes the accent as well as the capitals, and the folder part is the whole path
    // relative to the root.
    EXPECT_EQ (kick.searchText, "creme drums/kicks warm drums");
    EXPECT_EQ (index.unreadCount, 0);
}

// A pass opens at most 2000 files here; the other 500 are listed without metadata and are left to
// the next pass, which receives the first index.
TEST_F (BankScan, BudgetSpreadsTwoThousandFiveHundredPresetsOverTwoPasses)
{
    const auto bytes = presetBytes ("d", { "t" });
    for (int i = 0; i < 2500; ++i)
    {
        // Spreads the files over 50 folders of 50 presets; number 51, for instance, becomes
        // F1/P51.
        auto file = at ("F" + juce::String (i % 50) + "/P" + juce::String (i) + ".Z517Preset");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    ReadCounter counter;
    const auto first = scan();
    EXPECT_EQ (counter.reads.load(), 2000);
    EXPECT_EQ (first.entries.size(), 2500u);
    EXPECT_EQ (first.unreadCount, 500);
    int unread = 0;
    for (const auto& entry : first.entries)
        if (!entry.metadataRead)
        {
            ++unread;
            EXPECT_FALSE (entry.readable);
            EXPECT_TRUE (entry.description.isEmpty());
            // Found by name and folder only.
            EXPECT_EQ (entry.searchText,
                       foldForSearch (juce::File (entry.path).getFileNameWithoutExtension() + " " +
                                      juce::File (entry.path).getParentDirectory().getFileName()));
        }
    EXPECT_EQ (unread, 500);

    counter.reads = 0;
    const auto second = scan (&first);
    EXPECT_EQ (counter.reads.load(), 500); // the unread ones are never copied
    EXPECT_EQ (second.unreadCount, 0);
    EXPECT_EQ (second.fingerprint, first.fingerprint);

    counter.reads = 0;
    const auto third = scan (&second);
    EXPECT_EQ (counter.reads.load(), 0);
    EXPECT_EQ (third.entries.size(), 2500u);
}

// Reads are counted to show when an old entry is reused: both path and modification time must be
// the same, and a file that failed to parse is remembered as well.
TEST_F (BankScan, ReuseOnlyForTheExactPathAndTime)
{
    const auto lead = preset ("Lead.Z517Preset", "first");
    const auto lower = preset ("lead.Z517Preset", "other file"); // another file on this platform
    preset ("Keep.Z517Preset");
    plainFile ("Broken.Z517Preset", "garbage");

    ReadCounter counter;
    const auto first = scan();
    EXPECT_EQ (first.entries.size(), 4u);
    EXPECT_EQ (first.find (lower.getFullPathName())->description, "other file");
    EXPECT_EQ (counter.reads.load(), 4);

    counter.reads = 0;
    auto same = scan (&first);
    EXPECT_EQ (counter.reads.load(), 0) << "an unreadable file is not opened again either";
    EXPECT_EQ (same.fingerprint, first.fingerprint);

    // A new write within the same second: only millisecond times show it.
    auto bytes = presetBytes ("second");
    lead.replaceWithData (bytes.getData(), bytes.getSize());
    // Dividing and multiplying by 1000 drops the milliseconds, then 7 is added: 5000789 becomes
    // 5000007. The time may move backwards, so reuse has to test for an equal time, not a newer
    // one.
    platform::setModificationTimeMs (lead, platform::modificationTimeMs (lead) / 1000 * 1000 + 7);
    counter.reads = 0;
    const auto touched = scan (&same);
    EXPECT_EQ (counter.reads.load(), 1);
    EXPECT_EQ (touched.find (lead.getFullPathName())->description, "second");
    EXPECT_NE (touched.fingerprint, same.fingerprint);

    // A renamed file has a new path and is read again.
    ASSERT_TRUE (at ("Keep.Z517Preset").moveFileTo (at ("Kept.Z517Preset")));
    counter.reads = 0;
    const auto renamed = scan (&touched);
    EXPECT_EQ (counter.reads.load(), 1);
    EXPECT_NE (renamed.find (at ("Kept.Z517Preset").getFullPathName()), nullptr);
}

TEST_F (BankScan, RootThatIsNotAFolderFailsWithAnEmptyIndex)
{
    BankIndex index;
    // Stale contents are put in first, to show that a failed build clears the index it was given.
    index.entries.resize (3);
    index.fingerprint = 42;
    EXPECT_FALSE (buildBankIndex (at ("missing"), nullptr, index, nullptr));
    EXPECT_TRUE (index.entries.empty());
    EXPECT_EQ (index.fingerprint, 0);
    EXPECT_FALSE (buildBankIndex (plainFile ("file"), nullptr, index, nullptr));
}

TEST (BankScanNames, OsThreadNameKeepsWholeCharactersWithinFifteenBytes)
{
    // Linux allows 15 bytes plus the terminating zero for a thread name, so the longer name is cut
    // after "ban".
    EXPECT_EQ (bankscan::osThreadNameFor (bankscan::threadName), "Z517 preset ban");
    EXPECT_EQ (bankscan::osThreadNameFor ("short"), "short");
    // "é" takes two bytes: it is not cut in half.
    EXPECT_EQ (bankscan::osThreadNameFor (juce::String (juce::CharPointer_UTF8 ("abcdefghijklmn\xc3\xa9"))),
               "abcdefghijklmn");
    EXPECT_EQ (bankscan::presetNameOf ("Lead.Z517Preset"), "Lead");
    EXPECT_EQ (bankscan::presetNameOf ("a.b.Z517Preset"), "a.b");
    // With nothing before the extension the whole file name is kept, so the preset name is not
    // empty.
    EXPECT_EQ (bankscan::presetNameOf (".Z517Preset"), ".Z517Preset");
}

//==============================================================================
std::set<const void*>& liveReceivers()
{
    // Addresses of the receivers alive now. No lock guards the set, so receivers must be created
    // and destroyed on the thread that delivers their messages.
    static std::set<const void*> live;
    return live;
}

// Keeps the values of the latest arrival and counts them all. Each call first checks that this
// object is still registered as alive.
struct Receiver : BankIndexReceiver
{
    Receiver() { liveReceivers().insert (this); }
    ~Receiver() override { liveReceivers().erase (this); }

    void onBankIndexArrived (int64_t f, BankIndexPtr i, int g, int own) override
    {
        EXPECT_EQ (liveReceivers().count (this), 1u) << "a message reached a deleted receiver";
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++arrivals;
        fingerprint = f;
        index = std::move (i);
        generation = g;
        ownChanges = own;
    }

    int arrivals = 0;
    // Starts at -1 because 0 is a real result, the one posted when the root is missing.
    int64_t fingerprint = -1;
    BankIndexPtr index;
    int generation = -1, ownChanges = -1;
};

TEST_F (BankScan, ThreadPostsOnePassPerStartWithItsGenerations)
{
    preset ("A.Z517Preset", "alpha");
    preset ("B/C.Z517Preset");

    // Written on the scanning thread and read only after the arrival has been seen. It is declared
    // before the thread object, so it outlives it.
    juce::String osName;
    bankscan::setBeforeReadHook (
        [&osName] (const juce::File&)
        {
            char name[32] = {};
            pthread_getname_np (pthread_self(), name, sizeof (name));
            osName = name;
        });

    Receiver receiver;
    BankFingerprintThread thread (receiver);
    EXPECT_EQ (thread.getThreadName(), bankscan::threadName);
    ASSERT_TRUE (thread.startPass (nullptr, 3, 7));
    ASSERT_TRUE (pumpUntil ([&] { return receiver.arrivals >= 1; }));
    // Pumps a little longer so that a second message from the same pass would show up.
    pumpFor (20);
    EXPECT_EQ (receiver.arrivals, 1);
    ASSERT_NE (receiver.index, nullptr);
    EXPECT_EQ (receiver.index->entries.size(), 2u);
    EXPECT_EQ (receiver.fingerprint, receiver.index->fingerprint);
    EXPECT_EQ (osName, "Z517 preset ban");

    // The next pass reuses the previous index it was given: nothing is opened.
    ReadCounter counter;
    // The message can arrive while the thread is still winding down, and startPass refuses to
    // start while a pass is running.
    ASSERT_TRUE (pumpUntil ([&] { return !thread.isThreadRunning(); }));
    ASSERT_TRUE (thread.startPass (receiver.index, 5, 9));
    ASSERT_TRUE (pumpUntil ([&] { return receiver.arrivals == 2; }));
    EXPECT_EQ (counter.reads.load(), 0);
    EXPECT_EQ (receiver.generation, 5);
    EXPECT_EQ (receiver.ownChanges, 9);
    EXPECT_EQ (thread.getPreviousIndex()->entries.size(), 2u) << "kept until the next start";
}

TEST_F (BankScan, MissingRootPostsANullIndexWithFingerprintZero)
{
    Receiver receiver;
    BankFingerprintThread thread (receiver);
    thread.setRootForTesting (at ("gone"));
    ASSERT_TRUE (thread.startPass (nullptr, 0, 0));
    ASSERT_TRUE (pumpUntil ([&] { return receiver.arrivals == 1; }));
    EXPECT_EQ (receiver.index, nullptr);
    EXPECT_EQ (receiver.fingerprint, 0);
}

TEST_F (BankScan, StoppedPassPostsNothing)
{
    for (int i = 0; i < 5; ++i)
        preset ("P" + juce::String (i) + ".Z517Preset");

    // A handshake: the first event tells the test that the worker is inside a read, the second
    // lets it go on. The time limits keep a failure from hanging the run.
    juce::WaitableEvent reading, released;
    bankscan::setBeforeReadHook (
        [&] (const juce::File&)
        {
            reading.signal();
            released.wait (2000);
        });
    Receiver receiver;
    BankFingerprintThread thread (receiver);
    ASSERT_TRUE (thread.startPass (nullptr, 0, 0));
    ASSERT_TRUE (reading.wait (2000));
    EXPECT_FALSE (thread.startPass (nullptr, 1, 1)) << "one pass at a time";
    EXPECT_EQ (thread.getGeneration(), 0);
    // The exit request must come before the release, so that the worker finds it as soon as it
    // leaves the hook. Released first, the pass could finish and post its result.
    thread.signalThreadShouldExit();
    released.signal();
    EXPECT_TRUE (thread.waitForThreadToExit (2000));
    pumpFor (50);
    EXPECT_EQ (receiver.arrivals, 0);
}

TEST_F (BankScan, ReceiversDestroyedDuringOrAfterAPassGetNothing)
{
    for (int i = 0; i < 40; ++i)
        preset ("F" + juce::String (i % 4) + "/P" + juce::String (i) + ".Z517Preset");

    int delivered = 0;
    for (int round = 0; round < 60; ++round)
    {
        auto receiver = std::make_unique<Receiver>();
        auto thread = std::make_unique<BankFingerprintThread> (*receiver);
        ASSERT_TRUE (thread->startPass (nullptr, round, 0));
        // The three cases end a round during the pass, after the result is posted but before
        // messages are pumped, and after delivery.
        switch (round % 3)
        {
            case 0:
                break; // destroyed at once, mid-pass
            case 1:
                thread->waitForThreadToExit (2000);
                break; // message posted, not yet delivered
            case 2:
                pumpUntil ([&] { return receiver->arrivals == 1; }, 2000);
                break;
        }
        delivered += receiver->arrivals;
        // The thread holds a reference to the receiver, so it has to go first.
        thread.reset();
        receiver.reset();
        pumpFor (2); // a posted message now finds no receiver
    }
    pumpFor (50);
    // Only the third case pumps messages before counting, and it comes up in 20 of the 60 rounds.
    EXPECT_GE (delivered, 20);
}

//==============================================================================
TEST (BankRemovalsTable, MarksMatchExactlyAndClearOnlyForTheirGeneration)
{
    BankRemovals removals;
    removals.markPathRemoved ("/bank/Lead.Z517Preset");
    removals.markFolderRemoved ("/bank/Bass");
    // Each mark raises the generation by one: the path makes it 1, the folder 2.
    EXPECT_EQ (removals.removalGeneration, 2);

    // Matching respects case. A folder mark covers paths at any depth below it, but neither the
    // folder's own path nor a neighbour such as Bassline that merely begins with the same letters.
    const std::vector<std::pair<const char*, bool>> table{
        { "/bank/Lead.Z517Preset", true },        { "/bank/lead.Z517Preset", false },
        { "/bank/Bass/Sub/x.Z517Preset", true },  { "/bank/Bass", false },
        { "/bank/Bassline/x.Z517Preset", false }, { "/bank/bass/x.Z517Preset", false },
    };
    for (const auto& [path, removed] : table)
        EXPECT_EQ (removals.isPathRemoved (path), removed) << path;

    // Lead was marked at generation 1, yet an index of generation 1 does not release it. The marks
    // go together, once the arriving generation has reached 2.
    removals.indexArrived (1); // that pass started before the second mark
    EXPECT_TRUE (removals.isPathRemoved ("/bank/Lead.Z517Preset"));
    removals.indexArrived (2);
    EXPECT_FALSE (removals.isPathRemoved ("/bank/Lead.Z517Preset"));
    EXPECT_FALSE (removals.isPathRemoved ("/bank/Bass/Sub/x.Z517Preset"));
}
} // namespace
