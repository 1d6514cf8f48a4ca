#include "ChainTestsSupport.h"

#include <gtest/gtest.h>

using chaintest::expectedLatency;
using chaintest::Rig;
using testsupport::maxDifferenceDelayed;

namespace
{
// Every colour stage working hard, so a bit-exact dry or bypass path cannot be an accident of a quiet
// chain.
void driveEverything (Rig& rig)
{
    rig.set (ids::oversampling, 1.0f)
        .set (ids::hammer, 1.0f)
        .set (ids::voicing, 80.0f)
        .set (ids::tremorGain, 1.0f)
        .set (ids::mainOut, 12.0f)
        .set (ids::hpFreq, 6.0f)
        .set (ids::lpFreq, 3.0f);
    for (const auto& band : ids::bands)
        rig.set (band.gain, 12.0f).set (band.type, 1.0f);
}
} // namespace

TEST (ChainPaths, DryWetAndBypassPathsAreAlignedAtEveryRate)
{
    for (auto rate : chaintest::testRates)
    {
        SCOPED_TRACE (rate);
        const auto latency = expectedLatency (rate);
        const auto signal = testsupport::sineSignal (2, (int)(0.3 * rate), rate / 96.0, rate, 0.05);
        const auto from = (int)(0.1 * rate);
        const auto count = (int)(0.2 * rate) / 96 * 96; // whole periods

        double wetDelay[2] = {};
        for (auto oversampling : { 0, 1 })
        {
            SCOPED_TRACE (oversampling ? "OS on" : "OS off");

            // Dry path (Mix 100): the input delayed by exactly the reported latency.
            {
                Rig rig (rate);
                rig.set (ids::oversampling, (float)oversampling).set (ids::mix, 100.0f).prepare();
                ASSERT_EQ (rig.testHost().reportedLatency(), latency);
                EXPECT_EQ (maxDifferenceDelayed (rig.run (signal), signal, latency), 0.0);
            }

            // Wet path: the same delay, give or take the phase of the chain's filters, a fraction of a
            // sample (the DC high-pass leads a little; above 48 kHz the band-limit low-pass lags).
            {
                Rig rig (rate);
                rig.set (ids::oversampling, (float)oversampling).prepare();
                const auto out = rig.run (signal);
                wetDelay[oversampling] =
                    chaintest::delayInSamples (out, signal, rate / 96.0, rate, from, count);
                EXPECT_NEAR (wetDelay[oversampling], latency, rate > 48000.0 ? 1.0 : 0.5);
            }

            // Bypass: after its fade, the input delayed by the latency, exactly.
            {
                Rig rig (rate);
                rig.set (ids::oversampling, (float)oversampling).prepare();
                rig.run (signal);
                rig.set (ids::bypass, 1.0f);
                const auto out = rig.run (signal);
                EXPECT_EQ (
                    maxDifferenceDelayed (out, signal, latency, chaintest::rampLength (rate, 0.02) + latency),
                    0.0);
            }
        }
        EXPECT_NEAR (wetDelay[1], wetDelay[0], 0.05) << "oversampling never moves the wet path in time";
    }
}

TEST (ChainPaths, MixHundredIsTheDelayedInputBitForBitWhateverTheChainDoes)
{
    for (auto rate : chaintest::testRates)
    {
        SCOPED_TRACE (rate);
        Rig rig (rate, 256);
        driveEverything (rig);
        rig.set (ids::mix, 100.0f).prepare();

        const auto signal = testsupport::noiseSignal (2, (int)(0.2 * rate), 7, 0.9);
        auto out = rig.run (signal, { 256, 1, 77, 256, 13 });
        EXPECT_EQ (maxDifferenceDelayed (out, signal, expectedLatency (rate)), 0.0);

        // Controls that move (smoothed, at 16-sample boundaries) leave the dry path alone too.
        rig.set (ids::mainOut, -6.0f).set (ids::voicing, -40.0f).set (ids::lbGain, -12.0f);
        out = rig.run (signal);
        EXPECT_EQ (maxDifferenceDelayed (out, signal, expectedLatency (rate), expectedLatency (rate)), 0.0);

        // The wet path was running all along: the clipper was driven past its knee.
        EXPECT_GT (rig.engine().opAmpOvershootDb.exchange (-100.0f), 0.0f);
    }
}

TEST (ChainPaths, BypassNullsWithEverythingOnAndLeavesNoStaleHistory)
{
    for (auto rate : chaintest::testRates)
    {
        SCOPED_TRACE (rate);
        const auto latency = expectedLatency (rate);
        const auto fade = chaintest::rampLength (rate, 0.02);
        Rig rig (rate, 128);
        driveEverything (rig);
        rig.set (ids::bypass, 1.0f).prepare();

        const auto signal = testsupport::noiseSignal (2, (int)(0.1 * rate), 3, 0.7);
        auto out = rig.run (signal, { 128, 5, 300 });
        EXPECT_EQ (maxDifferenceDelayed (out, signal, latency), 0.0) << "bypassed from the start";

        // Out of bypass and back in: once the fade is over, the delayed input again, with the history
        // of the samples that arrived while processing.
        rig.set (ids::bypass, 0.0f);
        rig.run (signal);
        rig.set (ids::bypass, 1.0f);
        out = rig.run (signal, { 128, 5, 300 });
        EXPECT_EQ (maxDifferenceDelayed (out, signal, latency, fade + latency), 0.0);
    }
}

