/*
 * Checks the browser's small controls on their own, without opening a browser: the look and feel
 * classes that colour, size and draw buttons, the press-and-hold helper, and the key handling of
 * the list, the search field and the panel buttons. Drawing is judged by rendering into an image
 * and reading pixels from it, geometry by the bounds of the path. Mouse, key and timer handlers
 * are called directly, so no test waits out a real hold. The panel button clicks are the
 * exception: they arrive through the message loop, which has to run before they can be counted.
 */
#include "BrowserTestSupport.h"

#include "support/MouseEvents.h"

namespace
{
using browsertests::pixel;

TEST (BrowserLookAndFeel, PaletteColoursAndDerivedScrollBar)
{
    BrowserLAF laf;
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // The thumb works out as 170 x 0.86956525 = 147.83, and 255 - 147.83 = 107.17, cut to 107 =
    // 0x6b. The track is 53 x 0.8 = 42.4, cut to 42 = 0x2a. A new base shade therefore means
    // working these two out again.
    for (auto c : { Case{ juce::TextButton::buttonColourId, 0xff3a3a3a },
                    Case{ juce::TextButton::buttonOnColourId, 0xff454545 },
                    Case{ juce::TextButton::textColourOnId, 0xffe6e6e6 },
                    Case{ juce::ToggleButton::tickColourId, 0xff04c5ed },
                    Case{ juce::TextEditor::highlightColourId, 0x6602637a },
                    Case{ juce::TextEditor::focusedOutlineColourId, 0xff02637a },
                    // Derived, truncating: 255 - (255 - 0x55) x 0.86956525 and 0x35 x 0.8.
                    Case{ juce::ScrollBar::thumbColourId, 0xff6b6b6b },
                    Case{ juce::ScrollBar::trackColourId, 0xff2a2a2a },
                    Case{ juce::ListBox::backgroundColourId, 0xff353535 } })
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST (BrowserLookAndFeel, FontsGrowWithoutCaps)
{
    BrowserLAF laf;
    juce::TextButton button ("SAVE");
    // The font is 0.6 of the button height: 40 x 0.6 = 24.
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 40).getHeight(), 24.0f); // V4 would stop at 16

    // A 30-pixel toggle: font 22.5, tick box 24.75 at x 4.
    juce::ToggleButton toggle ("Bypass");
    // 22.5 is 0.75 of the height and 24.75 is 1.1 of that font, so both expected columns move when
    // this height changes.
    toggle.setSize (200, 30);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setLookAndFeel (&laf);
    const auto image = toggle.createComponentSnapshot (toggle.getLocalBounds());
    toggle.setLookAndFeel (nullptr);
    // The tick box spans x 4 .. 28.75: its outline is drawn there, not past it.
    auto columnHasInk = [&image] (int x)
    {
        // A pixel counts as ink above about a quarter of full alpha, which leaves out faint
        // antialiasing next to the outline.
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0x40)
                return true;
        return false;
    };
    EXPECT_FALSE (columnHasInk (1));
    EXPECT_TRUE (columnHasInk (5));
    EXPECT_TRUE (columnHasInk (27));
}

TEST (BrowserLookAndFeel, StarGeometry)
{
    // The radius 8.64 is 0.36 of the shorter side, 24.
    const auto star = GlyphFitLAF::starPath (24.0f, 40.0f);
    const auto bounds = star.getBounds();
    // R = 8.64 around (12, 20): the top tip at y 11.36, the lower tips at 20 + R sin 54 degrees.
    EXPECT_NEAR (bounds.getY(), 20.0f - 8.64f, 1e-3f);
    // 8.64 x 0.809 = 6.99, so the lower tips end near y 26.99 and the star reaches further up than
    // down.
    EXPECT_NEAR (bounds.getBottom(), 20.0f + 8.64f * std::sin (juce::degreesToRadians (54.0f)), 1e-3f);
    EXPECT_NEAR (bounds.getCentreX(), 12.0f, 1e-3f);
    // The widest points are the two side tips, 18 degrees above the horizontal: 2 x 8.64 x 0.951 =
    // 16.43.
    EXPECT_NEAR (bounds.getWidth(), 2.0f * 8.64f * std::cos (juce::degreesToRadians (18.0f)), 1e-3f);
    // The inner radius 0.42 R: the centre is inside, a point just past the inner corner on the axis is not.
    EXPECT_TRUE (star.contains (12.0f, 20.0f));
    // The inner corner lies at y 23.6288 and the probe at 23.6788, close enough to catch a
    // slightly larger inner radius.
    EXPECT_FALSE (star.contains (12.0f, 20.0f + 3.6288f + 0.05f));

    juce::TextButton button;
    button.setSize (24, 40);
    GlyphFitLAF laf;
    button.setLookAndFeel (&laf);
    // Three different colours let the centre pixel tell the off glyph, the on glyph and the button
    // background apart.
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe6e6e6));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff02637a));
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000000));
    // Takes a new snapshot on each call, so it sees the toggle state of that moment.
    auto centreColour = [&button]
    { return button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (12, 20).getARGB(); };
    EXPECT_EQ (centreColour(), 0xffe6e6e6u);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreColour(), 0xff02637au);
    // The look and feel is declared after the button and so is destroyed first; the button has to
    // let go of it before that.
    button.setLookAndFeel (nullptr);
}

