#include "dsp/TremorStage.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

TremorStage::TremorStage()
{
    tanhBias = std::tanh (0.15);
    states.resize ((size_t)numChannels);
}

void TremorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    numChannels = (int)std::max (1u, spec.numChannels);
    states.resize ((size_t)numChannels);

    const int steps = (int)std::floor (0.12 * sampleRate);
    for (auto* ramp : { &frequency, &offsetDb, &depthDb, &amount })
        ramp->reset (steps); // no countdown; current = target

    lastFrequency = -1.0;
    updateCoefficients();
    dirty.store (false);
}

void TremorStage::reset() noexcept
{
    std::fill (states.begin(), states.end(), ChannelState{});
}

TremorStage::Targets TremorStage::targetsForTremorGain (double t, double deviation) noexcept
{
    const double d = (t * (double)15.57f + (double)7.83f) * (1.0 + deviation);
    const double u = std::clamp ((d - 15.0) / 3.0, 0.0, 1.0);
    return { std::max (d, 2.0), t, std::max (0.0, u * u * (3.0 - 2.0 * u) * t), std::max (t, 0.0) };
}

void TremorStage::setTargets (const Targets& t) noexcept
{
    if (rampsOn)
    {
        frequency.setTargetValue (t.frequencyHz);
        offsetDb.setTargetValue (t.offsetDb);
        depthDb.setTargetValue (t.depthDb);
        amount.setTargetValue (t.amount);
    }
    else
    {
        frequency.setCurrentAndTargetValue (t.frequencyHz);
        offsetDb.setCurrentAndTargetValue (t.offsetDb);
        depthDb.setCurrentAndTargetValue (t.depthDb);
        amount.setCurrentAndTargetValue (t.amount);
    }
}

void TremorStage::updateCoefficients() noexcept
{
    const double fs = sampleRate;
    const double f = frequency.getCurrentValue();
    const double fc = std::clamp (f, 2.0, 0.49 * fs);
    coeffs.update (*this, fc, Q);
    lastFrequency = f;
    ++coefficientUpdates;
}

void TremorStage::process (juce::AudioBuffer<double>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = std::min ((int)states.size(), buffer.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;

    for (auto* ramp : { &frequency, &offsetDb, &depthDb, &amount })
        ramp->skip (n);

    if (dirty.exchange (false) || std::abs (frequency.getCurrentValue() - lastFrequency) > 1e-6)
        updateCoefficients();

    const double l = offsetDb.getCurrentValue();
    const double m = depthDb.getCurrentValue();
    const double t = amount.getCurrentValue();
    const double d = drive;
    const double beta = bias;
    if (t == 0.0)
    {
        processWithoutAmount (buffer, n, channels, l, m);
        return;
    }
    transformer::processBlock (buffer, n, channels, states, coeffs, l, m, t,
                               [d, beta, this] (ChannelState&, const transformer::Lifted& v) noexcept
                               { return (std::tanh (d * v.u + beta) - tanhBias) / d - v.u; });
}

void TremorStage::processWithoutAmount (juce::AudioBuffer<double>& buffer, int n, int channels, double l,
                                        double m) noexcept
{
    // With no amount the residue reaches only the DC blocker's state, not the output (t x o is 0): its
    // tanh is taken four at a time in single precision (fastmath::tanh4, within 4 ulp), which keeps
    // that state within about 1e-7 of the exact one, while the output is what the exact form gives. The
    // lift does not depend on the residue, so a chunk is lifted first, both channels of a pair in one
    // loop, and the residues follow.
    const double d = drive, beta = bias, twoCos = -2.0 * coeffs.cosW;
    constexpr int chunk = 64;
    constexpr int maxChannels = 2;
    transformer::Lifted lifted[maxChannels][chunk];
    alignas (16) float arguments[maxChannels][chunk], shaped[maxChannels][chunk];
    for (int first = 0; first < channels; first += maxChannels)
    {
        const int count = std::min (maxChannels, channels - first);
        transformer::PeakGains peak[maxChannels];
        double* data[maxChannels] = { buffer.getWritePointer (first),
                                      count > 1 ? buffer.getWritePointer (first + 1) : nullptr };
        for (int start = 0; start < n; start += chunk)
        {
            const int size = std::min (chunk, n - start);
            for (int j = 0; j < size; ++j)
                for (int c = 0; c < count; ++c)
                {
                    const auto v = transformer::lift (states[(size_t)(first + c)], coeffs, peak[c],
                                                      data[c][start + j], m, l, twoCos);
                    lifted[c][j] = v;
                    arguments[c][j] = (float)(d * v.u + beta);
                }
            for (int c = 0; c < count; ++c)
            {
                for (int j = size; j < ((size + 3) & ~3); ++j)
                    arguments[c][j] = 0.0f;
                for (int j = 0; j < size; j += 4)
                    fastmath::tanh4 (fastmath::F4::load (arguments[c] + j)).store (shaped[c] + j);
                auto& s = states[(size_t)(first + c)];
                for (int j = 0; j < size; ++j)
                {
                    const auto& v = lifted[c][j];
                    const double r = ((double)shaped[c][j] - tanhBias) / d - v.u;
                    data[c][start + j] = transformer::addResidue (s, coeffs, v, r, 0.0);
                }
            }
        }
    }
}
