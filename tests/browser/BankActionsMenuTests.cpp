// The preset, folder and tag menus: item tables, tag ordering and the choices on the captured path.
#include "BankActionsTestsSupport.h"

#include "support/MouseEvents.h"

#include <sys/stat.h>

namespace
{
using namespace banktest;
using Item = InlineMenu::Item;

// (id, text, enabled) of every item; headers and separators as id 0 with "#" or "-".
std::vector<std::tuple<int, juce::String, bool>> describe (const std::vector<Item>& items)
{
    // Turns a menu into plain rows so that one comparison covers order, ids, texts and enabled
    // states. Ticks are not part of a row; a test that cares about them checks the items directly.
    std::vector<std::tuple<int, juce::String, bool>> rows;
    for (const auto& item : items)
        rows.emplace_back (
            item.id, item.isSeparator ? juce::String ("-") : (item.isHeader ? "#" + item.text : item.text),
            item.enabled);
    return rows;
}

// The bank that the table tests count on: two presets in Bass, one more in Bass/Sub and a folder
// without presets. Adding a preset here changes the counts expected further down.
struct BankActionsMenus : ActionsFixture
{
    BankActionsMenus()
    {
        preset ("Bass/Lead.Z517Preset", "", { "Warm" });
        preset ("Bass/Other.Z517Preset");
        preset ("Bass/Sub/Deep.Z517Preset");
        // Not a preset, so it must not raise the count in the delete text of Bass or Bass/Sub.
        plainFile ("Bass/Sub/notes.txt");
        folder ("Empty");
        showFolder ("Bass");
        // Comes last so that the adopted scan covers the files made above.
        adoptScan();
    }
};

TEST_F (BankActionsMenus, PresetMenuTable)
{
    using Rows = std::vector<std::tuple<int, juce::String, bool>>;
    // The three states of the menu differ in the title and two flags: hit, whether a preset was
    // under the press, and saveHere, whether the view shown is a folder that can take a new
    // preset. The ids follow the actions, not the order on screen.
    const auto expected = [] (const juce::String& title, bool hit, bool saveHere)
    {
        return Rows{ { 0, "#" + title, false }, { 1, "Load preset", hit },
                     { 0, "-", false },         { 2, "Save here...", saveHere },
                     { 3, "Rename...", hit },   { 7, "Edit description and tags...", hit },
                     { 8, "Tags", hit },        { 4, "Delete", hit },
                     { 0, "-", false },         { 6, "Save these settings as the startup default", true },
                     { 0, "-", false },         { 5, "Show in File Manager", true } };
    };
    EXPECT_EQ (describe (actions.buildPresetMenuItems (0)), expected ("Lead", true, true));
    // Row -1 is a press beside the presets: the title falls back to the folder and the actions
    // that need a preset are disabled, but saving stays possible.
    EXPECT_EQ (describe (actions.buildPresetMenuItems (-1)), expected ("Bass", false, true));
    EXPECT_EQ (actions.capturePresetMenu (-1).folderPath, at ("Bass").getFullPathName());
    lists->showFavorites();
    EXPECT_EQ (describe (actions.buildPresetMenuItems (-1)), expected ("Favorites", false, false));
    // Favorites is a view without a folder of its own, so the captured folder is the root of the
    // bank.
    EXPECT_EQ (actions.capturePresetMenu (-1).folderPath, root.getFullPathName());
    search ("lead");
    // A search result is a real preset, so its actions are enabled, while saving is not: the
    // results are not one folder.
    EXPECT_EQ (describe (actions.buildPresetMenuItems (0)), expected ("Lead", true, false));
}

TEST_F (BankActionsMenus, FolderMenuTable)
{
    using Rows = std::vector<std::tuple<int, juce::String, bool>>;
    // Expected both for the bank's own row and for a press on no row at all.
    const auto bankRows = Rows{ { 0, "#Preset bank", false },
                                { 1, "New folder...", true },
                                { 0, "-", false },
                                { 4, "Show in File Manager", true } };
    // Rows 0 and 1 are the views Favorites and Search. They are no folders, so they offer nothing
    // that creates, renames or deletes.
    EXPECT_EQ (describe (actions.buildFolderMenuItems (0)),
               (Rows{ { 0, "#Favorites", false }, { 4, "Show preset bank in File Manager", true } }));
    EXPECT_EQ (describe (actions.buildFolderMenuItems (1)),
               (Rows{ { 0, "#Search", false }, { 4, "Show preset bank in File Manager", true } }));
    EXPECT_EQ (describe (actions.buildFolderMenuItems (2)), bankRows);
    EXPECT_EQ (describe (actions.buildFolderMenuItems (-1)), bankRows);

    const auto folderRows = [] (const juce::String& name, const juce::String& deleteText)
    {
        return Rows{ { 0, "#" + name, false },
                     { 1, "New folder...", true },
                     { 2, "Rename folder...", true },
                     { 3, deleteText, true },
                     { 0, "-", false },
                     { 4, "Show in File Manager", true } };
    };
    // The folder index does not count the two view rows at the top of the list, hence the 2. The
    // result is a list row, which is what the menu builder expects.
    const auto rowOf = [&] (const char* relative)
    { return lists->folderIndexOfPath (at (relative).getFullPathName()) + 2; };
    // The count goes down into subfolders: Lead, Other and Sub/Deep make 3.
    EXPECT_EQ (describe (actions.buildFolderMenuItems (rowOf ("Bass"))),
               folderRows ("Bass", "Delete folder (3 presets)..."));
    EXPECT_EQ (describe (actions.buildFolderMenuItems (rowOf ("Bass/Sub"))),
               folderRows ("Sub", "Delete folder (1 presets)..."));
    // With no presets inside, the text leaves the count out instead of saying 0.
    EXPECT_EQ (describe (actions.buildFolderMenuItems (rowOf ("Empty"))),
               folderRows ("Empty", "Delete folder..."));
}

TEST_F (BankActionsMenus, TagMenuOwnTagsFirstThenTheBankByCount)
{
    // Warm on this preset and 4 others in various cases, dark on 7.
    for (int i = 0; i < 4; ++i)
        preset ("Tags/W" + juce::String (i) + ".Z517Preset", "", { i % 2 == 0 ? "warm" : "WARM" });
    // dark is given more uses than Warm, 7 against 5, so the expected order can only come from the
    // rule that a preset's own tags go first.
    for (int i = 0; i < 7; ++i)
        preset ("Tags/D" + juce::String (i) + ".Z517Preset", "", { "dark" });
    // The scan adopted by the fixture is older than these files, so the counts need a new one.
    adoptScan();

    std::vector<Item> items;
    juce::StringArray tags;
    // Fills two lists that belong together: the item with id 100 + i stands for tags[i].
    // handleTagMenuChoice turns the id back into a tag by the same rule.
    actions.buildTagMenu (at ("Bass/Lead.Z517Preset").getFullPathName(), items, tags);
    using Rows = std::vector<std::tuple<int, juce::String, bool>>;
    // Warm counts 5, Lead itself and the four files spelled warm or WARM, because tags that differ
    // only in case are one tag.
    EXPECT_EQ (describe (items), (Rows{ { 0, "#Lead - tags", false },
                                        { 100, "Warm  (5)", true },
                                        { 101, "dark  (7)", true },
                                        { 0, "-", false },
                                        { 1, "New tag...", true } }));
    EXPECT_TRUE (items[1].ticked);
    EXPECT_FALSE (items[2].ticked);
    EXPECT_EQ (tags, juce::StringArray ("Warm", "dark"));

    // Without a preset to put first, the order is by count alone, so dark leads here. Two entries,
    // not four, show that the spellings were merged.
    const auto stats = actions.collectBankTags();
    ASSERT_EQ (stats.size(), 2u);
    EXPECT_EQ (stats[0].key, "dark");
    EXPECT_EQ (stats[1].displayName, "Warm") << "the first spelling in index order (Bass/Lead comes first)";
}

TEST_F (BankActionsMenus, TagMenuCapsAtTwelveAndOffersMoreTags)
{
    // One round above the limit and one exactly at it. With 20 tags the menu holds the 3 own and 9
    // others, and its last item leads to the rest; with 12 they all fit and the last item is New
    // tag.
    for (const auto distinct : { 20, 12 })
    {
        SCOPED_TRACE (distinct);
        // The rounds share one fixture. If the first round's presets stayed, the second would
        // still find t12 to t19 and not be at the limit.
        reset();
        preset ("Own.Z517Preset", "", { "t0", "t1", "t2" });
        for (int i = 0; i < distinct; ++i)
            preset ("P" + juce::String (i) + ".Z517Preset", "", { "t" + juce::String (i) });
        lists->rebuildPresetList();
        adoptScan();
        std::vector<Item> items;
        juce::StringArray tags;
        actions.buildTagMenu (at ("Own.Z517Preset").getFullPathName(), items, tags);
        EXPECT_EQ (tags.size(), 12);
        EXPECT_EQ (tags[0], "t0");
        const auto more = items.back().text;
        if (distinct == 20)
            EXPECT_EQ (more, "More tags... (20 in the bank)");
        else
            EXPECT_EQ (more, "New tag...");
    }

    // No scan yet: own tags only, counted 0; an unreadable preset gives the header and one disabled line.
    lists->bankIndex.reset();
    std::vector<Item> items;
    juce::StringArray tags;
    actions.buildTagMenu (at ("Own.Z517Preset").getFullPathName(), items, tags);
    EXPECT_EQ (items[1].text, "t0  (0)");
    // The header, three own tags, the separator and New tag. No other tag of the bank can be
    // listed without an index.
    EXPECT_EQ (items.size(), 6u);
    plainFile ("Bad.Z517Preset", "junk");
    // items and tags still hold the previous menu. Two rows in the result show that the call
    // replaces the old content and does not append to it.
    actions.buildTagMenu (at ("Bad.Z517Preset").getFullPathName(), items, tags);
    EXPECT_EQ (describe (items),
               (std::vector<std::tuple<int, juce::String, bool>>{
                   { 0, "#Bad - tags", false }, { 0, "(could not read that preset)", false } }));
}

TEST_F (BankActionsMenus, ChoicesActOnThePathCapturedWhenTheMenuOpened)
{
    std::vector<juce::String> calls;
    // Rename, delete and edit take no argument and work on the selected row. The recorders
    // therefore look up the path from the selection when they are called, which shows whether the
    // handler selected the captured preset again first.
    actions.menuActions.beginRename = [&]
    { calls.push_back ("rename " + lists->presetPaths[presetList.getSelectedRow()]); };
    actions.menuActions.deleteSelected = [&]
    { calls.push_back ("delete " + lists->presetPaths[presetList.getSelectedRow()]); };
    actions.menuActions.beginEditDescriptionAndTags = [&]
    { calls.push_back ("edit " + lists->presetPaths[presetList.getSelectedRow()]); };
    // Loading gets its row as an argument, so the row is recorded and not the selection.
    actions.menuActions.loadPreset = [&] (int row, bool close)
    { calls.push_back ("load " + juce::String (row) + (close ? " close" : "")); };
    actions.menuActions.toggleTag = [&] (const juce::String& path, const juce::String& tag)
    { calls.push_back ("tag " + tag + " " + path); };

    const auto lead = at ("Bass/Lead.Z517Preset").getFullPathName();
    const auto context = actions.capturePresetMenu (0);
    // Row 1 is Other. A handler that trusted the current selection would record Other for the
    // first three choices.
    presetList.selectRow (1); // the selection moved on while the menu was open
    for (const auto id : { 3, 4, 7, 1 })
        actions.handlePresetMenuChoice (context, id);
    EXPECT_EQ (calls, (std::vector<juce::String>{ "rename " + lead, "delete " + lead, "edit " + lead,
                                                  "load 0 close" }));

    // The captured preset left the list: each choice says so and does nothing.
    calls.clear();
    // The preset still exists under a new name, but the context holds the old path. Row 0 may now
    // show another preset, so matching by row would act on the wrong one.
    at ("Bass/Lead.Z517Preset").moveFileTo (at ("Bass/Moved.Z517Preset"));
    lists->rebuildPresetList();
    for (const auto& [choice, consequence] : std::vector<std::pair<int, const char*>>{ { 3, "nothing renamed" },
                                                                                       { 4, "nothing deleted" },
                                                                                       { 7, "nothing changed" },
                                                                                       { 1, "nothing loaded" } })
    {
        const auto id = choice; // a lambda may not capture a structured binding (C++17)
        EXPECT_EQ (run ([&] { actions.handlePresetMenuChoice (context, id); }),
                   juce::String ("Moved or vanished; ") + consequence + ".");
    }
    // Id 1 is New tag. It needs the preset to be in the list, so it is refused like the choices
    // above.
    EXPECT_EQ (run ([&] { actions.handleTagMenuChoice (lead, { "Warm" }, 1); }),
               "Moved or vanished; nothing changed.");
    EXPECT_TRUE (calls.empty());

    // Tag items toggle on the captured path; unknown ids do nothing.
    actions.handleTagMenuChoice (lead, { "Warm", "dark" }, 101);
    // Ids from 100 are indexes into the tags: 101 above is index 1, dark. 102 would be index 2,
    // past the end of two tags, and must not be looked up.
    actions.handleTagMenuChoice (lead, { "Warm", "dark" }, 102);
    actions.handleTagMenuChoice (lead, { "Warm", "dark" }, 0);
    // One call from three choices. The path is handed on as captured although the file has moved;
    // the selection and the list play no part in it.
    EXPECT_EQ (calls, std::vector<juce::String> ({ "tag dark " + lead }));
}

TEST_F (BankActionsMenus, ShowInFileManagerOpensTheFolderItself)
{
    // Script and log lie beside the bank, not in it, so that they do not count as its contents.
    const auto log = root.getSiblingFile ("opened.txt");
    const auto script = root.getSiblingFile ("opener.sh");
    // Stands in for the file manager and appends its first argument as a line to the log. The line
    // ends are fixed to a bare newline because a carriage return after /bin/sh would keep the
    // script from starting.
    script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false,
                            false, "\n");
    ::chmod (script.getFullPathName().toRawUTF8(), 0755);
    platform::setDocumentOpenerProgram (script.getFullPathName());
    // The script appends, so a log left by an earlier run would add lines to this one.
    log.deleteFile();

