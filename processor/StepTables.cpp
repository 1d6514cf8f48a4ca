#include "StepTables.h"

float driftAmountForGain (const juce::Array<float>& gainRanges, const juce::Array<float>& amounts,
                          float gainDb) noexcept
{
    // Counted by the tolerances; a pair missing from the range list matches nothing.
    for (int i = 0; i < amounts.size(); ++i)
    {
        if (2 * i + 1 >= gainRanges.size())
            break;

        if (gainRanges.getUnchecked (2 * i) <= gainDb && gainDb < gainRanges.getUnchecked (2 * i + 1))
            return amounts.getUnchecked (i);
    }

    return driftAmountOutsideRanges;
}

float driftAmountForBand (int band, float gainDb) noexcept
{
    return driftAmountForGain (bandDriftGainRanges (band), bandDriftAmounts (band), gainDb);
}

const juce::Array<float>& bandStepLabelHz (int band) noexcept
{
    switch (juce::jlimit (0, 3, band))
    {
        case 0:
            return lbStepLabelHz;
        case 1:
            return lmbStepLabelHz;
        case 2:
            return hmbStepLabelHz;
        default:
            return hbStepLabelHz;
    }
}

const juce::Array<float>& bandStepHz (int band) noexcept
{
    switch (juce::jlimit (0, 3, band))
    {
        case 0:
            return lbStepHz;
        case 1:
            return lmbStepHz;
        case 2:
            return hmbStepHz;
        default:
            return hbStepHz;
    }
}

const juce::Array<float>& bandDriftGainRanges (int band) noexcept
{
    switch (juce::jlimit (0, 3, band))
    {
        case 0:
            return lbDriftGainRanges;
        case 1:
            return lmbDriftGainRanges;
        case 2:
            return hmbDriftGainRanges;
        default:
            return hbDriftGainRanges;
    }
}

const juce::Array<float>& bandDriftAmounts (int band) noexcept
{
    switch (juce::jlimit (0, 3, band))
    {
        case 0:
            return lbDriftAmounts;
        case 1:
            return lmbDriftAmounts;
        case 2:
            return hmbDriftAmounts;
        default:
            return hbDriftAmounts;
    }
}
