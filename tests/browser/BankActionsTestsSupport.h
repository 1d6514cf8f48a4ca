#pragma once

#include "BankScanTestsSupport.h"

#include "browser/BankActions.h"
#include "platform/FileServices.h"
#include "presets/NameRules.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <set>

namespace banktest
{
// The browser frame as the actions see it: every message, the warning panel's question and action.
struct FakeActionsHost : BankActionsHost
{
    juce::StringArray messages;
    juce::String loadedName{ "INIT" };
    juce::StringArray renamedTo;
    int barRefreshes = 0;
    bool descriptionOk = true, tagsOk = true;
    juce::String question;
    std::function<void()> confirmAction;

    void showStatus (const juce::String& text) override { messages.add (text); }
    juce::String getLoadedPresetName() override { return loadedName; }
    void setLoadedPresetName (const juce::String& name) override
    {
        loadedName = name;
        renamedTo.add (name);
    }
    void refreshBankBars() override { ++barRefreshes; }
    bool checkDescriptionText (const juce::String&) override { return descriptionOk; }
    bool checkTagsText (const juce::String&) override { return tagsOk; }
    void askToConfirm (const juce::String& q, std::function<void()> action) override
    {
        question = q;
        confirmAction = std::move (action);
    }

    void confirm()
    {
        auto action = std::move (confirmAction);
        confirmAction = nullptr;
        if (action)
            action();
    }
};

// Lists and actions over a real processor, with the test trash watched alongside the bank.
struct ActionsFixture : ListsFixture
{
    PluginProcessor processor;
    ProcessorPresetAccess access{ processor };
    FakeActionsHost actionsHost;
    BankActions actions{ *lists, access, actionsHost };
    juce::File trash = platform::homeTrashFolder();

    ActionsFixture()
    {
        trash.deleteRecursively();
        trash.createDirectory();
        reset(); // the processor wrote its Default: start from an empty bank
    }
    ~ActionsFixture() override
    {
        makeAccessible (trash);
        trash.deleteRecursively();
    }

    // Every preset's bytes in the bank and in the trash: a preset is lost when its bytes are gone from both.
    std::multiset<std::string> presetContents() const
    {
        std::multiset<std::string> contents;
        for (const auto& folder : { root, trash })
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::no))
                if (entry.getFile().hasFileExtension (ids::presetExtension))
                {
                    juce::MemoryBlock bytes;
                    entry.getFile().loadFileAsData (bytes);
                    contents.insert (
                        std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
                }
        return contents;
    }

    // Runs one action and gives its one message (fails when it showed none or several).
    template <typename Action> juce::String run (Action action)
    {
        const auto before = actionsHost.messages.size();
        action();
        EXPECT_EQ (actionsHost.messages.size(), before + 1) << actionsHost.messages.joinIntoString (" | ");
        return actionsHost.messages.size() > before ? actionsHost.messages.strings.getLast() : juce::String();
    }

    juce::StringArray trashedNames() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (trash.getChildFile ("files"), false, "*",
                                                                juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    void showFolder (const juce::String& relativeFolder)
    {
        lists->rebuildPresetList();
        const auto index = lists->folderIndexOfPath (
            relativeFolder.isEmpty() ? root.getFullPathName() : at (relativeFolder).getFullPathName());
        ASSERT_GE (index, 0) << relativeFolder;
        lists->selectFolderRow (index);
        folderList.selectRow (index + 2);
    }

    void selectPreset (const juce::String& relative)
    {
        ASSERT_TRUE (lists->selectPresetByPath (at (relative).getFullPathName())) << relative;
    }

    // The file is dated a minute back first, as a preset loaded in real use was written well before.
    // The fixture's write and a rewrite the test's action makes lie 0 to 4 ms apart: in the same
    // millisecond the rewritten file carries the very time stored at the load and passes for unchanged.
    void loadIntoProcessor (const juce::String& relative)
    {
        const auto file = at (relative);
        EXPECT_TRUE (platform::setModificationTimeMs (file, platform::modificationTimeMs (file) - 60000))
            << relative;
        processor.setLoadedPreset (
            at (relative).getFullPathName(),
            bankscan::presetNameOf (relative.fromLastOccurrenceOf ("/", false, false)));
    }
};
} // namespace banktest
