// The Hammer path's vectorised forms against their plain ones: the transformer core's paired channels
// against the same channel run alone, and the approximations against the functions they stand for.

#include "dsp/OpAmpClipper.h"
#include "dsp/TxEmuCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A low sine stepping from under the core's detector threshold to far above it, with a little noise,
// different on every channel.
double programme (int channel, int i)
{
    const double level = (i / 1500) % 3 == 0 ? 0.003 : ((i / 1500) % 3 == 1 ? 0.08 : 1.5);
    return level * std::sin (2.0 * pi * (channel == 1 ? 180.0 : 55.0 + 20.0 * channel) * i / 48000.0) +
           0.02 * std::sin (0.37 * i * (channel + 1));
}

void fill (juce::AudioBuffer<double>& b, int position)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, programme (ch, position + i));
}
} // namespace

// The core runs channels in pairs (and a last one alone): every channel of a three-channel layout comes
// out bit for bit as the same channel through a mono core.
TEST (FastPathHammer, TxEmuCoreChannelsInPairsMatchEachChannelAlone)
{
    TxEmuCore three;
    three.prepare ({ 48000.0, 1024, 3 });
    std::vector<std::unique_ptr<TxEmuCore>> alone;
    for (int ch = 0; ch < 3; ++ch)
    {
        alone.push_back (std::make_unique<TxEmuCore>());
        alone.back()->prepare ({ 48000.0, 1024, 1 });
    }
    int position = 0;
    for (int n : { 480, 1, 63, 64, 65, 1024, 7 })
    {
        juce::AudioBuffer<double> all (3, n);
        fill (all, position);
        three.process (all);
        for (int ch = 0; ch < 3; ++ch)
        {
            juce::AudioBuffer<double> one (1, n);
            for (int i = 0; i < n; ++i)
                one.setSample (0, i, programme (ch, position + i));
            alone[(size_t)ch]->process (one);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (all.getSample (ch, i), one.getSample (0, i))
                    << "channel " << ch << ", sample " << position + i;
        }
        position += n;
    }
}

// The op-amp stage tests two samples of a channel pair at once and shares the pair's drive ramp: against
// the per-sample law on each channel alone (d = startGain ratio^k, clipped past either knee), bit for bit,
// with the overshoot it reports, for steady and ramped drives, odd lengths, one channel of the pair
// clipping alone, a third channel, and values that are not finite.
TEST (FastPathHammer, OpAmpClipperPairsFollowThePerSampleLaw)
{
    struct Case
    {
        double previousDb, currentDb;
        int channels, samples;
    };
    const Case cases[] = { { 12.0, 12.0, 2, 64 }, { 12.0, 12.0, 2, 33 }, { 0.0, 24.0, 2, 65 },
                           { 24.0, 3.0, 3, 31 },  { 6.0, 6.0, 3, 1 },    { -6.0, 30.0, 2, 2 } };
    for (const auto& c : cases)
    {
        std::vector<std::vector<double>> samples ((size_t)c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
            {
                // Channel 1 runs hot on its own now and then; the others stay mostly under the knees.
                const double level = ch == 1 && (i / 5) % 2 == 1 ? 1.4 : 0.2;
                samples[(size_t)ch].push_back (level * std::sin (0.7 * i + ch) + (ch == 2 ? -0.05 * i : 0.0));
            }
        if (c.samples > 9)
        {
            samples[0][7] = std::numeric_limits<double>::quiet_NaN();
            samples[1][8] = std::numeric_limits<double>::infinity();
            samples[0][9] = -std::numeric_limits<double>::infinity();
        }

        auto expected = samples;
        const double ratio = std::pow (10.0, (c.currentDb - c.previousDb) / ((double)c.samples * 20.0));
        double largest = 1.0;
        for (auto& channel : expected)
        {
            double d = std::pow (10.0, c.previousDb / 20.0);
            for (auto& x : channel)
            {
                d *= ratio;
                const double f = d * x, h = opAmp::scale;
                if (f > opAmp::positiveThreshold)
                {
                    x = softClipAbove (h * f, opAmp::positiveRail) / h / d;
                    largest = std::max (largest, f / opAmp::positiveThreshold);
                }
                else if (f < -opAmp::negativeThreshold)
                {
                    x = -softClipAbove (-h * f, opAmp::negativeRail) / h / d;
                    largest = std::max (largest, -f / opAmp::negativeThreshold);
                }
            }
        }

        std::vector<double*> pointers;
        for (auto& channel : samples)
            pointers.push_back (channel.data());
        std::atomic<float> overshoot{ opAmp::noOvershootDb };
        processOpAmpClipper (pointers.data(), c.channels, c.samples, c.previousDb, c.currentDb, overshoot);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
            {
                const double got = samples[(size_t)ch][(size_t)i], want = expected[(size_t)ch][(size_t)i];
                if (std::isnan (want))
                    ASSERT_TRUE (std::isnan (got)) << ch << ", " << i;
                else
                    ASSERT_EQ (got, want) << c.previousDb << " -> " << c.currentDb << " dB, channel " << ch
                                          << ", sample " << i;
            }
        EXPECT_EQ (overshoot.load(),
                   largest > 1.0 ? 20.0f * std::log10 ((float)largest) : opAmp::noOvershootDb);
    }
}
