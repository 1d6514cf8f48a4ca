#include "dsp/TxEmuCore.h"

#include "dsp/TremorStage.h"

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
    const double w = juce::MathConstants<double>::twoPi * fc / fs;
    alpha = std::sin (w) / (2.0 * Q);
    cosW = std::cos (w);

    b0 = alpha / (1.0 + alpha);
    b1 = 0.0;
    b2 = -alpha / (1.0 + alpha);
    a1 = -2.0 * cosW / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);

    attackCoeff = std::exp (-1.0 / (std::max (attackSeconds, 1e-5) * fs));
    releaseCoeff = std::exp (-1.0 / (std::max (releaseSeconds, 1e-5) * fs));

    const double threshold = thresholdDb <= -100.0 ? 0.0 : std::pow (10.0, thresholdDb / 20.0);
    thresholdLinear = std::max (threshold, 1e-6);

    dcBlockCoeff = std::exp (-50.26548245743669 / fs);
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
    const double twoCos = -2.0 * cosW;
    const double halfPi = juce::MathConstants<double>::halfPi;
    const double tableEnd = gainTable[gainTableSize - 1];

    transformer::PeakGains peak; // per block: alpha and cos w are the block's
    for (int ch = 0; ch < channels; ++ch)
    {
        auto& s = states[(size_t)ch];
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double x = data[i];

            const double u = s.s1 + b0 * x;
            s.s1 = b1 * x - a1 * u + s.s2;
            s.s2 = b2 * x - a2 * u;

            const double mag = std::abs (u);
            const double c = mag > s.envelope ? attackCoeff : releaseCoeff;
            s.envelope = c * s.envelope + (1.0 - c) * mag;

            const double k = std::clamp (s.envelope / thresholdLinear, 0.0, 1.0);
            const double X = k * k * (3.0 - 2.0 * k);

            peak.update ((X * m + l) / 40.0, alpha, twoCos);
            const double y = peak.inGain * x + s.p1;
            s.p1 = peak.crossGain * x - peak.crossGain * y + s.p2;
            s.p2 = peak.forwardGain * x - peak.feedbackGain * y;

            // Fundamental gain of the saturation at the level the 10 ms follower sees.
            s.level = followerCoeff * s.level + (1.0 - followerCoeff) * mag;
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

            const double r = (std::tanh (d * u + beta) - tanhBias) / d - G * u;
            const double o = r - s.previousResidue + dcBlockCoeff * s.blockedResidue;
            s.previousResidue = r;
            s.blockedResidue = o;

            data[i] = y + t * (1.0 - 0.5 * X * X * X) * o;
        }
    }
}
