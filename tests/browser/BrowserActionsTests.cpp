// Deleting, renaming, folders, drops and the menus through the real browser: its buttons, its list rows,
// its long press and its folder list as a drop target reach the actions, fill the panels from what the
// actions captured, and end with the one message the action gives.
#include "BrowserTestSupport.h"

#include "browser/BankActions.h"
#include "browser/BrowserMenuWindow.h"
#include "editor/PluginEditor.h"
#include "platform/FileServices.h"
#include "support/MouseEvents.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::writeSnapshot;

// The component JUCE draws a list row with (the one a press on the row reaches), or null.
juce::Component* rowComponentOf (juce::ListBox& list, int row)
{
    // Rows get their components when the list refreshes, so a row added since the last refresh has
    // none to hit until this call.
    list.updateContent();
    // The row is found by position, as a real press would find it: its rectangle is taken relative
    // to the list's top-left corner with the scroll offset counted in. A row scrolled out of view
    // is therefore not found.
    auto* hit = list.getComponentAt (list.getRowPosition (row, true).getCentre());
    // Where no row was hit, getComponentAt can still return the list, a direct child of it such as
    // the viewport, or the holder that has the rows as children. Each condition rules out one of
    // these, and what is left is a childless component deeper down: the row.
    const auto isRow = hit != nullptr && hit != &list && hit->getParentComponent() != nullptr &&
                       hit->getParentComponent() != &list && hit->getNumChildComponents() == 0;
    return isRow ? hit : nullptr;
}

// The editor's menu as the browser's menus reach it: records the last opening.
struct FakeMenuHost : BankMenuHost
{
    // Until the first opening the anchor is null and the callback empty. The callback is stored,
    // not run, so a test can change the browser between the opening and the choice.
    juce::Component* anchor = nullptr;
    juce::Point<int> point;
    std::vector<InlineMenu::Item> items;
    std::function<void (int)> onChoice;
    int openings = 0;

    // Each opening overwrites what the previous one left, while the count keeps growing. Tests
    // check the count to tell a fresh opening from a leftover record.
    bool showInlineMenu (juce::Component& a, juce::Point<int> p, std::vector<InlineMenu::Item> i,
                         std::function<void (int)> c) override
    {
        anchor = &a;
        point = p;
        items = std::move (i);
        onChoice = std::move (c);
        ++openings;
        return true;
    }
    InlineMenu* findEditorMenu() override { return nullptr; }

    // Items with an empty text are kept, so a separator shows up as "" in its place and the
    // expected lists can check where it stands.
    juce::StringArray texts() const
    {
        juce::StringArray t;
        for (const auto& item : items)
            t.add (item.text);
        return t;
    }
    void choose (int id)
    {
        // Run from a copy: the choice may open another menu, which assigns onChoice anew and would
        // destroy the function while it is still running.
        auto callback = onChoice;
        // Choosing before any menu was opened fails the test here instead of throwing from an
        // empty std::function.
        ASSERT_TRUE (callback != nullptr);
        callback (id);
    }
};

// A press and release in the same spot, delivered directly. The click runs before this returns, so
// callers can check its result on the next line; JUCE's triggerClick would post it to the message
// loop instead.
void press (juce::Button& button, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Through the component's public handlers, as the mouse source delivers them.
    juce::Component& c = button;
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (testsupport::mouseEventAt (c, centre, mods));
    c.mouseUp (testsupport::mouseEventAt (c, centre, mods));
}

// Starts with one preset in each of two folders, a browser already open, and its messages and
// menus diverted into members. The helpers act through list rows and buttons, so a test covers the
// path from the mouse event to the message.
struct BrowserActions : BrowserFixture
{
    BrowserActions()
    {
        lead = writePreset ("Bass/Lead.Z517Preset", "warm lead", { "Warm", "Mono" });
        writePreset ("Drums/Kick.Z517Preset");
        // Emptied so that trashedNames() reports what this test deleted and nothing left from an
        // earlier one.
        platform::homeTrashFolder().deleteRecursively();
        // Hooked up before open(), so whatever opening reports is collected as well. That does no
        // harm later, because oneMessage() compares counts from before and after its step.
        browser->onStatusReported = [this] (const juce::String& text) { messages.add (text); };
        open();
        browser->actions.menuHost = &menu;
    }

    // Two rows stand above the folders, so index 0 in the lists is row 2. A path that is not
    // listed has index -1 and gives row 1, a valid-looking number: a mistyped folder name does not
    // fail here.
    int folderRow (const juce::String& relative) const
    {
        const auto path = relative.isEmpty() ? getBankRoot() : getBankRoot().getChildFile (relative);
        return browser->lists.folderIndexOfPath (path.getFullPathName()) + 2;
    }

