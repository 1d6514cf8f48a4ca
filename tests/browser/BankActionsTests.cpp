// Delete, rename and folders over a real processor: action x bank state -> message and disk state.
#include "BankActionsTestsSupport.h"

#include "presets/SavePlanning.h"
#include "presets/StorageTestsSupport.h"
#include "support/FileSizeLimit.h"

namespace
{
using namespace banktest;

// A bank with Default in the root, two presets directly in Bass, and Bass/Sub with one preset and
// one plain file. The tests rely on these counts: Sub is asked about as 1 preset and 1 other file,
// and deleting Lead must leave just Other in the list of Bass.
struct BankActionsDelete : ActionsFixture
{
    BankActionsDelete()
    {
        preset ("Default.Z517Preset");
        preset ("Bass/Lead.Z517Preset", "lead");
        preset ("Bass/Other.Z517Preset", "other");
        preset ("Bass/Sub/Deep.Z517Preset", "deep");
        plainFile ("Bass/Sub/notes.txt");
        showFolder ("Bass");
    }
};

// In each of these states deleteSelected() has to answer with a message at once. run() gives back
// that message, and an empty confirmAction shows that no question was left waiting for an OK.
TEST_F (BankActionsDelete, RefusalsBeforeAnyPanel)
{
    struct Case
    {
        const char* name;
        // Gets the fixture as an argument, so the rows need no captures and each one can be
        // applied after the common reset in the loop.
        std::function<void (BankActionsDelete&)> setup;
        const char* message;
    };
    const std::vector<Case> cases{
        { "nothing selected", [] (BankActionsDelete&) {},
          "Select a preset to delete, or pick a folder on the left." },
        { "the Default",
          [] (BankActionsDelete& f)
          {
              f.showFolder ("");
              f.selectPreset ("Default.Z517Preset");
          },
          "\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new "
          "instance "
          "starts with." },
        { "the bank root row",
          [] (BankActionsDelete& f)
          {
              f.showFolder ("");
              // With no preset selected, this flag decides whether deleteSelected() asks for a
              // selection or acts on the shown folder, which here is the bank root.
              f.lists->folderClickedLast = true;
          },
          "That is the preset bank itself, not a folder. Select a folder to delete it." },
        { "the Favorites view",
          [] (BankActionsDelete& f)
          {
              f.lists->showFavorites();
              f.lists->folderClickedLast = true;
          },
          "Favorites is a view, not a folder. Click a preset to delete it, or pick a folder on the left." },
    };
    // Taken once for the whole table: if a single row changed the disk, the comparison after the
    // loop would fail.
    const auto before = snapshot();
    for (const auto& c : cases)
    {
        // Puts back the view, the selection and the click flag before each row. Without this, the
        // flag set by the bank root row would carry over to the next one.
        showFolder ("Bass");
        presetList.deselectAllRows();
        lists->folderClickedLast = false;
        c.setup (*this);
        EXPECT_EQ (run ([&] { actions.deleteSelected(); }), c.message) << c.name;
        EXPECT_FALSE (actionsHost.confirmAction) << c.name;
    }
    EXPECT_EQ (snapshot(), before);
}

// Deleting takes two steps: deleteSelected() only stores a question, and confirm() does the move.
// The star, the list and the processor's record of the loaded preset must all change in the second
// step.
TEST_F (BankActionsDelete, PresetGoesToTheTrashAndTheLoadedOneIsForgotten)
{
    writeFavourites ({ "Bass/Lead.Z517Preset", "Bass/Other.Z517Preset" });
    loadIntoProcessor ("Bass/Lead.Z517Preset");
    selectPreset ("Bass/Lead.Z517Preset");
    const auto contents = presetContents();

    actions.deleteSelected();
    EXPECT_EQ (actionsHost.question, "Delete \"Lead\"?");
    EXPECT_TRUE (at ("Bass/Lead.Z517Preset").existsAsFile()) << "nothing happens before OK";
    EXPECT_EQ (run ([&] { actionsHost.confirm(); }), "Deleted (moved to the Trash).");

    EXPECT_FALSE (at ("Bass/Lead.Z517Preset").exists());
    EXPECT_EQ (trashedNames(), juce::StringArray ("Lead.Z517Preset"));
    // In the freedesktop Trash layout the .trashinfo record holds the original path, which a file
    // manager needs to put the preset back where it was.
    EXPECT_TRUE (trash.getChildFile ("info/Lead.Z517Preset.trashinfo").existsAsFile());
    EXPECT_EQ (presetContents(), contents) << "nothing lost: the bytes are in the trash";
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/Other.Z517Preset"));
    EXPECT_TRUE (lists->isPathRemoved (at ("Bass/Lead.Z517Preset").getFullPathName()));
    EXPECT_EQ (shownNames(), juce::StringArray ("Other"));

    // Path and time are cleared together, so the processor no longer points at a file that has
    // gone. The name stays, since the sound is still loaded, and the old path is kept as the
    // rescue path.
    EXPECT_TRUE (processor.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (processor.getLoadedPresetTime(), 0);
    EXPECT_EQ (processor.getLoadedPresetName(), "Lead");
    EXPECT_EQ (processor.getRescuePath(), at ("Bass/Lead.Z517Preset").getFullPathName());
    EXPECT_EQ (actionsHost.barRefreshes, 1);
}

// The state found when the question was asked may be out of date by the time of the OK, so
// confirm() has to look at the path again. A folder that now has the preset's name counts as gone
// too and must not be trashed in its place.
TEST_F (BankActionsDelete, VanishedOrReplacedBeforeOkIsReportedAndNothingTouched)
{
    for (const bool replaced : { false, true })
    {
        SCOPED_TRACE (replaced ? "replaced by a folder" : "deleted");
        showFolder ("Bass");
        selectPreset ("Bass/Other.Z517Preset");
        // Asked while the file is still there; the change from outside comes next, between
        // question and OK.
        actions.deleteSelected();
        at ("Bass/Other.Z517Preset").deleteFile();
        if (replaced)
            folder ("Bass/Other.Z517Preset");
        // Taken after the outside change, so the comparison shows only what confirm() did.
        const auto before = snapshot();
        EXPECT_EQ (
            run ([&] { actionsHost.confirm(); }),
            "\"Other\" is already gone (deleted or moved outside Z517). It was NOT moved to the Trash.");
        EXPECT_EQ (snapshot(), before);
        EXPECT_TRUE (trashedNames().isEmpty());
        // Clears the folder left by the "replaced" pass and does nothing after the other one. The
        // preset is then written again, because each pass selects the same path.
        at ("Bass/Other.Z517Preset").deleteRecursively();
        preset ("Bass/Other.Z517Preset", "other");
    }
}

// Covers both ways a count can fall short. With Sub locked and asked about, nothing is known. With
// Sub locked and Bass asked about, Lead and Other are counted, which gives 2, while Deep inside
// Sub is not, so the text has to say that more may go.
TEST_F (BankActionsDelete, FolderQuestionSaysWhatCannotBeRead)
{
    // (folder asked about, folder made unreadable, what the question must say)
    const std::vector<std::tuple<const char*, const char*, const char*>> table{
        { "Bass/Sub", "Bass/Sub", "It cannot be read (no permission), so what it holds is not known." },
        { "Bass", "Bass/Sub",
          "It contains 2 presets, which go with it. Some folders in it cannot be read (no permission); "
          "whatever they hold goes too." },
    };
    for (const auto& [asked, locked, says] : table)
    {
        const auto lockedFolder = at (locked);
        // Mode 0 takes away listing and entering. The test stops if this fails, as a readable
        // folder would get the ordinary question. The mode is put back at the end of each row, so
        // the next one starts from a readable folder.
        ASSERT_EQ (::chmod (lockedFolder.getFullPathName().toRawUTF8(), 0), 0);
        auto* self = this;
        const juce::String folder = at (asked).getFullPathName(), expected = says;
        // Root reads any folder: the question is asked as an ordinary user.
        EXPECT_TRUE (storagetest::runUnprivileged (
            [self, folder, expected]
            {
                self->actions.confirmDeleteFolder (folder);
                const auto& question = self->actionsHost.question;
                // An unreadable folder yields no files, just as an empty one does. The word
                // "empty" must not appear, or the user would agree to trash contents nobody has
                // seen.
                return question.contains (expected) && !question.contains ("empty");
            }))
            << asked;
        ::chmod (lockedFolder.getFullPathName().toRawUTF8(), 0755);
    }
}

TEST_F (BankActionsDelete, ReadOnlyFolderRefusesTheTrashMove)
{
    selectPreset ("Bass/Lead.Z517Preset");
    const auto bass = at ("Bass");
    // Moving a file out of a folder needs write permission on that folder, so 0555 blocks the move
    // while Lead stays readable. The trash is opened to everyone on the next line, so that the
    // refusal can only come from Bass.
    ASSERT_EQ (::chmod (bass.getFullPathName().toRawUTF8(), 0555), 0);
    ::chmod (trash.getFullPathName().toRawUTF8(), 0777);
    const auto before = snapshot();
    auto* self = this;
    EXPECT_TRUE (storagetest::runUnprivileged (
        [self]
        {
            // Calls the step behind the OK directly, without the question. The last message and
            // the file's presence are joined into one bool, which is what the unprivileged run
            // hands back.
            self->actions.deletePresetToTrash (self->at ("Bass/Lead.Z517Preset").getFullPathName());
            return self->actionsHost.messages.strings.getLast() ==
                       "Could not move that preset to the Trash (Permission denied). It was NOT deleted." &&
                   self->at ("Bass/Lead.Z517Preset").existsAsFile();
        }));
    ::chmod (bass.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (snapshot(), before);
}

// The verb follows the total, not either count alone: 1 + 0 and 0 + 1 say "goes", 1 + 1 says "go".
// Zero presets are still spelled out when other files exist, and "It is empty." appears only for 0
// and 0. Leaving out the last argument gives the wording for a fully readable folder.
TEST (BankFolderQuestion, PluralsAndTheEmptyLine)
{
    const std::vector<std::tuple<int, int, const char*>> table{
        { 0, 0, "It is empty." },
        { 1, 0, "It contains 1 preset, which goes with it. You can put them back from the Trash." },
        { 2, 0, "It contains 2 presets, which go with it. You can put them back from the Trash." },
        { 0, 1,
          "It contains 0 presets and 1 other file, which goes with it. You can put them back from the "
          "Trash." },
        { 1, 1,
          "It contains 1 preset and 1 other file, which go with it. You can put them back from the Trash." },
        { 3, 2,
          "It contains 3 presets and 2 other files, which go with it. You can put them back from the "
          "Trash." },
    };
    for (const auto& [presets, others, tail] : table)
        EXPECT_EQ (BankActions::folderQuestion ("Bass", presets, others),
                   juce::String ("Move the folder \"Bass\" to the Trash?\n\n") + tail)
            << presets << " " << others;
}

// Like the preset case, but the effects reach everything below the folder: the star and the loaded
// preset sit inside Sub, not on the path that is deleted. The star on Bass/Lead lies outside and
// has to survive.
TEST_F (BankActionsDelete, FolderGoesToTheTrashWithEverythingInIt)
{
    writeFavourites ({ "Bass/Sub/Deep.Z517Preset", "Bass/Lead.Z517Preset" });
    loadIntoProcessor ("Bass/Sub/Deep.Z517Preset");
    showFolder ("Bass/Sub");
    lists->folderClickedLast = true;
    const auto contents = presetContents();

    actions.deleteSelected();
    // Deep.Z517Preset is the 1 preset and notes.txt the 1 other file.
    EXPECT_EQ (actionsHost.question, BankActions::folderQuestion ("Sub", 1, 1));
    EXPECT_EQ (run ([&] { actionsHost.confirm(); }), "Folder \"Sub\" moved to the Trash.");
    EXPECT_EQ (trashedNames(), juce::StringArray ("Sub"));
    EXPECT_EQ (presetContents(), contents);
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/Lead.Z517Preset"));
    EXPECT_EQ (lists->folderPaths[lists->currentFolder], at ("Bass").getFullPathName()) << "the parent shows";
    // If the flag stayed set, the next DELETE with nothing selected would aim at Bass, a folder
    // the user did not click.
    EXPECT_FALSE (lists->folderClickedLast);
    EXPECT_TRUE (processor.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (actionsHost.barRefreshes, 1);

    // A folder that vanished before the question, or before OK.
    EXPECT_EQ (run ([&] { actions.confirmDeleteFolder (at ("Gone").getFullPathName()); }),
               "The folder \"Gone\" is gone (renamed, moved or deleted outside Z517). Nothing was deleted.");
    // Stands for a folder that vanished between question and OK. Its message differs from the one
    // before the question because stars are handled in this step, so the user is told that they
    // were left alone.
    EXPECT_EQ (run ([&] { actions.deleteFolderToTrash (at ("Gone").getFullPathName()); }),
               "The folder \"Gone\" is gone (renamed, moved or deleted outside Z517). It was NOT moved to "
               "the Trash, "
               "and no stars were changed.");
}

//==============================================================================
struct BankActionsRename : ActionsFixture
{
    // Lead gets a note and a tag so that a test can tell the old record from a rewritten one, and
    // Keep provides a name that is already taken. Lead is selected last, because beginRename()
    // takes no path and works from the selection.
    BankActionsRename()
    {
        preset ("Default.Z517Preset");
        preset ("Bass/Lead.Z517Preset", "old note", { "dark" });
        preset ("Bass/Keep.Z517Preset");
        showFolder ("Bass");
        selectPreset ("Bass/Lead.Z517Preset");
    }

    // Opens RENAME as the user would. The returned request describes the file as it was at that
    // moment, and renamePreset() later compares the disk with it, so call this before any change
    // that the rename is meant to notice.
    BankActions::RenameStart open()
    {
        auto start = actions.beginRename();
        EXPECT_EQ (start.kind, BankActions::RenameStart::preset);
        return start;
    }

    // Presses OK with the request from open() and returns the resulting message. The defaults
    // differ from Lead's own note and tags, so a rename through here also shows whether the
    // contents were rewritten.
    juce::String renameTo (const BankActions::RenameStart& start, const juce::String& name,
                           const juce::String& note = "new note", const juce::String& tags = "dark, pad")
    {
        return run ([&] { actions.renamePreset (start.request, name, note, tags); });
    }
};

TEST_F (BankActionsRename, PanelIsFilledFromTheFile)
{
    const auto start = open();
    EXPECT_EQ (start.request.shownName, "Lead");
    EXPECT_EQ (start.description, "old note");
    EXPECT_EQ (start.tags, "dark");
    // This time is what lets renamePreset() notice that the file was changed while the panel was
    // open.
    EXPECT_EQ (start.request.modTime, (int64_t)platform::modificationTimeMs (at ("Bass/Lead.Z517Preset")));
}

TEST_F (BankActionsRename, RenamesRewritesAndTheStarAndLoadedPresetFollow)
{
    writeFavourites ({ "Bass/Lead.Z517Preset" });
    loadIntoProcessor ("Bass/Lead.Z517Preset");
    actionsHost.loadedName = "Lead";
    const auto start = open();
    // Spaces around the name are dropped, both in the message and in the file name: "  Solo  "
    // becomes Solo.Z517Preset.
    EXPECT_EQ (renameTo (start, "  Solo  "), "Renamed to Solo");

    const auto target = at ("Bass/Solo.Z517Preset");
    EXPECT_FALSE (at ("Bass/Lead.Z517Preset").exists());
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (target, record));
    EXPECT_EQ (record.note, "new note");
    // The tag text "dark, pad" is split at the comma and trimmed into two entries.
    EXPECT_EQ (record.tags, juce::StringArray ("dark", "pad"));
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/Solo.Z517Preset"));
    EXPECT_EQ (processor.getLoadedPresetPath(), target.getFullPathName());
    EXPECT_EQ (processor.getLoadedPresetName(), "Solo");
    // Rewriting the note and tags gives the file a new time, and the processor has to take it
    // over. With the old time, the next save would mistake this write for a change made by another
    // program.
    EXPECT_EQ (processor.getLoadedPresetTime(), (int64_t)platform::modificationTimeMs (target))
        << "our own write";
    EXPECT_EQ (actionsHost.renamedTo, juce::StringArray ("Solo"));
    EXPECT_EQ (lists->presetPaths[presetList.getSelectedRow()], target.getFullPathName());
}

TEST_F (BankActionsRename, TheShownNameFollowsOnlyForTheLoadedPresetOrWithNothingLoaded)
{
    // Nothing loaded: the bar's name follows when it was the renamed file's name.
    actionsHost.loadedName = "Lead";
    EXPECT_EQ (renameTo (open(), "Solo"), "Renamed to Solo");
    EXPECT_EQ (actionsHost.renamedTo, juce::StringArray ("Solo"));

    // Another preset loaded: the name stays even when it reads the same.
    loadIntoProcessor ("Bass/Keep.Z517Preset");
    // The shown name now equals the name of the file about to be renamed, so comparing names would
    // wrongly change it. The loaded path, Keep, has to decide.
    actionsHost.loadedName = "Solo";
    lists->rebuildPresetList();
    selectPreset ("Bass/Solo.Z517Preset");
    EXPECT_EQ (renameTo (open(), "Duo"), "Renamed to Duo");
    // Still the single entry from the first rename; a second one would mean that the bar had
    // followed Duo.
    EXPECT_EQ (actionsHost.renamedTo, juce::StringArray ("Solo"));
    EXPECT_EQ (processor.getLoadedPresetPath(), at ("Bass/Keep.Z517Preset").getFullPathName());
}

// Needs a file system that tells upper and lower case apart, since LEAD and lead have to exist
// side by side in the second half.
TEST_F (BankActionsRename, CaseOnlyRenames)
{
    // Alone: renamed in place, and the star follows.
    writeFavourites ({ "Bass/Lead.Z517Preset" });
    EXPECT_EQ (renameTo (open(), "LEAD"), "Renamed to LEAD");
    EXPECT_TRUE (at ("Bass/LEAD.Z517Preset").existsAsFile());
    EXPECT_FALSE (at ("Bass/Lead.Z517Preset").exists());
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/LEAD.Z517Preset"));

    // With the other spelling present: that is another file here, and it is never replaced.
    preset ("Bass/lead.Z517Preset", "the other one");
    lists->rebuildPresetList();
    selectPreset ("Bass/LEAD.Z517Preset");
    const auto before = snapshot();
    EXPECT_EQ (renameTo (open(), "lead"), "\"lead\" already exists there. Nothing was renamed.");
    EXPECT_EQ (snapshot(), before);
}

// RENAME is opened on a sound file first and the disk changes afterwards, so these refusals must
// come from checks made at OK time. Each row then compares the disk with its state just before the
// OK.
TEST_F (BankActionsRename, RefusalsLeaveTheDiskUntouched)
{
    struct Case
    {
        const char* name;
        // Plays the other program: it runs after RENAME was opened and before the new name is
        // confirmed.
        std::function<void (BankActionsRename&)> afterOpen;
        juce::String newName;
        // Left empty when the expected text is to be taken from validatePresetName().
        juce::String message;
    };
    const std::vector<Case> cases{
        { "empty name", [] (BankActionsRename&) {}, "   ", {} },
        { "taken", [] (BankActionsRename&) {}, "Keep",
          "\"Keep\" already exists there. Nothing was renamed." },
        { "a folder holds the name", [] (BankActionsRename& f) { f.folder ("Bass/Taken.Z517Preset"); },
          "Taken",
          "Could not rename that file to \"Taken\". Something took that name just now, or the folder refused "
          "the "
          "write. Nothing was renamed." },
        { "file gone", [] (BankActionsRename& f) { f.at ("Bass/Lead.Z517Preset").deleteFile(); }, "New",
          "\"Lead\" is gone (moved or deleted outside Z517). Nothing was renamed." },
        { "replaced by a folder",
          [] (BankActionsRename& f)
          {
              f.at ("Bass/Lead.Z517Preset").deleteFile();
              f.folder ("Bass/Lead.Z517Preset");
          },
          "New", "A folder now has the name \"Lead\". The preset file is gone. Nothing was renamed." },
        { "folder gone", [] (BankActionsRename& f) { f.at ("Bass").moveFileTo (f.at ("Moved")); }, "New",
          "The folder that held \"Lead\" was renamed, moved or deleted outside Z517. Z517 does not guess "
          "which folder "
          "it became. Nothing was renamed - close this, find the preset in the browser and rename it "
          "there." },
        { "changed on disk",
          [] (BankActionsRename& f)
          {
              const auto file = f.at ("Bass/Lead.Z517Preset");
              // Only the time moves, by two seconds, and the contents stay the same. A different
              // time alone is enough for a refusal.
              platform::setModificationTimeMs (file, platform::modificationTimeMs (file) + 2000);
          },
          "New",
          "\"Lead\" changed on disk since you opened RENAME (another instance, or another program). Nothing "
          "was "
          "renamed - close this and reopen RENAME to work from the current contents." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Some rows move Bass away or put a folder in Lead's place, so every row starts over and
        // writes the two presets it needs.
        reset();
        preset ("Bass/Lead.Z517Preset", "old note", { "dark" });
        preset ("Bass/Keep.Z517Preset");
        showFolder ("Bass");
        selectPreset ("Bass/Lead.Z517Preset");
        const auto start = open();
        c.afterOpen (*this);
        const auto before = snapshot();
        const auto message = renameTo (start, c.newName);
        // For a blank name the expected message is built from validatePresetName() with its first
        // letter raised, so the wording is not repeated in this table.
        if (c.message.isNotEmpty())
            EXPECT_EQ (message, c.message);
        else
            EXPECT_EQ (message, capitaliseFirstLetter (validatePresetName (c.newName.trim())));
        EXPECT_EQ (snapshot(), before);
    }
}

TEST_F (BankActionsRename, DefaultAndUnreadableAreRefusedWhenRenameOpens)
{
    showFolder ("");
    selectPreset ("Default.Z517Preset");
    // The inner check looks at the returned kind and the outer one at the message, both from the
    // same beginRename() call.
    EXPECT_EQ (run ([&] { EXPECT_EQ (actions.beginRename().kind, BankActions::RenameStart::refused); }),
               "\"Default\" is the startup preset and cannot be renamed. Every new instance looks for it by "
               "that name.");
    // Has the preset extension, so it can be selected in the list, but its contents are no preset
    // and the record cannot be read.
    plainFile ("Bass/Junk.Z517Preset", "junk");
    showFolder ("Bass");
    selectPreset ("Bass/Junk.Z517Preset");
    EXPECT_EQ (run ([&] { actions.beginRename(); }), "Could not read that file.");

    // With the folder list used last and a preset selected, RENAME still renames the preset.
    selectPreset ("Bass/Lead.Z517Preset");
    // The flag says the folder list was used last while a preset is still selected. The kind
    // checked below shows that the selected preset wins.
    lists->folderClickedLast = true;
    presetList.selectRow (presetList.getSelectedRow());
    EXPECT_EQ (actions.beginRename().kind, BankActions::RenameStart::preset);
}

TEST_F (BankActionsRename, FullDiskDuringTheRewriteKeepsTheRename)
{
    const auto start = open();
    juce::String message;
    {
        // A cap of 64 bytes per file makes the rewrite fail, while the rename itself writes no
        // file contents and still succeeds. The inner block ends the limit before the results are
        // read back.
        testsupport::FileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        actions.renamePreset (start.request, "Solo", "new note", "dark");
    }
    message = actionsHost.messages.strings.getLast();
    EXPECT_EQ (message,
               "Renamed to Solo, but could not update the file's contents - its description and tags are "
               "still the old ones.");
    PresetRecord record;
    ASSERT_TRUE (readPresetRecord (at ("Bass/Solo.Z517Preset"), record));
    // The failed rewrite must leave the old record whole under the new name, and the check after
    // it makes sure no half-written temporary file stays behind.
    EXPECT_EQ (record.note, "old note");
    EXPECT_TRUE (storagetest::temporaryNames (at ("Bass")).isEmpty());
}

// The opposite of the ordinary rename, where the processor takes over the new time. Here the file
// had already changed since it was loaded, and taking the new time would hide that, so a later
// save would overwrite the other program's work without a warning.
TEST_F (BankActionsRename, RenameOfALoadedPresetChangedElsewhereKeepsTheConflict)
{
    loadIntoProcessor ("Bass/Lead.Z517Preset");
    const auto loadedTime = processor.getLoadedPresetTime();
    // Another program writes the loaded file; then the user renames it.
    const auto file = at ("Bass/Lead.Z517Preset");
    preset ("Bass/Lead.Z517Preset", "written elsewhere");
    platform::setModificationTimeMs (file, (uint64_t)loadedTime + 3000);
    // open() comes after the outside write, so the request carries the current time and the rename
    // is allowed. Only the processor's loaded time, 3000 ms behind, still records the conflict.
    EXPECT_EQ (renameTo (open(), "Solo"), "Renamed to Solo");
    EXPECT_EQ (processor.getLoadedPresetTime(), loadedTime);
    // Plans a save with the values the processor holds after the rename, to show that the kept
    // time still leads to the conflict message.
    const auto plan = planPresetSave (juce::File (processor.getLoadedPresetPath()),
                                      (uint64_t)processor.getLoadedPresetTime(), at ("Bass"), false, "Solo");
    EXPECT_TRUE (plan.error.startsWith ("Changed on disk since you loaded it")) << plan.error;
}

//==============================================================================
struct BankActionsFolders : ActionsFixture
{
    // Sub and Drums are the names already taken: Sub when creating inside Bass, Drums when
    // renaming Bass.
    BankActionsFolders()
    {
        preset ("Bass/Lead.Z517Preset");
        preset ("Bass/Sub/Deep.Z517Preset");
        folder ("Drums");
        showFolder ("Bass");
    }
};

// createOrRenameFolder() serves both panels: with an empty second argument it creates the name
// inside the third, and with a folder path there it renames that folder. Its result tells whether
// the panel may close, so a refused name keeps the panel open for another try.
TEST_F (BankActionsFolders, CreateFolderTable)
{
    const auto start = actions.createFolder();
    ASSERT_TRUE (start.opened);
    EXPECT_EQ (start.parent, at ("Bass").getFullPathName());
    EXPECT_EQ (start.hint,
               "The new folder goes inside \"Bass\". Right-click a folder to create one inside that folder "
               "instead.");
    EXPECT_EQ (start.title, "FOLDER NAME");

    plainFile ("Bass/AFile");
    struct Case
    {
        const char* name;
        const char* message;
        bool closes;
    };
    const std::vector<Case> cases{
        { "Pads", "Folder \"Pads\" ready; Save will put presets in it.", true },
        { "Sub", "Folder \"Sub\" already exists.", false },
        { "AFile", "Could not create that folder: a file named \"AFile\" is there.", false },
    };
    for (const auto& c : cases)
    {
        bool closed = false;
        // The parent comes from start, not from the view: creating Pads switches the view to Pads,
        // yet "Sub" and "AFile" must still be looked for in Bass.
        EXPECT_EQ (run ([&] { closed = actions.createOrRenameFolder (c.name, {}, start.parent); }),
                   c.message);
        EXPECT_EQ (closed, c.closes) << c.name;
    }
    EXPECT_TRUE (at ("Bass/Pads").isDirectory());
    EXPECT_EQ (lists->folderPaths[lists->currentFolder], at ("Bass/Pads").getFullPathName());
    // The list row is the folder index plus two, so index 3 would be row 5. Anything that selects
    // a folder by its index has to add this offset.
    EXPECT_EQ (folderList.getSelectedRow(), lists->currentFolder + 2);

    // A case-only rename onto another existing folder is refused; both stay.
    folder ("Bass/Pads/x");
    folder ("Bass/pads");
    lists->rebuildPresetList();
    const auto before = snapshot();
    EXPECT_EQ (run ([&] { actions.createOrRenameFolder ("pads", at ("Bass/Pads").getFullPathName(), {}); }),
               "\"pads\" already exists.");
    EXPECT_EQ (snapshot(), before);

    lists->showFavorites();
    EXPECT_EQ (run ([&] { EXPECT_FALSE (actions.createFolder().opened); }),
               "Pick a folder on the left first; Favorites is a view, not a place a folder can go inside.");
}

// A folder rename changes the path of everything inside, so the selection, the star and the
// processor's loaded path must all move from Bass to BASS together. One left behind would point at
// a file that no longer exists.
TEST_F (BankActionsFolders, RenameFolderKeepsSelectionStarsAndTheLoadedPreset)
{
    writeFavourites ({ "Bass/Lead.Z517Preset" });
    loadIntoProcessor ("Bass/Lead.Z517Preset");
    const auto loadedTime = processor.getLoadedPresetTime();
    selectPreset ("Bass/Lead.Z517Preset");
    const auto start = actions.beginRenameFolder (at ("Bass").getFullPathName());
    ASSERT_TRUE (start.opened);
    EXPECT_EQ (start.name, "Bass");
    EXPECT_EQ (start.title, "RENAME FOLDER");

    // The same name closes without a message.
    const auto count = actionsHost.messages.size();
    // Returns true although nothing was renamed, because there is nothing left to ask. The
    // unchanged message count shows that it stayed silent.
    EXPECT_TRUE (actions.createOrRenameFolder ("Bass", start.folderToRename, {}));
    EXPECT_EQ (actionsHost.messages.size(), count);

    EXPECT_EQ (run ([&] { actions.createOrRenameFolder ("Drums", start.folderToRename, {}); }),
               "\"Drums\" already exists.");
    // The refusal for "Drums" changed nothing, so the path in start is still valid and can be used
    // again.
    EXPECT_EQ (run ([&] { actions.createOrRenameFolder ("BASS", start.folderToRename, {}); }),
               "Folder renamed to \"BASS\".");
    const auto moved = at ("BASS/Lead.Z517Preset").getFullPathName();
    EXPECT_EQ (lists->folderPaths[lists->currentFolder], at ("BASS").getFullPathName());
    EXPECT_EQ (lists->presetPaths[presetList.getSelectedRow()], moved);
    EXPECT_EQ (readFavourites(), juce::StringArray ("BASS/Lead.Z517Preset"));
    EXPECT_EQ (processor.getLoadedPresetPath(), moved);
    EXPECT_EQ (processor.getLoadedPresetName(), "Lead");
    // Renaming the folder does not write the preset file, so its time stays right and only the
    // path has to change.
    EXPECT_EQ (processor.getLoadedPresetTime(), loadedTime);
}

TEST_F (BankActionsFolders, ReadOnlyParentRefusesCreateAndRename)
{
    const auto bass = at ("Bass");
    // Creating and renaming entries both need write permission on the folder that holds them, so
    // 0555 on Bass blocks a new folder and the rename of Sub alike.
    ASSERT_EQ (::chmod (bass.getFullPathName().toRawUTF8(), 0555), 0);
    const auto before = snapshot();
    auto* self = this;
    EXPECT_TRUE (storagetest::runUnprivileged (
        [self, bass]
        {
            const auto created = self->actions.createOrRenameFolder ("New", {}, bass.getFullPathName());
            const auto createMessage = self->actionsHost.messages.strings.getLast();
            const auto renamed = self->actions.createOrRenameFolder (
                "Deeper", bass.getChildFile ("Sub").getFullPathName(), {});
            const auto renameMessage = self->actionsHost.messages.strings.getLast();
            // The create message is compared in full, the rename message only by its opening
            // sentence. Both results must be false, so that the panel stays open after a refusal.
            return !created && !renamed &&
                   createMessage == "Could not create that folder (Permission denied)." &&
                   renameMessage.startsWith ("Could not rename that folder to \"Deeper\".");
        }));
    ::chmod (bass.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (snapshot(), before);
}
} // namespace
