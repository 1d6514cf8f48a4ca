/*
 * Fills the browser's preset list and folder list from disk, from the stored favourites or from
 * the search index, and turns clicks, keys and long presses on them into loads, stars, menus and
 * view changes. A view change refills presetPaths and then refreshes the list box, so row numbers
 * and paths stay in step; viewMode and currentFolder say where the rows came from. The folder list
 * shows two fixed rows before the folders, so folder index i sits on row i + 2. Background passes
 * deliver an index and a fingerprint to onBankIndexArrived, which compares the fingerprint with
 * storedFingerprint to notice changes made by other programs.
 */
#include "browser/BankLists.h"

#include "editor/ColourPalette.h"
#include "editor/FontLookAndFeel.h"
#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "presets/Favourites.h"
#include "presets/PresetFile.h"
#include "presets/SearchFolding.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Tells a dragged folder from a dragged preset, whose payload is the bare path.
const juce::String folderPayloadPrefix{ "Z517FOLDER:" };

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

const juce::String& blackStar()
{
    static const juce::String s = utf8 ("\xe2\x98\x85");
    return s;
}
const juce::String& whiteStar()
{
    static const juce::String s = utf8 ("\xe2\x98\x86");
    return s;
}
const juce::String& labelSeparator()
{
    static const juce::String s = utf8 (" \xc2\xb7 ");
    return s;
}
const juce::String& infoSeparator()
{
    static const juce::String s = utf8 ("  \xc2\xb7  ");
    return s;
}

juce::Colour colour (int index)
{
    return ColourPalette::instance()[index];
}

// Gives the whole string back when it holds no slash.
juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}

// One line of text, ellipsised to the area's width and centred vertically. The typeface has no bold
// cut, so bold text is the outline drawn with a thin stroke around it.
void drawLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
               juce::Rectangle<float> area, juce::Colour textColour, bool alignRight, bool bold = false)
{
    if (area.getWidth() <= 0.0f || text.isEmpty())
        return;
    juce::GlyphArrangement glyphs;
    // Centres the span from ascent to descent: in an area centred at 20 with ascent 20 and descent
    // 6 the baseline is 27, so the text spans 7 to 33.
    const auto baseline = area.getCentreY() + (font.getAscent() - font.getDescent()) * 0.5f;
    glyphs.addCurtailedLineOfText (font, text, area.getX(), baseline, area.getWidth(), true);
    if (alignRight)
    {
        // The glyphs were laid out from the area's left edge, so the free space on the right is
        // the distance to move; the floor of zero keeps text that fills the area from shifting
        // left.
        const auto width = glyphs.getBoundingBox (0, -1, true).getRight() - area.getX();
        glyphs.moveRangeOfGlyphs (0, -1, juce::jmax (0.0f, area.getWidth() - width), 0.0f);
    }
    g.setColour (textColour);
    if (!bold)
    {
        glyphs.draw (g);
        return;
    }
    // The stroke straddles the outline, so a font height of 20 gives a stroke 0.7 wide that
    // thickens each edge by 0.35.
    juce::Path outline;
    glyphs.createPath (outline);
    g.fillPath (outline);
    g.strokePath (outline, juce::PathStrokeType (font.getHeight() * 0.035f));
}

// The Search row's magnifier (the typeface has no glyph for it), in a box as wide as the star glyph.
void drawMagnifier (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour glyphColour, float lineWidth)
{
    // The ring is shifted right and up to leave room for the handle at the lower left. With a box
    // height of 40 the radius is 9.6 and the shift 2.4 each way.
    const auto r = box.getHeight() * 0.24f;
    const auto cx = box.getCentreX() + r * 0.25f;
    const auto cy = box.getCentreY() - r * 0.25f;
    g.setColour (glyphColour);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, lineWidth);
    // The sine of 45 degrees puts the handle's start exactly on the ring.
    const auto d = r * 0.7071f;
    g.drawLine (cx - d, cy + d, cx - d - r * 0.85f, cy + d + r * 0.85f, lineWidth * 1.3f);
}
} // namespace

int roundHalfEven (double value)
{
    // Uses the current rounding mode, by default to nearest with ties to even: 2.5 gives 2 and 3.5
    // gives 4. Painting and hit testing both round this way, so their pixels agree.
    return (int)std::nearbyint (value);
}

