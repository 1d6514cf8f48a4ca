/*
 * Drives the browser's saving, tagging and description editing against real files in the bank,
 * then compares the bytes on disk, the processor's loaded path and time, and the status text. The
 * shared fixture loads a preset and then moves one gain parameter, so the live sound differs from
 * the file and a written value shows where it came from. A save has two stages, opening the panel
 * and running its OK handler. Tests make outside changes between those stages, or through a hook
 * that runs once the save is planned. The last test calls the writer for new presets directly,
 * without a browser.
 */
#include "BrowserTestSupport.h"

#include "platform/FileServices.h"
#include "presets/Favourites.h"
#include "presets/GlobalSettings.h"
#include "presets/PresetWriteNew.h"
#include "presets/SavePlanning.h"
#include "presets/StorageTestsSupport.h" // runUnprivileged, temporaryNames
#include "support/FileSizeLimit.h"

namespace
{
using browsertests::BrowserFixture;

// The parameter that tells which sound a file holds: the fixture sets it live to 7, while Lead's
// file starts with 1.
constexpr const char* gainId = "kv_z517_eq1gain_sldr";

// A file that cannot be read gives an empty block, the same as an empty file.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Every preset file of the bank with its bytes, to prove that a failure changed nothing (as strings:
// JUCE's MemoryBlock compares empty blocks through memcmp with a null pointer).
std::map<juce::String, std::string> bankBytes()
{
    // Keyed by full path, so an added, removed or renamed file makes two snapshots unequal, not
    // just a rewritten one. The "*" pattern takes in leftovers with other extensions too.
    std::map<juce::String, std::string> all;
    for (const auto& f : getBankRoot().findChildFiles (juce::File::findFiles, true, "*"))
    {
        const auto block = bytesOf (f);
        // An empty block has no data pointer to build a string from, hence the separate branch.
        all[f.getFullPathName()]
            = block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
    }
    return all;
}

// Starts each test with Lead loaded from the bank root, carrying a note and one tag, a second
// preset in Keys, and an unsaved gain change.
struct SaveFixture : BrowserFixture
{
    SaveFixture()
    {
        // Set before the first load, so the list may already hold names when a test body starts; a
        // test should look at the last entry, not at the count.
        browser->onPresetLoaded = [this] (const juce::String& name) { loadedNames.add (name); };
        loaded = writePreset ("Lead.Z517Preset", "Old note.", { "old" });
        writePreset ("Keys/Piano.Z517Preset");
        // The files were written past the browser, so its lists are re-read before Lead's row is
        // looked up by path. A path that is not listed would give row -1.
        browser->rebuildPresetList();
        open();
        browser->loadPreset (browser->presetPaths.indexOf (loaded.getFullPathName()), false);
        // Comes after the load so that the live value (7) and the file's value (1) differ; a save
        // that wrote nothing would then show.
        setGain (7.0f);
    }

