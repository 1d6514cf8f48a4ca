// The difference stage's stereo path (each settled chain fused, from the input into its own buffer) against
// its cells run one after the other on copies, and against its channels run one at a time.

#include "ColourTestSignals.h"

#include "dsp/HammerPost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace colourtest;

namespace
{

// The stage's sum with each chain's cells one after the other on a copy, both channels of each cell
// together, 256 frames at a time: the stereo path as it ran before its chains were fused. (Where a glide
// ends inside a block, the frames' tracker steps follow those chunks.)
void referencePair (DifferenceSaturator& s, double* const* x, int n)
{
    constexpr int chunk = 256;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        double* xs[2] = { x[0] + start, x[1] + start };
        std::vector<double> u[2] = { { xs[0], xs[0] + m }, { xs[1], xs[1] + m } }, w[2] = { u[0], u[1] };
        double* us[2] = { u[0].data(), u[1].data() };
        double* ws[2] = { w[0].data(), w[1].data() };
        s.cellB1().processChannels (us, 2, m);
        s.cellB2().processChannels (us, 2, m);
        s.cellA1().processChannels (ws, 2, m);
        s.cellA2().processChannels (ws, 2, m);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < m; ++i)
                xs[c][i] = (u[c][(size_t)i] - w[c][(size_t)i] + xs[c][i]) * (double)s.outputGain;
    }
}
} // namespace

// Stereo blocks of odd and even lengths across the chunk edges, while the chains glide (each on its own:
// a new drive difference moves chain 1 only), and settled, at the Hammer post's rates: bit for bit what the
// cells give one after the other, NaN's payload aside; within the sine shape's near-silence bound of each
// channel run alone (whose groups of four hold one channel's samples, not both channels').
TEST (FastPathDifference, StereoPathMatchesItsCellsInTurn)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    const struct
    {
        float a, b, c;
    } settings[] = { { 0.55f, 0.01f, 0.04f }, { 0.9f, 0.01f, 0.04f }, { 0.4f, 0.0f, 0.5f },
                     { 1.0f, 0.8f, 0.0f },    { 0.0f, 0.3f, 0.3f },   { 0.55f, 0.01f, 0.04f } };
    const int lengths[] = { 4799, 1, 255, 256, 257, 6000, 513, 3, 2000, 31 };
    for (int factor : { 1, 2, 4 })
    {
        DifferenceSaturator fast (&context), reference (&context), alone (&context);
        for (auto* s : { &fast, &reference, &alone })
        {
            s->prepare (specAt (48000.0 * factor, 512 * factor));
            s->setOversamplingFactor (factor);
        }
        int position = 0, block = 0;
        bool settledOnce = false, oneChainSettled = false;
        for (const auto& setting : settings)
            for (int n : lengths)
            {
                // A value that is not finite holds the sine trackers at NaN from then on: the last setting.
                const bool notFinite = &setting == &settings[std::size (settings) - 1];
                if (n == lengths[0])
                    for (auto* s : { &fast, &reference, &alone })
                        s->setAmounts (setting.a, setting.b, setting.c);
                const bool chain1 = fast.cellB1().isSettledOnBothChannels() &&
                                    fast.cellB2().isSettledOnBothChannels(),
                           chain2 = fast.cellA1().isSettledOnBothChannels() &&
                                    fast.cellA2().isSettledOnBothChannels();
                settledOnce = settledOnce || (chain1 && chain2);
                oneChainSettled = oneChainSettled || chain1 != chain2;

                const auto left = edgeSignal (0, position + n, notFinite),
                           right = edgeSignal (1, position + n, notFinite);
                std::vector<double> a[2] = { { left.begin() + position, left.end() },
                                             { right.begin() + position, right.end() } };
                std::vector<double> b[2] = { a[0], a[1] }, q[2] = { a[0], a[1] };
                juce::AudioBuffer<double> stereo (2, n);
                for (int ch = 0; ch < 2; ++ch)
                    stereo.copyFrom (ch, 0, a[ch].data(), n);
                fast.process (stereo);
                double* bp[2] = { b[0].data(), b[1].data() };
                referencePair (reference, bp, n);
                for (int ch = 0; ch < 2; ++ch)
                    alone.processChannel (q[ch].data(), n, ch);

                // Each chain's sine cell within twice the near-silence bound through its trim, the two
                // chains apart, then the output gain.
                const double bound =
                    4.0 * N_735::nearSilenceBound * (double)N_735::sineOutputTrim * (double)fast.outputGain;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const double y = stereo.getSample (ch, i), r = b[ch][(size_t)i], p = q[ch][(size_t)i];
                        ASSERT_TRUE (sameBits (y, r))
                            << "x" << factor << ", block " << block << ", channel " << ch << ", sample " << i
                            << ": " << y << " against " << r;
                        ASSERT_TRUE (notFinite || std::isfinite (y)) << "x" << factor << ", block " << block;
                        if (std::isnan (p))
                        {
                            ASSERT_TRUE (std::isnan (y)) << "x" << factor << ", block " << block;
                            continue;
                        }
                        ASSERT_NEAR (y, p, bound + 1.0e-12 * std::abs (p))
                            << "x" << factor << ", block " << block << ", channel " << ch << ", sample " << i;
                    }
                position += n;
                ++block;
            }
        // The settled blocks, and the blocks with one chain gliding and the other settled, were run.
        ASSERT_TRUE (settledOnce) << "x" << factor;
        ASSERT_TRUE (oneChainSettled) << "x" << factor;
    }
}

