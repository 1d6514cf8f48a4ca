/*
 * Checks the random drift model that feeds the filters with small deviations, redrawn on different
 * clocks. Band gains and jitter are drawn on every update call, the input transformer is timed by
 * counted samples, and the resonances and the DC high-pass by a millisecond clock that the tests
 * move by hand. The tests fill one inputs struct, call update repeatedly and read the draws,
 * looking at ranges, resolution, periods and clock wrap. A steady engine must report no deviation
 * and still use up the same random sequence as a live one.
 */
#include "DriftTestSupport.h"

#include "dsp/AnalogDrift.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
using drifttest::fakeNowMs;

class DriftModel : public drifttest::SeededDriftTest<517, 50000>
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so the base has to be called explicitly to set up
        // the seed and the fake clock.
        SeededDriftTest::SetUp();
        inputs.sampleRate = 48000.0;
        inputs.numSamples = 16;
    }

    AnalogDriftInputs inputs;
};

// True when x is a whole multiple of step (the draws' resolution), allowing for single-precision
// storage of up to 10^4 steps.
bool onGrid (double x, double step)
{
    const auto k = x / step;
    // Single precision is off by at most about 6e-8 of a value. At 10^4 steps that is 0.0006 of a
    // step, well inside the 0.002 allowed.
    return std::abs (k - std::round (k)) < 2.0e-3;
}
} // namespace

TEST_F (DriftModel, BandGainDeviationsStayWithinTheToleranceOfTheirGainRange)
{
    struct Case
    {
        int band;
        float gainDb;
        double tolerancePercent;
    };
    // Tolerances are in percent and the ranges depend on the band. A range's lower edge belongs to
    // it: 2.99 dB still has 0.1 percent and 3.0 dB has 0.15. The sign matters too, as band 3 has
    // 0.63 at -12 dB and 8 at +12. NaN fails every comparison, so it ends up with the gains
    // outside all ranges.
    const Case cases[] = {
        { 0, 2.99f, 0.1 },
        { 0, 3.0f, 0.15 },
        { 0, 12.0f, 0.35 },
        { 1, -12.0f, 0.25 },
        { 1, 6.0f, 0.35 },
        { 2, 10.0f, 0.5 },
        { 2, 11.0f, 0.65 },
        { 3, -12.0f, 0.63 },
        { 3, 3.5f, 2.0 },
        { 3, 12.0f, 8.0 },
        { 3, 100.0f, 30.0 }, // outside every range
        { 3, std::numeric_limits<float>::quiet_NaN(), 30.0 },
    };

    for (const auto& c : cases)
    {
        AnalogDrift model;
        inputs.bandGainDb = { 0.0f, 0.0f, 0.0f, 0.0f };
        inputs.bandGainDb[(size_t)c.band] = c.gainDb;

        // For 12 dB on band 0 the limit is 0.0035 and the grid step checked below 3.5e-7, which
        // makes 10^4 steps across the range.
        const auto limit = c.tolerancePercent / 100.0;
        double largest = 0.0;
        int sidesDiffer = 0;
        for (int i = 0; i < 3000; ++i)
        {
            const auto& band = model.update (inputs).bands[(size_t)c.band];
            for (auto d : { band.gainDriftLeft, band.gainDriftRight })
            {
                ASSERT_GE (d, 0.0f) << "band " << c.band << " gain " << c.gainDb;
                // The small factor leaves room for rounding the draw to float; the limit itself is
                // excluded.
                ASSERT_LT ((double)d, limit * (1.0 + 1.0e-6)) << "band " << c.band << " gain " << c.gainDb;
                ASSERT_TRUE (onGrid (d, c.tolerancePercent / 1.0e6)) << d;
                largest = std::max (largest, (double)d);
            }
            sidesDiffer += band.gainDriftLeft != band.gainDriftRight;
        }
        // The whole range is used, and each side gets its own draw.
        EXPECT_GT (largest, 0.99 * limit) << "band " << c.band << " gain " << c.gainDb;
        // With 10^4 possible values a chance tie between the sides is rare, so 2900 of 3000 leaves
        // ample room. A draw shared by both sides would give 0.
        EXPECT_GT (sidesDiffer, 2900);
    }
}

TEST_F (DriftModel, BandPeriodsAndJitter)
{
    AnalogDrift model;
    double largestJitter = 0.0;
    for (int i = 0; i < 3000; ++i)
    {
        const auto& draws = model.update (inputs);
        for (size_t b = 0; b < 4; ++b)
        {
            EXPECT_EQ (draws.bands[b].driftPeriodMs, (std::array<float, 4>{ 39.0f, 22.0f, 16.0f, 7.0f })[b]);
            ASSERT_GE (draws.bands[b].driftJitter, 0.0f);
            ASSERT_LT (draws.bands[b].driftJitter, 0.0015f);
            largestJitter = std::max (largestJitter, (double)draws.bands[b].driftJitter);
        }
    }
    // The 3000 calls give 12000 jitter draws, enough to come close to the upper limit of 0.0015.
    EXPECT_GT (largestJitter, 0.0014);
}

