#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace transformer
{
// The peaking filter's gains for one exponent v = (X m + l) / 40 of its gain A = 10^v, shared by both
// transformer models. v moves only while the envelope is between silence and the threshold (never while
// the depth is 0), so a block recomputes the gains, and its power of ten, only when v changes.
struct PeakGains
{
    double exponent = std::numeric_limits<double>::quiet_NaN(); // NaN: nothing computed yet
    double inGain = 0.0, crossGain = 0.0, forwardGain = 0.0, feedbackGain = 0.0;

    void update (double v, double alpha, double twoCos) noexcept
    {
        if (v == exponent)
            return;
        exponent = v;
        const double A = std::pow (10.0, v);
        const double Z = A * alpha;
        const double Y = alpha / A;
        const double N = 1.0 / (1.0 + Y);
        inGain = (1.0 + Z) * N;
        crossGain = twoCos * N;
        forwardGain = (1.0 - Z) * N;
        feedbackGain = (1.0 - Y) * N;
    }
};
} // namespace transformer

// The input transformer behind "Tremor Gain": a band-pass detector follows the signal around a low
// frequency; its envelope, shaped by a smoothstep, raises a peaking filter at that frequency (a breathing
// lift), and a tanh saturation of the band-passed signal adds harmonics, DC-blocked and faded by the same
// envelope. Frequency, offset, depth and amount glide over 0.12 s ramps.
class TremorStage
{
public:
    TremorStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void updateCoefficients() noexcept;
    void reset() noexcept;

    // The four controlled values. While the ramps are on they glide over 0.12 s, else they jump.
    struct Targets
    {
        double frequencyHz;
        double offsetDb;
        double depthDb;
        double amount;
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

    double sampleRate = 44100.0;
    int numChannels = 2;
    double Q = 0.9;
    double attackSeconds = 0.2, releaseSeconds = 0.25;
    double thresholdDb = -33.0;
    double drive = 2.5;
    double bias = 0.15;
    std::atomic<bool> dirty{ true };

private:
    struct ChannelState
    {
        double s1 = 0, s2 = 0, envelope = 0, p1 = 0, p2 = 0, previousResidue = 0, blockedResidue = 0;
    };

    using Ramp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    Ramp frequency{ 7.83 }, offsetDb{ 0.0 }, depthDb{ 0.0 }, amount{ 0.0 };
    bool rampsOn = false;

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double cosW = 1, alpha = 0;
    double attackCoeff = 0, releaseCoeff = 0;
    double thresholdLinear = 1;
    double tanhBias = 0;
    double dcBlockCoeff = 0;
    double lastFrequency = -1;
    int coefficientUpdates = 0;

    std::vector<ChannelState> states;
};