    // The ASSERT leaves this helper, not the calling test. After a missing row the test runs on
    // with the failure recorded and nothing pressed.
    void pressRow (juce::ListBox& list, int row, juce::ModifierKeys mods)
    {
        // Looked up for each press, since the list may rebuild or reuse its row components
        // whenever its content changes.
        auto* rowComponent = rowComponentOf (list, row);
        ASSERT_NE (rowComponent, nullptr) << row;
        const auto at =
            juce::Point<float> (rowComponent->getWidth() * 0.5f, rowComponent->getHeight() * 0.5f);
        rowComponent->mouseDown (testsupport::mouseEventAt (*rowComponent, at, mods));
        rowComponent->mouseUp (testsupport::mouseEventAt (*rowComponent, at, mods));
    }

    // A real click on the row, so the browser also notes that a folder was clicked last. Tests
    // that want the preset to be the target of DELETE or RENAME clear folderClickedLast
    // afterwards.
    void showFolder (const juce::String& relative)
    {
        pressRow (browser->folderList, folderRow (relative), juce::ModifierKeys::leftButtonModifier);
    }

    // The list's rows follow presetPaths, so the index is the row. It is -1 for a file that the
    // shown folder does not list, which tests use to check that a preset is gone.
    int presetRow (const juce::File& file) const
    {
        return browser->presetPaths.indexOf (file.getFullPathName());
    }

    // Runs a step and gives its one message (fails when it gave none or several).
    template <typename Step> juce::String oneMessage (Step step)
    {
        // The step must report before it returns. With 3 messages so far there must be exactly 4
        // afterwards; when none came, an empty string is returned rather than the old third
        // message, so the caller's comparison fails too.
        const auto before = messages.size();
        step();
        EXPECT_EQ (messages.size(), before + 1) << messages.joinIntoString (" | ");
        return messages.size() > before ? messages.strings.getLast() : juce::String();
    }

    // Looks one level deep, so a folder moved to the Trash counts as one name and its contents are
    // not listed.
    juce::StringArray trashedNames() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (platform::homeTrashFolder().getChildFile ("files"), false, "*",
                                            juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        return names;
    }

    // Builds what JUCE hands a drop target: the payload, the component the drag began in, and a
    // point in the folder list's own coordinates. A negative row gives a point two pixels above
    // the list's bottom edge instead of a row's centre.
    juce::DragAndDropTarget::SourceDetails dragAt (const juce::String& payload, int row)
    {
        auto& list = browser->folderList;
        const auto point = row >= 0 ? list.getRowPosition (row, true).getCentre()
                                    : juce::Point<int> (list.getWidth() / 2, list.getHeight() - 2);
        return { juce::var (payload), &browser->presetList, point };
    }

    FakeMenuHost menu;
    juce::StringArray messages;
    // The path as first written. Tests that rename, move or delete the preset go on using it as
    // the old path.
    juce::File lead;
};

