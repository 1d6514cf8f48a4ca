/*
 * Plays synthetic chunks into Meters and checks the decibel values read back after a timer tick,
 * then checks the mono mix and the feed to AnalyserFifo. Each meter test follows one path:
 * measureInput and measureOutput take a chunk, timerTick moves the levels, getMeterDb reads them.
 * Indices 0 to 3 are RMS meters with hold, 4 to 7 peak meters with hold, 8 to 11 fast RMS meters;
 * an odd index is the second side. The timed tests swap the millisecond source for a counter moved
 * by hand, so hold and fall times can be checked to the tick.
 */
#include "platform/Clock.h"
#include "processor/AnalyserFifo.h"
#include "processor/Meters.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The clock source is handed over as a plain function pointer, which carries no state of its own,
// so the time it reports has to live at namespace scope.
uint32_t fakeNowMs = 0;
uint32_t fakeClock()
{
    return fakeNowMs;
}

// 0, a, 0, -a, ...: the peak is exactly a and the RMS exactly a / sqrt 2 for a multiple of 4 samples.
juce::AudioBuffer<double> quarterRateSine (int channels, int samples, double amplitude)
{
    juce::AudioBuffer<double> b (channels, samples);
    // The two comparisons count as 0 or 1, so i = 0, 1, 2, 3 gives 0, a, 0, -a. Every sample is
    // written, so the buffer needs no clear first.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (double)((i % 4 == 1) - (i % 4 == 3)));
    return b;
}

juce::AudioBuffer<double> silence (int channels, int samples)
{
    juce::AudioBuffer<double> b (channels, samples);
    // A new juce::AudioBuffer does not zero its samples, so without this the "silence" would be
    // whatever the memory held.
    b.clear();
    return b;
}

const double sineRmsDb = 20.0 * std::log10 (std::sqrt (0.5)); // -3.0103

// GoogleTest builds a new fixture, and with it a new Meters, for each test, so no level or hold
// time carries over from one test to the next.
class MeterTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter outlives the fixture, so it is set back here; otherwise a test would start
        // at the time the one before it had reached.
        fakeNowMs = 100000;
        platform::setMillisecondSource (&fakeClock);
    }
    // Without this, fakeClock would stay installed for later tests in the same process that do not
    // use this fixture.
    void TearDown() override { platform::setMillisecondSource (nullptr); }

    // One 50 ms timer period: the chunk goes in (stereo, as the main bus), then the tick runs.
    void period (const juce::AudioBuffer<double>* in, const juce::AudioBuffer<double>* out)
    {
        // The time moves before the chunk and the tick, so both see the same moment. The first
        // period runs at 100050, which the tests below call t = 0.
        fakeNowMs += 50;
        feed (in, out);
        meters.timerTick();
    }

    // A null pointer leaves that measuring point without a chunk. Neither clock nor tick is
    // touched, so several chunks can be fed within one timer period.
    void feed (const juce::AudioBuffer<double>* in, const juce::AudioBuffer<double>* out)
    {
        if (in != nullptr)
            meters.measureInput (*in, 2, 2);
        if (out != nullptr)
            meters.measureOutput (*out, 2, 2);
    }

    Meters meters;
};
} // namespace

TEST (MeterLevels, FullScaleSineReadsZeroPeakAndMinusThreeRms)
{
    Meters meters;
    const auto sine = quarterRateSine (2, 512, 1.0);
    meters.measureInput (sine, 2, 2);
    meters.measureOutput (sine, 2, 2);
    // The levels show after a tick, so the chunks above are read back from here on. A rise is
    // immediate, which is why this test can do without the fake clock.
    meters.timerTick();

    for (int m : { 4, 5, 6, 7 })
        EXPECT_DOUBLE_EQ (meters.getMeterDb (m), 0.0) << "peak meter " << m;
    for (int m : { 0, 1, 2, 3, 8, 9, 10, 11 })
        EXPECT_NEAR (meters.getMeterDb (m), sineRmsDb, 1.0e-5) << "RMS meter " << m;
}

