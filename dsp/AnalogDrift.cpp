#include "dsp/AnalogDrift.h"

#include "dsp/DriftRandom.h"
#include "platform/Clock.h"
#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tolerance in percent of a filter position; a position outside its table has none.
double positionTolerance (const juce::Array<float>& table, int position) noexcept
{
    return juce::isPositiveAndBelow (position, table.size()) ? (double)table.getUnchecked (position) : 0.0;
}

double elapsedMs (uint32_t now, uint32_t since) noexcept
{
    return (double)(uint32_t)(now - since);
}

// One filter's resonance drift on the wall clock: the period's jitter and the deviation are drawn at
// every call (so both engines draw alike); when the period has passed, the deviation is taken.
bool redrawResonance (const juce::Array<float>& tolerances, int position, bool steady, bool firstCall,
                      uint32_t& lastMs, double& deviation) noexcept
{
    const auto a = driftRandom (0.15);
    const auto q = driftRandom (positionTolerance (tolerances, position));

    if (!firstCall && elapsedMs (platform::millisecondCounter(), lastMs) <
                          (1.0 + (steady ? 0.0 : a)) * AnalogDrift::resonancePeriodMs)
        return false;

    deviation = steady ? 0.0 : q;
    lastMs = platform::millisecondCounter();
    return true;
}
} // namespace

InputTransformerTargets inputTransformerTargets (float tremorGain, double drift) noexcept
{
    return TremorStage::targetsForTremorGain ((double)tremorGain, drift);
}

const AnalogDriftDraws& AnalogDrift::update (const AnalogDriftInputs& in) noexcept
{
    // The draw order is fixed (both engines draw alike): per band two gain deviations and a jitter,
    // then the input transformer, HP, LP and DC high-pass.
    for (int b = 0; b < 4; ++b)
    {
        const auto amount = (double)driftAmountForBand (b, in.bandGainDb[(size_t)b]);
        const auto d1 = driftRandom (amount);
        const auto d2 = driftRandom (amount);

        auto& band = draws.bands[(size_t)b];
        band.gainDriftLeft = steady ? 0.0f : (float)d1;
        band.gainDriftRight = steady ? 0.0f : (float)d2;
        band.driftJitter = (float)driftRandom (0.15);
        band.driftPeriodMs = bandPeriodsMs[(size_t)b];
    }

    // Input transformer, on audio time.
    {
        const auto drawnC = driftRandom (0.01);
        const auto c = steady ? 0.0 : drawnC;
        draws.inputTransformerRedrawn = false;

        if (inputDriftSamples >= (1.0 + c) * inputTransformerPeriodSeconds * in.sampleRate)
        {
            const auto drawnF = driftRandom (5.18);
            draws.inputTransformer = inputTransformerTargets (in.tremorGain, steady ? 0.0 : drawnF);
            draws.inputTransformerRedrawn = true;
            inputDriftSamples = 0.0;
        }
        inputDriftSamples += (double)in.numSamples;
    }

    // HP and LP resonance and the DC high-pass, on wall-clock time; the first call draws all three,
    // whatever the counter reads.
    const auto firstCall = !wallClockStarted;
    wallClockStarted = true;

    draws.highPassRedrawn = redrawResonance (hpfStepQDrift, in.highPassPosition, steady, firstCall,
                                             hpDriftLastMs, draws.highPassQDeviation);
    draws.lowPassRedrawn = redrawResonance (lpfStepQDrift, in.lowPassPosition, steady, firstCall,
                                            lpDriftLastMs, draws.lowPassQDeviation);

    {
        const auto z = driftRandom (0.003);
        draws.dcHighPassRedrawn = false;

        if (firstCall || elapsedMs (platform::millisecondCounter(), dcDriftLastMs) >= dcHighPassPeriodMs)
        {
            draws.dcHighPassFrequencyHz = (1.0 + (steady ? 0.0 : z)) * in.dcHighPassFrequencyHz;
            draws.dcHighPassRedrawn = true;
            dcDriftLastMs = platform::millisecondCounter();
        }
    }

    return draws;
}
