// The level rules that the ten tuning constants were chosen for, measured on the real stages: the default
// strip's colour stages are level-neutral, the voicing range moves the level only within bounds, and the
// Hammer adds low-frequency weight and harmonics without a level jump.

#include "ColourTestSignals.h"

#include "dsp/BandSaturation.h"
#include "dsp/DriftSvf.h"
#include "dsp/FilterDesign.h"
#include "dsp/HammerPost.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingSetup.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
constexpr double hostRate = 48000.0;

// The colour stages of the chain at default settings (Tremor Gain 0, voicing 0, every band at 0 dB, no
// op-amp drive, Hammer off), in chain order. The voicing stage can be prepared for its 4x stage; the
// others run at the host rate.
struct DefaultColourChain
{
    explicit DefaultColourChain (float voicing = 0.0f)
    {
        context.setSampleRate (hostRate);
        const auto spec = specAt (hostRate);
        tremor.prepare (spec);
        tremor.setTargets (TremorStage::targetsForTremorGain (0.0, 0.0));
        colour::prepareVoicingStages (spec, -100.0f, voicing, voicingStage, voicingTwin);
        colour::applyVoicing (voicing, voicingStage, voicingTwin, *shaper);
    }

    void process (juce::AudioBuffer<double>& buffer)
    {
        tremor.process (buffer);
        voicingStage.process (buffer);
        juce::dsp::AudioBlock<double> block (buffer);
        processBandSaturation (block, { 0.0f, 0.0f, 0.0f, 0.0f });
        voicingTwin.process (buffer);
        processOpAmpClipper (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                             buffer.getNumSamples(), 0.0, 0.0, overshoot);
    }

    SampleRateContext context;
    TremorStage tremor;
    VoicingStage voicingStage{ &context };
    VoicingTwin voicingTwin{ &context };
    std::unique_ptr<N_735> shaper = N_735::create (&context);
    std::atomic<float> overshoot{ opAmp::noOvershootDb };
};

double chainGainDb (float voicing, double frequency, double amplitude)
{
    DefaultColourChain chain (voicing);
    const double seconds = std::max (0.5, 30.0 / frequency);
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { chain.process (b); }, frequency, amplitude,
                      hostRate, seconds);
    return toDb (settledGain (r, frequency, amplitude, frequency < 200.0 ? 8 : 20));
}

// The Hammer path at a voicing: the two transformer filters, the core, the 6 dB drive into the post
// (clamp (voicing + 6, -36, 36) dB), the post shaper, the post pair and the difference stage, and the drive
// taken back out.
struct HammerPath
{
    explicit HammerPath (float voicing)
    {
        context.setSampleRate (hostRate);
        const auto spec = specAt (hostRate);
        transformerTR.type = DriftSvf<double>::bumpOut;
        transformerHP.type = DriftSvf<double>::highPassOut;
        transformerTR.prepare (spec);
        transformerHP.prepare (spec);
        filterdesign::applyHammerTransformerSetup (transformerTR, transformerHP);
        core.prepare (spec);
        colour::prepareHammerPost (spec, post, postFilter, *shaper);
        const auto targets = colour::applyVoicing (voicing, voicingStage, voicingTwin, *shaper);
        core.amount = targets.hammerAmount;
        drive = std::pow (10.0, targets.voicingDriveDb / 20.0);
    }

    void process (juce::AudioBuffer<double>& buffer)
    {
        transformerTR.process (buffer);
        transformerHP.process (buffer);
        core.process (buffer);
        buffer.applyGain (drive);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                shaper->process (buffer.getWritePointer (ch)[i], ch);
        post.process (buffer);
        postFilter.process (buffer);
        buffer.applyGain (1.0 / drive);
    }

    SampleRateContext context;
    DriftSvf<double> transformerTR{ "TXTR" }, transformerHP{ "TXHP" };
    TxEmuCore core;
    HammerPostPair post{ &context };
    DifferenceSaturator postFilter{ &context };
    std::unique_ptr<N_735> shaper = N_735::create (&context);
    VoicingStage voicingStage{ &context };
    VoicingTwin voicingTwin{ &context };
    double drive = 1.0;
};

SineRun runHammer (float voicing, double frequency, double amplitude)
{
    HammerPath hammer (voicing);
    return runSine ([&] (juce::AudioBuffer<double>& b) { hammer.process (b); }, frequency, amplitude,
                    hostRate, std::max (1.0, 60.0 / frequency));
}
} // namespace

// The level rule: at default settings the colour stages leave the small-signal level within 0.1 dB of
// unity across the band (the sine cell's tracker dips the very bottom a little, pinned separately).
TEST (ColourLevelRule, DefaultStripColourIsLevelNeutral)
{
    for (double frequency : { 100.0, 1000.0, 10000.0 })
        for (double dbfs : { -40.0, -20.0 })
            EXPECT_NEAR (chainGainDb (0.0f, frequency, std::pow (10.0, dbfs / 20.0)), 0.0, 0.1)
                << frequency << " Hz at " << dbfs << " dBFS";

    // At 1 kHz it is much tighter than the rule, and the bottom end dips by a fraction of a dB only.
    EXPECT_NEAR (chainGainDb (0.0f, 1000.0, 0.01), 0.0, 0.02);
    const double at40 = chainGainDb (0.0f, 40.0, 0.01);
    EXPECT_LT (at40, 0.0);
    EXPECT_GT (at40, -0.35);
}

