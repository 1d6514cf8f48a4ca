#include "BankScanTestsSupport.h"

#include "platform/FileServices.h"
#include "support/MouseEvents.h"

namespace
{
using namespace banktest;

// Adds nothing to ListsFixture; it only gives these tests a suite name of their own.
struct BankListsRows : ListsFixture
{
};

TEST_F (BankListsRows, EmptyBankShowsTheThreeFixedRowsAndCountsStoredFavourites)
{
    writeFavourites ({ "Gone.Z517Preset", "Also/Gone.Z517Preset" });
    lists->rebuildPresetList();
    EXPECT_FALSE (lists->bankHasEntries);
    EXPECT_EQ (lists->catModel.getNumRows(), 3);
    EXPECT_EQ (lists->folderPaths, juce::StringArray (root.getFullPathName()));
    EXPECT_EQ (lists->getNumRows(), 0);
    // No pruning while the bank is empty: the count includes favourites whose files are gone.
    EXPECT_EQ (lists->favouriteKeys.size(), 2);
    // Two rows that are not folders come first, so folder index n sits at row n + 2. The root has
    // index 0 and is selected as row 2.
    EXPECT_EQ (folderList.getSelectedRow(), 2);
    EXPECT_EQ (lists->storedFingerprint, 0);
}

TEST_F (BankListsRows, MissingRootIsCreatedAgain)
{
    root.deleteRecursively();
    lists->rebuildPresetList();
    EXPECT_TRUE (root.isDirectory());
    EXPECT_EQ (lists->catModel.getNumRows(), 3);
}

TEST_F (BankListsRows, FoldersParentsFirstIndentedAndHiddenOnesLeftOut)
{
    folder ("Drums");
    folder ("Bass/Sub");
    folder ("bass 10");
    folder ("bass 9");
    folder (".hidden/Inner");
    const testsupport::ScratchFolder outside ("outside");
    ASSERT_TRUE (outside.folder.createSymbolicLink (at ("Linked"), true));

    lists->rebuildPresetList();
    EXPECT_EQ (relative (lists->folderPaths),
               juce::StringArray (".", "Bass", "Bass/Sub", "bass 9", "bass 10", "Drums"));
    EXPECT_EQ (lists->folderPaths[0], root.getFullPathName());

    const std::vector<std::tuple<int, int, juce::String>> table{
        { 0, 0, "All / root" },
        { 1, 1, "Bass" },
        { 2, 2, juce::String (juce::CharPointer_UTF8 ("Bass \xc2\xb7 Sub")) },
        { 5, 1, "Drums" },
        { 6, 0, "All / root" },
        { -1, 0, "All / root" },
    };
    for (const auto& [index, depth, label] : table)
    {
        EXPECT_EQ (lists->folderDepth (index), depth) << index;
        EXPECT_EQ (lists->folderRowLabel (index), label) << index;
    }
    EXPECT_EQ (lists->folderIndexOfPath (at ("Bass/Sub").getFullPathName()), 2);
    EXPECT_EQ (lists->folderIndexOfPath (at ("BASS/sub").getFullPathName()), -1) << "another folder on Linux";
    EXPECT_EQ (lists->folderIndexOfPath ({}), -1);
}

// Of the nine entries, four are left out: the name starting with a dot, the text file, the folder
// that carries the preset extension and the symbolic link. The extension matches in any case, as
// "Pad 10.z517preset" shows.
TEST_F (BankListsRows, PresetsSortedWithTheFirstDefaultMovedToTheFront)
{
    preset ("Zeta.Z517Preset");
    preset ("alpha.Z517Preset");
    preset ("DEFAULT.Z517Preset");
    preset ("._Zeta.Z517Preset");
    preset ("Pad 10.z517preset");
    preset ("Pad 9.Z517Preset");
    preset ("Lead_temp1a.Z517Preset"); // listed: the folder listing does not hide temporary files
    plainFile ("notes.txt");
    folder ("Folder.Z517Preset");
    ASSERT_TRUE (at ("alpha.Z517Preset").createSymbolicLink (at ("Link.Z517Preset"), true));

    EXPECT_EQ (shownNamesOf (listPresetsInFolder (root)),
               juce::StringArray ("DEFAULT", "alpha", "Lead_temp1a", "Pad 9", "Pad 10", "Zeta"));

    // The second round needs an empty bank. By name alone Default would come last here, after
    // Alpha and Bass, so its place at the front comes from the special rule.
    reset();
    preset ("Default.Z517Preset");
    preset ("Bass.Z517Preset");
    preset ("Alpha.Z517Preset");
    EXPECT_EQ (shownNamesOf (listPresetsInFolder (root)), juce::StringArray ("Default", "Alpha", "Bass"));
}

TEST_F (BankListsRows, RebuildKeepsFolderViewAndSelectedPreset)
{
    preset ("Bass/A.Z517Preset");
    preset ("Bass/B.Z517Preset");
    preset ("Root.Z517Preset");
    lists->rebuildPresetList();
    lists->selectFolderRow (1);
    presetList.selectRow (1);
    // Bass moves from index 1 to 2, and its row from 3 to 4. A rebuild that kept the bare index
    // would now show Alpha, so the folder has to be found again by its path.
    folder ("Alpha"); // a new folder before Bass shifts its index
    lists->rebuildPresetList();
    EXPECT_EQ (lists->currentFolder, 2);
    EXPECT_EQ (folderList.getSelectedRow(), 4);
    EXPECT_EQ (shownNames(), juce::StringArray ("A", "B"));
    EXPECT_EQ (presetList.getSelectedRow(), 1);
    EXPECT_TRUE (lists->bankHasEntries);
    // The rebuild stores the fingerprint of the state it has just read, so a later scan of an
    // unchanged bank finds nothing to report.
    EXPECT_EQ (lists->storedFingerprint, lists->currentFingerprint());
    EXPECT_GT (host.hoverClears, 0);
}

// One stored key has no file and is dropped, while the three with files keep their order. The same
// kind of key survives in the empty bank of the first test.
TEST_F (BankListsRows, PruningOnlyWhileTheBankHasEntries)
{
    preset ("A.Z517Preset");
    preset ("B.Z517Preset");
    preset ("C.Z517Preset");
    writeFavourites ({ "A.Z517Preset", "B.Z517Preset", "C.Z517Preset", "Gone.Z517Preset" });
    lists->rebuildPresetList();
    EXPECT_EQ (lists->favouriteKeys, juce::StringArray ("A.Z517Preset", "B.Z517Preset", "C.Z517Preset"));
}

//==============================================================================
struct BankListsSearch : ListsFixture
{
    // The second argument of preset is the description and the third the tags. The scan is adopted
    // last because a search looks in the index and not in the rows of the rebuild.
    BankListsSearch()
    {
        preset ("Bass/Bass Growl.Z517Preset", "Wide", { "Dark" });
        preset ("Bass/Sub Bass.Z517Preset");
        preset ("Drums/Kicks/Drum Kick.Z517Preset", "", { "Drums" });
        preset ("Pad.Z517Preset", "Slow pad", { "dark", "pad" });
        preset ("Plain.Z517Preset", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 cr\xc3\xa8me")));
        lists->rebuildPresetList();
        adoptScan();
    }
};

TEST_F (BankListsSearch, EveryTermMustMatchAndHashSearchesTags)
{
    // A plain term may match the name, the folder, the description or a tag: "kicks" is found only
    // through its folder. A term with # looks at tags alone, so "#wide" misses the description
    // "Wide", and a lone # finds every preset that has a tag. Case, accents and repeated spaces do
    // not matter, which is how "CAFE   Creme" finds Plain.
    const std::vector<std::pair<const char*, juce::StringArray>> table{
        { "bass", { "Bass Growl", "Sub Bass" } },
        { "bass #dark", { "Bass Growl" } },
        { "#", { "Bass Growl", "Drum Kick", "Pad" } },
        { "#dr", { "Drum Kick" } },
        { "kicks", { "Drum Kick" } },
        { "CAFE   Creme", { "Plain" } },
        { "pad slow", { "Pad" } },
        { "#pad dark", { "Pad" } },
        { "#wide", {} },
        { "nothing", {} },
    };
    for (const auto& [text, names] : table)
    {
        search (text);
        EXPECT_EQ (lists->viewMode, BankLists::searchView) << text;
        EXPECT_EQ (shownNames(), names) << text;
        EXPECT_EQ (lists->matchCount, names.size()) << text;
        // Both numbers are equal because these results stay below the limit on rows shown.
        EXPECT_EQ (host.matchText, juce::String (names.size()) + " / " + juce::String (names.size())) << text;
    }

    // Blank text ends the search and returns to the folder last shown, without notifying.
    lists->selectFolderRow (1);
    // Folder 1 was selected before this search, so ending it has to bring back index 1, at row 3,
    // and not the root.
    search ("bass");
    search ("  ");
    EXPECT_EQ (lists->viewMode, BankLists::folderView);
    EXPECT_EQ (lists->currentFolder, 1);
    EXPECT_EQ (folderList.getSelectedRow(), 3);
    EXPECT_TRUE (host.matchText.isEmpty());
    EXPECT_EQ (lists->matchCount, 0);
}

TEST_F (BankListsSearch, StarButtonLimitsToFavouritesAndRemovedPathsStayOut)
{
    writeFavourites ({ "Bass/Sub Bass.Z517Preset" });
    // The favourites file was written without the lists knowing, so they have to read it again
    // before the star filter can use it.
    lists->reloadFavouriteKeys();
    search ("bass");
    lists->setFavoritesOnly (true);
    EXPECT_EQ (shownNames(), juce::StringArray ("Sub Bass"));
    lists->setFavoritesOnly (false);
    EXPECT_EQ (shownNames(), juce::StringArray ("Bass Growl", "Sub Bass"));

    // The index still holds the preset at this point; the mark alone keeps it out of the results
    // until a newer index arrives.
    lists->markPathRemoved (at ("Bass/Bass Growl.Z517Preset").getFullPathName());
    lists->runSearch();
    EXPECT_EQ (shownNames(), juce::StringArray ("Sub Bass"));
    // Marking the folder covers the presets below it, so Sub Bass goes without a mark of its own.
    lists->markFolderRemoved (at ("Bass").getFullPathName());
    lists->runSearch();
    EXPECT_TRUE (shownNames().isEmpty());
}

TEST_F (BankListsSearch, NoIndexYetFindsNothing)
{
    // Stands for the time before the first scan has delivered: the search must cope with a null
    // index and still report its count.
    lists->bankIndex.reset();
    search ("bass");
    EXPECT_EQ (lists->getNumRows(), 0);
    EXPECT_EQ (host.matchText, "0 / 0");
}

TEST_F (ListsFixture, SearchShowsFiveHundredRowsAndCountsAllMatches)
{
    // The same bytes serve all 1234 files, so the preset is built only once. "Other" does not
    // match and keeps the total from being simply the size of the bank.
    const auto bytes = presetBytes();
    folder ("Many");
    for (int i = 0; i < 1234; ++i)
        at ("Many/Lead " + juce::String (i) + ".Z517Preset")
            .replaceWithData (bytes.getData(), bytes.getSize());
    preset ("Other.Z517Preset");
    lists->rebuildPresetList();
    adoptScan();
    const auto sets = host.searchTextSets;
    search ("lead");
    EXPECT_EQ (lists->getNumRows(), 500);
    EXPECT_EQ (lists->matchCount, 1234);
    EXPECT_EQ (host.matchText, "500 / 1234");
    EXPECT_EQ (host.searchTextSets, sets) << "the search does not rewrite the box";
}

//==============================================================================
struct BankListsStars : ListsFixture
{
    // The four presets land in rows 0 to 3 as A to D, and the tests below rely on those row
    // numbers. Each has its own tag and description, for example tB and "about B", so an info line
    // shows which row it came from.
    BankListsStars()
    {
        for (auto* name : { "A", "B", "C", "D" })
            preset (juce::String ("Bass/") + name + ".Z517Preset", juce::String ("about ") + name,
                    { "t" + juce::String (name) });
        lists->rebuildPresetList();
        lists->selectFolderRow (1);
        adoptScan();
    }
    // The modifiers are a static of JUCE, so a value left set would reach the tests that follow.
    ~BankListsStars() override { juce::ModifierKeys::currentModifiers = {}; }

