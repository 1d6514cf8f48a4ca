// The dot gestures driven through the view's mouse, wheel and key handlers.
#include "GestureTestSupport.h"

#include "display/BandResponseEngine.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>

using gesturetest::GestureView;
using gesturetest::HostRecorder;
using gesturetest::indexOf;
using gesturetest::left;
using gesturetest::leftCtrl;
using gesturetest::leftShift;

namespace
{
// Eight dots well apart, every band on and unstepped.
void spread (GestureView& f)
{
    // Order matters only at the end: the dots are placed from the parameters by
    // syncFromParameters, so it runs after the last write. A test that reads f.dot() before it
    // would aim at old positions.
    auto& h = f.host;
    for (const auto& id : { ids::lbStep, ids::lmbStep, ids::hmbStep, ids::hbStep })
        h.setParameter (id, 0.0f);
    for (const auto& id : f.v().onIds)
        h.setParameter (id, 1.0f);
    h.setParameter (ids::lbFreq, 100.0f);
    h.setParameter (ids::lbGain, 3.0f);
    h.setParameter (ids::lmbFreq, 400.0f);
    h.setParameter (ids::lmbGain, -3.0f);
    h.setParameter (ids::hmbFreq, 2000.0f);
    h.setParameter (ids::hmbGain, 6.0f);
    h.setParameter (ids::hbFreq, 8000.0f);
    h.setParameter (ids::hbGain, -6.0f);
    // HP and LP hold a position, not hertz: the tests below step HP from 3 to 4 with the wheel and
    // drag it between 1 and 12.
    h.setParameter (ids::hpFreq, 3.0f);
    h.setParameter (ids::lpFreq, 6.0f);
    h.setParameter (ids::lsFreq, 50.0f);
    h.setParameter (ids::lsGain, -0.2f);
    h.setParameter (ids::hsFreq, 12000.0f);
    h.setParameter (ids::hsGain, 0.3f);
    f.v().syncFromParameters();
}

juce::Point<float> offset (juce::Point<float> p, float dx, float dy)
{
    return { p.x + dx, p.y + dy };
}
} // namespace

// Puts two dots at known distances from one point and asks hitTestDot which band it picks, with
// the focus on neither, on one of them or elsewhere.
TEST (GestureMouse, HitTestTiesGoToTheFocusedBandElseTheLaterIndex)
{
    struct Case
    {
        const char* name;
        juce::Point<float> a, b; // dots 1 and 3
        juce::Point<float> point;
        int focused;
        // Switches off dot 1 only; dot 3 stays on in every case.
        bool aOff;
        int expected;
    };
    // Distances here run along x. From (290, 300), dots at 300 and 300.6 are 10 and 10.6 units
    // away, a gap of 0.6 that the nearer dot wins. With 300.4 the gap is 0.4, which counts as a
    // tie, and then the focused band wins if it is one of the two, else the higher index.
    const Case cases[]{
        { "clear win for the nearer", { 300, 300 }, { 300.6f, 300 }, { 290, 300 }, -1, false, 1 },
        { "near tie: the later index", { 300, 300 }, { 300.4f, 300 }, { 290, 300 }, -1, false, 3 },
        { "near tie the other way round", { 300.4f, 300 }, { 300, 300 }, { 290, 300 }, -1, false, 3 },
        { "near tie: the focused band", { 300, 300 }, { 300.4f, 300 }, { 290, 300 }, 1, false, 1 },
        { "near tie: the focused later band", { 300.4f, 300 }, { 300, 300 }, { 290, 300 }, 3, false, 3 },
        { "focus elsewhere changes nothing", { 300, 300 }, { 300.4f, 300 }, { 290, 300 }, 5, false, 3 },
        { "a dot that is off takes part", { 300, 300 }, { 320, 300 }, { 301, 300 }, -1, true, 1 },
        { "13 units away is too far", { 300, 300 }, { 400, 400 }, { 313.1f, 300 }, -1, false, -1 },
    };
    for (const auto& c : cases)
    {
        GestureView f;
        auto& v = f.v();
        // Moves all the dots out of reach first, so that only dots 1 and 3 compete. The dots are
        // written directly and nothing syncs afterwards, since a sync would put them back where
        // the parameters say.
        for (auto& d : v.dots)
            d = { -1000.0f, -1000.0f, 100.0f, 0.0f, true };
        v.dots[1].x = c.a.x;
        v.dots[1].y = c.a.y;
        v.dots[1].on = !c.aOff;
        v.dots[3].x = c.b.x;
        v.dots[3].y = c.b.y;
        v.focusedBand = c.focused;
        EXPECT_EQ (v.hitTestDot (c.point), c.expected) << c.name;
    }
}

