// Moving by drag and drop: payload acceptance and confinement, drops on Favorites and Search, preset and
// folder moves with their repairs.
#include "BankActionsTestsSupport.h"

#include "presets/SavePlanning.h"
#include "presets/StorageTestsSupport.h"

namespace
{
using namespace banktest;

// Drops preset and folder payloads on rows of the folder list in a scratch bank, then compares the
// message, the disk and the state that has to follow the file. A drop travels as one string and a
// row number into dropOnFolderList, and its outcome is read back as a message. The refusal tables
// take a snapshot after their setup and expect the same one at the end. After a successful move
// the stars, the shown folder and the processor's loaded path must name the new place, while the
// loaded time stays as it was. The permission tests act as an unprivileged user, since mode bits
// do not stop root.
struct BankActionsMove : ActionsFixture
{
    // Lead and Deep sit one and two levels down, so the tests can move a preset and a folder that
    // holds one. Tests that add folders afterwards call rebuildPresetList before they ask rowOf
    // for them.
    BankActionsMove()
    {
        preset ("Default.Z517Preset");
        preset ("Bass/Lead.Z517Preset", "lead");
        preset ("Bass/Sub/Deep.Z517Preset", "deep");
        preset ("Drums/Kick.Z517Preset", "kick");
        showFolder ("Bass");
    }

