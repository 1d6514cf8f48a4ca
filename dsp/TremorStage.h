#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/TransformerCommon.h"

#include <atomic>
#include <vector>

// The input transformer behind "Tremor Gain": a band-pass detector follows the signal around a low
// frequency; its envelope, shaped by a smoothstep, raises a peaking filter at that frequency (a breathing
// lift), and a tanh saturation of the band-passed signal adds harmonics, DC-blocked and faded by the same
// envelope. Frequency, offset, depth and amount glide over 0.12 s ramps.
class TremorStage : public transformer::Settings
{
public:
    TremorStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void updateCoefficients() noexcept;
    void reset() noexcept;

    // The four controlled values. While the ramps are on they glide over 0.12 s, else they jump.
    // At rest (Tremor Gain 0, no drift) the stage sits at 7.83 Hz with no offset, depth or amount.
    struct Targets
    {
        double frequencyHz = 7.83;
        double offsetDb = 0.0;
        double depthDb = 0.0;
        double amount = 0.0;
    };
    void setTargets (const Targets& targets) noexcept;
    void setRampsOn (bool on) noexcept { rampsOn = on; }
    bool areRampsOn() const noexcept { return rampsOn; }

    // The mapping from the "Tremor Gain" value t (0..1) and a drawn frequency deviation F (a fraction) to
    // the stage's targets: the detector rises from 7.83 Hz to about 23.4 Hz and the depth opens above 15 Hz.
    static Targets targetsForTremorGain (double t, double frequencyDeviation) noexcept;

    double getCurrentFrequency() const noexcept { return frequency.getCurrentValue(); }
    double getCurrentOffsetDb() const noexcept { return offsetDb.getCurrentValue(); }
    double getCurrentDepthDb() const noexcept { return depthDb.getCurrentValue(); }
    double getCurrentAmount() const noexcept { return amount.getCurrentValue(); }
    int getCoefficientUpdateCount() const noexcept { return coefficientUpdates; }

    // sampleRate, numChannels, attack, release, threshold and bias: transformer::Settings.
    double Q = 0.9;
    double drive = 2.5;
    std::atomic<bool> dirty{ true };

private:
    using ChannelState = transformer::ChannelState;

    void processWithoutAmount (juce::AudioBuffer<double>& buffer, int numSamples, int channels, double l,
                               double m) noexcept;
    // The same at rest (no offset, no depth, the peak an identity): the input passes unchanged.
    void restWithoutAmount (const juce::AudioBuffer<double>& buffer, int numSamples, int channels) noexcept;

    using Ramp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    Ramp frequency{ 7.83 }, offsetDb{ 0.0 }, depthDb{ 0.0 }, amount{ 0.0 };
    bool rampsOn = false;

    transformer::Coefficients coeffs;
    double tanhBias = 0;
    double lastFrequency = -1;
    int coefficientUpdates = 0;

    std::vector<ChannelState> states;
};
