/*
 * Picks a frequency table or a drift tolerance for one of four bands. A band lookup selects the
 * band's range and tolerance tables through one clamped selector, then scans them in step.
 */
#include "StepTables.h"

float driftAmountForGain (const juce::Array<float>& gainRanges, const juce::Array<float>& amounts,
                          float gainDb) noexcept
{
    // Counted by the tolerances; a pair missing from the range list matches nothing.
    for (int i = 0; i < amounts.size(); ++i)
    {
        // The reads below are unchecked, so both ends of pair i must exist: with six range values,
        // i = 3 would need index 7 and the scan stops.
        if (2 * i + 1 >= gainRanges.size())
            break;

        // Half-open, so touching ranges never both match: in band 0 a gain of 3 fails -100..3 and
        // takes 3..6, giving 0.15. NaN fails every comparison.
        if (gainRanges.getUnchecked (2 * i) <= gainDb && gainDb < gainRanges.getUnchecked (2 * i + 1))
            return amounts.getUnchecked (i);
    }

    return driftAmountOutsideRanges;
}

float driftAmountForBand (int band, float gainDb) noexcept
{
    return driftAmountForGain (bandDriftGainRanges (band), bandDriftAmounts (band), gainDb);
}

namespace
{
using Table = juce::Array<float>;

// Band 0..3 (LB, LMB, HMB, HB), clamped.
const Table& forBand (const Table& lb, const Table& lmb, const Table& hmb, const Table& hb, int band) noexcept
{
    const Table* const tables[]{ &lb, &lmb, &hmb, &hb };
    return *tables[juce::jlimit (0, 3, band)];
}
} // namespace

const juce::Array<float>& bandStepLabelHz (int band) noexcept
{
    return forBand (lbStepLabelHz, lmbStepLabelHz, hmbStepLabelHz, hbStepLabelHz, band);
}

const juce::Array<float>& bandStepHz (int band) noexcept
{
    return forBand (lbStepHz, lmbStepHz, hmbStepHz, hbStepHz, band);
}

const juce::Array<float>& bandDriftGainRanges (int band) noexcept
{
    return forBand (lbDriftGainRanges, lmbDriftGainRanges, hmbDriftGainRanges, hbDriftGainRanges, band);
}

const juce::Array<float>& bandDriftAmounts (int band) noexcept
{
    return forBand (lbDriftAmounts, lmbDriftAmounts, hmbDriftAmounts, hbDriftAmounts, band);
}
