#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/TransformerCommon.h"

#include <array>
#include <atomic>
#include <vector>

// The transformer core of the Hammer output stage. Same model as TremorStage (envelope-driven peak at the
// detector frequency plus a DC-blocked tanh residue), but the residue has the saturation's fundamental
// removed through a describing-function table, so only harmonics are added and the level of the fundamental
// is left to the peaking filter.
class TxEmuCore : public transformer::Settings
{
public:
    TxEmuCore();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void updateCoefficients() noexcept;
    void reset() noexcept;

    // The fundamental gain of g(v) = tanh (v + bias) - tanh (bias) at input amplitude index / 16.
    double gainTableAt (int index) const noexcept { return gainTable[(size_t)index]; }
    static constexpr int gainTableSize = 513;

    // sampleRate, numChannels, attack, release, threshold and bias: transformer::Settings.
    double frequency = 180.0;
    double Q = 0.7;
    double offsetDb = 0.3;
    double depthDb = 0.55;
    double drive = 4.0;
    double amount = 1.0; // the engine sets it before every block
    // The residue's tanh: false, std::tanh (the law, bit for bit); true, pairmath::tanh2, within
    // pairmath::tanhBound of it, which moves each output sample by at most 2 tanhBound amount / drive
    // (the DC blocker's gain is at most 2) plus its last rounding, and costs a fraction of the library's.
    bool approximateTanh = false;
    std::atomic<bool> dirty{ true };

private:
    void buildGainTable() noexcept;

    struct ChannelState : transformer::ChannelState
    {
        double level = 0; // the 10 ms follower of |u|
        // The peak gains of the last exponent, kept across blocks: a function of the exponent and of
        // the coefficients alone, so they are dropped whenever the coefficients are recomputed.
        transformer::PeakGains peak;
    };

    // Channels `left` and `right` (Stereo) or `left` alone (then sr is idleLane), as the lanes of a pair.
    template <bool Stereo, bool Approximate>
    void processPair (double* left, double* right, ChannelState& sl, ChannelState& sr, int n) noexcept;

    transformer::Coefficients coeffs;
    double tanhBias = 0;
    double followerCoeff = 0;
    std::array<double, gainTableSize> gainTable{};
    std::vector<ChannelState> states;
    ChannelState idleLane; // the unused lane of a channel run alone (only its peak gains are kept)
};