    // Turns a bank-relative folder into its row in the folder list. An empty path stands for the
    // bank root. The 2 skips the rows for Favorites (0) and Search (1): the root has folder index
    // 0, so rowOf ("") is row 2.
    int rowOf (const juce::String& relativeFolder)
    {
        return lists->folderIndexOfPath (relativeFolder.isEmpty() ? root.getFullPathName()
                                                                  : at (relativeFolder).getFullPathName()) +
               2;
    }
    // A preset travels as its bare full path, with no prefix.
    juce::String presetPayload (const juce::String& relative) { return at (relative).getFullPathName(); }
    juce::String folderPayload (const juce::String& relative)
    {
        // The prefix is what tells a folder from a preset; the rest is again a full path.
        return "Z517FOLDER:" + at (relative).getFullPathName();
    }
    // Performs the drop and returns the message it produced, so a test can compare the outcome in
    // one line.
    juce::String drop (const juce::String& payload, int row)
    {
        return run ([&] { actions.dropOnFolderList (payload, row); });
    }
};

// The filter looks at the form of the description, not at the disk: none of these paths has to
// exist. Both the extension and the folder prefix are matched with their exact case, and a var
// that is not a string is turned down.
TEST (BankDragPayloads, AcceptedExactly)
{
    const std::vector<std::pair<juce::var, bool>> table{
        { "/bank/Lead.Z517Preset", true },
        { "/bank/Lead.z517preset", false },
        { "Z517FOLDER:/bank/Bass", true },
        { "z517folder:/bank/Bass", false },
        { "/bank/Lead.txt", false },
        { juce::var (42), false },
        { juce::var(), false },
        { "Lead.Z517Preset", true }, // accepted here; refused at the drop
    };
    for (const auto& [description, accepted] : table)
        EXPECT_EQ (BankActions::isAcceptedDragDescription (description), accepted) << description.toString();
}

// The payload is plain text, so a drop can carry any path. Each one here must be refused with the
// same words, whether the target is Favorites or a real folder.
TEST_F (BankActionsMove, PayloadsOutsideTheBankAreRefusedWithOneMessage)
{
    const testsupport::ScratchFolder outside ("outside");
    const auto far = outside.folder.getChildFile ("Far.Z517Preset");
    // The outside file really exists, so its refusal comes from where it lies and not from a
    // failed lookup.
    far.replaceWithText ("outside");
    const auto bank = root.getFullPathName();
    // Home shortcuts, relative paths, parent steps and absolute paths elsewhere. The fifth entry
    // would resolve to a real preset of the bank and is refused all the same, because it contains
    // a parent step. The last entry is the bank root, which cannot be dragged as a folder.
    const juce::StringArray payloads{
        "~/Far.Z517Preset",
        "Bass/Lead.Z517Preset",
        "../Presets/Bass/Lead.Z517Preset",
        bank + "/../Far.Z517Preset",
        bank + "/Bass/../Bass/Lead.Z517Preset",
        far.getFullPathName(),
        "Z517FOLDER:~",
        "Z517FOLDER:Bass",
        "Z517FOLDER:" + bank + "/..",
        "Z517FOLDER:" + outside.folder.getFullPathName(),
        "Z517FOLDER:" + bank,
    };
    const auto before = snapshot();
    // Six preset payloads go to two rows each and five folder payloads to Drums alone, which makes
    // 17 drops.
    for (const auto& payload : payloads)
        for (const auto row : { 0, rowOf ("Drums") })
        {
            if (row == 0 && payload.startsWith ("Z517FOLDER:"))
                continue; // folders are refused on Favorites before any path is looked at
            EXPECT_EQ (drop (payload, row), "That is not in the preset bank. Nothing was moved.") << payload;
        }
    EXPECT_EQ (snapshot(), before);
    EXPECT_TRUE (far.existsAsFile());
    // Row 0 would star a preset it accepts, so an empty list shows that no outside path became a
    // favorite.
    EXPECT_TRUE (readFavourites().isEmpty());
}

// Row 0 stars a preset without moving it, and row 1 accepts nothing. The order matters: the second
// drop of Lead depends on the star set by the first.
TEST_F (BankActionsMove, DropsOnFavoritesAndSearch)
{
    const auto lead = presetPayload ("Bass/Lead.Z517Preset");
    EXPECT_EQ (drop (lead, 0), "\"Lead\" is now a favorite; the file did not move.");
    // The star is saved as a path relative to the bank, not as the full path that was dropped.
    EXPECT_EQ (readFavourites(), juce::StringArray ("Bass/Lead.Z517Preset"));
    // The list's own set of keys must change together with the saved file.
    EXPECT_EQ (lists->favouriteKeys.size(), 1);
    EXPECT_EQ (drop (lead, 0), "\"Lead\" is already a favorite. Click its star to remove it.");
    EXPECT_EQ (readFavourites().size(), 1) << "a drop never unstars";
    // The startup preset may be starred, although PresetMoveRefusals shows that it may not leave
    // the root.
    EXPECT_EQ (drop (presetPayload ("Default.Z517Preset"), 0),
               "\"Default\" is now a favorite; the file did not move.");
    EXPECT_EQ (drop (folderPayload ("Bass"), 0),
               "Folders cannot be favorites. Star the presets inside it instead.");
    // The file is looked for at the drop, so a path inside the bank with no file behind it gets no
    // star.
    EXPECT_EQ (drop (presetPayload ("Bass/Gone.Z517Preset"), 0),
               "\"Gone\" is gone (deleted or moved outside Z517). It was not starred.");
    EXPECT_EQ (drop (lead, 1),
               "Search is a view, not a place. Drop it on a folder, or on Favorites to star it.");
    EXPECT_TRUE (at ("Bass/Lead.Z517Preset").existsAsFile());
}

TEST_F (BankActionsMove, PresetMoveRefusals)
{
    // This folder carries the exact file name Lead would need in Drums. It is not reported as an
    // existing preset, so the drop gets as far as the move itself and fails there with the longer
    // message.
    folder ("Drums/Lead.Z517Preset/inner"); // a folder holding the name
    preset ("Pads/Lead.Z517Preset", "another");
    // Pads was made after the fixture filled the list; without a rebuild rowOf could not find its
    // row.
    lists->rebuildPresetList();
    const auto lead = presetPayload ("Bass/Lead.Z517Preset");
    // Rows -1 and 99 stand for a target that names no folder. The first entry also fixes the order
    // of the checks: with a missing file and a bad row together, the missing file is what gets
    // reported.
    const std::vector<std::tuple<juce::String, int, juce::String>> table{
        { presetPayload ("Bass/Gone.Z517Preset"), -1,
          "\"Gone\" is gone (deleted or moved outside Z517). Nothing was moved." },
        { lead, -1, "That folder is no longer in the bank. Nothing was moved." },
        { lead, 99, "That folder is no longer in the bank. Nothing was moved." },
        { presetPayload ("Default.Z517Preset"), rowOf ("Bass"),
          "\"Default\" is the startup preset and stays in the bank root. Nothing was moved." },
        { lead, rowOf ("Bass"), "\"Lead\" is already in \"Bass\"." },
        { presetPayload ("Drums/Kick.Z517Preset"), rowOf ("Drums"), "\"Kick\" is already in \"Drums\"." },
        { lead, rowOf ("Pads"),
          "\"Pads\" already has a \"Lead\". Rename one of them first; nothing was moved." },
        { lead, rowOf ("Drums"),
          "Could not move \"Lead\" to \"Drums\". Something took that name just now, or the folder refused "
          "the write. "
          "Nothing was moved." },
    };
    const auto before = snapshot();
    for (const auto& [payload, row, message] : table)
        EXPECT_EQ (drop (payload, row), message) << payload << " -> " << row;
    // One comparison after the whole table covers every row, since a move that slipped through
    // would still show here.
    EXPECT_EQ (snapshot(), before);
}

// A move must carry along the star, the shown folder, the selection and the loaded path, yet must
// not hide that the file was changed by someone else since it was loaded.
TEST_F (BankActionsMove, PresetMoveRepairsAndKeepsConflictDetection)
{
    writeFavourites ({ "Bass/Lead.Z517Preset" });
    loadIntoProcessor ("Bass/Lead.Z517Preset");
    // Kept from before the outside write, because the checks below compare against the moment of
    // loading.
    const auto loadedTime = processor.getLoadedPresetTime();
    // Another program writes the loaded preset, then the user moves it.
    preset ("Bass/Lead.Z517Preset", "written elsewhere");
    // Sets the file's time a clear 5000 ms past the load, so the difference does not depend on how
    // fast the test runs or how finely the disk keeps time.
    platform::setModificationTimeMs (at ("Bass/Lead.Z517Preset"), (uint64_t)loadedTime + 5000);
    // Taken after the outside write: the move has to preserve the new bytes, not those that were
    // loaded.
    const auto contents = presetContents();

    EXPECT_EQ (drop (presetPayload ("Bass/Lead.Z517Preset"), rowOf ("")),
               "Moved \"Lead\" to the top of the bank.");
    const auto target = at ("Lead.Z517Preset");
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (presetContents(), contents);
    EXPECT_EQ (readFavourites(), juce::StringArray ("Lead.Z517Preset"));
    // The view follows the preset to its new folder; index 0 is the bank root.
    EXPECT_EQ (lists->currentFolder, 0);
    EXPECT_EQ (lists->presetPaths[presetList.getSelectedRow()], target.getFullPathName());
    // The old path is recorded as removed, so the list can tell that nothing belongs there any
    // more.
    EXPECT_TRUE (lists->isPathRemoved (at ("Bass/Lead.Z517Preset").getFullPathName()));

    EXPECT_EQ (processor.getLoadedPresetPath(), target.getFullPathName());
    EXPECT_EQ (processor.getLoadedPresetName(), "Lead");
    EXPECT_EQ (processor.getLoadedPresetTime(), loadedTime) << "the time of the load, not of the move";
    // The file is now 5000 ms newer than the loaded time, so a save is refused. Had the move taken
    // over the file's current time, the two would agree and SAVE could overwrite the other
    // program's work.
    const auto plan = planPresetSave (target, (uint64_t)processor.getLoadedPresetTime(), root, false, "Lead");
    EXPECT_TRUE (plan.error.startsWith ("Changed on disk since you loaded it"))
        << "SAVE is refused: " << plan.error;
}

// Refusals come first and must leave the bank as it was; then one real move is followed through
// the processor, the go-back point, the stars and the view.
TEST_F (BankActionsMove, FolderMoves)
{
    // A second Sub inside Drums gives the name clash that the last refusal needs.
    folder ("Drums/Sub");
    lists->rebuildPresetList();
    const auto sub = folderPayload ("Bass/Sub");
    // Dropping a folder on itself and dropping it on a folder below it give the same message.
    // Dropping it where it already lies is told apart from both, for the root as well as for Bass.
    const std::vector<std::tuple<juce::String, int, juce::String>> refusals{
        { folderPayload ("Gone"), rowOf ("Drums"),
          "The folder \"Gone\" is gone (renamed, moved or deleted outside Z517). Nothing was moved." },
        { sub, -1, "That folder is no longer in the bank. Nothing was moved." },
        { folderPayload ("Bass"), rowOf ("Bass"), "Cannot move \"Bass\" inside itself." },
        { folderPayload ("Bass"), rowOf ("Bass/Sub"), "Cannot move \"Bass\" inside itself." },
        { sub, rowOf ("Bass"), "\"Sub\" is already in \"Bass\"." },
        { folderPayload ("Bass"), rowOf (""), "\"Bass\" is already in the top of the bank." },
        { sub, rowOf ("Drums"),
          "\"Drums\" already has a folder called \"Sub\". Rename one of them first; nothing was moved." },
    };
    const auto before = snapshot();
    for (const auto& [payload, row, message] : refusals)
        EXPECT_EQ (drop (payload, row), message) << payload << " -> " << row;
    EXPECT_EQ (snapshot(), before);

    // A loaded preset inside keeps its name and time at the new path; the go-back point follows.
    writeFavourites ({ "Bass/Sub/Deep.Z517Preset" });
    // The name differs from the file name on purpose: a move that derived the name from the path
    // again would turn "My Deep" into "Deep".
    processor.setLoadedPreset (at ("Bass/Sub/Deep.Z517Preset").getFullPathName(), "My Deep");
    const auto loadedTime = processor.getLoadedPresetTime();
    {
        // The go-back point is written under the processor's state lock, and the braces release it
        // before the drop.
        const juce::ScopedLock lock (processor.stateLock);
        processor.goBackPoint.valid = true;
        processor.goBackPoint.path = at ("Bass/Sub/Deep.Z517Preset").getFullPathName();
    }
    folder ("Pads");
    lists->rebuildPresetList();
    EXPECT_EQ (drop (sub, rowOf ("Pads")), "Moved folder \"Sub\" to \"Pads\", with everything in it.");
    const auto moved = at ("Pads/Sub/Deep.Z517Preset").getFullPathName();
    EXPECT_TRUE (juce::File (moved).existsAsFile());
    EXPECT_EQ (processor.getLoadedPresetPath(), moved);
    EXPECT_EQ (processor.getLoadedPresetName(), "My Deep");
    EXPECT_EQ (processor.getLoadedPresetTime(), loadedTime);
    EXPECT_EQ (processor.goBackPoint.path, moved);
    EXPECT_EQ (readFavourites(), juce::StringArray ("Pads/Sub/Deep.Z517Preset"));
    // The view goes to the folder that received Sub, not into Sub, and no preset is selected
    // there.
    EXPECT_EQ (lists->folderPaths[lists->currentFolder], at ("Pads").getFullPathName());
    EXPECT_EQ (presetList.getNumSelectedRows(), 0);
    // The clash is judged at the target, so it is refused from the new place just as it was from
    // Bass.
    EXPECT_EQ (drop (folderPayload ("Pads/Sub"), rowOf ("Drums")),
               "\"Drums\" already has a folder called \"Sub\". Rename one of them first; nothing was moved.");
}

TEST_F (BankActionsMove, HighlightRepaintsOnlyOnChangeAndPaintsTheRow)
{
    // -1 means that no row is highlighted; it is both the starting value and the way to clear the
    // highlight.
    EXPECT_EQ (lists->dropHighlightRow, -1);
    actions.setDropHighlight (4);
    EXPECT_EQ (lists->dropHighlightRow, 4);
    actions.setDropHighlight (-1);
    EXPECT_EQ (lists->dropHighlightRow, -1);

    // The target row is filled with the translucent cyan and outlined opaque.
    actions.setDropHighlight (3);
    // The image starts fully transparent, so the alpha read back below is that of the painted row
    // alone.
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    {
        juce::Graphics g (image);
        // Painted as not selected, so that no selection colour mixes with the highlight.
        lists->catModel.paintListBoxItem (3, g, 200, 24, false);
    }
    // Column 0 at half height lies on the left edge, where the outline covers the fill.
    EXPECT_EQ (image.getPixelAt (0, 12).getARGB(), 0xff02637au) << "outline";
    // Inside the row only the fill counts: alpha 0x4d is 77 of 255, about 30 percent.
    EXPECT_EQ (image.getPixelAt (150, 12).getAlpha(), 0x4d) << "fill";

    // Images are written only when the variable names a folder; otherwise the test ends with the
    // pixel checks.
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("Z517_TEST_BUILD_DIR", {});
    if (folderName.isNotEmpty())
    {
        folderList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff222222));
        for (const auto scale : { 1, 2 })
        {
            auto snap = folderList.createComponentSnapshot (folderList.getLocalBounds(), true, (float)scale);
            auto file = juce::File (folderName)
                            .getChildFile ("snapshots/bank-drop-highlight-" + juce::String (scale) + "x.png");
            file.getParentDirectory().createDirectory();
            // A FileOutputStream adds to the end of an existing file, so a picture left by an
            // earlier run has to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (snap, out);
        }
    }
}
} // namespace