TEST (MeterLevels, LevelConversionStaysFiniteAndFloorsAtMinusHundred)
{
    struct Case
    {
        double measure;
        float expected;
    };
    const Case cases[] = {
        { 1.0, 0.0f },    { 0.1, -20.0f },   { 1.0e-6, -100.0f }, // -120 dB limited
        { 0.0, -100.0f }, { -1.0, -100.0f }, { std::numeric_limits<double>::quiet_NaN(), -100.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Meters::levelDb (c.measure), c.expected, 1.0e-5) << c.measure;

    // The exact result for infinity is left open, as long as it is finite and far above full
    // scale. For comparison, the largest finite double converts to about 6165 dB.
    const auto overflow = Meters::levelDb (std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isfinite (overflow));
    EXPECT_GT (overflow, 1000.0f);
}

TEST (MeterLevels, StartAtFloorAndSilenceNeverTakesPeakHoldMetersBelowIt)
{
    Meters meters;
    // Before the first chunk the fast meters stand at -60 too. Silence then takes them down to
    // -100, while the hold meters have -60 as their floor.
    for (int m = 0; m < Meters::numMeters; ++m)
        EXPECT_EQ (meters.getMeterDb (m), -60.0) << m;

    const auto quiet = silence (2, 256);
    for (int tick = 0; tick < 100; ++tick)
    {
        meters.measureInput (quiet, 2, 2);
        meters.measureOutput (quiet, 2, 2);
        meters.timerTick();
    }

    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (meters.getMeterDb (m), -60.0) << "peak-hold meter " << m;
    for (int m = 8; m < 12; ++m)
        EXPECT_EQ (meters.getMeterDb (m), -100.0) << "fast meter " << m;
}

// The rise at t = 0 is followed by 19 held ticks, 50 to 950 ms. The tick at 1000 ms is already the
// first of 40 falling steps of 60 / 40 = 1.5 dB, so the fortieth comes at 1000 + 39 * 50 = 2950
// ms.
TEST_F (MeterTiming, PeakHoldsForOneSecondThenFallsToFloorInTwo)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    const auto quiet = silence (2, 256);

    period (&loud, &loud); // the rise, at t = 0
    EXPECT_EQ (meters.getMeterDb (4), 0.0);

    // Ticks at 50 .. 950 ms hold; the tick at 1000 ms releases and the fall starts.
    for (int t = 50; t <= 950; t += 50)
    {
        period (&quiet, &quiet);
        ASSERT_EQ (meters.getMeterDb (4), 0.0) << "t = " << t;
        ASSERT_EQ (meters.getMeterDb (6), 0.0) << "t = " << t;
    }

    period (&quiet, &quiet);                           // 1000 ms
    EXPECT_NEAR (meters.getMeterDb (4), -1.5, 1.0e-9); // a tenth of a second of a 4 s ramp over 60 dB

    // The displayed peak meters take 40 ticks (2 s) to reach the floor, the hidden RMS ones 20.
    for (int t = 1050; t < 2950; t += 50)
    {
        period (&quiet, &quiet);
        ASSERT_GT (meters.getMeterDb (4), -60.0) << "t = " << t;
        // The RMS ramp has a fixed length, not a fixed slope. It starts at -3.01 dB, so steps of
        // 60 / 20 = 3 dB would reach -60 after 19 ticks, at 1900 ms; the test wants it there at
        // 1950 ms, the twentieth.
        if (t >= 1950)
            ASSERT_EQ (meters.getMeterDb (0), -60.0) << "t = " << t;
        else
            ASSERT_GT (meters.getMeterDb (0), -60.0) << "t = " << t;
    }
    period (&quiet, &quiet); // 2950 ms
    EXPECT_EQ (meters.getMeterDb (4), -60.0);

    // Silence keeps it at the floor, not at the silence level.
    for (int i = 0; i < 20; ++i)
        period (&quiet, &quiet);
    EXPECT_EQ (meters.getMeterDb (4), -60.0);
    EXPECT_EQ (meters.getMeterDb (6), -60.0);
}

TEST_F (MeterTiming, FastMeterFallsToSilenceInTwoHundredMilliseconds)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    const auto quiet = silence (2, 256);

    period (&loud, &loud);
    EXPECT_NEAR (meters.getMeterDb (8), sineRmsDb, 1.0e-5);

    // Ticks at 50, 100 and 150 ms are still on the way down; the fourth has to land on the silence
    // level. There is no one-second hold on these meters.
    for (int t = 50; t < 200; t += 50)
    {
        period (&quiet, &quiet);
        ASSERT_GT (meters.getMeterDb (8), -100.0) << "t = " << t;
    }
    period (&quiet, &quiet); // 200 ms
    EXPECT_EQ (meters.getMeterDb (8), -100.0);
    EXPECT_EQ (meters.getMeterDb (10), -100.0);

    // And rises at once.
    period (&loud, &loud);
    EXPECT_NEAR (meters.getMeterDb (8), sineRmsDb, 1.0e-5);
}

