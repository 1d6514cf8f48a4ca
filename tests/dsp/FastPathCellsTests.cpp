// The saturation cells' fast paths against their plain forms: the sine shape near silence against the
// double-precision shape, each lane's shape whatever its neighbours hold, and the fused stereo chains
// (a cell pair, the voicing stage, the voicing twin) against the same steps run one after the other.

#include "ColourTestSignals.h"

#include "dsp/SaturationCell.h"
#include "dsp/VoicingSetup.h"
#include "dsp/VoicingStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace colourtest;

namespace
{
// The sine shape in double precision, moved to meet the single-precision resting value at 0 (as the
// cells' shapes are).
double doubleSineShape (double u)
{
    auto raw = [] (double v)
    {
        const double s1 = std::sin (v), a2 = std::pow (s1, 8.0) + s1 - 0.1;
        const double s2 = std::sin (a2), a3 = std::pow (s2, 4.0) + s2 - 0.1;
        const double s3 = std::sin (a3);
        return s3 * s3 + s3 - 0.1;
    };
    return (double)N_735::sineShaperRestValue() + (raw (u) - raw (0.0));
}

// Every 2^12-th bit pattern of both signs within [-limit, limit], with the edges, the signed zeros and
// the subnormals.
std::vector<float> floatsWithin (float limit)
{
    std::vector<float> values;
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 4093)
    {
        float v;
        const auto b = (uint32_t)bits;
        std::memcpy (&v, &b, sizeof (v));
        if (std::abs (v) <= limit)
            values.push_back (v);
    }
    for (float v : { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e-45f, -1.0e-45f, std::numeric_limits<float>::min(),
                     limit, -limit, std::nextafter (limit, 0.0f), 0.1f, -0.1f })
        values.push_back (v);
    return values;
}

} // namespace

// Near silence the sine shape comes from a polynomial: within the bound the header states of the
// double-precision shape, the resting value exactly for +-0 and subnormals.
TEST (FastPathCells, SineShapeNearSilenceWithinItsBound)
{
    const auto u = floatsWithin (0.125f);
    std::vector<float> y (u.size());
    N_735::shapeBlock (N_735::sine, u.data(), y.data(), (int)u.size());
    const float rest = N_735::sineShaperRestValue();
    double worst = 0.0;
    for (size_t i = 0; i < u.size(); ++i)
    {
        if (std::abs (u[i]) < std::numeric_limits<float>::min())
        {
            ASSERT_EQ (y[i], rest) << u[i];
            continue;
        }
        const double error = std::abs ((double)y[i] - doubleSineShape ((double)u[i]));
        worst = std::max (worst, error);
        ASSERT_LE (error, N_735::nearSilenceBound) << u[i];
    }
    std::printf ("sine shape near silence: worst %.3g of the double-precision shape\n", worst);
}

// A lane's shape hardly depends on the lanes beside it: silence rests exactly and the cubic shape is the
// same whatever its neighbours; a sine lane near silence takes the table's value (within twice the
// near-silence bound of the polynomial's) once a neighbour leaves the polynomial's range.
TEST (FastPathCells, LaneShapesHardlyDependOnTheirNeighbours)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float neighbours[] = { 2.5f, -7.0f, 1.0e30f, inf, -inf, nan, 1.5f, 0.1f, 0.01f };
    const float probes[] = { 0.0f, -0.0f, 1.0e-40f, 0.003f, 0.015625f, -0.1f, 0.125f, 0.2f, -1.9f, 2.0f };
    for (int kind : { (int)N_735::sine, (int)N_735::cubic })
        for (float probe : probes)
        {
            const float alone[4] = { probe, probe, probe, probe };
            float expected[4];
            N_735::shapeBlock (kind, alone, expected, 4);
            for (float neighbour : neighbours)
                for (int lane = 0; lane < 4; ++lane)
                {
                    float group[4] = { neighbour, neighbour, neighbour, neighbour }, shaped[4];
                    group[lane] = probe;
                    N_735::shapeBlock (kind, group, shaped, 4);
                    if (kind == N_735::cubic || std::abs (probe) < std::numeric_limits<float>::min())
                    {
                        ASSERT_EQ (0, std::memcmp (&shaped[lane], &expected[lane], sizeof (float)))
                            << "kind " << kind << ", " << probe << " beside " << neighbour << " in lane "
                            << lane;
                    }
                    else
                    {
                        ASSERT_NEAR (shaped[lane], expected[lane], 2.0 * N_735::nearSilenceBound)
                            << probe << " beside " << neighbour << " in lane " << lane;
                    }
                }
            if (kind == N_735::sine && std::abs (probe) < std::numeric_limits<float>::min())
            {
                ASSERT_EQ (expected[0], N_735::sineShaperRestValue()) << probe;
            }
        }
}

