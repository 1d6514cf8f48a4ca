/*
 * Checks hit areas, snapping and linked movement of the editor's controls by calling their methods
 * directly, without a window on screen. The hit tests set bounds and shape fields on a control and
 * then ask about single pixels, many of them next to a boundary. The linker tests set the global
 * modifier keys, send a press to the linker and change one slider synchronously, so the partner
 * can be read on the next line. That key state is shared by the whole process, so tests that set
 * it must also clear it.
 */
#include "editor/Controls.h"
#include "support/MouseEvents.h"
#include "support/ProcessorStub.h"

#include <gtest/gtest.h>

namespace
{
TEST (KnobHitTest, ModesTable)
{
    struct Case
    {
        const char* what;
        int mode, arc;
        int w, h;
        int x, y;
        bool hit;
    };
    // For (3, 75) the distance to the circle centre is sqrt(47² + 34.2²), about 58, which misses
    // the radius of 50, and y = 75 is still above the strip. (12, 85) is also about 58 away but
    // hits, because the strip spans x 10 to 90.
    const Case cases[]{
        { "whole bounds, corner", 0, 0, 100, 100, 0, 0, true },
        { "unknown mode acts as whole", 3, 0, 100, 100, 99, 99, true },
        // Circle (1, 0.816, 1) on 100 x 100: centre (50, 40.8), radius 50; strip from y = 80.
        { "circle centre", 2, 0, 100, 100, 50, 41, true },
        { "circle edge inside", 2, 0, 100, 100, 50, 90, true },
        { "circle top edge", 2, 0, 100, 100, 50, 0, true },
        { "outside circle, above strip", 2, 0, 100, 100, 3, 75, false },
        { "label strip", 2, 0, 100, 100, 12, 85, true },
        { "left of strip", 2, 0, 100, 100, 5, 95, false },
        // Right-bulging arc on a band gain knob of 62 x 118.
        { "arc start", 4, 1, 62, 118, 13, 6, true },
        { "arc middle (bulge)", 4, 1, 62, 118, 40, 56, true },
        { "arc end", 4, 1, 62, 118, 19, 100, true },
        { "corner off the arc, above strip", 4, 1, 62, 118, 58, 5, false },
        { "inside the bulge, far from the arc", 4, 1, 62, 118, 5, 56, false },
        { "strip under the knob", 4, 1, 62, 118, 31, 110, true },
        { "left arc mirrored", 4, 0, 62, 118, 22, 56, true },
        { "left arc, right side", 4, 0, 62, 118, 58, 56, false },
        { "bottom arc middle", 4, 2, 107, 67, 53, 32, true },
        { "bottom arc, top middle", 4, 2, 107, 67, 53, 3, false },
    };
    for (const auto& c : cases)
    {
        // A new knob for each row, so no mode or computed geometry carries over from the row
        // before.
        MSlider knob ("k");
        knob.setBounds (0, 0, c.w, c.h);
        knob.hitMode = c.mode;
        knob.arcVariant = c.arc;
        knob.circleCentreX = 1.0f;
        knob.circleCentreY = 0.816f;
        knob.circleRadius = 1.0f;
        EXPECT_EQ (knob.hitTest (c.x, c.y), c.hit) << c.what;
    }
}

TEST (KnobHitTest, ArcToleranceAndStripPixels)
{
    MSlider knob ("gain");
    knob.setBounds (0, 0, 62, 118);
    knob.hitMode = MSlider::curveOrLabel;
    knob.arcVariant = MSlider::rightBulging;
    // Points 9 pixels either side of the path react (stroke 20 wide), 13 pixels away do not.
    const auto path = knob.arcPath();
    // The middle is taken by path length, so the test follows the arc if its shape changes. The
    // casts below cut off the fraction: the left point is really 9 to 10 pixels away and the far
    // one 13 to 14, on either side of the half stroke of 10.
    const auto mid = path.getPointAlongPath (path.getLength() * 0.5f);
    EXPECT_TRUE (knob.hitTest ((int)mid.x + 9, (int)mid.y));
    EXPECT_TRUE (knob.hitTest ((int)mid.x - 9, (int)mid.y));
    EXPECT_FALSE (knob.hitTest ((int)mid.x - 13, (int)mid.y));
    // The strip is a fixed share of the 62 x 118 bounds: 0.1 * 62 = 6.2, 0.8 * 118 = 94.4, 0.8 *
    // 62 = 49.6 and 0.2 * 118 = 23.6.
    EXPECT_FLOAT_EQ (knob.labelPxX, 6.2f);
    EXPECT_FLOAT_EQ (knob.labelPxY, 94.4f);
    EXPECT_FLOAT_EQ (knob.labelPxW, 49.6f);
    EXPECT_FLOAT_EQ (knob.labelPxH, 23.6f);

    // Rectangle mode.
    knob.hitMode = MSlider::rectangle;
    // Fractions of the bounds: the rectangle covers x 31 to 62 and y 0 to 59. The left and top
    // edges belong to it, the bottom edge does not, so (31, 0) hits while (40, 59) misses.
    knob.rectX = 0.5f;
    knob.rectY = 0.0f;
    knob.rectW = 0.5f;
    knob.rectH = 0.5f;
    EXPECT_TRUE (knob.hitTest (31, 0));
    EXPECT_FALSE (knob.hitTest (30, 0));
    EXPECT_FALSE (knob.hitTest (40, 59));
}

// snapValue hands its argument back untouched and changes the slider's interval as a side effect.
// The value being dragged therefore stays off the new grid until the next setValue rounds it.
TEST (KnobSnap, OverrideTakesEffectAtTheNextMove)
{
    MSlider knob ("gain");
    knob.setRange (-12.0, 12.0, 0.01);
    EXPECT_DOUBLE_EQ (knob.snapValue (1.234, juce::Slider::absoluteDrag), 1.234) << "no override";
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.01);