//==============================================================================
void listBankFolders (const juce::File& folder, juce::StringArray& folders)
{
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
    for (const auto& child : platform::listFolder (folder).entries)
    {
        // A name with a leading dot is skipped together with everything below it. Not following
        // links also keeps the recursion from running in a circle.
        if (child.kind != platform::EntryKind::folder || child.name.startsWithChar ('.'))
            continue; // links are not followed
        // The folder is added before its own subfolders, so a parent precedes its children even
        // before any sorting.
        folders.add (prefix + child.name);
        listBankFolders (juce::File (prefix + child.name), folders);
    }
}

// Reads one folder, not its subfolders, and returns full paths in natural order with the preset
// named Default first.
juce::StringArray listPresetsInFolder (const juce::File& folder)
{
    juce::StringArray paths;
    // JUCE's wildcards match case-sensitively here: list everything and test the extension. One read
    // of the folder gives the regular files that are not links.
    const auto folderPath = folder.getFullPathName();
    for (const auto& name : platform::regularFileNames (folder))
    {
        // Names starting with "._" are companion files that macOS writes on some volumes; they
        // carry the same extension but hold no preset.
        if (!name.endsWithIgnoreCase (ids::presetExtension) || name.startsWith ("._"))
            continue;
        paths.add (folderPath + juce::File::getSeparatorString() + name);
    }
    // comparePresetPaths order: within one folder only the names differ, so the names are compared
    // alone (splitting every path for every comparison made a 2000-preset walk slow).
    std::vector<std::pair<juce::String, int>> names;
    names.reserve ((size_t)paths.size());
    for (int i = 0; i < paths.size(); ++i)
        names.emplace_back (fileNameOf (paths[i]), i);
    // Natural order puts "Pad 2" before "Pad 10". Names that compare equal when case is ignored
    // keep the order of the listing, because the sort is stable.
    std::stable_sort (names.begin(), names.end(),
                      [] (const auto& x, const auto& y)
                      { return x.first.compareNatural (y.first, false) < 0; });
    // Each pair's number is an index into the unsorted paths, so those must stay untouched until
    // the new array is complete.
    juce::StringArray sorted;
    sorted.ensureStorageAllocated (paths.size());
    for (const auto& n : names)
        sorted.add (paths[n.second]);
    paths.swapWith (sorted);

    // Starts at 1 because a Default already in front needs no move. The others keep their order:
    // A, B, Default, E becomes Default, A, B, E.
    for (int i = 1; i < paths.size(); ++i)
        if (bankscan::presetNameOf (fileNameOf (paths[i])).equalsIgnoreCase ("Default"))
        {
            paths.move (i, 0);
            break;
        }
    return paths;
}

//==============================================================================
BankLists::BankLists (BankListsHost& h, juce::ListBox& presets, juce::ListBox& folders)
    : host (h)
    , presetList (presets)
    , folderList (folders)
{
    presetList.setModel (this);
    folderList.setModel (&catModel);
}

BankLists::~BankLists()
{
    // The thread is stopped first, with a bounded wait, so that no pass is at work while the lists
    // come apart.
    scanThread.stopThread (bankscan::stopTimeoutMs);
    // The list boxes are only referenced here and may outlive this object, so they must not keep
    // pointers to its models.
    presetList.setModel (nullptr);
    folderList.setModel (nullptr);
    // Weak references turn null here, so a refresh message still in the queue finds no target and
    // does nothing.
    masterReference.clear();
}

// Call this after every change of presetPaths, so that the list box asks for the row count again.
// Deselecting matters when the content was replaced, since the old row number would then stand for
// another preset. The repaint covers new content with an unchanged row count.
void BankLists::updatePresetRows (bool deselect)
{
    presetList.updateContent();
    if (deselect)
        presetList.deselectAllRows();
    presetList.repaint();
}

void BankLists::selectFolderListRow (int row)
{
    folderList.selectRow (row, false, true);
}

//==============================================================================
int64_t BankLists::currentFingerprint() const
{
    // A root that is missing or not a folder gives 0 instead of a walk.
    const auto root = getRoot();
    if (platform::pathKind (root) != platform::PathKind::folder)
        return 0;
    int budget = 0;
    return walkBankFolder (root, root, nullptr, nullptr, nullptr, budget);
}

