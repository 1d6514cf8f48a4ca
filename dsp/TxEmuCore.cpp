#include "dsp/TxEmuCore.h"

#include <algorithm>
#include <cmath>

TxEmuCore::TxEmuCore()
{
    states.resize ((size_t)numChannels);
}

void TxEmuCore::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int)std::max (1u, spec.numChannels);
    states.resize ((size_t)numChannels);
    updateCoefficients();
    buildGainTable();
    dirty.store (false);
}

void TxEmuCore::reset() noexcept
{
    std::fill (states.begin(), states.end(), ChannelState{});
}

void TxEmuCore::buildGainTable() noexcept
{
    const double tb = std::tanh (bias);
    gainTable[0] = 1.0 - tb * tb;

    constexpr int points = 256;
    std::array<double, points> s{};
    for (int j = 0; j < points; ++j)
        s[(size_t)j] = std::sin (juce::MathConstants<double>::twoPi * (j + 0.5) / points);

    for (int i = 1; i < gainTableSize; ++i)
    {
        const double a = 32.0 * i / 512.0;
        double sum = 0.0;
        for (int j = 0; j < points; ++j)
            sum += s[(size_t)j] * (std::tanh (a * s[(size_t)j] + bias) - tb);
        gainTable[(size_t)i] = (2.0 / points) * sum / a;
    }
}

void TxEmuCore::updateCoefficients() noexcept
{
    const double fs = sampleRate;
    const double fc = std::clamp (frequency, 20.0, 0.49 * fs);
    coeffs.update (*this, fc, Q);
    followerCoeff = std::exp (-1.0 / (0.01 * fs));
    tanhBias = std::tanh (bias);
}

void TxEmuCore::process (juce::AudioBuffer<double>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = std::min ((int)states.size(), buffer.getNumChannels());
    if (dirty.exchange (false))
        updateCoefficients();
    if (n <= 0 || channels <= 0)
        return;

    const double l = offsetDb, m = depthDb, t = amount, d = drive, beta = bias;
    const double halfPi = juce::MathConstants<double>::halfPi;
    const double tableEnd = gainTable[gainTableSize - 1];

    auto residue = [&] (ChannelState& s, const transformer::Lifted& v) noexcept
    {
        // Fundamental gain of the saturation at the level the 10 ms follower sees.
        s.level = followerCoeff * s.level + (1.0 - followerCoeff) * v.mag;
        const double a = d * s.level * halfPi;
        const double z = 16.0 * a;
        double G;
        if (z >= 0.0 && z < 512.0)
        {
            const int j = (int)std::floor (z);
            G = gainTable[(size_t)j] + (gainTable[(size_t)j + 1] - gainTable[(size_t)j]) * (z - j);
        }
        else
        {
            G = tableEnd * 32.0 / a;
        }

        return (std::tanh (d * v.u + beta) - tanhBias) / d - G * v.u;
    };
    transformer::processBlock (buffer, n, channels, states, coeffs, l, m, t, residue);
}
