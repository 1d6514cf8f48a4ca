/*
 * Drives loading and stepping of presets against real files in the bank folder. A load is checked
 * in the places it reaches: the parameter value, the processor's loaded path, name and time, the
 * name callback, the messages and the open panels. Stepping starts from the loaded path and, when
 * that is no longer listed, falls back on remembered neighbours or on the preset's name. Two plain
 * tests cover the text helpers whose results show up in the messages. Rows are positions in the
 * current list, so they are looked up after it is rebuilt.
 */
#include "BrowserTestSupport.h"

#include "browser/BankActions.h"
#include "platform/FileServices.h"
#include "presets/Favourites.h"
#include "support/MouseEvents.h"

namespace
{
using browsertests::BrowserFixture;

// The id under which a preset stores its value and under which the processor is asked for it; one
// constant keeps both sides on the same parameter.
constexpr const char* gainId = "kv_z517_eq1gain_sldr";

// Adds to the browser fixture a record of the names reported by loads and a way to write presets
// that differ in one parameter, so a test can tell from the value which file was loaded.
struct LoadFixture : BrowserFixture
{
    LoadFixture()
    {
        browser->onPresetLoaded = [this] (const juce::String& name) { loadedNames.add (name); };
    }

    // Writes a preset whose name is the file name without its extension. The path may contain a
    // folder, as in "Bass/Low.Z517Preset". The write is checked with EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    juce::File presetWithGain (const juce::String& relativePath, float gain, const juce::String& note = {})
    {
        auto file = getBankRoot().getChildFile (relativePath);
        PresetRecord record;
        record.name = file.getFileNameWithoutExtension();
        record.note = note;
        record.values[gainId] = gain;
        EXPECT_TRUE (writePresetRecord (file, record, nullptr));
        return file;
    }

    float gain() const { return processor.getRawValue (gainId); }

    // Gives -1 for a file that is not listed, so the list must be rebuilt after a preset is
    // written and before its row is asked for.
    int rowOf (const juce::File& file) const { return browser->presetPaths.indexOf (file.getFullPathName()); }

    juce::String loadedPath() const { return processor.getLoadedPresetPath(); }

    juce::StringArray loadedNames;
};

//======================================================================================================
TEST_F (LoadFixture, LoadAppliesRecordsAndTells)
{
    const auto a = presetWithGain ("Alpha.Z517Preset", 3.0f, "Warm and wide. Use it on pads.");
    browser->rebuildPresetList();
    open();

    // Counts value changes and both ends of gestures. Equal begins and ends show that no gesture
    // was left open, which would leave a host believing the control is still held.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool starting) override { starting ? ++begins : ++ends; }
        int changes = 0, begins = 0, ends = 0;
    } counter;
    auto* parameter = processor.parameterTree.getParameter (gainId);
    parameter->addListener (&counter);
    // Stands in for the width of the message strip: 16 characters are allowed. The whole
    // description has 30, its first sentence has 14, so the toast is cut after "Warm and wide."
    browser->fitsMessageStrip = [] (const juce::String& t) { return t.length() <= 16; };

    const auto timeBefore = (int64_t)platform::modificationTimeMs (a);
    browser->loadPreset (rowOf (a), false);
    // The counter lives on the stack, so it has to be taken off the parameter before the test
    // ends.
    parameter->removeListener (&counter);

    EXPECT_FLOAT_EQ (gain(), 3.0f);
    EXPECT_GT (counter.changes, 0);
    EXPECT_EQ (counter.begins, counter.ends);
    EXPECT_GT (counter.begins, 0); // the value reached the tree inside a gesture
    EXPECT_EQ (loadedPath(), a.getFullPathName());
    EXPECT_EQ (processor.getLoadedPresetName(), "Alpha");
    EXPECT_EQ (processor.getLoadedPresetTime(), timeBefore);
    EXPECT_EQ (browser->loadedPresetName, "Alpha");
    // Comparing the whole array also proves that the load was reported once and not twice.
    EXPECT_EQ (loadedNames, juce::StringArray ("Alpha"));
    EXPECT_EQ (toasts, juce::StringArray ("Warm and wide.")); // the description fitted to the strip
    EXPECT_EQ (browser->presetList.getSelectedRow(), rowOf (a));
    EXPECT_TRUE (browser->isVisible());
}

