/*
 * Drives the plug-in's control page against a real PluginProcessor, so an edit can be followed
 * from control to parameter and back. PageFixture opens the page and stops its timers; a test then
 * sets parameters, lets the message loop run with settle, and advances periodic work itself with
 * tick before it checks. GestureRecorder and RepaintCounter listen from outside to the parameter
 * gestures and repaint requests that an action causes. The label setting and
 * juce::ModifierKeys::currentModifiers are shared by the whole process, so the fixture puts them
 * back after each test.
 */
#include "LookTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/PluginGUI.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/StepTables.h"
#include "resources/Artwork.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
// The page with a pointer the test places.
struct TestPage : PluginGUI
{
    using PluginGUI::PluginGUI;
    // Starts outside the page, so no section lies under the pointer until a test moves it there.
    juce::Point<int> pointer{ -100, -100 };
    // Replaces the real mouse position, so the Ctrl+Alt handling in the sync pass depends on the
    // test alone.
    juce::Point<int> pointerPosition() const override { return pointer; }
};

// Records what each parameter hears: begin, change inside or outside a gesture, end.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    // The processor keeps plain pointers to its listeners, so the recorder has to unregister and
    // must be destroyed before the processor. As a local in a test it goes before the fixture's
    // members.
    ~GestureRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    // The cast result is used unchecked: each parameter the recorder hears must be an
    // AudioProcessorParameterWithID.
    juce::String id (int index) const
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID;
    }
    void parameterValueChanged (int index, float) override
    {
        // A parameter that has had no begin yet gets a false entry from operator[], so a change
        // before the first begin is also logged as outside.
        log[id (index)].push_back (open[index] ? "change" : "CHANGE OUTSIDE GESTURE");
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        open[index] = starting;
        log[id (index)].push_back (starting ? "begin" : "end");
    }
    // Every change of the parameter lay inside a begin/end pair, and there was at least one change.
    bool allInsideGestures (const juce::String& param) const
    {
        auto found = log.find (param);
        if (found == log.end())
            return false;
        // Replays the log: begin, change, end leaves depth 0 and one change, so it passes. Begin,
        // end fails for want of a change, begin, change fails because depth stays 1, and an entry
        // logged as outside a gesture fails at once.
        int depth = 0, changes = 0;
        for (const auto& e : found->second)
        {
            if (e == "begin")
                ++depth;
            else if (e == "end")
                --depth;
            else if (e == "change" && depth > 0)
                ++changes;
            else
                return false;
        }
        return depth == 0 && changes > 0;
    }
    juce::AudioProcessor& processor;
    // The latest gesture state by parameter index. Clearing log does not touch it, so a recording
    // can restart in the middle of a test.
    std::map<int, bool> open;
    std::map<juce::String, std::vector<std::string>> log;
};

struct PageFixture : ::testing::Test
{
    PageFixture() { GlobalUiSettings::labelsOn = 0; }
    // This body runs before the members are destroyed, so a page still open closes with no
    // modifier key held.
    ~PageFixture() override
    {
        juce::ModifierKeys::currentModifiers = {};
        GlobalUiSettings::labelsOn = GlobalUiSettings::defaultLabelsOn;
    }

    // When a page is already open, the new one is built before the old one is destroyed. Tests
    // about closing therefore call page.reset() first.
    TestPage& open (int w = 372, int h = 689)
    {
        page = std::make_unique<TestPage> (processor);
        page->setSize (w, h);
        // The tests drive the page's timers step by step.
        for (int id : { PluginGUI::syncTimerId, PluginGUI::labelTimerId, PluginGUI::meterTimerId })
            page->stopTimer (id);
        // The meter runs its own timer, which the loop over the page's timer ids does not reach.
        page->getIOMeter().stopTimer (IOMeter::readTimerId);
        return *page;
    }

