// Transformer models: the "Tremor Gain" input transformer (TremorStage) and the Hammer's core (TxEmuCore).

#include "ColourTestSignals.h"

#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
constexpr double rate = 48000.0;

// Gain at `frequency` of a Tremor stage set to the "Tremor Gain" value t, for a sine of `amplitude`.
double tremorGainDb (double t, double frequency, double amplitude, double seconds = 4.0)
{
    TremorStage stage;
    stage.prepare (specAt (rate));
    stage.setTargets (TremorStage::targetsForTremorGain (t, 0.0));
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, frequency, amplitude, rate,
                      seconds);
    return toDb (settledGain (r, frequency, amplitude, frequency < 100.0 ? 8 : 20));
}

// Describing function of tanh (v + b) - tanh (b) at amplitude A, by a fine midpoint sum.
double describingFunction (double A, double b)
{
    constexpr int points = 8192;
    double sum = 0.0;
    for (int j = 0; j < points; ++j)
    {
        const double s = std::sin (2.0 * pi * (j + 0.5) / points);
        sum += s * (std::tanh (A * s + b) - std::tanh (b));
    }
    return 2.0 * sum / points / A;
}
} // namespace

TEST (ColourTremorStage, AtRestItIsAnExactPassThrough)
{
    TremorStage stage;
    stage.prepare (specAt (rate));
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 60.0, 0.9, rate, 0.5);
    for (int i = 0; i < (int)r.output.size(); ++i)
        ASSERT_EQ (r.output[(size_t)i], 0.9 * std::sin (2.0 * pi * 60.0 * i / rate)) << i;
}

TEST (ColourTremorStage, TremorGainMapsToDetectorFrequencyAndDepth)
{
    const struct
    {
        double t, deviation, frequency, offset, depth, amount;
    } cases[] = {
        { 0.0, 0.0, (double)7.83f, 0.0, 0.0, 0.0 },
        { 1.0, 0.0, (double)15.57f + (double)7.83f, 1.0, 1.0, 1.0 },
        { 0.5, 0.0, 0.5 * (double)15.57f + (double)7.83f, 0.5, 0.054422, 0.5 }, // 15.6 Hz: depth just opens
        { 1.0, 0.05, ((double)15.57f + (double)7.83f) * 1.05, 1.0, 1.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto t = TremorStage::targetsForTremorGain (c.t, c.deviation);
        EXPECT_NEAR (t.frequencyHz, c.frequency, 1e-9) << c.t;
        EXPECT_NEAR (t.offsetDb, c.offset, 1e-12) << c.t;
        EXPECT_NEAR (t.depthDb, c.depth, 1e-6) << c.t;
        EXPECT_NEAR (t.amount, c.amount, 1e-12) << c.t;
    }
}

TEST (ColourTremorStage, TremorGainLiftsLowFrequenciesMoreAtHigherLevel)
{
    const double f = (double)15.57f + (double)7.83f; // the detector frequency at full "Tremor Gain"
    const double quiet = tremorGainDb (1.0, f, 0.002);
    const double loud = tremorGainDb (1.0, f, 0.05);
    // Below the threshold the lift is about the offset (1 dB, less the residue's slight compression); above
    // it the envelope opens the depth as well (2 dB).
    EXPECT_NEAR (quiet, 0.85, 0.15);
    EXPECT_NEAR (loud, 1.9, 0.15);
    EXPECT_GT (loud, quiet + 0.7);

    // More "Tremor Gain", more lift at the bottom; the top stays put.
    EXPECT_GT (tremorGainDb (1.0, 20.0, 0.5), tremorGainDb (0.5, 20.0, 0.5) + 0.5);
    EXPECT_NEAR (tremorGainDb (1.0, 2000.0, 0.5, 0.5), 0.0, 0.05);
}

TEST (ColourTremorStage, SteadySineAtTheDetectorGivesOffsetPlusDepth)
{
    TremorStage stage;
    stage.prepare (specAt (rate));
    stage.setTargets ({ 100.0, 1.5, 2.0, 0.0 });
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 100.0, 0.5, rate, 3.0);
    EXPECT_NEAR (toDb (settledGain (r, 100.0, 0.5)), 3.5, 0.02);
}

TEST (ColourTremorStage, SilenceStaysSilentAndStatesStayZero)
{
    TremorStage stage;
    stage.prepare (specAt (rate));
    stage.setTargets (TremorStage::targetsForTremorGain (1.0, 0.0));
    juce::AudioBuffer<double> buffer (2, 4096);
    for (int pass = 0; pass < 10; ++pass)
    {
        buffer.clear();
        stage.process (buffer);
        ASSERT_EQ (peakOf (buffer), 0.0);
    }
}