// Drags one of two selected dots in many small moves and checks the values, the gestures the host
// hears and the selection afterwards. The co-selected band follows by the same frequency ratio and
// the same gain offset, not to the same values.
TEST (GestureMouse, ADragIsOneGesturePerParameterAndMovesTheSelectionByRatioAndOffset)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    auto& p = f.processor();

    // Shift-clicks select LB and HMB without starting a drag.
    f.down (f.dot (0), leftShift);
    // The dot is looked up again for the release, which is fine as a Shift-click moves nothing;
    // during a drag the dot would have moved.
    f.up (f.dot (0));
    f.down (f.dot (2), leftShift);
    f.up (f.dot (2));
    EXPECT_TRUE (v.selected[0] && v.selected[2]);
    EXPECT_FALSE (v.dragging);

    // Created after the Shift-clicks, so the counts below belong to the drag alone.
    HostRecorder recorder (p);
    // Kept as a copy because dot 0 moves with every drag event, while the steps below must be
    // measured from where the press was.
    const auto start = f.dot (0);
    f.down (start);
    EXPECT_TRUE (v.dragging);
    EXPECT_EQ (v.draggedBand, 0);
    EXPECT_EQ (v.cardBand, 0);
    // LB goes from 100 to 200 Hz and from 3 to 5 dB, a ratio of 2 and an offset of 2 dB. HMB must
    // therefore go from 2000 to 4000 Hz and from 6 to 8 dB.
    const auto target = juce::Point<float> (v.freqToX (200.0f), v.dbToY (5.0f));
    for (int i = 1; i <= 30; ++i)
        f.drag (start + (target - start) * ((float)i / 30.0f));
    // Two selected bands with a frequency and a gain each make four open gestures, and they stay
    // open until the button is released.
    EXPECT_EQ (v.openGestures.size(), 4u);
    f.up (target);

    EXPECT_NEAR (f.get (ids::lbFreq), 200.0f, 1.0f);
    EXPECT_NEAR (f.get (ids::lbGain), 5.0f, 0.02f);
    EXPECT_NEAR (f.get (ids::hmbFreq), 4000.0f, 2.0f);
    EXPECT_NEAR (f.get (ids::hmbGain), 8.0f, 0.02f);
    EXPECT_EQ (f.get (ids::lmbFreq), 400.0f); // not selected

    EXPECT_EQ (recorder.fault(), "");
    // Thirty moves may send many changes, but a host must see one begin and one end per parameter
    // to record the drag as a single edit.
    for (const auto& id : { ids::lbFreq, ids::lbGain, ids::hmbFreq, ids::hmbGain })
    {
        EXPECT_EQ (recorder.count (HostRecorder::begin, indexOf (p, id)), 1) << id;
        EXPECT_EQ (recorder.count (HostRecorder::end, indexOf (p, id)), 1) << id;
        EXPECT_GT (recorder.count (HostRecorder::change, indexOf (p, id)), 1) << id;
    }
    EXPECT_TRUE (v.openGestures.empty());
    EXPECT_FALSE (v.dragging);
    EXPECT_EQ (v.draggedBand, -1);
    EXPECT_TRUE (v.selected[0] && v.selected[2]); // the selection survives the drag

    // A plain click on an unselected dot empties the selection; a click away from the dots too.
    f.down (f.dot (1));
    f.up (f.dot (1));
    EXPECT_FALSE (v.selected[0] || v.selected[2]);
    // Selected directly, so that the next two presses can show the difference Shift makes on an
    // empty spot: with it the selection stays, without it the selection is emptied and the card is
    // hidden.
    v.selected[3] = true;
    f.down ({ v.freqToX (30.0f), v.dbToY (-20.0f) }, leftShift);
    EXPECT_TRUE (v.selected[3]);
    f.down ({ v.freqToX (30.0f), v.dbToY (-20.0f) });
    EXPECT_FALSE (v.selected[3]);
    EXPECT_FALSE (v.card.isVisible());
}

