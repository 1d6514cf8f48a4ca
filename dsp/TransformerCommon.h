#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The part both transformer models share (TremorStage and the Hammer's TxEmuCore): a band-pass detector
// whose smoothstepped envelope raises a peaking filter at the detector frequency, and a DC blocker for the
// saturation residue that the envelope fades in.
namespace transformer
{
// The peaking filter's gains for one exponent v = (X m + l) / 40 of its gain A = 10^v. v moves only
// while the envelope is between silence and the threshold (never while the depth is 0), so a block
// recomputes the gains, and its power of ten, only when v changes.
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

// The settings both models turn into coefficients.
struct Settings
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    double attackSeconds = 0.2, releaseSeconds = 0.25;
    double thresholdDb = -33.0;
    double bias = 0.15;
};

// Detector band-pass, envelope, threshold and DC-blocker coefficients.
struct Coefficients
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double cosW = 1, alpha = 0;
    double attackCoeff = 0, releaseCoeff = 0;
    double thresholdLinear = 1;
    double dcBlockCoeff = 0;

    // fc: the detector frequency, already limited by the model.
    void update (const Settings& settings, double fc, double Q) noexcept
    {
        const double fs = settings.sampleRate;
        const double w = juce::MathConstants<double>::twoPi * fc / fs;
        alpha = std::sin (w) / (2.0 * Q);
        cosW = std::cos (w);

        b0 = alpha / (1.0 + alpha);
        b1 = 0.0;
        b2 = -alpha / (1.0 + alpha);
        a1 = -2.0 * cosW / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);

        attackCoeff = std::exp (-1.0 / (std::max (settings.attackSeconds, 1e-5) * fs));
        releaseCoeff = std::exp (-1.0 / (std::max (settings.releaseSeconds, 1e-5) * fs));

        const double threshold =
            settings.thresholdDb <= -100.0 ? 0.0 : std::pow (10.0, settings.thresholdDb / 20.0);
        thresholdLinear = std::max (threshold, 1e-6);

        dcBlockCoeff = std::exp (-50.26548245743669 / fs);
    }
};

struct ChannelState
{
    double s1 = 0, s2 = 0, envelope = 0, p1 = 0, p2 = 0, previousResidue = 0, blockedResidue = 0;
};

// One sample through the detector and the peaking filter.
struct Lifted
{
    double u;   // band-passed input
    double mag; // |u|
    double X;   // smoothstepped envelope, 0..1
    double y;   // peaking filter output
};

inline Lifted lift (ChannelState& s, const Coefficients& c, PeakGains& peak, double x, double m, double l,
                    double twoCos) noexcept
{
    const double u = s.s1 + c.b0 * x;
    s.s1 = c.b1 * x - c.a1 * u + s.s2;
    s.s2 = c.b2 * x - c.a2 * u;

    const double mag = std::abs (u);
    const double k0 = mag > s.envelope ? c.attackCoeff : c.releaseCoeff;
    s.envelope = k0 * s.envelope + (1.0 - k0) * mag;

    const double k = std::clamp (s.envelope / c.thresholdLinear, 0.0, 1.0);
    const double X = k * k * (3.0 - 2.0 * k);

    peak.update ((X * m + l) / 40.0, c.alpha, twoCos);
    const double y = peak.inGain * x + s.p1;
    s.p1 = peak.crossGain * x - peak.crossGain * y + s.p2;
    s.p2 = peak.forwardGain * x - peak.feedbackGain * y;

    return { u, mag, X, y };
}

// The residue r DC-blocked and faded in by amount t as the envelope falls.
inline double addResidue (ChannelState& s, const Coefficients& c, const Lifted& v, double r,
                          double t) noexcept
{
    const double o = r - s.previousResidue + c.dcBlockCoeff * s.blockedResidue;
    s.previousResidue = r;
    s.blockedResidue = o;
    return v.y + t * (1.0 - 0.5 * v.X * v.X * v.X) * o;
}

// One block through a model: per sample, lift, then residue (s, v) gives the saturation residue r that is
// DC-blocked and faded in by amount t. l and m: offset and depth of the peak in dB.
template <typename State, typename ResidueFn>
void processBlock (juce::AudioBuffer<double>& buffer, int numSamples, int channels,
                   std::vector<State>& states, const Coefficients& c, double l, double m, double t,
                   ResidueFn&& residue) noexcept
{
    const double twoCos = -2.0 * c.cosW;
    PeakGains peak; // per block: alpha and cos w are the block's
    int ch = 0;
    if (channels >= 2)
    {
        // A stereo pair in one loop, so that the two channels' recursions overlap. Each channel keeps its
        // own copy of the peak gains: they are a function of the exponent alone, so the result is the same.
        PeakGains peakRight;
        auto& sl = states[0];
        auto& sr = states[1];
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            const double xl = left[i], xr = right[i];
            const auto vl = lift (sl, c, peak, xl, m, l, twoCos);
            const auto vr = lift (sr, c, peakRight, xr, m, l, twoCos);
            left[i] = addResidue (sl, c, vl, residue (sl, vl), t);
            right[i] = addResidue (sr, c, vr, residue (sr, vr), t);
        }
        ch = 2;
    }
    for (; ch < channels; ++ch)
    {
        auto& s = states[(size_t)ch];
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            const auto v = lift (s, c, peak, x, m, l, twoCos);
            data[i] = addResidue (s, c, v, residue (s, v), t);
        }
    }
}
} // namespace transformer