    // Takes the value in the parameter's own units; the host call wants it scaled to 0..1, so it
    // is converted first.
    void setGain (float value)
    {
        auto* p = processor.parameterTree.getParameter (gainId);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // An unreadable file gives -1000, far from the gains used here, so a failed read cannot pass
    // as an expected value.
    float gainIn (const juce::File& file)
    {
        PresetRecord record;
        if (!readPresetRecord (file, record))
            return -1000.0f;
        return record.values[gainId];
    }

    // Opens the panel in SAVE AS mode, replaces its three texts and runs the OK handler in the
    // same call, so the result can be checked at once. Omitted arguments blank the description and
    // tags, whatever the panel was filled with.
    void saveAs (const juce::String& name, const juce::String& description = {},
                 const juce::String& tags = {})
    {
        browser->beginSave (1);
        browser->savePanel.nameEditor.setText (name, false);
        browser->savePanel.descriptionEditor.setText (description, false);
        browser->savePanel.tagsEditor.setText (tags, false);
        browser->savePanel.okButton.onClick();
    }

    // Overwrites the loaded preset with the panel's texts left as beginSave filled them, so the
    // note and tags make the round trip from file to panel to file.
    void save()
    {
        browser->beginSave (0);
        // Calling an empty std::function would throw, so the handler is checked first.
        if (browser->savePanel.okButton.onClick)
            browser->savePanel.okButton.onClick();
    }

    // The flag is read under the processor's state lock, as it belongs to state shared under that
    // lock. The tests expect it gone after a completed save and still set after a refusal or a
    // failed rename.
    bool hasGoBackPoint()
    {
        const juce::ScopedLock lock (processor.stateLock);
        return processor.goBackPoint.valid;
    }

    // A path, not a handle: when a test moves the file away, this still names the original
    // spelling "Lead.Z517Preset".
    juce::File loaded;
    juce::StringArray loadedNames;
};

TEST_F (SaveFixture, SaveAsWritesSelectsAndClearsGoBackPoint)
{
    // The blanks around the name must be trimmed, giving "Lead 2", and the tag text split at the
    // comma into "lead" and "bright" without the space.
    saveAs ("  Lead 2 ", "Brighter.", "lead, bright");
    const auto target = getBankRoot().getChildFile ("Lead 2.Z517Preset");
    ASSERT_TRUE (target.existsAsFile());
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (target, record));
    EXPECT_EQ (record.note, "Brighter.");
    EXPECT_EQ (record.tags, juce::StringArray ({ "lead", "bright" }));
    EXPECT_FLOAT_EQ (record.values[gainId], 7.0f);
    EXPECT_EQ (processor.getLoadedPresetPath(), target.getFullPathName());
    EXPECT_EQ (processor.getLoadedPresetName(), "Lead 2");
    EXPECT_EQ (browser->loadedPresetName, "Lead 2");
    // The stored time has to match the file just written, or the next SAVE would take the
    // browser's own write for a change made elsewhere.
    EXPECT_EQ (processor.getLoadedPresetTime(), (int64_t)platform::modificationTimeMs (target));
    EXPECT_FALSE (hasGoBackPoint());
    EXPECT_FALSE (browser->savePanel.isVisible());
    // Rows of the preset list and entries of presetPaths share one index, so the selected row
    // leads straight to a path.
    EXPECT_EQ (browser->presetPaths[browser->presetList.getSelectedRow()], target.getFullPathName());
    EXPECT_EQ (loadedNames.getReference (loadedNames.size() - 1), "Lead 2");
    EXPECT_EQ (browser->statusText, "Saved Lead 2");
}

TEST_F (SaveFixture, RefusalsKeepEverythingAndThePanelOpen)
{
    struct Case
    {
        const char* name;
        const char* description;
        const char* tags;
        // Left empty where any non-empty status text will do.
        const char* message;
    };
    // Kept in a variable because the case stores just a raw pointer into the string, which must
    // stay alive through the loop.
    const auto longText = juce::String::repeatedString ("a", 201);
    writePreset ("Taken.Z517Preset");
    // Taken after "Taken" is written, so that file belongs to the expected state.
    const auto before = bankBytes();
    for (auto c : { Case{ "", "", "", "The name is empty." },
                    Case{ "Lead", "", "", "That IS the loaded preset. Use SAVE." },
                    Case{ "Taken", "", "",
                          "\"Taken\" is taken here. Pick another name, or rename the other one first." },
                    Case{ "Fresh", longText.toRawUTF8(), "", "" },
                    Case{ "Fresh", "", "a,b,c,d,e,f,g,h,i,j,k,l,m", "" } })
    {
        saveAs (c.name, c.description, c.tags);
        EXPECT_TRUE (browser->savePanel.isVisible()) << c.name;
        EXPECT_TRUE (browser->statusText.isNotEmpty()) << c.name;
        if (juce::String (c.message).isNotEmpty())
        {
            EXPECT_TRUE (browser->statusText.contains (c.message)) << browser->statusText;
        }
        EXPECT_EQ (browser->savePanel.nameEditor.getText(), c.name); // the user's texts stay
        EXPECT_EQ (processor.getLoadedPresetPath(), loaded.getFullPathName());
    }
    EXPECT_EQ (bankBytes(), before);
    // The go-back point must outlive refusals: nothing was saved, so the user can still want to
    // return.
    EXPECT_TRUE (hasGoBackPoint());

    // SAVE AS in a view is refused without touching a hidden panel; SAVE from there opens it.
    browser->closeSavePanel();
    browser->showFavorites();
    browser->beginSave (1);
    EXPECT_EQ (browser->statusText,
               "Pick a folder on the left to save into; Favorites is a view, not a folder. SAVE "
               "(overwrite the loaded preset) still works from here.");
    EXPECT_FALSE (browser->savePanel.isVisible());
    browser->beginSave (0);
    EXPECT_TRUE (browser->savePanel.isVisible());
}

TEST_F (SaveFixture, SaveOverwritesInPlaceAndNotesTheDefaultIsKept)
{
    save();
    EXPECT_FLOAT_EQ (gainIn (loaded), 7.0f);
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (loaded, record));
    EXPECT_EQ (record.note, "Old note."); // the panel was filled from the file
    EXPECT_EQ (record.tags, juce::StringArray ("old"));
    EXPECT_EQ (browser->statusText, "Saved Lead");
    EXPECT_FALSE (hasGoBackPoint());

