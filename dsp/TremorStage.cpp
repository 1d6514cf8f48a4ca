#include "dsp/TremorStage.h"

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
    transformer::processBlock (buffer, n, channels, states, coeffs, l, m, t,
                               [d, beta, this] (ChannelState&, const transformer::Lifted& v) noexcept
                               { return (std::tanh (d * v.u + beta) - tanhBias) / d - v.u; });
}
