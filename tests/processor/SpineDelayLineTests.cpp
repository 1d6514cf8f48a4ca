/*
 * Checks LatencyDelayLine and LinearRamp directly, with no processor around them. The delay tests
 * feed known ramps or single impulses through a line and compare samples exactly, since a
 * whole-sample delay only moves values and does no arithmetic on them. They also cover requests
 * larger than the ring, odd sample rates and a line that was never prepared. The ramp tests set a
 * target, advance by a block and then read values inside that block, so each read describes the
 * latest advance.
 */
#include "dsp/LatencyDelayLine.h"
#include "dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
juce::dsp::ProcessSpec specFor (double rate, int channels)
{
    return { rate, 512, (juce::uint32)channels };
}

juce::AudioBuffer<double> ramp (int channels, int n, double offset = 0.0)
{
    // Each sample has a recognisable value: channel 0 counts 1, 2, 3 and channel 1 counts 1001,
    // 1002, 1003. Starting at 1 keeps the first sample distinct from the silence that a delay puts
    // in front of it.
    juce::AudioBuffer<double> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, offset + 1000.0 * ch + i + 1);
    return b;
}
} // namespace

TEST (SpineLatencyDelayLine, DelaysEachSideByItsWholeNumberOfSamples)
{
    struct Case
    {
        double delay;
        int expectedShift;
    };
    // Fractions truncate; values beyond the ring clamp to one second minus a sample.
    for (auto c : { Case{ 0.0, 0 }, Case{ 3.0, 3 }, Case{ 2.9, 2 }, Case{ -5.0, 0 }, Case{ 17.0, 17 } })
    {
        LatencyDelayLine line (500);
        line.prepare (specFor (48000.0, 2));
        line.setDelay (c.delay);
        auto block = ramp (2, 64);
        const auto input = block;
        line.process (block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                // With a delay of 2.9 the shift is 2: outputs 0 and 1 are silence and output 2 is
                // the first input sample. A negative delay acts as zero.
                const auto expected = i >= c.expectedShift ? input.getSample (ch, i - c.expectedShift) : 0.0;
                ASSERT_EQ (block.getSample (ch, i), expected)
                    << "delay " << c.delay << " ch " << ch << " i " << i;
            }
    }
}

TEST (SpineLatencyDelayLine, ImpulseAndPerSideDelays)
{
    LatencyDelayLine line (500);
    line.prepare (specFor (44100.0, 3));
    line.setDelay (3.0, 0);
    line.setDelay (5.0, 1);
    juce::AudioBuffer<double> block (3, 16);
    block.clear();
    for (int ch = 0; ch < 3; ++ch)
        block.setSample (ch, 0, 1.0);
    line.process (block);
    EXPECT_EQ (block.getSample (0, 3), 1.0);
    EXPECT_EQ (block.getSample (1, 5), 1.0);
    EXPECT_EQ (block.getSample (2, 0), 1.0) << "a third channel passes through unchanged";
    EXPECT_EQ (block.getMagnitude (0, 0, 3), 0.0);
}

TEST (SpineLatencyDelayLine, HugeDelayClampsToRingLength)
{
    LatencyDelayLine line (500);
    line.prepare (specFor (1000.0, 1));
    line.setDelay (1.0e9);
    // The ring holds one second, 1000 samples at this rate, and the longest delay is one less.
    EXPECT_EQ (line.getLength(), 1000);
    EXPECT_EQ (line.getDelay (0), 999.0);

    // An impulse comes out one second minus one sample later.
    juce::AudioBuffer<double> block (1, 1000);
    block.clear();
    block.setSample (0, 0, 1.0);
    line.process (block);
    EXPECT_EQ (block.getMagnitude (0, 0, 999), 0.0);
    EXPECT_EQ (block.getSample (0, 999), 1.0);
}