// A fused chain of gains and settled cells gives, bit for bit, what its steps give one after the other
// (processChannels for each cell, a multiply for each gain), over odd and even lengths, chunk edges,
// signed zeros, subnormals, full scale, huge values and values that are not finite.
TEST (FastPathCells, FusedChainMatchesItsStepsInTurn)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    struct StepSetting
    {
        int kind; // -1: a gain
        double amountOrGain;
    };
    const std::vector<std::vector<StepSetting>> chains = {
        { { N_735::cubic, 0.3 } },
        { { N_735::sine, 0.1 } },
        { { N_735::sine, 1.0 } },
        { { N_735::cubic, 0.0 }, { N_735::sine, 0.0 } },
        // Cells at amount 0 after a sine cell (through gains of at most 1, or not).
        { { N_735::sine, 0.1 }, { -1, 0.5 }, { N_735::cubic, 0.0 }, { N_735::cubic, 0.0 }, { -1, 4.0 } },
        { { N_735::sine, 0.0 }, { -1, 2.0 }, { N_735::cubic, 0.0 } },
        { { -1, 0.125 },
          { N_735::cubic, 0.199 },
          { N_735::sine, 0.1 },
          { -1, 0.82 },
          { N_735::cubic, 0.6 },
          { N_735::cubic, 0.0 },
          { -1, 8.0 } },
    };
    for (bool notFinite : { false, true })
        for (size_t c = 0; c < chains.size(); ++c)
        {
            const auto& setting = chains[c];
            // A lone sine cell is also held against its channels one at a time, its tracker one sample a
            // step and its shapes four samples of one channel at a time: apart by the near-silence shape's
            // bound at most, through the trim.
            const bool loneSine = setting.size() == 1 && setting[0].kind == N_735::sine;
            std::vector<std::unique_ptr<N_735>> fused, stepwise, sequential;
            for (const auto& s : setting)
                for (auto* cells : { &fused, &stepwise, &sequential })
                {
                    cells->push_back (N_735::create (&context));
                    auto& cell = *cells->back();
                    cell.prepare (specAt (96000.0));
                    if (s.kind >= 0)
                    {
                        cell.setShaper (s.kind);
                        cell.setCutoff (25.0);
                        cell.setAmount (s.amountOrGain);
                    }
                }
            std::vector<N_735::ChainStep> steps;
            for (size_t s = 0; s < setting.size(); ++s)
                steps.push_back (setting[s].kind >= 0 ? N_735::ChainStep{ fused[s].get(), 1.0 }
                                                      : N_735::ChainStep{ nullptr, setting[s].amountOrGain });

            const int total = 9000;
            const auto left = edgeSignal (0, total, notFinite), right = edgeSignal (1, total, notFinite);
            int position = 0;
            bool settledOnce = false;
            for (int n : { 4799, 1, 31, 32, 33, 64, 513, 2, 3000 })
            {
                n = std::min (n, total - position);
                std::vector<double> a[2] = { { left.begin() + position, left.begin() + position + n },
                                             { right.begin() + position, right.begin() + position + n } };
                std::vector<double> b[2] = { a[0], a[1] }, q[2] = { a[0], a[1] };
                double* bp[2] = { b[0].data(), b[1].data() };
                if (loneSine)
                    for (int ch = 0; ch < 2; ++ch)
                        sequential[0]->processChannel (q[ch].data(), n, ch);

                const bool ran = N_735::processSettledChain (steps.data(), (int)steps.size(), a[0].data(),
                                                             a[1].data(), a[0].data(), a[1].data(), n, false);
                if (!ran)
                {
                    // Still gliding: the caller's own path runs, for both.
                    for (size_t s = 0; s < setting.size(); ++s)
                        if (setting[s].kind >= 0)
                        {
                            double* ap[2] = { a[0].data(), a[1].data() };
                            fused[s]->processChannels (ap, 2, n);
                        }
                        else
                            for (auto& channel : a)
                                for (auto& v : channel)
                                    v *= setting[s].amountOrGain;
                }
                settledOnce = settledOnce || ran;

                for (size_t s = 0; s < setting.size(); ++s)
                    if (setting[s].kind >= 0)
                    {
                        // One cell at a time: its own pair path, or its channels one after the other.
                        if (setting[s].kind == N_735::cubic)
                            for (int ch = 0; ch < 2; ++ch)
                                stepwise[s]->processChannel (bp[ch], n, ch);
                        else
                            stepwise[s]->processChannels (bp, 2, n);
                    }
                    else
                        for (auto& channel : b)
                            for (auto& v : channel)
                                v *= setting[s].amountOrGain;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (a[ch][(size_t)i], b[ch][(size_t)i]))
                            << "chain " << c << ", channel " << ch << ", sample " << position + i << ": "
                            << a[ch][(size_t)i] << " against " << b[ch][(size_t)i];
                if (loneSine)
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                        {
                            if (std::isnan (q[ch][(size_t)i]))
                            {
                                ASSERT_TRUE (std::isnan (a[ch][(size_t)i])) << position + i;
                                continue;
                            }
                            ASSERT_NEAR (a[ch][(size_t)i], q[ch][(size_t)i],
                                         2.0 * N_735::nearSilenceBound * (double)N_735::sineOutputTrim +
                                             1.0e-12 * std::abs (q[ch][(size_t)i]))
                                << "chain " << c << ", channel " << ch << ", sample " << position + i;
                        }
                position += n;
            }