    // A root preset named "Default 2" says the startup Default is untouched; the Default itself does not.
    const auto d2 = writePreset ("Default 2.Z517Preset");
    // A preset called Default inside a folder is not the startup Default either, but it gets no
    // note; the folder decides, not just the name.
    const auto inFolder = writePreset ("Keys/Default.Z517Preset");
    struct Case
    {
        juce::File file;
        bool note;
    };
    for (const auto& c : { Case{ d2, true }, Case{ getDefaultPresetFile(), false }, Case{ inFolder, false } })
    {
        // Changes which file counts as loaded without loading its sound, so the live parameters
        // stay as they are and each round only switches the target of SAVE.
        processor.setLoadedPreset (c.file.getFullPathName(), c.file.getFileNameWithoutExtension());
        save();
        EXPECT_EQ (browser->statusText.endsWith (" - your startup Default is kept unchanged"), c.note)
            << c.file.getFullPathName() << ": " << browser->statusText;
    }
}

TEST_F (SaveFixture, SaveRefusalsBeforeThePanelOpens)
{
    processor.clearLoadedPreset();
    // Shown by hand first, so that finding it hidden afterwards proves the refusal closed it.
    browser->savePanel.setVisible (true);
    browser->beginSave (0);
    EXPECT_EQ (browser->statusText, "Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
    EXPECT_FALSE (browser->savePanel.isVisible());

    // The path is stored while the file still exists; the deletion that follows leaves the
    // processor pointing at a file that is gone.
    processor.setLoadedPreset (loaded.getFullPathName(), "Lead");
    loaded.deleteFile();
    browser->beginSave (0);
    EXPECT_EQ (browser->statusText, loadedPresetGoneText (loaded));
    EXPECT_FALSE (browser->savePanel.isVisible());
}

TEST_F (SaveFixture, ChangedOnDiskIsStillNoticed)
{
    // Another instance rewrites the loaded file: SAVE refuses.
    writePreset ("Lead.Z517Preset", "Theirs.");
    // The time is pushed 3 seconds ahead because two quick writes could otherwise carry times too
    // close together to count as a change.
    ASSERT_TRUE (platform::setModificationTimeMs (loaded, platform::modificationTimeMs (loaded) + 3000));
    save();
    EXPECT_TRUE (browser->statusText.startsWith ("Changed on disk since you loaded it"));
    EXPECT_TRUE (browser->savePanel.isVisible());
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (loaded, record));
    // The refused SAVE must leave the other instance's note in the file.
    EXPECT_EQ (record.note, "Theirs.");

    // The browser's own rewrite of that file (a tag) keeps the stale stored time: SAVE still warns.
    browser->closeSavePanel();
    browser->toggleTag (loaded.getFullPathName(), "mine");
    save();
    EXPECT_TRUE (browser->statusText.startsWith ("Changed on disk since you loaded it"));

    // With nothing changed elsewhere, the browser's rewrite takes in the new time: SAVE goes ahead.
    browser->closeSavePanel();
    // Moving the file's time back 10 seconds before it is stored makes sure that the tag's rewrite
    // gives a clearly different time. Equality afterwards then shows that the stored time was
    // refreshed, not that it never moved.
    platform::setModificationTimeMs (loaded, platform::modificationTimeMs (loaded) - 10000);
    processor.setLoadedPreset (loaded.getFullPathName(), "Lead");
    browser->toggleTag (loaded.getFullPathName(), "again");
    EXPECT_EQ (processor.getLoadedPresetTime(), (int64_t)platform::modificationTimeMs (loaded));
    save();
    EXPECT_EQ (browser->statusText, "Saved Lead");
}

