/*
 * Checks the sentences the preset browser shows in its bottom strip, in the save panel's help and
 * for the point under the pointer. Messages, hover text and search state are put straight into the
 * browser's fields, and the tests then compare the text its methods build from them. Time comes
 * from the fixture's clock or from file modification times, so expiry and cache reuse are tested
 * without waiting. HoverFixture adds one preset on disk, which lets the hover tests tell apart
 * text from the bank index, from the cache and from the file.
 */
#include "BrowserTestSupport.h"

#include "platform/FileServices.h"
#include "support/MouseEvents.h"

namespace
{
using browsertests::BrowserFixture;

// A middle dot with two spaces on each side. CharPointer_UTF8 is needed because the two escaped
// bytes are one UTF-8 character, which juce::String would not decode from a plain char literal.
const juce::String dot (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

TEST_F (BrowserFixture, HiddenBrowserHandsMessagesToTheToast)
{
    browser->showStatus ("Moved or vanished; nothing loaded.");
    EXPECT_EQ (toasts, juce::StringArray ("Moved or vanished; nothing loaded."));
    EXPECT_TRUE (browser->statusText.isEmpty());
    // A message already handed to the toast must not turn up in the strip when the browser opens
    // later.
    open();
    EXPECT_NE (browser->stripText(), "Moved or vanished; nothing loaded.");

    browser->setOpen (false);
    browser->onMessage = nullptr;
    browser->showStatus ("lost"); // no toast set: dropped silently
    // Still 1: the count includes the first message, so an unchanged size shows that "lost" was
    // not added.
    EXPECT_EQ (toasts.size(), 1);
}

// Each step sets a stronger source while the weaker ones stay set, so the order from weakest to
// strongest is default help, infoLine, hoverText, status message.
TEST_F (BrowserFixture, StripPrecedence)
{
    open();
    EXPECT_EQ (browser->stripText(),
               "hover a preset to read what it does. Click loads; double-click loads and closes.");
    browser->infoLine = "info";
    EXPECT_EQ (browser->stripText(), "info");
    browser->hoverText = "hover";
    EXPECT_EQ (browser->stripText(), "hover");
    browser->showStatus ("status");
    EXPECT_EQ (browser->stripText(), "status");
    // Only the deadline changes, and hoverText was never cleared, so the hover line shows through
    // again.
    browser->statusUntil = 0; // expired
    EXPECT_EQ (browser->stripText(), "hover");
}

TEST_F (BrowserFixture, StatusWhileSavePanelShowsIsItsHelpForFourSeconds)
{
    open();
    browser->resetSavePanel();
    browser->openSavePanelForSaveAs ([] {});
    browser->showStatus ("Name is empty");
    EXPECT_EQ (browser->savePanel.helpText, "Name is empty");
    EXPECT_EQ (browser->panelMessageUntil, clock.now() + 4000);
    // The deadline itself still counts as showing: at exactly 4000 ms the help stays, and at 4001
    // ms it is cleared and panelMessageUntil goes back to 0.
    clock.advance (4000);
    browser->updatePanelHelp();
    EXPECT_EQ (browser->savePanel.helpText, "Name is empty");
    clock.advance (1);
    browser->updatePanelHelp(); // the pointer is over no field
    EXPECT_TRUE (browser->savePanel.helpText.isEmpty());
    EXPECT_EQ (browser->panelMessageUntil, 0u);

    // Once the panel is hidden, the next tick clears what is left.
    browser->showStatus ("again");
    // The clock does not move between the message and the tick, so the clearing comes from the
    // panel being hidden and not from the four seconds running out.
    browser->closeSavePanel();
    browser->timerCallback();
    EXPECT_TRUE (browser->savePanel.helpText.isEmpty());
    EXPECT_EQ (browser->panelMessageUntil, 0u);
}

TEST_F (BrowserFixture, SearchSentences)
{
    open();
    browser->viewMode = KVBankBrowser::search;
    // The blanks around the words check trimming: every expected sentence quotes "warm pad"
    // without them.
    browser->searchBox.setText ("  warm pad ", false);

    // Builds an index whose entries are blank, because the sentences use only the number of
    // entries and the unread count.
    auto index = [] (int entries, int unread)
    {
        auto made = std::make_shared<BankIndex>();
        made->entries.resize ((size_t)entries);
        made->unreadCount = unread;
        return BankIndexPtr (made);
    };
    struct Case
    {
        BankIndexPtr index;
        int matches;
        bool star;
        const char* expected;
    };
    // A null index means the first pass is not finished. With no matches, unread presets make the
    // answer provisional ("no match yet", 7 of 40), while zero unread makes it final. The last two
    // cases sit on either side of the display limit: 500 matches are reported in full, 501 as "the
    // first 500 of 501".
    const std::vector<Case> cases{
        { nullptr, 0, false,
          "still reading the bank - \"warm pad\" will be answered as soon as the first pass finishes." },
        { index (40, 7), 0, false, "no match yet for \"warm pad\" - still reading 7 of 40 presets." },
        { index (40, 0), 0, false,
          "nothing matches \"warm pad\". Descriptions and tags are searched too; type #tag to search tags "
          "only." },
        { index (40, 0), 0, true,
          "nothing matches \"warm pad\". Descriptions and tags are searched too; type #tag to search tags "
          "only. The "
          "star is lit, so only favorites were considered." },
        { index (40, 0), 1, false,
          "1 match for \"warm pad\" - the folder each one lives in is on the right." },
        { index (40, 3), 2, false,
          "2 matches for \"warm pad\" - the folder each one lives in is on the right. Still reading 3 "
          "presets." },
        { index (4000, 0), 500, false,
          "500 matches for \"warm pad\" - the folder each one lives in is on the right." },
        { index (4000, 0), 501, false, "showing the first 500 of 501 matches - type another word." },
    };
    for (const auto& c : cases)
    {
        // All three inputs are set on every pass, so no case inherits a value from the one before.
        browser->bankIndex = c.index;
        browser->matchCount = c.matches;
        browser->favoritesOnly = c.star;
        EXPECT_EQ (browser->searchStatusText(), juce::String (c.expected));
    }
}

TEST_F (BrowserFixture, NamesLeftOutOfTheListsAreNamedInTheStrip)
{
    open();
    browser->viewMode = KVBankBrowser::folder;
    auto made = std::make_shared<BankIndex>();
    browser->bankIndex = made;
    EXPECT_TRUE (browser->searchStatusText().startsWith ("hover a preset"));
    // The browser shares this index object, so the changed count is seen without assigning
    // bankIndex again.
    made->unusableNames = 1;
    EXPECT_EQ (browser->searchStatusText(),
               "1 item in the bank has a name that is not valid text and is not listed: rename it in your "
               "file manager.");
}

// Each part that exists brings its own leading separator, because the line is appended to the
// preset's name, as in "Hover" + dot + "Soft.". The "(no description)" note follows two spaces and
// has no dot.
TEST_F (BrowserFixture, DescribePresetLine)
{
    EXPECT_EQ (KVBankBrowser::describePresetLine ({}, {}), "  (no description)");
    EXPECT_EQ (KVBankBrowser::describePresetLine ({ "warm", "pad" }, {}),
               dot + "warm, pad  (no description)");
    EXPECT_EQ (KVBankBrowser::describePresetLine ({ "warm", "pad" }, "Soft."),
               dot + "warm, pad" + dot + "Soft.");
    EXPECT_EQ (KVBankBrowser::describePresetLine ({}, "Soft."), dot + "Soft.");
}

struct HoverFixture : BrowserFixture
{
    HoverFixture()
    {
        // The file has to exist before rebuildPresetList, or it would get no row. It ends up in
        // row 1, after Default.
        file = writePreset ("Hover.Z517Preset", "from the file", { "warm" });
        browser->rebuildPresetList();
        open();
    }

    // Gives a point in the browser's coordinates, 40 pixels into the list and 5 below the row's
    // top edge. With rows 20 pixels high, row 1 would be 25 below the list's top. This assumes an
    // unscrolled list, and the row need not exist: row 5 is used for the empty area.
    juce::Point<int> overRow (int row) const
    {
        return browser->presetList.getPosition() +
               juce::Point<int> (40, row * browser->presetList.getRowHeight() + 5);
    }

    juce::String hoverRow0() { return browser->hoverTextAt (overRow (0)); }

    // Changes the content but puts the old modification time back, so only a real read of the file
    // could notice. No tags are passed, so "warm" disappears from the line. The return type must
    // be void because ASSERT_TRUE returns from the function on failure.
    void rewriteKeepingTime (const juce::String& note)
    {
        const auto time = platform::modificationTimeMs (file);
        writePreset ("Hover.Z517Preset", note);
        ASSERT_TRUE (platform::setModificationTimeMs (file, time));
    }

    juce::File file;
};

TEST_F (HoverFixture, IndexAnswersForUnchangedReadEntries)
{
    ASSERT_EQ (browser->presetPaths.size(), 2); // Default and Hover
    ASSERT_EQ (browser->presetPaths[1], file.getFullPathName());
    auto index = std::make_shared<BankIndex>();
    BankIndex::Entry entry;
    entry.path = file.getFullPathName();
    // The entry is trusted only while this equals the file's own time and metadataRead is set; the
    // steps below break one condition at a time.
    entry.modTime = (int64_t)platform::modificationTimeMs (file);
    entry.description = "from the index";
    entry.metadataRead = true;
    entry.readable = true;
    index->entries.push_back (entry);
    index->entryByPath[entry.path] = 0;
    browser->bankIndex = index;

    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "from the index");
    // An answer from the index leaves the cache empty.
    EXPECT_TRUE (browser->hoverCache.empty());

    index->entries[0].readable = false;
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover  (unreadable preset)");

    // A stale or unread entry falls back to the file.
    index->entries[0].modTime -= 1;
    // The entry is still marked unreadable here, so a proper description shows that the entry was
    // passed over altogether.
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "warm" + dot + "from the file");
    index->entries[0].modTime += 1;
    index->entries[0].metadataRead = false;
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "warm" + dot + "from the file");
}

