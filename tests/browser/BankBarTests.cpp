/*
 * Puts the preset bar through its layout, clicks, painting and check for a vanished file. The
 * tests size the bar, hand it mouse presses and run its timer callback directly, so no step waits
 * for the message loop. Presses on the arrows and on the name come back through callbacks into
 * counters of the fixture. After a change on disk the timer callback has to run before the deleted
 * mark is read, because that is where the bar looks at the file again.
 */
#include "BrowserTestSupport.h"

#include "browser/KVBankBar.h"
#include "support/MouseEvents.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::pixel;
using browsertests::writeSnapshot;
using R = juce::Rectangle<int>;

// The bar belongs to the derived fixture, so it is destroyed before the processor and the browser
// it was given, which live in the base.
struct BarFixture : BrowserFixture
{
    BarFixture()
    {
        bar = std::make_unique<KVBankBar> (processor, browser.get());
        bar->setSize (203, 19);
        bar->onStepPreset = [this] (int delta) { steps.push_back (delta); };
        bar->onToggleBrowser = [this] { ++toggles; };
    }

    void click (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        bar->mouseDown (testsupport::mouseEventAt (*bar, p.toFloat(), mods));
    }

    std::unique_ptr<KVBankBar> bar;
    std::vector<int> steps;
    int toggles = 0;
};

// The name field keeps a gap beside each arrow: 203 - 2 * (18 + 2) = 163, and at double size 406 -
// 2 * (36 + 4) = 326.
TEST_F (BarFixture, BoundsAtBothSizesAndNarrow)
{
    EXPECT_EQ (bar->leftArrowBounds, R (0, 0, 18, 19));
    EXPECT_EQ (bar->rightArrowBounds, R (185, 0, 18, 19));
    EXPECT_EQ (bar->nameBounds, R (20, 0, 163, 19));
    bar->setSize (406, 38);
    EXPECT_EQ (bar->leftArrowBounds, R (0, 0, 36, 38));
    EXPECT_EQ (bar->rightArrowBounds, R (370, 0, 36, 38));
    EXPECT_EQ (bar->nameBounds, R (40, 0, 326, 38));
    // The left arrow takes its full 18 first, the right one gets the remaining 25 - 18 = 7, and
    // nothing is left for the name.
    bar->setSize (25, 19); // narrower than two arrows
    EXPECT_EQ (bar->leftArrowBounds, R (0, 0, 18, 19));
    EXPECT_EQ (bar->rightArrowBounds, R (18, 0, 7, 19));
    EXPECT_EQ (bar->nameBounds.getWidth(), 0);
    bar->setSize (0, 0);
    // No expectation follows: painting a bar of size zero only has to return.
    bar->createComponentSnapshot ({ 0, 0, 1, 1 });
}

TEST_F (BarFixture, ClicksByAreaAndButton)
{
    const auto right = juce::ModifierKeys::rightButtonModifier;
    click ({ 5, 9 });
    click ({ 190, 9 }, right); // the arrows answer any button
    click ({ 100, 9 });
    click ({ 100, 9 }, right); // a right click on the name does nothing
    EXPECT_EQ (steps, (std::vector<int>{ -1, 1 }));
    EXPECT_EQ (toggles, 1);
    // Calling an empty std::function throws, so the bar has to test the callback before using it.
    bar->onStepPreset = nullptr;
    click ({ 5, 9 }); // no callback: nothing
    EXPECT_FALSE (bar->getMouseClickGrabsKeyboardFocus());
}