TEST_F (MeterTiming, RiseOnEitherSidePointRestartsTheHold)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    const auto half = quarterRateSine (2, 256, 0.5);
    const auto quiet = silence (2, 256);

    period (&half, &half); // input and output at -6 dB, t = 0
    for (int t = 50; t < 500; t += 50)
        period (&quiet, &quiet);
    // The output climbs from -6 dB to 0 while the input stays silent. Both points share one hold,
    // so the input's release moves from 1000 to 500 + 1000 = 1500 ms.
    period (&quiet, &loud); // t = 500: only the output rises

    // The input peak meter now holds until 1500 ms, not 1000.
    for (int t = 550; t < 1500; t += 50)
    {
        period (&quiet, &quiet);
        ASSERT_NEAR (meters.getMeterDb (4), 20.0 * std::log10 (0.5), 1.0e-5) << "t = " << t;
    }
    period (&quiet, &quiet);
    EXPECT_LT (meters.getMeterDb (4), 20.0 * std::log10 (0.5));
}

TEST_F (MeterTiming, ShortPeakBetweenTicksIsNotLost)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    const auto quieter = quarterRateSine (2, 256, 0.1);

    fakeNowMs += 50;
    feed (&loud, &loud);
    feed (&quieter, &quieter); // the next chunk before the tick is 20 dB lower
    // One tick serves both chunks. The hold meter must show the louder one although the quieter
    // came last, so the peak has to be kept between ticks.
    meters.timerTick();

    EXPECT_EQ (meters.getMeterDb (4), 0.0);
    // The fast meter rose to the peak and has started towards the later, lower level.
    EXPECT_LT (meters.getMeterDb (8), sineRmsDb);
    EXPECT_GT (meters.getMeterDb (8), sineRmsDb - 5.0);

    // Four more ticks make up the 200 ms fall time, enough for the fast meter to settle on the
    // later level, -3.01 - 20 = -23.01 dB.
    for (int i = 0; i < 4; ++i)
        period (&quieter, &quieter);
    EXPECT_NEAR (meters.getMeterDb (8), sineRmsDb - 20.0, 1.0e-4);
}

TEST_F (MeterTiming, MonoLayoutLeavesSecondSideHoldsAloneAndDropsItsFastMeters)
{
    const auto loud = quarterRateSine (1, 256, 1.0);
    for (int i = 0; i < 10; ++i)
    {
        // The steps of period() are written out because feed() passes a channel count of 2, and
        // this buffer has one channel.
        fakeNowMs += 50;
        meters.measureInput (loud, 1, 1);
        meters.measureOutput (loud, 1, 1);
        meters.timerTick();
    }

    EXPECT_EQ (meters.getMeterDb (4), 0.0);
    EXPECT_NEAR (meters.getMeterDb (8), sineRmsDb, 1.0e-5);
    for (int m : { 1, 3, 5, 7 })
        EXPECT_EQ (meters.getMeterDb (m), -60.0) << m;
    // A missing channel reads as silence on a fast meter.
    for (int m : { 9, 11 })
        EXPECT_EQ (meters.getMeterDb (m), -100.0) << m;
}

TEST_F (MeterTiming, MissingFirstChannelStillLetsSideZeroFall)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    period (&loud, &loud);

    // An input without channels: side 0 hold meters take the floor level (so they fall once
    // released), the fast meter the silence level.
    const auto none = juce::AudioBuffer<double> (0, 256);
    // The hold still counts from the loud chunk, so the fall from 0 dB ends at 2950 ms; the loop
    // runs one tick past that.
    for (int t = 50; t <= 3000; t += 50)
    {
        fakeNowMs += 50;
        meters.measureInput (none, 0, 0);
        meters.timerTick();
        if (t < 1000)
            ASSERT_EQ (meters.getMeterDb (4), 0.0) << "t = " << t;
    }
    EXPECT_EQ (meters.getMeterDb (0), -60.0);
    EXPECT_EQ (meters.getMeterDb (4), -60.0);
    EXPECT_EQ (meters.getMeterDb (8), -100.0);
}

TEST_F (MeterTiming, EmptyChunkLeavesMetersAlone)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    period (&loud, &loud);
    const auto before4 = meters.getMeterDb (4);
    // This is the more telling value of the two: meter 4 would hold at this point even if the
    // empty chunk were taken for silence, while meter 8 would begin to fall.
    const auto before8 = meters.getMeterDb (8);

    const auto empty = juce::AudioBuffer<double> (2, 0);
    fakeNowMs += 50;
    meters.measureInput (empty, 2, 2);
    meters.measureOutput (empty, 2, 2);
    meters.timerTick();

    EXPECT_EQ (meters.getMeterDb (4), before4);
    EXPECT_EQ (meters.getMeterDb (8), before8);
}