// The post pair's settled cells and trim run fused over channels 0 and 1 (a third channel only takes the
// trim): bit for bit the cubic cell, the sine cell and the trim one after the other, gliding and settled,
// through both entry points.
TEST (FastPathDifference, PostPairMatchesItsCellsInTurn)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    for (int factor : { 1, 4 })
        for (bool asBlock : { false, true })
        {
            HammerPostPair fast (&context), reference (&context);
            DifferenceSaturator unused (&context);
            auto shaper = N_735::create (&context);
            for (auto* post : { &fast, &reference })
                colour::prepareHammerPost (specAt (48000.0 * factor, 512 * factor, 3), *post, unused,
                                           *shaper);
            int position = 0, block = 0;
            for (float trimDb : { -0.1f, -3.0f })
                for (int n : { 4799, 1, 255, 6000, 513, 3, 2000 })
                {
                    fast.outputGainDb = reference.outputGainDb = trimDb;
                    const bool notFinite = trimDb != -0.1f && n == 2000;
                    const auto left = edgeSignal (0, position + n, notFinite),
                               right = edgeSignal (1, position + n, notFinite);
                    juce::AudioBuffer<double> three (3, n);
                    std::vector<double> b[3];
                    for (int ch = 0; ch < 3; ++ch)
                    {
                        const auto& x = ch == 1 ? right : left;
                        b[ch].assign (x.begin() + position, x.end());
                        three.copyFrom (ch, 0, b[ch].data(), n);
                    }
                    if (asBlock)
                    {
                        juce::dsp::AudioBlock<double> whole (three);
                        fast.processBlock (whole);
                    }
                    else
                        fast.process (three);

                    double* bp[2] = { b[0].data(), b[1].data() };
                    reference.cubicCell().processChannels (bp, 2, n);
                    reference.sineCell().processChannels (bp, 2, n);
                    const double gain = (double)std::pow (10.0f, trimDb / 20.0f);
                    for (auto& channel : b)
                        for (auto& v : channel)
                            v *= gain;

                    for (int ch = 0; ch < 3; ++ch)
                        for (int i = 0; i < n; ++i)
                        {
                            const double y = three.getSample (ch, i), r = b[ch][(size_t)i];
                            ASSERT_TRUE (notFinite || std::isfinite (y)) << "block " << block;
                            ASSERT_TRUE (sameBits (y, r))
                                << "x" << factor << (asBlock ? " block" : " buffer") << ", block " << block
                                << ", channel " << ch << ", sample " << i << ": " << y << " against " << r;
                        }
                    position += n;
                    ++block;
                }
            ASSERT_TRUE (fast.cubicCell().isSettledOnBothChannels() &&
                         fast.sineCell().isSettledOnBothChannels());
        }
}
