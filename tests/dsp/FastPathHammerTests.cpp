// The Hammer path's vectorised forms against their plain ones: the transformer core's paired channels
// against the same channel run alone, and the approximations against the functions they stand for.

#include "dsp/TxEmuCore.h"

#include <gtest/gtest.h>

#include <cmath>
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