    // Takes the value in the parameter's own units and sends it without a begin or end. A
    // GestureRecorder that is listening logs this as a change outside a gesture, so tests check
    // the gestures of a different parameter from the one set here, or set it before they record.
    void set (const juce::String& id, float value)
    {
        auto* param = processor.parameterTree.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    float get (const juce::String& id) const
    {
        auto* param = processor.parameterTree.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }
    // Needed after anything that is posted and not done at once; triggerClick, for example, only
    // queues the click.
    void settle (int ms = 30) { looktest::runMessageLoop (ms); }
    // Runs one timer pass synchronously, on the page that is open; after page.reset() there is
    // nothing to call.
    void tick (int id) { page->timerCallback (id); }

    // Declared before page, so the page, which is built on this processor, is destroyed first.
    PluginProcessor processor;
    std::unique_ptr<TestPage> page;
};

TEST_F (PageFixture, ControlsAreAddedInTableOrderAndPlacedOnTheGrid)
{
    auto& p = open();
    ASSERT_GT (p.getNumChildComponents(), 0);
    EXPECT_EQ (p.getChildComponent (0), &p.getDumpInfoSwitch()) << "Dump Info first";
    EXPECT_TRUE (p.getDumpInfoSwitch().getBounds().isEmpty());

    // Each stepped knob lies exactly over its frequency knob and above it.
    for (const auto& band : ids::bands)
    {
        auto* freq = p.findKnob (band.freq);
        auto* stepped = p.findKnob (band.stepFreqKnob);
        ASSERT_NE (freq, nullptr);
        ASSERT_NE (stepped, nullptr);
        EXPECT_EQ (freq->getBounds(), stepped->getBounds());
        // A higher child index is drawn later and hit first, so the stepped knob covers its
        // frequency knob whenever it is visible.
        EXPECT_GT (p.getIndexOfChildComponent (stepped), p.getIndexOfChildComponent (freq));
    }

    struct Case
    {
        const juce::String* name;
        juce::Rectangle<int> at372;
    };
    const Case cases[]{
        { &ids::lbGain, { 278, 421, 62, 118 } },     { &ids::mix, { 81, 217, 50, 62 } },
        { &ids::lbFreq, { 141, 430, 88, 109 } },     { &ids::trimOut, { 80, 297, 35, 35 } },
        { &ids::tremorGain, { 130, 539, 107, 67 } }, { &ids::hsGain, { 298, 565, 54, 80 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.findKnob (*c.name)->getBounds(), c.at372) << *c.name;
    EXPECT_EQ (p.findSwitch (ids::bypass)->getBounds(), juce::Rectangle<int> (4, 3, 22, 19));
    EXPECT_EQ (p.getIOMeter().getBounds(), juce::Rectangle<int> (41, 360, 85, 24));
    EXPECT_EQ (p.getOpAmpLed().getBounds(), juce::Rectangle<int> (38, 271, 12, 12));

    p.setSize (558, 1033);

    // Every placed control follows the grid rule.
    for (const auto& placed : p.getPlacements())
    {
        // An empty grid rectangle marks a control that has no place on the grid, so the rule below
        // does not apply to it.
        if (placed.grid.isEmpty())
            continue;
        // Grid units are half pixels at 372 x 689. At width 558 a grid value of 83 gives 83 * 0.5
        // * 1.5 = 62.25, cut to 62; the cast truncates and does not round.
        const auto sx = [] (int v) { return (int)((float)v * 0.5f * 558.0f / 372.0f); };
        // Height has its own ratio, 1033 / 689, slightly below 1.5: a grid value of 200 gives
        // 149.93 and so 149, where the width's ratio would give 150.
        const auto sy = [] (int v) { return (int)((float)v * 0.5f * 1033.0f / 689.0f); };
        EXPECT_EQ (placed.component->getBounds(),
                   juce::Rectangle<int> (sx (placed.grid.getX()), sy (placed.grid.getY()),
                                         sx (placed.grid.getWidth()), sy (placed.grid.getHeight())))
            << placed.component->getName();
    }
}

TEST_F (PageFixture, EveryParameterOfThePageMovesItsControl)
{
    auto& p = open();
    int attached = 0;
    for (const auto& info : parameterTable)
    {
        if (info.id == ids::hpfPosition)
            continue; // a switch of the editor window, not of this page
        SCOPED_TRACE (info.id.toStdString());
        auto* param = processor.parameterTree.getParameter (info.id);
        ASSERT_NE (param, nullptr);
        // Picks the far end of the range, so the parameter moves by at least half its range and a
        // control that stayed still would be noticed.
        const auto target = param->getValue() < 0.5f ? 1.0f : 0.0f;
        param->setValueNotifyingHost (target);
        if (auto* knob = p.findKnob (info.id))
        {
            // Compares slider position with normalised value, so the units of the knob do not
            // matter. There is no settle before it: the control has to follow within the call that
            // set the parameter.
            EXPECT_NEAR (knob->valueToProportionOfLength (knob->getValue()), target, 1e-6);
            ++attached;
        }
        else if (auto* button = p.findSwitch (info.id))
        {
            EXPECT_EQ (button->getToggleState(), target > 0.5f);
            ++attached;
        }
        else
        {
            ADD_FAILURE() << "no control";
        }
    }
    // Knobs and switches counted together. A parameter added to the table for this page needs a
    // control and a higher number here.
    EXPECT_EQ (attached, 41);
}

TEST_F (PageFixture, KnobStylesHitAreasAndSwitchRectangles)
{
    auto& p = open();
    EXPECT_EQ (p.findKnob (ids::lbGain)->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (p.findKnob (ids::lbFreq)->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (p.findKnob (ids::lbGain)->hitMode, MSlider::curveOrLabel);
    EXPECT_EQ (p.findKnob (ids::lbGain)->arcVariant, MSlider::rightBulging);
    EXPECT_EQ (p.findKnob (ids::hpFreq)->arcVariant, MSlider::leftBulging);
    EXPECT_EQ (p.findKnob (ids::tremorGain)->arcVariant, MSlider::bottomArc);
    EXPECT_EQ (p.findKnob (ids::lbType)->hitMode, MSlider::wholeBounds);
    EXPECT_EQ (p.findKnob (ids::trimOut)->hitMode, MSlider::circleOrLabel);

    // LB gain (62 x 118): the arc reacts, the far corner does not.
    auto* gain = p.findKnob (ids::lbGain);
    EXPECT_TRUE (gain->hitTest (13, 6));
    EXPECT_FALSE (gain->hitTest (58, 5));
    // LB frequency (88 x 109): circle of radius 44 round (44, 44.5).
    auto* freq = p.findKnob (ids::lbFreq);
    // (44, 44) is half a pixel from the centre; (2, 2) is almost 60 away, well beyond the radius
    // of 44.
    EXPECT_TRUE (freq->hitTest (44, 44));
    EXPECT_FALSE (freq->hitTest (2, 2));
    // JUCE takes this number as the pixels of drag that cover the whole range, so a larger one
    // means finer control. It is a multiple of the knob's height: twice for LB frequency, once for
    // LB gain and three times for mix.
    EXPECT_EQ (freq->getMouseDragSensitivity(), 2 * 109);
    EXPECT_EQ (gain->getMouseDragSensitivity(), 118);
    EXPECT_EQ (p.findKnob (ids::mix)->getMouseDragSensitivity(), 3 * 62);

    auto* lbOn = p.findSwitch (ids::lbActive);
    EXPECT_FLOAT_EQ (lbOn->hitW, 0.7f);
    EXPECT_FLOAT_EQ (p.findSwitch (ids::lmbActive)->hitW, 0.83f);
    // With hitW below 1 the left edge of the switch lies outside the area that reacts.
    EXPECT_FALSE (lbOn->hitTest (0, lbOn->getHeight() / 2));
    // JUCE keeps a component's alpha as a byte, so one half reads back as 128 / 255.
    EXPECT_NEAR (p.getShapeButton (0, 1).getAlpha(), 128.0f / 255.0f, 0.002f);
    EXPECT_NEAR (p.getDumpInfoSwitch().getAlpha(), 128.0f / 255.0f, 0.002f);
}

TEST_F (PageFixture, SteppedKnobSnapsTheBandAndTakesTheLowerPositionOnATie)
{
    // The first argument is the band, 0 for LB and 3 for HB, and the result is a position in its
    // step table, not a frequency. 85 is 5 away from 80 and 15 away from 100, so position 6 wins.
    EXPECT_EQ (PluginGUI::nearestStepIndex (0, 85, 0.0f), 6.0f);   // LB 85 Hz -> 80 Hz
    EXPECT_EQ (PluginGUI::nearestStepIndex (0, 90, 0.0f), 6.0f);   // 80 | 100: tie takes the lower
    // 3250 is 750 away from both 2500 and 4000, so the lower position, 0, is taken.
    EXPECT_EQ (PluginGUI::nearestStepIndex (3, 3250, 0.0f), 0.0f); // HB 2500 | 4000
    EXPECT_EQ (PluginGUI::nearestStepIndex (2, 20000, 0.0f), 9.0f);

    // Both values are set before the page opens and before recording starts, so the only lbFreq
    // change the recorder can hear is the snap.
    set (ids::lbStep, 0.0f);
    set (ids::lbFreq, 85.0f);
    auto& p = open();
    settle();
    tick (PluginGUI::syncTimerId);
    auto* stepped = p.findKnob (ids::lbStepFreqKnob);
    EXPECT_FALSE (stepped->isVisible()) << "hidden while the step switch is off";

    GestureRecorder recorder (processor);
    set (ids::lbStep, 1.0f);
    settle();
    tick (PluginGUI::syncTimerId);
    settle();
    EXPECT_TRUE (stepped->isVisible());
    // The stepped knob's value is the table position 6; the parameter beside it holds the 80 Hz
    // that this position stands for.
    EXPECT_EQ (stepped->getValue(), 6.0);
    EXPECT_FLOAT_EQ (get (ids::lbFreq), 80.0f);
    EXPECT_TRUE (recorder.allInsideGestures (ids::lbFreq));

    // Band gain moves in 0.5 dB steps with the switch on, 0.01 dB off.
    auto* gain = p.findKnob (ids::lbGain);
    EXPECT_EQ (gain->snapIntervalOverride, 0.5);
    set (ids::lbStep, 0.0f);
    settle();
    // The snap interval has followed the switch without a sync pass, while the visibility below is
    // checked only after one.
    EXPECT_EQ (gain->snapIntervalOverride, 0.01);
    tick (PluginGUI::syncTimerId);
    EXPECT_FALSE (stepped->isVisible());
}

TEST_F (PageFixture, OpeningWithTheStepSwitchOnSnapsTheBand)
{
    set (ids::hmbFreq, 2300.0f);
    set (ids::hmbStep, 1.0f);
    GestureRecorder recorder (processor);
    auto& p = open();
    // No tick here: opening the page has to snap the band by itself, moving 2300 to 2500, without
    // help from the sync timer.
    settle();
    EXPECT_FLOAT_EQ (get (ids::hmbFreq), 2500.0f);
    EXPECT_TRUE (recorder.allInsideGestures (ids::hmbFreq));
    EXPECT_EQ (p.findKnob (ids::hmbGain)->snapIntervalOverride, 0.5);
}

TEST_F (PageFixture, EveryEditReachesItsParameterInsideAGesture)
{
    auto& p = open();
    settle();
    GestureRecorder recorder (processor);

    // Drag on a knob.
    auto* gain = p.findKnob (ids::hmbGain);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // The mouse handlers are called directly. The last argument of the drag and release events
    // repeats the press position, so the slider sees one movement from y = 50 up to y = 20.
    gain->mouseDown (testsupport::mouseEventAt (*gain, { 40, 50 }, left));
    gain->mouseDrag (testsupport::mouseEventAt (*gain, { 40, 20 }, left, 1, true, { 40, 50 }));
    gain->mouseUp (testsupport::mouseEventAt (*gain, { 40, 20 }, left, 1, true, { 40, 50 }));
    EXPECT_TRUE (recorder.allInsideGestures (ids::hmbGain));

    // Wheel over a knob.
    auto* voicing = p.findKnob (ids::voicing);
    const juce::MouseWheelDetails wheel{ 0.0f, 0.25f, false, false, false };
    // A wheel step has no press or release around it, so the gesture has to be opened and closed
    // for the wheel change itself.
    voicing->mouseWheelMove (testsupport::mouseEventAt (*voicing, { 50, 30 }), wheel);
    EXPECT_TRUE (recorder.allInsideGestures (ids::voicing));

    // Typed value.
    auto* mix = p.findKnob (ids::mix);
    // A text box makes the slider create a juce::Label child. Setting that label's text with a
    // synchronous notification takes the same path as a typed value.
    mix->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 10);
    for (auto* child : mix->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setText ("42", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (get (ids::mix), 42.0f);
    EXPECT_TRUE (recorder.allInsideGestures (ids::mix));

    // Click on a switch.
    p.findSwitch (ids::polarity)->triggerClick();
    settle();
    EXPECT_TRUE (recorder.allInsideGestures (ids::polarity));

    // Shape button.
    const auto shape = ((int)get (ids::lmbType) + 1) % 3;
    p.getShapeButton (1, shape).triggerClick();
    settle();
    EXPECT_FLOAT_EQ (get (ids::lmbType), (float)shape);
    EXPECT_TRUE (recorder.allInsideGestures (ids::lmbType));

    // Stepped knob: a drag is one gesture from press to release; a double click returns to 0.
    set (ids::lmbStep, 1.0f);
    settle();
    tick (PluginGUI::syncTimerId);
    settle();
    // Switching the step mode on was itself a change and may have snapped the frequency. Clearing
    // the log leaves only what the drag does.
    recorder.log.clear();
    auto* stepped = p.findKnob (ids::lmbStepFreqKnob);
    const auto c = stepped->getLocalBounds().getCentre().toFloat();
    stepped->mouseDown (testsupport::mouseEventAt (*stepped, c, left));
    stepped->mouseDrag (testsupport::mouseEventAt (*stepped, c.translated (0, -60), left, 1, true, c));
    stepped->mouseDrag (testsupport::mouseEventAt (*stepped, c.translated (0, -120), left, 1, true, c));
    stepped->mouseUp (testsupport::mouseEventAt (*stepped, c.translated (0, -120), left, 1, true, c));
    ASSERT_TRUE (recorder.allInsideGestures (ids::lmbFreq));
    EXPECT_EQ (recorder.log[ids::lmbFreq].front(), "begin");
    // Two drag events must share one begin; a gesture for each value change would also pass
    // allInsideGestures, so the count is checked separately.
    EXPECT_EQ (std::count (recorder.log[ids::lmbFreq].begin(), recorder.log[ids::lmbFreq].end(), "begin"), 1);
    EXPECT_TRUE (lmbStepLabelHz.contains (get (ids::lmbFreq)));
    recorder.log.clear();
    stepped->mouseDoubleClick (testsupport::mouseEventAt (*stepped, c, left, 2));
    EXPECT_EQ (stepped->getValue(), 0.0);
    // Position 0 of the LMB table is 70 Hz, so returning the knob to 0 must move the frequency
    // parameter too.
    EXPECT_FLOAT_EQ (get (ids::lmbFreq), 70.0f);
    EXPECT_TRUE (recorder.allInsideGestures (ids::lmbFreq));

    // Linked output knobs: Shift-drag of Main Out moves Trim Out inside its own gesture.
    auto* mainOut = p.findKnob (ids::mainOut);
    const auto trimBefore = get (ids::trimOut);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier |
                                        juce::ModifierKeys::shiftModifier);
    // Shift is set both in the shared modifier state and in the events, so the linker sees it
    // whichever of the two it consults.
    juce::ModifierKeys::currentModifiers = shiftLeft;
    const auto m = mainOut->getLocalBounds().getCentre().toFloat();
    // The linker hears the knob's mouse as its listener.
    p.getLinker().mouseDown (testsupport::mouseEventAt (*mainOut, m, shiftLeft));
    // The value is set between the linker's press and release, which makes it part of the drag.
    // Raising Main Out by 3 must lower Trim Out by 3.
    mainOut->setValue (get (ids::mainOut) + 3.0, juce::sendNotificationSync);
    p.getLinker().mouseUp (testsupport::mouseEventAt (*mainOut, m, shiftLeft));
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_NEAR (get (ids::trimOut), trimBefore - 3.0f, 0.011f);
    EXPECT_TRUE (recorder.allInsideGestures (ids::trimOut));
}

TEST_F (PageFixture, SyncPassDimsAndSwitchesVariants)
{
    set (ids::lpActive, 1.0f);
    set (ids::lpFreq, 8.0f); // "OFF"
    set (ids::lsActive, 0.0f);
    set (ids::hbActive, 1.0f);
    auto& p = open();
    settle();
    tick (PluginGUI::syncTimerId);
    // At its off position the LP knob loses its light but keeps full opacity. With its switch off,
    // checked at the end of this test, it is unlit and also dimmed to 0.6.
    EXPECT_FALSE (p.findKnobLook (ids::lpFreq)->isLit()) << "LP at its off position";
    EXPECT_FLOAT_EQ (p.findKnob (ids::lpFreq)->getAlpha(), 1.0f);
    EXPECT_NEAR (p.findKnob (ids::lsFreq)->getAlpha(), 0.6f, 0.003f);
    EXPECT_NEAR (p.findKnob (ids::lsGain)->getAlpha(), 0.6f, 0.003f);

    set (ids::lpFreq, 3.0f);
    set (ids::lsActive, 1.0f);
    set (ids::hbActive, 0.0f);
    settle();
    tick (PluginGUI::syncTimerId);
    EXPECT_TRUE (p.findKnobLook (ids::lpFreq)->isLit());
    EXPECT_FLOAT_EQ (p.findKnob (ids::lsFreq)->getAlpha(), 1.0f);
    EXPECT_FALSE (p.findKnobLook (ids::hbGain)->isLit());
    // A band that is off dims its gain knob only to 0.95, not to the 0.6 of the shelf knobs.
    // Stored as a byte this is 242 / 255 = 0.949, which the tolerance allows for.
    EXPECT_NEAR (p.findKnob (ids::hbGain)->getAlpha(), 0.95f, 0.003f);

    set (ids::hbActive, 1.0f);
    set (ids::lpActive, 0.0f);
    settle();
    tick (PluginGUI::syncTimerId);
    EXPECT_TRUE (p.findKnobLook (ids::hbGain)->isLit());
    EXPECT_FLOAT_EQ (p.findKnob (ids::hbGain)->getAlpha(), 1.0f);
    EXPECT_FALSE (p.findKnobLook (ids::lpFreq)->isLit());
    EXPECT_NEAR (p.findKnob (ids::lpFreq)->getAlpha(), 0.6f, 0.003f);
}

TEST_F (PageFixture, SteppedKnobPassesHoverToTheFrequencyKnobLook)
{
    GlobalUiSettings::labelsOn = 1;
    set (ids::hbStep, 1.0f);
    auto& p = open();
    settle();
    tick (PluginGUI::syncTimerId);
    p.updateValueLabels();
    looktest::render (p); // the looks attach at their first paint
    auto* stepped = p.findKnob (ids::hbStepFreqKnob);
    ASSERT_TRUE (stepped->isVisible());
    auto* look = p.findKnobLook (ids::hbFreq);
    EXPECT_FALSE (look->isTimerRunning (LAFs::SliderLAF::fadeInTimerId));
    // The page receives the event with the stepped knob as its component and passes the hover on
    // to the look of the frequency knob underneath, whose own component gets no mouse while it is
    // covered.
    p.mouseEnter (testsupport::mouseEventAt (*stepped, { 10, 10 }));
    EXPECT_TRUE (look->isTimerRunning (LAFs::SliderLAF::fadeInTimerId))
        << "the label under the stepped knob fades in";
    p.mouseExit (testsupport::mouseEventAt (*stepped, { 10, 10 }));
    EXPECT_TRUE (look->isTimerRunning (LAFs::SliderLAF::leaveTimerId));
}

TEST_F (PageFixture, RefreshRequestGivesExactlyOneDumpInfoToggle)
{
    open();
    settle();
    for (uint8_t flag : { (uint8_t)1, (uint8_t)2 })
    {
        SCOPED_TRACE ((int)flag);
        const auto before = get (ids::infoDump);
        processor.controlPageRefresh = flag;
        // Two passes, each followed by the message loop, give the request time to be taken and the
        // toggle to arrive. The third pass below then finds the flag at 0 and must leave the
        // parameter alone.
        tick (PluginGUI::syncTimerId);
        settle();
        tick (PluginGUI::syncTimerId);
        settle();
        EXPECT_EQ (processor.controlPageRefresh.load(), 0);
        EXPECT_NE (get (ids::infoDump), before);
        tick (PluginGUI::syncTimerId);
        settle();
        EXPECT_NE (get (ids::infoDump), before) << "toggled once, not again";
    }
}

TEST_F (PageFixture, MeterModeButtonsFollowEachOtherAndStoreTheExtra)
{
    auto& p = open();
    EXPECT_EQ (p.getIOMeter().mode, 1) << "no extra: RMS hold";
    EXPECT_FALSE (p.getMeterModeButton (0).getToggleState());
    EXPECT_EQ (p.getMeterModeButton (1).getName(), "kMeter");

    p.getMeterModeButton (1).triggerClick();
    settle();
    EXPECT_TRUE (p.getMeterModeButton (0).getToggleState());
    EXPECT_EQ (p.getIOMeter().mode, 0);
    // Mode 0 is stored as 2. The stored number is not the meter mode itself, and a missing value
    // counts as mode 1.
    EXPECT_EQ ((int)processor.getStoredExtraValue (ids::meterMode, ids::extraElement), 2);
    EXPECT_EQ (processor.controlPageRefresh.load(), 1);

    // The quiet form for a restore: state only.
    processor.controlPageRefresh = 0;
    // Changes buttons and meter but neither the stored value nor the refresh flag, so afterwards
    // the page shows mode 1 while the extra still holds 2.
    p.setMeterModeTogglesQuietly (0);
    EXPECT_FALSE (p.getMeterModeButton (0).getToggleState());
    EXPECT_FALSE (p.getMeterModeButton (1).getToggleState());
    EXPECT_EQ (p.getIOMeter().mode, 1);
    EXPECT_EQ (processor.controlPageRefresh.load(), 0);
    EXPECT_EQ ((int)processor.getStoredExtraValue (ids::meterMode, ids::extraElement), 2);

    p.setMeterModeToggles (1);
    EXPECT_TRUE (p.getMeterModeButton (1).getToggleState());
    EXPECT_EQ (p.getIOMeter().mode, 0);
    EXPECT_EQ (processor.controlPageRefresh.load(), 1);

    // A new page reads the stored mode.
    page.reset();
    auto& again = open();
    EXPECT_EQ (again.getIOMeter().mode, 0);
    EXPECT_TRUE (again.getMeterModeButton (0).getToggleState());
}

TEST_F (PageFixture, LedFollowsTheDriveCurve)
{
    auto& p = open();
    auto& led = p.getOpAmpLed();
    // Without audio running the drive reads as none.
    processor.mainEngine.opAmpOvershootDb = 3.5f;
    tick (PluginGUI::meterTimerId);
    // The tick takes the 3.5 out and leaves -100 behind even though the LED stays dark, so an old
    // value cannot light it once audio starts.
    EXPECT_EQ (led.shownLevel, 0.0f);
    EXPECT_EQ (processor.mainEngine.opAmpOvershootDb.load(), -100.0f) << "exchanged always";

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // A silent block tells the page that audio is running. The overshoot is written after each
    // block, so nothing the block does can replace it before the tick reads it.
    const auto process = [&]
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    };
    std::vector<float> levels;
    process();
    processor.mainEngine.opAmpOvershootDb = 3.5f;
    tick (PluginGUI::meterTimerId);
    levels.push_back (led.shownLevel);
    for (int i = 0; i < 8; ++i)
    {
        process();
        processor.mainEngine.opAmpOvershootDb = -100.0f;
        tick (PluginGUI::meterTimerId);
        levels.push_back (led.shownLevel);
    }
    // The lamp reaches 1 on the first tick, holds for five more, then is multiplied by 0.72 on
    // each tick: 0.72, 0.72 * 0.72 = 0.5184, and 0.373248.
    const std::vector<float> expected{ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.72f, 0.5184f, 0.373248f };
    ASSERT_EQ (levels.size(), expected.size());
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], expected[i], 1e-5f) << i;

    processor.mainEngine.opAmpOvershootDb = 0.0f;
    // Without new blocks the lamp runs down, so the 0.3 checked next comes from the fresh 0 dB
    // reading and not from an earlier, brighter level.
    for (int i = 0; i < 30; ++i)
        tick (PluginGUI::meterTimerId);
    process();
    processor.mainEngine.opAmpOvershootDb = 0.0f;
    tick (PluginGUI::meterTimerId);
    EXPECT_NEAR (led.shownLevel, 0.3f, 1e-5f) << "barely driven";
}

TEST_F (PageFixture, OverlayShowsOnlyWhileTheBandIsOffAtItsGainOpacity)
{
    const auto box = PluginGUI::overlayBox (0);
    ASSERT_FALSE (box.isEmpty());
    const auto overlay = artwork::bandOverlay (0);
    const auto background = artwork::faceplate();
    juce::Point<int> probe{ -1, -1 };
    {
        const juce::Image::BitmapData data (overlay, juce::Image::BitmapData::readOnly);
        // Finds a pixel inside the box where the overlay is fairly opaque. On a nearly clear
        // pixel, opacities 0.4 and 1.0 would look the same.
        for (int y = box.getY(); y < box.getBottom() && probe.x < 0; ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (data.getPixelColour (x, y).getAlpha() > 100)
                {
                    probe = { x, y };
                    break;
                }
    }
    ASSERT_GE (probe.x, 0);

    // At 744 x 1378, twice the basic size, page pixels and artwork pixels coincide, so the one
    // probe position serves for overlay, background and page.
    auto& p = open (744, 1378);
    const auto pagePixel = [&p, probe]
    {
        juce::Image image (juce::Image::RGB, 744, 1378, true);
        juce::Graphics g (image);
        p.paint (g); // the page's own drawing, without its controls
        return image.getPixelAt (probe.x, probe.y);
    };
    const auto blend = [&] (float opacity)
    {
        const auto ov = overlay.getPixelAt (probe.x, probe.y);
        // Moves from the background towards the overlay's colour by its alpha times the opacity:
        // alpha 0.5 at opacity 0.4 goes 0.2 of the way. The overlay colour is made opaque first,
        // so its alpha counts only once.
        return background.getPixelAt (probe.x, probe.y)
            .interpolatedWith (ov.withAlpha (1.0f), ov.getFloatAlpha() * opacity);
    };
    // Allows 3 levels per channel for rounding when the page blends its images.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 &&
               std::abs (a.getBlue() - b.getBlue()) <= 3;
    };

    EXPECT_TRUE (near (pagePixel(), background.getPixelAt (probe.x, probe.y))) << "absent while LB is on";
    set (ids::lbActive, 0.0f);
    set (ids::lbGain, -100.0f); // clamps to the minimum
    EXPECT_TRUE (near (pagePixel(), blend (0.4f)));
    set (ids::lbGain, 100.0f);
    EXPECT_TRUE (near (pagePixel(), blend (1.0f)));
    // Confirms that the two opacities differ by more than the tolerance at this pixel; otherwise
    // the two checks above could not tell them apart.
    EXPECT_FALSE (near (blend (0.4f), blend (1.0f)));

    // A gain change repaints only the overlay box (grown by 2) and the knob.
    const auto area = p.bandRepaintArea (0);
    EXPECT_EQ (area,
               juce::Rectangle<int> (box.getX() - 2, box.getY() - 2, box.getWidth() + 4, box.getHeight() + 4)
                   .getIntersection (p.getLocalBounds()));
}

// Counts repaint requests reaching the top of the page.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Returning false tells JUCE to pass the request no further, so it is counted and nothing is
    // painted. A child's repaint travels up through its parents and is counted here as well.
    bool invalidateAll() override
    {
        ++requests;
        return false;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++requests;
        return false;
    }
    void releaseResources() override {}
    int requests = 0;
};

TEST_F (PageFixture, IdlePageRepaintsNothing)
{
    auto& p = open();
    // An invisible component drops repaint requests, and the count would then stay 0 whatever the
    // timers did.
    p.setVisible (true);
    settle();
    // Warm-up passes: the first ones may still bring controls into line with their parameters, and
    // those repaints are not idle ones.
    for (int i = 0; i < 3; ++i)
        for (int id : { PluginGUI::syncTimerId, PluginGUI::labelTimerId, PluginGUI::meterTimerId })
            tick (id);
    p.getIOMeter().timerCallback (IOMeter::readTimerId);
    settle();
    // The page takes ownership of the counter. Setting the cached image to nullptr at the end
    // deletes it, so the last read of requests has to come before that.
    auto* counter = new RepaintCounter();
    p.setCachedComponentImage (counter);
    counter->requests = 0; // installing it asks for one paint
    for (int i = 0; i < 5; ++i)
    {
        for (int id : { PluginGUI::syncTimerId, PluginGUI::labelTimerId, PluginGUI::meterTimerId })
        {
            tick (id);
            EXPECT_EQ (counter->requests, 0) << "timer " << id << ", pass " << i;
        }
        p.getIOMeter().timerCallback (IOMeter::readTimerId);
    }
    EXPECT_EQ (counter->requests, 0);
    p.setCachedComponentImage (nullptr);
}

TEST_F (PageFixture, LabelsShowWithShiftAndFollowTheSetting)
{
    auto& p = open();
    auto* mixLook = p.findKnobLook (ids::mix);
    EXPECT_FALSE (mixLook->getShowLabel());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Shift is noticed by the label timer's pass, both when pressed and when released; a change of
    // the setting is applied by updateValueLabels without a tick.
    tick (PluginGUI::labelTimerId);
    for (auto* id : { &ids::mix, &ids::trimOut, &ids::lbGain, &ids::hsGain, &ids::tremorGain })
        EXPECT_TRUE (p.findKnobLook (*id)->getShowLabel()) << *id;
    // These two keep their labels hidden even with Shift held.
    for (auto* id : { &ids::lbStepFreqKnob, &ids::lbType })
        EXPECT_FALSE (p.findKnobLook (*id)->getShowLabel()) << *id;
    juce::ModifierKeys::currentModifiers = {};
    tick (PluginGUI::labelTimerId);
    EXPECT_FALSE (mixLook->getShowLabel());
    GlobalUiSettings::labelsOn = 1;
    p.updateValueLabels();
    EXPECT_TRUE (p.findKnobLook (ids::voicing)->getShowLabel());
}

TEST_F (PageFixture, HuntingFromARightPressUntilTheRelease)
{
    struct Case
    {
        const juce::String* pressed;
        bool shift;
        float gain;
    };
    // A plain right press hunts with a gain of 12, and Shift turns it into -12. The second case
    // starts on a frequency knob, so hunting is not tied to gain knobs.
    for (const auto& c : { Case{ &ids::lbGain, false, 12.0f }, Case{ &ids::hbFreq, true, -12.0f } })
    {
        SCOPED_TRACE (c.pressed->toStdString());
        auto& p = open();
        auto* knob = p.findKnob (*c.pressed);
        juce::ModifierKeys mods (juce::ModifierKeys::rightButtonModifier |
                                 (c.shift ? juce::ModifierKeys::shiftModifier : 0));
        juce::ModifierKeys::currentModifiers = mods;
        p.mouseDown (testsupport::mouseEventAt (*knob, knob->getLocalBounds().getCentre().toFloat(), mods));
        EXPECT_TRUE (p.isHunting());
        for (auto* engine : { &processor.mainEngine, &processor.iirEngine })
        {
            EXPECT_TRUE (engine->hunting.isHunting());
            // While hunting, the gain passed in, 3, must be replaced by the hunting gain. An empty
            // result becomes 0, which matches neither case and so fails.
            EXPECT_EQ (engine->hunting.effectiveGain (3.0f).value_or (0.0f), c.gain);
        }
        // The wheel is switched off on the LB gain knob even when the press was on an HB knob.
        EXPECT_FALSE (p.findKnob (ids::lbGain)->isScrollWheelEnabled());

        // The wheel is dropped while the right button hunts.
        auto* gain = p.findKnob (ids::lbGain);
        const auto before = gain->getValue();
        juce::MouseWheelDetails wheel{ 0.0f, 0.5f, false, false, false };
        gain->mouseWheelMove (testsupport::mouseEventAt (*gain, { 30, 30 }, mods), wheel);
        EXPECT_EQ (gain->getValue(), before);

        juce::ModifierKeys::currentModifiers = {};
        p.mouseUp (testsupport::mouseEventAt (*knob, { 5, 5 }));
        EXPECT_FALSE (p.isHunting());
        EXPECT_FALSE (processor.mainEngine.hunting.isHunting());
        EXPECT_FALSE (processor.iirEngine.hunting.isHunting());
        // 260 ms gets past the 200 ms delay after which the wheel is enabled again.
        settle (260);
        EXPECT_TRUE (p.findKnob (ids::lbGain)->isScrollWheelEnabled()) << "back 200 ms after the release";

        // Closing the page ends a hunt still running; the delayed wheel call finds no page.
        juce::ModifierKeys::currentModifiers = mods;
        p.mouseDown (testsupport::mouseEventAt (*knob, knob->getLocalBounds().getCentre().toFloat(), mods));
        ASSERT_TRUE (processor.mainEngine.hunting.isHunting());
        // The page is closed without a mouseUp, so ending the hunt in both engines falls to the
        // page's destruction.
        page.reset();
        EXPECT_FALSE (processor.mainEngine.hunting.isHunting());
        EXPECT_FALSE (processor.iirEngine.hunting.isHunting());
        juce::ModifierKeys::currentModifiers = {};
    }

    // A right press outside every band area does nothing; a left press never hunts.
    auto& p = open();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    p.mouseDown (testsupport::mouseEventAt (p, { 20, 20 }, juce::ModifierKeys::currentModifiers));
    EXPECT_FALSE (p.isHunting());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    auto* knob = p.findKnob (ids::lbGain);
    p.mouseDown (testsupport::mouseEventAt (*knob, { 30, 30 }, juce::ModifierKeys::currentModifiers));
    EXPECT_FALSE (p.isHunting());
}

TEST_F (PageFixture, CtrlAltSwitchesSectionsOffUntilAKeyIsUpAndClosingRestoresThem)
{
    auto& p = open();
    // A knob's bounds are relative to the page, so their centre can be used directly as the page's
    // pointer position.
    const auto over = [&p] (const juce::String& id) { return p.findKnob (id)->getBounds().getCentre(); };
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    p.pointer = over (ids::hsGain);
    tick (PluginGUI::syncTimerId);
    // The pointer is over the gain knob only, but the whole section goes off, frequency included,
    // in both engines and on the page.
    EXPECT_FALSE (processor.isControlEnabled (ids::hsGain));
    EXPECT_FALSE (processor.isControlEnabled (ids::hsFreq));
    EXPECT_FALSE (processor.iirEngine.isControlEnabled (ids::hsFreq));
    EXPECT_FALSE (p.findKnob (ids::hsGain)->isEnabled());
    EXPECT_TRUE (processor.isControlEnabled (ids::lsGain));

    p.pointer = over (ids::lsFreq);
    tick (PluginGUI::syncTimerId);
    EXPECT_FALSE (processor.isControlEnabled (ids::lsFreq));

    // Only Alt is released. One missing key is enough to switch back on the sections collected so
    // far, including the one the pointer has already left.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    tick (PluginGUI::syncTimerId);
    for (auto* id : { &ids::hsGain, &ids::hsFreq, &ids::lsFreq, &ids::lsGain })
    {
        EXPECT_TRUE (processor.isControlEnabled (*id)) << *id;
        EXPECT_TRUE (p.findKnob (*id)->isEnabled());
    }

    // Closing the page with a section off switches it on in both engines.
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    p.pointer = over (ids::lbGain);
    tick (PluginGUI::syncTimerId);
    // A band's section includes its stepped knob, which must therefore come back as well when the
    // page closes.
    EXPECT_FALSE (processor.isControlEnabled (ids::lbStepFreqKnob));
    page.reset();
    for (auto* id : { &ids::lbGain, &ids::lbFreq, &ids::lbStepFreqKnob })
    {
        EXPECT_TRUE (processor.mainEngine.isControlEnabled (*id)) << *id;
        EXPECT_TRUE (processor.iirEngine.isControlEnabled (*id)) << *id;
    }
}

TEST_F (PageFixture, ReadOutThroughTheProcessor)
{
    auto& p = open();
    auto& meter = p.getIOMeter();
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // Each tick covers five blocks of 10 ms. The phase carries over between blocks, so the sine
    // has no jumps that would disturb the reading. The timers then run in order: processor, page,
    // meter.
    const auto run = [&] (float amplitude, int ticks)
    {
        for (int t = 0; t < ticks; ++t)
        {
            for (int block = 0; block < 5; ++block)
            {
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto v = amplitude * (float)std::sin (phase);
                    phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                processor.processBlock (buffer, midi);
            }
            processor.timerCallback (PluginProcessor::meterTimerId);
            tick (PluginGUI::meterTimerId);
            meter.timerCallback (IOMeter::readTimerId);
        }
    };

    // Silence (the processor's peak holds have nothing to hold yet).
    meter.mode = 0;
    run (0.0f, 4);
    EXPECT_EQ (meter.getShownText (0), "-60.0");
    EXPECT_EQ (meter.getShownText (1), "-60.0");
    EXPECT_FALSE (meter.getShownOverZero (0)) << "white";

    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        meter.mode = mode;
        run (1.0f, 40);
        // Amplitude 1 is 0 dB at the peak. Both modes must show 0.0, although the plain RMS of
        // such a sine is about -3 dB.
        EXPECT_EQ (meter.getShownText (0), "0.0");
        EXPECT_TRUE (meter.getShownOverZero (0) || meter.getPeak (0) > -0.05f) << "red from 0 dB";
    }