TEST (BrowserLookAndFeel, EdgeButtonsFilledAndOutlined)
{
    struct Case
    {
        bool filled, over, down;
        juce::uint32 centre;
    };
    const juce::Colour base (0xff04c5ed);
    // Pressed is 0.8 of each channel, truncated: 197 x 0.8 = 157.6 gives 157 = 0x9d. Hovering
    // moves the channels towards 255 instead. Without a fill the centre keeps the black painted
    // beforehand.
    for (auto c : { Case{ true, false, false, 0xff04c5ed }, Case{ true, false, true, 0xff039dbd },
                    Case{ true, true, false, 0xff1ecbee }, Case{ false, false, false, 0xff000000 } })
    {
        juce::Image image (juce::Image::ARGB, 90, 24, true);
        {
            // The Graphics goes out of scope before the pixel is read, so its drawing is finished
            // by then.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            EdgeButtonLAF::drawBox (g, { 0.0f, 0.0f, 90.0f, 24.0f }, base, juce::Colour (0xff282828),
                                    c.filled, c.over, c.down, false);
        }
        EXPECT_EQ (pixel (image, 45, 12), c.centre) << c.filled << c.over << c.down;
    }
}

//======================================================================================================
struct HoldFixture : ::testing::Test
{
    // Nothing registers the helper with the list; the tests hand it events themselves, and the
    // callback records how often a hold fired and with which button.
    HoldFixture()
    {
        list.setBounds (0, 0, 200, 300);
        hold.onHold = [this] (const juce::MouseEvent& e)
        {
            ++holds;
            lastRight = e.mods.isRightButtonDown();
        };
    }

    void press (juce::Component& on, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        hold.mouseDown (testsupport::mouseEventAt (on, { 50.0f, 50.0f }, mods));
    }

    void dragTo (float x, float y)
    {
        // The drag passes along the point where press() went down, since the drift is measured
        // from there and not from the previous drag.
        hold.mouseDrag (testsupport::mouseEventAt (list, { x, y }, juce::ModifierKeys::leftButtonModifier, 1,
                                                   true, { 50.0f, 50.0f }));
    }

    juce::ListBox list;
    HoldToMenu hold;
    int holds = 0;
    bool lastRight = false;
};

TEST_F (HoldFixture, HeldStillForASecondResendsAsRightPress)
{
    press (list);
    EXPECT_TRUE (hold.armed);
    EXPECT_EQ (hold.getTimerInterval(), 1000); // a release before then (999 ms) disarms first
    dragTo (56.0f, 50.0f);                     // 6 pixels: still armed
    EXPECT_TRUE (hold.armed);
    // Called by hand in place of the running timer, so the hold fires at once.
    hold.timerCallback();
    EXPECT_EQ (holds, 1);
    EXPECT_TRUE (lastRight);
    EXPECT_TRUE (hold.fired);
    EXPECT_FALSE (hold.armed);
    // The time of the original press is kept, matching the stored press event.
    EXPECT_EQ (hold.heldPressTime, hold.storedPress->mouseDownTime);
}

TEST_F (HoldFixture, DriftReleaseRightButtonAndScrollBarCancel)
{
    press (list);
    dragTo (57.0f, 50.0f); // 7 pixels
    hold.timerCallback();
    EXPECT_EQ (holds, 0);

    // A new press arms again after a cancelled one; cancelling lasts for that press alone.
    press (list);
    dragTo (54.0f, 54.6f); // 6.2 rounds to 6
    EXPECT_TRUE (hold.armed);
    hold.mouseUp (testsupport::mouseEventAt (list, { 54.0f, 54.0f }));
    hold.timerCallback();
    EXPECT_EQ (holds, 0);

    press (list, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (hold.armed);
    // The left button alone arms a hold; with the right one also down it does not count.
    press (list, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier |
                                     juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (hold.armed);

    juce::ScrollBar bar (true);
    juce::Component thumbChild;
    bar.addAndMakeVisible (thumbChild);
    // The press lands on a child of the scroll bar, not on the bar itself, so the check has to
    // look up through the parents.
    press (thumbChild);
    EXPECT_FALSE (hold.armed);
    EXPECT_FALSE (hold.fired);
}

//======================================================================================================
struct RowsModel : juce::ListBoxModel
{
    int getNumRows() override { return 5; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

TEST (BrowserListBoxKeys, ReportsOnlyChangedRowsAndAsksOwnerFirst)
{
    RowsModel model;
    BrowserListBox list ("files", &model);
    list.setBounds (0, 0, 100, 200);
    list.updateContent();
    std::vector<int> reported;
    list.onKeySelection = [&] (int row) { reported.push_back (row); };
    // Selecting from code is not reported: the list checked below starts with the 1 from the Down
    // key.
    list.selectRow (0);

    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::homeKey))); // already there: no report
    EXPECT_EQ (reported, (std::vector<int>{ 1, 0 }));
    // A key the list does not use comes back as false and stays available to others.
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('x')));

    // Once the owner's handler claims the key, the list does not act on it: the row stays 0 and no
    // report is added.
    list.onKey = [] (const juce::KeyPress&) { return true; };
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (list.getSelectedRow(), 0);
    EXPECT_EQ (reported.size(), 2u);

    SearchEditor search;
    search.onKey = [] (const juce::KeyPress& k) { return k.isKeyCode (juce::KeyPress::returnKey); };
    EXPECT_TRUE (search.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST (PanelKeyButtonKeys, AnswersSpaceOnly)
{
    PanelKeyButton<juce::TextButton> button ("CANCEL");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Return and Escape are refused so that the panel around the button can act on them; a plain
    // JUCE button would take Return as a click.
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The click is posted as a message, so onClick runs only once the loop is dispatched.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);

    button.setEnabled (false);
    // A disabled button still uses up the space key but does not click.
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);

    PanelKeyButton<juce::ToggleButton> toggle ("x");
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}
} // namespace
