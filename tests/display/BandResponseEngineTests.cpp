/*
 * Checks how the engine turns section settings into eight rows of decibel values over one
 * frequency grid. A rate given to prepare fixes the FFT size and the grid, update then measures
 * the rows whose inputs have changed, and getRow or responseAt read the results, so the calls come
 * in that order. getMeasureCount exposes the work done, which tells a skipped row from one
 * recomputed to the same values. The last test holds the rows against magnitudes taken from a
 * running processor.
 */
#include "DisplayTestSupport.h"

#include "display/BandResponseEngine.h"
#include "processor/Identifiers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
float maxAbs (const std::vector<float>& row)
{
    float m = 0.0f;
    for (auto v : row)
        m = std::max (m, std::abs (v));
    return m;
}
} // namespace

TEST (BandResponseEngine, PreparesFftSizeAndGridByRate)
{
    struct Case
    {
        double rate;
        int fftSize;
    };
    // The FFT size doubles with the rate, so the bin spacing stays between 5 and 6 Hz: 48000 /
    // 8192 and 192000 / 32768 are both about 5.86 Hz, 44100 / 8192 is about 5.38 Hz.
    for (const auto& c : { Case{ 44100.0, 8192 }, Case{ 48000.0, 8192 }, Case{ 88200.0, 16384 },
                           Case{ 96000.0, 16384 }, Case{ 176400.0, 32768 }, Case{ 192000.0, 32768 } })
    {
        BandResponseEngine engine;
        engine.prepare (c.rate);
        EXPECT_TRUE (engine.isPrepared());
        EXPECT_EQ (engine.getFftSize(), c.fftSize) << c.rate;
        const auto& grid = engine.getFrequencyGrid();
        ASSERT_EQ (grid.size(), 256u);
        EXPECT_NEAR (grid.front(), 10.0f, 1.0e-3f);
        EXPECT_NEAR (grid.back(), c.rate / 2.0, c.rate * 1.0e-6) << c.rate;
        for (size_t i = 1; i < grid.size(); ++i)
            ASSERT_GT (grid[i], grid[i - 1]);
    }
}

