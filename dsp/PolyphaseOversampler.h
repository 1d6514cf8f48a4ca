#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// The engine's oversampler: 2^factorIndex times by cascaded half-band polyphase allpass IIR stages, with
// the designs, latency and integer-latency compensation of juce::dsp::Oversampling<double> in its
// maximum-quality polyphase IIR form (same filters, same arithmetic, the same output sample for sample).
// What differs is the loop: a stereo pair runs through the whole chain of stages together, per base-rate
// sample (two lanes of one SSE2 register where there is SSE2), with the compensation delay in the same
// loop, so the two channels' allpass recursions cost one and the stages' recursions overlap.
//
// Allocates in the constructor and initProcessing only.
class PolyphaseOversampler
{
public:
    PolyphaseOversampler (size_t numChannels, int factorIndex);
    ~PolyphaseOversampler();

    // The channel count the compensation delay is prepared for (at most the constructed count).
    size_t numChannels = 1;

    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    double getLatencyInSamples() const noexcept;
    size_t getOversamplingFactor() const noexcept { return factor; }

    juce::dsp::AudioBlock<double>
    processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept;

private:
    struct Stage;
    struct Fused;
    // Which fused kernel runs the chain (none: the stages one by one, for designs they do not cover).
    enum FusedKind
    {
        none,
        twoTimes,
        fourTimes
    };
    int fusedKind = none;

    size_t channelsBuilt = 1;
    size_t factor = 1;
    std::vector<std::unique_ptr<Stage>> stages;
    juce::AudioBuffer<double> dummyBuffer; // factor 1: the input copied, as juce's dummy stage does
    double uncompensatedLatency = 0.0;
    double fractionalDelay = 0.0;
    // The integer-latency compensation: juce's first-order Thiran fractional delay (DelayLine with
    // Thiran interpolation) at fractionalDelay, per channel its last two inputs and its last output.
    struct Thiran
    {
        double alpha = 1.0;
        int whole = 0;          // whole samples of the delay (0 or 1)
        bool fractional = true; // false: a plain whole-sample delay
        std::vector<double> x1, x2, previous;

        void setDelay (double samples) noexcept;
        void reset() noexcept;
        void process (juce::dsp::AudioBlock<double>& block) noexcept;
    };
    Thiran delay;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (PolyphaseOversampler)
};
