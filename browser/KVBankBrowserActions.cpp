// The frame's side of deleting, renaming, folders, moving by drag and drop and the context menus: the
// buttons, keys, menus and the folder list's drops reach BankActions here, and the inline panels are
// filled from what the actions captured when they opened.

#include "browser/KVBankBrowser.h"

#include "browser/BrowserMenuWindow.h"
#include "browser/KVBankBar.h"

// Connects the browser's buttons, keys, menus and folder-list drops to the actions object, and
// lets that object reach back through small host classes that forward to the browser. A rename or
// new-folder request first asks actions for a start record, and a panel opens when that record
// allows it. The panel's commit callback works from values copied out of the record, so a later
// change of selection does not retarget it. The callback closes the panel only after the commit
// returns true; otherwise it leaves the typed text in place.
void KVBankBrowser::wireActions()
{
    // A pointer is handed over, not a copy, so menuHost must stay alive for as long as actions can
    // open a menu.
    actions.menuHost = &menuHost;

    // A reference, so the assignments below fill the callbacks inside actions itself. The lambdas
    // capture this as a raw pointer and must not run after the browser is gone.
    auto& m = actions.menuActions;
    m.loadPreset = [this] (int row, bool closeAfter) { loadPreset (row, closeAfter); };
    // Mode 1 is the Save As panel, which beginSave refuses outside the folder view.
    m.beginSaveAs = [this] { beginSave (1); };
    // A preset menu's choice works on the preset it selected, whatever was clicked before the menu.
    m.beginRename = [this]
    {
        folderClickedLast = false;
        beginRename();
    };
    m.deleteSelected = [this]
    {
        folderClickedLast = false;
        deleteSelected();
    };
    m.saveStartupDefault = [this] { saveStartupDefault(); };
    m.beginEditDescriptionAndTags = [this] { beginEditDescriptionAndTags(); };
    m.toggleTag = [this] (const juce::String& path, const juce::String& tag) { toggleTag (path, tag); };
    m.createFolder = [this] { createFolder(); };
    m.beginRenameFolder = [this] (const juce::String& folder) { beginRenameFolder (folder); };
    m.confirmDeleteFolder = [this] (const juce::String& folder) { actions.confirmDeleteFolder (folder); };

    // The folder list as a drop target: the highlight follows the pointer and is cleared before a drop runs.
    const auto highlight = [this] (int row) { actions.setDropHighlight (row); };
    folderList.onDropInterest = [] (const juce::DragAndDropTarget::SourceDetails& details)
    { return folderdrops::isInterested (details); };
    // highlight is copied into each lambda that uses it, because the local ends with wireActions
    // and a captured reference would dangle.
    folderList.onDragMove = [this, highlight] (const juce::DragAndDropTarget::SourceDetails& details)
    { folderdrops::dragMoved (folderList, details, highlight); };
    folderList.onDragExit = [highlight] { folderdrops::dragExited (highlight); };
    folderList.onDrop = [this, highlight] (const juce::DragAndDropTarget::SourceDetails& details)
    {
        folderdrops::dropped (folderList, details, highlight,
                              [this] (const juce::String& description, int row)
                              { actions.dropOnFolderList (description, row); });
    };
}

void KVBankBrowser::createFolder()
{
    // A start that was not opened leaves any panel already showing as it is, since the reset
    // happens in openFolderPanel.
    const auto start = actions.createFolder();
    if (start.opened)
        openFolderPanel (start);
}

void KVBankBrowser::beginRenameFolder()
{
    // Index 0 is the bank root, which is not renamed here: with four paths, indexes 1 to 3 reach
    // the folder panel.
    if (viewMode == folder && currentFolder > 0 && currentFolder < folderPaths.size())
        beginRenameFolder (folderPaths[currentFolder]);
    else
        beginRename(); // the same refusals as RENAME with a view or the bank root selected
}

void KVBankBrowser::beginRenameFolder (const juce::String& folderPath)
{
    const auto start = actions.beginRenameFolder (folderPath);
    if (start.opened)
        openFolderPanel (start);
}