// Re-reads the whole bank while keeping the view, the folder and the selected preset where they
// still exist. The steps depend on each other: folders first, then favourites, then the view built
// from both, then the selection, and the fingerprint last.
void BankLists::rebuildPresetList()
{
    // Paths are remembered, not row numbers, because one folder more or less shifts every row
    // after it.
    juce::String rememberedFolder, rememberedPreset;
    if (juce::isPositiveAndBelow (currentFolder, folderPaths.size()))
        rememberedFolder = folderPaths[currentFolder];
    if (const auto selected = presetList.getSelectedRow();
        juce::isPositiveAndBelow (selected, presetPaths.size()))
        rememberedPreset = presetPaths[selected];

    folderPaths.clear();
    presetPaths.clear();
    host.clearHoverCache();

    const auto root = getRoot();
    if (!root.exists())
        createBankFolder (root); // a failure shows as an empty bank

    juce::StringArray folders;
    listBankFolders (root, folders);
    if (folders.size() >= 2)
        sortPresetPaths (folders);

    // The root must be entry 0: depth, labels, painting and dragging all treat index 0 as the
    // root.
    folderPaths.add (root.getFullPathName());
    folderPaths.addArray (folders);

    // A remembered folder that has vanished gives -1, which the maximum turns into the root.
    currentFolder = 0;
    if (rememberedFolder.isNotEmpty())
        currentFolder = juce::jmax (0, folderIndexOfPath (rememberedFolder));

    // Names that cannot be used still count as content, while names with a leading dot do not, so
    // a root holding only hidden items counts as empty.
    const auto rootListing = platform::listFolder (root);
    bankHasEntries = rootListing.unusableNames > 0 ||
                     std::any_of (rootListing.entries.begin(), rootListing.entries.end(),
                                  [] (const auto& entry) { return !entry.name.startsWithChar ('.'); });

    // Pruning comes before the reload, so the keys in memory match the list as it stands after the
    // pruning.
    pruneMissingFavourites (bankHasEntries);
    reloadFavouriteKeys();

    if (viewMode == favoritesView)
        showFavorites();
    else if (viewMode == searchView)
        runSearch();
    else
        selectFolderRow (currentFolder);

    folderList.updateContent();
    // The mode is tested again here because runSearch falls back to the folder view when the
    // search text holds no terms.
    selectFolderListRow (viewMode == favoritesView ? 0 : viewMode == searchView ? 1 : currentFolder + 2);

    // The view change above cleared the selection, so it is restored by path; a preset no longer
    // listed leaves nothing selected.
    if (rememberedPreset.isNotEmpty())
        selectPresetRowMatching (rememberedPreset);

    // Taken at the end because creating the root above changes the disk; the next pass would
    // otherwise report that as a change from outside.
    storedFingerprint = currentFingerprint();
}

// Takes an index into folderPaths, not a list row, and reads the folder afresh on each call. It
// neither moves the folder list's selection nor clears the search box; callers do that themselves.
void BankLists::selectFolderRow (int folderIndex)
{
    if (!juce::isPositiveAndBelow (folderIndex, folderPaths.size()))
        return;
    viewMode = folderView;
    currentFolder = folderIndex;
    presetPaths = listPresetsInFolder (juce::File (folderPaths[folderIndex]));
    updatePresetRows (true);
    infoLine.clear();
    host.repaintBrowser();
}

void BankLists::showFavorites()
{
    // currentFolder stays as it is, so rebuildPresetList still finds the folder to remember while
    // favourites are shown.
    viewMode = favoritesView;
    presetPaths.clear();
    for (const auto& file : listStarredPresets())
        presetPaths.add (file.getFullPathName());
    updatePresetRows (true);
    infoLine.clear();
    host.repaintBrowser();
}