TEST_F (HoverFixture, FileIsReadAgainOnlyWhenItsTimeChanged)
{
    const auto path = browser->presetPaths[1];
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "warm" + dot + "from the file");
    rewriteKeepingTime ("rewritten");
    // Same time: the cached line, no read.
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "warm" + dot + "from the file");
    ASSERT_TRUE (platform::setModificationTimeMs (file, platform::modificationTimeMs (file) + 5000));
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "rewritten");
    // The new text replaced the old one under the same path; a second entry would mean stale lines
    // pile up.
    EXPECT_EQ (browser->hoverCache.size(), 1u);

    // Unreadable bytes are cached too, until the time changes.
    file.replaceWithText ("not a preset");
    // The time set above lies five seconds ahead, so this write gives the file a different time
    // and forces a new read.
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover  (unreadable preset)");
    EXPECT_EQ (browser->hoverCache[path].second, "  (unreadable preset)");

    // Below the last row: no preset line, the list's help.
    EXPECT_EQ (browser->hoverTextAt (overRow (5)), "Click to load; double-click to load and close. Click the "
                                                   "star to add a favorite. Right-click for more.");
}

TEST_F (HoverFixture, TooltipSwitchSilencesControlHelpOnly)
{
    const auto overSave = browser->saveAsButton.getBounds().getCentre();
    EXPECT_EQ (browser->hoverTextAt (overSave), "Names a new preset.");
    // The delete button's help depends on what was clicked last, here a folder.
    browser->folderClickedLast = true;
    EXPECT_EQ (browser->hoverTextAt (browser->deleteButton.getBounds().getCentre()),
               "Moves the selected folder and everything in it to the Trash.");
    browser->viewMode = KVBankBrowser::favorites;
    EXPECT_EQ (browser->hoverTextAt (overRow (5)),
               "Starred presets from across the bank. Click a preset's star to unstar it.");
    EXPECT_TRUE (browser->hoverTextAt ({ 3, 3 }).isEmpty());

    // With the gate closed the button's help is gone, but preset lines are content, not tooltips,
    // and still appear.
    tooltipGate() = [] { return false; };
    EXPECT_TRUE (browser->hoverTextAt (overSave).isEmpty());
    EXPECT_EQ (browser->hoverTextAt (overRow (1)), "Hover" + dot + "warm" + dot + "from the file");
}

