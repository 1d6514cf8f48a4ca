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
    const double twoCos = -2.0 * cosW;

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

            const double r = (std::tanh (d * u + beta) - tanhBias) / d - u;
            const double o = r - s.previousResidue + dcBlockCoeff * s.blockedResidue;
            s.previousResidue = r;
            s.blockedResidue = o;

            data[i] = y + t * (1.0 - 0.5 * X * X * X) * o;
        }
    }
}
