/*
 * Renders the browser and each of its panels to image files for looking at; nothing here compares
 * the pictures. The fixture fills a small bank, opens the browser and selects a row, and snap then
 * captures whatever state the test has set up. The states follow one another on a single browser,
 * so each step has to clear the last one's panel, status and hover text.
 */
#include "BrowserTestSupport.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::writeSnapshot;

struct SnapshotFixture : BrowserFixture
{
    SnapshotFixture()
    {
        writePreset ("Warm Pad.Z517Preset", "Soft low end, wide top. Good on strings.", { "warm", "pad" });
        writePreset ("Bright Vocal.Z517Preset", "Air above 10 kHz, a gentle low cut.", { "vocal" });
        writePreset ("Drum Bus.Z517Preset");
        writePreset ("Drums/Kick Punch.Z517Preset", "Tight kick.");
        writePreset ("Drums/Snare Crack.Z517Preset");
        writePreset ("Mix/Master Glue.Z517Preset");
        open();
        browser->presetList.selectRow (1);
        browser->showInfoLine (1);
    }

    // Writes three images per name: 720 wide at scales 1 and 2, and 1440 wide at scale 1 only. For
    // "browser" that gives browser-720-x1, browser-720-x2 and browser-1440-x1. The small size is
    // restored at the end for the next state.
    void snap (const juce::String& name)
    {
        for (auto size : { juce::Point<int> (720, 368), juce::Point<int> (1440, 736) })
        {
            browser->setSize (size.x, size.y);
            for (auto scale : { 1.0f, 2.0f })
                if (size.x == 720 || scale == 1.0f)
                    writeSnapshot (*browser,
                                   name + "-" + juce::String (size.x) + "-x" + juce::String ((int)scale),
                                   scale);
        }
        browser->setSize (720, 368);
    }
};

TEST_F (SnapshotFixture, WritesBrowserAndPanelSnapshots)
{
    snap ("browser");

    browser->hoverText =
        "Warm Pad" + KVBankBrowser::describePresetLine ({ "warm", "pad" }, "Soft low end, wide top.");
    browser->showStatus ("Saved Warm Pad");
    snap ("browser-status");
    // Ends the message at once, so that it does not show in later pictures.
    browser->statusUntil = 0;
    browser->hoverText.clear();

    browser->resetSavePanel();
    browser->openSavePanelForSave (browser->presetPaths[1], [] {});
    browser->showStatus (
        "Changed on disk since you loaded it (another instance, or Explorer). Reload it, or use SAVE AS.");
    snap ("panel-save");

    browser->resetSavePanel();
    browser->timerCallback(); // the tick after a panel closes clears its help
    browser->openSavePanelForSaveAs ([] {});
    snap ("panel-saveas");

    browser->resetSavePanel();
    browser->timerCallback();
    browser->openSavePanelForMetadata (browser->presetPaths[3], [] {});
    snap ("panel-metadata");

    browser->resetSavePanel();
    browser->timerCallback();
    browser->openSavePanelForNewFolder ([] {});
    snap ("panel-newfolder");

    browser->askToConfirm (
        "Move \"Drums\" and everything in it to the Trash?\n\n2 presets and 0 other files go with it.",
        [] {});
    snap ("panel-warning");

    EXPECT_TRUE (browser->warningPanel.isVisible());
}
} // namespace
