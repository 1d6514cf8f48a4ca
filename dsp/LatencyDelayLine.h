#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

// Whole-sample delay for the first two channels, used to keep the dry, bypass and not-oversampled paths
// in time with the oversampled stages. The ring holds one second once prepared; further channels pass
// through untouched.
class LatencyDelayLine
{
public:
    explicit LatencyDelayLine (int maximumDelay = 500);

    // Allocates the ring (one second of samples). Delays set earlier are kept.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // channel -1 sets both sides, 0 the left, 1 the right; clamped to [0, length - 1].
    void setDelay (double delayInSamples, int channel = -1) noexcept;
    double getDelay (int channel) const noexcept { return channel == 1 ? delayRight : delayLeft; }

    void pushSample (int channel, double x) noexcept;
    // A delay >= 0 is set first; -1 keeps the channel's delay.
    double popSample (int channel, double delayInSamples = -1.0) noexcept;

    // Delays channels 0 and 1 in place.
    void process (juce::AudioBuffer<double>& buffer) noexcept;
    // Lets the line's history follow the block without producing output; the block is not changed.
    void pushBlock (const juce::AudioBuffer<double>& buffer) noexcept;

    int getLength() const noexcept { return length; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept
    {
        return buffer.getNumChannels() > 0 && buffer.getNumSamples() == length;
    }

    // Largest ring the line accepts, whatever rate it is given (keeps a bogus rate from allocating
    // gigabytes).
    static constexpr int maximumLength = 1 << 21;

private:
    int channelsInUse (int bufferChannels) const noexcept;
    // Position moved `steps` samples backwards or forwards round the ring (the ring is written forwards).
    int stepBack (int position, int steps) const noexcept;
    int stepForward (int position, int steps) const noexcept;

    double sampleRate = 44100.0;
    juce::AudioBuffer<double> buffer;
    std::vector<int> writePositions, readPositions;
    double delayLeft = 0.0, delayRight = 0.0;
    int length = 4;
};