// Each case brings the browser into a state, presses one button and expects one message, with no
// panel and no menu. All cases share one browser, so every setUp has to establish its whole state
// whatever the case before it left.
TEST_F (BrowserActions, ButtonsRefuseWithTheirOneMessage)
{
    struct Case
    {
        const char* what;
        std::function<void (BrowserActions&)> setUp;
        // A pointer to member lets the table name a button without a browser at hand; it is
        // applied to the fixture's browser in the loop.
        juce::TextButton KVBankBrowser::*button;
        const char* message;
    };
    // The click on Bass alone would make the folder the target, and DELETE would ask about it.
    // With the flag cleared and no row selected there is neither a folder nor a preset to act on.
    const auto nothingSelected = [] (BrowserActions& f)
    {
        f.showFolder ("Bass");
        f.browser->presetList.deselectAllRows();
        f.browser->folderClickedLast = false;
    };
    // Row 0 is Favorites, which folderRow() cannot give because it has no path.
    const auto favourites = [] (BrowserActions& f)
    { f.pressRow (f.browser->folderList, 0, juce::ModifierKeys::leftButtonModifier); };
    const auto rootClicked = [] (BrowserActions& f) { f.showFolder ({}); };
    // The ASSERT returns from the lambda only; the loop would still press the button and report
    // the wrong message as well.
    const auto defaultSelected = [] (BrowserActions& f)
    {
        f.showFolder ({});
        ASSERT_TRUE (f.browser->selectPresetByPath (getDefaultPresetFile().getFullPathName()));
        f.browser->folderClickedLast = false;
    };
    const std::vector<Case> cases{
        { "delete, nothing selected", nothingSelected, &KVBankBrowser::deleteButton,
          "Select a preset to delete, or pick a folder on the left." },
        { "rename, nothing selected", nothingSelected, &KVBankBrowser::renameButton,
          "Select a preset to rename, or pick a folder on the left." },
        { "tags, nothing selected", nothingSelected, &KVBankBrowser::tagsButton,
          "Select a preset first; TAGS edits the tags of one preset." },
        { "new folder in Favorites", favourites, &KVBankBrowser::newFolderButton,
          "Pick a folder on the left first; Favorites is a view, not a place a folder can go inside." },
        { "delete Favorites", favourites, &KVBankBrowser::deleteButton,
          "Favorites is a view, not a folder. Click a preset to delete it, or pick a folder on the left." },
        { "rename the bank root", rootClicked, &KVBankBrowser::renameButton,
          "That is the preset bank itself, not a folder. Select a folder to rename it." },
        { "delete the Default", defaultSelected, &KVBankBrowser::deleteButton,
          "\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new "
          "instance starts with." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.setUp (*this);
        // The get() is needed because a smart pointer has no ->* operator of its own.
        EXPECT_EQ (oneMessage ([&] { press (browser.get()->*c.button); }), c.message);
        EXPECT_FALSE (browser->savePanel.isVisible());
        EXPECT_FALSE (browser->warningPanel.isVisible());
        // The fake's count is not reset between cases, so zero here means that no case so far has
        // opened a menu.
        EXPECT_EQ (menu.openings, 0);
    }
    // The messages alone do not prove a refusal; both files that a delete could have hit must
    // still be on disk.
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_TRUE (getDefaultPresetFile().existsAsFile());
}

TEST_F (BrowserActions, DeleteAsksThenTrashesOnOkOnly)
{
    showFolder ("Bass");
    ASSERT_TRUE (browser->selectPresetByPath (lead.getFullPathName()));
    // showFolder() clicked a folder, so without this the button would ask about Bass and not about
    // the selected preset.
    browser->folderClickedLast = false;

    press (browser->deleteButton);
    ASSERT_TRUE (browser->warningPanel.isVisible());
    EXPECT_EQ (browser->warningPanel.message, "Delete \"Lead\"?");
    press (browser->warningPanel.cancelButton);
    EXPECT_FALSE (browser->warningPanel.isVisible());
    EXPECT_TRUE (lead.existsAsFile());

    // Cancel must leave nothing half done: the same button asks again from the start, and this
    // time OK carries it out.
    press (browser->deleteButton);
    EXPECT_EQ (oneMessage ([&] { press (browser->warningPanel.okButton); }), "Deleted (moved to the Trash).");
    EXPECT_FALSE (lead.existsAsFile());
    EXPECT_TRUE (trashedNames().contains ("Lead.Z517Preset"));
    EXPECT_EQ (presetRow (lead), -1);

    // A folder clicked last: the question counts what goes with it, as the warning panel shows it. The
    // Delete key on the folder list asks the same.
    writePreset ("Drums/Snare.Z517Preset");
    // This is the "1 other file" of the question. The 2 presets are Kick from the fixture and
    // Snare from the line above.
    getBankRoot().getChildFile ("Drums/notes.txt").replaceWithText ("x");
    showFolder ("Drums");
    EXPECT_TRUE (key (juce::KeyPress::deleteKey, {}, &browser->folderList));
    ASSERT_TRUE (browser->warningPanel.isVisible());
    // Kept so that the button's question can be compared with the key's. The panel is cancelled in
    // between, so the second question must come from the button.
    const auto askedByKey = browser->warningPanel.message;
    press (browser->warningPanel.cancelButton);
    press (browser->deleteButton);
    EXPECT_EQ (browser->warningPanel.message, askedByKey);
    ASSERT_TRUE (browser->warningPanel.isVisible());
    EXPECT_EQ (browser->warningPanel.message,
               "Move the folder \"Drums\" to the Trash?\n\nIt contains 2 presets and 1 other file, which go "
               "with it. You can put them back from the Trash.");
    for (const auto scale : { 1.0f, 2.0f })
        writeSnapshot (*browser, "browser-delete-folder-question-x" + juce::String ((int)scale), scale);
    EXPECT_EQ (oneMessage ([&] { press (browser->warningPanel.okButton); }),
               "Folder \"Drums\" moved to the Trash.");
    EXPECT_FALSE (getBankRoot().getChildFile ("Drums").exists());
    // Index -1 plus the two rows above the folders gives 1.
    EXPECT_EQ (folderRow ("Drums"), 1); // no longer listed
    EXPECT_EQ (browser->currentFolder, 0);
}

TEST_F (BrowserActions, RenameFillsThePanelFromTheRequestAndOkRenamesTheLoadedPreset)
{
    // The processor and the browser are both told that Lead is loaded, without loading it. The
    // rename then has to update the path in one and report the new name through the other.
    processor.setLoadedPreset (lead.getFullPathName(), "Lead");
    browser->loadedPresetName = "Lead";
    juce::StringArray barNames;
    browser->onLoadedPresetRenamed = [&barNames] (const juce::String& name) { barNames.add (name); };
    showFolder ("Bass");
    ASSERT_TRUE (browser->selectPresetByPath (lead.getFullPathName()));
    browser->folderClickedLast = false;

    press (browser->renameButton);
    auto& panel = browser->savePanel;
    ASSERT_TRUE (panel.isVisible());
    EXPECT_TRUE (browser->renamingPreset);
    EXPECT_EQ (panel.nameEditor.getText(), "Lead");
    EXPECT_EQ (panel.descriptionEditor.getText(), "warm lead");
    EXPECT_EQ (panel.tagsEditor.getText(), "Warm, Mono");

    // The request was captured at the opening: a selection changed meanwhile does not retarget it.
    browser->presetList.deselectAllRows();
    // Set without a change notification; the panel's OK reads the text from the editor when it is
    // pressed.
    panel.nameEditor.setText ("Solo", false);
    EXPECT_EQ (oneMessage ([&] { press (panel.okButton); }), "Renamed to Solo");
    const auto solo = getBankRoot().getChildFile ("Bass/Solo.Z517Preset");
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (lead.existsAsFile());
    ASSERT_TRUE (solo.existsAsFile());
    // The selection was cleared while the panel was open, so a selected row here comes from the
    // rename itself, which selects the file under its new name.
    EXPECT_EQ (browser->presetList.getSelectedRow(), presetRow (solo));
    EXPECT_EQ (processor.getLoadedPresetPath(), solo.getFullPathName());
    // One entry means that the callback ran exactly once, with the new name.
    EXPECT_EQ (barNames, juce::StringArray ("Solo"));
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (solo, record));
    // The description was shown in the panel and left alone, so it must survive the rename in the
    // new file.
    EXPECT_EQ (record.note, "warm lead");
}

