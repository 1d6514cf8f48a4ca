#pragma once

#include "dsp/DriftSvf.h"
#include "dsp/FilterStage.h"

#include <juce_dsp/juce_dsp.h>

// Set-up of the engine's fixed filters: the stepped high-pass and low-pass (state-variable sections),
// the band-limit low-pass above 48 kHz, the DC high-pass, the two shelves and the Hammer's two
// transformer filters. The stages themselves know nothing of parameters; these functions turn the
// engine's settings into stage values.
namespace filterdesign
{
//==============================================================================
// Stepped high-pass and low-pass (juce::dsp::StateVariableTPTFilter<double>).

// Cut-offs are kept below this fraction of the rate: above fs / 2, tan (pi f / fs) turns negative and
// the section is unstable (the 20 kHz low-pass position at 32 kHz). The curve display clamps its copy
// of the low-pass at the same point, so the drawn and the heard filter agree.
constexpr double stepFilterCutoffLimit = 0.47;

struct StepFilterSetting
{
    double cutoffHz = 0.0;
    double resonance = 0.707;
};

// Cut-off = stepHz (clamped to [0, 0.47 x rate]), resonance = (1 + deviation) x stepQ.
StepFilterSetting stepFilterSetting (double stepHz, double stepQ, double deviation,
                                     double sampleRate) noexcept;

// Table position (parameter value truncated towards zero, kept inside the table).
int highPassPosition (float positionValue) noexcept;
int lowPassPosition (float positionValue) noexcept;

// The setting of high-pass position 0..12 or low-pass position 0..8 from the step tables, with the
// resonance deviation d (0 without drift, the drawn deviation for Q drift).
StepFilterSetting highPassSetting (float positionValue, double deviation, double sampleRate) noexcept;
StepFilterSetting lowPassSetting (float positionValue, double deviation, double sampleRate) noexcept;

// Q tolerance in percent of a position (the drift amount for its resonance draw).
float highPassQTolerance (float positionValue) noexcept;
float lowPassQTolerance (float positionValue) noexcept;

// Writes cut-off and resonance into a prepared filter (which then has g = tan (pi f / fs), R2 = 1 / Q,
// h = 1 / (1 + R2 g + g^2)). The filter must have been prepared at `setting`'s rate.
void applyStepFilter (juce::dsp::StateVariableTPTFilter<double>& filter,
                      const StepFilterSetting& setting) noexcept;

// Convenience: applyStepFilter (filter, highPassSetting (...)) and the low-pass likewise.
void updateHighPassCoefficients (juce::dsp::StateVariableTPTFilter<double>& filter, float positionValue,
                                 double deviation, double sampleRate) noexcept;
void updateLowPassCoefficients (juce::dsp::StateVariableTPTFilter<double>& filter, float positionValue,
                                double deviation, double sampleRate) noexcept;

//==============================================================================
// Band-limit low-pass (FilterStage of mode lowPass), run only above 48 kHz.

constexpr float bandLimitQ = 0.728f;

inline bool bandLimitRuns (double sampleRate) noexcept
{
    return sampleRate > 48000.0;
}

// 41751.66 Hz at 88.2 kHz and any other rate above 48 kHz except: 44874.35 Hz at exactly 96 kHz,
// 47251.367 Hz above 96 kHz. 0 at or below 48 kHz (no frequency is set there).
float bandLimitFrequency (double sampleRate) noexcept;

// Prepares the stage and sets Q and (above 48 kHz) the frequency at once, whatever its smoothing.
void prepareBandLimit (FilterStage& stage, const juce::dsp::ProcessSpec& spec);

//==============================================================================
// DC high-pass (FilterStage of mode highPass).

constexpr double dcHighPassFrequency = 4.92;
constexpr double dcHighPassQ = 0.707;
constexpr double dcDriftPeriodMs = 30.368;

// Prepares the stage at 4.92 Hz, Q 0.707, at once.
void prepareDcHighPass (FilterStage& stage, const juce::dsp::ProcessSpec& spec);

// Drift point: both sides to (1 + deviation) x 4.92 Hz (gliding when the stage smooths).
void setDcHighPassDeviation (FilterStage& stage, double deviation);

//==============================================================================
// Shelves and other DriftSvf stages.

// Type, prepare, glide switch (on in "main", off in "iir").
void prepareDriftStage (DriftSvf<double>& stage, int outputType, const juce::dsp::ProcessSpec& spec,
                        bool glideOn);

// Shelf frequency: cutoff, then the coefficients.
void setShelfFrequency (DriftSvf<double>& shelf, double frequencyHz) noexcept;

// Shelf gain (-0.5 full cut .. 0 flat .. 1 = +9.54 dB with Q 0.5): base gain stored atomically, its
// base-changed flag raised, then the coefficients.
void setShelfGain (DriftSvf<double>& shelf, double gain) noexcept;

// Drift range of a DriftSvf: amount and period stored atomically, each followed by a redraw request.
void setDriftRange (DriftSvf<double>& stage, double amountPercent, double periodMs) noexcept;

// The Hammer's transformer filters: "TXHP" 22.99 Hz, Q 0.575, drift 0.1 % every 60 ms; "TXTR" 18 Hz,
// Q 1.41, base gain 1.377, drift 1.6 % every 30 ms (single-precision constants widened to double).
void applyHammerTransformerSetup (DriftSvf<double>& transformerTR, DriftSvf<double>& transformerHP) noexcept;
} // namespace filterdesign
