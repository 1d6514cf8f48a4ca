/*
 * Drives a real PluginEditor on a real PluginProcessor and checks window size, child layout, hover
 * help, toasts, the A/B slots, page switching and session restore. Most cases need no desktop: the
 * fixture stores session extras, fakes the display area, lays the editor out and then steps its
 * numbered timers by hand, so nothing depends on the clock. A triggered button click is posted as
 * a message, so its effect can be read only after a short run of the message loop. The global UI
 * settings are shared by the whole process and are restored after each fixture test. One case
 * opens a real window and moves the pointer; several write pictures for inspection.
 */
#include "editor/PluginEditor.h"
#include "editor/TransitionComponent.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "support/Desktop.h"
#include "support/MouseEvents.h"
#include "support/Snapshots.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// The fixture passes this tag with every extra it stores or reads. The restored-session test
// writes XML elements of the same name by hand, so the two spellings have to stay equal.
const juce::String extraTag{ "EXTRA" };

struct EditorFixture : ::testing::Test
{
    // Declared before the editor, so member destruction alone would also remove the editor first.
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginEditor> editor;

    // The editor was built on *processor and has to go before it. Without the last call, a
    // switched tooltip or analyser setting would leak into whichever test runs next.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        GlobalUiSettings::restoreDefaults();
    }

    // Takes the id first, while setStoredExtra wants the value first.
    void setExtra (const juce::String& id, const juce::var& value) { processor->setStoredExtra (value, id, extraTag); }
    int extra (const juce::String& id) const
    {
        // The value goes through text, and text that does not start with a number reads as 0. A
        // result of 0 therefore does not tell a stored zero from an empty value.
        return processor->getStoredExtraValue (id, extraTag).toString().getIntValue();
    }

    // The override can be set only on a finished editor, so the constructor's own layout runs
    // without it and applyLayout repeats the work on the fake display. Extras meant for the
    // constructor must be stored before this call. The assignment builds the new editor before it
    // destroys an old one, so a test that wants the first one gone must reset it beforehand.
    PluginEditor& open (juce::Rectangle<int> display = { 0, 0, 2560, 1440 })
    {
        editor = std::make_unique<PluginEditor> (*processor);
        editor->displayAreaOverride = [display] { return display; };
        editor->applyLayout (false);
        return *editor;
    }
};

// One editor passes through all rows, so a row also shows that no bounds are left over from the
// size before it.
TEST_F (EditorFixture, ChildBoundsTable)
{
    auto& e = open ({ 0, 0, 3840, 2160 });
    struct Case
    {
        int width, height;
        bool analyser;
        juce::Rectangle<int> controlPage, menu, abCopy, ab, hpfPos, analyserButton, curve, bar, browser;
    };
    // The first two rows differ only in window width: the curve starts at x 372, which is the
    // right edge of the compact window, so the closed panel is laid out but cut off. The last row
    // is at scale 2, yet 3 becomes 7 and 304 becomes 609, so its numbers cannot be made by
    // doubling the first row.
    const std::vector<Case> cases{
        { 372, 689, false, { 0, 0, 372, 689 }, { 342, 3, 23, 19 }, { 304, 3, 28, 19 }, { 262, 3, 40, 19 },
          { 84, 395, 28, 42 }, { 346, 303, 13, 41 }, { 372, 0, 720, 689 }, { 55, 3, 203, 19 },
          { 55, 23, 720, 368 } },
        { 1092, 689, true, { 0, 0, 372, 689 }, { 342, 3, 23, 19 }, { 304, 3, 28, 19 }, { 262, 3, 40, 19 },
          { 84, 395, 28, 42 }, { 346, 303, 13, 41 }, { 372, 0, 720, 689 }, { 55, 3, 203, 19 },
          { 55, 23, 720, 368 } },
        { 2184, 1378, true, { 0, 0, 744, 1378 }, { 684, 7, 46, 38 }, { 609, 7, 56, 38 }, { 524, 7, 80, 38 },
          { 168, 791, 56, 84 }, { 692, 607, 26, 82 }, { 744, 0, 1440, 1378 }, { 110, 7, 406, 38 },
          { 110, 47, 1440, 736 } },
    };
    for (const auto& c : cases)
    {
        // For the panel extra, 2 means open and 1 means closed. With applyLayout (false) it picks
        // the shape, and the height then gives the width: 689 leads to 372 or 1092.
        setExtra (ids::analyserPanel, c.analyser ? 2 : 1);
        setExtra (ids::windowHeight, c.height);
        e.applyLayout (false);
        // A wrong size would make every bounds check below fail too, so the test stops here.
        ASSERT_EQ (e.getWidth(), c.width);
        ASSERT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (e.getControlPage().getBounds(), c.controlPage) << c.width;
        EXPECT_EQ (e.getMenuButton().getBounds(), c.menu) << c.width;
        EXPECT_EQ (e.getAnalyserButton().getBounds(), c.analyserButton) << c.width;
        EXPECT_EQ (e.getCurveDisplay().getBounds(), c.curve) << c.width;
        EXPECT_EQ (e.getBankBar()->getBounds(), c.bar) << c.width;
        EXPECT_EQ (e.getBrowser()->getBounds(), c.browser) << c.width;
    }
}