TEST_F (SaveFixture, RenamingSaveWritesOldFileThenRenamesAndTheStarFollows)
{
    juce::String error;
    // The loaded file's extension in other letter case: SAVE renames it to the canonical one.
    const auto odd = getBankRoot().getChildFile ("Lead.z517preset");
    // From here on "loaded" names the canonical spelling, which is free, and "odd" holds the file.
    ASSERT_TRUE (loaded.moveFileTo (odd));
    processor.setLoadedPreset (odd.getFullPathName(), "Lead");
    ASSERT_TRUE (toggleFavouriteStar (odd, error));
    save();
    EXPECT_EQ (browser->statusText, "Saved Lead");
    EXPECT_TRUE (loaded.existsAsFile());
    EXPECT_FALSE (odd.existsAsFile());
    EXPECT_FLOAT_EQ (gainIn (loaded), 7.0f);
    EXPECT_EQ (processor.getLoadedPresetPath(), loaded.getFullPathName());
    EXPECT_TRUE (readFavourites().contains (bankKeyForFile (loaded), true));
    EXPECT_EQ (browser->removedPaths.count (odd.getFullPathName()), 1u);
}

TEST_F (SaveFixture, AStarThatCannotFollowTheRenameIsSaid)
{
    const auto odd = getBankRoot().getChildFile ("Lead.z517preset");
    ASSERT_TRUE (loaded.moveFileTo (odd));
    processor.setLoadedPreset (odd.getFullPathName(), "Lead");
    juce::String error;
    ASSERT_TRUE (toggleFavouriteStar (odd, error));
    // A locked settings file is never rewritten: the favourites cannot be saved.
    const auto settings = globalSettingsFile();
    // Locked after the star is set, because starring has to save the same settings file.
    ASSERT_TRUE (platform::setLocked (settings, true).wasOk());
    save();
    // Unlocked before the checks, so a failing one does not leave the settings locked for later
    // tests.
    platform::setLocked (settings, false);
    EXPECT_EQ (browser->statusText,
               "Saved Lead Its star DID NOT FOLLOW the new name: the favorites list could not be saved.");
    EXPECT_TRUE (loaded.existsAsFile());
    EXPECT_EQ (processor.getLoadedPresetPath(), loaded.getFullPathName());
    EXPECT_TRUE (readFavourites().contains (bankKeyForFile (odd))); // the star stayed where it was
}

TEST_F (SaveFixture, FailedRenameKeepsTheGoBackPointAndSaysSo)
{
    const auto odd = getBankRoot().getChildFile ("Lead.z517preset");
    ASSERT_TRUE (loaded.moveFileTo (odd));
    processor.setLoadedPreset (odd.getFullPathName(), "Lead");
    // The hook runs between the plan and the write: the plan still finds the canonical name free,
    // and the rename then meets a file there. The sound is already safe under the old name by that
    // point, so the result is a saved file with its old spelling.
    browser->onSavePlanned = [this] { loaded.replaceWithText ("someone else's"); }; // takes the new name
    save();
    EXPECT_EQ (browser->statusText,
               "Saved, but could not rename the file to \"Lead\" (something took that name, or "
               "permissions). The name will follow on the next save.");
    EXPECT_FLOAT_EQ (gainIn (odd), 7.0f); // saved under the old name
    EXPECT_EQ (loaded.loadFileAsString(), "someone else's");
    EXPECT_EQ (processor.getLoadedPresetPath(), odd.getFullPathName());
    // The time of the old-named file is stored, so the next SAVE does not mistake this write for
    // somebody else's.
    EXPECT_EQ (processor.getLoadedPresetTime(), (int64_t)platform::modificationTimeMs (odd));
    EXPECT_FALSE (browser->savePanel.isVisible());
    // Unlike a complete save, one whose rename failed keeps the go-back point.
    EXPECT_TRUE (hasGoBackPoint());
}