TEST_F (BrowserActions, NewFolderAndTheFolderMenusRenameGoThroughThePanel)
{
    showFolder ("Bass");
    press (browser->newFolderButton);
    auto& panel = browser->savePanel;
    ASSERT_TRUE (panel.isVisible());
    // Saving, renaming and folder creation share one panel. The label, the hint line and the
    // hidden description field show that it was set up for a folder.
    EXPECT_EQ (panel.nameLabel.getText(), "FOLDER NAME");
    EXPECT_EQ (panel.hintLine,
               "The new folder goes inside \"Bass\". Right-click a folder to create one inside that folder "
               "instead.");
    EXPECT_FALSE (panel.descriptionEditor.isVisible());
    panel.nameEditor.setText ("Pads", false);
    EXPECT_EQ (oneMessage ([&] { press (panel.okButton); }),
               "Folder \"Pads\" ready; Save will put presets in it.");
    EXPECT_FALSE (panel.isVisible());
    EXPECT_TRUE (getBankRoot().getChildFile ("Bass/Pads").isDirectory());
    EXPECT_EQ (browser->folderList.getSelectedRow(), folderRow ("Bass/Pads"));

    // A right click on a folder row selects it and opens the folder menu there.
    pressRow (browser->folderList, folderRow ("Drums"), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menu.openings, 1);
    // The first item is the folder's name as a heading and the empty text is the separator. The
    // count in the delete item is Kick, the one preset in Drums.
    EXPECT_EQ (menu.texts(),
               juce::StringArray ({ "Drums", "New folder...", "Rename folder...",
                                    "Delete folder (1 presets)...", "", "Show in File Manager" }));
    EXPECT_EQ (menu.anchor, rowComponentOf (browser->folderList, folderRow ("Drums")));
    // Choices are item ids: in the folder menu 2 renames and 3 deletes.
    menu.choose (2);
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.nameLabel.getText(), "RENAME FOLDER");
    EXPECT_EQ (panel.nameEditor.getText(), "Drums");
    panel.nameEditor.setText ("Beats", false);
    EXPECT_EQ (oneMessage ([&] { press (panel.okButton); }), "Folder renamed to \"Beats\".");
    // Kick is found under the new name, so the folder was renamed with its contents and not
    // replaced by an empty one.
    EXPECT_TRUE (getBankRoot().getChildFile ("Beats/Kick.Z517Preset").existsAsFile());
    EXPECT_EQ (browser->folderList.getSelectedRow(), folderRow ("Beats"));

    // "Delete folder" from the menu (opened by a long press here) asks the folder question.
    auto* beats = rowComponentOf (browser->folderList, folderRow ("Beats"));
    ASSERT_NE (beats, nullptr);
    browser->folderListHold.mouseDown (testsupport::mouseEventAt (
        *beats, beats->getLocalBounds().getCentre().toFloat(), juce::ModifierKeys::leftButtonModifier));
    // Calls the hold's timer by hand instead of waiting for it. The mouseDown before it is needed:
    // it gives the hold the row and the point that are being pressed.
    browser->folderListHold.timerCallback();
    ASSERT_EQ (menu.openings, 2);
    EXPECT_EQ (menu.items.front().text, "Beats");
    menu.choose (3);
    ASSERT_TRUE (browser->warningPanel.isVisible());
    EXPECT_TRUE (browser->warningPanel.message.startsWith ("Move the folder \"Beats\" to the Trash?"));
}

