/*
 * Adds the harmonics of a saturated band-pass signal to the input, which also passes through a
 * peaking filter that the same band-pass steers. prepare sizes the per-channel states, derives the
 * coefficients and fills the gain table, so it has to run before process. process first applies a
 * pending coefficient update, then hands the channels two at a time to processPair, and an odd
 * last channel runs beside an idle lane. processPair copies the filter states into locals, works
 * through the block in chunks and writes the states back at the end, so the states carry the
 * signal's history from block to block.
 */
#include "dsp/TxEmuCore.h"

#include "dsp/PairMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

TxEmuCore::TxEmuCore()
{
    states.resize ((size_t)numChannels);
}

// Channels that already exist keep their filter states through the resize; only reset clears them.
// The resize comes before updateCoefficients because that call also drops the cached peak gains of
// every state.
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
    // The limit for vanishing amplitude, where the loop's formula would divide by zero: the slope
    // of tanh at the bias.
    gainTable[0] = 1.0 - tb * tb;

    constexpr int points = 256;
    std::array<double, points> s{};
    for (int j = 0; j < points; ++j)
        s[(size_t)j] = std::sin (juce::MathConstants<double>::twoPi * (j + 0.5) / points);

    // Each entry correlates one period of the biased tanh with the sine that drives it. 2 / points
    // times the sum is the amplitude of the fundamental, and dividing by a turns it into a gain.
    // Index 16 stands for a = 1 and the last index, 512, for a = 32. Drive is not part of the
    // table; processPair puts it into a.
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
    // The upper bound keeps the detector below Nyquist: at 44100 Hz it is 21609 Hz.
    const double fc = std::clamp (frequency, 20.0, 0.49 * fs);
    coeffs.update (*this, fc, Q);
    // A 10 ms time constant: at 48000 Hz that is 480 samples, a coefficient of about 0.9979.
    followerCoeff = std::exp (-1.0 / (0.01 * fs));
    tanhBias = std::tanh (bias);
    // processPair recomputes the gains only when the exponent moves, so an unchanged exponent
    // would otherwise keep gains made with the old alpha and cosW.
    for (auto& s : states)
        s.peak = {};
    idleLane.peak = {};
}

void TxEmuCore::process (juce::AudioBuffer<double>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = std::min ((int)states.size(), buffer.getNumChannels());
    // Done ahead of the early return, so an empty block still applies a pending change. The
    // exchange clears the flag before the update, so a change flagged meanwhile is picked up by
    // the next block.
    if (dirty.exchange (false))
        updateCoefficients();
    if (n <= 0 || channels <= 0)
        return;

    int ch = 0;
    // With three channels, 0 and 1 run as a pair and 2 runs alone below.
    for (; ch + 1 < channels; ch += 2)
    {
        auto* l = buffer.getWritePointer (ch);
        auto* r = buffer.getWritePointer (ch + 1);
        if (approximateTanh)
            processPair<true, true> (l, r, states[(size_t)ch], states[(size_t)ch + 1], n);
        else
            processPair<true, false> (l, r, states[(size_t)ch], states[(size_t)ch + 1], n);
    }
    if (ch < channels)
    {
        auto* l = buffer.getWritePointer (ch);
        if (approximateTanh)
            processPair<false, true> (l, nullptr, states[(size_t)ch], idleLane, n);
        else
            processPair<false, false> (l, nullptr, states[(size_t)ch], idleLane, n);
    }
}