TEST_F (SaveFixture, SaveAsNeverReplacesANameTakenAfterThePlan)
{
    const auto target = getBankRoot().getChildFile ("Race.Z517Preset");
    // The name is free when the save is planned and taken when the file is written, so the refusal
    // has to come from the write itself. A check made only during planning would replace the
    // newcomer.
    browser->onSavePlanned = [&] { target.replaceWithText ("arrived meanwhile"); };
    saveAs ("Race");
    EXPECT_EQ (browser->statusText,
               "\"Race\" is taken here. Pick another name, or rename the other one first.");
    EXPECT_EQ (target.loadFileAsString(), "arrived meanwhile");
    EXPECT_TRUE (browser->savePanel.isVisible());
    EXPECT_EQ (processor.getLoadedPresetPath(), loaded.getFullPathName());
    EXPECT_TRUE (storagetest::temporaryNames (getBankRoot()).isEmpty());
}

TEST_F (SaveFixture, FullDiskReportsFailureAndChangesNothing)
{
    const auto before = bankBytes();
    juce::StringArray messages;
    {
        // A limit of 16 on file size makes the writes fail partway, much as a full disk would.
        // Four ways of writing are tried under it: SAVE AS, SAVE, the startup default and a tag.
        // Their messages are collected here and compared after the block, once the limit object is
        // gone.
        testsupport::FileSizeLimit limit (16);
        ASSERT_TRUE (limit.isActive());
        saveAs ("Full");
        messages.add (browser->statusText);
        browser->closeSavePanel();
        save();
        messages.add (browser->statusText);
        browser->closeSavePanel();
        browser->saveStartupDefault();
        messages.add (browser->statusText);
        browser->toggleTag (loaded.getFullPathName(), "x");
        messages.add (browser->statusText);
    }
    EXPECT_EQ (messages, juce::StringArray ({ "Could not write that file.", "Could not write that file.",
                                              "Could not write the startup default.",
                                              "Could not update that preset's tags." }));
    // Equal snapshots rule out both a truncated preset and a temporary file left behind.
    EXPECT_EQ (bankBytes(), before);
    EXPECT_EQ (processor.getLoadedPresetPath(), loaded.getFullPathName());
}

TEST_F (SaveFixture, ReadOnlyFolderRefusesWithoutReportingSuccess)
{
    const auto folder = getBankRoot().getChildFile ("Locked");
    writePreset ("Locked/Inside.Z517Preset");
    browser->rebuildPresetList();
    // SAVE AS writes into the selected folder, so the locked one has to be selected first.
    browser->selectFolderRow (browser->folderPaths.indexOf (folder.getFullPathName()));
    // Run as "nobody" when root, the folder owned by root is not writable either way.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    const auto before = bankBytes();
    // The browser is checked inside the callable and the outcome comes back as one bool, which is
    // examined once the folder's permissions are restored.
    const auto reported = storagetest::runUnprivileged (
        [this]
        {
            saveAs ("Nope");
            return browser->statusText == "Could not write that file." && browser->savePanel.isVisible();
        });
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (reported);
    EXPECT_EQ (bankBytes(), before);
}