// Passing true to applyLayout lets the stored width and height choose the shape; the bounds table
// passes false, and there the panel extra chooses it.
TEST_F (EditorFixture, SizeDecisionsFromTheSession)
{
    struct Case
    {
        // A void var marks a row that stores no size at all, which an int could not express. In
        // the same way a panelExtra of 0 means that the extra is not stored.
        juce::var width, height;
        int panelExtra;
        juce::Rectangle<int> display;
        int expectedWidth, expectedHeight;
        bool analyserOn;
    };
    // Row one: 1092 / 689 is the wide shape although the extra says closed. Row three: 2000 is cut
    // to 0.9 * 1080 = 972, and 972 * 372 / 689 = 524.8 gives 525. Row five: 0.9 * 300 = 270, and
    // 270 * 372 / 689 = 145.8 gives 146.
    const std::vector<Case> cases{
        { 1092, 689, 1, { 0, 0, 2560, 1440 }, 1092, 689, true },   // the ratio wins over the switch
        { 372, 689, 2, { 0, 0, 2560, 1440 }, 372, 689, false },
        { 372, 2000, 1, { 0, 0, 2560, 1080 }, 525, 972, false },   // 90 % of the display
        { {}, {}, 0, { 0, 0, 2560, 1440 }, 372, 689, false },       // nothing stored
        { 372, 689, 1, { 0, 0, 300, 300 }, 146, 270, false },       // tiny display: min = max
    };
    for (const auto& c : cases)
    {
        // A new processor per row keeps the extras of one row out of the next. The old one may be
        // replaced here because the loop ends by destroying its editor.
        processor = std::make_unique<PluginProcessor>();
        if (! c.width.isVoid())
        {
            setExtra (ids::windowWidth, c.width);
            setExtra (ids::windowHeight, c.height);
        }
        if (c.panelExtra > 0)
            setExtra (ids::analyserPanel, c.panelExtra);
        editor = std::make_unique<PluginEditor> (*processor);
        editor->displayAreaOverride = [d = c.display] { return d; };
        // The constructor's first layout used the stored ratio; lay out again on the fake display.
        if (! c.width.isVoid())
        {
            // The editor writes its size back to the session when it lays itself out, so the row's
            // values are stored again before the layout that is checked.
            setExtra (ids::windowWidth, c.width);
            setExtra (ids::windowHeight, c.height);
        }
        editor->applyLayout (true);
        EXPECT_EQ (editor->getAnalyserButton().getToggleState(), c.analyserOn) << c.height.toString();
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.height.toString();
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.height.toString();
        editor.reset();
    }
}

// Both widths follow from the height of 800: 800 * 372 / 689 = 431.9 gives 432, and 800 * 1092 /
// 689 = 1267.9 gives 1268.
TEST_F (EditorFixture, BrowserWidensAndReturnsKeepingTheSessionWidth)
{
    setExtra (ids::windowHeight, 800);
    auto& e = open();
    e.applyLayout (false);
    ASSERT_EQ (e.getWidth(), 432);
    e.getBankBar()->onToggleBrowser();
    EXPECT_TRUE (e.getBrowser()->isVisible());
    EXPECT_TRUE (e.isBrowserWide());
    EXPECT_EQ (e.getWidth(), 1268);
    EXPECT_EQ (e.getHeight(), 800);
    // The window is 1268 wide at this point, but the session keeps the width without the browser.
    // Storing 1268 would make a later restore by ratio take the widened window for an open
    // analyser.
    EXPECT_EQ (extra (ids::windowWidth), 432);
    e.getBankBar()->onToggleBrowser();
    EXPECT_FALSE (e.isBrowserWide());
    EXPECT_EQ (e.getWidth(), 432);
    EXPECT_EQ (e.getHeight(), 800);
    EXPECT_EQ (extra (ids::windowWidth), 432);
}