// Searches the index snapshot, not the disk, and lists the presets that match all terms. Before
// the first index arrives the result is empty and the count reads "0 / 0".
void BankLists::runSearch()
{
    const auto terms = splitSearchTerms (host.getSearchText());
    if (terms.isEmpty())
    {
        endSearch();
        return;
    }

    viewMode = searchView;
    presetPaths.clear();
    matchCount = 0;

    if (bankIndex != nullptr)
    {
        for (const auto& entry : bankIndex->entries)
        {
            // The snapshot cannot change, so presets deleted since it was built are filtered out
            // here.
            if (removals.isPathRemoved (entry.path))
                continue;
            if (favoritesOnly)
            {
                // A preset without a bank key cannot be a favourite, so an empty key is left out
                // before the lookup.
                const auto key = bankKeyForFile (juce::File (entry.path));
                if (key.isEmpty() || !favouriteKeys.contains (key, true))
                    continue;
            }

            bool all = true;
            for (const auto& term : terms)
            {
                if (term.startsWithChar ('#'))
                {
                    // A term with "#" looks in the tags only, and part of a tag is enough: "#bas"
                    // finds the tag "bass". A lone "#" matches every preset that has at least one
                    // tag.
                    const auto rest = term.substring (1);
                    bool found = !entry.foldedTags.isEmpty() && rest.isEmpty();
                    for (int t = 0; !found && t < entry.foldedTags.size(); ++t)
                        found = entry.foldedTags[t].contains (rest);
                    all = found;
                }
                else
                {
                    all = entry.searchText.contains (term);
                }
                if (!all)
                    break;
            }
            if (!all)
                continue;

            // Counting goes on after the list is full. If maxSearchRows were 500, 1200 matches
            // would show as "500 / 1200".
            ++matchCount;
            if (presetPaths.size() < maxSearchRows)
                presetPaths.add (entry.path);
        }
    }

    host.setMatchCountTextSilently (juce::String (presetPaths.size()) + " / " + juce::String (matchCount));
    updatePresetRows (true);
    infoLine.clear();
    folderList.repaint();
    host.repaintBrowser();
}

// Empties the search box and the count in any view, but goes back to currentFolder only from the
// search view. Callers that have already chosen a folder are therefore not made to read it twice.
void BankLists::endSearch()
{
    host.setSearchTextSilently ({});
    matchCount = 0;
    host.setMatchCountTextSilently ({});
    if (viewMode == searchView)
    {
        selectFolderRow (currentFolder);
        selectFolderListRow (currentFolder + 2);
    }
    folderList.repaint();
    host.repaintBrowser();
}

void BankLists::reloadFavouriteKeys()
{
    favouriteKeys = readFavourites();
}

// Only the search view depends on this filter, so the other views keep their rows.
void BankLists::setFavoritesOnly (bool on)
{
    favoritesOnly = on;
    if (viewMode == searchView)
        runSearch(); // updates the list's content
    host.repaintBrowser();
}

//==============================================================================
bool BankLists::isPresetRowStarred (int row) const
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return false;
    const auto key = bankKeyForFile (juce::File (presetPaths[row]));
    return key.isNotEmpty() && favouriteKeys.contains (key, true);
}

// Tests the same square that paintListBoxItem draws the star in, so the two calculations must
// change together. A row height of 24 gives a margin of 3 and a side of 18, so pixels 3 to 20
// count. The press position is used, so the pointer may drift before the release.
bool BankLists::isInStarSquare (int row, const juce::MouseEvent& event) const
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return false;
    const auto h = presetList.getRowHeight();
    const auto m = juce::jmax (1, h / 8);
    const auto side = juce::jmax (1, h - 2 * m);
    const auto x = roundHalfEven (event.mouseDownPosition.x);
    const auto y = roundHalfEven (event.mouseDownPosition.y);
    return m <= x && x < m + side && m <= y && y < m + side;
}

void BankLists::toggleFavorite (int row)
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return;
    const juce::File preset (presetPaths[row]);
    juce::String error;
    // The stored favourites are changed first; on an error the keys in memory and the rows stay as
    // they were.
    const auto starred = toggleFavouriteStar (preset, error);
    if (error.isNotEmpty())
    {
        host.showStatus (error);
        return;
    }
    reloadFavouriteKeys();
    if (viewMode == folderView)
    {
        // Stars do not change which rows a folder view has, so repainting one row is enough. Row
        // 30 at height 24 in a list scrolled by 600 lies at 720 - 600 = 120.
        const auto h = presetList.getRowHeight();
        auto area = juce::Rectangle<int> (0, row * h, presetList.getWidth(), h);
        if (auto* viewport = presetList.getViewport())
            area = area.translated (0, -viewport->getViewPositionY());
        presetList.repaint (area);
    }
    else
    {
        // In these views the row itself may vanish. The refill is posted because the click handler
        // still works with the current row numbers after this returns.
        postViewRefresh();
    }
    folderList.repaint();
    host.showStatus ("\"" + preset.getFileNameWithoutExtension() + "\"" +
                     (starred ? " starred." : " un-starred."));
}

