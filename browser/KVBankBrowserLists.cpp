// The folder and preset lists in their plain form: the folder view read from disk, the Favorites view
// and the rows' painting. The full lists (search over the bank index, stars, info line, drag sources)
// replace this file.

#include "browser/KVBankBrowser.h"

#include "editor/ColourPalette.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/PresetFile.h"

namespace
{
const juce::String presetExtension (".Z517Preset");

void appendFolders (const juce::File& folder, juce::StringArray& out)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto child = entry.getFile();
        if (child.getFileName().startsWith (".") || entry.isHidden())
            continue;
        out.add (child.getFullPathName());
        appendFolders (child, out);
    }
}

juce::StringArray presetsIn (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*" + presetExtension, juce::File::findFiles))
        if (!entry.getFile().getFileName().startsWith ("._"))
            paths.add (entry.getFile().getFullPathName());
    sortPresetPaths (paths);
    for (int i = 1; i < paths.size(); ++i)
        if (juce::File (paths[i]).getFileNameWithoutExtension().equalsIgnoreCase ("Default"))
        {
            paths.move (i, 0);
            break;
        }
    return paths;
}

void paintRow (juce::Graphics& g, int width, int height, bool selected, const juce::String& text, int indent)
{
    const auto& p = ColourPalette::instance();
    if (selected)
    {
        g.setColour (p[50]);
        g.fillRect (0, 0, width, height);
    }
    g.setColour (p[21]);
    g.setFont (makeInterFont ((float)height * 0.55f));
    g.drawText (text, juce::Rectangle<int> (indent, 0, juce::jmax (0, width - indent - 4), height),
                juce::Justification::centredLeft, true);
}
} // namespace

void KVBankBrowser::rebuildPresetList()
{
    const auto keptFolder = juce::isPositiveAndBelow (currentFolder, folderPaths.size())
                                ? folderPaths[currentFolder]
                                : juce::String();
    const auto selected = presetList.getSelectedRow();
    const auto keptPreset =
        juce::isPositiveAndBelow (selected, presetPaths.size()) ? presetPaths[selected] : juce::String();
    folderPaths.clear();
    presetPaths.clear();
    hoverCache.clear();

    const auto root = getBankRoot();
    if (!root.exists())
        root.createDirectory();
    juce::StringArray folders;
    appendFolders (root, folders);
    if (folders.size() >= 2)
        sortPresetPaths (folders);
    folderPaths.add (root.getFullPathName());
    folderPaths.addArray (folders);

    currentFolder = 0;
    if (keptFolder.isNotEmpty())
        for (int i = 0; i < folderPaths.size(); ++i)
            if (folderPaths[i].equalsIgnoreCase (keptFolder))
                currentFolder = i;

    reloadFavouriteKeys();
    if (viewMode == favorites)
        showFavorites();
    else if (viewMode == search)
        runSearch();
    else
        selectFolderRow (currentFolder);

    folderList.updateContent();
    folderList.selectRow (viewMode == favorites ? 0 : viewMode == search ? 1 : currentFolder + 2);
    if (keptPreset.isNotEmpty())
        selectPresetByPath (keptPreset);
}

void KVBankBrowser::selectFolderRow (int folderIndex)
{
    if (!juce::isPositiveAndBelow (folderIndex, folderPaths.size()))
        return;
    viewMode = folder;
    currentFolder = folderIndex;
    presetPaths = presetsIn (juce::File (folderPaths[folderIndex]));
    presetList.updateContent();
    presetList.deselectAllRows();
    presetList.repaint();
    infoLine.clear();
    repaint();
}

void KVBankBrowser::showFavorites()
{
    viewMode = favorites;
    presetPaths.clear();
    for (const auto& file : listStarredPresets())
        presetPaths.add (file.getFullPathName());
    presetList.updateContent();
    presetList.deselectAllRows();
    presetList.repaint();
    infoLine.clear();
    repaint();
}