// Loads one good preset, then tries five rows that cannot load and checks after each that value,
// loaded path, selection, panel and visibility are as before.
TEST_F (LoadFixture, FailedLoadsChangeNothing)
{
    const auto a = presetWithGain ("Alpha.Z517Preset", 3.0f);
    const auto bad = getBankRoot().getChildFile ("Broken.Z517Preset");
    bad.replaceWithText ("not binary xml");
    const auto vanishing = presetWithGain ("Vanishing.Z517Preset", 5.0f);
    browser->rebuildPresetList();
    open();
    browser->loadPreset (rowOf (a), false);
    // Rows are taken while both files exist. The list is not rebuilt after the deletion, so the
    // second row keeps pointing at a file that is gone.
    const auto badRow = rowOf (bad), vanishingRow = rowOf (vanishing);
    vanishing.deleteFile();
    // A folder with the preset extension is added to the list by hand, to show that a path which
    // exists but is no file is reported like a missing one.
    browser->presetPaths.add (getBankRoot().getChildFile ("Folder.Z517Preset").getFullPathName());
    getBankRoot().getChildFile ("Folder.Z517Preset").createDirectory();
    const auto folderRow = browser->presetPaths.size() - 1;

    // A successful load closes the save panel and moves the selection. Opening the panel and
    // selecting row 0 first makes either effect visible if a failed load had it.
    browser->resetSavePanel();
    browser->openSavePanelForSaveAs ([] {});
    browser->presetList.selectRow (0);
    struct Case
    {
        int row;
        bool closeAfter;
        const char* message;
    };
    // Rows outside the list, -1 and one past the end, fail without a message; the other three
    // explain themselves.
    for (auto c : { Case{ badRow, true, "Could not read that file." },
                    Case{ vanishingRow, false, "Moved or vanished; nothing loaded." },
                    Case{ folderRow, true, "Moved or vanished; nothing loaded." }, Case{ -1, true, "" },
                    Case{ browser->presetPaths.size(), false, "" } })
    {
        // Cleared before each load, so a message from the previous case cannot pass for this one.
        browser->statusText.clear();
        browser->loadPreset (c.row, c.closeAfter);
        EXPECT_EQ (browser->statusText, c.message) << c.row;
        EXPECT_FLOAT_EQ (gain(), 3.0f);
        EXPECT_EQ (loadedPath(), a.getFullPathName());
        EXPECT_EQ (browser->presetList.getSelectedRow(), 0);
        EXPECT_TRUE (browser->savePanel.isVisible());
        EXPECT_TRUE (browser->isVisible()); // a failed double click leaves it open
    }
    // The single name comes from the good load at the start; the failures reported nothing.
    EXPECT_EQ (loadedNames.size(), 1);
}

TEST_F (LoadFixture, LoadClosesPanelAndCloseAfterClosesBrowser)
{
    const auto a = presetWithGain ("Alpha.Z517Preset", 3.0f);
    browser->rebuildPresetList();
    open();
    browser->resetSavePanel();
    browser->openSavePanelForRename (a.getFullPathName(), [] {});
    EXPECT_TRUE (browser->renamingPreset);
    browser->loadPreset (rowOf (a), false);
    EXPECT_FALSE (browser->savePanel.isVisible());
    EXPECT_FALSE (browser->renamingPreset);

    // The text is set without a notification, so no search starts; it is there to show that
    // closing the browser empties the box.
    browser->searchBox.setText ("x", false);
    browser->loadPreset (rowOf (a), true);
    EXPECT_FALSE (browser->isVisible());
    EXPECT_FALSE (browser->isTimerRunning());
    EXPECT_TRUE (browser->searchBox.getText().isEmpty());
    EXPECT_EQ (focused, nullptr);
}

