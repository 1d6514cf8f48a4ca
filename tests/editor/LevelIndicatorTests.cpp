/*
 * Feeds the level meter readings through plain floats, runs its read timer callback by hand and
 * checks the text, the over-zero flag, the hold value and the number of repaint requests. A
 * reading has to be set before the tick, because the meter fetches it through the fixture's
 * lambdas. The LED has no such path: its level is written directly and judged by the pixels it
 * renders.
 */
#include "LookTestSupport.h"
#include "editor/LevelIndicators.h"

#include <gtest/gtest.h>

namespace
{
// Counts repaints in place of a real cache: JUCE reports a component's repaint to its cached image
// first. Returning false ends the request here, so nothing goes on to a parent or window.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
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

struct MeterFixture : ::testing::Test
{
    MeterFixture()
    {
        // JUCE drops repaints of an empty or invisible component, so without bounds and visibility
        // the counter would stay at zero.
        meter.setBounds (0, 0, 85, 24);
        meter.setVisible (true);
        counter = new RepaintCounter();
        // The meter takes ownership; the raw pointer is valid until the destructor sets the image
        // to null.
        meter.setCachedComponentImage (counter);
        // Installing the image itself asks for a repaint, which must not count.
        counter->requests = 0;
    }
    ~MeterFixture() override { meter.setCachedComponentImage (nullptr); }

    void tick() { meter.timerCallback (IOMeter::readTimerId); }

    // Declared before the meter, so they hold values before its lambdas exist.
    float inRms = -100.0f, inPeak = -100.0f, outRms = -100.0f, outPeak = -100.0f;
    IOMeter meter{ [this] { return inRms; }, [this] { return inPeak; }, [this] { return outRms; },
                   [this] { return outPeak; } };
    RepaintCounter* counter = nullptr;
};

TEST_F (MeterFixture, TextsClampsAndColourRule)
{
    struct Case
    {
        int mode;
        float rms, peak;
        const char* text;
        bool red;
    };
    // Mode 0 shows the peak, mode 1 the RMS plus 3 dB, both limited to -60 to 12. A peak of -0.04
    // prints as 0.0 yet is not red, so the colour follows the reading and not the text.
    const Case cases[]{
        { 0, -100.0f, -100.0f, "-60.0", false }, { 0, -20.0f, -12.34f, "-12.3", false },
        { 0, -3.0f, -0.04f, "0.0", false },      { 0, -3.0f, 0.0f, "0.0", true },
        { 0, 20.0f, 18.0f, "12.0", true },       { 1, 20.0f, 18.0f, "12.0", true },
    };
    for (const auto& c : cases)
    {
        meter.mode = c.mode;
        inRms = c.rms;
        inPeak = c.peak;
        tick();
        EXPECT_EQ (meter.getShownText (0), c.text) << c.rms << " / " << c.peak;
        EXPECT_EQ (meter.getShownOverZero (0), c.red) << c.peak;
    }
    EXPECT_EQ (meter.getShownText (1), "-60.0");
}

TEST_F (MeterFixture, RmsHoldJumpsHoldsAndThenFallsAlongItsRamp)
{
    meter.mode = 1;
    inRms = -10.0f; // shows -7 (RMS + 3 dB)
    tick();
    EXPECT_EQ (meter.getShownText (0), "-7.0");
    EXPECT_TRUE (meter.isTimerRunning (IOMeter::inputHoldTimerId));
    EXPECT_EQ (meter.getTimerInterval (IOMeter::inputHoldTimerId), 1000);

    inRms = -30.0f;
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (meter.getShownText (0), "-7.0") << "held";

    // Stands in for the 1000 ms running out; until then lower readings leave the hold alone.
    meter.timerCallback (IOMeter::inputHoldTimerId);
    EXPECT_FALSE (meter.isTimerRunning (IOMeter::inputHoldTimerId));
    tick(); // 20 of 220 steps towards -27
    // The fall from -7 to -27 is 20 dB in 220 steps, 20 a tick, about 1.818 dB: -8.818 now and
    // -10.636 after the next tick.
    EXPECT_NEAR (meter.getHold (0), -7.0f - 20.0f * 20.0f / 220.0f, 1e-3f);
    const auto afterOne = meter.getHold (0);
    tick(); // the target is unchanged: the ramp goes on
    EXPECT_NEAR (meter.getHold (0), afterOne - 20.0f * 20.0f / 220.0f, 1e-3f);

    // A louder reading jumps straight up and holds again.
    inRms = -5.0f;
    tick();
    EXPECT_EQ (meter.getShownText (0), "-2.0");
    EXPECT_TRUE (meter.isTimerRunning (IOMeter::inputHoldTimerId));

    // Inactive reads as silence.
    meter.mode = 0;
    inPeak = -3.0f;
    meter.inactive = true;
    tick();
    EXPECT_EQ (meter.getShownText (0), "-60.0");
}

TEST_F (MeterFixture, RepaintsOnlyWhenWhatItShowsChanges)
{
    inPeak = -12.0f;
    tick();
    // The first tick changed the text, so counting starts after it.
    counter->requests = 0;
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ (counter->requests, 0) << "steady signal";
    inPeak = -12.04f; // same text
    tick();
    EXPECT_EQ (counter->requests, 0);
    inPeak = -11.9f;
    tick();
    EXPECT_EQ (counter->requests, 1);
    meter.mode = 1; // a mode switch repaints even with equal numbers
    tick();
    EXPECT_EQ (counter->requests, 2);
}

TEST (OpAmpLedLook, DarkWhenIdleOrangeWhenDriven)
{
    OpAmpLed led;
    led.setBounds (0, 0, 48, 48);
    bool clicks = true, childClicks = true;
    led.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    const auto centreOf = [&led] (float level)
    {
        led.shownLevel = level;
        return looktest::render (led).getPixelAt (24, 24);
    };
    const auto dark = centreOf (0.0f);
    const auto lit = centreOf (1.0f);
    EXPECT_LT (dark.getPerceivedBrightness(), 0.35f);
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_GT (lit.getRed(), lit.getBlue() + 80) << "orange";
    // No glow beyond the body while idle; a glow round it while driven.
    led.shownLevel = 0.0f;
    // Column 7 is 17 pixels left of the centre, outside the body but within the glow.
    EXPECT_EQ (looktest::render (led).getPixelAt (7, 24).getAlpha(), 0);
    led.shownLevel = 1.0f;
    EXPECT_GT (looktest::render (led).getPixelAt (7, 24).getAlpha(), 0);
}
} // namespace
