/*
 * Turns step positions, drift deviations and sample rates into cut-off, Q and gain values and
 * writes them into stages that the caller owns. For a stepped filter, a float position becomes a
 * table index, then a setting limited by the rate, then two setter calls. The FilterStage set-ups
 * prepare the stage first and then write with smoothing off, so the new values hold from the first
 * sample. The DriftSvf setters write a field, then refresh the coefficients or request a redraw.
 */
#include "dsp/FilterDesign.h"

#include "processor/StepTables.h"

#include <cmath>

namespace filterdesign
{
namespace
{
int tablePosition (float value, int size) noexcept
{
    // The negated test also catches NaN, and both ends are settled before the cast, since
    // converting NaN or an out-of-range float to int is undefined. With size 9, -1 gives 0, 7.9
    // gives 7 and 20 gives 8.
    if (!(value >= 0.0f))
        return 0;
    if (value >= (float)(size - 1))
        return size - 1;
    return (int)value;
}

// Sets values at once: prepare-time values must not glide from the stage's defaults.
template <typename Fn> void withoutSmoothing (FilterStage& stage, Fn&& fn)
{
    // With the switch off, FilterStage::setPair writes the live values and moves the ramps onto
    // them; restoring the switch afterwards lets later changes glide from there.
    const auto smoothing = stage.smoothing;
    stage.smoothing = false;
    fn();
    stage.smoothing = smoothing;
}
} // namespace

StepFilterSetting stepFilterSetting (double stepHz, double stepQ, double deviation,
                                     double sampleRate) noexcept
{
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    StepFilterSetting s;
    // A 20 kHz step at 32 kHz becomes 0.47 x 32000 = 15040 Hz.
    s.cutoffHz = stepHz > 0.0 ? std::min (stepHz, stepFilterCutoffLimit * rate) : 0.0;

    const auto q = (1.0 + deviation) * stepQ;
    // The filter works with 1 / Q, so zero, negative and NaN results are raised to 0.001.
    s.resonance = q >= 1.0e-3 ? q : 1.0e-3;
    return s;
}

int highPassPosition (float positionValue) noexcept
{
    return tablePosition (positionValue, hpfStepHz.size());
}
int lowPassPosition (float positionValue) noexcept
{
    return tablePosition (positionValue, lpfStepHz.size());
}

StepFilterSetting highPassSetting (float positionValue, double deviation, double sampleRate) noexcept
{
    const auto p = highPassPosition (positionValue);
    return stepFilterSetting (hpfStepHz[p], hpfStepQ[p], deviation, sampleRate);
}

StepFilterSetting lowPassSetting (float positionValue, double deviation, double sampleRate) noexcept
{
    const auto p = lowPassPosition (positionValue);
    return stepFilterSetting (lpfStepHz[p], lpfStepQ[p], deviation, sampleRate);
}

float highPassQTolerance (float positionValue) noexcept
{
    return hpfStepQDrift[highPassPosition (positionValue)];
}
float lowPassQTolerance (float positionValue) noexcept
{
    return lpfStepQDrift[lowPassPosition (positionValue)];
}

void applyStepFilter (juce::dsp::StateVariableTPTFilter<double>& filter,
                      const StepFilterSetting& setting) noexcept
{
    filter.setCutoffFrequency (setting.cutoffHz);
    filter.setResonance (setting.resonance);
}

void updateHighPassCoefficients (juce::dsp::StateVariableTPTFilter<double>& filter, float positionValue,
                                 double deviation, double sampleRate) noexcept
{
    applyStepFilter (filter, highPassSetting (positionValue, deviation, sampleRate));
}

void updateLowPassCoefficients (juce::dsp::StateVariableTPTFilter<double>& filter, float positionValue,
                                double deviation, double sampleRate) noexcept
{
    applyStepFilter (filter, lowPassSetting (positionValue, deviation, sampleRate));
}

float bandLimitFrequency (double sampleRate) noexcept
{
    if (!bandLimitRuns (sampleRate))
        return 0.0f;
    if (sampleRate == 96000.0)
        return 44874.35f;
    if (sampleRate > 96000.0)
        return 47251.367f;
    // A rate such as 50 kHz also lands here; FilterStage::collectDesigns then limits the value to
    // 0.476 x 50000 = 23800 Hz.
    return 41751.66f;
}

void prepareBandLimit (FilterStage& stage, const juce::dsp::ProcessSpec& spec)
{
    stage.prepare (spec);
    withoutSmoothing (stage,
                      [&]
                      {
                          // The -1 for the right side makes setPair use the left value on both
                          // sides.
                          stage.setQ (bandLimitQ, -1.0f);
                          if (bandLimitRuns (spec.sampleRate))
                              stage.setFrequency (bandLimitFrequency (spec.sampleRate), -1.0f);
                      });
}

void prepareDcHighPass (FilterStage& stage, const juce::dsp::ProcessSpec& spec)
{
    stage.prepare (spec);
    withoutSmoothing (stage,
                      [&]
                      {
                          stage.setQ ((float)dcHighPassQ, -1.0f);
                          stage.setFrequency ((float)dcHighPassFrequency, -1.0f);
                      });
}

void setDcHighPassDeviation (FilterStage& stage, double deviation)
{
    // Starts from the nominal frequency on each call, so deviations do not add up: 0.01 gives
    // 4.9692 Hz.
    stage.setFrequency ((float)((1.0 + deviation) * dcHighPassFrequency), -1.0f);
}

void prepareDriftStage (DriftSvf<double>& stage, int outputType, const juce::dsp::ProcessSpec& spec,
                        bool glideOn)
{
    stage.type = outputType;
    stage.prepare (spec);
    stage.glideOn = glideOn;
}

void setShelfFrequency (DriftSvf<double>& shelf, double frequencyHz) noexcept
{
    shelf.cutoff = frequencyHz;
    shelf.updateCoefficients();
}

void setShelfGain (DriftSvf<double>& shelf, double gain) noexcept
{
    shelf.baseGain.store (gain);
    // Raised after the gain is stored, so that a reader who sees the flag finds the new gain in
    // place.
    shelf.baseChanged.store (1);
    shelf.updateCoefficients();
}

void setDriftRange (DriftSvf<double>& stage, double amountPercent, double periodMs) noexcept
{
    stage.driftAmountPercent.store (amountPercent);
    // A redraw between the two stores would pair the new amount with the old period; the second
    // request has it drawn again with both.
    stage.forceRedraw.store (1);
    stage.driftPeriodMs.store (periodMs);
    stage.forceRedraw.store (1);
}

void applyHammerTransformerSetup (DriftSvf<double>& transformerTR, DriftSvf<double>& transformerHP) noexcept
{
    // Widening keeps the rounding of the float: 0.1f becomes about 0.1000000015, so plain double
    // literals would give slightly different values.
    transformerHP.cutoff = (double)22.99f;
    transformerHP.updateCoefficients();
    transformerHP.Q = (double)0.575f;
    transformerHP.updateCoefficients();
    setDriftRange (transformerHP, (double)0.1f, (double)60.0f);

    transformerTR.cutoff = (double)18.0f;
    transformerTR.updateCoefficients();
    transformerTR.Q = (double)1.41f;
    transformerTR.updateCoefficients();
    transformerTR.baseGain.store ((double)1.377f);
    transformerTR.baseChanged.store (1);
    transformerTR.updateCoefficients();
    setDriftRange (transformerTR, (double)1.6f, (double)30.0f);
}
} // namespace filterdesign