void BankLists::postViewRefresh()
{
    (new ViewRefreshMessage (*this))->post();
}

void BankLists::ViewRefreshMessage::messageCallback()
{
    // Between posting and delivery the lists may have been destroyed or the user may have opened a
    // folder; in both cases there is nothing left to refresh.
    auto* lists = target.get();
    if (lists == nullptr || lists->viewMode == folderView)
        return;
    if (lists->viewMode == favoritesView)
        lists->showFavorites();
    else
        lists->runSearch();
    lists->presetList.updateContent();
    lists->folderList.repaint();
}

// Reads the preset file on each call. The separator appears only when there are tags, and a row
// out of range clears the line.
void BankLists::showInfoLine (int row)
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
    {
        infoLine.clear();
        host.repaintBrowser();
        return;
    }
    PresetRecord record;
    if (!readPresetRecord (juce::File (presetPaths[row]), record))
        infoLine = "(unreadable preset)";
    else
        infoLine =
            (record.tags.isEmpty() ? juce::String() : record.tags.joinIntoString (", ") + infoSeparator()) +
            record.note;
    host.repaintBrowser();
}

int BankLists::presetRowOfPath (const juce::String& path) const
{
    // Names that differ only in letter case are two files where the file system says so (Linux).
    const auto exact = presetPaths.indexOf (path, false);
    return exact >= 0 || juce::File::areFileNamesCaseSensitive() ? exact : presetPaths.indexOf (path, true);
}

bool BankLists::selectPresetRowMatching (const juce::String& path)
{
    const auto match = presetRowOfPath (path);
    if (match < 0)
        return false;
    // Selecting scrolls the row into view but loads nothing; loading is left to the click and key
    // handlers.
    presetList.selectRow (match, false, true);
    return true;
}

bool BankLists::selectPresetByPath (const juce::String& path)
{
    if (!selectPresetRowMatching (path))
        return false;
    // Unlike selectPresetRowMatching, this also makes the preset list the one last used, as a
    // click on it would.
    folderClickedLast = false;
    return true;
}

int BankLists::folderIndexOfPath (const juce::String& path) const
{
    if (path.isEmpty())
        return -1;
    if (const auto exact = folderPaths.indexOf (path, false);
        exact >= 0 || juce::File::areFileNamesCaseSensitive())
        return exact;
    return folderPaths.indexOf (path, true);
}

// The root and indexes out of range give 0. Below the root it is the number of slashes in the
// relative path plus one: "Bass" gives 1 and "Bass/Sub" gives 2.
int BankLists::folderDepth (int folderIndex) const
{
    if (folderIndex <= 0 || folderIndex >= folderPaths.size())
        return 0;
    const auto relative =
        juce::File (folderPaths[folderIndex]).getRelativePathFrom (juce::File (folderPaths[0]));
    int depth = 1;
    for (auto p = relative.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == '/')
            ++depth;
    return depth;
}

juce::String BankLists::folderRowLabel (int folderIndex) const
{
    if (folderIndex <= 0 || folderIndex >= folderPaths.size())
        return "All / root";
    return juce::File (folderPaths[folderIndex])
        .getRelativePathFrom (juce::File (folderPaths[0]))
        .replace ("/", labelSeparator());
}

//==============================================================================
int BankLists::getNumRows()
{
    return presetPaths.size();
}

