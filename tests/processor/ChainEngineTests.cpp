#include "ChainTestsSupport.h"

#include "display/IRProcessor.h"
#include "dsp/AnalogDrift.h"
#include "dsp/TremorStage.h"

#include <gtest/gtest.h>

using chaintest::Rig;

namespace
{
// The curve engine on its own, prepared as the processor prepares it (one channel), measured by a small
// impulse (as the response measurer does) after its saturation cells have glided in.
testsupport::FrequencyResponse measureCurveEngine (SubProcessor& iir, double rate)
{
    testsupport::FrequencyResponse::Options options;
    options.blockSize = 512;
    options.warmUpSamples = (int)(0.2 * rate);
    return testsupport::FrequencyResponse::measure (
        rate,
        [&iir] (juce::AudioBuffer<double>& b)
        {
            b.applyGain (IRProcessor::probeLevel);
            iir.processBlock (b);
            b.applyGain (1.0 / IRProcessor::probeLevel);
        },
        options);
}
} // namespace

TEST (ChainEngine, InputTransformerTargetsAgreeBetweenPrepareAndDrift)
{
    // prepare and the drift points must set the stage by one law.
    for (auto t : { 0.0f, 0.3f, 1.0f })
        for (auto drift : { 0.0, 0.02, 0.0518 })
        {
            const auto a = inputTransformerTargets (t, drift);
            const auto b = TremorStage::targetsForTremorGain (t, drift);
            EXPECT_NEAR (a.frequencyHz, b.frequencyHz, 1.0e-9) << t << " " << drift;
            EXPECT_NEAR (a.offsetDb, b.offsetDb, 1.0e-9);
            EXPECT_NEAR (a.depthDb, b.depthDb, 1.0e-9);
            EXPECT_NEAR (a.amount, b.amount, 1.0e-9);
        }
}

TEST (ChainEngine, CurveEngineSkipsMixerClipperAndListenFilter)
{
    const auto rate = 48000.0;
    SampleRateContext context;
    SubProcessor iir (&context, ids::iirEngineName);
    iir.parameterChanged (ids::lmbGain, 6.0f);
    iir.parameterChanged (ids::lmbType, 2.0f);
    iir.parameterChanged (ids::mix, 100.0f);
    iir.parameterChanged (ids::mainOut, 12.0f);
    iir.soloSection.store (SubProcessor::lmbSection);
    iir.soloEnabled.store (0);
    iir.prepare ({ rate, 512, 1 });

    const auto r = measureCurveEngine (iir, rate);
    EXPECT_NEAR (r.magnitudeDb (250.0), 18.0, 0.7) << "Mix 100 does not make the curve dry";
    EXPECT_NEAR (r.magnitudeDb (5000.0), 12.0, 0.3) << "no listen filter";
    EXPECT_EQ (iir.getLatencySamples(), 0);

    // Far past the clipper's knee (Main Out +12 dB): nothing reported, nothing clipped.
    juce::AudioBuffer<double> loud (1, 512);
    for (int i = 0; i < 512; ++i)
        loud.setSample (0, i, i % 2 == 0 ? 0.9 : -0.9);
    iir.processBlock (loud);
    EXPECT_EQ (iir.opAmpOvershootDb.load(), -100.0f);
    EXPECT_GT (loud.getMagnitude (0, 256, 256), 3.0);
}

TEST (ChainEngine, CurveEngineStandsInForTheOversamplersWithTwoLowPasses)
{
    // With the Hammer on, the curve engine's Hammer post is followed by two low-passes at rate / 2.1
    // while the oversampling switch is on: the curve shows the top octave the oversampled sound loses.
    const auto rate = 48000.0;
    double top[2] = {};
    for (int os = 0; os < 2; ++os)
    {
        SampleRateContext context;
        SubProcessor iir (&context, ids::iirEngineName);
        iir.parameterChanged (ids::hammer, 1.0f);
        iir.parameterChanged (ids::oversampling, (float)os);
        iir.prepare ({ rate, 512, 1 });
        const auto r = measureCurveEngine (iir, rate);
        top[os] = r.magnitudeDb (0.49 * rate);
        EXPECT_NEAR (r.magnitudeDb (1000.0), 0.0, 0.5);
    }
    EXPECT_LT (top[1], top[0] - 6.0);
}

TEST (ChainEngine, StepSwitchTruncatesBandFrequenciesToWholeHertz)
{
    // The host's parameter snaps to whole hertz itself; a value that reaches the engine otherwise (an
    // older preset, a curve gesture) shows the engine's own rule.
    Rig rig (48000.0);
    rig.prepare();
    auto& main = rig.engine();
    main.parameterChanged (ids::lbFreq, 81.457f);
    rig.settle (4096);
    EXPECT_EQ (main.bands[0].frequency, 81.0f) << "step switch on (the default)";

    main.parameterChanged (ids::lbStep, 0.0f);
    rig.settle (4096);
    EXPECT_EQ (main.bands[0].frequency, 81.457f);
}

TEST (ChainEngine, TheCurveShowsTheSmallSignalSoundWithEveryBandTurnedUp)
{
    // Four bands at +12 dB drive the band saturation hardest (weight 8/9): the curve must still show the
    // equaliser the audio path applies at ordinary levels.
    const auto rate = 48000.0;
    Rig rig (rate);
    for (const auto& band : ids::bands)
        rig.set (band.gain, 12.0f).set (band.type, 2.0f);
    rig.prepare();
    rig.testHost().settleCurve();
    std::vector<double> curve;
    {
        const juce::ScopedLock lock (rig.processor().irLock);
        curve = rig.processor().irProcessor.getMagnitudes();
    }
    const auto sound = chaintest::measureResponse (rig);
    for (auto hz : { 80.0, 250.0, 1000.0, 2500.0 })
    {
        const auto bin = (size_t)std::lround (hz * 8192.0 / rate);
        EXPECT_NEAR (20.0 * std::log10 (curve[bin]), sound.magnitudeDb ((double)bin * rate / 8192.0), 0.5)
            << hz;
    }
}
