/*
 * Runs a caller-supplied stage and keeps both its raw impulse response, in double, and the FFT
 * magnitudes, in float. The stage sees optional silence first and then the impulse blocks in
 * order, so any state it holds carries across calls. Magnitude queries read the spectrum; the
 * finiteness and peak checks read the raw samples.
 */
#include "support/FrequencyResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace testsupport
{
FrequencyResponse FrequencyResponse::measure (double sampleRate, const Stage& stage, const Options& options)
{
    FrequencyResponse r;
    r.rate = sampleRate;

    auto captureOrder = options.captureOrder;
    // At 48000 Hz, 2^15 = 32768 is too short, so the order becomes 16 (65536 samples).
    if (captureOrder <= 0)
    {
        captureOrder = 15;
        while ((double)(1 << captureOrder) < sampleRate)
            ++captureOrder;
    }
    auto order = captureOrder;
    // A padding of 4 adds two orders; 3 is rounded up to 4.
    while ((1 << (order - captureOrder)) < options.zeroPadding)
        ++order;
    const auto capture = 1 << captureOrder;
    r.size = 1 << order;

    const auto channels = juce::jmax (1, options.numChannels);
    const auto block = options.blockSize > 0 ? options.blockSize : capture;

    if (options.warmUpSamples > 0)
    {
        juce::AudioBuffer<double> silence (channels, juce::jmin (block, options.warmUpSamples));
        for (int done = 0; done < options.warmUpSamples;)
        {
            const auto n = juce::jmin (silence.getNumSamples(), options.warmUpSamples - done);
            juce::AudioBuffer<double> view (silence.getArrayOfWritePointers(), channels, n);
            // The stage works in place, so its previous output must be erased before each pass.
            view.clear();
            stage (view);
            done += n;
        }
    }

    juce::AudioBuffer<double> response (channels, capture);
    response.clear();
    for (int ch = 0; ch < channels; ++ch)
        response.setSample (ch, 0, 1.0);

    for (int start = 0; start < capture; start += block)
    {
        const auto n = juce::jmin (block, capture - start);
        juce::AudioBuffer<double> view (response.getArrayOfWritePointers(), channels, start, n);
        stage (view);
    }

    juce::dsp::FFT fft (order);
    std::vector<float> work ((size_t)(2 * r.size));

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* h = response.getReadPointer (ch);
        r.impulse.emplace_back (h, h + capture);

        std::fill (work.begin(), work.end(), 0.0f);
        // One NaN would spread to every bin; isFinite() still finds it in the impulse.
        for (int i = 0; i < capture; ++i)
            work[(size_t)i] = std::isfinite (h[i]) ? (float)h[i] : 0.0f;
        // The transform needs a buffer of twice its length.
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        r.magnitudes.emplace_back (work.begin(), work.begin() + r.size / 2 + 1);
    }

    return r;
}

double FrequencyResponse::magnitude (double frequencyHz, int channel) const
{
    const auto& m = magnitudes[(size_t)channel];
    const auto bin = juce::jlimit (0.0, (double)(size / 2), frequencyHz * size / rate);
    // At fs / 2 this picks the second-to-last bin with t = 1, keeping i + 1 in range.
    const auto i = juce::jmin ((int)bin, size / 2 - 1);
    const auto t = bin - i;
    return (double)m[(size_t)i] + ((double)m[(size_t)i + 1] - (double)m[(size_t)i]) * t;
}

double FrequencyResponse::magnitudeDb (double frequencyHz, int channel) const
{
    // The floor limits silence to -240 dB.
    return 20.0 * std::log10 (std::max (magnitude (frequencyHz, channel), 1.0e-12));
}

bool FrequencyResponse::isFinite() const
{
    for (const auto& h : impulse)
        for (auto v : h)
            if (!std::isfinite (v))
                return false;
    return true;
}

double FrequencyResponse::peakFrom (int channel, int firstSample) const
{
    double peak = 0.0;
    const auto& h = impulse[(size_t)channel];
    // A start past the end yields 0.
    for (size_t i = (size_t)juce::jmax (0, firstSample); i < h.size(); ++i)
        peak = std::max (peak, std::abs (h[i]));
    return peak;
}
} // namespace testsupport