    run (8.0f, 40); // +18 dB
    // Amplitude 8 is 20 * log10 (8), about 18 dB, but the text stops at 12.0.
    EXPECT_EQ (meter.getShownText (0), "12.0");

    // RMS hold: stays for the hold time, then falls.
    meter.mode = 1;
    run (1.0f, 40);
    const auto held = meter.getHold (0);
    run (0.0f, 4);
    EXPECT_EQ (meter.getHold (0), held) << "held";
    // No message loop runs in between, so the hold cannot expire by itself; calling the hold
    // timer's callback ends it at a known point. Three silent ticks must then bring it down by
    // more than 1 dB.
    meter.timerCallback (IOMeter::inputHoldTimerId);
    run (0.0f, 3);
    EXPECT_LT (meter.getHold (0), held - 1.0f) << "falls once released";

    // Bypass reads as silence.
    meter.mode = 0;
    set (ids::bypass, 1.0f);
    settle();
    run (1.0f, 2);
    EXPECT_EQ (meter.getShownText (0), "-60.0");
    EXPECT_EQ (meter.getShownText (1), "-60.0");
}

// Snapshots of the page for review: default, LB off, labels showing, hunting; 1x and 2x.
TEST_F (PageFixture, Snapshots)
{
    // This test uses the page inside a real editor. The fixture's own page stays unopened, so
    // timer passes go through p and not through tick.
    PluginEditor editor (processor);
    auto& p = editor.getControlPage();
    // An optional step between the two renders of a shot. Each resize makes a new layout, and a
    // look has its button again only after the first render, so hover effects have to be applied
    // after that.
    std::function<void()> afterLayout;
    const auto shoot = [&] (const juce::String& name)
    {
        for (int scale : { 1, 2 })
        {
            editor.setSize (372 * scale, 689 * scale);
            looktest::render (editor); // the looks attach at the first paint after a layout
            if (afterLayout)
                afterLayout();
            const auto image = looktest::render (editor);
            EXPECT_EQ (image.getWidth(), 372 * scale);
            looktest::writePng (image, "control-page-" + name + "-" + juce::String (scale) + "x.png");
        }
    };
    settle();
    p.timerCallback (PluginGUI::syncTimerId);
    shoot ("default");

    set (ids::lbActive, 0.0f);
    set (ids::lbGain, 6.0f);
    settle();
    p.timerCallback (PluginGUI::syncTimerId);
    shoot ("lb-off");
    set (ids::lbActive, 1.0f);
    settle();

    GlobalUiSettings::labelsOn = 1;
    p.updateValueLabels();
    afterLayout = [&p]
    {
        for (auto* id :
             { &ids::mix, &ids::lbGain, &ids::hmbFreq, &ids::trimOut, &ids::tremorGain, &ids::lsFreq })
            if (auto* look = p.findKnobLook (*id))
            {
                // Starts the fade as a hover would, then advances it by five timer steps by hand,
                // so the labels appear in the picture without waiting.
                look->mouseEnter (testsupport::mouseEventAt (*p.findKnob (*id), { 5, 5 }));
                for (int i = 0; i < 5; ++i)
                    look->timerCallback (LAFs::SliderLAF::fadeInTimerId);
            }
    };
    shoot ("labels");
    // Cleared so that the hunting shot is taken without hovered labels.
    afterLayout = nullptr;
    GlobalUiSettings::labelsOn = 0;
    p.updateValueLabels();

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    auto* knob = p.findKnob (ids::lmbGain);
    // The button stays pressed during the shot, so both sizes are drawn while the hunt is running.
    p.mouseDown (testsupport::mouseEventAt (*knob, { 20, 40 }, juce::ModifierKeys::currentModifiers));
    shoot ("hunting");
    juce::ModifierKeys::currentModifiers = {};
    p.mouseUp (testsupport::mouseEventAt (*knob, { 20, 40 }));
    // Lets the delayed call that enables the wheel run while the editor still exists.
    settle (250);
}
} // namespace