    juce::MouseEvent press (juce::Point<float> at,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        return testsupport::mouseEventAt (presetList, at, mods, clicks);
    }

    // What JUCE does on a mouse-down: a press on an unselected row selects it first, then reports the click.
    void clickRow (int row, juce::Point<float> at,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // selectedRowsChanged receives only a row number, so the button of this press can reach it
        // only through the static.
        juce::ModifierKeys::currentModifiers = mods;
        // The order matters: the lists hear of the new selection before they can know that the
        // press was on the star, and so have to undo it afterwards.
        if (!presetList.isRowSelected (row))
            presetList.selectRow (row);
        lists->listBoxItemClicked (row, press (at, mods));
        juce::ModifierKeys::currentModifiers = {};
    }

    // The point at 10 lies in the star square at row heights 24 and 48 alike, and 200 lies to the
    // right of both.
    const juce::Point<float> onStar{ 10.0f, 10.0f };
    const juce::Point<float> onName{ 200.0f, 10.0f };
};

// The margin m is an eighth of the height and the side is what remains, 24 - 2 * 3 = 18. At height
// 24 an x of 2.5 rounds to 2 and misses, 3.5 rounds to 4 and hits, 20.5 rounds to 20 and still
// hits, and 20.6 rounds to 21, the first position outside.
TEST_F (BankListsStars, StarSquareAtRowHeights24And48)
{
    // H 24: m 3, side 18, square [3, 21). H 48: m 6, side 36, square [6, 42). Positions round half to even.
    const std::vector<std::tuple<int, float, float, bool>> table{
        { 24, 3.0f, 3.0f, true },    { 24, 2.5f, 10.0f, false },  { 24, 3.5f, 10.0f, true },
        { 24, 20.4f, 20.4f, true },  { 24, 20.5f, 10.0f, true },  { 24, 20.6f, 10.0f, false },
        { 24, 10.0f, 21.0f, false }, { 24, 2.4f, 2.4f, false },   { 48, 6.0f, 6.0f, true },
        { 48, 5.5f, 10.0f, true },   { 48, 41.4f, 41.4f, true },  { 48, 41.5f, 10.0f, false },
        { 48, 40.5f, 40.5f, true },  { 48, 10.0f, 42.0f, false },
    };
    for (const auto& [height, x, y, inside] : table)
    {
        presetList.setRowHeight (height);
        EXPECT_EQ (lists->isInStarSquare (0, press ({ x, y })), inside) << height << " " << x << "," << y;
    }
    // The fixture has rows 0 to 3, so 4 is the first one past the end, even though the point
    // itself would fit a star.
    EXPECT_FALSE (lists->isInStarSquare (4, press ({ 10.0f, 10.0f }))) << "a row outside the list";
    EXPECT_FALSE (lists->isInStarSquare (-1, press ({ 10.0f, 10.0f })));
}

TEST_F (BankListsStars, StarPressTogglesWithoutLoadingAndPutsTheSelectionBack)
{
    clickRow (1, onName); // loads B and selects it
    ASSERT_EQ (host.loads.size(), 1u);
    // The pair holds the row and whether the browser closes after loading; a single click keeps it
    // open.
    EXPECT_EQ (host.loads.back(), std::make_pair (1, false));
    EXPECT_EQ (lists->infoLine, juce::String (juce::CharPointer_UTF8 ("tB  \xc2\xb7  about B")));

    // The helper selects row 3 before the click arrives, so this one press changes the selection
    // twice, to 3 and back to 1, and neither change may load a preset.
    clickRow (3, onStar); // the star of an unselected row
    EXPECT_EQ (host.loads.size(), 1u) << "a star press loads nothing";
    EXPECT_EQ (presetList.getSelectedRow(), 1) << "the previous row comes back";
    EXPECT_TRUE (lists->isPresetRowStarred (3));
    EXPECT_EQ (host.statuses.strings.getLast(), "\"D\" starred.");
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/D.Z517Preset"));

    clickRow (1, onStar); // the star of the selected row: the selection stays
    EXPECT_EQ (presetList.getSelectedRow(), 1);
    EXPECT_TRUE (lists->isPresetRowStarred (1));

    clickRow (3, onStar); // unstar
    EXPECT_FALSE (lists->isPresetRowStarred (3));
    EXPECT_EQ (host.statuses.strings.getLast(), "\"D\" un-starred.");

    // With nothing selected before, the star press leaves nothing selected.
    presetList.deselectAllRows();
    // The lists must know that nothing is selected now, or the next star press would put row 1
    // back.
    lists->selectedRowsChanged (-1);
    clickRow (2, onStar);
    EXPECT_EQ (presetList.getNumSelectedRows(), 0);
    EXPECT_EQ (host.loads.size(), 1u);

    // A double click on the star loads nothing; elsewhere it loads and closes.
    lists->listBoxItemDoubleClicked (2, press (onStar, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (host.loads.size(), 1u);
    lists->listBoxItemDoubleClicked (2, press (onName, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (host.loads.back(), std::make_pair (2, true));
}

TEST_F (BankListsStars, RightPressSelectsShowsInfoAndOpensTheMenuLongPressReleaseIsIgnored)
{
    clickRow (2, onName, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (presetList.getSelectedRow(), 2);
    EXPECT_EQ (host.presetMenus, std::vector<int> ({ 2 }));
    EXPECT_TRUE (lists->infoLine.endsWith ("about C"));
    EXPECT_TRUE (host.loads.empty());
    EXPECT_FALSE (lists->folderClickedLast);

    // A long press has already opened the menu, yet letting go still arrives as an ordinary left
    // click. It must neither load the preset nor toggle its star.
    host.holdOpened = true;
    clickRow (0, onName); // the release of the long press
    EXPECT_TRUE (host.loads.empty());
    clickRow (0, onStar);
    EXPECT_TRUE (readFavourites().isEmpty());
    host.holdOpened = false;

    lists->backgroundClicked (press (onName, juce::ModifierKeys::rightButtonModifier));
    // The row -1 stands for a menu opened on the empty part of the list.
    EXPECT_EQ (host.presetMenus.back(), -1);
}

TEST_F (BankListsStars, UnstarInFavouritesRemovesTheRowThroughTheMessageQueue)
{
    writeFavourites ({ "Bass/A.Z517Preset", "Bass/C.Z517Preset" });
    lists->reloadFavouriteKeys();
    lists->showFavorites();
    ASSERT_EQ (shownNames(), juce::StringArray ("A", "C"));
    clickRow (0, onStar);
    // The list box is still busy with the pressed row, so the row may go only once the message
    // queue runs.
    EXPECT_EQ (shownNames(), juce::StringArray ("A", "C")) << "not while the click is handled";
    pumpUntil ([&] { return lists->getNumRows() == 1; }, 1000);
    EXPECT_EQ (shownNames(), juce::StringArray ("C"));

    // A refresh arriving after the lists are gone does nothing.
    lists->postViewRefresh();
    // The refresh is still in the queue when the lists are deleted. Pumping lets it arrive, and
    // the test passes if it does not touch them.
    lists.reset();
    pumpFor (20);
}

TEST_F (BankListsStars, UnstorableStarShowsTheMessageAndChangesNothing)
{
    const testsupport::ScratchFolder outside ("outside");
    // Favourites are stored as paths relative to the bank, and this file lies outside it. It is
    // put straight into the row paths and becomes row 4, after A to D.
    lists->presetPaths.add (outside.folder.getChildFile ("X.Z517Preset").getFullPathName());
    lists->toggleFavorite (4);
    EXPECT_EQ (host.statuses.strings.getLast(), favouriteNotStorableText);
    EXPECT_TRUE (readFavourites().isEmpty());
}

TEST_F (BankListsStars, InfoLineTable)
{
    preset ("Bass/TagsOnly.Z517Preset", "", { "dark", "pad" });
    plainFile ("Bass/Bad.Z517Preset", "junk");
    // Selecting the folder reads it again and brings in the two new files. The index adopted in
    // the constructor knows neither of them, so their info cannot come from there.
    lists->selectFolderRow (1);
    // Rows are looked up by path because the new files shift them: Bad sorts between B and C.
    const auto row = [&] (const char* name) {
        return lists->presetPaths.indexOf (
            at (juce::String ("Bass/") + name + ".Z517Preset").getFullPathName());
    };
    const std::vector<std::pair<int, juce::String>> table{
        { row ("A"), juce::String (juce::CharPointer_UTF8 ("tA  \xc2\xb7  about A")) },
        { row ("TagsOnly"), juce::String (juce::CharPointer_UTF8 ("dark, pad  \xc2\xb7  ")) },
        { row ("Bad"), "(unreadable preset)" },
        { 99, "" },
    };
    for (const auto& [r, text] : table)
    {
        // The separator stays even when the description is empty, and a row past the end, such as
        // 99, clears the line.
        lists->showInfoLine (r);
        EXPECT_EQ (lists->infoLine, text) << r;
    }
}

TEST_F (BankListsStars, DragDescriptions)
{
    // Ranges exclude their end: { 2, 3 } is row 2 alone, while { 0, 2 } holds two rows, and a drag
    // of more than one preset yields nothing.
    juce::SparseSet<int> one, two;
    one.addRange ({ 2, 3 });
    two.addRange ({ 0, 2 });
    EXPECT_EQ (lists->getDragSourceDescription (one).toString(), at ("Bass/C.Z517Preset").getFullPathName());
    EXPECT_TRUE (lists->getDragSourceDescription (two).isVoid());

    folder ("Bass/Sub");
    lists->rebuildPresetList();
    // The two top rows and the root cannot be dragged, and row 5 is past the end. The prefix tells
    // a folder's payload from that of a preset, which is the bare path.
    const std::vector<std::pair<int, juce::String>> table{
        { 0, {} },
        { 1, {} },
        { 2, {} },
        { 3, "Z517FOLDER:" + at ("Bass").getFullPathName() },
        { 4, "Z517FOLDER:" + at ("Bass/Sub").getFullPathName() },
        { 5, {} },
    };
    for (const auto& [row, payload] : table)
    {
        juce::SparseSet<int> rows;
        rows.addRange ({ row, row + 1 });
        EXPECT_EQ (lists->catModel.getDragSourceDescription (rows).toString(), payload) << row;
    }
}

TEST_F (BankListsStars, FolderListClicks)
{
    const auto folderPress = [&] (juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
        return testsupport::mouseEventAt (folderList, { 20.0f, 5.0f }, mods);
    };
    // Row 1 is the way into the search: the press moves the focus and selects the row, but the
    // view changes only once there is text to search for.
    lists->catModel.listBoxItemClicked (1, folderPress());
    EXPECT_EQ (host.focusCount, 1);
    EXPECT_EQ (lists->viewMode, BankLists::folderView);
    EXPECT_EQ (folderList.getSelectedRow(), 1);
    EXPECT_EQ (lists->getNumRows(), 4) << "the preset rows stay";
    EXPECT_TRUE (lists->folderClickedLast);

    lists->catModel.listBoxItemClicked (0, folderPress());
    EXPECT_EQ (lists->viewMode, BankLists::favoritesView);
    // A right press also shows the folder it hits, so the view goes back from the favourites to
    // the root before the menu opens.
    lists->catModel.listBoxItemClicked (2, folderPress (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (lists->viewMode, BankLists::folderView);
    EXPECT_EQ (lists->currentFolder, 0);
    EXPECT_EQ (host.folderMenus, std::vector<int> ({ 2 }));
    lists->catModel.backgroundClicked (folderPress (juce::ModifierKeys::rightButtonModifier));
    lists->catModel.backgroundClicked (folderPress());
    EXPECT_EQ (host.folderMenus, std::vector<int> ({ 2, -1 }));

    host.holdOpened = true;
    lists->catModel.listBoxItemClicked (0, folderPress());
    EXPECT_EQ (lists->viewMode, BankLists::folderView) << "the release of a long press";
}

//==============================================================================
struct BankListsArrival : ListsFixture
{
    // The rebuild and the scan see the same files, so the lists start in step with the index.
    // Clearing the statuses lets each test count messages from zero.
    BankListsArrival()
    {
        preset ("Bass/A.Z517Preset");
        preset ("Bass/B.Z517Preset", "", { "x" });
        lists->rebuildPresetList();
        lists->selectFolderRow (1);
        adoptScan();
        host.statuses.clear();
    }

    // An index built now, delivered as if its pass started at the given generations.
    void deliver (int removalGeneration, int ownChanges)
    {
        // The index is built on the test's own thread, so it is complete when it is handed over
        // and no messages need pumping.
        auto index = std::make_shared<BankIndex>();
        buildBankIndex (root, nullptr, *index, nullptr);
        // Copied out first because the order in which arguments are evaluated is not fixed:
        // reading it through index in the call itself could come after the move and find a null
        // pointer.
        const auto fingerprint = index->fingerprint;
        lists->onBankIndexArrived (fingerprint, std::move (index), removalGeneration, ownChanges);
    }

    int changedMessages() const
    {
        int n = 0;
        for (const auto& s : host.statuses)
            n += s == "The bank changed on disk; the list has been re-read." ? 1 : 0;
        return n;
    }
};

TEST_F (BankListsArrival, ChangeByAnotherProgramIsReportedOnce)
{
    adoptScan();
    EXPECT_EQ (changedMessages(), 0) << "nothing changed";
    // Written without noteOwnChange, the file looks like the work of another program.
    preset ("Bass/New.Z517Preset");
    adoptScan();
    EXPECT_EQ (changedMessages(), 1);
    EXPECT_EQ (lists->getNumRows(), 3) << "the lists were re-read";
    adoptScan();
    EXPECT_EQ (changedMessages(), 1);

    // Hidden, or with the save panel open: adopted, not reported, lists untouched.
    for (const auto hidden : { true, false })
    {
        // The first round hides the browser with the panel closed, the second shows it with the
        // panel open, so each condition is tested alone. The names Another1 and Another0 differ so
        // that the disk really changes both times.
        host.showing = !hidden;
        host.savePanel = !hidden;
        preset ("Bass/Another" + juce::String ((int)hidden) + ".Z517Preset");
        adoptScan();
        EXPECT_EQ (changedMessages(), 1);
    }
}

TEST_F (BankListsArrival, OwnChangesAdoptStalePassesSilently)
{
    // A pass starts, then the browser itself writes (a rename here) before the pass arrives.
    const auto passOwn = lists->ownChangeGeneration;
    // Both generations are read before the rename, as they would be when a pass starts. They fall
    // behind the current ones once the rename is marked and noted.
    const auto passRemoval = lists->removals.removalGeneration;
    auto stale = std::make_shared<BankIndex>();
    buildBankIndex (root, nullptr, *stale, nullptr);
    ASSERT_TRUE (at ("Bass/A.Z517Preset").moveFileTo (at ("Bass/Renamed.Z517Preset")));
    lists->markPathRemoved (at ("Bass/A.Z517Preset").getFullPathName());
    lists->noteOwnChange();
    lists->rebuildPresetList();

    // This index still lists A under its old name. If its arrival cleared the marks, a search
    // would show the file that is gone.
    lists->onBankIndexArrived (stale->fingerprint, stale, passRemoval, passOwn);
    EXPECT_EQ (changedMessages(), 0);
    EXPECT_EQ (lists->bankIndex, stale) << "the index is adopted all the same";
    EXPECT_TRUE (lists->isPathRemoved (at ("Bass/A.Z517Preset").getFullPathName()))
        << "older generation keeps the marks";

    // The next pass (started after the change) matches: silent, and the marks are cleared.
    deliver (lists->removals.removalGeneration, lists->ownChangeGeneration);
    EXPECT_EQ (changedMessages(), 0);
    EXPECT_FALSE (lists->isPathRemoved (at ("Bass/A.Z517Preset").getFullPathName()));

    // A tag write does not rebuild the lists; noting it keeps the next pass silent too.
    platform::setModificationTimeMs (at ("Bass/B.Z517Preset"),
                                     platform::modificationTimeMs (at ("Bass/B.Z517Preset")) + 1500);
    // Only the file's time was moved, by 1500 ms, to stand for the write. Without this note the
    // next pass would report the new fingerprint as a change from outside.
    lists->noteOwnChange();
    deliver (lists->removals.removalGeneration, lists->ownChangeGeneration);
    EXPECT_EQ (changedMessages(), 0);

    // Another program's change after that is still reported, once.
    plainFile ("Bass/other.txt");
    // A file that is not a preset still counts as a change of the bank. The second delivery finds
    // the fingerprint already stored and adds no message.
    deliver (lists->removals.removalGeneration, lists->ownChangeGeneration);
    deliver (lists->removals.removalGeneration, lists->ownChangeGeneration);
    EXPECT_EQ (changedMessages(), 1);
}

TEST_F (BankListsArrival, SearchViewReRunsAndKeepsTheSelectedPath)
{
    // A matches as well, through the b in its folder name Bass.
    search ("b");
    ASSERT_EQ (shownNames(), juce::StringArray ("A", "B"));
    presetList.selectRow (1);
    preset ("Bass/Ab.Z517Preset");
    adoptScan();
    EXPECT_EQ (shownNames(), juce::StringArray ("A", "Ab", "B"));
    // Ab slips in between A and B and moves B from row 1 to row 2; keeping the row number would
    // have selected Ab.
    EXPECT_EQ (presetList.getSelectedRow(), 2);
    EXPECT_EQ (lists->viewMode, BankLists::searchView);
}

TEST_F (BankListsArrival, NullIndexFromAVanishedRootReReadsTheLists)
{
    const auto kept = lists->bankIndex;
    root.deleteRecursively();
    // Called directly because deliver hands over a real index each time. The null pointer must not
    // replace the index the lists already hold.
    lists->onBankIndexArrived (0, nullptr, lists->removals.removalGeneration, lists->ownChangeGeneration);
    EXPECT_EQ (lists->bankIndex, kept);
    EXPECT_EQ (changedMessages(), 1);
    EXPECT_TRUE (root.isDirectory()) << "the rebuild creates the root again";
    EXPECT_EQ (lists->getNumRows(), 0);
}

TEST_F (BankListsArrival, ScanThreadOfTheListsDeliversToThem)
{
    preset ("Bass/C.Z517Preset");
    ASSERT_TRUE (lists->startScan());
    // The result of the scan thread comes in through the message loop, so the test has to pump
    // while it waits.
    ASSERT_TRUE (pumpUntil ([&] { return changedMessages() == 1; }));
    EXPECT_EQ (lists->bankIndex->entries.size(), 3u);
    // Destroyed during a pass: no message reaches the deleted lists.
    ASSERT_TRUE (pumpUntil ([&] { return !lists->scanThread.isThreadRunning(); }));
    // The earlier pass has ended by now, so this starts a new one for the lists to be deleted
    // under.
    ASSERT_TRUE (lists->startScan());
    lists.reset();
    // Gives a late message time to arrive; nothing is checked beyond surviving it.
    pumpFor (50);
}
} // namespace