TEST_F (MeterTiming, NewRateResetsAtNextTickAndKeepsFallTimes)
{
    const auto loud = quarterRateSine (2, 256, 1.0);
    const auto quiet = silence (2, 256);
    period (&loud, &loud);

    // The new rate waits for the next tick, which puts every meter back to -60, the fast ones
    // included, and discards what was measured in between.
    meters.setMeterRate (96000.0);
    EXPECT_EQ (meters.getMeterDb (4), 0.0); // nothing moves before the tick
    feed (&loud, &loud);                    // measured against the old ramps: dropped by the reset
    fakeNowMs += 50;
    meters.timerTick();
    for (int m = 0; m < Meters::numMeters; ++m)
        EXPECT_EQ (meters.getMeterDb (m), -60.0) << m;
    EXPECT_EQ (meters.getMeterRate(), 96000.0);

    period (&loud, &loud);
    // Twenty quiet ticks end at 1000 ms after the rise. That is the release tick, so exactly one
    // step of 1.5 dB is expected.
    for (int i = 0; i < 20; ++i)
        period (&quiet, &quiet);
    EXPECT_NEAR (meters.getMeterDb (4), -1.5, 1.0e-9); // same 2 s fall at the new rate
    EXPECT_EQ (meters.getMeterDb (8), -100.0);
}

TEST (MeterAudioSide, MeasuringAndFeedingNeverAllocate)
{
    Meters meters;
    AnalyserFifo fifo;
    juce::AudioBuffer<float> mono (1, 512);
    const auto chunk = quarterRateSine (2, 512, 0.5);

    // The watch starts after the buffers and the fifo exist, so their own allocations do not
    // count. timerTick is left out of the loop, so nothing is claimed about it here.
    testsupport::ScopedActivityWatch watch;
    for (int i = 0; i < 300; ++i)
    {
        meters.measureInput (chunk, 2, 2);
        feedAnalyser (chunk, mono, fifo, i % 2 == 0);
        meters.measureOutput (chunk, 2, 2);
    }
    // The counts are copied before the checks, because GoogleTest may itself allocate when it
    // reports.
    const auto counts = watch.counts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.waits, 0);
}

// The 100.0 in the third channel would stand out in any sum. For the last sample the result is
// (0.75 - 0.5) * 0.5 = 0.125.
TEST (MeterMonoMix, AveragesTwoChannelsAndIgnoresFurtherOnes)
{
    juce::AudioBuffer<double> source (3, 4);
    for (int i = 0; i < 4; ++i)
    {
        source.setSample (0, i, 0.25 * i);
        source.setSample (1, i, -0.5);
        source.setSample (2, i, 100.0);
    }
    juce::AudioBuffer<float> mono (1, 16);
    // Taken before the mix so that the pointer can be compared afterwards: shrinking from 16 to 4
    // samples must reuse the memory.
    const auto* memory = mono.getReadPointer (0);

    mixDownToMono (source, mono);
    ASSERT_EQ (mono.getNumChannels(), 1);
    ASSERT_EQ (mono.getNumSamples(), 4);
    EXPECT_EQ (mono.getReadPointer (0), memory); // memory kept
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (mono.getSample (0, i), (float)((0.25 * i - 0.5) * 0.5));

    // A single channel is passed on at full level; halving it as in the two-channel case would
    // give -0.1 instead of -0.2.
    juce::AudioBuffer<double> single (1, 3);
    single.setSample (0, 0, 0.1);
    single.setSample (0, 1, -0.2);
    single.setSample (0, 2, 0.3);
    mixDownToMono (single, mono);
    EXPECT_EQ (mono.getNumSamples(), 3);
    EXPECT_FLOAT_EQ (mono.getSample (0, 1), -0.2f);

    // With no channel to read, the result still takes the source's length and is filled with
    // zeros, so nothing of the earlier mix remains.
    juce::AudioBuffer<double> noChannels (0, 8);
    mixDownToMono (noChannels, mono);
    EXPECT_EQ (mono.getNumSamples(), 8);
    EXPECT_EQ (mono.getMagnitude (0, 0, 8), 0.0f);
}

TEST (MeterMonoMix, BypassedFeedIsSilent)
{
    AnalyserFifo fifo;
    juce::AudioBuffer<float> mono (1, 256);
    // The chunk is at full scale, so the silent first frame can come from the bypass flag alone.
    // One pull follows each feed, which keeps the two frames apart.
    const auto chunk = quarterRateSine (2, 256, 1.0);
    juce::AudioBuffer<float> frame;

    feedAnalyser (chunk, mono, fifo, true);
    ASSERT_TRUE (fifo.pull (frame));
    EXPECT_EQ (frame.getMagnitude (0, 0, 256), 0.0f);

    feedAnalyser (chunk, mono, fifo, false);
    ASSERT_TRUE (fifo.pull (frame));
    EXPECT_EQ (frame.getMagnitude (0, 0, 256), 1.0f);
}
