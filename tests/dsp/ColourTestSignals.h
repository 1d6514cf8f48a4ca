#pragma once

#include "support/AudioChecks.h"

// Signals and measurements shared by the colour-stage tests: sines, single-bin DFT amplitudes of the real
// output, and small checks for finite, bounded output.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace colourtest
{
constexpr double pi = 3.14159265358979323846;

inline juce::dsp::ProcessSpec specAt (double rate, int block = 512, int channels = 2)
{
    return { rate, (juce::uint32)block, (juce::uint32)channels };
}

inline void fillSine (juce::AudioBuffer<double>& buffer, double frequency, double amplitude, double rate,
                      int startSample = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * std::sin (2.0 * pi * frequency * (startSample + i) / rate));
}

// Amplitude of the component at `frequency` in samples [start, start + length) of one channel. Pick the
// length as a whole number of periods so the bin is exact.
inline double amplitudeAt (const double* data, int start, int length, double frequency, double rate)
{
    std::complex<double> sum{};
    for (int i = 0; i < length; ++i)
        sum += data[start + i] * std::polar (1.0, -2.0 * pi * frequency * (start + i) / rate);
    return 2.0 * std::abs (sum) / length;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

// Runs `process` over a steady sine in blocks of `block` samples for `seconds`, and returns the output
// (first channel) so that the caller can measure its settled tail.
struct SineRun
{
    std::vector<double> output;
    double rate;
};

inline SineRun runSine (const std::function<void (juce::AudioBuffer<double>&)>& process, double frequency,
                        double amplitude, double rate, double seconds, int block = 256, int channels = 2)
{
    SineRun run{ {}, rate };
    const int total = (int)std::lround (seconds * rate);
    run.output.reserve ((size_t)total);
    juce::AudioBuffer<double> buffer (channels, block);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        fillSine (buffer, frequency, amplitude, rate, start);
        process (buffer);
        for (int i = 0; i < n; ++i)
            run.output.push_back (buffer.getSample (0, i));
    }
    return run;
}

// Gain at `frequency` of the last `periods` whole periods of a run's output.
inline double settledGain (const SineRun& run, double frequency, double amplitude, int periods = 20)
{
    const int length = (int)std::lround (periods * run.rate / frequency);
    const int start = (int)run.output.size() - length;
    return amplitudeAt (run.output.data(), start, length, frequency, run.rate) / amplitude;
}

// Sum of the harmonics 2..maxHarmonic relative to the fundamental, over the last periods of a run.
inline double harmonicRatio (const SineRun& run, double frequency, int maxHarmonic = 9, int periods = 20)
{
    const int length = (int)std::lround (periods * run.rate / frequency);
    const int start = (int)run.output.size() - length;
    const double fundamental = amplitudeAt (run.output.data(), start, length, frequency, run.rate);
    double power = 0.0;
    for (int h = 2; h <= maxHarmonic && h * frequency < run.rate / 2; ++h)
    {
        const double a = amplitudeAt (run.output.data(), start, length, h * frequency, run.rate);
        power += a * a;
    }
    return std::sqrt (power) / fundamental;
}

using testsupport::allFinite;

inline double peakOf (const juce::AudioBuffer<double>& buffer)
{
    double peak = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
    return peak;
}

// Bit-for-bit equality of two samples, any NaN matching any NaN (fused paths may change NaN payloads).
inline bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0 || (std::isnan (a) && std::isnan (b));
}

// A stereo signal that visits what a stage must carry: programme, silence, signed zeros, subnormals, full
// scale, far past it, and (optionally) values that are not finite or overflow once doubled, different on
// each side.
inline std::vector<double> edgeSignal (int channel, int n, bool notFinite)
{
    std::vector<double> x ((size_t)n);
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i)
    {
        const int phase = i % 1000;
        double v = 0.7 * std::sin (0.013 * i + channel) + 0.2 * std::sin (0.41 * i);
        if (phase < 50)
            v = 0.0;
        else if (phase < 100)
            v = (i + channel) % 2 ? -0.0 : (i % 4 ? 1.0e-310 : -4.9e-324);
        else if (phase < 150)
            v = (i % 2 ? -1.0 : 1.0) * (channel == 0 ? 1.0 : 0.999);
        else if (phase < 200)
            v *= 1.0e4;
        if (notFinite && phase == 499)
            v = channel == 0 ? 1.7e308 : -1.7e308;
        if (notFinite && phase == 500)
            v = channel == 0 ? inf : std::nan ("");
        if (notFinite && phase == 501)
            v = -inf;
        x[(size_t)i] = v;
    }
    return x;
}
} // namespace colourtest
