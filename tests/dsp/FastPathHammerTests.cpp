// The Hammer path's vectorised forms against their plain ones: the transformer core's paired channels
// against the same channel run alone, and the approximations against the functions they stand for.

#include "dsp/PairMath.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/TxEmuCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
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
                    ASSERT_EQ (got, want)
                        << c.previousDb << " -> " << c.currentDb << " dB, channel " << ch << ", sample " << i;
            }
        EXPECT_EQ (overshoot.load(),
                   largest > 1.0 ? 20.0f * std::log10 ((float)largest) : opAmp::noOvershootDb);
    }
}

// The paired tanh over the whole double range: every 2^44-th bit pattern of both signs (normal,
// subnormal, huge), a dense sweep of the range where tanh is not yet 1, the signed zeros, infinities and
// NaN.
TEST (FastPathHammer, PairedTanhWithinItsBoundOfStdTanh)
{
    std::vector<double> x;
    for (uint64_t bits = 0; bits < (1ull << 63); bits += (1ull << 44) + 12345)
        for (uint64_t sign : { 0ull, 1ull << 63 })
        {
            const uint64_t b = bits | sign;
            double v;
            std::memcpy (&v, &b, sizeof (v));
            x.push_back (v);
        }
    for (int i = -200000; i <= 200000; ++i)
        x.push_back (i * 1.37e-4);
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : { 0.0, -0.0, 1.0e-310, -1.0e-310, 0.15, 19.99, 20.0, 20.01, 700.0, -745.0, inf, -inf,
                      std::numeric_limits<double>::quiet_NaN() })
        x.push_back (v);
    if (x.size() % 2 != 0)
        x.push_back (0.5);

    double worst = 0.0;
    for (size_t i = 0; i < x.size(); i += 2)
    {
        double y[2];
        pairmath::tanh2 (pairmath::D2::of (x[i], x[i + 1])).store (y);
        for (int k = 0; k < 2; ++k)
        {
            const double exact = std::tanh (x[i + (size_t)k]);
            if (std::isnan (exact))
            {
                ASSERT_TRUE (std::isnan (y[k])) << x[i + (size_t)k];
                continue;
            }
            worst = std::max (worst, std::abs (y[k] - exact));
            ASSERT_NEAR (y[k], exact, pairmath::tanhBound) << "tanh (" << x[i + (size_t)k] << ")";
        }
    }
    std::printf ("paired tanh: worst %.3g\n", worst);
}

// The core with its approximated tanh against the law's std::tanh, through quiet, denormal-range,
// programme, full-scale and +24 dBFS input, stereo and mono: every sample within 2 tanhBound amount /
// drive, plus the output's own last rounding.
TEST (FastPathHammer, TxEmuCoreApproximateTanhWithinItsBoundOfTheLaw)
{
    for (int channels : { 2, 1 })
        for (double amount : { 1.0, 0.35 })
        {
            TxEmuCore exact, fast;
            for (auto* core : { &exact, &fast })
            {
                core->prepare ({ 48000.0, 512, (juce::uint32)channels });
                core->amount = amount;
            }
            fast.approximateTanh = true;
            const double bound = 2.0 * pairmath::tanhBound * amount / fast.drive;
            int position = 0;
            double worst = 0.0;
            for (double scale : { 0.0, 1.0e-310, 1.0, 8.0, 15.85, 1.0 })
            {
                juce::AudioBuffer<double> a (channels, 512), b (channels, 512);
                for (int round = 0; round < 8; ++round, position += 512)
                {
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 512; ++i)
                        {
                            const double x = scale >= 8.0
                                                 ? scale / 8.0 * std::sin (0.01 * (position + i) + ch)
                                                 : scale * programme (ch, position + i);
                            a.setSample (ch, i, x);
                            b.setSample (ch, i, x);
                        }
                    exact.process (a);
                    fast.process (b);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < 512; ++i)
                        {
                            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                            const double rounding = 2.3e-16 * std::abs (a.getSample (ch, i));
                            ASSERT_NEAR (b.getSample (ch, i), a.getSample (ch, i), bound + rounding)
                                << "scale " << scale << ", channel " << ch << ", sample " << position + i;
                        }
                }
            }
            std::printf ("approximate core, %d channel(s), amount %.2f: worst %.3g (bound %.3g)\n", channels,
                         amount, worst, bound);
        }
}