TEST (ColourTremorStage, RecomputesCoefficientsOnlyWhileTheFrequencyMoves)
{
    TremorStage stage;
    stage.prepare (specAt (rate));
    stage.setRampsOn (true);
    juce::AudioBuffer<double> buffer (2, 480);
    buffer.clear();

    const int atStart = stage.getCoefficientUpdateCount();
    stage.process (buffer);
    EXPECT_EQ (stage.getCoefficientUpdateCount(), atStart);

    // The 0.12 s ramp over 10 ms blocks moves for 12 blocks and then rests.
    stage.setTargets ({ 20.0, 0.0, 0.0, 0.0 });
    for (int i = 0; i < 12; ++i)
        stage.process (buffer);
    EXPECT_EQ (stage.getCoefficientUpdateCount(), atStart + 12);
    EXPECT_DOUBLE_EQ (stage.getCurrentFrequency(), 20.0);
    for (int i = 0; i < 5; ++i)
        stage.process (buffer);
    EXPECT_EQ (stage.getCoefficientUpdateCount(), atStart + 12);

    // Ramps on: other targets glide too, then a dirty flag forces one update.
    stage.setTargets ({ 20.0, 3.0, 0.0, 0.0 });
    stage.process (buffer);
    EXPECT_NEAR (stage.getCurrentOffsetDb(), 3.0 / 12.0, 1e-9);
    stage.dirty.store (true);
    stage.process (buffer);
    EXPECT_EQ (stage.getCoefficientUpdateCount(), atStart + 13);
}

//==============================================================================
TEST (ColourTxEmuCore, GainTableIsTheSaturationsDescribingFunction)
{
    TxEmuCore core;
    core.prepare (specAt (rate));
    const double b = 0.15;
    EXPECT_DOUBLE_EQ (core.gainTableAt (0), 1.0 - std::tanh (b) * std::tanh (b));
    for (int i : { 1, 8, 16, 40, 100, 256, 512 })
        EXPECT_NEAR (core.gainTableAt (i), describingFunction (i / 16.0, b), 1e-6) << "index " << i;
    // The fundamental gain falls as the saturation compresses.
    for (int i = 1; i < TxEmuCore::gainTableSize; ++i)
        ASSERT_LT (core.gainTableAt (i), core.gainTableAt (i - 1)) << i;
}

TEST (ColourTxEmuCore, ResidueOfASmallSineIsNearZeroUnlikeTheTremorStage)
{
    // The Hammer core removes the linear part with the table's small-signal slope; the Tremor stage removes
    // it with slope 1 and so keeps a residue. Compare each model's output with and without its residue.
    auto coreDifference = [] (double amount)
    {
        TxEmuCore core;
        core.prepare (specAt (rate));
        core.amount = amount;
        return runSine ([&] (juce::AudioBuffer<double>& b) { core.process (b); }, 180.0, 0.001, rate, 1.0);
    };
    auto tremorDifference = [] (double amount)
    {
        TremorStage stage;
        stage.prepare (specAt (rate));
        stage.setTargets ({ 180.0, 0.3, 0.55, amount });
        return runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 180.0, 0.001, rate, 1.0);
    };
    auto maxDifference = [] (const SineRun& a, const SineRun& b)
    {
        double d = 0.0;
        for (size_t i = a.output.size() / 2; i < a.output.size(); ++i)
            d = std::max (d, std::abs (a.output[i] - b.output[i]));
        return d;
    };
    const double hammer = maxDifference (coreDifference (1.0), coreDifference (0.0));
    const double tremor = maxDifference (tremorDifference (1.0), tremorDifference (0.0));
    EXPECT_LT (hammer, 2e-6);
    EXPECT_GT (tremor, 1e-5);
    EXPECT_GT (tremor, 20.0 * hammer);
}

TEST (ColourTxEmuCore, PeaksAtItsFrequencyAndAddsHarmonicsWithLevel)
{
    auto run = [] (double frequency, double amplitude)
    {
        TxEmuCore core;
        core.prepare (specAt (rate));
        return runSine ([&] (juce::AudioBuffer<double>& b) { core.process (b); }, frequency, amplitude, rate,
                        2.0);
    };
    // Loud: offset 0.3 dB plus the full 0.55 dB depth at 180 Hz; far above, nearly flat.
    EXPECT_NEAR (toDb (settledGain (run (180.0, 0.5), 180.0, 0.5)), 0.85, 0.05);
    EXPECT_NEAR (toDb (settledGain (run (5000.0, 0.5), 5000.0, 0.5)), 0.0, 0.05);

    const double soft = harmonicRatio (run (100.0, 0.02), 100.0);
    const double loud = harmonicRatio (run (100.0, 0.4), 100.0);
    EXPECT_GT (loud, 0.003);
    EXPECT_GT (loud, 5.0 * soft);
}

TEST (ColourTxEmuCore, ResetClearsTheStates)
{
    TxEmuCore core;
    core.prepare (specAt (rate));
    runSine ([&] (juce::AudioBuffer<double>& b) { core.process (b); }, 180.0, 0.5, rate, 0.2);
    core.reset();
    juce::AudioBuffer<double> buffer (2, 256);
    buffer.clear();
    core.process (buffer);
    EXPECT_EQ (peakOf (buffer), 0.0);
}
