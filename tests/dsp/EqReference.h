#pragma once

// Expected responses, written from the filter definitions and independent of the stage code: analog
// prototypes evaluated at the bilinear-warped frequency (exact for bilinear designs prewarped at their
// centre or cut-off), and a biquad evaluated on the unit circle.

#include <cmath>
#include <complex>

namespace eqref
{
constexpr double pi = 3.14159265358979323846;
constexpr double phi = 1.618033988749895;

inline double db (double linear)
{
    return 20.0 * std::log10 (linear);
}
inline double dbOf (std::complex<double> h)
{
    return db (std::abs (h));
}

// Analog frequency (normalised to the cut-off) that a bilinear design prewarped at fc gives to f.
inline double warped (double f, double fc, double fs)
{
    return std::tan (pi * f / fs) / std::tan (pi * fc / fs);
}

// Second-order prototypes with resonance Q, s = jW.
inline std::complex<double> denominator (double W, double Q)
{
    const std::complex<double> s (0.0, W);
    return s * s + s / Q + 1.0;
}
inline std::complex<double> lowPass (double W, double Q)
{
    return 1.0 / denominator (W, Q);
}
inline std::complex<double> highPass (double W, double Q)
{
    const std::complex<double> s (0.0, W);
    return s * s / denominator (W, Q);
}
inline std::complex<double> bandPass (double W, double Q)
{
    const std::complex<double> s (0.0, W);
    return s / denominator (W, Q);
}

// Bilinear low-pass / high-pass at f (Hz) for cut-off fc and resonance Q.
inline double lowPassDb (double f, double fc, double Q, double fs)
{
    return dbOf (lowPass (warped (f, fc, fs), Q));
}
inline double highPassDb (double f, double fc, double Q, double fs)
{
    return dbOf (highPass (warped (f, fc, fs), Q));
}

// Bilinear peak: prototype (s^2 + s A / Q + 1) / (s^2 + s / (A Q) + 1), A = sqrt (gain).
inline double peakDb (double f, double fc, double Q, double gain, double fs)
{
    const std::complex<double> s (0.0, warped (f, fc, fs));
    const auto A = std::sqrt (gain);
    return dbOf ((s * s + s * A / Q + 1.0) / (s * s + s / (A * Q) + 1.0));
}

// A biquad H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    std::complex<double> at (double f, double fs) const
    {
        const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
        const auto z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
    double dbAt (double f, double fs) const { return dbOf (at (f, fs)); }
};

// Prescribed-Nyquist peaking design (reference gain 1, bandwidth gain sqrt (G)), bandwidth given as a
// fraction of the centre frequency.
inline Biquad prescribedPeak (double fs, double f, double bandwidthFactor, double G)
{
    Biquad c;
    if (std::abs (G - 1.0) < 1.0e-6)
        return c;

    const auto w0 = 2.0 * pi * f / fs;
    const auto dw = w0 * bandwidthFactor;
    const auto GB = std::sqrt (G);
    const auto E = pi * pi * dw * dw * (GB * GB - 1.0) / (G * G - GB * GB);
    const auto F = (pi * pi - w0 * w0) * (pi * pi - w0 * w0);
    const auto Ep = E / (F + E), Fp = F / (F + E);
    const auto G1 = std::sqrt (Ep * G * G + Fp);
    const auto J = std::tan (w0 / 2.0) * std::tan (w0 / 2.0);
    const auto K = std::sqrt (Fp) * J;
    const auto w1 = 2.0 * w0 * w0 / (std::sqrt (4.0 * w0 * w0 + dw * dw) + dw);
    const auto M = std::tan (w1 / 2.0) * std::tan (w1 / 2.0);
    const auto D = (K * (G - 1.0) - (G * G - 1.0) * Fp * J / (G1 + G)) * ((G + 1.0) * K - (G1 + G) * J) / J;
    const auto H = ((GB - 1.0) * K - ((GB * GB - G * G) * Ep + Fp * (GB * GB - 1.0)) * M / (G1 + GB)) *
                   ((GB + 1.0) * K - (G1 + GB) * M) / M;
    const auto V = (D - H) / (GB * GB - G * G);
    const auto P = (K + 1.0) * 1.0e-12;
    const auto A = std::max (std::sqrt (std::max (V, 0.0)), P);
    const auto B = std::max (std::sqrt (std::max (V * G * G + D, 0.0)), P);
    const auto R = 1.0 + K + A;
    c.a1 = -2.0 * (1.0 - K) / R;
    c.a2 = (1.0 + K - A) / R;
    c.b0 = (G1 + K + B) / R;
    c.b1 = -2.0 * (G1 - K) / R;
    c.b2 = (G1 + K - B) / R;
    return c;
}

// The analog prototype of that design evaluated at the digital Nyquist frequency: the gain the design
// prescribes there. Prototype |H(jW)|^2 = ((W^2 - w0^2)^2 + G^2 B^2 W^2) / ((W^2 - w0^2)^2 + B^2 W^2)
// with B chosen so that the gain is sqrt (G) at band edges dw apart.
inline double prescribedNyquistGain (double fs, double f, double bandwidthFactor, double G)
{
    const auto w0 = 2.0 * pi * f / fs;
    const auto dw = w0 * bandwidthFactor;
    const auto GB2 = G;
    const auto B2 = dw * dw * (GB2 - 1.0) / (G * G - GB2);
    const auto d = (pi * pi - w0 * w0) * (pi * pi - w0 * w0);
    return std::sqrt ((d + G * G * B2 * pi * pi) / (d + B2 * pi * pi));
}

// Lower band edge (Hz) of that prototype: W1 W2 = w0^2 and W2 - W1 = dw.
inline double prescribedLowerEdge (double fs, double f, double bandwidthFactor)
{
    const auto w0 = 2.0 * pi * f / fs;
    const auto dw = w0 * bandwidthFactor;
    const auto w1 = (std::sqrt (dw * dw + 4.0 * w0 * w0) - dw) / 2.0;
    return w1 * fs / (2.0 * pi);
}

// The band model's Q laws.
inline double kind2Q (double gainDb)
{
    return gainDb > 0.0 ? 0.28 + 0.387 * gainDb / 12.0 : 1.095 - 0.815 * (gainDb + 12.0) / 12.0;
}

inline double kind3Q (double gainDb)
{
    // Ratio of the prescribed design's bandwidths for the gain's magnitude; at unity its limit.
    auto B = std::pow (10.0, std::abs (gainDb) / 20.0);
    if (std::abs (B - 1.0) < 1.0e-9)
        return 1.0 / 1.553773974030037;
    const auto A = std::pow (B, std::sqrt (2.0));
    const auto W = B * B;
    const auto r = std::sqrt ((A - 1.0) / (W - A)) / std::sqrt ((B - 1.0) / (W - B));
    return 1.0 / r;
}
} // namespace eqref