TEST (SpineLatencyDelayLine, PushBlockKeepsHistoryLikeProcess)
{
    // Line a processes the first block while line b only has it pushed. Both must then hold the
    // same history, which shows in the next block: with a delay of 7, its first output is sample
    // 26 of the 33 sent before.
    LatencyDelayLine a (500), b (500);
    for (auto* line : { &a, &b })
    {
        line->prepare (specFor (48000.0, 2));
        line->setDelay (7.0);
    }
    auto first = ramp (2, 33);
    auto firstCopy = first;
    a.process (firstCopy);
    const auto untouched = first;
    b.pushBlock (first);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 33; ++i)
            ASSERT_EQ (first.getSample (ch, i), untouched.getSample (ch, i))
                << "pushBlock must not change its input";

    auto secondA = ramp (2, 20, 500.0);
    auto secondB = secondA;
    a.process (secondA);
    b.process (secondB);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (secondA.getSample (ch, i), secondB.getSample (ch, i));
}

TEST (SpineLatencyDelayLine, DegenerateRatesNeverDivideByZero)
{
    for (auto rate : { 0.0, 0.5, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        LatencyDelayLine line (500);
        // The delay is set before prepare on purpose: the request has to survive it, whatever the
        // rate. A delay of 3 needs a ring of at least 4.
        line.setDelay (3.0);
        line.prepare (specFor (rate, 2));
        EXPECT_GE (line.getLength(), 4);
        auto block = ramp (2, 600);
        line.process (block);
        EXPECT_EQ (block.getSample (0, 3), 1.0) << "rate " << rate;
        EXPECT_EQ (line.getDelay (0), 3.0);
    }
}

TEST (SpineLatencyDelayLine, UnpreparedLineLeavesAudioAlone)
{
    LatencyDelayLine line (500);
    line.setDelay (10.0);
    auto block = ramp (2, 32);
    const auto copy = block;
    line.process (block);
    line.pushBlock (block);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (block.getSample (1, i), copy.getSample (1, i));
}

TEST (SpineLinearRamp, FadesInWholeSamplesAndLandsOnTarget)
{
    LinearRamp r;
    // 48000 samples per second times 0.02 seconds gives 960 samples.
    r.reset (LinearRamp::lengthFor (48000.0, 0.02), 0.0);
    EXPECT_EQ (r.getLength(), 960);
    EXPECT_FALSE (r.isRunning());

    r.setTarget (1.0);
    EXPECT_TRUE (r.isRunning());
    // Sample i of the block holds the value after i + 1 steps, so sample 479 is 480/960, or 0.5.
    // blockStartValue is the value before the first step.
    r.advance (480);
    EXPECT_DOUBLE_EQ (r.blockStartValue(), 0.0);
    EXPECT_DOUBLE_EQ (r.valueInBlock (0), 1.0 / 960.0);
    EXPECT_DOUBLE_EQ (r.valueInBlock (479), 0.5);
    EXPECT_DOUBLE_EQ (r.currentValue(), 0.5);

    // Reversing halfway starts from the value in effect.
    r.setTarget (0.0);
    // The reversed fade takes the full 960 samples again, although it covers only half the
    // distance; halfway through, 0.5 has dropped to 0.25.
    r.advance (960);
    EXPECT_DOUBLE_EQ (r.blockStartValue(), 0.5);
    EXPECT_DOUBLE_EQ (r.valueInBlock (479), 0.25);
    EXPECT_DOUBLE_EQ (r.valueInBlock (959), 0.0);
    EXPECT_FALSE (r.isRunning());

    // Past the end every value is the target; an equal target starts nothing.
    r.setTarget (0.0);
    EXPECT_FALSE (r.isRunning());
    r.advance (16);
    EXPECT_EQ (r.valueInBlock (15), 0.0);
}

TEST (SpineLinearRamp, LengthIsNeverBelowOneSample)
{
    // Here 10 Hz times 0.02 s is 0.2 samples, which becomes 1, as does a NaN rate.
    EXPECT_EQ (LinearRamp::lengthFor (10.0, 0.02), 1);
    EXPECT_EQ (LinearRamp::lengthFor (std::numeric_limits<double>::quiet_NaN(), 0.02), 1);
    LinearRamp r;
    // A length of zero still behaves as a one-sample fade, so the first sample lands on the
    // target.
    r.reset (0, 1.0);
    r.setTarget (0.0);
    r.advance (1);
    EXPECT_EQ (r.valueInBlock (0), 0.0);
}
