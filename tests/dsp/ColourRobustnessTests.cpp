// Every colour stage under hostile input: +24 dBFS sines and noise, +24 dBFS DC, and silence. No NaN, no
// runaway, and silence in gives silence out.

#include "ColourTestSignals.h"
#include "support/AllocationCounter.h"

#include "dsp/BandSaturation.h"
#include "dsp/HammerPost.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingSetup.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
constexpr double rate = 48000.0;
constexpr double plus24 = 15.848931924611133; // +24 dBFS

// One stage, set up at a setting that stresses it, with the bound its output must stay under for a
// +24 dBFS input.
struct StageUnderTest
{
    const char* name;
    // Processes the buffer in place. Most of these callables hold a pointer to the Stages object
    // that made them, so that object must outlive the list.
    std::function<void (juce::AudioBuffer<double>&)> process;
    // Linear peak, compared with a strict less-than. A bound of exactly plus24 therefore demands
    // some reduction: a stage that passed the DC input unchanged would fail.
    double bound;
};

// Owns every stage and its state. Calling list() again gives new callables for the same stages, so
// a clean start needs a new Stages object.
struct Stages
{
    Stages()
    {
        // The host rate is set on the shared context before any stage that points to it is
        // prepared.
        context.setSampleRate (rate);
        const auto spec = specAt (rate);

        tremor.prepare (spec);
        tremor.setTargets (TremorStage::targetsForTremorGain (1.0, 0.05));
        core.prepare (spec);

        colour::prepareVoicingStages (spec, -100.0f, 100.0f, voicingHot, twinHot);
        colour::prepareVoicingStages (spec, -100.0f, -100.0f, voicingCold, twinCold);

        colour::prepareHammerPost (spec, post, postFilter, *shaper);
        // Comes after prepareHammerPost so that the shaper ends up at voicing +100. The returned
        // targets are dropped; list() applies its own fixed drive.
        colour::applyVoicing (100.0f, voicingHot, twinHot, *shaper);
    }

    std::vector<StageUnderTest> list()
    {
        // 36 dB is a factor of about 63.1, so a +24 dBFS peak reaches the shaper at about 1000.
        // The same factor is divided out afterwards, which lets the bound be stated at input
        // level.
        const double postDrive = std::pow (10.0, 36.0 / 20.0);
        return {
            { "tremor", [this] (auto& b) { tremor.process (b); }, 4.0 * plus24 },
            { "hammer core", [this] (auto& b) { core.process (b); }, 4.0 * plus24 },
            { "voicing +100", [this] (auto& b) { voicingHot.process (b); }, 4.0 * plus24 },
            { "voicing -100", [this] (auto& b) { voicingCold.process (b); }, 4.0 * plus24 },
            { "twin +100", [this] (auto& b) { twinHot.process (b); }, 1.1 * plus24 },
            { "hammer post +36 dB",
              [this, postDrive] (auto& b)
              {
                  b.applyGain (postDrive);
                  for (int i = 0; i < b.getNumSamples(); ++i)
                      for (int ch = 0; ch < b.getNumChannels(); ++ch)
                          shaper->process (b.getWritePointer (ch)[i], ch);
                  post.process (b);
                  postFilter.process (b);
                  b.applyGain (1.0 / postDrive);
              },
              4.0 * plus24 },
            { "op-amp 24 dB",
              [this] (auto& b)
              {
                  processOpAmpClipper (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(),
                                       24.0, 24.0, overshoot);
              },
              plus24 },
            { "band saturation",
              [] (auto& b)
              {
                  // The block only refers to the buffer's memory, so the saturation changes the
                  // buffer itself. The lambda captures nothing and carries no state from one block
                  // to the next.
                  juce::dsp::AudioBlock<double> block (b);
                  processBandSaturation (block, { 1.0f, 1.0f, 1.0f, 1.0f });
              },
              plus24 },
        };
    }

    // Declared first because the members below take its address while they are constructed; it is
    // also destroyed last.
    SampleRateContext context;
    TremorStage tremor;
    TxEmuCore core;
    VoicingStage voicingHot{ &context }, voicingCold{ &context };
    VoicingTwin twinHot{ &context }, twinCold{ &context };
    HammerPostPair post{ &context };
    DifferenceSaturator postFilter{ &context };
    std::unique_ptr<N_735> shaper = N_735::create (&context);
    std::atomic<float> overshoot{ opAmp::noOvershootDb };
};

enum class Signal
{
    lowSine,
    highSine,
    noise,
    dc,
    negativeDc
};

// Fills every channel with one block of the signal. Noise draws a new value for each channel and
// sample, so the two sides differ; the other signals are equal on both sides and leave the
// generator untouched.
void fill (juce::AudioBuffer<double>& b, Signal s, int start, juce::Random& random)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // Time counts from the start of the run, not of the block: with 480-sample blocks,
            // block 1 begins at 0.01 s, so the sines continue without a jump at block edges.
            const double t = (start + i) / rate;
            double v = 0.0;
            switch (s)
            {
                case Signal::lowSine:
                    v = plus24 * std::sin (2.0 * pi * 30.0 * t);
                    break;
                case Signal::highSine:
                    v = plus24 * std::sin (2.0 * pi * 7000.0 * t);
                    break;
                case Signal::noise:
                    v = plus24 * (2.0 * random.nextDouble() - 1.0);
                    break;
                case Signal::dc:
                    v = plus24;
                    break;
                case Signal::negativeDc:
                    v = -plus24;
                    break;
            }
            b.setSample (ch, i, v);
        }
}
} // namespace

