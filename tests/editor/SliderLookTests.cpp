#include "LookTestSupport.h"
#include "editor/Controls.h"
#include "editor/SliderLAF.h"
#include "resources/Artwork.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using LAFs::SliderLAF;

// A knob on a page-sized parent, skinned and laid out as the control page does it.
struct SkinnedKnob
{
    // The default page is also the base of the label checks further down, which repeat 372 and 689
    // as literals, so changing it here means changing them there.
    SkinnedKnob (int style, int w, int h, juce::Rectangle<int> page = { 0, 0, 372, 689 })
        : laf (style)
    {
        parent.setBounds (page);
        parent.setVisible (true);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // With the range 0 to 1 and no interval, the value equals the slider's position, so a test
        // can pass a position straight to paint().
        knob.setRange (0.0, 1.0, 0.0);
        knob.setLookAndFeel (&laf);
        parent.addAndMakeVisible (knob);
        knob.setBounds (0, 0, w, h);
        laf.setFaceLayout ((float)w, (float)h, 0, 0, 0, 0);
    }
    // Runs before any member is destroyed, so the knob lets go of the look while both still exist.
    ~SkinnedKnob() { knob.setLookAndFeel (nullptr); }

    // The value is set without notification, so no listener runs and the image depends on the
    // value and the look's current state.
    juce::Image paint (double value)
    {
        knob.setValue (value, juce::dontSendNotification);
        return looktest::render (knob);
    }

    // Takes the rectangle from the look itself, so a comparison with this image proves which frame
    // was chosen but not where it belongs. The placement is checked separately against the strip's
    // aspect ratio.
    juce::Image expectedFrame (int index)
    {
        juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        juce::Graphics g (image);
        g.drawImage (laf.getFrame (index), laf.getFaceArea(), juce::RectanglePlacement::stretchToFit);
        return image;
    }

    // Declared first so that it is destroyed last, after the components that use it.
    SliderLAF laf;
    juce::Component parent;
    MSlider knob;
};

// The index is position times (frame count - 1), rounded. With 3 frames, 0.25 gives 0.5 and so
// frame 1, while 0.24 gives 0.48 and stays at 0. With 92 frames, 0.5 gives 45.5 and so frame 46,
// which rounding halves down or to 45 would miss.
TEST (SliderLook, FrameIndexRoundsHalvesAwayFromZero)
{
    struct Case
    {
        int style;
        float position;
        int frame;
    };
    // Style 14 has 3 frames, 5 has 92, 1 has 161.
    for (const auto& c : { Case{ 14, 0.0f, 0 }, Case{ 14, 0.25f, 1 }, Case{ 14, 0.24f, 0 },
                           Case{ 14, 0.75f, 2 }, Case{ 14, 1.0f, 2 }, Case{ 5, 0.5f, 46 },
                           Case{ 5, 1.0f, 91 }, Case{ 1, 1.0f, 160 }, Case{ 1, 0.003125f, 1 } })
    {
        const SliderLAF laf (c.style);
        EXPECT_EQ (laf.frameIndexFor (c.position), c.frame) << c.style << " at " << c.position;
    }

    // A 13-position knob on a 92-frame strip: the frame nearest to 91 k / 12 at step k.
    const SliderLAF hp (10);
    // Step 1 is 91 / 12 = 7.58, so frame 8; step 6 is exactly 45.5, so frame 46. The float
    // division must not push a step to a neighbouring frame.
    for (int k = 0; k <= 12; ++k)
        EXPECT_EQ (hp.frameIndexFor ((float)k / 12.0f), (int)std::round (91.0 * k / 12.0)) << k;
}