// Guards against an endless tug of war in which host and editor keep resizing the window against
// each other.
TEST_F (EditorFixture, HostThatRefusesASizeIsAskedAtMostTwentyTimes)
{
    auto& e = open();
    setExtra (ids::analyserPanel, 2);
    e.applyLayout (false);
    // Going wide first and then narrow means that the size forced below is one the editor has just
    // left.
    setExtra (ids::analyserPanel, 1);
    e.applyLayout (false); // narrower: the editor insists on its size
    // A host that keeps forcing the old wide size.
    for (int i = 0; i < 40; ++i)
    {
        // Each turn the host imposes 1092 and timer 6 gets a chance to object. Forty turns are
        // twice the limit, so a retry count without a bound would show.
        e.setBounds (0, 0, 1092, 689);
        e.runTimer (6);
    }
    EXPECT_LE (e.getResizeRetries(), 20);
}

TEST_F (EditorFixture, FreshInstanceTakesTheGlobalAnalyserSwitch)
{
    // The global switch uses 1 for open, while the session extra uses 2 for open and 1 for closed,
    // so the value is translated and not copied. It has to be set before open() because a fresh
    // instance picks it up while the editor is being set up.
    GlobalUiSettings::analyserOpen.store (1);
    auto& e = open();
    EXPECT_TRUE (e.isFreshInstance());
    EXPECT_TRUE (e.getAnalyserButton().getToggleState());
    EXPECT_EQ (extra (ids::analyserPanel), 2);
    EXPECT_EQ (processor->getStoredExtra (ids::versionStamp), "3.1.5");

    // A second editor of the same instance is not fresh (the version stamp is there).
    editor.reset();
    GlobalUiSettings::analyserOpen.store (0);
    auto& second = open();
    EXPECT_FALSE (second.isFreshInstance());
}

// The mark is refreshed by timer 0, so each change is followed by one tick before the mark is
// read.
TEST_F (EditorFixture, ModifiedMarkFollowsValuesButNotBypass)
{
    auto& e = open();
    auto* gain = processor->parameterTree.getParameter (ids::lbGain);
    auto* bypass = processor->parameterTree.getParameter (ids::bypass);
    e.runTimer (0);
    EXPECT_FALSE (e.getBankBar()->modified);
    bypass->setValueNotifyingHost (1.0f);
    e.runTimer (0);
    EXPECT_FALSE (e.getBankBar()->modified);
    const auto before = gain->getValue();
    gain->setValueNotifyingHost (0.9f);
    e.runTimer (0);
    EXPECT_TRUE (e.getBankBar()->modified);
    // Putting the old value back clears the mark, so it reflects a comparison of values and is not
    // a flag that stays set after the first edit.
    gain->setValueNotifyingHost (before);
    e.runTimer (0);
    EXPECT_FALSE (e.getBankBar()->modified);
}

TEST_F (EditorFixture, HoverKeysAndStrippedNames)
{
    auto& e = open();
    EXPECT_EQ (e.hoverKeyFor (e.getBankBar()), "kPreset");
    EXPECT_EQ (e.hoverKeyFor (e.getBrowser()), "kPresetBrowser");
    // The menu's backdrop and the button that opens it share one key, so the help stays the same
    // when the open menu covers the button.
    EXPECT_EQ (e.hoverKeyFor (&e.getInlineMenu().getBackdrop()), "kMenu");
    EXPECT_EQ (e.hoverKeyFor (&e.getMenuButton()), "kMenu");
    EXPECT_EQ (e.hoverKeyFor (nullptr), "");
    // The key is not kept as passed in: the step knob's key is reduced to lbFreq before it is
    // stored.
    e.updateHoverText (ids::lbStepFreqKnob);
    EXPECT_EQ (e.getHoverKey(), ids::lbFreq);
    e.updateHoverText ("kPlot"); // nothing hovered on the curve
    EXPECT_EQ (e.getHoverKey(), "");
}

