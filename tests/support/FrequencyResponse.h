#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace testsupport
{
// Magnitude response of a real stage: a unit impulse (followed by silence) goes into every channel, the
// stage processes it in blocks, and the captured impulse response is transformed with juce::dsp::FFT.
// The transform is long (at least one second of response by default), so bins lie well under 1 Hz
// apart at every rate; values between bins are interpolated linearly.
class FrequencyResponse
{
public:
    using Stage = std::function<void (juce::AudioBuffer<double>&)>;

    struct Options
    {
        int numChannels = 1;   // the impulse goes into every channel
        int blockSize = 512;   // block length handed to the stage (<= 0: the whole response at once)
        int captureOrder = 0;  // 2^order samples of response; 0: the smallest order >= 15 covering 1 s
        int zeroPadding = 1;   // transform length = capture x this (a power of two): finer bins for
                               // steep responses at a few hertz
        int warmUpSamples = 0; // silence run through the stage before the impulse
    };

    static FrequencyResponse measure (double sampleRate, const Stage& stage, const Options& options);
    static FrequencyResponse measure (double sampleRate, const Stage& stage)
    {
        return measure (sampleRate, stage, Options{});
    }

    // Linear magnitude and dB at a frequency in [0, fs / 2].
    double magnitude (double frequencyHz, int channel = 0) const;
    double magnitudeDb (double frequencyHz, int channel = 0) const;

    // Every captured sample is finite.
    bool isFinite() const;

    // Largest |h[n]| for n >= firstSample (a stable stage has decayed by the end of the capture).
    double peakFrom (int channel, int firstSample) const;

    const std::vector<double>& impulseResponse (int channel = 0) const { return impulse[(size_t)channel]; }
    int getSize() const noexcept { return size; } // transform length
    double getSampleRate() const noexcept { return rate; }

private:
    double rate = 44100.0;
    int size = 0;
    std::vector<std::vector<double>> impulse;
    std::vector<std::vector<float>> magnitudes; // bins 0 .. size / 2
};
} // namespace testsupport
