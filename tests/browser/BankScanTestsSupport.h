/*
 * Gives the browser tests a real preset bank on disk together with the means to fill, scan and
 * compare it. BankFixture empties the bank root around a test, its builders write below that root,
 * and scan() turns what is there into an index, whose file reads ReadCounter can count through the
 * read hook. ListsFixture adds real list boxes and a BankLists that reports to FakeHost, so that a
 * test reads the effects back from plain fields. The pump helpers run the message loop for work
 * that finishes there, so they belong on the message thread.
 */
#pragma once

#include "browser/BankLists.h"
#include "browser/BankScan.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/PresetFile.h"
#include "support/BinaryXml.h"
#include "support/TestFolders.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace juce
{
// GoogleTest finds a PrintTo by the namespace of its argument, so this has to live in juce for a
// failed comparison to show the strings.
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "[" << a.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace banktest
{
// Bytes of a readable preset file with a note and tags.
inline juce::MemoryBlock presetBytes (const juce::String& note = {}, const juce::StringArray& tags = {})
{
    PresetRecord record;
    record.note = note;
    record.tags = tags;
    record.values["kv_z517_eq1gain_sldr"] = 1.5f;
    auto tree = buildPresetXml (juce::File ("/nowhere/x.Z517Preset"), record, nullptr);
    return testsupport::binaryXml (
        tree->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

// Restores write and search permission below a folder, so that it can be emptied.
inline void makeAccessible (const juce::File& folder)
{
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // The folder itself is opened up first, since without read and search permission it could not
    // be listed. Links are skipped because chmod follows them and would change a target that may
    // lie outside the folder.
    for (const auto& entry : juce::RangedDirectoryIterator (
             folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        if (!entry.getFile().isSymbolicLink())
            ::chmod (entry.getFile().getFullPathName().toRawUTF8(), entry.isDirectory() ? 0755 : 0644);
}

// The bank root is fixed for the test process: every fixture empties it before and after, and clears
// the favourites.
struct BankFixture : ::testing::Test
{
    // Initialised before the constructor body runs, which reset() depends on.
    juce::File root = getBankRoot();

    BankFixture() { reset(); }
    ~BankFixture() override
    {
        // A hook set by a test may refer to that test's locals, so it must not outlast the test.
        bankscan::setBeforeReadHook ({});
        reset();
    }

    void reset()
    {
        // A test may have removed the root itself; it has to exist and be accessible before the
        // loop can list and empty it.
        root.createDirectory();
        makeAccessible (root);
        for (const auto& child :
             juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
        {
            // A link is deleted as an item of its own, so that what it points to stays untouched.
            if (child.getFile().isSymbolicLink())
                child.getFile().deleteFile();
            else
                child.getFile().deleteRecursively (false);
        }
        writeFavourites ({});
    }

    juce::File at (const juce::String& relative) const
    {
        // Joined as text, because getChildFile would take a name that starts with "~" as an
        // absolute path and leave the root.
        return juce::File (root.getFullPathName() + "/" + relative);
    }

    // Creates missing parent folders. A failed write is recorded as a test failure, yet the file
    // is still returned and the test goes on.
    juce::File preset (const juce::String& relative, const juce::String& note = {},
                       const juce::StringArray& tags = {})
    {
        auto file = at (relative);
        file.getParentDirectory().createDirectory();
        auto bytes = presetBytes (note, tags);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << relative;
        return file;
    }

    juce::File plainFile (const juce::String& relative, const juce::String& text = "x")
    {
        auto file = at (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File folder (const juce::String& relative)
    {
        auto file = at (relative);
        file.createDirectory();
        return file;
    }

    // Every item below the root, folders with empty contents, files with their bytes.
    // Bytes as std::string: JUCE's MemoryBlock copies and compares empty blocks through memcpy/memcmp
    // with a null pointer.
    std::map<juce::String, std::string> snapshot() const
    {
        // Ordered by full path, so two snapshots compare equal whatever order the directory was
        // listed in.
        std::map<juce::String, std::string> items;
        for (const auto& entry : juce::RangedDirectoryIterator (
                 root, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        {
            juce::MemoryBlock bytes;
            if (!entry.isDirectory())
                entry.getFile().loadFileAsData (bytes);
            items[entry.getFile().getFullPathName()]
                = bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        return items;
    }

    // Static, hence getBankRoot() instead of the root member. Passing an earlier index as previous
    // makes this a follow-up scan; without one it starts from nothing.
    static BankIndex scan (const BankIndex* previous = nullptr)
    {
        BankIndex index;
        EXPECT_TRUE (buildBankIndex (getBankRoot(), nullptr, index, previous));
        return index;
    }

    static juce::StringArray pathsOf (const BankIndex& index)
    {
        juce::StringArray paths;
        for (const auto& entry : index.entries)
            paths.add (entry.path);
        return paths;
    }

    // Makes expectations independent of where the bank root lies on the machine.
    juce::StringArray relative (const juce::StringArray& paths) const
    {
        juce::StringArray out;
        for (const auto& p : paths)
            out.add (juce::File (p).getRelativePathFrom (root));
        return out;
    }
};

// Counts the preset files a scan opens.
struct ReadCounter
{
    // Atomic, so that reads may be counted on another thread than the one that checks the total.
    std::atomic<int> reads{ 0 };
    ReadCounter()
    {
        // The hook holds this object's address, so the destructor has to remove it. It clears the
        // hook and does not bring back an earlier one, so counters are not meant to be nested.
        bankscan::setBeforeReadHook ([this] (const juce::File&) { ++reads; });
    }
    ~ReadCounter() { bankscan::setBeforeReadHook ({}); }
};

// Runs the message loop until the condition holds or the time is up.
template <typename Condition> bool pumpUntil (Condition condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    // The condition is tested ahead of the clock, so one that already holds succeeds without
    // running the loop, even with a timeout of 0.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Short slices let timers and asynchronous callbacks run between two tests of the
        // condition; a plain sleep would hold them up.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Takes no condition: it suits checks that something does not happen within a given time.
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// The browser frame as the lists see it.
struct FakeHost : BankListsHost
{
    juce::String searchText, matchText;
    juce::StringArray statuses;
    // Answers a test may change before it calls the lists; the counters and vectors below record
    // what the lists asked for.
    bool showing = true, savePanel = false, holdOpened = false;
    int focusCount = 0, hoverClears = 0, repaints = 0, searchTextSets = 0;
    std::vector<std::pair<int, bool>> loads;
    std::vector<int> presetMenus, folderMenus;

    juce::String getSearchText() override { return searchText; }
    // Stores the text as a real search box would, so the next getSearchText() returns it, and
    // counts the call to tell it from a test's own write to searchText.
    void setSearchTextSilently (const juce::String& t) override
    {
        searchText = t;
        ++searchTextSets;
    }
    void setMatchCountTextSilently (const juce::String& t) override { matchText = t; }
    void focusSearchBox() override { ++focusCount; }
    void showStatus (const juce::String& t) override { statuses.add (t); }
    bool isBrowserShowing() override { return showing; }
    bool isSavePanelShowing() override { return savePanel; }
    void repaintBrowser() override { ++repaints; }
    void clearHoverCache() override { ++hoverClears; }
    void loadPreset (int row, bool closeAfter) override { loads.emplace_back (row, closeAfter); }
    void showPresetMenu (int row, const juce::MouseEvent&) override { presetMenus.push_back (row); }
    void showFolderMenu (int row, const juce::MouseEvent&) override { folderMenus.push_back (row); }
    bool holdOpenedMenuFor (bool, const juce::MouseEvent&) override { return holdOpened; }
};

// Lists over real list boxes and a fake frame.
struct ListsFixture : BankFixture
{
    juce::ListBox presetList{ "files" }, folderList{ "cats" };
    FakeHost host;
    // Declared after the list boxes and the host because it is built on them; members are
    // destroyed in reverse order.
    std::unique_ptr<BankLists> lists;

    ListsFixture()
    {
        presetList.setRowHeight (24);
        folderList.setRowHeight (24);
        // Room for twelve rows: 24 * 12 = 288 pixels.
        presetList.setBounds (0, 0, 420, 24 * 12);
        folderList.setBounds (0, 0, 240, 24 * 12);
        lists = std::make_unique<BankLists> (host, presetList, folderList);
    }
    ~ListsFixture() override { lists.reset(); }

    // Adopts a fresh index, as an arriving pass would (started now, nothing of our own pending).
    void adoptScan()
    {
        auto index = std::make_shared<BankIndex>();
        buildBankIndex (root, nullptr, *index, lists->bankIndex.get());
        // Copied out first: in the call below, index is moved from, and the order in which
        // arguments are evaluated is not fixed.
        const auto fingerprint = index->fingerprint;
        lists->onBankIndexArrived (fingerprint, std::move (index), lists->removals.removalGeneration,
                                   lists->ownChangeGeneration);
    }

    void search (const juce::String& text)
    {
        // Written straight to the field, so that searchTextSets keeps counting just the changes
        // the lists make.
        host.searchText = text;
        lists->runSearch();
    }

    static juce::StringArray shownNamesOf (const juce::StringArray& paths)
    {
        // Folder and extension are dropped, so presets of the same name in two folders look alike
        // here.
        juce::StringArray names;
        for (const auto& p : paths)
            names.add (juce::File (p).getFileNameWithoutExtension());
        return names;
    }
    juce::StringArray shownNames() const { return shownNamesOf (lists->presetPaths); }
};
} // namespace banktest