TEST (ChainPaths, BypassFadesOverTwentyMillisecondsEvenWithPolarityInverted)
{
    // Mix 100 with polarity on makes the wet path exactly the inverted delayed input, and bypass gives
    // the delayed input itself: the output reveals the fade weight w in every sample,
    // out = -d + 2 d w. Switching at once would step by twice the signal.
    for (auto rate : chaintest::testRates)
    {
        SCOPED_TRACE (rate);
        const auto latency = expectedLatency (rate);
        const auto length = chaintest::rampLength (rate, 0.02);
        Rig rig (rate, 64);
        rig.set (ids::mix, 100.0f).set (ids::polarity, 1.0f).prepare();

        const auto pre = (int)(0.05 * rate) / 64 * 64;
        const auto signal = testsupport::noiseSignal (2, pre + 2 * length + 512, 11, 0.5);
        auto head = chaintest::slice (signal, 0, pre);
        auto tail = chaintest::slice (signal, pre, signal.getNumSamples() - pre);
        const auto outHead = rig.run (head);
        rig.set (ids::bypass, 1.0f);
        const auto outTail = rig.run (tail);

        auto delayed = [&] (int ch, int k)
        { return k >= latency ? signal.getSample (ch, k - latency) : 0.0; };
        for (int k = latency; k < pre; ++k)
            ASSERT_EQ (outHead.getSample (0, k), -delayed (0, k)) << k;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < tail.getNumSamples(); ++j)
            {
                const auto k = pre + j;
                const auto d = delayed (ch, k);
                const auto expectedW = std::min (1.0, (double)(j + 1) / (double)length);
                ASSERT_NEAR (outTail.getSample (ch, j), -d + 2.0 * d * expectedW, 1.0e-12) << ch << " " << j;
            }
    }
}

TEST (ChainPaths, PolarityFadesThroughSilenceOverTwentyMilliseconds)
{
    const auto rate = 48000.0;
    const auto length = chaintest::rampLength (rate, 0.02);
    Rig rig (rate, 100);
    rig.set (ids::mix, 100.0f).prepare();
    const auto signal = testsupport::noiseSignal (1, 3000, 2, 0.5);
    rig.run (chaintest::slice (signal, 0, 1000));
    rig.set (ids::polarity, 1.0f);
    const auto out = rig.run (chaintest::slice (signal, 1000, 2000));

    for (int j = 0; j < 2000; ++j)
    {
        const auto d = signal.getSample (0, 1000 + j - 18);
        const auto g = std::min (1.0, (double)(j + 1) / (double)length);
        const auto expected = g >= 1.0 ? -d : d * (1.0 - 2.0 * g);
        ASSERT_NEAR (out.getSample (0, j), expected, 1.0e-12) << j;
    }
    EXPECT_EQ (out.getSample (0, length / 2 - 1), 0.0) << "silent at the midpoint";
}

TEST (ChainPaths, DualMonoOffKeepsIdenticalChannelsIdentical)
{
    for (auto rate : chaintest::testRates)
    {
        SCOPED_TRACE (rate);
        for (auto dualMono : { false, true })
        {
            Rig rig (rate);
            driveEverything (rig);
            // Large gains draw large tolerances (HB at +12 dB: up to 8 %).
            rig.set (ids::dualMono, dualMono ? 1.0f : 0.0f).set (ids::mainOut, 0.0f).prepare();
            auto signal = testsupport::noiseSignal (1, (int)(0.2 * rate), 5, 0.3);
            juce::AudioBuffer<double> stereo (2, signal.getNumSamples());
            stereo.copyFrom (0, 0, signal, 0, 0, signal.getNumSamples());
            stereo.copyFrom (1, 0, signal, 0, 0, signal.getNumSamples());
            const auto out = rig.run (stereo, { 512, 31 });

            double worst = 0.0;
            for (int k = 0; k < out.getNumSamples(); ++k)
                worst = std::max (worst, std::abs (out.getSample (0, k) - out.getSample (1, k)));
            if (dualMono)
                EXPECT_GT (worst, 1.0e-4) << "each side draws its own tolerances";
            else
                EXPECT_EQ (worst, 0.0);
        }
    }
}

TEST (ChainPaths, MonoRunsTheWholeChain)
{
    Rig rig (44100.0, 300, 1);
    driveEverything (rig);
    rig.set (ids::mainOut, 0.0f).prepare();
    const auto signal = testsupport::sineSignal (1, 20000, 200.0, 44100.0, 0.3);
    const auto out = rig.run (signal, { 300, 7 });
    EXPECT_TRUE (chaintest::allFinite (out));
    EXPECT_GT (out.getMagnitude (0, 10000, 10000), 0.1);
    EXPECT_GT (maxDifferenceDelayed (out, signal, 18, 10000), 0.01) << "the colour stages changed it";
}