TEST_F (SaveFixture, StartupDefaultKeepsTagsAndDescription)
{
    PresetRecord old;
    old.name = "Default";
    // A note of blanks counts as no note, so the save puts the stock description in its place; the
    // second half of the test shows that a real note, "My start.", is kept.
    old.note = "   ";
    old.tags = { "start" };
    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), old, nullptr));
    browser->saveStartupDefault();
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (getDefaultPresetFile(), record));
    EXPECT_EQ (record.note, "Loaded on every new instance of Z517.");
    EXPECT_EQ (record.tags, juce::StringArray ("start"));
    EXPECT_FLOAT_EQ (record.values[gainId], 7.0f);
    EXPECT_FALSE (hasGoBackPoint());
    EXPECT_EQ (browser->currentFolder, 0);
    // The bank root is folder index 0 but row 2 of the folder list: the two numberings differ, so
    // one must not be used for the other.
    EXPECT_EQ (browser->folderList.getSelectedRow(), 2);
    EXPECT_EQ (browser->presetPaths[browser->presetList.getSelectedRow()],
               getDefaultPresetFile().getFullPathName());
    EXPECT_EQ (browser->statusText,
               "Saved as the startup default (in the bank root); every new insert of Z517 starts "
               "here. Save over it again to change it.");

    old.note = "My start.";
    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), old, nullptr));
    browser->saveStartupDefault();
    ASSERT_TRUE (readPresetRecord (getDefaultPresetFile(), record));
    EXPECT_EQ (record.note, "My start.");
}

TEST_F (SaveFixture, StartupDefaultFromSearchEndsTheSearch)
{
    // Set without a change notification; the search is then run directly, so the test waits for no
    // typing delay.
    browser->searchBox.setText ("lead", false);
    browser->runSearch();
    // Confirms that a search is really showing, since the checks below would otherwise pass
    // without anything having ended.
    ASSERT_EQ (browser->viewMode, KVBankBrowser::search);
    ASSERT_TRUE (browser->matchCountLabel.getText().isNotEmpty());

    browser->saveStartupDefault();
    EXPECT_EQ (browser->viewMode, KVBankBrowser::folder);
    EXPECT_EQ (browser->searchBox.getText(), "");
    EXPECT_EQ (browser->matchCountLabel.getText(), "");
    EXPECT_EQ (browser->currentFolder, 0);
    EXPECT_EQ (browser->folderList.getSelectedRow(), 2);
    EXPECT_EQ (browser->presetPaths[browser->presetList.getSelectedRow()],
               getDefaultPresetFile().getFullPathName());
}

TEST_F (SaveFixture, DescriptionEditTargetsTheFileOfItsOpeningAndRefusesWhenItIsGone)
{
    const auto row = browser->presetPaths.indexOf (loaded.getFullPathName());
    browser->presetList.selectRow (row);
    browser->beginEditDescriptionAndTags();
    ASSERT_TRUE (browser->savePanel.isVisible());
    EXPECT_TRUE (browser->editingMetadata);
    EXPECT_EQ (browser->savePanel.descriptionEditor.getText(), "Old note.");
    browser->presetList.selectRow (0); // another row: the edit stays with Lead
    browser->savePanel.descriptionEditor.setText ("New note.", false);
    browser->savePanel.tagsEditor.setText ("a, b", false);
    browser->savePanel.okButton.onClick();
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (loaded, record));
    EXPECT_EQ (record.note, "New note.");
    EXPECT_EQ (record.tags, juce::StringArray ({ "a", "b" }));
    // The file keeps its gain of 1 although the live parameter stands at 7: a description edit
    // changes the file's texts and must not save the current sound with them.
    EXPECT_FLOAT_EQ (record.values[gainId], 1.0f); // values kept
    EXPECT_FALSE (browser->savePanel.isVisible());
    EXPECT_FALSE (browser->editingMetadata);
    EXPECT_EQ (browser->statusText, "Description and tags updated for \"Lead\".");
    // Lead is also the loaded preset, so the edit has to refresh the stored time as well, or the
    // next SAVE would warn about this write.
    EXPECT_EQ (processor.getLoadedPresetTime(), (int64_t)platform::modificationTimeMs (loaded));

    // Deleted, or replaced by a folder, between opening and OK: nothing is written, the panel stays.
    for (bool asFolder : { false, true })
    {
        browser->presetList.selectRow (row);
        browser->beginEditDescriptionAndTags();
        loaded.deleteFile();
        // A folder with the preset's name exists but is not a file, so a plain check for existence
        // would not be enough to notice that the preset is gone.
        if (asFolder)
            loaded.createDirectory();
        browser->savePanel.okButton.onClick();
        EXPECT_EQ (browser->statusText,
                   "\"Lead\" is gone (moved or deleted outside Z517). Nothing was written.");
        EXPECT_TRUE (browser->savePanel.isVisible());
        EXPECT_EQ (loaded.isDirectory(), asFolder);
        // Removes the folder of the second round and has nothing to remove in the first; Lead is
        // then written again so that each round starts from a file.
        loaded.deleteRecursively();
        writePreset ("Lead.Z517Preset", "Old note.");
    }

    browser->presetList.deselectAllRows();
    browser->beginEditDescriptionAndTags();
    EXPECT_EQ (browser->statusText, "Select a preset first, then EDIT DESCRIPTION AND TAGS.");
}