// Presses and releases Shift in the middle of a drag. At each change the drag takes the current
// pointer and values as its new base, so that the new speed applies only to motion from there on.
TEST (GestureMouse, ShiftMidDragReBasesWithoutAJumpAndMovesAtAQuarter)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    const auto start = f.dot (0);
    f.down (start);
    f.drag (offset (start, 40, 0));
    const auto f1 = f.get (ids::lbFreq);
    const auto g1 = f.get (ids::lbGain);
    EXPECT_GT (f1, 110.0f);

    // The pointer stays where it was and only the modifier changes, hence the exact comparison. If
    // the quarter speed were applied to the whole way from the press, the 40 units already covered
    // would shrink to 10 and the band would jump back.
    f.drag (offset (start, 40, 0), leftShift);
    EXPECT_EQ (f.get (ids::lbFreq), f1);
    EXPECT_EQ (f.get (ids::lbGain), g1);

    // The pointer goes from offset (40, 0) to (80, -40), so 40 units on each axis count as 10.
    // Smaller y is higher gain, which is why the expected gain is read 10 units further up.
    f.drag (offset (start, 80, -40), leftShift);
    EXPECT_NEAR (f.get (ids::lbFreq), v.xToFreq (v.freqToX (f1) + 10.0f), 1.0f);
    EXPECT_NEAR (f.get (ids::lbGain), v.yToDb (v.dbToY (g1) - 10.0f), 0.02f);

    // Letting go of Shift re-bases again: full speed from here.
    f.drag (offset (start, 80, -40));
    const auto f2 = f.get (ids::lbFreq);
    // 20 units of motion without Shift count as 20 again, measured from f2 and not from the press.
    f.drag (offset (start, 100, -40));
    EXPECT_NEAR (f.get (ids::lbFreq), v.xToFreq (v.freqToX (f2) + 20.0f), 1.0f);
    f.up (offset (start, 100, -40));
}

// Follows two pieces of state through the drags: axisLock, which holds one value still while Ctrl
// is down, and dragAxis, which names the axis with the larger motion and may change its mind
// during a drag.
TEST (GestureMouse, CtrlLocksTheLargerAxisAfterThreeUnitsAndTheHelpAxisNeverLocks)
{
    GestureView f;
    spread (f);
    auto& v = f.v();

    // Horizontal lock.
    auto start = f.dot (0);
    f.down (start, leftCtrl);
    f.drag (offset (start, 2, -1), leftCtrl); // under 3 units: still free
    EXPECT_EQ (v.axisLock, 0);
    // Below the threshold both values still follow the pointer, so the gain has already left 3 dB
    // here. The lock that comes next has to bring it back.
    EXPECT_NE (f.get (ids::lbGain), 3.0f);
    // Horizontal motion of 40 beats vertical motion of 10, so the lock takes the frequency axis.
    // The gain returns to its value at the press, not to the one it had when the lock set in.
    f.drag (offset (start, 40, -10), leftCtrl);
    EXPECT_EQ (v.axisLock, 1);
    EXPECT_EQ (v.dragAxis, 1);
    EXPECT_FALSE (v.dragWorksOnGain());
    EXPECT_NEAR (f.get (ids::lbGain), 3.0f, 1.0e-4f);
    const auto locked = f.get (ids::lbFreq);
    // Vertical motion is now three times the horizontal, yet the lock keeps the axis it chose
    // first: the gain stays at 3 dB and the frequency does not change at all.
    f.drag (offset (start, 40, -120), leftCtrl);
    EXPECT_NEAR (f.get (ids::lbGain), 3.0f, 1.0e-4f);
    EXPECT_EQ (f.get (ids::lbFreq), locked);
    f.up (offset (start, 40, -120));

    // Vertical lock.
    start = f.dot (2);
    f.down (start, leftCtrl);
    // A single event goes straight past the 3 units with the vertical motion ahead. The frequency
    // is compared exactly because the 5 units sideways must leave no trace.
    f.drag (offset (start, 5, -40), leftCtrl);
    EXPECT_EQ (v.axisLock, 2);
    EXPECT_TRUE (v.dragWorksOnGain());
    EXPECT_EQ (f.get (ids::hmbFreq), 2000.0f);
    EXPECT_GT (f.get (ids::hmbGain), 6.5f);
    f.up (offset (start, 5, -40));

    // Without Ctrl the help still names the axis with the larger motion, but both values move.
    start = f.dot (1);
    f.down (start);
    // 0 means no axis yet: a press alone has no motion to judge.
    EXPECT_EQ (v.dragAxis, 0);
    f.drag (offset (start, 6, 1));
    EXPECT_EQ (v.dragAxis, 1);
    // From (6, 1) to (6, 40) the larger motion changes from horizontal to vertical, and dragAxis
    // follows from 1 to 2 while axisLock stays 0.
    f.drag (offset (start, 6, 40));
    EXPECT_EQ (v.dragAxis, 2);
    EXPECT_EQ (v.axisLock, 0);
    EXPECT_GT (f.get (ids::lmbFreq), 400.0f);
    EXPECT_LT (f.get (ids::lmbGain), -4.0f);
    f.up (offset (start, 6, 40));
    // The release clears dragAxis but keeps the last axis in lastDragAxis, and dragWorksOnGain
    // still answers for the drag that just ended.
    EXPECT_EQ (v.dragAxis, 0);
    EXPECT_EQ (v.lastDragAxis, 2);
    EXPECT_TRUE (v.dragWorksOnGain());
}