TEST_F (BrowserActions, PresetMenuOpensOnRightClickAndLongPressAndActsOnItsPreset)
{
    showFolder ("Bass");
    const auto row = presetRow (lead);
    ASSERT_GE (row, 0);
    pressRow (browser->presetList, row, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (menu.openings, 1);
    EXPECT_EQ (menu.items.front().text, "Lead");
    // The right click also selects the row, so the list shows which preset the menu belongs to.
    EXPECT_EQ (browser->presetList.getSelectedRow(), row);

    // A long press opens the same menu.
    auto* rowComponent = rowComponentOf (browser->presetList, row);
    ASSERT_NE (rowComponent, nullptr);
    browser->presetListHold.mouseDown (
        testsupport::mouseEventAt (*rowComponent, rowComponent->getLocalBounds().getCentre().toFloat(),
                                   juce::ModifierKeys::leftButtonModifier));
    browser->presetListHold.timerCallback();
    ASSERT_EQ (menu.openings, 2);
    EXPECT_EQ (menu.items.front().text, "Lead");

    // "Delete" acts on the preset the menu was opened for, though another row was selected since.
    browser->presetList.deselectAllRows();
    // With no row selected and the folder marked as clicked last, a menu that looked at the
    // current state would ask about Bass. The question must still name Lead.
    browser->folderClickedLast = true;
    menu.choose (4);
    ASSERT_TRUE (browser->warningPanel.isVisible());
    EXPECT_EQ (browser->warningPanel.message, "Delete \"Lead\"?");
    press (browser->warningPanel.cancelButton);

    // Once the preset has left the list, its menu's choices report it and do nothing.
    pressRow (browser->presetList, presetRow (lead), juce::ModifierKeys::rightButtonModifier);
    // The preset stays in the bank but leaves Bass, the folder shown. After the rebuild its old
    // path is in no row, which is the state the menu has to notice.
    ASSERT_TRUE (lead.moveFileTo (getBankRoot().getChildFile ("Elsewhere.Z517Preset")));
    browser->rebuildPresetList();
    EXPECT_EQ (oneMessage ([&] { menu.choose (3); }), "Moved or vanished; nothing renamed.");
    EXPECT_FALSE (browser->savePanel.isVisible());

    // On the empty part of the list: the folder's menu, only the preset-free items enabled.
    juce::Component& list = browser->presetList;
    // Four pixels above the bottom edge, which is below the last row as long as the list is not
    // full. The event goes to the list itself, because there is no row component at that spot.
    const auto empty = juce::Point<float> (20.0f, (float)list.getHeight() - 4.0f);
    list.mouseDown (testsupport::mouseEventAt (list, empty, juce::ModifierKeys::rightButtonModifier));
    list.mouseUp (testsupport::mouseEventAt (list, empty, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menu.items.front().text, "Bass");
    std::vector<int> enabled;
    for (const auto& item : menu.items)
        if (item.enabled)
            enabled.push_back (item.id);
    // The ids stand in menu order. The heading and every item that needs a preset are disabled and
    // so drop out of this list.
    EXPECT_EQ (enabled, (std::vector<int>{ 2, 6, 5 }));
}

TEST_F (BrowserActions, DropOnTheFolderListHighlightsThenMovesThePreset)
{
    showFolder ("Bass");
    auto& list = browser->folderList;
    const auto drums = folderRow ("Drums");
    // Interest depends on the payload: the path of a preset is accepted, other text is turned away
    // before any highlight.
    EXPECT_TRUE (list.isInterestedInDragSource (dragAt (lead.getFullPathName(), drums)));
    EXPECT_FALSE (list.isInterestedInDragSource (dragAt ("some text", drums)));

    list.itemDragMove (dragAt (lead.getFullPathName(), drums));
    EXPECT_EQ (browser->lists.dropHighlightRow, drums);
    for (const auto scale : { 1.0f, 2.0f })
        writeSnapshot (*browser, "browser-drop-highlight-x" + juce::String ((int)scale), scale);
    {
        // The highlighted row is drawn in the highlight colour.
        const auto image = list.createComponentSnapshot (list.getLocalBounds());
        // Two pixels are compared at the same distance from the right edge, one in the highlighted
        // row and one in the row position below it. Both lie far from the start of the name, so
        // the difference is background and not text.
        const auto rowArea = list.getRowPosition (drums, true);
        EXPECT_NE (
            image.getPixelAt (rowArea.getRight() - 12, rowArea.getCentreY()),
            image.getPixelAt (rowArea.getRight() - 12, list.getRowPosition (drums + 1, true).getCentreY()));
    }
    // Leaving the list must drop the highlight, since no drop will follow to clear it; -1 means no
    // row.
    list.itemDragExit (dragAt (lead.getFullPathName(), drums));
    EXPECT_EQ (browser->lists.dropHighlightRow, -1);

    // Sets the highlight again, so that the -1 after the drop shows that the drop itself clears
    // it.
    list.itemDragMove (dragAt (lead.getFullPathName(), drums));
    EXPECT_EQ (oneMessage ([&] { list.itemDropped (dragAt (lead.getFullPathName(), drums)); }),
               "Moved \"Lead\" to \"Drums\".");
    EXPECT_EQ (browser->lists.dropHighlightRow, -1);
    const auto moved = getBankRoot().getChildFile ("Drums/Lead.Z517Preset");
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_FALSE (lead.existsAsFile());
    EXPECT_EQ (browser->presetList.getSelectedRow(), presetRow (moved));

    // A payload from outside the bank moves nothing.
    EXPECT_EQ (
        oneMessage ([&] { list.itemDropped (dragAt ("../Drums/Lead.Z517Preset", folderRow ("Bass"))); }),
        "That is not in the preset bank. Nothing was moved.");
    // The refused text ends in the name of a preset that exists, so this would fail if a relative
    // payload were resolved against one of the bank's folders.
    EXPECT_TRUE (moved.existsAsFile());
}

// SAVE compares the file's time with the time noted at loading. A move must carry the path along
// but leave that time alone, or the outside change would pass as the version the user loaded and
// be overwritten.
TEST_F (BrowserActions, ALoadedPresetMovedByADropStillRefusesSaveAfterAnOutsideChange)
{
    showFolder ("Bass");
    browser->loadPreset (presetRow (lead), false);
    ASSERT_EQ (processor.getLoadedPresetPath(), lead.getFullPathName());
    const auto loadedTime = processor.getLoadedPresetTime();
    // Another program rewrites the file; then the user drags it to Drums and presses SAVE.
    writePreset ("Bass/Lead.Z517Preset", "changed elsewhere");
    // Put 5000 ms past the loaded time, because the rewrite may come so soon after the load that
    // both files carry the same time and the change would go unseen.
    ASSERT_TRUE (platform::setModificationTimeMs (lead, (uint64_t)loadedTime + 5000));
    auto& list = browser->folderList;
    list.itemDropped (dragAt (lead.getFullPathName(), folderRow ("Drums")));
    const auto moved = getBankRoot().getChildFile ("Drums/Lead.Z517Preset");
    ASSERT_TRUE (moved.existsAsFile());
    EXPECT_EQ (processor.getLoadedPresetPath(), moved.getFullPathName());
    // The moved file is newer than this by five seconds, and that gap is what makes SAVE refuse
    // below.
    EXPECT_EQ (processor.getLoadedPresetTime(), loadedTime);

    press (browser->saveButton);
    ASSERT_TRUE (browser->savePanel.isVisible());
    EXPECT_TRUE (oneMessage ([&] { press (browser->savePanel.okButton); })
                     .startsWith ("Changed on disk since you loaded it"));
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (moved, record));
    // The refusal has to leave the other program's contents in the file, at its new place.
    EXPECT_EQ (record.note, "changed elsewhere");
}

TEST_F (BrowserActions, WithoutAnEditorAboveNoMenuOpens)
{
    browser->actions.menuHost = &browser->menuHost; // the browser's own: it finds no editor here
    showFolder ("Bass");
    ASSERT_TRUE (browser->selectPresetByPath (lead.getFullPathName()));
    const auto before = messages.size();
    press (browser->tagsButton);
    pressRow (browser->presetList, presetRow (lead), juce::ModifierKeys::rightButtonModifier);
    // Both ways of opening a menu end silently: without an editor there is nowhere to show it, and
    // that is not reported as an error.
    EXPECT_EQ (messages.size(), before);
    EXPECT_EQ (browser->menuHost.findEditorMenu(), nullptr);
}

// Any window that offers the menu interface receives the browser's menus: the browser reaches the
// editor through that interface only.
TEST_F (BrowserActions, MenusOpenInTheWindowAboveThroughItsMenuInterface)
{
    // A plain window with the menu interface and nothing else of the editor. It opens a real
    // InlineMenu, so isOpen() checks the whole way from the button to the shown menu.
    struct MenuWindow : juce::Component, BrowserMenuWindow
    {
        InlineMenu menu;
        juce::Component* anchor = nullptr;
        int openings = 0;
        void showInlineMenu (juce::Component& a, juce::Point<int> point, InlineMenu::Page items,
                             std::function<void (int)> callback) override
        {
            anchor = &a;
            ++openings;
            // The browser hands over one page of items, while the menu takes a list of pages, so
            // the page is wrapped in braces.
            menu.show (*this, point, getLocalBounds(), { std::move (items) }, std::move (callback));
        }
        InlineMenu& getInlineMenu() noexcept override { return menu; }
    } window;
    window.setSize (parent.getWidth() + 40, parent.getHeight() + 40);
    // Moves the fixture's parent, with the browser inside it, under the window. The window is then
    // an ancestor of the browser, which is where findEditorMenu() finds it.
    window.addAndMakeVisible (parent);
    browser->actions.menuHost = &browser->menuHost;
    EXPECT_EQ (browser->menuHost.findEditorMenu(), &window.menu);

    showFolder ("Bass");
    ASSERT_TRUE (browser->selectPresetByPath (lead.getFullPathName()));
    press (browser->tagsButton);
    EXPECT_EQ (window.openings, 1);
    EXPECT_EQ (window.anchor, &browser->tagsButton);
    EXPECT_TRUE (window.menu.isOpen());
    // The window is a local and goes at the end of the test, while parent lives on in the fixture,
    // so the two are separated first.
    window.removeChildComponent (&parent);
}

//==============================================================================
// Inside the real editor.
struct BrowserActionsInEditor : ::testing::Test
{
    // The bank is emptied and Lead written before the processor and the editor exist, so both
    // start from the same known contents. The browser is opened last, through the callback of the
    // bar.
    BrowserActionsInEditor()
    {
        for (const auto& child :
             getBankRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();
        lead = BrowserFixture::writePreset ("Lead.Z517Preset", {}, { "Warm" });
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        // A fixed display area keeps the editor's size, and with it the menu positions checked
        // below, independent of the screen the tests run on.
        editor->displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };
        editor->applyLayout (false);
        editor->getBankBar()->onToggleBrowser();
    }
    // The editor refers to the processor and must go first. The settings are global, so they are
    // put back for the tests that follow.
    ~BrowserActionsInEditor() override
    {
        editor.reset();
        processor.reset();
        GlobalUiSettings::restoreDefaults();
    }

    KVBankBrowser& browser() { return *editor->getBrowser(); }

    juce::File lead;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

TEST_F (BrowserActionsInEditor, TagsOpensTheEditorsMenuBelowTheButtonAndAChoiceTogglesTheTag)
{
    editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2); // a scaled menu
    ASSERT_TRUE (browser().isVisible());
    ASSERT_TRUE (browser().selectPresetByPath (lead.getFullPathName()));
    auto& tags = browser().tagsButton;
    press (tags);

    auto& menu = editor->getInlineMenu();
    ASSERT_TRUE (menu.isOpen());
    ASSERT_TRUE (menu.isVisible());
    // A reference into the menu's own page, so it is read in full before finish() closes the menu.
    const auto& items = menu.getPages().front();
    ASSERT_GE (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Lead - tags");
    // Id 100 belongs to the first tag row, and the same id is passed to finish() below to toggle
    // it.
    EXPECT_EQ (items[1].id, 100);
    // Compared up to the bracket only, so the test does not depend on the number that follows.
    EXPECT_TRUE (items[1].text.startsWith ("Warm  (")) << items[1].text;
    EXPECT_TRUE (items[1].ticked);
    // Anchored at the button's bottom-left corner, in the editor's coordinates.
    const auto corner = editor->getLocalPoint (&tags, juce::Point<int> (0, tags.getHeight()));
    const auto placed = menu.getBoundsInParent().getTopLeft();
    // Two pixels of slack for the rounding between the scaled menu and the editor's whole-number
    // coordinates.
    EXPECT_NEAR (placed.x, corner.x, 2);
    EXPECT_NEAR (placed.y, corner.y, 2);

    // Chooses the row as a click would. Warm was ticked, so choosing it takes the tag away; the
    // file is read back to show that the change reached the disk.
    menu.finish (100);
    EXPECT_EQ (browser().statusText, "\"Warm\" removed from \"Lead\".");
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (lead, record));
    EXPECT_TRUE (record.tags.isEmpty());
}

TEST_F (BrowserActionsInEditor, RightClickOpensThePresetMenuInTheEditor)
{
    auto& list = browser().presetList;
    const auto row = browser().presetPaths.indexOf (lead.getFullPathName());
    ASSERT_GE (row, 0);
    auto* rowComponent = rowComponentOf (list, row);
    ASSERT_NE (rowComponent, nullptr);
    const auto centre = rowComponent->getLocalBounds().getCentre().toFloat();
    rowComponent->mouseDown (
        testsupport::mouseEventAt (*rowComponent, centre, juce::ModifierKeys::rightButtonModifier));
    rowComponent->mouseUp (
        testsupport::mouseEventAt (*rowComponent, centre, juce::ModifierKeys::rightButtonModifier));

    auto& menu = editor->getInlineMenu();
    ASSERT_TRUE (menu.isOpen());
    // The right click went to a row in the browser, yet the menu is the editor's own, and its
    // heading shows that it was opened for the pressed preset.
    EXPECT_EQ (menu.getPages().front().front().text, "Lead");
    menu.finish (1); // "Load preset": loads and closes the browser
    EXPECT_EQ (processor->getLoadedPresetPath(), lead.getFullPathName());
    EXPECT_FALSE (browser().isVisible());
}
} // namespace