TEST (BandResponseEngine, IgnoresRatesThatAreNotPositiveAndFinite)
{
    BandResponseEngine engine;
    EXPECT_FALSE (engine.update (BandResponseParams{})); // unprepared: nothing to compute
    for (auto bad :
         { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        engine.prepare (bad);
        EXPECT_FALSE (engine.isPrepared()) << bad;
    }
    engine.prepare (48000.0);
    engine.update (BandResponseParams{});
    const auto count = engine.getMeasureCount();
    // A rejected rate must leave a prepared engine as it was: same sample rate, same valid rows,
    // and no new measurement for unchanged parameters.
    engine.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (engine.getSampleRate(), 48000.0);
    EXPECT_TRUE (engine.isRowValid (0)); // nothing was marked stale
    EXPECT_FALSE (engine.update (BandResponseParams{}));
    EXPECT_EQ (engine.getMeasureCount(), count);
}

TEST (BandResponseEngine, DefaultSectionsAreFlatAndOffPositionsExactlyZero)
{
    BandResponseEngine engine;
    engine.prepare (44100.0);
    ASSERT_TRUE (engine.update (BandResponseParams{}));
    // Measured rows carry a small numerical error, hence 0.02 dB. The two filter rows are not
    // measured at their off positions, so they can be compared with exact zero.
    for (int row = 0; row < numBandRows; ++row)
        EXPECT_LT (maxAbs (engine.getRow (row)), 0.02f) << row;
    for (auto v : engine.getRow (highPassRow))
        ASSERT_EQ (v, 0.0f);
    for (auto v : engine.getRow (lowPassRow))
        ASSERT_EQ (v, 0.0f);

    BandResponseParams hp;
    hp.hpPosition = 12;
    engine.update (hp);
    EXPECT_NEAR (engine.responseAt (highPassRow, 10.0f), -60.0f, 25.0f);
    EXPECT_LT (engine.responseAt (highPassRow, 100.0f), -6.0f);
    EXPECT_NEAR (engine.responseAt (highPassRow, 5000.0f), 0.0f, 0.1f);
}

TEST (BandResponseEngine, RecomputesOnlyTheRowsWhoseInputsChanged)
{
    BandResponseEngine engine;
    engine.prepare (48000.0);
    BandResponseParams params;
    // Gains are non-zero so that later changes show. A band at 0 dB is flat whatever its shape,
    // and so is a shelf at any frequency, so the LMB shape and HS frequency cases could otherwise
    // find rows that look the same.
    params.bandGain = { 3.0f, 3.0f, 3.0f, 3.0f };
    params.hsGain = 0.5f;
    ASSERT_TRUE (engine.update (params));
    EXPECT_EQ (engine.getMeasureCount(), 6); // the two filter rows at their off positions are not measured

    EXPECT_FALSE (engine.update (params));
    EXPECT_EQ (engine.getMeasureCount(), 6);

    struct Change
    {
        const char* what;
        void (*apply) (BandResponseParams&);
        int row;
    };
    const Change changes[]{
        { "LS gain", [] (BandResponseParams& p) { p.lsGain = 0.5f; }, lowShelfRow },
        { "HS frequency", [] (BandResponseParams& p) { p.hsFrequency = 5000.0f; }, highShelfRow },
        { "LMB shape", [] (BandResponseParams& p) { p.bandShape[1] = 0; }, lmbRow },
        { "HB gain", [] (BandResponseParams& p) { p.bandGain[3] = 4.0f; }, hbRow },
        { "HP position", [] (BandResponseParams& p) { p.hpPosition = 3; }, highPassRow },
        { "LP position", [] (BandResponseParams& p) { p.lpPosition = 2; }, lowPassRow },
    };
    // The changes pile up in the same params and engine, so each pass differs from the previous
    // one in a single field and must cost exactly one measurement. The rows are copied before the
    // update to compare against.
    for (const auto& change : changes)
    {
        auto before = std::vector<std::vector<float>>();
        for (int r = 0; r < numBandRows; ++r)
            before.push_back (engine.getRow (r));
        const auto count = engine.getMeasureCount();
        change.apply (params);
        EXPECT_TRUE (engine.update (params)) << change.what;
        EXPECT_EQ (engine.getMeasureCount(), count + 1) << change.what;
        for (int r = 0; r < numBandRows; ++r)
            if (r != change.row)
            {
                EXPECT_EQ (engine.getRow (r), before[(size_t)r]) << change.what << " row " << r;
            }
        EXPECT_NE (engine.getRow (change.row), before[(size_t)change.row]) << change.what;
    }
}

TEST (BandResponseEngine, ClampsMeasuredFrequenciesToFiveHertzAndTheTopOfTheBand)
{
    struct Case
    {
        float asked, measured;
    };
    // 1 Hz is measured as 5 Hz, and at 48 kHz 30000 Hz is measured as 22560 Hz, which is 0.47 of
    // the rate. Both engines should then do identical work, so the rows are compared for exact
    // equality.
    for (const auto& c : { Case{ 1.0f, 5.0f }, Case{ 30000.0f, 22560.0f } })
    {
        BandResponseEngine a, b;
        a.prepare (48000.0);
        b.prepare (48000.0);
        BandResponseParams pa, pb;
        pa.bandFrequency[2] = c.asked;
        pb.bandFrequency[2] = c.measured;
        // A large gain makes the row depend on the frequency; at 0 dB both rows would be flat and
        // the comparison would prove nothing.
        pa.bandGain[2] = pb.bandGain[2] = 9.0f;
        a.update (pa);
        b.update (pb);
        EXPECT_EQ (a.getRow (hmbRow), b.getRow (hmbRow)) << c.asked;
    }
}

TEST (BandResponseEngine, ResponseAtReadsTheGridClampedAtBothEnds)
{
    BandResponseEngine engine;
    engine.prepare (48000.0);
    BandResponseParams params;
    params.hsGain = 1.0f;
    params.hsFrequency = 500.0f;
    params.lsGain = -0.25f;
    params.lsFrequency = 2000.0f;
    engine.update (params);
    const auto& hs = engine.getRow (highShelfRow);
    // At 48 kHz the grid runs from 10 Hz to 24 kHz, so 0 Hz and 96 kHz fall outside it and take
    // the end values.
    EXPECT_FLOAT_EQ (engine.responseAt (highShelfRow, 0.0f), hs.front());
    EXPECT_FLOAT_EQ (engine.responseAt (highShelfRow, 96000.0f), hs.back());
    // Far from its corner a shelf has reached its full gain: 20 kHz is well above the 500 Hz high
    // shelf, and 12 Hz well below the 2 kHz low shelf.
    EXPECT_NEAR (engine.responseAt (highShelfRow, 20000.0f), shelfGainToDb (1.0f), 0.2f);
    EXPECT_NEAR (engine.responseAt (lowShelfRow, 12.0f), shelfGainToDb (-0.25f), 0.2f);
    // Rows are numbered 0 to 7, so -1 and 8 are the nearest invalid indices and read as 0 dB.
    EXPECT_EQ (engine.responseAt (-1, 1000.0f), 0.0f);
    EXPECT_EQ (engine.responseAt (8, 1000.0f), 0.0f);
}

TEST (BandResponseEngine, ShelfGainConversions)
{
    struct Case
    {
        float x, db;
    };
    // The pairs fit 20 * log10 (1 + 2x): x = 1 gives a level of 3, or 9.54 dB, and x = -0.25 gives
    // 0.5, or -6.02 dB. At x = -0.5 the level is 0, which the floor of 0.001 turns into -60 dB.
    for (const auto& c :
         { Case{ -0.5f, -60.0f }, Case{ 0.0f, 0.0f }, Case{ 1.0f, 9.5424f }, Case{ -0.25f, -6.0206f } })
    {
        EXPECT_NEAR (shelfGainToDb (c.x), c.db, 1.0e-3f) << c.x;
        // Because of the floor, -0.5 and -3.0 both give -60 dB, so the way back is only checked
        // above it, where the mapping is one to one.
        if (c.x > -0.5f)
        {
            EXPECT_NEAR (dbToShelfGain (c.db), c.x, 1.0e-5f) << c.db;
        }
    }
    EXPECT_EQ (dbToShelfGain (-100.0f), -0.5f);
    EXPECT_EQ (shelfGainToDb (-3.0f), -60.0f); // floored at a level of 0.001
}

TEST (BandResponseEngine, MeasuringAllocatesNothing)
{
    BandResponseEngine engine;
    engine.prepare (48000.0);
    BandResponseParams params;
    engine.update (params);
    for (int i = 0; i < 4; ++i)
    {
        params.bandGain[(size_t)i] = 6.0f;
        params.bandShape[(size_t)i] = i % 3;
    }
    params.hpPosition = 4;
    params.lpPosition = 3;
    params.lsGain = 0.3f;
    params.hsGain = -0.2f;
    // Each of the eight rows has a changed input by now, and both filters have left their off
    // positions, so the watched update does the full amount of work. Preparation and the first
    // update lie outside the watch.
    testsupport::ScopedActivityWatch watch;
    EXPECT_TRUE (engine.update (params));
    EXPECT_EQ (watch.counts().allocations, 0);
}

// Each row is the ratio of two measurements of the prepared processor's curve engine that differ only
// in that section.
TEST (BandResponseEngine, RowsMatchTheCurveEngineMeasuredWithAndWithoutTheSection)
{
    // The on and off lists name the same ids and differ only in the value that makes the section
    // neutral: gain 0 for bands and shelves, position 0 for HP, position 8 for LP.
    struct Case
    {
        const char* what;
        int row;
        std::vector<std::pair<juce::String, float>> on;  // the section set
        std::vector<std::pair<juce::String, float>> off; // the same section neutral
        void (*params) (BandResponseParams&);
    };
    const std::vector<Case> cases{
        { "LB +8 dB Peak at 120 Hz",
          lbRow,
          { { ids::lbFreq, 120.0f }, { ids::lbGain, 8.0f }, { ids::lbType, 2.0f } },
          { { ids::lbFreq, 120.0f }, { ids::lbGain, 0.0f }, { ids::lbType, 2.0f } },
          [] (BandResponseParams& p) { p.bandFrequency[0] = 120.0f, p.bandGain[0] = 8.0f; } },
        { "LMB -6 dB Punchx1 at 400 Hz",
          lmbRow,
          { { ids::lmbFreq, 400.0f }, { ids::lmbGain, -6.0f }, { ids::lmbType, 0.0f } },
          { { ids::lmbFreq, 400.0f }, { ids::lmbGain, 0.0f }, { ids::lmbType, 0.0f } },
          [] (BandResponseParams& p)
          { p.bandFrequency[1] = 400.0f, p.bandGain[1] = -6.0f, p.bandShape[1] = 0; } },
        { "HMB +10 dB Punchx2 at 3 kHz",
          hmbRow,
          { { ids::hmbFreq, 3000.0f }, { ids::hmbGain, 10.0f }, { ids::hmbType, 1.0f } },
          { { ids::hmbFreq, 3000.0f }, { ids::hmbGain, 0.0f }, { ids::hmbType, 1.0f } },
          [] (BandResponseParams& p)
          { p.bandFrequency[2] = 3000.0f, p.bandGain[2] = 10.0f, p.bandShape[2] = 1; } },
        { "HB +5 dB Peak at 9 kHz",
          hbRow,
          { { ids::hbFreq, 9000.0f }, { ids::hbGain, 5.0f }, { ids::hbType, 2.0f } },
          { { ids::hbFreq, 9000.0f }, { ids::hbGain, 0.0f }, { ids::hbType, 2.0f } },
          [] (BandResponseParams& p) { p.bandFrequency[3] = 9000.0f, p.bandGain[3] = 5.0f; } },
        { "HP position 8",
          highPassRow,
          { { ids::hpActive, 1.0f }, { ids::hpFreq, 8.0f } },
          { { ids::hpActive, 1.0f }, { ids::hpFreq, 0.0f } },
          [] (BandResponseParams& p) { p.hpPosition = 8; } },
        { "LP position 2",
          lowPassRow,
          { { ids::lpActive, 1.0f }, { ids::lpFreq, 2.0f } },
          { { ids::lpActive, 1.0f }, { ids::lpFreq, 8.0f } },
          [] (BandResponseParams& p) { p.lpPosition = 2; } },
        { "LS +0.6 at 200 Hz",
          lowShelfRow,
          { { ids::lsActive, 1.0f }, { ids::lsFreq, 200.0f }, { ids::lsGain, 0.6f } },
          { { ids::lsActive, 1.0f }, { ids::lsFreq, 200.0f }, { ids::lsGain, 0.0f } },
          [] (BandResponseParams& p) { p.lsFrequency = 200.0f, p.lsGain = 0.6f; } },
        { "HS -0.3 at 6 kHz",
          highShelfRow,
          { { ids::hsActive, 1.0f }, { ids::hsFreq, 6000.0f }, { ids::hsGain, -0.3f } },
          { { ids::hsActive, 1.0f }, { ids::hsFreq, 6000.0f }, { ids::hsGain, 0.0f } },
          [] (BandResponseParams& p) { p.hsFrequency = 6000.0f, p.hsGain = -0.3f; } },
    };

    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        testsupport::TestHost host;
        host.prepare (rate, 512);
        // The lambda returns by value, so the magnitudes are copied while irLock is still held.
        // settleCurve comes first because the curve has to reflect the new parameters before it is
        // read.
        auto measure = [&] (const std::vector<std::pair<juce::String, float>>& values)
        {
            for (const auto& [id, v] : values)
                host.setParameter (id, v);
            host.settleCurve();
            const juce::ScopedLock lock (host.processor().irLock);
            return host.processor().irProcessor.getMagnitudes();
        };
        const auto with = measure (c.on);
        const auto without = measure (c.off);
        ASSERT_EQ (with.size(), 4096u);

        BandResponseEngine engine;
        engine.prepare (rate);
        BandResponseParams params;
        c.params (params);
        engine.update (params);

        const auto& grid = engine.getFrequencyGrid();
        for (size_t j = 0; j < grid.size(); ++j)
        {
            const auto f = (double)grid[j];
            // Keeps the comparison to 30 Hz to 20 kHz; the highest bin reached is 3413, inside the
            // 4096 magnitudes.
            if (f < 30.0 || f > 20000.0)
                continue;
            // The magnitudes are about 5.86 Hz apart, while the grid has its own spacing. The grid
            // frequency is rounded to a bin and the engine is asked at that bin's frequency, so
            // both sides refer to the same point: 30 Hz gives 5.12, bin 5, 29.3 Hz.
            const auto bin = (int)std::round (f * 8192.0 / rate);
            // The magnitudes are linear, so dividing them removes what both measurements share and
            // leaves the section's own gain.
            const auto ratioDb = 20.0 * std::log10 (with[(size_t)bin] / without[(size_t)bin]);
            const auto atBin = engine.responseAt (c.row, (float)(bin * rate / 8192.0));
            ASSERT_NEAR (atBin, ratioDb, 0.35) << c.what << " at " << f << " Hz";
        }
    }
}