// The editor is handed a press together with the component it landed on and decides from that
// component. The bar is exempt because it holds the browser's own toggle: if the press closed the
// browser, the toggle would find it closed and open it again.
TEST_F (EditorFixture, OutsideClickClosesTheBrowserButNotOnTheBar)
{
    auto& e = open();
    e.getBankBar()->onToggleBrowser();
    ASSERT_TRUE (e.getBrowser()->isVisible());
    e.mouseDown (testsupport::mouseEventAt (*e.getBankBar(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (e.getBrowser()->isVisible());
    e.mouseDown (testsupport::mouseEventAt (e.getControlPage(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (e.getBrowser()->isVisible());
}

TEST_F (EditorFixture, Timer8RepaintsTwentySevenTimesThenStops)
{
    auto& e = open();
    // No message loop runs in this test, so the 100 ms interval does not matter and each tick
    // comes from the loop below. The timer has to stop itself; the limit of 100 keeps the test
    // from hanging if it does not.
    e.startTimer (8, 100);
    int ticks = 0;
    while (e.isTimerRunning (8) && ticks < 100)
    {
        e.runTimer (8);
        ++ticks;
    }
    EXPECT_EQ (ticks, 27);
}

TEST_F (EditorFixture, ToastDeadlinesAndControlIndex)
{
    auto& e = open();
    EXPECT_FALSE (e.toastIsShowing());
    e.showToast ("Hello", 4000);
    EXPECT_TRUE (e.toastIsShowing());
    // With a negative duration the deadline has already passed, so this call ends whatever toast
    // is showing.
    e.showToast ("Gone", -1);
    EXPECT_FALSE (e.toastIsShowing());
    juce::Component named;
    // The index is found through the component's name alone, so a bare component will do. A name
    // that belongs to no parameter gives -1, which is also JUCE's answer for a control without
    // one.
    named.setName (ids::lbGain);
    EXPECT_EQ (e.getControlParameterIndex (named), processor->parameterTree.getParameter (ids::lbGain)->getParameterIndex());
    named.setName ("kAB");
    EXPECT_EQ (e.getControlParameterIndex (named), -1);
}

// The argument of tick is the phase: 0 darkens, 1 runs the action, 2 brightens again. Keeping the
// action in a phase of its own means the pages are swapped while the cover is fully black.
TEST (PageFade, ActionOnceAtFullBlackAndClicksPassThrough)
{
    juce::Component parent;
    parent.setBounds (10, 20, 372, 689);
    TransitionComponent fader;
    int actions = 0;
    float levelAtAction = -1.0f;
    fader.start (parent, [&] {
        ++actions;
        levelAtAction = fader.getFadeLevel();
    });
    // The bounds are relative to the parent, so the parent's own offset of 10, 20 must not appear
    // in them.
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (0, 0, 4 * 372, 689));
    // The flag starts as true, so the check below can pass only if the fader really reports false.
    bool self = true, children = false;
    fader.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    for (int i = 0; i < 10; ++i)
        fader.tick (0);
    EXPECT_FLOAT_EQ (fader.getFadeLevel(), 1.0f);
    // Reaching full black is not enough to run the action; it waits for the tick of the next
    // phase.
    EXPECT_EQ (actions, 0);
    fader.tick (1);
    EXPECT_EQ (actions, 1);
    EXPECT_FLOAT_EQ (levelAtAction, 1.0f);
    // The count limits the loop if the level never comes down, and the check after it then fails.
    for (int i = 0; i < 12 && fader.getFadeLevel() > 0.0f; ++i)
        fader.tick (2);
    EXPECT_FLOAT_EQ (fader.getFadeLevel(), 0.0f);
    EXPECT_EQ (actions, 1);
}
} // namespace

namespace
{
TEST_F (EditorFixture, StripFadesBetweenTextsAndToastsWin)
{
    auto& e = open();
    e.setBounds (0, 0, 372, 689);
    e.runTimer (6); // settles: nothing under the mouse
    e.updateHoverText (ids::lbGain);
    const auto help = e.getHoverText();
    ASSERT_TRUE (help.isNotEmpty());

    // The strip is visible (tooltips on): a new text fades out over ten ticks, then in over eighteen.
    e.runTimer (6);
    // Timer 6 looks for a component under the pointer and finds none, so the hover text is set
    // again. The toast then has a competing text to win against.
    e.updateHoverText (ids::lbGain);
    e.showToast ("Saved", 4000);
    e.runTimer (6);
    EXPECT_TRUE (e.getMessageStrip().isFadeRunning());
    std::vector<float> alphas;
    // The limit of 64 is more than twice the 28 ticks of a full fade and ends the loop if the fade
    // never finishes.
    while (e.getMessageStrip().isFadeRunning() && alphas.size() < 64)
    {
        e.runTimer (13);
        alphas.push_back (e.getMessageStrip().getAlpha());
    }
    EXPECT_EQ (e.getMessageStrip().getShownText(), "Saved");
    // Ten ticks out and eighteen in make 28. The first one takes a tenth off the full level, which
    // leaves 0.9.
    ASSERT_GE (alphas.size(), 28u);
    EXPECT_NEAR (alphas[0], 0.9f, 1e-6f);
    // Compared without a tolerance: the strip has to be fully gone between the two texts.
    EXPECT_EQ (*std::min_element (alphas.begin(), alphas.end()), 0.0f);
    EXPECT_FLOAT_EQ (alphas.back(), 1.0f);
}

TEST_F (EditorFixture, TooltipsOffAndNoToastDrawsNothing)
{
    GlobalUiSettings::tooltipsOn.store (0);
    auto& e = open();
    e.setBounds (0, 0, 372, 689);
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    // Read after the snapshot because painting is what computes the strip rectangle; before the
    // first paint there is nothing to measure.
    const auto strip = e.getStripBounds();
    ASSERT_FALSE (strip.isEmpty());
    const auto inside = strip.getCentre().toInt();
    // The control page shows through: no black box drawn.
    const auto withToast = [&] {
        e.showToast ("Hello", 4000);
        return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    }();
    // Comparing with a picture that does contain the box avoids writing the page's own colour into
    // the test.
    EXPECT_NE (image.getPixelAt (inside.x, inside.y - 12), withToast.getPixelAt (inside.x, inside.y - 12));
}
} // namespace

namespace
{
// Checks that value changes arrive between a gesture begin and its end, which hosts need in order
// to record automation. Only changes go into events; begins and ends just move the count per
// parameter.
struct GestureRecorder : juce::AudioProcessorListener
{
    std::vector<std::pair<int, char>> events; // parameter index, 'b' / 'c' / 'e'
    std::map<int, int> open;
    bool outsideGesture = false;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ({ index, 'c' });
        // Looking up an index that is not in the map inserts it with 0, so a change without a
        // gesture begin counts as outside.
        if (open[index] <= 0)
            outsideGesture = true;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++open[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { --open[index]; }
};

TEST_F (EditorFixture, CompareSlotSequences)
{
    auto& e = open();
    auto* gain = processor->parameterTree.getParameter (ids::lmbGain);
    e.getBankBar()->setPresetName ("Warm");
    GestureRecorder recorder;
    processor->addListener (&recorder);
    // Index 1 is slot B. Marking it as empty makes the next switch take the seeding path instead
    // of loading B's contents.
    processor->compareSlots.holds[1] = false; // an unvisited slot (loads seed both)

    // First switch seeds B from A: no parameter changes.
    e.getAbButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (e.getToastText(), "A/B - B started from A; change something, then compare.");
    EXPECT_TRUE (e.getAbButton().getToggleState());

    // A change on B, back to A: A's sound returns inside gestures, with its name.
    const auto onA = gain->getValue();
    gain->setValueNotifyingHost (0.8f);
    // The change just made was sent without a gesture, so the recorder has already flagged it.
    // Clearing both fields leaves only what the switch back to A sends.
    recorder.events.clear();
    recorder.outsideGesture = false;
    e.getBankBar()->setPresetName ("Warm B");
    e.getAbButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FLOAT_EQ (gain->getValue(), onA);
    EXPECT_FALSE (recorder.outsideGesture);
    EXPECT_FALSE (recorder.events.empty());
    EXPECT_EQ (e.getToastText(), "A/B - now on A: Warm.");
    EXPECT_EQ (e.getBankBar()->presetName, "Warm");
    EXPECT_FALSE (e.getAbButton().getToggleState());

    // Copy A over B, then switch: nothing changes.
    e.getAbCopyButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (e.getToastText(), "A/B - copied A over B; both slots now match.");
    recorder.events.clear();
    e.getAbButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (recorder.events.empty());
    // The name on B was "Warm B" before the copy, so this shows that copying takes the name along
    // with the values.
    EXPECT_EQ (e.getBankBar()->presetName, "Warm");
    // The recorder is a local and dies before the processor does, so it must be unregistered here.
    processor->removeListener (&recorder);
}
} // namespace

namespace
{
void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    testsupport::writeSnapshot (image, "window/" + name + ".png");
}

// Runs the message loop until `done` holds or two seconds pass.
bool dispatchUntil (const std::function<bool()>& done)
{
    // 200 slices of 10 ms make the two seconds. The condition is tested before each slice, so one
    // that already holds costs no wait.
    for (int i = 0; i < 200 && !done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// Searches depth first and returns the first match, or null. A component counts as showing only if
// its parents are visible and the top one has a desktop window, so this finds nothing in an editor
// that was not added to the desktop.
juce::Component* findNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->isShowing() && child->getName() == name)
            return child;
        if (auto* found = findNamed (*child, name))
            return found;
    }
    return nullptr;
}

// The window on a desktop as a user sees it: the pointer rests on a control (moved there by xdotool),
// the editor's own timers pick up what lies under it, and the strip shows that control's help.
struct EditorWindowInWindow : EditorFixture
{
};

TEST_F (EditorWindowInWindow, WindowSnapshots)
{
    Z517_REQUIRE_DESKTOP();
    // Without tooltips the strip would show no hover help and the wait below would time out.
    GlobalUiSettings::tooltipsOn.store (1);
    auto& e = open ({ 0, 0, 3840, 2160 });
    e.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    e.setVisible (true);
    struct Shot
    {
        const char* name;
        bool analyser, browserOpen;
        juce::String hovered, key; // the control under the pointer and its help key
    };
    for (const auto& shot : { Shot{ "compact", false, false, ids::lmbGain, ids::lmbGain },
                              Shot{ "wide-analyser", true, false, ids::hbFreq, ids::hbFreq },
                              Shot{ "wide-browser", false, true, "files", "kPresetBrowser" } })
    {
        for (const auto scale : { 1.0f, 1.5f })
        {
            const auto label = juce::String (shot.name) + "-" + juce::String (scale, 1) + "x";
            // A browser left open by the previous shot keeps the window wide, so it is closed
            // before the new shape is laid out and opened again only if this shot wants it.
            if (e.getBrowser()->isVisible())
                e.getBankBar()->onToggleBrowser();
            setExtra (ids::analyserPanel, shot.analyser ? 2 : 1);
            setExtra (ids::windowHeight, juce::roundToInt (689 * scale));
            e.applyLayout (false);
            if (shot.browserOpen)
                e.getBankBar()->onToggleBrowser();
            const auto height = juce::roundToInt (689 * scale);
            // The open browser gives the same width as the open analyser. At scale 1.5 the height
            // is 1034, so the widths are 558 and 1639.
            const auto width = juce::roundToInt ((float) height * (shot.analyser || shot.browserOpen ? 1092.0f : 372.0f) / 689.0f);
            ASSERT_TRUE (dispatchUntil ([&] { return e.getWidth() == width && e.getHeight() == height; }))
                << label << ": " << e.getWidth() << "x" << e.getHeight();

            auto* target = findNamed (e, shot.hovered);
            ASSERT_NE (target, nullptr) << label;
            // The pointer tool works in screen coordinates, so the window's position has to be
            // included. A missing tool returns a non-zero status and fails the check below.
            const auto point = target->getScreenBounds().getCentre();
            ASSERT_EQ (
                std::system (("xdotool mousemove " + juce::String (point.x) + " " + juce::String (point.y))
                                 .toRawUTF8()),
                0);
            auto& strip = e.getMessageStrip();
            // Three things must agree: the key under the pointer, the text the strip shows and a
            // finished fade. A picture taken mid-fade would have dimmed text and could miss the
            // brightness count.
            ASSERT_TRUE (dispatchUntil (
                [&]
                {
                    return e.getHoverKey() == shot.key && e.getHoverText().isNotEmpty() &&
                           strip.getShownText() == e.getHoverText() && !strip.isFadeRunning();
                }))
                << label << ": " << e.getHoverKey() << " / " << strip.getShownText();

            const auto image = e.createComponentSnapshot (e.getLocalBounds());
            writeSnapshot (image, label);
            // The strip box is black inside, the page shows around it, and the help text is drawn in it.
            const auto stripArea = e.getStripBounds().toNearestInt();
            // This sample lies 6 pixels in from the left edge, outside the area counted for text
            // below, which starts at 8.
            EXPECT_EQ (image.getPixelAt (stripArea.getX() + 6, stripArea.getCentreY()).getARGB(), 0xff000000u)
                << label;
            // The margins keep the box's edge out of the count. The threshold is a loose lower
            // limit: an empty box fails it, while small differences in font rendering do not
            // matter.
            int bright = 0;
            for (int y = stripArea.getY() + 4; y < stripArea.getBottom() - 4; ++y)
                for (int x = stripArea.getX() + 8; x < stripArea.getRight() - 8; ++x)
                    bright += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
            EXPECT_GT (bright, 40) << label;
        }
    }
    e.removeFromDesktop();
}
} // namespace

namespace
{
TEST_F (EditorFixture, ARestoredSessionWithThePanelOpensWide)
{
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto& [id, value] : std::vector<std::pair<juce::String, int>>{
             { ids::analyserPanel, 2 }, { ids::windowWidth, 1092 }, { ids::windowHeight, 689 } })
    {
        // This local hides the fixture's extra() inside the loop; the call after the loop reaches
        // the method again.
        auto* extra = xml->createNewChildElement ("EXTRA");
        extra->setAttribute ("id", id);
        extra->setAttribute ("value", value);
    }
    juce::MemoryBlock chunk;
    // Wraps the XML in JUCE's binary chunk format, the form that getXmlFromBinary reads and a host
    // hands back. It is restored before the editor exists, as when a session is loaded with the
    // window closed.
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_EQ (extra (ids::analyserPanel), 2) << xml->toString();
    auto& e = open ({ 0, 0, 1920, 1080 });
    // True makes the stored ratio decide, as in the size table. The 689 is below 90 % of 1080, so
    // the display limit does not interfere.
    e.applyLayout (true);
    EXPECT_TRUE (e.getAnalyserButton().getToggleState());
    EXPECT_EQ (e.getWidth(), 1092);
}
} // namespace

namespace
{
TEST_F (EditorFixture, AboutPageOpensOverTheWindowAndAClickClosesIt)
{
    auto& e = open();
    e.getBankBar()->onToggleBrowser();
    ASSERT_TRUE (e.getBrowser()->isVisible());
    e.runTimer (0);

    // This call only asks for the page; the tick of timer 0 then swaps it with the control page.
    // The same holds for closing.
    e.openAboutPage();
    e.runTimer (0);
    EXPECT_TRUE (e.getAboutPage().isVisible());
    EXPECT_FALSE (e.getControlPage().isVisible());
    EXPECT_FALSE (e.getBrowser()->isVisible()); // hidden by the page, the window stays wide
    EXPECT_TRUE (e.isBrowserWide());

    // A second open keeps the first picture; a click anywhere but the link closes the page.
    e.openAboutPage();
    e.mouseDown (testsupport::mouseEventAt (e, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    const auto tooltipsBefore = GlobalUiSettings::tooltipsOn.load();
    e.runTimer (0);
    EXPECT_FALSE (e.getAboutPage().isVisible());
    EXPECT_TRUE (e.getControlPage().isVisible());
    // The browser comes back without a toggle because the window's wide state was kept while the
    // page hid it.
    EXPECT_TRUE (e.getBrowser()->isVisible());
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), tooltipsBefore);
}

TEST_F (EditorFixture, AFailedAboutLinkClosesThePageAndShowsItsMessage)
{
    auto& e = open();
    e.openAboutPage();
    e.runTimer (0);
    ASSERT_TRUE (e.getAboutPage().isVisible());

    // The default opener on a PATH that lacks it.
    testsupport::ScratchFolder scratch{ "no-opener" };
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", scratch.folder.getFullPathName().toRawUTF8(), 1);
    // Held as a plain Component because its mouse handlers are public there, while juce::Button
    // declares its overrides as protected.
    juce::Component& link = e.getAboutPage().linkButton;
    const auto centre = link.getLocalBounds().getCentre().toFloat();
    // A press and a release inside the button make a click, and its handler runs during mouseUp.
    // PATH can therefore be put back straight afterwards, before any check that might leave the
    // test.
    link.mouseDown (testsupport::mouseEventAt (link, centre, juce::ModifierKeys::leftButtonModifier));
    link.mouseUp (testsupport::mouseEventAt (link, centre));
    ::setenv ("PATH", path.toRawUTF8(), 1);
    e.runTimer (0);

    EXPECT_FALSE (e.getAboutPage().isVisible());
    EXPECT_TRUE (e.getControlPage().isVisible());
    juce::String drawn;
    float level = 0.0f;
    // Asks the strip which text it would draw now, so the message can be compared without reading
    // pixels.
    ASSERT_TRUE (e.getMessageStrip().chooseDrawnText (drawn, level));
    EXPECT_EQ (drawn, "LINK - the web site could not be opened. xdg-open is not installed.");
}

TEST_F (EditorFixture, MainMenuOpensAboveTheStripAndAChoiceActs)
{
    auto& e = open();
    e.setBounds (0, 0, 558, 1034);
    e.getMenuButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    auto& menu = e.getInlineMenu();
    ASSERT_TRUE (menu.isOpen());
    // Laid out in design units and drawn scaled: it ends above the message strip.
    const auto scale = (float) e.getHeight() / 689.0f;
    // At height 1034 the scale is about 1.5, and the menu's bottom is multiplied by it before the
    // comparison with the strip, which is in window pixels. The extra pixel allows for rounding.
    EXPECT_LE ((float) menu.getBottom() * scale, e.getStripBounds().getY() + 1.0f);
    // "Tooltip is ON" toggles the setting.
    const auto before = GlobalUiSettings::tooltipsOn.load();
    menu.finish (12);
    EXPECT_NE (GlobalUiSettings::tooltipsOn.load(), before);
    EXPECT_FALSE (menu.isOpen());
}
} // namespace

namespace
{
TEST_F (EditorFixture, MenuAboutAndToastSnapshots)
{
    auto& e = open ({ 0, 0, 3840, 2160 });
    for (const auto wide : { false, true })
    {
        setExtra (ids::analyserPanel, wide ? 2 : 1);
        e.applyLayout (false);
        // The picture is thrown away: painting computes the strip rectangle for this size, and the
        // menu's area ends at that strip.
        e.createComponentSnapshot (e.getLocalBounds());
        const auto suffix = juce::String (wide ? "-wide" : "-compact");

        e.getMenuButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "menu" + suffix);
        e.getInlineMenu().close();

        e.openAboutPage();
        e.runTimer (0);
        writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "about" + suffix);
        // Clearing the request and ticking once closes the page, so it does not cover the toast
        // picture.
        e.getAboutPage().showRequested = 0;
        e.runTimer (0);

        e.showToast ("A/B - copied A over B; both slots now match.", 4000);
        e.runTimer (6);
        writeSnapshot (e.createComponentSnapshot (e.getLocalBounds()), "toast" + suffix);
    }
}
} // namespace