void BankLists::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return;
    const auto& path = presetPaths[row];
    const auto name = bankscan::presetNameOf (fileNameOf (path));
    const auto h = (double)height;

    if (selected)
        g.fillAll (colour (49));

    // isInStarSquare repeats these two values for its hit test.
    const auto m = juce::jmax (1, height / 8);
    const auto side = juce::jmax (1, height - 2 * m);
    const auto starred = isPresetRowStarred (row);
    g.setColour (colour (starred ? 44 : 22));
    g.setFont (makeInterFont (0.95f * (float)side));
    g.drawFittedText (starred ? blackStar() : whiteStar(), m, m, side, side, juce::Justification::centred, 1);

    // At height 20 the margin is 2 and the side 16, so the name starts at 16 + 6 + 2 = 24.
    const auto x0 = side + roundHalfEven (0.3 * h) + m;
    const auto margin = roundHalfEven (0.2 * h);
    auto room = juce::jmax (0, width - margin - x0);

    if (viewMode == favoritesView || viewMode == searchView)
    {
        const auto parent = juce::File (path).getParentDirectory();
        // The folder list is empty until the first rebuild, so the root is then asked for
        // directly.
        const auto root = folderPaths.isEmpty() ? getRoot() : juce::File (folderPaths[0]);
        const auto label = parent.getFullPathName().equalsIgnoreCase (root.getFullPathName())
                               ? juce::String ("root")
                               : parent.getRelativePathFrom (root).replace ("/", labelSeparator());
        const auto font = makeInterFont ((float)(0.5 * h));
        const auto wanted = (int)std::ceil (font.getStringWidthFloat (label)) + roundHalfEven (0.4 * h);
        // The folder label takes at most half the room, so a long folder path cannot crowd out the
        // preset name. A row 200 wide and 20 high has 172 to share, so the label gets 86 at most.
        const auto labelWidth = juce::jmin (wanted, room / 2);
        drawLine (g, label, font,
                  juce::Rectangle<int> (width - margin - labelWidth, 0, labelWidth, height).toFloat(),
                  colour (22), true);
        room -= labelWidth;
    }

    drawLine (g, name, makeInterFont ((float)(0.6 * h)), juce::Rectangle<int> (x0, 0, room, height).toFloat(),
              colour (21), false);
}

// Runs for mouse, keyboard and program selections alike, before the click handler when a press
// selects a row. It keeps the row selected before, which a click on a star needs to undo that
// selection, and notes whether a button was down.
void BankLists::selectedRowsChanged (int)
{
    previousPresetRow = currentPresetRow;
    currentPresetRow = presetList.getSelectedRow (0);
    presetRowChangedByMouse = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

void BankLists::restoreSelectionAfterStar (int clickedRow, int rememberedPrevious)
{
    // With no usable earlier row, or when it is the clicked row itself, the list ends with nothing
    // selected. Otherwise the earlier row comes back without scrolling.
    if (rememberedPrevious < 0 || rememberedPrevious >= getNumRows() || rememberedPrevious == clickedRow)
        presetList.deselectAllRows();
    else
        presetList.selectRow (rememberedPrevious, true, true);
}

void BankLists::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    // Both values are read before the flag is reset and before any selection below overwrites
    // them. byMouse is true only when this press moved the selection to this row.
    const auto byMouse = presetRowChangedByMouse && currentPresetRow == row;
    const auto remembered = previousPresetRow;
    presetRowChangedByMouse = false;

    if (!event.mods.isRightButtonDown() && host.holdOpenedMenuFor (true, event))
        return; // the release of a long press

    folderClickedLast = false;

    if (event.mods.isRightButtonDown())
    {
        // The menu works on the row under the pointer, so that row is selected first.
        presetList.selectRow (row, false, true);
        presetRowChangedByMouse = false; // selected by this handler, not by a press of its own
        host.showPresetMenu (row, event);
        showInfoLine (row);
        return;
    }

    // A star click neither loads the preset nor keeps the selection its press made. If the row was
    // already selected, the press changed nothing and the selection stays.
    if (isInStarSquare (row, event))
    {
        toggleFavorite (row);
        if (byMouse)
        {
            restoreSelectionAfterStar (row, remembered);
            // The mouse is still down during this change: it must not pass for the next press's own.
            presetRowChangedByMouse = false;
        }
        return;
    }

    showInfoLine (row);
    host.loadPreset (row, false);
}

void BankLists::listBoxItemDoubleClicked (int row, const juce::MouseEvent& event)
{
    // Two quick clicks on a star only toggle it twice; they must not count as a double click that
    // loads.
    if (!isInStarSquare (row, event) && juce::isPositiveAndBelow (row, presetPaths.size()))
        host.loadPreset (row, true);
}

void BankLists::backgroundClicked (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        host.showPresetMenu (-1, event);
}

juce::var BankLists::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // An empty value starts no drag, so only a single valid row can be dragged.
    if (rows.size() != 1 || !juce::isPositiveAndBelow (rows[0], presetPaths.size()))
        return {};
    return presetPaths[rows[0]];
}

void BankLists::keySelectedPresetRow (int row)
{
    showInfoLine (row);
    host.loadPreset (row, false);
}

