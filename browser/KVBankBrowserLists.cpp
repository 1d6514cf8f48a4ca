// The frame's side of the lists: the operations under the browser's names, and what the lists ask of
// the frame.

#include "browser/KVBankBrowser.h"

// Passes calls between the browser and its lists object in both directions. The browser's own
// methods go straight to lists, while ListsHost gives lists the search box, the labels, the status
// line and the loading of a row. The exception to plain forwarding is loadFromList, which holds a
// load back while a mouse button is down.
void KVBankBrowser::rebuildPresetList()
{
    lists.rebuildPresetList();
}
void KVBankBrowser::selectFolderRow (int folderIndex)
{
    lists.selectFolderRow (folderIndex);
}
void KVBankBrowser::showFavorites()
{
    lists.showFavorites();
}
void KVBankBrowser::runSearch()
{
    lists.runSearch();
}
void KVBankBrowser::endSearch()
{
    lists.endSearch();
}
void KVBankBrowser::reloadFavouriteKeys()
{
    lists.reloadFavouriteKeys();
}
void KVBankBrowser::toggleFavorite (int row)
{
    lists.toggleFavorite (row);
}
void KVBankBrowser::showInfoLine (int row)
{
    lists.showInfoLine (row);
}
bool KVBankBrowser::selectPresetByPath (const juce::String& path)
{
    return lists.selectPresetByPath (path);
}
void KVBankBrowser::postViewRefresh()
{
    lists.postViewRefresh();
}
juce::String KVBankBrowser::folderRowLabel (int folderIndex) const
{
    return lists.folderRowLabel (folderIndex);
}
void KVBankBrowser::markPathRemoved (const juce::String& path)
{
    lists.markPathRemoved (path);
}

void KVBankBrowser::loadFromList (int row, bool closeAfter)
{
    // JUCE's list reports a press that selects a row while the button is still down.
    if (!closeAfter && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // Holds the latest row pressed; -1 means none is waiting. closeAfter needs no storing,
        // because this branch is taken only when it is false.
        pendingLoadRow = row;
        return;
    }
    // Cleared first, so a row left waiting by an earlier press gives way to this one.
    pendingLoadRow = -1;
    loadPreset (row, closeAfter);
}

//======================================================================================================
juce::String KVBankBrowser::ListsHost::getSearchText()
{
    return browser.searchBox.getText();
}

void KVBankBrowser::ListsHost::setSearchTextSilently (const juce::String& text)
{
    // With false the editor sends no change message, so text set by the lists is not taken for
    // typing.
    browser.searchBox.setText (text, false);
}

void KVBankBrowser::ListsHost::setMatchCountTextSilently (const juce::String& text)
{
    browser.matchCountLabel.setText (text, juce::dontSendNotification);
}

void KVBankBrowser::ListsHost::focusSearchBox()
{
    browser.giveFocusTo (&browser.searchBox);
}
void KVBankBrowser::ListsHost::showStatus (const juce::String& text)
{
    browser.showStatus (text);
}
bool KVBankBrowser::ListsHost::isBrowserShowing()
{
    return browser.isVisible();
}
bool KVBankBrowser::ListsHost::isSavePanelShowing()
{
    return browser.savePanel.isVisible();
}
void KVBankBrowser::ListsHost::repaintBrowser()
{
    browser.repaint();
}
void KVBankBrowser::ListsHost::clearHoverCache()
{
    browser.hoverCache.clear();
}
void KVBankBrowser::ListsHost::loadPreset (int row, bool closeAfter)
{
    browser.loadFromList (row, closeAfter);
}

bool KVBankBrowser::ListsHost::holdOpenedMenuFor (bool presetList, const juce::MouseEvent& event)
{
    // Each list has its own hold object, so presetList must name the list the event came from.
    return (presetList ? browser.presetListHold : browser.folderListHold).openedMenuFor (event);
}
