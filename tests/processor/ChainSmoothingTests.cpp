#include "ChainTestsSupport.h"

#include <gtest/gtest.h>

using chaintest::Rig;

namespace
{
// The slot law for a gain control of -12..12 dB (linear range): the position moves by 1/240 of the
// remaining distance per sample at 48 kHz, never more than 1/3840 and never less than 1/48000, and
// lands exactly on the target. Returns the linear gain in effect for each of `count` samples.
std::vector<double> expectedGainTrajectory (double fromDb, double toDb, double rate, int count)
{
    const auto position = [] (double db) { return (db + 12.0) / 24.0; };
    const auto rateFactor = 1.0 / (0.005 * rate), maximum = 1.0 / (0.08 * rate), minimum = 1.0 / rate;
    auto current = position (fromDb);
    const auto target = position (toDb);

    std::vector<double> gains;
    for (int k = 0; k < count; ++k)
    {
        const auto distance = std::abs (target - current);
        const auto step = std::max (std::min (distance * rateFactor, maximum), minimum);
        current = distance <= step ? target : current + (target > current ? step : -step);
        const auto db = current == target ? toDb : -12.0 + 24.0 * current;
        gains.push_back (std::pow (10.0, db / 20.0));
    }
    return gains;
}

// A chain whose only randomness is drawn once at the first block: the bands (whose gain tolerances are
// re-drawn at every sub-block) and the input transformer are gated off by their control flags, so two
// runs cut into different sub-blocks give the same samples. The HP position "pre" puts the DC high-pass
// ahead of Main Out; what follows Main Out (clipper below its knee, mixer at Mix 0) is exact.
void makeRepeatable (Rig& rig)
{
    for (const auto& band : ids::bands)
        for (const auto* id : { &band.freq, &band.stepFreqKnob, &band.gain })
            rig.processor().setControlEnabled (*id, false);
    rig.processor().setControlEnabled (ids::tremorGain, false);
}

// Gain applied to each output sample from `from` on: the stepped run over the reference run.
std::vector<double> measuredGains (const juce::AudioBuffer<double>& stepped,
                                   const juce::AudioBuffer<double>& reference, int from, int count)
{
    std::vector<double> gains;
    for (int k = from; k < from + count; ++k)
        gains.push_back (stepped.getSample (0, k) / reference.getSample (0, k));
    return gains;
}
} // namespace

TEST (ChainSmoothing, MainOutStepFollowsTheSlotLawNotALinearRamp)
{
    const auto rate = 48000.0;
    const auto signal = testsupport::sineSignal (1, 9600, 997.0, rate, 0.1);
    const auto stepAt = 1024;
    const auto count = 4000;

    auto render = [&] (bool step)
    {
        Rig rig (rate, 512, 1);
        rig.set (ids::hpfPosition, 0.0f).prepare();
        makeRepeatable (rig);
        auto out = rig.run (chaintest::slice (signal, 0, stepAt));
        if (step)
            rig.set (ids::mainOut, 12.0f);
        auto rest = rig.run (chaintest::slice (signal, stepAt, signal.getNumSamples() - stepAt));
        juce::AudioBuffer<double> whole (1, signal.getNumSamples());
        whole.copyFrom (0, 0, out, 0, 0, stepAt);
        whole.copyFrom (0, stepAt, rest, 0, 0, rest.getNumSamples());
        return whole;
    };
    const auto reference = render (false);
    const auto stepped = render (true);

    // Main Out acts ahead of the op-amp stage, whose delay (6 samples at 48 kHz) follows it.
    const auto opAmpDelay = 6;
    const auto expected = expectedGainTrajectory (0.0, 12.0, rate, count);
    int compared = 0;
    for (int k = 0; k < count; ++k)
    {
        const auto at = stepAt + opAmpDelay + k;
        // Where the signal is small the ratio says little.
        if (std::abs (reference.getSample (0, at)) < 0.01)
            continue;
        ASSERT_NEAR (stepped.getSample (0, at) / reference.getSample (0, at), expected[(size_t)k],
                     1.0e-5 * expected[(size_t)k])
            << k;
        ++compared;
    }
    EXPECT_GT (compared, count / 2);
    for (int k = 0; k < stepAt + opAmpDelay; ++k)
        ASSERT_EQ (stepped.getSample (0, k), reference.getSample (0, k));

    // The law moves at a constant rate in dB (exponentially in gain) and then slows down; a linear gain
    // ramp over the same time would be far off.
    const auto twelve = std::pow (10.0, 12.0 / 20.0);
    const auto landed = (int)(std::find (expected.begin(), expected.end(), twelve) - expected.begin());
    EXPECT_GT (landed, 2000);
    EXPECT_LT (landed, 3000);
    double furthest = 0.0;
    for (int k = 0; k < landed; ++k)
        furthest =
            std::max (furthest, std::abs (expected[(size_t)k] - (1.0 + (twelve - 1.0) * (k + 1) / landed)));
    EXPECT_GT (furthest, 0.15);
}