    const auto context = actions.capturePresetMenu (0);
    actions.handlePresetMenuChoice (context, 5); // a preset: its folder
    actions.handleFolderMenuChoice (at ("Bass/Sub").getFullPathName(), true, false, 4); // a folder: itself
    actions.handleFolderMenuChoice ({}, false, true, 4); // the views' menu: the bank
    // The opener is a setting outside the fixture and would otherwise stay in force for later
    // tests.
    platform::setDocumentOpenerProgram ({});

    juce::StringArray opened;
    // The opener runs as a process of its own, so its lines arrive after the calls return. The
    // loop waits up to 200 * 10 ms, about 2 seconds, and stops once three lines are there.
    for (int i = 0; i < 200 && opened.size() < 3; ++i)
    {
        juce::Thread::sleep (10);
        opened.clear();
        opened.addLines (log.loadFileAsString().trim());
    }
    // Nothing fixes the order in which the three processes write, so both lists are sorted before
    // they are compared.
    opened.sort (false);
    juce::StringArray expected{ at ("Bass").getFullPathName(), at ("Bass/Sub").getFullPathName(),
                                root.getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (opened, expected);
    // On a mismatch the script and log stay on disk and can be looked at.
    if (opened == expected)
    {
        script.deleteFile();
        log.deleteFile();
    }
}

TEST_F (BankActionsMenus, ShowInFileManagerSaysSoWhenTheOpenerCannotStart)
{
    // The default opener on a PATH that lacks it.
    const auto emptyBin = root.getSiblingFile ("empty-bin");
    ASSERT_TRUE (emptyBin.createDirectory());
    // PATH belongs to the whole process and is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early, so a failed one cannot skip that step.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", emptyBin.getFullPathName().toRawUTF8(), 1);

    const auto context = actions.capturePresetMenu (0);
    // The three ways to the same action, in one table so that each is held to the same message.
    const std::vector<std::pair<const char*, std::function<void()>>> table{
        { "preset menu", [&] { actions.handlePresetMenuChoice (context, 5); } },
        { "folder menu",
          [&] { actions.handleFolderMenuChoice (at ("Bass/Sub").getFullPathName(), true, false, 4); } },
        { "views menu", [&] { actions.handleFolderMenuChoice ({}, false, true, 4); } },
    };
    for (const auto& [where, choose] : table)
    {
        // Emptied before each choice, so that the comparison sees one message and not those of
        // earlier rows.
        actionsHost.messages.clear();
        choose();
        EXPECT_EQ (actionsHost.messages,
                   juce::StringArray ("The file manager could not be opened. xdg-open is not installed."))
            << where;
    }
    ::setenv ("PATH", path.toRawUTF8(), 1);
}
} // namespace