void KVBankBrowser::openFolderPanel (const BankActions::FolderStart& start)
{
    resetSavePanel();
    // Copied out of start, which is just a reference here, because the callback below runs long
    // after this call has returned.
    const auto rename = start.folderToRename;
    const auto parent = start.parent;
    openSavePanelForNewFolder (
        [this, rename, parent]
        {
            // The name is read when the user commits, not when the panel opens.
            if (actions.createOrRenameFolder (savePanel.nameEditor.getText(), rename, parent))
                closeSavePanel();
        });
    // Filled in after the open call, so these texts replace whatever that call put there.
    savePanel.nameLabel.setText (start.title, juce::dontSendNotification);
    savePanel.nameEditor.setText (start.name, false);
    savePanel.hintLine = start.hint;
    // The commit callback uses its own copies and not these members, so changing them later does
    // not alter what it renames or creates.
    folderToRename = rename;
    newFolderParent = parent;
    // Called by hand because JUCE lays a component out again by itself only when its size changes,
    // not when its texts do.
    savePanel.resized();
    savePanel.repaint();
}

void KVBankBrowser::beginRename()
{
    const auto start = actions.beginRename();
    if (start.kind == BankActions::RenameStart::folder)
    {
        beginRenameFolder (start.folderPath);
        return;
    }
    // Any kind other than folder or preset ends here, before the reset, so an open panel keeps its
    // contents.
    if (start.kind != BankActions::RenameStart::preset)
        return;

    resetSavePanel();
    // A copy for the callback, so the commit still works on the preset that was read here if the
    // selection moves meanwhile.
    const auto request = start.request;
    openSavePanelForRename (request.path,
                            [this, request]
                            {
                                if (actions.renamePreset (request, savePanel.nameEditor.getText(),
                                                          savePanel.descriptionEditor.getText(),
                                                          savePanel.tagsEditor.getText()))
                                    closeSavePanel();
                            });
    // The fields show what was read for the request, not a second read of the file.
    savePanel.nameEditor.setText (request.shownName, false);
    savePanel.descriptionEditor.setText (start.description, false);
    savePanel.tagsEditor.setText (start.tags, false);
    // The fields were set without a change message, so the counters have to be brought up to date
    // by hand.
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
}

void KVBankBrowser::deleteSelected()
{
    actions.deleteSelected();
}

void KVBankBrowser::showTagsMenu()
{
    actions.showTagsMenu (tagsButton);
}

//======================================================================================================
void KVBankBrowser::ListsHost::showPresetMenu (int row, const juce::MouseEvent& event)
{
    browser.actions.showPresetMenu (row, event);
}

void KVBankBrowser::ListsHost::showFolderMenu (int row, const juce::MouseEvent& event)
{
    browser.actions.showFolderMenu (row, event);
}

//======================================================================================================
void KVBankBrowser::ActionsHost::showStatus (const juce::String& text)
{
    browser.showStatus (text);
}

juce::String KVBankBrowser::ActionsHost::getLoadedPresetName()
{
    return browser.loadedPresetName;
}

void KVBankBrowser::ActionsHost::setLoadedPresetName (const juce::String& name)
{
    // Stored before the callback runs, so a listener that reads the name back already gets the new
    // one.
    browser.loadedPresetName = name;
    if (browser.onLoadedPresetRenamed)
        browser.onLoadedPresetRenamed (name);
}

// A bar is found only as a direct child of the browser's own parent. Without a parent this does
// nothing.
void KVBankBrowser::ActionsHost::refreshBankBars()
{
    // The bars live beside the browser in its parent (the editor); each re-checks its file at once.
    if (auto* parent = browser.getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* bar = dynamic_cast<KVBankBar*> (child))
                bar->timerCallback();
}

bool KVBankBrowser::ActionsHost::checkDescriptionText (const juce::String& text)
{
    return browser.checkDescriptionText (text);
}

bool KVBankBrowser::ActionsHost::checkTagsText (const juce::String& text)
{
    return browser.checkTagsText (text);
}

void KVBankBrowser::ActionsHost::askToConfirm (const juce::String& question, std::function<void()> action)
{
    browser.askToConfirm (question, std::move (action));
}

//======================================================================================================
bool KVBankBrowser::EditorMenuHost::showInlineMenu (juce::Component& anchor, juce::Point<int> point,
                                                    std::vector<InlineMenu::Item> items,
                                                    std::function<void (int)> onChoice)
{
    // Looked up on each call, since the browser can be placed under another parent. False tells
    // the caller that no menu was shown and onChoice will not run.
    auto* window = browser.findParentComponentOfClass<BrowserMenuWindow>();
    if (window == nullptr)
        return false;
    window->showInlineMenu (anchor, point, std::move (items), std::move (onChoice));
    return true;
}

// The menu belongs to the window, so the pointer is for immediate use. It is null while no such
// window is above the browser.
InlineMenu* KVBankBrowser::EditorMenuHost::findEditorMenu()
{
    auto* window = browser.findParentComponentOfClass<BrowserMenuWindow>();
    return window != nullptr ? &window->getInlineMenu() : nullptr;
}