TEST_F (DriftModel, InputTransformerRedrawsEvery160msOfAudio)
{
    AnalogDrift model;
    model.prepare();

    // 16-sample chain calls at 48 kHz: 160 ms is 480 calls, plus at most 0.01 percent.
    std::vector<int> drawCalls;
    for (int call = 0; call < 480 * 20; ++call)
        if (model.update (inputs).inputTransformerRedrawn)
            drawCalls.push_back (call);

    ASSERT_FALSE (drawCalls.empty());
    EXPECT_EQ (drawCalls.front(), 0); // prepare makes the first call draw at once
    for (size_t i = 1; i < drawCalls.size(); ++i)
    {
        const auto gap = drawCalls[i] - drawCalls[i - 1];
        // 160 ms are 7680 samples, and the extra 0.01 percent is less than one sample. That can
        // still push the end of the period past a block edge, which costs one more call.
        EXPECT_TRUE (gap == 480 || gap == 481) << gap;
    }
}

TEST_F (DriftModel, InputTransformerTargetsFollowTremorGain)
{
    struct Case
    {
        float tremor;
        double drift, frequency, depth;
    };
    // The constants are widened from float, because the double literals could differ by more than
    // the 1e-9 allowed below.
    const double low = (double)7.83f, span = (double)15.57f;
    const double mid = span * 0.5 + low;
    // Depth opens along a smoothstep from 15 to 18 Hz, scaled by the tremor value. The middle case
    // lies at 15.615 Hz, so u is 0.205, the curve gives about 0.109, and half of that is 0.054 dB.
    const double u = (mid - 15.0) / 3.0;
    const Case cases[] = {
        { 0.0f, 0.0, low, 0.0 },
        { 0.0f, 0.05, low * 1.05, 0.0 },
        { 0.5f, 0.0, mid, u * u * (3.0 - 2.0 * u) * 0.5 },
        { 1.0f, 0.0, span + low, 1.0 }, // about 23.4 Hz, depth fully open
        { 1.0f, 0.0518, (span + low) * 1.0518, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto t = inputTransformerTargets (c.tremor, c.drift);
        EXPECT_NEAR (t.frequencyHz, c.frequency, 1.0e-9) << c.tremor;
        EXPECT_DOUBLE_EQ (t.offsetDb, (double)c.tremor);
        EXPECT_NEAR (t.depthDb, c.depth, 1.0e-12) << c.tremor;
        EXPECT_DOUBLE_EQ (t.amount, (double)c.tremor);
    }

    // A drawn drift stays below 5.18 percent.
    AnalogDrift model;
    inputs.tremorGain = 1.0f;
    for (int i = 0; i < 200; ++i)
    {
        // prepare makes the next update draw at once, so the loop gets 200 draws without waiting
        // out the period.
        model.prepare();
        const auto& it = model.update (inputs).inputTransformer;
        ASSERT_GE (it.frequencyHz, span + low);
        ASSERT_LT (it.frequencyHz, (span + low) * 1.0518);
    }
}

TEST_F (DriftModel, ResonanceAndDcPeriodsFollowTheWallClock)
{
    AnalogDrift model;
    inputs.highPassPosition = 1;
    inputs.lowPassPosition = 0;

    std::vector<uint32_t> hp, lp, dc;
    // The clock moves by 1 ms after each update, so the recorded times are the first whole
    // millisecond at which a period has passed.
    for (int ms = 0; ms < 5000; ++ms)
    {
        const auto& d = model.update (inputs);
        if (d.highPassRedrawn)
            hp.push_back (fakeNowMs);
        if (d.lowPassRedrawn)
            lp.push_back (fakeNowMs);
        if (d.dcHighPassRedrawn)
            dc.push_back (fakeNowMs);

        if (d.highPassRedrawn)
        {
            EXPECT_GE (d.highPassQDeviation, 0.0);
            EXPECT_LT (d.highPassQDeviation, 0.0199);
        }
        if (d.dcHighPassRedrawn)
        {
            EXPECT_GE (d.dcHighPassFrequencyHz, 4.92);
            EXPECT_LT (d.dcHighPassFrequencyHz, 4.92 * 1.00003);
        }
        ++fakeNowMs;
    }

    // The first call draws all three (the times start at 0).
    ASSERT_FALSE (hp.empty());
    EXPECT_EQ (hp.front(), 50000u);
    EXPECT_EQ (lp.front(), 50000u);
    EXPECT_EQ (dc.front(), 50000u);

    // 90 ms plus below 0.15 percent, on a 1 ms clock: 90 or 91 ms; 30.368 ms: 31 ms.
    for (auto* times : { &hp, &lp })
        for (size_t i = 1; i < times->size(); ++i)
        {
            const auto gap = (*times)[i] - (*times)[i - 1];
            EXPECT_TRUE (gap == 90 || gap == 91) << gap;
        }
    // Unlike the resonances, this period gives one gap: 30.368 ms is first reached on the 31st
    // tick.
    for (size_t i = 1; i < dc.size(); ++i)
        EXPECT_EQ (dc[i] - dc[i - 1], 31u);
}

TEST_F (DriftModel, FirstCallDrawsTheWallClockValuesEvenJustAfterTheCounterStarts)
{
    AnalogDrift model;
    fakeNowMs = 10; // fewer milliseconds than any period since the counter started (or wrapped)
    // A plain check of the time since 0 would find 10 ms and draw nothing, leaving the filters
    // without drawn values. The first call therefore has to draw whatever the clock says.
    const auto& first = model.update (inputs);
    EXPECT_TRUE (first.highPassRedrawn);
    EXPECT_TRUE (first.lowPassRedrawn);
    EXPECT_TRUE (first.dcHighPassRedrawn);

    fakeNowMs = 11;
    const auto& next = model.update (inputs);
    EXPECT_FALSE (next.highPassRedrawn);
    EXPECT_FALSE (next.lowPassRedrawn);
    EXPECT_FALSE (next.dcHighPassRedrawn);

    fakeNowMs = 10 + 31;
    EXPECT_TRUE (model.update (inputs).dcHighPassRedrawn);
}

TEST_F (DriftModel, ClockWrapAroundKeepsTheWallClockPeriods)
{
    AnalogDrift model;
    // The counter wraps to 0 after 41 ticks. Elapsed time must come from unsigned subtraction,
    // which stays right across the wrap.
    fakeNowMs = 0xffffffffu - 40;
    int dcDraws = 0;
    for (int ms = 0; ms < 310; ++ms)
    {
        dcDraws += model.update (inputs).dcHighPassRedrawn;
        ++fakeNowMs;
    }
    // Draws fall at 0, 31 and so on up to 279 ms, which makes ten; the next would be at 310, just
    // after the loop.
    EXPECT_EQ (dcDraws, 10);
}

TEST_F (DriftModel, ResonanceToleranceFollowsTheFilterPosition)
{
    // HP "OFF" carries no tolerance; LP position 4 carries 1.55 percent.
    AnalogDrift model;
    inputs.highPassPosition = 0;
    inputs.lowPassPosition = 4;
    double largestLp = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        // 100 ms is longer than the longest resonance period of about 90.1 ms, so both filters
        // redraw on every call.
        fakeNowMs += 100;
        const auto& d = model.update (inputs);
        ASSERT_TRUE (d.highPassRedrawn && d.lowPassRedrawn);
        EXPECT_EQ (d.highPassQDeviation, 0.0);
        ASSERT_LT (d.lowPassQDeviation, 0.0155);
        largestLp = std::max (largestLp, d.lowPassQDeviation);
    }
    EXPECT_GT (largestLp, 0.015);
}