namespace
{
using namespace banktest;
using Item = InlineMenu::Item;

// The editor's menu as the actions see it: records each opening; tests pick ids through its callback.
struct FakeMenuHost : BankMenuHost
{
    juce::Component editor;
    InlineMenu menu;
    // Set to false, the host acts as if no editor were there: it opens nothing and has no menu to
    // find.
    bool hasEditor = true;
    struct Opening
    {
        juce::Component* anchor;
        juce::Point<int> point;
        std::vector<Item> items;
        // Kept after the call returns, so a test can make a choice later, or more than one, as if
        // the user had picked that id.
        std::function<void (int)> choose;
    };
    std::vector<Opening> openings;

    FakeMenuHost()
    {
        editor.setBounds (0, 0, 800, 500);
        // Added hidden; showing it is left to the menu's own show, which one test calls to get a
        // real choice point.
        editor.addChildComponent (menu);
    }
    bool showInlineMenu (juce::Component& anchor, juce::Point<int> point, std::vector<Item> items,
                         std::function<void (int)> onChoice) override
    {
        if (!hasEditor)
            return false;
        openings.push_back ({ &anchor, point, std::move (items), std::move (onChoice) });
        return true;
    }
    // The real menu, not a recorded opening: the actions can ask it where the last choice was
    // made.
    InlineMenu* findEditorMenu() override { return hasEditor ? &menu : nullptr; }
};

struct BankActionsMenuOpening : ActionsFixture
{
    FakeMenuHost menus;
    juce::StringArray calls;