namespace
{
// Keeps each change in order of arrival, with duplicates, so that a single parameter's
// notifications can be counted.
struct ChangeRecorder : juce::AudioProcessorListener
{
    std::vector<int> changedParameters;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changedParameters.push_back (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

TEST_F (EditorFixture, AHostRestoreWithTheEditorOpenSyncsQuietly)
{
    // A session saved with a loaded preset name and the meter in peak mode.
    processor->setLoadedPreset ({}, "Session Sound");
    setExtra (ids::meterMode, 2);
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);

    auto& e = open();
    // Name and meter mode are moved away from the saved state, so the checks at the end can pass
    // only if the restore brought them back.
    processor->setLoadedPreset ({}, "Something Else");
    e.getBankBar()->setPresetName ("Something Else");
    setExtra (ids::meterMode, 1);

    ChangeRecorder recorder;
    processor->addListener (&recorder);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    recorder.changedParameters.clear(); // the restore itself may notify; the editor's sync must not
    e.runTimer (0);
    // A second run of the loop while the recorder is still attached catches notifications that the
    // sync posted instead of sending at once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    processor->removeListener (&recorder);

    EXPECT_EQ (e.getBankBar()->presetName, "Session Sound");
    const auto dumpInfo = processor->parameterTree.getParameter (ids::infoDump)->getParameterIndex();
    EXPECT_EQ (std::count (recorder.changedParameters.begin(), recorder.changedParameters.end(), dumpInfo), 0);
    EXPECT_EQ (extra (ids::meterMode), 2); // not stored again as something else
}
} // namespace

namespace
{
TEST_F (EditorFixture, AClickOnTheStripSwitchesTooltipsButNotRightAfterAClosingClick)
{
    auto& e = open();
    e.setBounds (0, 0, 372, 689);
    e.createComponentSnapshot (e.getLocalBounds()); // paint computes the strip rectangle
    const auto inStrip = e.getStripBounds().getCentre();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto before = GlobalUiSettings::tooltipsOn.load();

    // Presses reach the editor from the component under them (the strip lets them through to the page).
    const auto pressOnPage = [&] (juce::ModifierKeys mods) {
        // The point was taken in editor coordinates but is passed as a page position. That works
        // because the control page sits at 0, 0 and this window is not scaled.
        e.mouseDown (testsupport::mouseEventAt (e.getControlPage(), inStrip, mods));
    };
    pressOnPage (juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), before);
    // Longer than the time for which a press on the strip is ignored after an earlier one. The
    // last press of the test comes without such a pause and must have no effect.
    juce::Thread::sleep (70);
    pressOnPage (left);
    EXPECT_NE (GlobalUiSettings::tooltipsOn.load(), before);

    // A click that closes the browser, then at once one on the strip: the second one does nothing.
    juce::Thread::sleep (70);
    e.getBankBar()->onToggleBrowser();
    pressOnPage (left); // closes the browser
    EXPECT_FALSE (e.getBrowser()->isVisible());
    const auto afterClose = GlobalUiSettings::tooltipsOn.load();
    pressOnPage (left);
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), afterClose);
}
} // namespace