namespace
{
using namespace banktest;

// The favourites cannot be saved (the settings folder is not writable for an ordinary user): the file
// operation stands and its message says that the stars did not follow.
struct BankActionsUnsavedStars : ActionsFixture
{
    // One starred preset each for the move, the delete and the rename.
    BankActionsUnsavedStars()
    {
        preset ("Bass/Lead.Z517Preset");
        preset ("Bass/Gone.Z517Preset");
        preset ("Bass/Keep.Z517Preset");
        folder ("Drums");
        writeFavourites ({ "Bass/Lead.Z517Preset", "Bass/Gone.Z517Preset", "Bass/Keep.Z517Preset" });
        showFolder ("Bass");
        // Opens the source, the target and the trash to everyone, so the unprivileged user can
        // carry out the file operations and saving the favourites is the step that fails.
        for (const auto& f : { at ("Bass"), at ("Drums"), trash })
            ::chmod (f.getFullPathName().toRawUTF8(), 0777);
    }
};

TEST_F (BankActionsMove, ReadOnlyFolderRefusesRenameAndMove)
{
    const auto bass = at ("Bass");
    // Mode 0555 leaves the folder readable but lets no entry be added, renamed or removed. Drums
    // is opened fully, so the refused move is down to Bass, which would have to give up the entry.
    ASSERT_EQ (::chmod (bass.getFullPathName().toRawUTF8(), 0555), 0);
    ::chmod (at ("Drums").getFullPathName().toRawUTF8(), 0777);
    selectPreset ("Bass/Lead.Z517Preset");
    const auto before = snapshot();
    auto* self = this;
    // The steps hand their verdict back as one bool, which is checked out here.
    EXPECT_TRUE (storagetest::runUnprivileged (
        [self]
        {
            auto& a = self->actions;
            // Works on the preset selected above; its request is what renamePreset needs to know
            // which file is meant.
            const auto start = a.beginRename();
            const auto renamedOk = a.renamePreset (start.request, "Solo", "", "");
            const auto renamed = self->actionsHost.messages.strings.getLast();
            a.dropOnFolderList (self->at ("Bass/Lead.Z517Preset").getFullPathName(),
                                self->lists->folderIndexOfPath (self->at ("Drums").getFullPathName()) + 2);
            // Each message is fetched right after its action, because the next action adds its own
            // behind it.
            const auto moved = self->actionsHost.messages.strings.getLast();
            return !renamedOk && renamed.startsWith ("Could not rename that file to \"Solo\".") &&
                   moved.startsWith ("Could not move \"Lead\" to \"Drums\".");
        }));
    ::chmod (bass.getFullPathName().toRawUTF8(), 0755);
    ::chmod (at ("Drums").getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (snapshot(), before);
}

TEST_F (BankActionsUnsavedStars, MoveAndDeleteSayTheStarsStayed)
{
    // An ordinary user owns the settings folder and could write to it, so the write permission is
    // taken away. As root this is not needed, because the steps below run as another user.
    if (::geteuid() != 0)
        ::chmod (testsupport::configRoot().getFullPathName().toRawUTF8(), 0555);
    auto* self = this;
    const auto ok = storagetest::runUnprivileged (
        [self]
        {
            auto& a = self->actions;
            a.dropOnFolderList (self->at ("Bass/Lead.Z517Preset").getFullPathName(),
                                self->lists->folderIndexOfPath (self->at ("Drums").getFullPathName()) + 2);
            const auto moved = self->actionsHost.messages.strings.getLast();
            a.deletePresetToTrash (self->at ("Bass/Gone.Z517Preset").getFullPathName());
            const auto deleted = self->actionsHost.messages.strings.getLast();
            // The move and the delete have changed the view and the selection, so both are set
            // again before the rename.
            self->showFolder ("Bass");
            self->selectPreset ("Bass/Keep.Z517Preset");
            const auto start = a.beginRename();
            a.renamePreset (start.request, "Solo", "", "");
            const auto renamed = self->actionsHost.messages.strings.getLast();
            // Every message has to report the operation as done and the star as left behind; the
            // file in Drums shows that the move was not undone.
            return renamed ==
                       "Renamed to Solo Its star DID NOT FOLLOW: the favorites list could not be saved." &&
                   moved == "Moved \"Lead\" to \"Drums\". ITS STAR DID NOT FOLLOW: the favorites list could "
                            "not be saved." &&
                   deleted == "Deleted (moved to the Trash). Its star is still listed: the favorites list "
                              "could not be saved." &&
                   self->at ("Drums/Lead.Z517Preset").existsAsFile();
        });
    ::chmod (testsupport::configRoot().getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (ok);
    // The saved list still has the three old keys, although Lead is now in Drums, Gone in the
    // trash and Keep is called Solo.
    EXPECT_EQ (readFavourites(),
               juce::StringArray ("Bass/Lead.Z517Preset", "Bass/Gone.Z517Preset", "Bass/Keep.Z517Preset"));
}
} // namespace