TEST_F (SaveFixture, TagToggles)
{
    const auto path = loaded.getFullPathName();
    // Reads the tags from disk on each call, so the checks see what was written and not what the
    // browser holds in memory.
    auto tags = [&]
    {
        PresetRecord record;
        readPresetRecord (loaded, record);
        return record.tags;
    };
    browser->toggleTag (path, "OLD"); // other letter case removes it
    EXPECT_TRUE (tags().isEmpty());
    EXPECT_EQ (browser->statusText, "\"OLD\" removed from \"Lead\".");
    browser->toggleTag (path, "warm");
    EXPECT_EQ (tags(), juce::StringArray ("warm"));
    EXPECT_EQ (browser->statusText, "\"warm\" added to \"Lead\".");

    // With "warm" already there, eleven more make 1 + 11 = 12 tags, the most that fit; the next
    // one must be refused.
    for (int i = 0; i < 11; ++i)
        browser->toggleTag (path, "t" + juce::String (i));
    EXPECT_EQ (tags().size(), 12);
    const auto before = bytesOf (loaded);
    browser->toggleTag (path, "thirteen");
    // Identical bytes show that the refused tag was not written in any form.
    EXPECT_EQ (bytesOf (loaded), before);
    EXPECT_TRUE (browser->statusText.isNotEmpty());
    browser->toggleTag (path, juce::String::repeatedString ("x", 25));
    EXPECT_EQ (bytesOf (loaded), before);

    browser->toggleTag (getBankRoot().getChildFile ("none.Z517Preset").getFullPathName(), "x");
    EXPECT_EQ (browser->statusText, "Could not read that preset.");
}

// Another program adds a preset, then the browser writes a tag or a description: the next pass still
// reports the bank as changed and lists the newcomer, while our own write alone stays quiet.
TEST_F (SaveFixture, OwnMetadataWritesNeverHideAnotherProgramsChange)
{
    // Builds an index of the bank on the spot and hands it to the browser as a finished pass. The
    // generation counters are read at hand-over, so no change of the browser's own is newer than
    // the pass.
    auto deliverPass = [this]
    {
        auto index = std::make_shared<BankIndex>();
        buildBankIndex (getBankRoot(), nullptr, *index, nullptr);
        // Copied out first because the call below also moves the index; arguments are evaluated in
        // no fixed order, so reading the fingerprint there could go through an emptied pointer.
        const auto fingerprint = index->fingerprint;
        browser->lists.onBankIndexArrived (fingerprint, std::move (index), browser->removalGeneration,
                                           browser->lists.ownChangeGeneration);
    };
    juce::StringArray reports;
    browser->onStatusReported = [&reports] (const juce::String& text) { reports.add (text); };
    const auto path = loaded.getFullPathName();
    int round = 0;
    for (const auto* edit : { "tag", "description" })
        for (const auto outside : { false, true })
        {
            SCOPED_TRACE (juce::String (edit) + (outside ? " after another program's preset" : " alone"));
            // Sets the baseline for this round, with newcomers of earlier rounds already in it.
            deliverPass();
            // The round number keeps names and tags unique: each newcomer is a new file, and each
            // toggle adds a tag instead of removing an earlier one.
            const auto newcomer =
                getBankRoot().getChildFile ("Newcomer " + juce::String (++round) + ".Z517Preset");
            // The newcomer arrives before the browser's own write. Accepting the whole bank as
            // known after that write would swallow it, which is the mistake this order exposes.
            if (outside)
                writePreset (newcomer.getFileName());
            // Drops what the baseline pass may have reported, so the counts below start from zero.
            reports.clear();

            if (juce::String (edit) == "tag")
                browser->toggleTag (path, "t" + juce::String (round));
            else
            {
                browser->presetList.selectRow (browser->presetPaths.indexOf (path));
                browser->beginEditDescriptionAndTags();
                browser->savePanel.descriptionEditor.setText ("Note " + juce::String (round), false);
                browser->savePanel.okButton.onClick();
            }
            // Exactly one report so far, the edit's own message; the position and totals checked
            // below build on it.
            ASSERT_EQ (reports.size(), 1) << reports.joinIntoString ("|");
            deliverPass();
            // The second pass finds nothing new, so the change must be reported once, not on each
            // pass. With a newcomer that makes 2 reports, the edit at index 0 and the re-read at
            // index 1; without one it stays at 1.
            deliverPass();

            EXPECT_EQ (reports.indexOf ("The bank changed on disk; the list has been re-read."),
                       outside ? 1 : -1)
                << reports.joinIntoString ("|");
            EXPECT_EQ (reports.size(), outside ? 2 : 1);
            EXPECT_EQ (browser->presetPaths.contains (newcomer.getFullPathName()), outside);
        }
}