    knob.snapIntervalOverride = 0.5;
    EXPECT_DOUBLE_EQ (knob.snapValue (1.234, juce::Slider::absoluteDrag), 1.234) << "returned unchanged";
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.5);
    // Steps count from the minimum: 1.3 is 13.3 above -12, or 26.6 steps of 0.5, which rounds to
    // 27 steps and gives 1.5.
    knob.setValue (1.3);
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.5);
    EXPECT_DOUBLE_EQ (knob.getMinimum(), -12.0);
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 12.0);

    knob.snapIntervalOverride = 0.01;
    // The result is dropped on purpose; the call is needed because it moves the override into the
    // interval. Without it 1.37 would still round to 1.5.
    knob.snapValue (0.0, juce::Slider::absoluteDrag);
    knob.setValue (1.37);
    EXPECT_NEAR (knob.getValue(), 1.37, 1e-9);
}

TEST (SwitchHitTest, SubRectangle)
{
    MToggleButton button;
    button.setBounds (0, 0, 120, 54);
    EXPECT_TRUE (button.hitTest (0, 0)) << "whole bounds by default";
    button.hitX = 0.1f;
    button.hitY = 0.2f;
    button.hitW = 0.7f;
    button.hitH = 0.6f;
    struct Case
    {
        int x, y;
        bool hit;
    };
    // On 120 x 54 the fractions give x from 12 to 96 and y from 10.8 to 43.2. Hence 12 and 95 hit
    // while 11 and 96 miss, and rows 11 to 43 hit while 10 and 44 miss.
    for (const auto& c : { Case{ 0, 27, false }, Case{ 11, 27, false }, Case{ 12, 27, true },
                           Case{ 95, 27, true }, Case{ 96, 27, false }, Case{ 60, 10, false },
                           Case{ 60, 11, true }, Case{ 60, 43, true }, Case{ 60, 44, false } })
        EXPECT_EQ (button.hitTest (c.x, c.y), c.hit) << c.x << ", " << c.y;
}

//======================================================================================================
struct LinkerFixture : ::testing::Test
{
    // The linker member already exists when this body runs, so the sliders are set without
    // notification and it sees no move.
    LinkerFixture()
    {
        for (auto* s : { &mainOut, &trim })
        {
            s->setRange (-12.0, 12.0, 0.01);
            s->setValue (0.0, juce::dontSendNotification);
        }
    }
    // Runs after a failed assertion too, so held keys cannot leak into the next test.
    ~LinkerFixture() override { juce::ModifierKeys::currentModifiers = {}; }

    // Puts the keys both into the event and into the global state. The linker consults the live
    // state again on later value changes, which come without a mouse event.
    void press (juce::Slider& s, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        linker.mouseDown (testsupport::mouseEventAt (s, { 5, 5 }, mods));
    }

    MSlider mainOut{ "kv_z517_outgain_btn" }, trim{ "kv_z517_trimout_s" };
    // Declared after the sliders it works on, so it is built last and destroyed first.
    SliderLinker linker{ mainOut, trim };
};

TEST_F (LinkerFixture, ConditionsTable)
{
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* what;
        int mods;
        bool dragSecond;
        bool secondDrives;
        double partnerAfterPlus3;
    };
    const Case cases[]{
        { "shift mirrors", M::shiftModifier, false, true, -3.0 },
        { "shift+alt moves the same way", M::shiftModifier | M::altModifier, false, true, 3.0 },
        { "ctrl+shift moves alone", M::shiftModifier | M::ctrlModifier, false, true, 0.0 },
        { "all three alone", M::shiftModifier | M::ctrlModifier | M::altModifier, false, true, 0.0 },
        { "no modifier alone", 0, false, true, 0.0 },
        { "second drives first", M::shiftModifier, true, true, -3.0 },
        { "one-way link", M::shiftModifier, true, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // The partner still holds the previous row's -3 or 3, so both sliders go back to 0 before
        // the press takes its start values.
        mainOut.setValue (0.0, juce::dontSendNotification);
        trim.setValue (0.0, juce::dontSendNotification);
        linker.secondDrives = c.secondDrives;
        auto& moved = c.dragSecond ? trim : mainOut;
        auto& partner = c.dragSecond ? mainOut : trim;
        press (moved, M (c.mods));
        // Synchronous notification moves the partner before this call returns; an asynchronous one
        // would leave the checks reading the old value.
        moved.setValue (3.0, juce::sendNotificationSync);
        EXPECT_NEAR (partner.getValue(), c.partnerAfterPlus3, 1e-9) << c.what;
        EXPECT_NEAR (moved.getValue(), 3.0, 1e-9) << c.what;
        linker.mouseUp (testsupport::mouseEventAt (moved, { 5, 5 }));
        juce::ModifierKeys::currentModifiers = {};
        moved.setValue (0.0, juce::sendNotificationSync); // modifier change: new start values
    }
}