// The law of transformer::lift and addResidue with the residue of the describing-function table, per
// sample in the same operations and order (so the same samples), with the two channels as the lanes of
// one pair and in three passes over a chunk: the detector, envelope, peak and follower (everything the
// residue does not feed), then the tanh of every sample by std::tanh (whose calls would otherwise spill
// the whole pair state around each) or by the paired approximation, then the residue's DC blocker and
// the output.
template <bool Stereo, bool Approximate>
void TxEmuCore::processPair (double* left, double* right, ChannelState& sl, ChannelState& sr, int n) noexcept
{
    using pairmath::D2;
    const auto& c = coeffs;
    const double twoCos = -2.0 * c.cosW;
    auto pairOf = [] (double l, double r) { return D2::of (l, Stereo ? r : 0.0); };

    const D2 b0 = D2::broadcast (c.b0), b1 = D2::broadcast (c.b1), b2 = D2::broadcast (c.b2);
    const D2 a1 = D2::broadcast (c.a1), a2 = D2::broadcast (c.a2);
    const D2 attack = D2::broadcast (c.attackCoeff), release = D2::broadcast (c.releaseCoeff);
    const D2 one = D2::broadcast (1.0), zero = D2::broadcast (0.0), three = D2::broadcast (3.0);
    const D2 two = D2::broadcast (2.0), forty = D2::broadcast (40.0), half = D2::broadcast (0.5);
    const D2 threshold = D2::broadcast (c.thresholdLinear);
    // Read once per call, so a new depth, offset or amount takes effect at the next block without
    // the dirty flag.
    const D2 m = D2::broadcast (depthDb), l = D2::broadcast (offsetDb), t = D2::broadcast (amount);
    const D2 d = D2::broadcast (drive), beta = D2::broadcast (bias);
    const D2 follower = D2::broadcast (followerCoeff),
             halfPi = D2::broadcast (juce::MathConstants<double>::halfPi);
    const D2 sixteen = D2::broadcast (16.0), tanhOfBias = D2::broadcast (tanhBias);
    const D2 dcCoeff = D2::broadcast (c.dcBlockCoeff);
    const double tableEnd = gainTable[gainTableSize - 1];

    D2 s1 = pairOf (sl.s1, sr.s1), s2 = pairOf (sl.s2, sr.s2), envelope = pairOf (sl.envelope, sr.envelope);
    D2 p1 = pairOf (sl.p1, sr.p1), p2 = pairOf (sl.p2, sr.p2), level = pairOf (sl.level, sr.level);
    D2 previous = pairOf (sl.previousResidue, sr.previousResidue);
    D2 blocked = pairOf (sl.blockedResidue, sr.blockedResidue);

    // The peak gains per lane, a function of the exponent alone.
    transformer::PeakGains peakL = sl.peak, peakR = sr.peak;
    D2 exponent = D2::of (peakL.exponent, peakR.exponent);
    D2 inGain = D2::of (peakL.inGain, peakR.inGain), crossGain = D2::of (peakL.crossGain, peakR.crossGain);
    D2 forwardGain = D2::of (peakL.forwardGain, peakR.forwardGain);
    D2 feedbackGain = D2::of (peakL.feedbackGain, peakR.feedbackGain);

    // The fundamental gain of one lane at z = 16 a outside the table, or any lane that is not finite.
    auto gainOutside = [this, tableEnd] (double z, double a) noexcept
    {
        // Reached by a lane still inside the table when its partner is not. NaN fails both
        // comparisons, so it never becomes an index.
        if (z >= 0.0 && z < 512.0)
        {
            const int j = (int)std::floor (z);
            return gainTable[(size_t)j] + (gainTable[(size_t)j + 1] - gainTable[(size_t)j]) * (z - j);
        }
        // Past the table tanh is almost a square wave whose fundamental no longer grows, so the
        // gain falls as 1 / a: at a = 64 it is half the last entry.
        return tableEnd * 32.0 / a;
    };

    constexpr int chunk = 64;
    alignas (16) double arguments[2 * chunk], tanhs[2 * chunk];
    D2 fundamentals[chunk], lifted[chunk], fades[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        double* xl = left + start;
        double* xr = Stereo ? right + start : nullptr;

        for (int i = 0; i < count; ++i)
        {
            const D2 x = pairOf (xl[i], Stereo ? xr[i] : 0.0);

            // Detector band-pass.
            const D2 u = s1 + b0 * x;
            // s1 needs the old s2, so it is updated first; p1 and p2 below follow the same order.
            s1 = b1 * x - a1 * u + s2;
            s2 = b2 * x - a2 * u;

            // Envelope, its smoothstep and the peak.
            const D2 mag = D2::abs (u);
            const D2 k0 = D2::selectGreater (mag, envelope, attack, release);
            envelope = k0 * envelope + (one - k0) * mag;
            const D2 k = D2::clamp (envelope / threshold, zero, one);
            const D2 X = k * k * (three - two * k);

            // With depth 0.55, offset 0.3 and the envelope at half the threshold, X is 0.5 and v
            // is 0.575 / 40 = 0.014375.
            const D2 v = (X * m + l) / forty;
            // Once the envelope stays at or above the threshold, X is 1 and v stands still, so the
            // update is skipped.
            if (!D2::equal (v, exponent))
            {
                peakL.update (v.left(), c.alpha, twoCos);
                peakR.update (v.right(), c.alpha, twoCos);
                exponent = D2::of (peakL.exponent, peakR.exponent);
                inGain = D2::of (peakL.inGain, peakR.inGain);
                crossGain = D2::of (peakL.crossGain, peakR.crossGain);
                forwardGain = D2::of (peakL.forwardGain, peakR.forwardGain);
                feedbackGain = D2::of (peakL.feedbackGain, peakR.feedbackGain);
            }
            const D2 y = inGain * x + p1;
            p1 = crossGain * x - crossGain * y + p2;
            p2 = forwardGain * x - feedbackGain * y;

            // Fundamental gain of the saturation at the level the 10 ms follower sees.
            level = follower * level + (one - follower) * mag;
            // The mean of a rectified sine is 2 / pi of its peak, so half pi restores the
            // amplitude. For a settled sine of peak 0.1 in u and drive 4, a is 0.4 and z is 6.4:
            // entries 6 and 7 are blended with weight 0.4.
            const D2 a = d * level * halfPi;
            const D2 z = sixteen * a;
            D2 G;
            // The interpolation reads entry j + 1, so both lanes have to lie inside the table.
            if (D2::within (z, 0.0, 512.0))
            {
                const auto j = pairmath::truncateToInt (z);
                const int jl = j.left(), jr = j.right();
                const D2 lower = D2::of (gainTable[(size_t)jl], gainTable[(size_t)jr]);
                const D2 upper = D2::of (gainTable[(size_t)jl + 1], gainTable[(size_t)jr + 1]);
                G = lower + (upper - lower) * (z - pairmath::toDouble (j));
            }
            else
            {
                G = D2::of (gainOutside (z.left(), a.left()), gainOutside (z.right(), a.right()));
            }

            (d * u + beta).store (arguments + 2 * i);
            fundamentals[i] = G * u;
            lifted[i] = y;
            // The harmonics recede as the lift opens: the full amount at X = 0, half of it at X =
            // 1.
            fades[i] = t * (one - half * X * X * X);
        }

        if (Approximate)
            for (int i = 0; i < count; ++i)
                pairmath::tanh2 (D2::load (arguments + 2 * i)).store (tanhs + 2 * i);
        else
            for (int i = 0; i < count; ++i)
            {
                tanhs[2 * i] = std::tanh (arguments[2 * i]);
                if (Stereo)
                    tanhs[2 * i + 1] = std::tanh (arguments[2 * i + 1]);
            }

        for (int i = 0; i < count; ++i)
        {
            // Subtracting the tanh of the bias makes silence give zero, and dividing by the drive
            // undoes the input gain.
            const D2 r = (D2::load (tanhs + 2 * i) - tanhOfBias) / d - fundamentals[i];
            // A constant residue cancels in r - previous, and what is left in blocked decays.
            const D2 o = r - previous + dcCoeff * blocked;
            previous = r;
            blocked = o;
            const D2 out = lifted[i] + fades[i] * o;
            xl[i] = out.left();
            if (Stereo)
                xr[i] = out.right();
        }
    }

    auto save = [] (ChannelState& s, D2 s1v, D2 s2v, D2 e, D2 p1v, D2 p2v, D2 lv, D2 pr, D2 bl, bool second)
    {
        auto lane = [second] (D2 p) { return second ? p.right() : p.left(); };
        s.s1 = lane (s1v);
        s.s2 = lane (s2v);
        s.envelope = lane (e);
        s.p1 = lane (p1v);
        s.p2 = lane (p2v);
        s.level = lane (lv);
        s.previousResidue = lane (pr);
        s.blockedResidue = lane (bl);
    };
    save (sl, s1, s2, envelope, p1, p2, level, previous, blocked, false);
    sl.peak = peakL;
    // Kept for the idle lane too: its input is zero, so its exponent stays at offsetDb / 40 and
    // can match again in the next block.
    sr.peak = peakR;
    if (Stereo)
        save (sr, s1, s2, envelope, p1, p2, level, previous, blocked, true);
}