// Row 1, the search row, changes no view when reached by key.
void BankLists::keySelectedFolderRow (int row)
{
    folderClickedLast = true;
    if (row == 0)
        showFavorites();
    else if (row >= 2)
    {
        // The folder is chosen first, which leaves the search view, so endSearch only clears the
        // text and does not load the folder again.
        selectFolderRow (row - 2);
        endSearch();
    }
}

namespace
{
// The row under a press re-sent from a long press, or -1 for the empty part of the list.
int rowUnderPress (juce::ListBox& list, const juce::MouseEvent& press)
{
    // The press may have reached a child component, so its position is converted to the list's own
    // coordinates first.
    const auto local = list.getLocalPoint (press.eventComponent, press.position).roundToInt();
    if (local.x < 0 || local.x >= list.getWidth())
        return -1;
    const auto row = list.getRowContainingPosition (local.x, local.y);
    return juce::isPositiveAndBelow (row, list.getModel() != nullptr ? list.getModel()->getNumRows() : 0)
               ? row
               : -1;
}
} // namespace

// Sends a long press through the same handlers as an ordinary click, with the event made relative
// to the list.
void BankLists::holdOnPresetList (const juce::MouseEvent& press)
{
    const auto row = rowUnderPress (presetList, press);
    const auto event = press.getEventRelativeTo (&presetList);
    if (row >= 0)
        listBoxItemClicked (row, event);
    else
        backgroundClicked (event);
}

void BankLists::holdOnFolderList (const juce::MouseEvent& press)
{
    const auto row = rowUnderPress (folderList, press);
    const auto event = press.getEventRelativeTo (&folderList);
    if (row >= 0)
        catModel.listBoxItemClicked (row, event);
    else
        catModel.backgroundClicked (event);
}

//==============================================================================
int BankLists::CatModel::getNumRows()
{
    return owner != nullptr ? owner->folderPaths.size() + 2 : 0;
}

void BankLists::CatModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (owner == nullptr || row < 0 || row >= owner->folderPaths.size() + 2)
        return;
    const auto h = (double)height;
    const auto pad = roundHalfEven (0.4 * h);
    const auto step = roundHalfEven (0.55 * h);
    const auto margin = roundHalfEven (0.2 * h);
    const auto font = makeInterFont ((float)(0.6 * h));

    if (selected)
        g.fillAll (colour (49));
    // Drawn after the selection's fill, so a drop target stays visible on a selected row too.
    if (row == owner->dropHighlightRow)
    {
        g.fillAll (colour (50));
        g.setColour (colour (44));
        g.drawRect (0, 0, width, height, juce::jmax (1, roundHalfEven (0.1 * h)));
    }

    const auto textArea = juce::Rectangle<int> (pad, 0, width - margin - pad, height).toFloat();
    if (row == 0)
    {
        drawLine (g, blackStar() + "  Favorites (" + juce::String (owner->favouriteKeys.size()) + ")", font,
                  textArea, colour (44), false, selected);
        return;
    }
    if (row == 1)
    {
        const auto searching = owner->viewMode == searchView;
        const auto rowColour = colour (searching ? 44 : 22);
        // The magnifier gets the width of the star in the row above, so the two labels line up.
        const auto glyphWidth = font.getStringWidthFloat (blackStar());
        drawMagnifier (g, textArea.withWidth (glyphWidth), rowColour, juce::jmax (1.0f, (float)(0.07 * h)));
        drawLine (g,
                  searching ? "  Search (" + juce::String (owner->matchCount) + ")"
                            : juce::String ("  Search (type above)"),
                  font, textArea.withTrimmedLeft (glyphWidth), rowColour, false, selected);
        return;
    }

    const auto index = row - 2;
    // Each level indents by 0.55 of the height: at height 20 a folder two levels down starts at 8
    // + 2 * 11 = 30.
    const auto x = pad + owner->folderDepth (index) * step;
    const auto label = index == 0 ? juce::String ("All / root") : fileNameOf (owner->folderPaths[index]);
    drawLine (g, label, font, juce::Rectangle<int> (x, 0, width - margin - x, height).toFloat(),
              colour (selected ? 21 : 22), false, selected);
}