TEST (GestureMouse, DragsStartFromTheParametersInANarrowView)
{
    // In a 3 dB view a band at +10 dB sits on the top edge; neither the dragged band nor a co-selected
    // band outside the view may jump to the edge's value.
    GestureView f;
    spread (f);
    auto& v = f.v();
    // The range is narrowed before the gains are set, so the sync inside f.set already places the
    // dots for the 3 dB view.
    v.setCurveRange (3.0f);
    f.set (ids::lbGain, 10.0f);
    f.set (ids::lmbGain, -10.0f);
    v.selected[1] = true;
    v.selected[0] = true;

    const auto start = f.dot (0);
    f.down (start);
    // One unit sideways and none vertically: had the drag started from the drawn height instead of
    // the parameter, LB would drop from 10 dB to about the edge's 3 dB at this first move.
    f.drag (offset (start, 1, 0));
    EXPECT_NEAR (f.get (ids::lbGain), 10.0f, 0.01f);
    EXPECT_NEAR (f.get (ids::lmbGain), -10.0f, 0.01f);
    f.drag (offset (start, 1, 10));
    // The gain change that 10 units downwards stand for, a negative number of dB. It is measured
    // from 0 dB, well inside the view, and both bands must move by it although their values lie
    // outside.
    const auto step = v.yToDb (v.dbToY (0.0f) + 10.0f);
    EXPECT_NEAR (f.get (ids::lbGain), 10.0f + step, 0.02f);
    EXPECT_NEAR (f.get (ids::lmbGain), -10.0f + step, 0.02f);
    f.up (offset (start, 1, 10));
}