TEST (ColourLevelRule, VoicingStageIsLevelNeutralAtItsOversampledRate)
{
    // Inside the 4x stage the cells run at 192 kHz while the context holds the 48 kHz host rate.
    for (bool preparedAtRunRate : { true, false })
    {
        SampleRateContext context;
        context.setSampleRate (hostRate);
        VoicingStage stage (&context);
        VoicingTwin twin (&context);
        colour::prepareVoicingStages (specAt (preparedAtRunRate ? 4.0 * hostRate : hostRate), -100.0f, 0.0f,
                                      stage, twin);
        if (!preparedAtRunRate)
            stage.setOversamplingFactor (4);
        for (double frequency : { 40.0, 1000.0 })
        {
            auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, frequency, 0.01,
                              4.0 * hostRate, 1.0);
            const double gain = toDb (settledGain (r, frequency, 0.01, 8));
            // Same response as at the base rate: -0.22 dB at 40 Hz, flat at 1 kHz.
            EXPECT_NEAR (gain, frequency < 100.0 ? -0.22 : 0.0, 0.05) << frequency << " Hz";
        }
    }
}

TEST (ColourLevelRule, VoicingRangeMovesTheLevelOnlyWithinBounds)
{
    // From -100 to 0 the core's trims hold the level; above 0 the drive pair adds up to about 2.6 dB.
    double previous = -100.0;
    for (float voicing : { -100.0f, -75.0f, -50.0f, -25.0f, 0.0f })
        EXPECT_NEAR (chainGainDb (voicing, 1000.0, 0.01), 0.0, 0.1) << "voicing " << voicing;
    for (float voicing : { 25.0f, 50.0f, 75.0f, 100.0f })
    {
        const double gain = chainGainDb (voicing, 1000.0, 0.01);
        EXPECT_GT (gain, previous) << "voicing " << voicing;
        EXPECT_LT (gain, 3.0) << "voicing " << voicing;
        previous = gain;
    }
    EXPECT_GT (previous, 2.0);
}

TEST (ColourLevelRule, VoicingColourGrowsFromCleanToDriven)
{
    // -100 is clean; 0 adds the sine cell's second harmonic; positive voicing adds the drive pair's odd
    // harmonics on top (measured where the pair works: a hot signal).
    auto thd = [] (float voicing, double amplitude)
    {
        DefaultColourChain chain (voicing);
        auto r = runSine ([&] (juce::AudioBuffer<double>& b) { chain.voicingStage.process (b); }, 500.0,
                          amplitude, hostRate, 0.3);
        return harmonicRatio (r, 500.0);
    };
    EXPECT_LT (thd (-100.0f, 1.0), 1e-5);
    EXPECT_GT (thd (0.0f, 1.0), 5e-4);
    EXPECT_LT (thd (0.0f, 1.0), 5e-3);

    auto thirdHarmonic = [] (float voicing)
    {
        DefaultColourChain chain (voicing);
        auto r = runSine ([&] (juce::AudioBuffer<double>& b) { chain.voicingStage.process (b); }, 500.0, 4.0,
                          hostRate, 0.3);
        const int length = 96 * 20;
        const int start = (int)r.output.size() - length;
        return amplitudeAt (r.output.data(), start, length, 1500.0, hostRate) /
               amplitudeAt (r.output.data(), start, length, 500.0, hostRate);
    };
    const double at0 = thirdHarmonic (0.0f), at50 = thirdHarmonic (50.0f), at100 = thirdHarmonic (100.0f);
    EXPECT_GT (at50, 1.2 * at0);
    EXPECT_GT (at100, 1.2 * at50);
}

TEST (ColourLevelRule, HammerAtDefaultKeepsTheMidBandLevel)
{
    for (double amplitude : { 0.01, 0.25 })
        for (double frequency : { 1000.0, 5000.0 })
            EXPECT_NEAR (toDb (settledGain (runHammer (0.0f, frequency, amplitude), frequency, amplitude)),
                         0.0, 0.1)
                << frequency << " Hz, amplitude " << amplitude;
}

TEST (ColourLevelRule, HammerLowFrequencyShape)
{
    auto gainDb = [] (double frequency, double amplitude)
    { return toDb (settledGain (runHammer (0.0f, frequency, amplitude), frequency, amplitude, 10)); };
    // Sub-sonic cut below the transformer resonance, a lift at the resonance (about 25 Hz), and a
    // program-dependent lift around the core's 180 Hz that grows with level.
    EXPECT_LT (gainDb (10.0, 0.01), -10.0);
    EXPECT_LT (gainDb (15.0, 0.01), -2.0);
    EXPECT_GT (gainDb (25.0, 0.01), 0.5);
    EXPECT_GT (gainDb (25.0, 0.01), gainDb (60.0, 0.01) + 0.3);
    const double quiet180 = gainDb (180.0, 0.01), loud180 = gainDb (180.0, 0.25);
    EXPECT_GT (quiet180, 0.3);
    EXPECT_GT (loud180, quiet180 + 0.2);
    EXPECT_LT (loud180, 1.2);
}

TEST (ColourLevelRule, HammerAddsHarmonicsThatGrowWithLevel)
{
    const double quiet = harmonicRatio (runHammer (0.0f, 100.0, 0.01), 100.0);
    const double mid = harmonicRatio (runHammer (0.0f, 100.0, 0.25), 100.0);
    const double loud = harmonicRatio (runHammer (0.0f, 100.0, 1.0), 100.0);
    EXPECT_LT (quiet, 0.005);
    EXPECT_GT (mid, 0.01);
    EXPECT_GT (loud, mid);
    EXPECT_LT (loud, 0.1);
}