void KVBankBrowser::runSearch()
{
    if (searchBox.getText().trim().isEmpty())
    {
        endSearch();
        return;
    }
    viewMode = search;
    presetPaths.clear();
    matchCount = 0;
    presetList.updateContent();
    repaint();
}

void KVBankBrowser::endSearch()
{
    const auto wasSearching = viewMode == search;
    if (searchBox.getText().isNotEmpty())
        searchBox.setText ({}, false);
    matchCount = 0;
    matchCountLabel.setText ({}, juce::dontSendNotification);
    if (wasSearching)
    {
        selectFolderRow (currentFolder);
        folderList.selectRow (currentFolder + 2);
    }
}

void KVBankBrowser::reloadFavouriteKeys()
{
    favouriteKeys = readFavourites();
}

void KVBankBrowser::toggleFavorite (int) {}

void KVBankBrowser::showInfoLine (int row)
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return;
    infoLine =
        juce::File (presetPaths[row]).getFileNameWithoutExtension() + presetHoverLine (presetPaths[row]);
    repaint();
}

bool KVBankBrowser::selectPresetByPath (const juce::String& path)
{
    for (int row = 0; row < presetPaths.size(); ++row)
        if (presetPaths[row].equalsIgnoreCase (path))
        {
            presetList.selectRow (row);
            return true;
        }
    return false;
}

void KVBankBrowser::postViewRefresh() {}

juce::String KVBankBrowser::folderRowLabel (int folderIndex) const
{
    if (folderIndex == 0)
        return "All / root";
    return juce::isPositiveAndBelow (folderIndex, folderPaths.size())
               ? juce::File (folderPaths[folderIndex]).getFileName()
               : juce::String();
}

void KVBankBrowser::folderRowClicked (int row, const juce::MouseEvent&)
{
    folderClickedLast = true;
    if (row == 0)
        showFavorites();
    else if (row >= 2)
    {
        selectFolderRow (row - 2);
        endSearch();
    }
}

//======================================================================================================
int KVBankBrowser::getNumRows()
{
    return presetPaths.size();
}

void KVBankBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (juce::isPositiveAndBelow (row, presetPaths.size()))
        paintRow (g, width, height, selected, juce::File (presetPaths[row]).getFileNameWithoutExtension(),
                  juce::roundToInt ((float)height * 0.4f));
}

void KVBankBrowser::listBoxItemClicked (int, const juce::MouseEvent&) {}

void KVBankBrowser::listBoxItemDoubleClicked (int, const juce::MouseEvent&) {}

void KVBankBrowser::backgroundClicked (const juce::MouseEvent&) {}

void KVBankBrowser::selectedRowsChanged (int) {}

juce::var KVBankBrowser::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return {};
}

//======================================================================================================
int KVBankBrowser::CatModel::getNumRows()
{
    return owner != nullptr ? owner->folderPaths.size() + 2 : 0;
}

void KVBankBrowser::CatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                bool selected)
{
    if (owner == nullptr)
        return;
    const auto indent = juce::roundToInt ((float)height * 0.4f);
    if (row == 0)
        paintRow (g, width, height, selected,
                  "Favorites (" + juce::String (owner->favouriteKeys.size()) + ")", indent);
    else if (row == 1)
        paintRow (g, width, height, selected, "Search", indent);
    else
    {
        const auto index = row - 2;
        auto depth = 0;
        if (index > 0)
            depth = juce::File (owner->folderPaths[index])
                        .getRelativePathFrom (juce::File (owner->folderPaths[0]))
                        .retainCharacters (juce::File::getSeparatorString())
                        .length() +
                    1;
        paintRow (g, width, height, selected, owner->folderRowLabel (index), indent * (1 + depth));
    }
}

void KVBankBrowser::CatModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (owner != nullptr)
        owner->folderRowClicked (row, e);
}

void KVBankBrowser::CatModel::backgroundClicked (const juce::MouseEvent&) {}

juce::var KVBankBrowser::CatModel::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return {};
}