// The face spans the knob's full width, takes its height from the strip's aspect ratio and is
// centred across. Down the knob its centre lies at half the height times the style's factor: style
// 1 at 109 / 2 * 0.8 = 43.6, style 19 at 35 / 2 * 0.5 = 8.75. A factor of 1 means plain centring.
TEST (SliderLook, FaceRuleUsesTheStripAspectAndPerStyleCentres)
{
    struct Case
    {
        int style, w, h;
        float factor;
    };
    for (const auto& c : { Case{ 1, 88, 109, 0.8f }, Case{ 9, 50, 62, 0.8f }, Case{ 12, 107, 67, 0.8f },
                           Case{ 15, 52, 70, 0.75f }, Case{ 19, 35, 35, 0.5f }, Case{ 5, 62, 118, 1.0f },
                           Case{ 14, 60, 21, 1.0f } })
    {
        SCOPED_TRACE (c.style);
        SkinnedKnob k (c.style, c.w, c.h);
        k.paint (0.0);
        EXPECT_FLOAT_EQ (SliderLAF::centreFactorFor (c.style), c.factor);
        const auto strip = artwork::knobStrip (c.style);
        const auto fw = (float)c.w;
        // Not limited to the knob's height, so a tall frame may reach past the component, and the
        // expected y may be negative.
        const auto fh = fw * (float)strip.frameHeight() / (float)strip.width;
        const auto area = k.laf.getFaceArea();
        EXPECT_FLOAT_EQ (area.getWidth(), fw);
        EXPECT_FLOAT_EQ (area.getHeight(), fh);
        EXPECT_NEAR (area.getX(), (float)c.w / 2.0f - fw / 2.0f, 1e-4f);
        EXPECT_NEAR (area.getY(), (float)c.h / 2.0f * c.factor - fh / 2.0f, 1e-4f);
    }
}

TEST (SliderLook, DrawsTheFrameOfThePosition)
{
    SkinnedKnob k (5, 62, 118);
    for (const auto& [value, frame] : { std::pair{ 0.0, 0 }, std::pair{ 0.5, 46 }, std::pair{ 1.0, 91 } })
    {
        SCOPED_TRACE (value);
        const auto got = k.paint (value);
        const auto want = k.expectedFrame (frame);
        if (!looktest::samePixels (got, want))
        {
            // Kept for review when it fails.
            looktest::writePng (got, "mismatch-knob-drawn.png");
            looktest::writePng (want, "mismatch-knob-expected.png");
        }
        EXPECT_TRUE (looktest::samePixels (got, want));
    }
    // Guards the comparisons above: if drawing came out blank or the same at both ends, equal
    // images would prove little.
    EXPECT_FALSE (looktest::samePixels (k.paint (0.0), k.paint (1.0)));
}

// A style without a strip has no frames, yet the slider behind it must go on working. The range is
// 0 to 13 in steps of 1, and both ends and a middle value are painted to show that no position
// draws a pixel.
TEST (SliderLook, StyleZeroDrawsNothing)
{
    SkinnedKnob k (0, 88, 109);
    EXPECT_EQ (k.laf.getFrameCount(), 0);
    k.knob.setRange (0.0, 13.0, 1.0);
    for (double v : { 0.0, 6.0, 13.0 })
        EXPECT_TRUE (looktest::allTransparent (k.paint (v)));
    k.knob.setValue (4.0);
    EXPECT_EQ (k.knob.getValue(), 4.0) << "the stepped value still works";
}

// Goes from lit to unlit, then through three more switches that end on lit. Frames that were added
// to the old ones instead of replacing them would raise the count or make the last image differ
// from the first.
TEST (SliderLook, VariantSwitchKeepsOneSetOfFrames)
{
    SkinnedKnob k (8, 59, 97);
    const auto frames = k.laf.getFrameCount();
    EXPECT_TRUE (k.laf.isLit());
    const auto lit = k.paint (1.0);
    k.laf.setVariant (false);
    EXPECT_FALSE (k.laf.isLit());
    const auto unlit = k.paint (1.0);
    EXPECT_FALSE (looktest::samePixels (lit, unlit));
    // Compares a frame with the artwork's own unlit one, since differing images alone would not
    // show that the right strip was loaded.
    EXPECT_TRUE (looktest::samePixels (k.laf.getFrame (71), artwork::knobFrame (8, false, 71)));
    k.laf.setVariant (true);
    k.laf.setVariant (false);
    k.laf.setVariant (true);
    EXPECT_EQ (k.laf.getFrameCount(), frames);
    EXPECT_TRUE (looktest::samePixels (k.paint (1.0), lit));

    // A style with one strip shows it in both variants.
    SkinnedKnob mix (9, 50, 62);
    const auto before = mix.paint (0.3);
    mix.laf.setVariant (false);
    EXPECT_TRUE (looktest::samePixels (mix.paint (0.3), before));
}