namespace
{
TEST_F (BrowserActionsInEditor, PresetMenusTagsOpensTheTagMenuWhereItWasChosen)
{
    // At one and a half times the size: the menu is drawn through a scaling transform then.
    editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2);
    auto& list = browser().presetList;
    auto* rowComponent = rowComponentOf (list, browser().presetPaths.indexOf (lead.getFullPathName()));
    ASSERT_NE (rowComponent, nullptr);
    const auto centre = rowComponent->getLocalBounds().getCentre().toFloat();
    rowComponent->mouseDown (
        testsupport::mouseEventAt (*rowComponent, centre, juce::ModifierKeys::rightButtonModifier));
    rowComponent->mouseUp (
        testsupport::mouseEventAt (*rowComponent, centre, juce::ModifierKeys::rightButtonModifier));

    auto& menu = editor->getInlineMenu();
    ASSERT_TRUE (menu.isOpen());
    const auto items = menu.getPages().front();
    // After the loop, top is the upper edge of the item with id 8. If two rows of 20 pixels stood
    // above it, top would be 4 + 20 + 20 = 44 and the release below would land at y = 49, inside
    // that row.
    int top = 4;
    size_t tagsRow = 0;
    for (; tagsRow < items.size() && items[tagsRow].id != 8; ++tagsRow)
        top += items[tagsRow].rowHeight();
    // Without an item of that id the loop stops at items.size(), and the release would land below
    // the last row.
    ASSERT_LT (tagsRow, items.size());
    // A mouse release on "Tags", in the menu's own coordinates.
    const juce::Point<float> release (30.0f, (float)top + 5.0f);
    // Converted before the release: choosing "Tags" reopens the same menu elsewhere, and its
    // coordinates would then give a different point in the editor.
    const auto releaseInEditor = editor->getLocalPoint (&menu, release.toInt());
    menu.mouseUp (testsupport::mouseEventAt (menu, release, juce::ModifierKeys::leftButtonModifier));