TEST_F (BarFixture, MarksADeletedLoadedPresetWithinATick)
{
    const auto file = writePreset ("Bar.Z517Preset");
    EXPECT_TRUE (bar->isTimerRunning());
    EXPECT_EQ (bar->getTimerInterval(), 1000);
    EXPECT_FALSE (bar->fileGone); // "INIT", nothing loaded, no rescue slot

    processor.setLoadedPreset (file.getFullPathName(), "Bar");
    bar->timerCallback();
    EXPECT_FALSE (bar->fileGone);
    file.deleteFile();
    bar->timerCallback();
    EXPECT_TRUE (bar->fileGone);
    writePreset ("Bar.Z517Preset");
    bar->timerCallback();
    EXPECT_FALSE (bar->fileGone);
    file.deleteFile();
    // A plain exists() would be true for this folder, so the check has to ask for a file.
    file.createDirectory(); // a folder in its place counts as gone
    bar->timerCallback();
    EXPECT_TRUE (bar->fileGone);
    file.deleteRecursively();

    // Deleted from the browser: path cleared, rescue slot set for the loaded name.
    processor.clearLoadedPreset();
    // With the loaded path cleared, the rescue slot is what still tells the bar which file to look
    // for.
    processor.setRescueSlot (file.getFullPathName(), processor.getLoadedPresetName());
    bar->timerCallback();
    EXPECT_TRUE (bar->fileGone);
    writePreset ("Bar.Z517Preset"); // restored from the trash to the same path
    bar->timerCallback();
    EXPECT_FALSE (bar->fileGone);
}

TEST_F (BarFixture, PaintsArrowsDotAndName)
{
    bar->setSize (406, 38);
    bar->setPresetName ("Warm Pad");
    auto image = bar->createComponentSnapshot (bar->getLocalBounds());
    // The drawing scales with u, a 21st of the height, here about 1.81 pixels. The dot is then 6u
    // = 10.86 wide and starts 3u above the middle line at 19.
    const auto u = 38.0f / 21.0f;
    EXPECT_EQ (pixel (image, 18, 19), 0xffe6e6e6u); // the left triangle around the arrow's centre
    EXPECT_EQ (pixel (image, 18, 6), 0xff3a3a3au);  // the arrow's button body
    EXPECT_EQ (pixel (image, 50, 6), 0xff0a0a0au);  // the name field
    EXPECT_TRUE (bar->modifiedDotBounds().isEmpty());

    bar->setModified (true);
    const auto dot = bar->modifiedDotBounds();
    image = bar->createComponentSnapshot (bar->getLocalBounds());
    EXPECT_EQ (pixel (image, juce::roundToInt (dot.getCentreX()), juce::roundToInt (dot.getCentreY())),
               0xff02637au);
    EXPECT_NEAR (dot.getWidth(), 6.0f * u, 1e-4f);
    EXPECT_NEAR (dot.getY(), 19.0f - 3.0f * u, 1e-4f);

    // A short name: the dot 5u left of the centred text; a long one: 6u from the field's left edge.
    const auto area = bar->textArea();
    const auto tw = bar->nameFont().getStringWidthFloat ("Warm Pad");
    // The 11u are the gap of 5u plus the dot's own width of 6u, as getX gives its left edge.
    EXPECT_NEAR (dot.getX(), (float)(area.getX() + area.getWidth() / 2) - tw / 2.0f - 11.0f * u, 1e-3f);
    bar->setPresetName (juce::String::repeatedString ("Very long preset name ", 6));
    EXPECT_NEAR (bar->modifiedDotBounds().getX(), (float)bar->nameBounds.getX() + 6.0f * u, 1e-4f);
}

TEST_F (BarFixture, Snapshots)
{
    const auto file = writePreset ("Snap.Z517Preset");
    processor.setLoadedPreset (file.getFullPathName(), "Snap");
    for (auto size : { juce::Point<int> (203, 19), juce::Point<int> (406, 38) })
    {
        bar->setSize (size.x, size.y);
        const auto tag = juce::String (size.x);
        bar->setPresetName ("Warm Pad");
        bar->setModified (false);
        // In the second round the mark still stands from the deleted state; this tick clears it,
        // now that the file is back.
        bar->timerCallback();
        writeSnapshot (*bar, "bar-plain-" + tag, 2.0f);
        bar->setModified (true);
        writeSnapshot (*bar, "bar-modified-" + tag, 2.0f);
        file.deleteFile();
        bar->timerCallback();
        writeSnapshot (*bar, "bar-deleted-" + tag, 2.0f);
        writePreset ("Snap.Z517Preset");
    }
}
} // namespace