// Drags a filter far past the plot's edges, where it must stop at its last working position. Then
// checks that a release closes a gesture even when no drag opened it.
TEST (GestureMouse, FilterDragsNeverParkAndMouseUpEndsEveryGesture)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    const auto start = f.dot (4);
    f.down (start);
    // 200 units left of the plot, HP stops at 1; position 0 can be reached with the wheel but not
    // by dragging. The 30 units downwards play no part in the result.
    f.drag ({ (float)v.plotArea.getX() - 200.0f, start.y + 30.0f });
    EXPECT_EQ (f.get (ids::hpFreq), 1.0f);
    f.drag ({ (float)v.plotArea.getRight() + 200.0f, start.y });
    EXPECT_EQ (f.get (ids::hpFreq), 12.0f);
    f.up (start);

    f.set (ids::lpFreq, 6.0f);
    f.down (f.dot (5));
    f.drag ({ (float)v.plotArea.getRight() + 200.0f, f.dot (5).y });
    EXPECT_EQ (f.get (ids::lpFreq), 7.0f);
    f.up (f.dot (5));

    HostRecorder recorder (f.processor());
    // The second begin for the same parameter is ignored. If it reached the host, the recorder
    // would report a gesture begun twice.
    v.beginParameterGesture (ids::lbFreq);
    v.beginParameterGesture (ids::lbFreq);
    EXPECT_EQ (v.openGestures.size(), 1u);
    // No press came before this release, so it has to end what openGestures lists and not merely
    // what a drag has started.
    f.up ({ 5.0f, 5.0f });
    EXPECT_TRUE (v.openGestures.empty());
    EXPECT_EQ (recorder.fault(), "");
}

// Dragging moves the dots and the card at once but leaves the costlier band responses to the
// refresh timer. The test fires that timer by hand and reads the measure count before and after.
TEST (GestureMouse, ManyDragEventsBetweenTwoTicksRecomputeEachChangedRowOnce)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    v.selected[0] = v.selected[2] = true;
    // Works off what spread left pending, so the count read next is a clean starting point.
    v.timerCallback (IRGraph::refreshTimerId);
    const auto measured = v.responses.getMeasureCount();
    const auto start = f.dot (0);
    f.down (start);
    // 200 events that end at offset (100, -40), with no tick in between. The count must not move
    // until the timer is called.
    for (int i = 1; i <= 200; ++i)
        f.drag (offset (start, (float)i * 0.5f, (float)-i * 0.2f));
    EXPECT_EQ (v.responses.getMeasureCount(), measured);
    EXPECT_TRUE (v.isSyncPending());
    // The dots and the card followed at once.
    EXPECT_NEAR (v.dots[0].frequency, f.get (ids::lbFreq), 0.01f);
    EXPECT_EQ (v.card.getContent().frequencyText, IRGraph::formatFrequency (f.get (ids::lbFreq)));

    v.timerCallback (IRGraph::refreshTimerId);
    // Two selected bands changed, so two rows are measured, however many events there were. The
    // tick after this one finds nothing pending and adds none.
    EXPECT_EQ (v.responses.getMeasureCount(), measured + 2);
    EXPECT_FALSE (v.isSyncPending());
    v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.responses.getMeasureCount(), measured + 2);
    f.up (offset (start, 100, -40));
}

