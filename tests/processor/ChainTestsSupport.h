#pragma once

#include "support/AudioChecks.h"

#include "support/FrequencyResponse.h"
#include "support/TestHost.h"

#include "processor/Identifiers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// Helpers of the signal-chain tests: a processor driven like a host with repeatable drift, responses
// measured through the whole processor, and the small signal checks the tests share.
namespace chaintest
{
inline const double testRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// The latency the processor reports at a rate (three oversampled stages).
inline int expectedLatency (double rate)
{
    return rate < 88200.0 ? 18 : (rate <= 96000.0 ? 12 : 0);
}

inline int rampLength (double rate, double seconds)
{
    return std::max (1, (int)std::floor (rate * seconds));
}

// A prepared processor with frozen drift; parameters set through the host's parameter objects.
class Rig
{
public:
    Rig (double sampleRate, int blockSize = 512, int channels = 2, int64_t seed = 1)
        : rate (sampleRate)
        , block (blockSize)
        , drift (seed)
        , host (std::make_unique<testsupport::TestHost> (channels))
    {
    }

    // Values set before prepare() are in place from the first sample on (no ramps).
    Rig& set (const juce::String& id, float plainValue)
    {
        host->setParameter (id, plainValue);
        return *this;
    }

    Rig& prepare()
    {
        host->prepare (rate, block);
        drift.reseed();
        return *this;
    }

    PluginProcessor& processor() { return host->processor(); }
    SubProcessor& engine() { return host->processor().mainEngine; }
    testsupport::TestHost& testHost() { return *host; }

    juce::AudioBuffer<double> run (const juce::AudioBuffer<double>& signal)
    {
        return host->run (signal, { block });
    }

    juce::AudioBuffer<double> run (const juce::AudioBuffer<double>& signal, const std::vector<int>& blocks)
    {
        return host->run (signal, blocks);
    }

    // Runs n samples of silence (lets ramps and glides settle).
    void settle (int numSamples)
    {
        juce::AudioBuffer<double> silence (host->numChannels(), numSamples);
        silence.clear();
        run (silence);
    }

    const double rate;
    const int block;

private:
    testsupport::FrozenDrift drift;
    std::unique_ptr<testsupport::TestHost> host;
};

// Magnitude response of the whole processor, measured with a small impulse (the chain's non-linear
// stages are transparent at low level) after `warmUpSeconds` of silence.
inline testsupport::FrequencyResponse measureResponse (Rig& rig, double amplitude = 1.0e-3,
                                                       double warmUpSeconds = 0.3)
{
    testsupport::FrequencyResponse::Options options;
    options.numChannels = rig.testHost().numChannels();
    options.blockSize = rig.block;
    options.warmUpSamples = (int)(warmUpSeconds * rig.rate);
    return testsupport::FrequencyResponse::measure (
        rig.rate,
        [&rig, amplitude] (juce::AudioBuffer<double>& b)
        {
            b.applyGain (amplitude);
            rig.testHost().process (b);
            b.applyGain (1.0 / amplitude);
        },
        options);
}

// Largest |x[k] - x[k - 1]| of any channel from sample `from` on.
inline double largestStep (const juce::AudioBuffer<double>& x, int from = 1)
{
    double worst = 0.0;
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        for (int k = std::max (1, from); k < x.getNumSamples(); ++k)
            worst = std::max (worst, std::abs (x.getSample (ch, k) - x.getSample (ch, k - 1)));
    return worst;
}

// Delay of `out` behind `in` in samples (fractional), from the phase of a sine of `frequency` over
// [from, from + count) of channel 0; the delay must be below half a period.
inline double delayInSamples (const juce::AudioBuffer<double>& out, const juce::AudioBuffer<double>& in,
                              double frequency, double rate, int from, int count)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    std::complex<double> a, b;
    for (int k = from; k < from + count; ++k)
    {
        const auto e = std::polar (1.0, -w * (double)k);
        a += in.getSample (0, k) * e;
        b += out.getSample (0, k) * e;
    }
    return -std::arg (b / a) / w;
}

using testsupport::allFinite;

// A copy of samples [start, start + n) of every channel.
inline juce::AudioBuffer<double> slice (const juce::AudioBuffer<double>& x, int start, int n)
{
    juce::AudioBuffer<double> out (x.getNumChannels(), n);
    for (int ch = 0; ch < x.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, x, ch, start, n);
    return out;
}
} // namespace chaintest
