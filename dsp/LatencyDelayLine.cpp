#include "dsp/LatencyDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    write = stepForward (write, 1);
}

double LatencyDelayLine::popSample (int channel, double delayInSamples) noexcept
{
    if (!juce::isPositiveAndBelow (channel, buffer.getNumChannels()))
        return 0.0;
    if (delayInSamples >= 0.0)
        setDelay (delayInSamples, channel);
    auto& read = readPositions[(size_t)channel];
    const auto delay = (int)(channel == 1 ? delayRight : delayLeft);
    const auto value = buffer.getSample (channel, stepBack (read, delay));
    read = stepForward (read, 1);
    return value;
}

int LatencyDelayLine::channelsInUse (int bufferChannels) const noexcept
{
    return std::min ({ bufferChannels, buffer.getNumChannels(), 2 });
}

namespace
{
// Copies n samples into the ring from `position` on, wrapping once at most (n <= length).
void copyIntoRing (double* __restrict ring, int length, int position, const double* __restrict from,
                   int n) noexcept
{
    const auto first = std::min (n, length - position);
    std::memcpy (ring + position, from, sizeof (double) * (size_t)first);
    if (first < n)
        std::memcpy (ring, from + first, sizeof (double) * (size_t)(n - first));
}

void copyFromRing (const double* __restrict ring, int length, int position, double* __restrict to,
                   int n) noexcept
{
    const auto first = std::min (n, length - position);
    std::memcpy (to, ring + position, sizeof (double) * (size_t)first);
    if (first < n)
        std::memcpy (to + first, ring, sizeof (double) * (size_t)(n - first));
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
        auto& write = writePositions[(size_t)ch];
        auto& read = readPositions[(size_t)ch];
        const auto delay = (int)(ch == 1 ? delayRight : delayLeft);
        const auto tap = stepBack (read, delay);

        if (n + delay > length || read != write)
        {
            // The block would overwrite history it still has to read (or the positions were moved
            // apart sample by sample): one sample at a time, each stored before it is read back.
            for (int i = 0; i < n; ++i)
            {
                ring[write] = data[i];
                write = stepForward (write, 1);
                data[i] = ring[stepBack (read, delay)];
                read = stepForward (read, 1);
            }
            continue;
        }

        // The ring runs forwards: the block is stored from the write position on, then read back from
        // `delay` samples earlier. With n + delay <= length the store overwrites nothing the read needs.
        copyIntoRing (ring, length, write, data, n);
        copyFromRing (ring, length, tap, data, n);
        write = stepForward (write, n);
        read = write;
    }
}

void LatencyDelayLine::pushBlock (const juce::AudioBuffer<double>& block) noexcept
{
    const auto channels = channelsInUse (block.getNumChannels());
    const auto n = block.getNumSamples();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* ring = buffer.getWritePointer (ch);
        const auto* data = block.getReadPointer (ch);
        auto& write = writePositions[(size_t)ch];
        // Only the last `length` samples of a longer block can stay in the ring.
        const auto kept = std::min (n, length);
        const auto skipped = n - kept;
        copyIntoRing (ring, length, stepForward (write, skipped), data + skipped, kept);
        write = stepForward (write, n);
        readPositions[(size_t)ch] = stepForward (readPositions[(size_t)ch], n);
    }
}

int LatencyDelayLine::stepForward (int position, int steps) const noexcept
{
    const auto ahead = (int)((int64_t)steps % length);
    return position + ahead < length ? position + ahead : position + ahead - length;
}

int LatencyDelayLine::stepBack (int position, int steps) const noexcept
{
    const auto back = (int)((int64_t)steps % length);
    return position >= back ? position - back : position - back + length;
}
