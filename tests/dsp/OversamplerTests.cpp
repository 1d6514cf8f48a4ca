// The engine's oversampler against juce::dsp::Oversampling<double> in the form it replaces (half-band
// polyphase IIR, maximum quality, integer latency): the same latency and the same output, sample for
// sample, through the up and down paths, for mono and stereo, blocks of changing length and a reset.

#include "dsp/PolyphaseOversampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Case
{
    // The exponent of the factor, not the factor itself: 0, 1, 2 and 3 stand for 1, 2, 4 and 8
    // times.
    int factorIndex;
    int channels;
};

class OversamplerMatchesJuce : public ::testing::TestWithParam<Case>
{
};

TEST_P (OversamplerMatchesJuce, SameLatencyAndSameSamples)
{
    const auto [factorIndex, channels] = GetParam();
    constexpr int maximumBlock = 512;
    juce::dsp::Oversampling<double> reference ((size_t)channels, (size_t)factorIndex,
                                               juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR,
                                               true, true);
    PolyphaseOversampler ours ((size_t)channels, factorIndex);
    reference.initProcessing (maximumBlock);
    ours.initProcessing (maximumBlock);
    ASSERT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    ASSERT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

    // A fixed seed repeats the same signal on every run, so a failing sample index can be
    // reproduced.
    juce::Random random (11);
    juce::AudioBuffer<double> a (channels, maximumBlock), b (channels, maximumBlock);
    int blockIndex = 0;
    // The first size is the prepared maximum, and none may exceed it. The blocks of 1 and 3
    // samples hold only zeros, because the signal is silent wherever i % 50 is below 10, so their
    // output comes purely from what the filters remember.
    for (int n : { 512, 1, 77, 300, 16, 512, 3 })
    {
        // True before the fifth block, the one of 16 samples, when both filters hold the history
        // of 890 samples. Both must be reset together or their states would part.
        if (blockIndex++ == 4)
        {
            reference.reset();
            ours.reset();
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // Full scale, small values and runs of silence.
                const auto x =
                    i % 50 < 10 ? 0.0 : (2.0 * random.nextDouble() - 1.0) * (ch == 0 ? 1.0 : 1.0e-6);
                a.setSample (ch, i, x);
                b.setSample (ch, i, x);
            }
        juce::dsp::AudioBlock<double> blockA (a), blockB (b);
        // The buffers keep their full 512 samples, so the blocks are cut to n; otherwise leftovers
        // from an earlier block would be processed too.
        blockA = blockA.getSubBlock (0, (size_t)n);
        blockB = blockB.getSubBlock (0, (size_t)n);

        // The returned blocks are changed in place below, and the down calls receive only the
        // original blocks, so each oversampler must keep its upsampled data between the two calls.
        auto upA = reference.processSamplesUp (blockA);
        auto upB = ours.processSamplesUp (blockB);
        ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
        for (size_t ch = 0; ch < (size_t)channels; ++ch)
            for (size_t i = 0; i < upA.getNumSamples(); ++i)
                ASSERT_EQ (upA.getSample ((int)ch, (int)i), upB.getSample ((int)ch, (int)i))
                    << "up, channel " << ch << ", sample " << i;
        // Something non-linear in between, as the engine's stages do.
        for (auto* up : { &upA, &upB })
            for (size_t ch = 0; ch < (size_t)channels; ++ch)
                for (size_t i = 0; i < up->getNumSamples(); ++i)
                    up->setSample ((int)ch, (int)i, std::tanh (2.0 * up->getSample ((int)ch, (int)i)));
        // The result overwrites the input in a and b, which is why the buffers are refilled on
        // every round.
        reference.processSamplesDown (blockA);
        ours.processSamplesDown (blockB);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i))
                    << "down, channel " << ch << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndLayouts, OversamplerMatchesJuce,
                          ::testing::Values (Case{ 1, 2 }, Case{ 2, 2 }, Case{ 3, 2 }, Case{ 2, 1 },
                                             Case{ 0, 2 }),
                          [] (const auto& p) {
                              // GoogleTest needs unique names of letters, digits and underscores;
                              // Case{ 2, 1 } becomes x4_1ch.
                              return "x" + std::to_string (1 << p.param.factorIndex) + "_" +
                                     std::to_string (p.param.channels) + "ch";
                          });
} // namespace
