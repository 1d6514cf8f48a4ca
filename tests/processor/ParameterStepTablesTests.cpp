/*
 * Pins the step tables and the lookups that read them, so that an edited entry or a changed
 * comparison fails here. Labels, actual values and shapes are parallel arrays addressed by one
 * position, which makes equal sizes and rising order the ground the other checks stand on. The
 * drift tests then go from a band and a gain to a tolerance, first through the real tables and
 * then with small hand-made ones that isolate the bounds and mismatched lengths.
 */
#include "processor/ParameterTexts.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Compares neighbours strictly, so a repeated value fails as well as a falling one. A table with
// fewer than two entries passes without a check; the sizes are pinned separately.
void expectStrictlyRising (const juce::Array<float>& table, const char* name)
{
    for (int i = 1; i < table.size(); ++i)
        EXPECT_LT (table[i - 1], table[i]) << name << " at " << i;
}
} // namespace

TEST (ParameterStepTables, SizesMatchPerTableFamily)
{
    const int bandSizes[]{ 14, 14, 10, 9 };
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (bandStepLabelHz (b).size(), bandSizes[b]) << b;
        EXPECT_EQ (bandStepHz (b).size(), bandSizes[b]) << b;
        // The ranges are a flat list of low and high bounds, two for each amount.
        EXPECT_EQ (bandDriftGainRanges (b).size(), 2 * bandDriftAmounts (b).size()) << b;
    }

    EXPECT_EQ (hpfStepLabels.size(), 13);
    EXPECT_EQ (hpfStepHz.size(), 13);
    EXPECT_EQ (hpfStepQ.size(), 13);
    EXPECT_EQ (hpfStepQDrift.size(), 13);
    EXPECT_EQ (lpfStepLabels.size(), 9);
    EXPECT_EQ (lpfStepHz.size(), 9);
    EXPECT_EQ (lpfStepQ.size(), 9);
    EXPECT_EQ (lpfStepQDrift.size(), 9);
}

TEST (ParameterStepTables, StepsRiseAndNominalPositionsMapBackOneToOne)
{
    const char* names[]{ "LB", "LMB", "HMB", "HB" };
    // Nominal labels must lie inside the band's frequency parameter range, since the stepped knob
    // writes them into it.
    const float rangeMin[]{ 20.0f, 70.0f, 800.0f, 2500.0f };
    const float rangeMax[]{ 420.0f, 1000.0f, 11500.0f, 18500.0f };

    for (int b = 0; b < 4; ++b)
    {
        const auto& labels = bandStepLabelHz (b);
        expectStrictlyRising (labels, names[b]);
        expectStrictlyRising (bandStepHz (b), names[b]);

        for (int i = 0; i < labels.size(); ++i)
        {
            EXPECT_GE (labels[i], rangeMin[b]) << names[b] << " " << i;
            EXPECT_LE (labels[i], rangeMax[b]) << names[b] << " " << i;
            // Widening a float to double is exact, so the label's distance to itself is zero, and
            // the strict rise checked above rules out a second entry at the same distance.
            EXPECT_EQ (nearestTableIndex (labels, (double)labels[i]), i) << names[b];
        }
    }

    expectStrictlyRising (hpfStepHz, "hpfStepHz");
    expectStrictlyRising (lpfStepHz, "lpfStepHz");
}

TEST (ParameterStepTables, PositionsStandForTheirActualValues)
{
    EXPECT_EQ (lbStepLabelHz[7], 100.0f);
    EXPECT_EQ (lbStepHz[7], 99.0f);
    EXPECT_EQ (hmbStepLabelHz[3], 2000.0f);
    EXPECT_EQ (hmbStepHz[3], 1956.528f);
    EXPECT_EQ (hbStepLabelHz[8], 18000.0f);
    EXPECT_EQ (hbStepHz[8], 18500.0f);
    EXPECT_EQ ((double)lbStepHz[0], (double)21.213f); // held as the nearest 32-bit float
    // The table holds the float nearest to 21.213. Widening keeps that rounding error, so the
    // double literal differs.
    EXPECT_NE ((double)lbStepHz[0], 21.213);

    // The "OFF" positions still carry a shape and a tolerance.
    EXPECT_EQ (hpfStepLabels[0], "OFF");
    EXPECT_EQ (hpfStepHz[0], 0.0f);
    EXPECT_EQ (hpfStepQ[0], 0.707f);
    EXPECT_EQ (hpfStepQDrift[0], 0.0f);
    EXPECT_EQ (lpfStepLabels[8], "OFF");
    EXPECT_EQ (lpfStepHz[8], 20000.0f);
    EXPECT_EQ (lpfStepQ[8], 0.707f);
    EXPECT_EQ (lpfStepQDrift[8], 0.99f);
}

TEST (ParameterStepTables, DriftAmountByGain)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int band;
        float gainDb, expected;
    };
    // A lower bound belongs to its range and an upper bound does not: in band 0, 2.99 gives 0.1
    // while 3.0 already gives 0.15. At the outer ends, -100 still matches but 100 does not. NaN
    // fails each comparison and so reaches the fallback.
    const Case cases[]{
        { 0, 3.0f, 0.15f },
        { 0, 2.99f, 0.1f },
        { 0, -12.0f, 0.1f },
        { 0, 9.0f, 0.35f },
        { 0, 12.0f, 0.35f },
        { 1, 5.99f, 0.25f },
        { 1, 6.0f, 0.35f },
        { 1, 9.0f, 0.4f },
        { 2, 8.99f, 0.4f },
        { 2, 10.99f, 0.5f },
        { 2, 11.0f, 0.65f },
        { 3, -12.0f, 0.63f },
        { 3, 3.5f, 2.0f },
        { 3, 4.0f, 4.5f },
        { 3, 7.0f, 4.8f },
        { 3, 9.5f, 6.0f },
        { 3, 10.0f, 7.0f },
        { 3, 11.0f, 8.0f },
        { 3, -100.0f, 0.63f },
        // Outside every range, or not a number: the fixed fallback.
        { 3, 100.0f, 30.0f },
        { 3, 250.0f, 30.0f },
        { 3, -100.5f, 30.0f },
        { 3, nan, 30.0f },
        { 0, nan, 30.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (driftAmountForBand (c.band, c.gainDb), c.expected)
            << "band " << c.band << " gain " << c.gainDb;

    EXPECT_EQ (driftAmountForBand (0, 5.0f), driftAmountForGain (lbDriftGainRanges, lbDriftAmounts, 5.0f));
}

TEST (ParameterStepTables, DriftLookupCountsTheTolerances)
{
    // Three pairs, read as 0 to 1, 1 to 2 and 2 to 3. A gain of 1.5 lies in the second pair, so
    // with a single tolerance it ends at the fallback.
    const juce::Array<float> ranges{ 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f };
    // Fewer tolerances than pairs: the extra pairs are never looked at.
    EXPECT_EQ (driftAmountForGain (ranges, { 5.0f }, 0.5f), 5.0f);
    EXPECT_EQ (driftAmountForGain (ranges, { 5.0f }, 1.5f), driftAmountOutsideRanges);
    // More tolerances than pairs: a tolerance without its pair matches nothing.
    EXPECT_EQ (driftAmountForGain ({ 0.0f, 1.0f }, { 5.0f, 6.0f }, 1.5f), driftAmountOutsideRanges);
    EXPECT_EQ (driftAmountForGain ({}, {}, 0.0f), driftAmountOutsideRanges);
}