#if defined(__SSE2__)
            // Built with the fused path, the settled blocks took it.
            ASSERT_TRUE (settledOnce) << "chain " << c;
#else
            juce::ignoreUnused (settledOnce);
#endif
        }
}

// The voicing stage and the twin run their settled cells fused over a stereo pair; with a third channel
// they run their stages one after the other. Channels 0 and 1 come out the same either way, bit for bit,
// while the voicing moves (gliding, then settled) and at every oversampling factor.
TEST (FastPathCells, VoicingStagesFusedMatchTheirStagesInTurn)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    for (int factor : { 1, 2, 4 })
    {
        VoicingStage stages[2] = { VoicingStage (&context), VoicingStage (&context) };
        VoicingTwin twins[2] = { VoicingTwin (&context), VoicingTwin (&context) };
        for (int k = 0; k < 2; ++k)
        {
            colour::prepareVoicingStages (specAt (48000.0, 512, 2 + k), -100.0f, 0.0f, stages[k], twins[k]);
            stages[k].setOversamplingFactor (factor);
        }
        auto shaper = N_735::create (&context);
        const int n = 480 * factor;
        int block = 0;
        for (float voicing : { 0.0f, 100.0f, -100.0f, -37.0f, 55.0f })
        {
            for (auto k : { 0, 1 })
                colour::applyVoicing (voicing, stages[k], twins[k], *shaper);
            for (int repeat = 0; repeat < 14; ++repeat, ++block)
            {
                juce::AudioBuffer<double> stereo (2, n), three (3, n);
                for (int ch = 0; ch < 3; ++ch)
                {
                    const auto x = edgeSignal (ch % 2, n, false);
                    for (int i = 0; i < n; ++i)
                    {
                        const double v = x[(size_t)((i + block * 7) % n)];
                        if (ch < 2)
                            stereo.setSample (ch, i, v);
                        three.setSample (ch, i, v);
                    }
                }
                stages[0].process (stereo);
                stages[1].process (three);
                twins[0].process (stereo);
                twins[1].process (three);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE (sameBits (stereo.getSample (ch, i), three.getSample (ch, i)))
                            << "x" << factor << ", voicing " << voicing << ", block " << block << ", channel "
                            << ch << ", sample " << i;
            }
        }
    }
}