// Checks how wheel deltas become steps on a dot, then the range strip, then that the wheel is
// ignored during a drag.
TEST (GestureMouse, WheelSteps)
{
    struct Case
    {
        const char* name;
        int band;
        std::vector<float> deltas;
        bool shift;
        float expected; // the band's gain, or the filter's position
    };
    // A step is worth a delta of 0.04, and one event gives at most three: 0.2 / 0.04 = 5 becomes
    // 3, while 0.06 / 0.04 = 1.5 rounds to 2 and 0.1 / 0.04 = 2.5 also to 2. Tiny deltas are
    // summed instead: one 0.01 waits and a second completes a step. A step is 0.1 dB, or 1 dB with
    // Shift.
    const Case cases[]{
        { "two small deltas make one step", 0, { 0.01f, 0.01f }, false, 3.1f },
        { "one small delta waits", 0, { 0.01f }, false, 3.0f },
        { "small deltas of both signs cancel", 0, { 0.01f, -0.015f }, false, 3.0f },
        { "0.2 is five steps, clamped to three", 0, { 0.2f }, false, 3.3f },
        { "an X11 notch is three steps", 0, { 50.0f / 256.0f }, false, 3.3f },
        { "-0.05 is one step down", 0, { -0.05f }, false, 2.9f },
        { "0.06 is two steps (halves to even)", 0, { 0.06f }, false, 3.2f },
        { "0.1 is two steps (halves to even)", 0, { 0.1f }, false, 3.2f },
        { "0.02 rounds to no step", 0, { 0.02f }, false, 3.0f },
        { "three notches between two ticks add up", 0, { 0.04f, 0.04f, 0.04f }, false, 3.3f },
        { "Shift steps a dB", 0, { 0.04f }, true, 4.0f },
        { "the wheel steps HP's position", 4, { 0.04f }, false, 4.0f },
        { "and can park it", 4, { -0.2f }, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        GestureView f;
        spread (f);
        auto& v = f.v();
        // Built after spread, so it hears only what the wheel does.
        HostRecorder recorder (f.processor());
        const auto at = f.dot (c.band);
        // The deltas of a case follow each other without a timer tick, so the result must not
        // depend on a refresh between them.
        for (auto d : c.deltas)
            f.wheel (at, d,
                     c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys());
        const auto& id = c.band == 4 ? ids::hpFreq : ids::lbGain;
        EXPECT_NEAR (f.get (id), c.expected, 1.0e-4f) << c.name;
        // No tick and no mouse release follow the wheel, so each gesture it begins must already
        // have been ended here, or the recorder reports it as left open.
        EXPECT_EQ (recorder.fault(), "") << c.name;
        // LB's gain and HP's position both start at 3, so one comparison serves both. A case that
        // ends at 3 made no step, and its focus is not checked.
        if (std::abs (c.expected - 3.0f) > 1.0e-3f) // a step was made
            EXPECT_EQ (v.focusedBand, c.band) << c.name;
    }

    // The range strip moves one step whatever the wheel carries.
    struct RangeCase
    {
        float from, delta, to;
    };
    // A positive delta narrows the range through 26, 12, 6 and 3 and a negative one widens it;
    // both stop at the ends. 9 is not one of these values and moves to 6 or 26, the neighbours of
    // 12.
    for (const auto& c : { RangeCase{ 26, 0.2f, 12 }, RangeCase{ 12, 0.04f, 6 }, RangeCase{ 3, 0.2f, 3 },
                           RangeCase{ 3, -0.04f, 6 }, RangeCase{ 26, -0.2f, 26 }, RangeCase{ 9, 0.04f, 6 },
                           RangeCase{ 9, -0.04f, 26 } })
    {
        GestureView f;
        auto& v = f.v();
        v.setCurveRange (c.from);
        const juce::Point<float> strip ((float)v.plotArea.getRight() - 10.0f, (float)v.plotArea.getCentreY());
        f.wheel (strip, c.delta);
        EXPECT_EQ (v.currentRange, c.to) << c.from << " " << c.delta;
        // The wheel also writes the range to the global settings, which outlive the view. The
        // fixture restores the defaults on both ends of its life, so no case sees the range of the
        // one before.
        EXPECT_EQ (GlobalUiSettings::curveRangeDb.load(), c.to);
    }

    // Nothing while dragging.
    GestureView f;
    spread (f);
    f.down (f.dot (0));
    // With the button held, a delta worth three steps must leave the gain at 3 dB.
    f.wheel (f.dot (0), 0.2f);
    EXPECT_EQ (f.get (ids::lbGain), 3.0f);
    f.up (f.dot (0));
}

// Sends keys before arming, while armed and after the focus is lost. An unarmed view must return
// false, so that the key stays available to others.
TEST (GestureMouse, KeysWorkOnlyWhileArmed)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    using K = juce::KeyPress;
    const juce::ModifierKeys none, alt (juce::ModifierKeys::altModifier),
        ctrl (juce::ModifierKeys::ctrlModifier), shift (juce::ModifierKeys::shiftModifier);

    EXPECT_FALSE (f.key (K::upKey));
    f.arm (0);
    EXPECT_TRUE (v.keyboardArmed);
    EXPECT_EQ (v.focusedBand, 0);

    HostRecorder recorder (f.processor());
    struct Case
    {
        const char* name;
        int code;
        juce::ModifierKeys mods;
        bool consumed;
        float lbGain, lbFreq;
        int soloBand;
        // Tells solo (true) from audition (false) and is compared only while soloBand names a
        // band.
        bool soloFlag;
    };
    // The rows run in order on one view and build on each other: Up takes 3.0 to 3.1 dB, then
    // Shift+Down takes 1 dB off to reach 2.1. Adding, removing or moving a row changes the values
    // expected in those after it.
    const Case cases[]{
        { "Up", K::upKey, none, true, 3.1f, 100, -1, false },
        { "Shift+Down", K::downKey, shift, true, 2.1f, 100, -1, false },
        { "Right", K::rightKey, none, true, 2.1f, 101, -1, false },
        { "Shift+Left", K::leftKey, shift, true, 2.1f, 95, -1, false },
        { "x is not ours", 'X', none, false, 2.1f, 95, -1, false },
        { "Ctrl+S is not ours", 'S', ctrl, false, 2.1f, 95, -1, false },
        { "Shift+S is not ours", 'S', shift, false, 2.1f, 95, -1, false },
        { "Alt+Shift+S is not ours", 'S', alt.withFlags (juce::ModifierKeys::shiftModifier), false, 2.1f, 95,
          -1, false },
        { "S auditions", 'S', none, true, 2.1f, 95, 0, false },
        { "S again stops", 's', none, true, 2.1f, 95, -1, false },
        { "Alt+S solos", 'S', alt, true, 2.1f, 95, 0, true },
        { "S switches to audition", 'S', none, true, 2.1f, 95, 0, false },
        { "Alt+S switches to solo", 'S', alt, true, 2.1f, 95, 0, true },
        { "Alt+S again stops", 'S', alt, true, 2.1f, 95, -1, true },
        { "Delete frees", K::deleteKey, none, true, 0.0f, 95, -1, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (f.key (c.code, c.mods), c.consumed) << c.name;
        EXPECT_NEAR (f.get (ids::lbGain), c.lbGain, 1.0e-4f) << c.name;
        EXPECT_NEAR (f.get (ids::lbFreq), c.lbFreq, 0.5f) << c.name;
        EXPECT_EQ (v.soloBand, c.soloBand) << c.name;
        if (c.soloBand >= 0)
            EXPECT_EQ (v.soloFlag, c.soloFlag) << c.name;
    }

    // E switches the band off and on again in either case of the letter, while Shift+E is left
    // unconsumed.
    EXPECT_TRUE (f.key ('E'));
    EXPECT_EQ (f.get (ids::lbActive), 0.0f);
    EXPECT_TRUE (f.key ('e'));
    EXPECT_EQ (f.get (ids::lbActive), 1.0f);
    EXPECT_FALSE (f.key ('E', shift));

    // Read before the f.set below, which is host automation and not a key edit, so the check
    // covers the keys alone.
    EXPECT_EQ (recorder.fault(), "");
    f.set (ids::lbGain, 4.0f);
    EXPECT_TRUE (f.key (K::backspaceKey));
    EXPECT_EQ (f.get (ids::lbGain), 0.0f);

    // The card's band is the target while the card shows.
    v.showBandCard (2);
    // The keys were armed by a click on LB, yet HMB goes from 6 to 6.1 dB because its card is the
    // one showing.
    EXPECT_TRUE (f.key (K::upKey));
    EXPECT_NEAR (f.get (ids::hmbGain), 6.1f, 1.0e-4f);

    EXPECT_TRUE (f.key (K::escapeKey));
    EXPECT_FALSE (v.card.isVisible());
    EXPECT_EQ (v.cardBand, -1);
    // Losing the focus disarms the keys, so the next Up is refused.
    v.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (f.key (K::upKey));
}

TEST (GestureMouse, DoubleClicksAddBandsAndEditFrequencies)
{
    GestureView f;
    spread (f);
    auto& v = f.v();
    // A band at 0 dB is free to be taken, and LMB becomes the only one. The double-click below
    // fills it, which leaves none for the second.
    f.set (ids::lmbGain, 0.0f);
    const juce::Point<float> at (v.freqToX (500.0f), v.dbToY (4.0f));
    HostRecorder recorder (f.processor());
    v.mouseDoubleClick (f.at (at, gesturetest::left, 2));
    EXPECT_NEAR (f.get (ids::lmbFreq), 500.0f, 1.5f);
    EXPECT_NEAR (f.get (ids::lmbGain), 4.0f, 0.02f);
    EXPECT_EQ (v.cardBand, 1);
    EXPECT_EQ (recorder.fault(), "");

    // Elsewhere with no free band: the message.
    v.mouseDoubleClick (f.at ({ v.freqToX (600.0f), v.dbToY (-8.0f) }, gesturetest::left, 2));
    EXPECT_TRUE (v.transientMessage.isNotEmpty());

    // With the right button, or outside the plot: nothing.
    v.transientMessage.clear();
    // This is the spot that raised the message with the left button, so an empty message now shows
    // that the button made the difference.
    v.mouseDoubleClick (
        f.at ({ v.freqToX (600.0f), v.dbToY (-8.0f) }, juce::ModifierKeys::rightButtonModifier, 2));
    v.mouseDoubleClick (f.at ({ 3.0f, 3.0f }, gesturetest::left, 2));
    EXPECT_TRUE (v.transientMessage.isEmpty());

    // On a dot: the card (its frequency editor opens only on screen, which a headless test has not).
    v.mouseDoubleClick (f.at (f.dot (3), gesturetest::left, 2));
    EXPECT_EQ (v.cardBand, 3);
    EXPECT_TRUE (v.card.isVisible());
}

TEST (GestureMouse, HoverPianoAndRightClicks)
{
    GestureView f;
    spread (f);
    auto& v = f.v();

    v.mouseMove (f.at (f.dot (2)));
    EXPECT_EQ (v.hoveredBand, 2);
    EXPECT_TRUE (v.card.isVisible());
    EXPECT_EQ (v.cardBand, 2);
    EXPECT_TRUE (v.mouseInPlot);
    // Leaving the dot ends the hover at once but only starts the timer that hides the card, which
    // leaves time to reach it.
    v.mouseMove (f.at ({ v.freqToX (30.0f), v.dbToY (-20.0f) }));
    EXPECT_EQ (v.hoveredBand, -1);
    EXPECT_TRUE (v.isTimerRunning (IRGraph::cardHideTimerId));
    v.mouseExit (f.at ({ -5.0f, -5.0f }));
    EXPECT_FALSE (v.mouseInPlot);

    // A move that changes no hover repaints the readout's lines and box, not the plot.
    const auto area = v.readoutArea ({ 300.0f, 300.0f });
    // For a pointer at (300, 300), (300, 45) lies on the vertical line and (20, 300) on the
    // horizontal one. (620, 325) is on neither, so only the box can cover it. (5, 300) shares the
    // pointer's height but is beyond the line's end.
    for (auto [x, y, inside] :
         { std::tuple{ 300, 45, true }, std::tuple{ 20, 300, true }, std::tuple{ 620, 325, true },
           std::tuple{ 600, 100, false }, std::tuple{ 100, 500, false }, std::tuple{ 5, 300, false } })
        EXPECT_EQ (area.containsPoint (juce::Point<int> (x, y)), inside) << x << " " << y;

    // A right-click on a dot opens the colour menu and keeps the card; elsewhere it does nothing.
    v.showBandCard (2);
    f.down (f.dot (6), juce::ModifierKeys::rightButtonModifier);
    // The fixture stores the pages in place of opening a menu, so one entry means one menu was
    // asked for.
    ASSERT_EQ (f.menus.size(), 1u);
    EXPECT_EQ (v.colourMenuBand, 6);
    f.down ({ v.freqToX (30.0f), v.dbToY (-20.0f) }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (v.card.isVisible());
    EXPECT_FALSE (v.dragging);

    // The piano strip: a click shows the note for a while.
    GlobalUiSettings::showPiano.store (1);
    // Storing the setting does not change the view by itself; applying it shows the strip, whose
    // position the click below needs.
    v.applyGlobalSettings();
    ASSERT_TRUE (v.pianoShown);
    f.down ({ v.freqToX (440.0f), (float)v.pianoStrip.getCentreY() });
    // 440 Hz is A4, MIDI note 69.
    EXPECT_EQ (v.pianoNote, 69);
    EXPECT_TRUE (v.isTimerRunning (IRGraph::pianoNoteTimerId));
    // Firing the timer by hand stands for the wait after which the note disappears.
    v.timerCallback (IRGraph::pianoNoteTimerId);
    EXPECT_EQ (v.pianoNote, -1);
}