TEST (ChainSmoothing, TrimStepFollowsTheSameLaw)
{
    // Mix 100: before trim the signal is the delayed input itself, so the output reveals the trim gain.
    const auto rate = 48000.0;
    Rig rig (rate, 256, 1);
    rig.set (ids::mix, 100.0f).prepare();
    const auto signal = testsupport::noiseSignal (1, 6000, 8, 0.5);
    rig.run (chaintest::slice (signal, 0, 1024));
    rig.set (ids::trimOut, -9.0f);
    const auto out = rig.run (chaintest::slice (signal, 1024, 4976));
    const auto expected = expectedGainTrajectory (0.0, -9.0, rate, 4976);
    for (int k = 0; k < 4976; ++k)
    {
        const auto d = signal.getSample (0, 1024 + k - 18);
        ASSERT_NEAR (out.getSample (0, k), d * expected[(size_t)k], 1.0e-6 * std::abs (d)) << k;
    }
}

TEST (ChainSmoothing, SnapRequestBlendsLinearlyOverFiveMilliseconds)
{
    // A preset load: the value arrives with a snap request; the gain jumps to the target and its effect
    // blends linearly over one control step (240 samples at 48 kHz).
    const auto rate = 48000.0;
    Rig rig (rate, 512, 1);
    rig.set (ids::mix, 100.0f).prepare();
    const auto signal = testsupport::noiseSignal (1, 3000, 4, 0.5);
    rig.run (chaintest::slice (signal, 0, 1024));

    int expectedRequest = 0;
    rig.set (ids::trimOut, 6.0f);
    ASSERT_TRUE (rig.engine().snapRequest.compare_exchange_strong (expectedRequest, 2));
    const auto out = rig.run (chaintest::slice (signal, 1024, 1976));
    EXPECT_EQ (rig.engine().snapRequest.load(), 0) << "taken by the block";

    const auto target = std::pow (10.0, 6.0 / 20.0);
    for (int k = 0; k < 1976; ++k)
    {
        const auto blend = std::min (1.0, (double)(k + 1) / 240.0);
        const auto d = signal.getSample (0, 1024 + k - 18);
        ASSERT_NEAR (out.getSample (0, k), d * (1.0 + (target - 1.0) * blend), 1.0e-9) << k;
    }
}

TEST (ChainSmoothing, LeavingBypassStartsFromTheGainsInEffect)
{
    Rig rig (48000.0, 512);
    rig.set (ids::bypass, 1.0f).prepare();
    rig.set (ids::mainOut, 6.0f).set (ids::trimOut, -3.0f);
    rig.settle (48000);
    const auto& main = rig.engine();
    EXPECT_DOUBLE_EQ (main.outputGain.getCurrentValue(), std::pow (10.0, 6.0 / 20.0));
    EXPECT_DOUBLE_EQ (main.trimGain.getCurrentValue(), std::pow (10.0, -3.0 / 20.0));
    EXPECT_FALSE (main.outputGain.isSmoothing());
}
