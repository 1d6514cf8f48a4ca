#include "dsp/LatencyDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

LatencyDelayLine::LatencyDelayLine (int maximumDelay)
    : length (std::max (std::max (maximumDelay, 0) + 1, 4))
{
}

void LatencyDelayLine::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The ring is one second long. A rate below 4 Hz (or not a number) would make a ring too short to be
    // of use, and 0 would make every position computation divide by zero: keep the length we have then.
    if (spec.sampleRate >= 4.0)
        length = (int)std::min (spec.sampleRate, (double)maximumLength);

    const auto channels = (int)spec.numChannels;
    buffer.setSize (channels, length, false, true, false);
    buffer.clear();
    writePositions.assign ((size_t)channels, 0);
    readPositions.assign ((size_t)channels, 0);
    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;
}

void LatencyDelayLine::setDelay (double delayInSamples, int channel) noexcept
{
    auto clamped =
        std::isnan (delayInSamples) ? 0.0 : juce::jlimit (0.0, (double)(length - 1), delayInSamples);
    if (channel == -1 || channel == 0)
        delayLeft = clamped;
    if (channel == -1 || channel == 1)
        delayRight = clamped;
}

void LatencyDelayLine::pushSample (int channel, double x) noexcept
{
    if (!juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return;
    auto& write = writePositions[(size_t)channel];
    buffer.setSample (channel, write, x);
    write = (write + length - 1) % length;
}

double LatencyDelayLine::popSample (int channel, double delayInSamples) noexcept
{
    if (!juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return 0.0;
    if (delayInSamples >= 0.0)
        setDelay (delayInSamples, channel);
    auto& read = readPositions[(size_t)channel];
    const auto delay = (int)(channel == 1 ? delayRight : delayLeft);
    const auto value = buffer.getSample (channel, (read + delay) % length);
    read = (read + length - 1) % length;
    return value;
}

int LatencyDelayLine::channelsInUse (int bufferChannels) const noexcept
{
    return std::min ({ bufferChannels, buffer.getNumChannels(), 2 });
}

namespace
{
// The ring is written backwards: sample i of a run goes to position `write - i`. Runs end where a
// position would wrap, so the loops have no wrap test and vectorise.
void writeBackwards (double* __restrict ring, const double* __restrict data, int n, int& write,
                     int length) noexcept
{
    for (int i = 0; i < n;)
    {
        const auto run = std::min (n - i, write + 1);
        double* to = ring + write;
        for (int j = 0; j < run; ++j)
            to[-j] = data[i + j];
        i += run;
        write -= run;
        if (write < 0)
            write += length;
    }
}
} // namespace

void LatencyDelayLine::process (juce::AudioBuffer<double>& block) noexcept
{
    const auto channels = channelsInUse (block.getNumChannels());
    const auto n = block.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = block.getWritePointer (ch);
        auto* ring = buffer.getWritePointer (ch);
        auto write = writePositions[(size_t)ch];
        auto& read = readPositions[(size_t)ch];
        // The tap walks backwards in step with the write position.
        auto tap = (read + (int)(ch == 1 ? delayRight : delayLeft)) % length;
        if (tap == write)
        {
            // No delay: every sample reads back the one just written, so only the ring needs filling.
            writeBackwards (ring, data, n, write, length);
            writePositions[(size_t)ch] = write;
            read = stepBack (read, n);
            continue;
        }
        // With a delay of at least one sample the tap never reads a position written in the same run
        // (the delay is below the ring's length), so each sample may be read out before it is stored.
        for (int i = 0; i < n;)
        {
            const auto run = std::min ({ n - i, write + 1, tap + 1 });
            double* __restrict to = ring + write;
            const double* __restrict from = ring + tap;
            double* __restrict x = data + i;
            for (int j = 0; j < run; ++j)
            {
                const auto input = x[j];
                x[j] = from[-j];
                to[-j] = input;
            }
            i += run;
            write -= run;
            tap -= run;
            if (write < 0)
                write += length;
            if (tap < 0)
                tap += length;
        }
        writePositions[(size_t)ch] = write;
        read = stepBack (read, n);
    }
}

void LatencyDelayLine::pushBlock (const juce::AudioBuffer<double>& block) noexcept
{
    const auto channels = channelsInUse (block.getNumChannels());
    const auto n = block.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto write = writePositions[(size_t)ch];
        writeBackwards (buffer.getWritePointer (ch), block.getReadPointer (ch), n, write, length);
        writePositions[(size_t)ch] = write;
        readPositions[(size_t)ch] = stepBack (readPositions[(size_t)ch], n);
    }
}

int LatencyDelayLine::stepBack (int position, int steps) const noexcept
{
    const auto back = (int)((int64_t)steps % length);
    return position >= back ? position - back : position - back + length;
}