    // Open is not enough, since the preset menu used the same object. The heading with "- tags"
    // shows that the second menu has replaced the first.
    ASSERT_TRUE (menu.isOpen());
    EXPECT_EQ (menu.getPages().front().front().text, "Lead - tags");
    const auto placed = menu.getBoundsInParent().getTopLeft();
    // The new menu's corner sits where the mouse was released, not at the preset row and not at
    // the TAGS button.
    EXPECT_NEAR (placed.x, releaseInEditor.x, 2);
    EXPECT_NEAR (placed.y, releaseInEditor.y, 2);
}
} // namespace

namespace
{
TEST_F (BrowserActionsInEditor, DeletingTheLoadedPresetMarksTheBarAtOnce)
{
    browser().loadPreset (browser().presetPaths.indexOf (lead.getFullPathName()), false);
    auto& bar = *editor->getBankBar();
    ASSERT_EQ (bar.presetName, "Lead");
    ASSERT_FALSE (bar.fileGone);
    ASSERT_TRUE (browser().selectPresetByPath (lead.getFullPathName()));
    browser().folderClickedLast = false;
    press (browser().deleteButton);
    press (browser().warningPanel.okButton);
    EXPECT_EQ (browser().statusText, "Deleted (moved to the Trash).");
    EXPECT_TRUE (bar.fileGone); // without waiting for the bar's own once-a-second check
    EXPECT_EQ (bar.presetName, "Lead");
    // Deleting clears the path but keeps the name, so the bar can go on naming the sound that is
    // still loaded while marking its file as gone.
    EXPECT_EQ (processor->getLoadedPresetPath(), juce::String());
    EXPECT_EQ (processor->getLoadedPresetName(), "Lead");

    // The next load, or a SAVE AS, names a file that exists: the mark goes at once too.
    browser().loadPreset (browser().presetPaths.indexOf (getDefaultPresetFile().getFullPathName()), false);
    EXPECT_EQ (bar.presetName, "Default");
    EXPECT_FALSE (bar.fileGone);
    // Lead went to the Trash, so a copy of Default takes its path. The rebuild that follows is
    // needed for presetPaths to list it; otherwise indexOf would give -1 and nothing valid to
    // load.
    ASSERT_TRUE (getDefaultPresetFile().copyFileTo (lead));
    browser().rebuildPresetList();
    browser().loadPreset (browser().presetPaths.indexOf (lead.getFullPathName()), false);
    ASSERT_TRUE (browser().selectPresetByPath (lead.getFullPathName()));
    press (browser().deleteButton);
    press (browser().warningPanel.okButton);
    // The mark must be set again here, or its absence after the save would prove nothing.
    ASSERT_TRUE (bar.fileGone);
    browser().beginSave (1);
    // A new name gives a new file, so the processor has an existing path again and the mark goes
    // without another load.
    browser().savePanel.nameEditor.setText ("Lead 2", false);
    press (browser().savePanel.okButton);
    EXPECT_EQ (bar.presetName, "Lead 2");
    EXPECT_FALSE (bar.fileGone);
}
} // namespace
