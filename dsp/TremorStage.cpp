#include "dsp/TremorStage.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // At rest (no offset, no depth) the peak's exponent is 0 at every sample: its gain is exactly 1, its
    // forward and feedback gains are equal, and it is the identity, but for its in-gain (1 + alpha) /
    // (1 + alpha), which may come out an ulp off 1, and for what is left in its states from earlier
    // settings, which decays. With the in-gain within a few ulp of 1 and the states below 1e-12 (their
    // share of the output, ~1e-12 of full scale), the peak is taken as the identity it is and its states
    // as 0: with no amount the output is then the input itself. Only the detector, the envelope and the
    // DC blocker move, exactly as the full form moves them.
    if (m == 0.0 && l == 0.0)
    {
        transformer::PeakGains rest;
        rest.update (0.0, coeffs.alpha, twoCos);
        constexpr double stateLimit = 1.0e-12;
        bool identity = std::abs (rest.inGain - 1.0) <= 4.0 * std::numeric_limits<double>::epsilon();
        for (int c = 0; c < channels; ++c)
            identity = identity && std::abs (states[(size_t)c].p1) <= stateLimit &&
                       std::abs (states[(size_t)c].p2) <= stateLimit;
        if (identity)
            for (int c = 0; c < channels; ++c)
                states[(size_t)c].p1 = states[(size_t)c].p2 = 0.0;
        if (identity)
        {
            restWithoutAmount (buffer, n, channels);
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

void TremorStage::restWithoutAmount (const juce::AudioBuffer<double>& buffer, int n, int channels) noexcept
{
    // Only the detector, the envelope and the DC blocker move (the output is the input): per sample the
    // operations of the full form, a chunk of detector steps first, then their residues' tanh four at a
    // time, then the DC blocker.
    const double d = drive, beta = bias;
    const auto& k = coeffs;
    constexpr int chunk = 64;
    int c = 0;

#if defined(__SSE2__)
    // A stereo pair in the two lanes of SSE2 registers, each lane with the operations of the loop below;
    // the tanh arguments of the two channels interleaved.
    if (channels >= 2)
    {
        auto& left = states[0];
        auto& right = states[1];
        const double* xl = buffer.getReadPointer (0);
        const double* xr = buffer.getReadPointer (1);
        const auto b0 = _mm_set1_pd (k.b0), b1 = _mm_set1_pd (k.b1), b2 = _mm_set1_pd (k.b2);
        const auto a1 = _mm_set1_pd (k.a1), a2 = _mm_set1_pd (k.a2);
        const auto attack = _mm_set1_pd (k.attackCoeff), release = _mm_set1_pd (k.releaseCoeff);
        const auto attackRest = _mm_set1_pd (1.0 - k.attackCoeff);
        const auto releaseRest = _mm_set1_pd (1.0 - k.releaseCoeff);
        const auto drives = _mm_set1_pd (d), biases = _mm_set1_pd (beta);
        const auto offset = _mm_set1_pd (tanhBias), dcBlock = _mm_set1_pd (k.dcBlockCoeff);
        const auto signBit = _mm_set1_pd (-0.0);
        auto s1 = _mm_set_pd (right.s1, left.s1), s2 = _mm_set_pd (right.s2, left.s2);
        auto envelope = _mm_set_pd (right.envelope, left.envelope);
        auto previous = _mm_set_pd (right.previousResidue, left.previousResidue);
        auto blocked = _mm_set_pd (right.blockedResidue, left.blockedResidue);
        alignas (16) float arguments[2 * chunk], shaped[2 * chunk];
        alignas (16) double detected[2 * chunk];
        for (int start = 0; start < n; start += chunk)
        {
            const int size = std::min (chunk, n - start);
            for (int j = 0; j < size; ++j)
            {
                const auto in = _mm_set_pd (xr[start + j], xl[start + j]);
                const auto u = _mm_add_pd (s1, _mm_mul_pd (b0, in));
                s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, in), _mm_mul_pd (a1, u)), s2);
                s2 = _mm_sub_pd (_mm_mul_pd (b2, in), _mm_mul_pd (a2, u));
                const auto mag = _mm_andnot_pd (signBit, u);
                const auto rising = _mm_cmpgt_pd (mag, envelope);
                const auto k0 = _mm_or_pd (_mm_and_pd (rising, attack), _mm_andnot_pd (rising, release));
                const auto k1 =
                    _mm_or_pd (_mm_and_pd (rising, attackRest), _mm_andnot_pd (rising, releaseRest));
                envelope = _mm_add_pd (_mm_mul_pd (k0, envelope), _mm_mul_pd (k1, mag));
                _mm_store_pd (detected + 2 * j, u);
                _mm_storel_pi ((__m64*)(arguments + 2 * j),
                               _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (drives, u), biases)));
            }
            const int used = 2 * size;
            for (int j = used; j < ((used + 3) & ~3); ++j)
                arguments[j] = 0.0f;
            for (int j = 0; j < used; j += 4)
                fastmath::tanh4 (fastmath::F4::load (arguments + j)).store (shaped + j);
            for (int j = 0; j < size; ++j)
            {
                const auto t = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd ((const double*)(shaped + 2 * j))));
                const auto r =
                    _mm_sub_pd (_mm_div_pd (_mm_sub_pd (t, offset), drives), _mm_load_pd (detected + 2 * j));
                const auto o = _mm_add_pd (_mm_sub_pd (r, previous), _mm_mul_pd (dcBlock, blocked));
                previous = r;
                blocked = o;
            }
        }
        _mm_storel_pd (&left.s1, s1);
        _mm_storeh_pd (&right.s1, s1);
        _mm_storel_pd (&left.s2, s2);
        _mm_storeh_pd (&right.s2, s2);
        _mm_storel_pd (&left.envelope, envelope);
        _mm_storeh_pd (&right.envelope, envelope);
        _mm_storel_pd (&left.previousResidue, previous);
        _mm_storeh_pd (&right.previousResidue, previous);
        _mm_storel_pd (&left.blockedResidue, blocked);
        _mm_storeh_pd (&right.blockedResidue, blocked);
        c = 2;
    }
#endif

    alignas (16) float arguments[chunk], shaped[chunk];
    double detected[chunk];
    for (; c < channels; ++c)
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
                const bool rising = mag > st.envelope;
                const double k0 = rising ? k.attackCoeff : k.releaseCoeff;
                const double k1 = rising ? 1.0 - k.attackCoeff : 1.0 - k.releaseCoeff;
                st.envelope = k0 * st.envelope + k1 * mag;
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
}