    BankActionsMenuOpening()
    {
        preset ("Bass/Lead.Z517Preset", "", { "Warm" });
        preset ("Bass/Other.Z517Preset");
        showFolder ("Bass");
        adoptScan();
        // Without this the actions would have no host to open a menu through, so it comes before
        // any show call in the tests.
        actions.menuHost = &menus;
        actions.menuActions.loadPreset = [this] (int row, bool close)
        { calls.add ("load " + juce::String (row) + (close ? " close" : "")); };
        actions.menuActions.toggleTag = [this] (const juce::String& path, const juce::String& tag)
        { calls.add ("tag " + tag + " " + juce::File (path).getFileName()); };
        actions.menuActions.createFolder = [this] { calls.add ("new folder"); };
    }

    // A right-button press at a point in the component's own coordinates, the same coordinates in
    // which an opening's point is expected.
    juce::MouseEvent rightPress (juce::Component& c, juce::Point<float> at)
    {
        return testsupport::mouseEventAt (c, at, juce::ModifierKeys::rightButtonModifier);
    }
};

TEST_F (BankActionsMenuOpening, MenusOpenAtThePressAndChoicesRunTheirActions)
{
    actions.showPresetMenu (0, rightPress (presetList, { 30.0f, 12.0f }));
    ASSERT_EQ (menus.openings.size(), 1u);
    EXPECT_EQ (menus.openings[0].anchor, &presetList);
    EXPECT_EQ (menus.openings[0].point, juce::Point<int> (30, 12));
    EXPECT_EQ (menus.openings[0].items[0].text, "Lead");
    presetList.selectRow (1); // the selection moves before the choice
    menus.openings[0].choose (1);
    // Id 0 reports that the menu closed with nothing chosen; calls must still hold the single
    // load.
    menus.openings[0].choose (0); // closed without a choice: nothing
    EXPECT_EQ (calls, juce::StringArray ("load 0 close"));

    actions.showFolderMenu (-1, rightPress (folderList, { 5.0f, 200.0f }));
    EXPECT_EQ (menus.openings.back().items[0].text, "Preset bank");
    menus.openings.back().choose (1);
    EXPECT_EQ (calls.strings.getLast(), "new folder");

    // Without an editor above the browser nothing opens and nothing is said.
    menus.hasEditor = false;
    // Counted first, so that the check below proves silence without depending on what was said
    // before.
    const auto shown = actionsHost.messages.size();
    actions.showPresetMenu (0, rightPress (presetList, { 30.0f, 12.0f }));
    juce::TextButton tags ("TAGS");
    actions.showTagsMenu (tags);
    EXPECT_EQ (menus.openings.size(), 2u);
    EXPECT_EQ (actionsHost.messages.size(), shown);
}

TEST_F (BankActionsMenuOpening, TagsButtonAnchorsBelowItselfAndTheMenusTagsWhereItWasChosen)
{
    juce::TextButton tags ("TAGS");
    // The size gives the expected anchor point: (0, 20) is the bottom left corner of a button 20
    // px high.
    tags.setSize (60, 20);
    EXPECT_EQ (run ([&] { actions.showTagsMenu (tags); }),
               "Select a preset first; TAGS edits the tags of one preset.");
    EXPECT_TRUE (menus.openings.empty());

    selectPreset ("Bass/Lead.Z517Preset");
    actions.showTagsMenu (tags);
    ASSERT_EQ (menus.openings.size(), 1u);
    EXPECT_EQ (menus.openings[0].anchor, &tags);
    EXPECT_EQ (menus.openings[0].point, juce::Point<int> (0, 20));
    EXPECT_EQ (menus.openings[0].items[1].text, "Warm  (1)");
    menus.openings[0].choose (100);
    EXPECT_EQ (calls, juce::StringArray ("tag Warm Lead.Z517Preset"));

    // The preset menu's "Tags": chosen in the editor's menu at a point; the tag menu opens there.
    menus.editor.addAndMakeVisible (presetList);
    // Places the list away from the editor's origin, so that a point left in editor coordinates
    // would fail the check below by (100, 50).
    presetList.setTopLeftPosition (100, 50);
    actions.showPresetMenu (0, rightPress (presetList, { 30.0f, 12.0f }));
    // Shows a real menu with just the Tags item and passes its choice to the recorded preset menu.
    // The fake alone never sets a last choice point, which the tag menu needs for its position.
    menus.menu.show (menus.editor, { 300, 200 }, menus.editor.getLocalBounds(), { { Item (8, "Tags") } },
                     [&] (int id) { menus.openings.back().choose (id); });
    menus.menu.mouseUp (testsupport::mouseEventAt (menus.menu, { 30.0f, 10.0f }));
    const auto chosenAt = menus.menu.getLastChoicePoint();
    // The TAGS button's menu, the preset menu and the tag menu opened by choosing id 8.
    ASSERT_EQ (menus.openings.size(), 3u);
    EXPECT_EQ (menus.openings.back().anchor, &presetList);
    EXPECT_EQ (menus.openings.back().point, chosenAt - juce::Point<int> (100, 50));
    EXPECT_EQ (menus.openings.back().items[0].text, "Lead - tags");
    // The list belongs to the base fixture and was only lent to the editor, so it is taken out
    // again.
    menus.editor.removeChildComponent (&presetList);
}

TEST_F (BankActionsMenuOpening, FolderListDropsClearTheHighlightBeforeTheDropRuns)
{
    lists->rebuildPresetList();
    juce::StringArray sequence;
    // Records the call and also passes it on, so that dropHighlightRow holds the real state at
    // every step.
    const std::function<void (int)> highlight = [&] (int row)
    {
        sequence.add ("highlight " + juce::String (row));
        actions.setDropHighlight (row);
    };
    // Notes the highlight at the moment of the drop. That value, not just the order of the calls,
    // shows that it was cleared before the drop ran.
    const std::function<void (const juce::String&, int)> dropped = [&] (const juce::String& text, int row)
    {
        sequence.add ("drop " + juce::String (row) + " highlight " + juce::String (lists->dropHighlightRow));
        actions.dropOnFolderList (text, row);
    };
    const auto payload = at ("Bass/Lead.Z517Preset").getFullPathName();
    const auto details = [&] (juce::Point<int> p)
    { return juce::DragAndDropTarget::SourceDetails (payload, &presetList, p); };

    EXPECT_TRUE (folderdrops::isInterested (details ({})));
    EXPECT_FALSE (folderdrops::isInterested (juce::DragAndDropTarget::SourceDetails ("x.txt", nullptr, {})));
    // Rows are 24 px high, so y = 53 falls in row 2.
    folderdrops::dragMoved (folderList, details ({ 20, 24 * 2 + 5 }), highlight);
    EXPECT_EQ (lists->dropHighlightRow, 2);
    folderdrops::dragMoved (folderList, details ({ 500, 5 }), highlight); // beside the list
    EXPECT_EQ (lists->dropHighlightRow, -1);
    folderdrops::dragMoved (folderList, details ({ 20, 5 }), highlight);
    folderdrops::dragExited (highlight);
    folderdrops::dropped (folderList, details ({ 20, 2 }), highlight, dropped);
    // The last three entries are the drop: leaving gave the first -1 before them, then the drop
    // clears the highlight once more and runs on row 0 with -1 in place.
    EXPECT_EQ (sequence, juce::StringArray ("highlight 2", "highlight -1", "highlight 0", "highlight -1",
                                            "highlight -1", "drop 0 highlight -1"));
    // Row 0 is Favorites, so dropping there marks the preset and leaves its file alone.
    EXPECT_EQ (actionsHost.messages.strings.getLast(), "\"Lead\" is now a favorite; the file did not move.");
}
} // namespace