TEST_F (DriftModel, SteadyEngineStoresZeroButDrawsTheSameSequence)
{
    AnalogDrift live;
    AnalogDrift steady (true);
    live.prepare();
    steady.prepare();
    inputs.bandGainDb = { 12.0f, 12.0f, 12.0f, 12.0f };
    inputs.tremorGain = 0.75f;
    inputs.highPassPosition = 3;
    inputs.lowPassPosition = 2;

    // 400 calls of 16 samples stay inside one input-transformer period, whose timing differs between a
    // live and a steady engine.
    std::vector<float> liveJitter, steadyJitter;
    // Seeding comes after both prepare calls, right before the run, so both engines start from the
    // same random state.
    drift::seedThisThread (99);
    for (int i = 0; i < 400; ++i)
    {
        const auto& d = live.update (inputs);
        liveJitter.push_back (d.bands[0].driftJitter);
        fakeNowMs += 7;
    }
    // The clock goes back to its starting value, so the wall-clock redraws fall on the same calls
    // in both runs. Otherwise the two would take their random numbers in a different order.
    fakeNowMs = 50000;
    drift::seedThisThread (99);
    std::set<double> frequencies;
    for (int i = 0; i < 400; ++i)
    {
        const auto& d = steady.update (inputs);
        steadyJitter.push_back (d.bands[0].driftJitter);
        for (const auto& band : d.bands)
        {
            ASSERT_EQ (band.gainDriftLeft, 0.0f);
            ASSERT_EQ (band.gainDriftRight, 0.0f);
        }
        ASSERT_EQ (d.highPassQDeviation, 0.0);
        ASSERT_EQ (d.lowPassQDeviation, 0.0);
        ASSERT_EQ (d.dcHighPassFrequencyHz, 4.92);
        if (d.inputTransformerRedrawn)
            frequencies.insert (d.inputTransformer.frequencyHz);
        fakeNowMs += 7;
    }

    // The jitter is drawn and kept in both engines, so the random sequence matches draw for draw.
    EXPECT_EQ (liveJitter, steadyJitter);
    // 400 calls are 6400 samples, fewer than the 7680 of one period, so the transformer draws
    // once, on the first call.
    ASSERT_EQ (frequencies.size(), 1u);
    EXPECT_EQ (*frequencies.begin(), inputTransformerTargets (0.75f, 0.0).frequencyHz);
}