TEST_F (SaveFixture, HostRestoreBeforeOkSaysSoAndClosesThePanel)
{
    browser->beginSave (0);
    // Set by hand so that the last check can show that closing the panel resets it.
    browser->renamingPreset = true;
    // The loaded preset disappears while the panel is open, so OK has to look again and cannot
    // rely on what beginSave found.
    processor.clearLoadedPreset();
    browser->savePanel.okButton.onClick();
    EXPECT_EQ (browser->statusText,
               "There is nothing loaded to overwrite any more (the host restored this session's "
               "state). Use SAVE AS.");
    EXPECT_FALSE (browser->savePanel.isVisible());
    EXPECT_FALSE (browser->renamingPreset);
}

//======================================================================================================
TEST (NewPresetWrite, WritesOnlyWhereNothingIs)
{
    PresetRecord record;
    record.name = "New";
    record.values[gainId] = 2.0f;
    // The test does not create this folder, so the writer has to make it.
    const auto target = getBankRoot().getChildFile ("NewPresetWrite/New.Z517Preset");
    EXPECT_EQ (writeNewPresetRecord (target, record, nullptr), NewPresetWrite::written);
    PresetRecord back;
    ASSERT_TRUE (readPresetRecord (target, back));
    EXPECT_FLOAT_EQ (back.values[gainId], 2.0f);

    const auto bytes = bytesOf (target);
    // A different value, so an overwrite would show in the bytes.
    record.values[gainId] = 3.0f;
    EXPECT_EQ (writeNewPresetRecord (target, record, nullptr), NewPresetWrite::nameTaken);
    EXPECT_EQ (bytesOf (target), bytes);
    const auto folderThere = target.getSiblingFile ("Folder.Z517Preset");
    // A folder occupies the name just as a file does, so the result is nameTaken and not failed.
    folderThere.createDirectory();
    EXPECT_EQ (writeNewPresetRecord (folderThere, record, nullptr), NewPresetWrite::nameTaken);
    // A target outside the bank is refused as failed, although nothing need be there.
    EXPECT_EQ (writeNewPresetRecord (juce::File ("/tmp/outside.Z517Preset"), record, nullptr),
               NewPresetWrite::failed);
    {
        testsupport::FileSizeLimit limit (16);
        EXPECT_EQ (writeNewPresetRecord (target.getSiblingFile ("Full.Z517Preset"), record, nullptr),
                   NewPresetWrite::failed);
    }
    // A failed write must leave neither a partial preset under the final name nor a temporary file
    // beside it.
    EXPECT_FALSE (target.getSiblingFile ("Full.Z517Preset").exists());
    EXPECT_TRUE (storagetest::temporaryNames (target.getParentDirectory()).isEmpty());
    // This test has no fixture, so it removes its own folder from the bank.
    target.getParentDirectory().deleteRecursively();
}
} // namespace