// The file gets a fixed modification time in the past, in milliseconds, so a load that stored the
// current clock time instead would not match.
TEST_F (LoadFixture, LoadStoresTheTimeReadBeforeTheRead)
{
    const auto a = presetWithGain ("Alpha.Z517Preset", 3.0f);
    browser->rebuildPresetList();
    // A file whose time says "older than its content": the stored time is what the load saw first.
    ASSERT_TRUE (platform::setModificationTimeMs (a, 1'600'000'000'000));
    browser->loadPreset (rowOf (a), false);
    EXPECT_EQ (processor.getLoadedPresetTime(), 1'600'000'000'000);
}

// A press on an unselected row only marks it for loading, and the release decides. This keeps a
// drag of a preset from loading it. The helpers send the events in the order JUCE would, without a
// real mouse.
TEST_F (LoadFixture, ClickLoadsOnReleaseOnlyWithoutDrag)
{
    const auto a = presetWithGain ("Alpha.Z517Preset", 3.0f);
    const auto b = presetWithGain ("Beta.Z517Preset", 7.0f);
    browser->rebuildPresetList();
    open();
    auto& list = browser->presetList;
    // Rows are 24 units high, so this point lies 10 units below the top of the second preset's
    // row.
    const juce::Point<float> inRow (200.0f, (float)rowOf (b) * 24.0f + 10.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;

    // JUCE's list reports a press that selects a row while the button is down.
    auto press = [&] (int row, juce::ModifierKeys mods, int clicks = 1)
    {
        // The global modifiers tell a report made while the button is down from one made on
        // release, so they are set for the call and cleared right after; left set, they would make
        // later clicks look like presses.
        juce::ModifierKeys::currentModifiers = mods;
        browser->lists.listBoxItemClicked (row, testsupport::mouseEventAt (list, inRow, mods, clicks));
        juce::ModifierKeys::currentModifiers = {};
    };
    auto release = [&] (bool dragged, int clicks = 1)
    {
        // The event comes from the list but goes to the browser's mouseUp. A drag ends 90 units
        // below the press point and carries the dragged flag.
        browser->mouseUp (testsupport::mouseEventAt (
            list, inRow + juce::Point<float> (0, dragged ? 90.0f : 0.0f), {}, clicks, dragged, inRow));
    };

    // Drag an unselected row away: nothing loads.
    press (rowOf (b), left);
    EXPECT_TRUE (loadedPath().isEmpty());
    release (true);
    // The dragged release also drops the pending row; the plain click that follows starts with a
    // press of its own.
    EXPECT_TRUE (loadedPath().isEmpty());
    EXPECT_NE (gain(), 7.0f);

    // A plain click loads on its release.
    press (rowOf (b), left);
    release (false);
    EXPECT_EQ (loadedPath(), b.getFullPathName());
    EXPECT_FLOAT_EQ (gain(), 7.0f);

    // A row already selected reports its click on the release: it loads at once.
    juce::ModifierKeys::currentModifiers = {};
    browser->lists.listBoxItemClicked (rowOf (a), testsupport::mouseEventAt (list, inRow));
    EXPECT_EQ (loadedPath(), a.getFullPathName());

    // A right press opens the menu and loads nothing; keys load at once.
    press (rowOf (b), juce::ModifierKeys::rightButtonModifier);
    release (false);
    EXPECT_EQ (loadedPath(), a.getFullPathName());
    // Keyboard selection has no release to wait for, so this path loads straight away.
    browser->lists.keySelectedPresetRow (rowOf (b));
    EXPECT_EQ (loadedPath(), b.getFullPathName());

    // A double click loads and closes.
    press (rowOf (a), left, 2);
    // JUCE delivers the second release before the double click, so the row is already loaded when
    // the double click arrives and closes the browser.
    release (false, 2);
    browser->lists.listBoxItemDoubleClicked (rowOf (a), testsupport::mouseEventAt (list, inRow, {}, 2));
    EXPECT_EQ (loadedPath(), a.getFullPathName());
    EXPECT_FALSE (browser->isVisible());
}

// The text is cut at the last sentence end that fits, else at the last word that fits, else to its
// first word, even when that is too long.
TEST (FitTextToStrip, SentencesThenWordsThenFirstWord)
{
    // Builds a fit test that allows a given number of characters. The length is captured by value
    // because the returned function outlives this call.
    auto fitsUpTo = [] (int length)
    {
        return std::function<bool (const juce::String&)> ([length] (const juce::String& t)
                                                          { return t.length() <= length; });
    };
    struct Case
    {
        const char* text;
        int fits;
        const char* expected;
    };
    // "One here. Two there." is exactly 20 characters and still fits. At 10, "Warm, wide;" has 11
    // but passes as "Warm, wide", so trailing punctuation is dropped before measuring. The 20
    // letters of the long first word are kept although 5 are allowed.
    for (auto c :
         { Case{ "Short.", 40, "Short." }, Case{ "One here. Two there. Three!", 20, "One here. Two there." },
           Case{ "One here.Two there. x", 14, "One here.Two" }, // "." without a following blank is no end
           Case{ "Warm, wide; airy: tilt", 12, "Warm, wide" },
           Case{ "Warm, wide; airy: tilt", 10, "Warm, wide" }, Case{ "Warm,  wide;", 6, "Warm" },
           Case{ "Supercalifragilistic word", 5, "Supercalifragilistic" }, Case{ "", 0, "" } })
        EXPECT_EQ (fitTextToStrip (c.text, fitsUpTo (c.fits)),
                   juce::String (c.text).isEmpty() ? "" : c.expected)
            << c.text << " / " << c.fits;
    // With no fit function there is nothing to measure against, and the text comes back whole.
    EXPECT_EQ (fitTextToStrip ("Too long for anything.", {}), "Too long for anything.");
}

// A path that is an existing file must have failed while being read; a folder or an empty path
// counts as moved. The caller supplies the ending that says what did not happen.
TEST (DescribeFileProblem, FileFolderOrNothing)
{
    const auto root = getBankRoot();
    const auto file = root.getChildFile ("problem.txt");
    file.replaceWithText ("x");
    EXPECT_EQ (describeFileProblem (file.getFullPathName(), "nothing loaded"), "Could not read that file.");
    EXPECT_EQ (describeFileProblem (root.getFullPathName(), "nothing loaded"),
               "Moved or vanished; nothing loaded.");
    EXPECT_EQ (describeFileProblem ({}, "nothing changed"), "Moved or vanished; nothing changed.");
    // A plain TEST has no fixture to tidy up after it, so the file is removed here.
    file.deleteFile();
}

//======================================================================================================
// Stepping

TEST_F (LoadFixture, FavoritesStepWrapsAndFollowsRememberedNeighbours)
{
    const auto a = presetWithGain ("Fav A.Z517Preset", 1.0f);
    const auto b = presetWithGain ("Fav B.Z517Preset", 2.0f);
    const auto c = presetWithGain ("Fav C.Z517Preset", 3.0f);
    juce::String error;
    for (const auto& f : { a, b, c })
        ASSERT_TRUE (toggleFavouriteStar (f, error));
    browser->showFavorites();
    open();
    // The favourites are listed as A, B, C, so row 1 is B.
    browser->loadPreset (1, false);

    struct Step
    {
        int delta;
        juce::File expected;
    };
    // From B: +1 gives C, +1 wraps to A, -1 wraps back to C, -1 gives B.
    for (const auto& s : { Step{ 1, c }, Step{ 1, a }, Step{ -1, c }, Step{ -1, b } })
    {
        browser->stepLoadedPreset (s.delta);
        EXPECT_EQ (loadedPath(), s.expected.getFullPathName()) << s.delta;
    }

    // The loaded preset (B) is deleted: +1 goes to the one that followed it, -1 to the one before.
    browser->loadPreset (1, false);
    // The load above remembered A and C as neighbours of B. After the rebuild B has no row, so the
    // step has to rely on them.
    b.deleteFile();
    browser->showFavorites();
    browser->stepLoadedPreset (1);
    EXPECT_EQ (loadedPath(), c.getFullPathName());
    browser->loadPreset (0, false); // A; neighbours C (wrapped) and C
    // Now the loaded preset and its remembered neighbour are both gone, so there is nothing to
    // step to and the status text says so.
    c.deleteFile();
    a.deleteFile();
    browser->showFavorites();
    EXPECT_TRUE (browser->presetPaths.isEmpty());
    browser->statusText.clear();
    browser->stepLoadedPreset (1);
    EXPECT_EQ (browser->statusText, "Favorites is empty. Pick a folder.");
}

TEST_F (LoadFixture, NeighboursOfAnotherSearchTextAreNotUsed)
{
    const auto a = presetWithGain ("S1.Z517Preset", 1.0f);
    const auto b = presetWithGain ("S2.Z517Preset", 2.0f);
    const auto c = presetWithGain ("S3.Z517Preset", 3.0f);
    open();
    // View mode, text and rows are set by hand, so no real search runs and the rows are exactly
    // the three given.
    browser->viewMode = KVBankBrowser::search;
    browser->searchBox.setText ("s", false);
    browser->presetPaths = { a.getFullPathName(), b.getFullPathName(), c.getFullPathName() };
    browser->presetList.updateContent();
    browser->loadPreset (1, false); // B under "s"
    // The key ties remembered neighbours to the list they came from; for a search it is a question
    // mark followed by the text.
    EXPECT_EQ (browser->walkKey, "?s");

    // With no loaded path and a name that matches no preset, the remembered neighbours are the
    // remaining lead.
    processor.clearLoadedPreset();
    browser->loadedPresetName = "gone";
    browser->stepLoadedPreset (1); // same text: B's next, C
    EXPECT_EQ (loadedPath(), c.getFullPathName());
    EXPECT_EQ (browser->walkKey, "?s");

    browser->presetPaths = { a.getFullPathName(), b.getFullPathName() };
    browser->presetList.updateContent();
    processor.clearLoadedPreset();
    browser->loadedPresetName = "gone";
    // The text in the key is not trimmed: "?s" and "?s " differ, so one trailing blank is enough
    // to make the neighbours void.
    browser->searchBox.setText ("s ", false); // another text: the neighbours do not count
    browser->stepLoadedPreset (-1);
    EXPECT_EQ (loadedPath(), b.getFullPathName()); // the last row
    EXPECT_EQ (browser->walkKey, "?s ");
}

TEST_F (LoadFixture, FolderWalkCrossesFoldersAndWraps)
{
    const auto rootA = presetWithGain ("A root.Z517Preset", 1.0f);
    const auto bass = presetWithGain ("Bass/Low.Z517Preset", 2.0f);
    const auto keysA = presetWithGain ("Keys/Alpha.Z517Preset", 3.0f);
    const auto keysB = presetWithGain ("Keys/Beta.Z517Preset", 4.0f);
    const auto def = getDefaultPresetFile();
    browser->rebuildPresetList();
    open();

    // The walk lists the Default first, then the other presets of the root, then the folders in
    // name order with their presets.
    const auto walk = browser->buildWalkList();
    juce::StringArray expectedWalk;
    for (const auto& f : { def, rootA, bass, keysA, keysB })
        expectedWalk.add (f.getFullPathName());
    EXPECT_EQ (walk, expectedWalk);

    // The last preset of the root has its next neighbour in another folder, so neighbours come
    // from the whole walk and not from the rows on screen.
    browser->loadPreset (rowOf (rootA), false);
    EXPECT_EQ (browser->nextNeighbour, bass.getFullPathName());
    EXPECT_EQ (browser->previousNeighbour, def.getFullPathName());
    for (const auto& expected : { bass, keysA, keysB, def })
    {
        browser->stepLoadedPreset (1);
        EXPECT_EQ (loadedPath(), expected.getFullPathName());
    }
    browser->stepLoadedPreset (-1); // back from the Default: the last preset of the last folder
    EXPECT_EQ (loadedPath(), keysB.getFullPathName());
    // Two fixed rows stand above the folders in the list, hence the offset of 2 from the folder
    // index. The step has moved the browser to the folder of the preset it loaded.
    EXPECT_EQ (browser->folderList.getSelectedRow(), browser->currentFolder + 2);
    EXPECT_EQ (browser->folderPaths[browser->currentFolder], keysB.getParentDirectory().getFullPathName());
    EXPECT_EQ (browser->walkOverride, nullptr);
}

TEST_F (LoadFixture, HiddenBrowserFollowsTheLoadedPresetAndMatchesNamesInItsFolder)
{
    const auto bass = presetWithGain ("Bass/Low.Z517Preset", 2.0f);
    const auto bassHigh = presetWithGain ("Bass/High.Z517Preset", 5.0f);
    const auto keysLow = presetWithGain ("Keys/Low.Z517Preset", 3.0f);
    browser->rebuildPresetList();
    browser->selectFolderRow (0);
    ASSERT_FALSE (browser->isVisible());

    // Loaded from Bass while the hidden browser shows the root: it follows into Bass first.
    processor.setLoadedPreset (bassHigh.getFullPathName(), "High");
    // Path and name are set directly, as if the load had come from outside the browser; no
    // neighbours are remembered for it.
    browser->loadedPresetName = "High";
    browser->stepLoadedPreset (1);
    EXPECT_EQ (loadedPath(), bass.getFullPathName());

    // The loaded file renamed away: only a same-named preset in its own folder counts.
    processor.setLoadedPreset (
        bass.getParentDirectory().getChildFile ("Renamed.Z517Preset").getFullPathName(), "Low");
    browser->loadedPresetName = "Low";
    // Neighbours are wiped so that the name is the one thing left to find the place by.
    browser->previousNeighbour = browser->nextNeighbour = browser->walkKey = {};
    browser->stepLoadedPreset (
        1); // "Low" of Bass is found, +1 is Keys/Low? no: Bass/Low then next in the walk
    // The walk runs Bass/High, Bass/Low, Keys/Low. Matching in Bass and going one on gives
    // Keys/Low; matching in Keys would have moved past it.
    EXPECT_EQ (loadedPath(), keysLow.getFullPathName());

    // No loaded path: a name match among the rows on screen wins over an earlier one elsewhere.
    processor.clearLoadedPreset();
    browser->loadedPresetName = "Low";
    browser->stepLoadedPreset (-1); // Keys is shown: Keys/Low is the match, -1 is Bass/Low
    // Had the earlier match in Bass been taken, -1 would have led to Bass/High.
    EXPECT_EQ (loadedPath(), bass.getFullPathName());
}

// Goes through a bank with no preset, with one ordinary preset and with just the Default; each
// gets its own message.
TEST_F (LoadFixture, SmallBanksSayWhy)
{
    getDefaultPresetFile().deleteFile();
    browser->rebuildPresetList();
    browser->stepLoadedPreset (1);
    EXPECT_EQ (toasts.joinIntoString ("|"), "The bank has no presets.");
    // The list is not rebuilt after this write, yet the next message changes, so a step looks at
    // the bank anew.
    presetWithGain ("Only.Z517Preset", 1.0f);
    browser->stepLoadedPreset (1);
    EXPECT_EQ (toasts[1], "No other preset in the bank.");
    getBankRoot().getChildFile ("Only.Z517Preset").deleteFile();
    presetWithGain ("Default.Z517Preset", 1.0f);
    browser->stepLoadedPreset (-1);
    EXPECT_EQ (toasts[2], "Only the Default is in the bank.");
}
} // namespace