TEST (SliderLook, ValueLabelLayoutAndColours)
{
    struct Case
    {
        int style;
        float k;
    };
    for (const auto& c : { Case{ 12, 0.02f }, Case{ 6, 0.015f }, Case{ 11, 0.015f }, Case{ 9, 0.0125f } })
    {
        SCOPED_TRACE (c.style);
        SkinnedKnob k (c.style, 61, 101);
        k.knob.setRange (0.0, 1.0, 0.01); // texts that fit: the label keeps its design height
        k.laf.setShowLabel (true);
        k.paint (0.0);
        auto* label = k.laf.getLabel();
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getParentComponent(), &k.knob);
        EXPECT_EQ (label->getAlpha(), 0.0f) << "hidden until hovered";
        const int tw = (int)(372 * 0.2f), th = (int)(689 * 0.025f);
        EXPECT_EQ (label->getBounds(),
                   juce::Rectangle<int> (61 / 2 - tw / 2, (int)(101.0f - 689.0f * c.k) - th / 2, tw, th));
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 689.0f * 0.022f);
        EXPECT_FLOAT_EQ (label->getFont().getHorizontalScale(), 0.8f);
        EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
        EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getARGB(), 0xa6000000u);
        EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId).getARGB(), 0xff000000u);
        EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getAlpha(), 0);
    }
}

