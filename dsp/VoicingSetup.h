#pragma once

#include "dsp/SaturationCell.h"
#include "dsp/TuningConstants.h"
#include "dsp/VoicingStage.h"

#include <juce_dsp/juce_dsp.h>

// How the engine sets up and drives the voicing stages. The engine owns the stages and its own smoothed
// values; these functions take plain values and touch only the stages.
namespace colour
{
// Targets of the engine's smoothed values that the voicing moves.
struct VoicingTargets
{
    double voicingDriveDb; // drive into the Hammer post (2 s ramp): clamp (x + 6, -36, 36)
    double opAmpDriveDb;   // op-amp clipper drive (50 ms): max (x, 0) x 24 / 100
    double hammerAmount;   // Hammer model amount (50 ms): clamp (1 + x / 100, 0, 1)
};

VoicingTargets voicingTargets (double voicing) noexcept;

// The voicing stage's drive-pair drive: the drive at voicing <= 0, rising linearly to the +100 drive.
double voicingStageDrive (double voicing, const TuningConstants& constants = tuningConstants) noexcept;

// The Hammer post shaper's amount for a voicing: |clamp (x + 6, -36, 36)| x 0.075 / 36 + 0.025.
double hammerPostShaperAmount (double voicing) noexcept;

// The engine's prepare step for both voicing stages, at the engine's base rate (the twin always runs there;
// the voicing stage is moved to the rate of its oversampled stage with VoicingStage::setOversamplingFactor).
// Sets the drive constants and 25 Hz cut-offs and gives both drive pairs their fixed drive. Preparing
// clears every cell amount, so the given voicing is applied to the stages again at the end.
void prepareVoicingStages (const juce::dsp::ProcessSpec& spec, float voicingMin, float voicing,
                           VoicingStage& voicingStage, VoicingTwin& voicingTwin,
                           const TuningConstants& constants = tuningConstants);

// The stage side of the engine's voicing fan-out for a voicing x in [-100, 100]: both cores, the voicing
// stage's drive pair, the twin's difference stage and the Hammer post shaper's amount. Returns the targets
// the engine gives its voicingDrive, opAmpDrive and hammerAmount smoothed values.
VoicingTargets applyVoicing (float voicing, VoicingStage& voicingStage, VoicingTwin& voicingTwin,
                             N_735& hammerPostShaper,
                             const TuningConstants& constants = tuningConstants) noexcept;
} // namespace colour
