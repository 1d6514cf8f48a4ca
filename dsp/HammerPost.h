#pragma once

#include "dsp/SaturationCell.h"
#include "dsp/TuningConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <limits>
#include <memory>

// Adds to the input only the extra distortion that a higher drive makes: chain 1 (cubic B1, sine B2) runs
// 0.22 a above chain 2 (cubic A1, sine A2), and their difference is added to the dry sample.
class DifferenceSaturator
{
public:
    explicit DifferenceSaturator (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void setOversamplingFactor (int factor) noexcept;

    // a: the drive difference (also lowers the output by 2.5 a dB); b: cubic amount; c: sine amount.
    void setAmounts (float a, float b, float c) noexcept;
    void setCutoff (double cutoffHz) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void processBlock (juce::dsp::AudioBlock<double>& block) noexcept;
    // One channel's block in place, as processSample on each of its samples in turn.
    void processChannel (double* samples, int numSamples, int channel) noexcept;
    // Channels 0 and 1 in place, as processChannel on each.
    void processPair (double* left, double* right, int numSamples) noexcept;

    // One sample of one channel, for stages that walk their block sample by sample.
    double processSample (double x, int channel) noexcept
    {
        double u = x;
        chain1Cubic->process (u, channel);
        chain1Sine->process (u, channel);
        double w = x;
        chain2Cubic->process (w, channel);
        chain2Sine->process (w, channel);
        return (u - w + x) * (double)outputGain;
    }

    N_735& cellA1() noexcept { return *chain2Cubic; }
    N_735& cellB1() noexcept { return *chain1Cubic; }
    N_735& cellA2() noexcept { return *chain2Sine; }
    N_735& cellB2() noexcept { return *chain1Sine; }

    float cutoff = 20.0f;
    float outputGain = 1.0f;

private:
    SampleRateContext* context = nullptr;
    // In the order A1, B1, A2, B2.
    std::unique_ptr<N_735> chain2Cubic, chain1Cubic, chain2Sine, chain1Sine;
};

// The last colour stage of the Hammer path: a cubic cell, then a sine cell, then a fixed trim.
class HammerPostPair
{
public:
    explicit HammerPostPair (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void setOversamplingFactor (int factor) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void processBlock (juce::dsp::AudioBlock<double>& block) noexcept;

    N_735& sineCell() noexcept { return *sine; }
    N_735& cubicCell() noexcept { return *cubic; }

    float outputGainDb = -0.1f;
    float cutoff = 20.0f;

private:
    // 10^(outputGainDb / 20), recomputed only when outputGainDb changed.
    float outputGainLinear() noexcept;
    float gainForDb = std::numeric_limits<float>::quiet_NaN(), gainLinear = 1.0f;
    // Channels 0 and 1 through the settled cells and the gain, fused; false (touching nothing) otherwise.
    bool processSettledPair (double* left, double* right, int n, double gain) noexcept;

    SampleRateContext* context = nullptr;
    std::unique_ptr<N_735> sine, cubic;
};

namespace colour
{
// Engine set-up of the three Hammer post stages, run in the engine's prepare.
// The given rate is the one at which the post runs: the base rate, or the oversampled rate when the engine
// prepares it for its oversampled op-amp stage (setOversamplingFactor moves it between the two later).
void prepareHammerPost (const juce::dsp::ProcessSpec& spec, HammerPostPair& hammerPost,
                        DifferenceSaturator& hammerPostFilter, N_735& hammerPostShaper,
                        const TuningConstants& constants = tuningConstants);

// Moves the three post stages to factor x the host rate (the op-amp stage's oversampling factor).
void setHammerPostOversamplingFactor (int factor, HammerPostPair& hammerPost,
                                      DifferenceSaturator& hammerPostFilter,
                                      N_735& hammerPostShaper) noexcept;
} // namespace colour