// Follows one hover: entering starts the fade in, leaving starts a short wait, and the end of that
// wait starts the fade out. Each stage has its own timer id, so a stage can be checked by asking
// which timers run.
TEST (SliderLook, LabelFadesInAndOutThroughItsTimers)
{
    SkinnedKnob k (9, 50, 62);
    k.laf.setShowLabel (true);
    k.paint (0.5);
    auto* label = k.laf.getLabel();
    ASSERT_NE (label, nullptr);
    const auto hover = testsupport::mouseEventAt (k.knob, { 25, 25 });

    k.laf.mouseEnter (hover);
    EXPECT_TRUE (k.laf.isTimerRunning (SliderLAF::fadeInTimerId));
    EXPECT_EQ (k.laf.getTimerInterval (SliderLAF::fadeInTimerId), 25);
    // Five steps of 0.2 at 25 ms each make a fade in of 125 ms. The tolerance is there because a
    // JUCE component keeps its alpha in 8 bits.
    const float rising[]{ 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    for (auto expected : rising)
    {
        k.laf.timerCallback (SliderLAF::fadeInTimerId);
        EXPECT_NEAR (label->getAlpha(), expected, 0.003f);
    }
    EXPECT_FALSE (k.laf.isTimerRunning (SliderLAF::fadeInTimerId)) << "stops once fully visible";
    // One more tick at full alpha, after which a single click must open the label for typing.
    k.laf.timerCallback (SliderLAF::fadeInTimerId);
    EXPECT_TRUE (label->isEditableOnSingleClick());
    EXPECT_FALSE (label->isEditableOnDoubleClick());

    k.laf.mouseExit (hover);
    EXPECT_EQ (k.laf.getTimerInterval (SliderLAF::leaveTimerId), 50);
    // A single tick ends the wait and hands over to the fade out.
    k.laf.timerCallback (SliderLAF::leaveTimerId);
    EXPECT_FALSE (k.laf.isTimerRunning (SliderLAF::leaveTimerId));
    EXPECT_TRUE (k.laf.isTimerRunning (SliderLAF::fadeOutTimerId));
    EXPECT_EQ (k.laf.getTimerInterval (SliderLAF::fadeOutTimerId), 50);

    int ticks = 0;
    // The limit of 20 ends the loop even if the timer never stops; the checks below then fail
    // instead of the test hanging.
    while (k.laf.isTimerRunning (SliderLAF::fadeOutTimerId) && ticks < 20)
    {
        k.laf.timerCallback (SliderLAF::fadeOutTimerId);
        ++ticks;
    }
    EXPECT_EQ (label->getAlpha(), 0.0f);
    // Ten or eleven ticks of 50 ms give a fade out of about half a second, much slower than the
    // fade in.
    EXPECT_GE (ticks, 10);
    EXPECT_LE (ticks, 11);
    k.laf.mouseEnter (hover); // restart: the label is not editable while invisible
    // Stopped before its first tick, so the label has not begun to reappear when the leave
    // callback runs.
    k.laf.stopTimer (SliderLAF::fadeInTimerId);
    k.laf.timerCallback (SliderLAF::leaveTimerId);
    EXPECT_FALSE (label->isEditableOnSingleClick());
}

// Turns the label on first, so that the second paint has to remove an existing text box rather
// than merely not create one. Hovering afterwards must not start a fade, as there is no label left
// to fade.
TEST (SliderLook, LabelsOffMeansNoTextBoxAndNoFade)
{
    SkinnedKnob k (13, 50, 62);
    k.laf.setShowLabel (true);
    k.paint (0.0);
    ASSERT_NE (k.laf.getLabel(), nullptr);
    k.laf.setShowLabel (false);
    k.paint (0.0);
    EXPECT_EQ (k.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (k.laf.getLabel(), nullptr);
    k.laf.mouseEnter (testsupport::mouseEventAt (k.knob, { 10, 10 }));
    EXPECT_FALSE (k.laf.isTimerRunning (SliderLAF::fadeInTimerId));
}

TEST (SliderLook, TypedValueReachesTheKnobAndTheEditorIsSetUpOnce)
{
    SkinnedKnob k (13, 50, 62);
    k.knob.setRange (-12.0, 12.0, 0.01);
    k.laf.setShowLabel (true);
    k.paint (0.0);
    auto* label = k.laf.getLabel();
    ASSERT_NE (label, nullptr);
    // The slider listens to its label, and the synchronous notification makes it take the new text
    // before the next line runs. 3.5 lies inside the range and on its 0.01 grid, so it must come
    // back unchanged.
    label->setText ("3.5", juce::sendNotificationSync); // what closing the editor hands over
    EXPECT_DOUBLE_EQ (k.knob.getValue(), 3.5);

    juce::TextEditor editor;
    editor.setLookAndFeel (&k.laf);
    k.laf.editorShown (label, editor);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification::centred);
    // The editor's text is 5 % smaller than the label's: 689 * 0.022 is 15.158, and 0.95 of that
    // is about 14.4.
    EXPECT_NEAR (editor.getFont().getHeight(), 689.0f * 0.022f * 0.95f, 0.01f);
    EXPECT_FLOAT_EQ (editor.getFont().getHorizontalScale(), 0.95f);
    editor.setLookAndFeel (nullptr);
}

// Counts what reaches the top of the component tree: paints requested (repaint bubbling up) and,
// as an editor's window would, one paint per frame that has requests pending.
struct PaintCounter : juce::CachedComponentImage
{
    // Keeps a reference, so the content must outlive the counter.
    explicit PaintCounter (juce::Component& c)
        : content (c)
    {
    }
    // Empty because frame() draws the content itself.
    void paint (juce::Graphics&) override {}
    // Returning false tells JUCE that the request is dealt with and need not travel further up.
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

    // One frame: paints the content when something asked for it; returns whether it painted and
    // how many requests the paint itself made.
    bool frame (int& requestsDuringPaint)
    {
        requestsDuringPaint = 0;
        if (requests == 0)
            return false;
        // Cleared before painting, so whatever is counted afterwards was asked for by the paint
        // itself. Those requests stay pending, so a component that calls repaint() while painting
        // makes the next frame paint as well.
        requests = 0;
        juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
        juce::Graphics g (image);
        content.paintEntireComponent (g, true);
        requestsDuringPaint = requests;
        return true;
    }

    juce::Component& content;
    int requests = 0;
};

TEST (SliderLook, OpenValueEditorDoesNotRepaintItself)
{
    SkinnedKnob k (9, 50, 62);
    juce::Component window;
    window.setBounds (k.parent.getBounds());
    window.addAndMakeVisible (k.parent);
    // JUCE drops a repaint at an invisible component, so without this no request would reach the
    // counter.
    window.setVisible (true);
    auto* counter = new PaintCounter (k.parent);
    // The window takes ownership of the counter. Passing nullptr at the end deletes it, and it
    // must not be used after that.
    window.setCachedComponentImage (counter);

    k.laf.setShowLabel (true);
    k.paint (0.5);
    ASSERT_NE (k.laf.getLabel(), nullptr);
    // The value editor as the label opens it: skinned by the knob's look, set up when shown.
    juce::TextEditor editorComponent;
    auto* editor = &editorComponent;
    editor->setLookAndFeel (&k.laf);
    editor->setBounds (0, 0, 60, 18);
    k.parent.addAndMakeVisible (editor);
    k.laf.editorShown (k.laf.getLabel(), *editor);

    // 300 ms of typing, one key every 50 ms, with frames every 10 ms.
    int paints = 0, keys = 0, selfRequests = 0;
    const auto start = juce::Time::getMillisecondCounter();
    while (juce::Time::getMillisecondCounter() - start < 300)
    {
        // Keys fall due at 0, 50, 100 ms and so on, which makes six in 300 ms. After a stall, one
        // key per pass catches up.
        if ((int)(juce::Time::getMillisecondCounter() - start) >= keys * 50)
        {
            editor->insertTextAtCaret (juce::String (keys % 10));
            ++keys;
        }
        int during = 0;
        if (counter->frame (during))
            ++paints;
        selfRequests += during;
        looktest::runMessageLoop (10);
    }
    EXPECT_EQ (selfRequests, 0) << "painting the editor must not ask for another paint";
    // With six keys the limit is 14 paints, while an editor that kept repainting itself would come
    // near 30, one for each 10 ms frame.
    EXPECT_LE (paints, keys + 8) << "paints follow the typing (and the caret), not every frame";
    k.parent.removeChildComponent (editor);
    editor->setLookAndFeel (nullptr);
    window.setCachedComponentImage (nullptr);
    window.removeChildComponent (&k.parent);
}

// Each case presses the mouse on a new knob, so settings from an earlier case cannot carry over.
// The right button changes the drag settings on style 5 but not on style 4.
TEST (SliderLook, FineAdjustmentSettings)
{
    struct Case
    {
        int style;
        juce::ModifierKeys mods;
        bool changes;
    };
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    for (const auto& c :
         { Case{ 5, left, true }, Case{ 1, left, true }, Case{ 5, right, true }, Case{ 4, right, false } })
    {
        SCOPED_TRACE (c.style);
        SkinnedKnob k (c.style, 60, 60);
        k.paint (0.0);
        k.laf.mouseDown (testsupport::mouseEventAt (k.knob, { 30, 30 }, c.mods));
        if (c.changes)
        {
            EXPECT_DOUBLE_EQ (k.knob.getVelocitySensitivity(), 0.01);
            EXPECT_EQ (k.knob.getVelocityThreshold(), 0);
            EXPECT_DOUBLE_EQ (k.knob.getVelocityOffset(), 0.1);
            EXPECT_TRUE (k.knob.getVelocityModeIsSwappable());
        }
        else
        {
            // 1.0 is the sensitivity a JUCE slider starts with, so this shows that the press left
            // it alone.
            EXPECT_DOUBLE_EQ (k.knob.getVelocitySensitivity(), 1.0);
        }
    }
}
} // namespace
