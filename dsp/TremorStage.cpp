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

    // At rest (no offset, no depth) the peak's exponent is 0 at every sample; if its in-gain comes out as
    // exactly 1 and its states are 0, the peak passes x unchanged and its states stay 0 (its forward and
    // feedback gains are then equal), so with no amount the output is the input itself. Only the
    // detector, the envelope and the DC blocker move, exactly as the full form moves them.
    if (m == 0.0 && l == 0.0)
    {
        transformer::PeakGains rest;
        rest.update (0.0, coeffs.alpha, twoCos);
        bool identity = rest.inGain == 1.0;
        for (int c = 0; c < channels; ++c)
            identity = identity && states[(size_t)c].p1 == 0.0 && states[(size_t)c].p2 == 0.0;
        if (identity)
        {
            alignas (16) float arguments[chunk], shaped[chunk];
            double detected[chunk];
            const auto& k = coeffs;
            for (int c = 0; c < channels; ++c)
            {
                auto& st = states[(size_t)c];
                const double* x = buffer.getReadPointer (c);
                for (int start = 0; start < n; start += chunk)
                {
                    const int size = std::min (chunk, n - start);
                    for (int j = 0; j < size; ++j)
                    {
                        const double in = x[start + j];
                        const double u = st.s1 + k.b0 * in;
                        st.s1 = k.b1 * in - k.a1 * u + st.s2;
                        st.s2 = k.b2 * in - k.a2 * u;
                        const double mag = std::abs (u);
                        const double k0 = mag > st.envelope ? k.attackCoeff : k.releaseCoeff;
                        st.envelope = k0 * st.envelope + (1.0 - k0) * mag;
                        detected[j] = u;
                        arguments[j] = (float)(d * u + beta);
                    }
                    for (int j = size; j < ((size + 3) & ~3); ++j)
                        arguments[j] = 0.0f;
                    for (int j = 0; j < size; j += 4)
                        fastmath::tanh4 (fastmath::F4::load (arguments + j)).store (shaped + j);
                    for (int j = 0; j < size; ++j)
                    {
                        const double r = ((double)shaped[j] - tanhBias) / d - detected[j];
                        const double o = r - st.previousResidue + k.dcBlockCoeff * st.blockedResidue;
                        st.previousResidue = r;
                        st.blockedResidue = o;
                    }
                }
            }
            return;
        }
    }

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