TEST_F (LinkerFixture, ReleasingShiftMidDragEndsTheCoupling)
{
    using M = juce::ModifierKeys;
    trim.setValue (2.0, juce::dontSendNotification);
    press (mainOut, M (M::shiftModifier));
    mainOut.setValue (1.0, juce::sendNotificationSync);
    // The inverted link subtracts the distance moved: 2.0 - (1.0 - 0.0) = 1.0.
    EXPECT_NEAR (trim.getValue(), 1.0, 1e-9);

    juce::ModifierKeys::currentModifiers = {};
    mainOut.setValue (2.0, juce::sendNotificationSync);
    EXPECT_NEAR (trim.getValue(), 1.0, 1e-9) << "alone without Shift";

    juce::ModifierKeys::currentModifiers = M (M::shiftModifier);
    mainOut.setValue (2.5, juce::sendNotificationSync); // new start: main 2.5, trim 1.0
    mainOut.setValue (4.0, juce::sendNotificationSync);
    // Measured from the new start: 1.0 - (4.0 - 2.5) = -0.5. With the start of the original press
    // it would be 2.0 - 4.0 = -2.0.
    EXPECT_NEAR (trim.getValue(), -0.5, 1e-9);
}

TEST_F (LinkerFixture, AlwaysLinkedFollowsTheInvertFlag)
{
    linker.alwaysLinked = true;
    press (mainOut, {});
    mainOut.setValue (0.0, juce::sendNotificationSync);
    mainOut.setValue (2.0, juce::sendNotificationSync);
    EXPECT_NEAR (trim.getValue(), -2.0, 1e-9);
    linker.invert = false;
    mainOut.setValue (3.0, juce::sendNotificationSync); // still measured from the gesture's start
    // The flag is read at each move, and the offset counts from the start values 0 and 0: 0 + 3 =
    // 3. Adding just the last step to the partner would give -2 + 1 = -1.
    EXPECT_NEAR (trim.getValue(), 3.0, 1e-9);
}

// The partner's parameter sees one gesture around its linked moves.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float) override
    {
        // An index with no gesture so far reads as false from the map, so such a change is logged
        // as outside.
        events.push_back ((open[index] ? "change(in)" : "change(out)"));
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        open[index] = starting;
        events.push_back (starting ? "begin" : "end");
    }
    std::map<int, bool> open;
    std::vector<std::string> events;
};

struct TwoParameterProcessor : testsupport::ProcessorStub
{
    TwoParameterProcessor()
        : tree (
              *this, nullptr, "T",
              { std::make_unique<juce::AudioParameterFloat> (
                    juce::ParameterID ("a", 1), "A", juce::NormalisableRange<float> (-12, 12, 0.01f), 0.0f),
                std::make_unique<juce::AudioParameterFloat> (
                    juce::ParameterID ("b", 1), "B", juce::NormalisableRange<float> (-12, 12, 0.01f), 0.0f) })
    {
    }
    juce::AudioProcessorValueTreeState tree;
};

TEST (LinkerGesture, PartnerChangesInsideOneGesture)
{
    TwoParameterProcessor processor;
    auto* a = processor.tree.getParameter ("a");
    auto* b = processor.tree.getParameter ("b");
    MSlider first ("a"), second ("b");
    // The attachments carry slider moves into the parameters and are declared after the sliders,
    // so they let go before the sliders are destroyed.
    juce::SliderParameterAttachment attachA (*a, first), attachB (*b, second);
    SliderLinker linker (first, second);
    linker.setParameters (a, b);
    GestureLog log;
    // Listens to the partner alone, so the gesture of the dragged slider does not appear in the
    // log.
    b->addListener (&log);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    linker.mouseDown (testsupport::mouseEventAt (first, { 5, 5 }));
    first.setValue (1.0, juce::sendNotificationSync);
    first.setValue (2.0, juce::sendNotificationSync);
    EXPECT_TRUE (linker.isPartnerGestureOpen());
    linker.mouseUp (testsupport::mouseEventAt (first, { 5, 5 }));
    // There is no fixture here to clear the keys.
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_NEAR (b->convertFrom0to1 (b->getValue()), -2.0f, 1e-4f);
    // The two moves take the partner to -1 and then -2, both between one begin and one end. A
    // gesture per move would log six events.
    const std::vector<std::string> expected{ "begin", "change(in)", "change(in)", "end" };
    EXPECT_EQ (log.events, expected);
    EXPECT_FALSE (linker.isPartnerGestureOpen());
    // The log is destroyed before the processor, so the parameter must drop its pointer first.
    b->removeListener (&log);
}
} // namespace