void BankLists::CatModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (owner == nullptr)
        return;
    auto& lists = *owner;
    if (!event.mods.isRightButtonDown() && lists.host.holdOpenedMenuFor (false, event))
        return;

    lists.folderClickedLast = true;
    if (row == 0)
        lists.showFavorites();
    else if (row == 1)
        lists.host.focusSearchBox();
    else if (lists.viewMode != folderView || row != lists.currentFolder + 2)
    {
        // Reached only when another view or another folder was showing, so a click on the folder
        // already open does not read it again.
        lists.selectFolderRow (row - 2);
        lists.endSearch();
    }

    lists.selectFolderListRow (row);
    // The menu opens last, when the clicked row is already shown and selected.
    if (event.mods.isRightButtonDown())
        lists.host.showFolderMenu (row, event);
}

void BankLists::CatModel::backgroundClicked (const juce::MouseEvent& event)
{
    if (owner != nullptr && event.mods.isRightButtonDown())
        owner->host.showFolderMenu (-1, event);
}

juce::var BankLists::CatModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    if (owner == nullptr || rows.size() != 1)
        return {};
    const auto row = rows[0];
    // The two fixed rows and the root on row 2 cannot be dragged; row 3 is the first real
    // subfolder, folderPaths[1].
    if (row < 3 || row >= owner->folderPaths.size() + 2)
        return {};
    return folderPayloadPrefix + owner->folderPaths[row - 2];
}

//==============================================================================
bool BankLists::startScan()
{
    // Both counters travel with the pass and return to onBankIndexArrived, which can then tell
    // what happened after the pass began.
    return scanThread.startPass (bankIndex, removals.removalGeneration, ownChangeGeneration);
}

// The index stays as built until a new one arrives, so this mark is what hides a deleted preset
// from searches in the meantime.
void BankLists::markPathRemoved (const juce::String& path)
{
    removals.markPathRemoved (path);
}

void BankLists::markFolderRemoved (const juce::String& folderPath)
{
    removals.markFolderRemoved (folderPath);
}

void BankLists::noteOwnChange()
{
    // Makes any pass already under way out of date, and the fresh fingerprint keeps the next pass
    // from reporting this change as an outside one.
    ++ownChangeGeneration;
    storedFingerprint = currentFingerprint();
}

// Adds only the browser's own share, so an outside change not yet noticed still shows. With 100
// stored, 130 before and 135 after, 105 is stored; the next pass brings 135, which differs, and
// the bank is re-read. Storing 135 would hide the outside change. The sums are unsigned because
// signed overflow is undefined.
void BankLists::noteOwnChange (int64_t fingerprintBefore)
{
    ++ownChangeGeneration;
    // The fingerprint is a wrapping sum over the bank's items, so the change's share is the
    // difference across it.
    storedFingerprint =
        (int64_t)((uint64_t)storedFingerprint + (uint64_t)currentFingerprint() - (uint64_t)fingerprintBefore);
}

void BankLists::onBankIndexArrived (int64_t fingerprint, BankIndexPtr index, int generation,
                                    int passOwnChanges)
{
    const auto showing = host.isBrowserShowing();
    // Without a new index the current one stays in use, and only the fingerprint is looked at
    // below.
    if (index != nullptr)
    {
        bankIndex = std::move (index);
        removals.indexArrived (generation);

        if (showing)
        {
            // runSearch clears the selection, so the selected path is kept and restored
            // afterwards. While the save panel is open the rows are left alone.
            if (viewMode == searchView && !host.isSavePanelShowing())
            {
                const auto selected = presetList.getSelectedRow();
                const auto remembered = juce::isPositiveAndBelow (selected, presetPaths.size())
                                            ? presetPaths[selected]
                                            : juce::String();
                runSearch();
                presetList.updateContent();
                if (remembered.isNotEmpty())
                    selectPresetRowMatching (remembered);
            }
            host.repaintBrowser();
        }
    }

    // A pass that started before one of the browser's own changes describes the bank as it was: the
    // change itself already re-read the lists and refreshed the stored fingerprint.
    if (passOwnChanges != ownChangeGeneration)
        return;

    // When the browser is hidden or the save panel is open, the stored fingerprint is left
    // unchanged, so a later pass still finds the difference and re-reads then.
    if (showing && fingerprint != storedFingerprint && !host.isSavePanelShowing())
    {
        storedFingerprint = fingerprint;
        rebuildPresetList();
        host.showStatus ("The bank changed on disk; the list has been re-read.");
    }
}