TEST_F (HoverFixture, HoverTickRepaintsOnlyOnChange)
{
    // A marker that the recomputed text must replace. The pointer's position is not fixed, so the
    // test compares two successive results instead of expecting a certain sentence.
    browser->hoverText = "x";
    browser->updateHoverHelp(); // the pointer rests somewhere: the text is recomputed
    const auto first = browser->hoverText;
    EXPECT_NE (first, "x");
    browser->updateHoverHelp();
    EXPECT_EQ (browser->hoverText, first);
}

TEST_F (HoverFixture, InfoLineRenamesOnlyForAnUndraggedPressOnTheStrip)
{
    browser->presetList.selectRow (1);
    browser->hoverText.clear();
    const auto onStrip = browser->statusStripBounds().getCentre().toFloat();
    ASSERT_TRUE (browser->isOverClickableInfo (onStrip.toInt()));

    // Uses folderClickedLast as a probe: it is set before the press, and finding it cleared after
    // the release means a rename began. Press and release take separate components, because a
    // gesture may start in the list and end on the strip.
    auto pressAndRelease = [this] (juce::Component& downOn, juce::Point<float> down, juce::Component& upOn,
                                   juce::Point<float> up, bool dragged)
    {
        browser->folderClickedLast = true;
        browser->mouseDown (testsupport::mouseEventAt (downOn, down));
        browser->mouseUp (testsupport::mouseEventAt (upOn, up, {}, 1, dragged, down));
        return !browser->folderClickedLast; // the rename starts by clearing it
    };
    EXPECT_TRUE (pressAndRelease (*browser, onStrip, *browser, onStrip, false));
    EXPECT_FALSE (pressAndRelease (*browser, onStrip, *browser, onStrip, true));
    // A row dragged out of the list and released over the strip: the browser hears the list's release.
    const auto inList = juce::Point<float> (40.0f, 30.0f);
    // Mouse positions are relative to the component that gets the event, so the list's offset is
    // subtracted to name the same spot on the strip.
    const auto stripInList = onStrip - browser->presetList.getPosition().toFloat();
    EXPECT_FALSE (pressAndRelease (browser->presetList, inList, browser->presetList, stripInList, true));
    // Even an undragged release on the strip does not count when the press began in the list.
    EXPECT_FALSE (pressAndRelease (browser->presetList, inList, *browser, onStrip, false));

    // Hover text, a message, an open panel or no selection make the strip inert.
    browser->hoverText = "hover";
    EXPECT_FALSE (browser->isOverClickableInfo (onStrip.toInt()));
    browser->hoverText.clear();
    browser->showStatus ("message");
    EXPECT_FALSE (browser->isOverClickableInfo (onStrip.toInt()));
    // Each blocker is removed before the next is tried, so every refusal has a single cause.
    browser->statusUntil = 0;
    browser->warningPanel.setVisible (true);
    EXPECT_FALSE (browser->isOverClickableInfo (onStrip.toInt()));
    browser->warningPanel.setVisible (false);
    browser->presetList.deselectAllRows();
    EXPECT_FALSE (browser->isOverClickableInfo (onStrip.toInt()));
}
} // namespace