TEST (ColourRobustness, HotInputNeverGivesNaNOrRunaway)
{
    const std::pair<Signal, const char*> signals[] = { { Signal::lowSine, "30 Hz" },
                                                       { Signal::highSine, "7 kHz" },
                                                       { Signal::noise, "noise" },
                                                       { Signal::dc, "+DC" },
                                                       { Signal::negativeDc, "-DC" } };
    for (const auto& [signal, signalName] : signals)
    {
        // New stages for each signal, so what one signal leaves in the filters and detectors
        // cannot affect the next.
        Stages stages;
        // A fixed seed makes a failure on noise repeatable.
        juce::Random random (7);
        for (auto& stage : stages.list())
        {
            // 480 samples are 10 ms at 48 kHz and stay within the 512-sample maximum that specAt
            // gave the stages.
            juce::AudioBuffer<double> buffer (2, 480);
            double peak = 0.0, lastBlockPeak = 0.0;
            for (int block = 0; block < 200; ++block) // 2 s
            {
                fill (buffer, signal, block * 480, random);
                stage.process (buffer);
                // Has to come before the peak is taken: std::max drops a NaN in its second
                // argument, so peakOf could report a harmless figure for a broken block. The
                // assert also ends the test, as later blocks would tell nothing new.
                ASSERT_TRUE (allFinite (buffer)) << stage.name << ", " << signalName << ", block " << block;
                lastBlockPeak = peakOf (buffer);
                peak = std::max (peak, lastBlockPeak);
            }
            EXPECT_LT (peak, stage.bound) << stage.name << ", " << signalName;
            // Still alive and bounded at the end (a runaway state would keep growing).
            EXPECT_LT (lastBlockPeak, stage.bound) << stage.name << ", " << signalName;

            // And silence afterwards decays instead of ringing on (DC blocks and detectors settle).
            for (int block = 0; block < 400; ++block)
            {
                // Cleared on every pass because the stage writes its output into this buffer;
                // otherwise the next block would be fed the stage's own tail.
                buffer.clear();
                stage.process (buffer);
            }
            // Judges only the last block, after 4 s of silence. 1e-3 is -60 dBFS, some 84 dB below
            // the input that came before.
            EXPECT_LT (peakOf (buffer), 1e-3) << stage.name << " after " << signalName;
        }
    }
}

// Demands exact zeros from the first block on, so a start-up transient, an offset or a tiny
// residue in any stage fails, however small.
TEST (ColourRobustness, SilenceInGivesSilenceOut)
{
    Stages stages;
    for (auto& stage : stages.list())
    {
        juce::AudioBuffer<double> buffer (2, 512);
        for (int block = 0; block < 20; ++block)
        {
            buffer.clear();
            stage.process (buffer);
            ASSERT_EQ (peakOf (buffer), 0.0) << stage.name << ", block " << block;
        }
    }
}

// The audio-thread calls of every stage, set-up changes included, neither allocate nor lock.
TEST (ColourRobustness, AudioThreadCallsNeitherAllocateNorLock)
{
    // The stages, the callables and the buffer are all built before the watch begins, since
    // building them allocates memory.
    Stages stages;
    auto list = stages.list();
    juce::AudioBuffer<double> buffer (2, 512);
    juce::Random random (3);

    testsupport::ScopedActivityWatch watch;
    for (int block = 0; block < 8; ++block)
    {
        // The settings alternate so that changes in both directions are covered: even blocks use
        // voicing 60 with the voicing stage at 4x and the post at 1x, odd blocks use -40 with the
        // factors swapped.
        colour::applyVoicing (block % 2 ? -40.0f : 60.0f, stages.voicingHot, stages.twinHot, *stages.shaper);
        stages.voicingHot.setOversamplingFactor (block % 2 ? 1 : 4);
        colour::setHammerPostOversamplingFactor (block % 2 ? 4 : 1, stages.post, stages.postFilter,
                                                 *stages.shaper);
        // The gain climbs from 0.0 to 0.7 over the eight blocks, so the tremor gets new targets
        // before every block.
        stages.tremor.setTargets (TremorStage::targetsForTremorGain (0.1 * block, 0.01));
        // Raised again before each block, so whatever the core does in response happens inside the
        // watched region.
        stages.core.dirty.store (true);
        for (auto& stage : list)
        {
            fill (buffer, Signal::noise, block * 512, random);
            stage.process (buffer);
        }
    }
    // The counts are read before the checks, because a failing check builds a message and would
    // add allocations of its own.
    const auto counts = watch.counts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.waits, 0);
}
