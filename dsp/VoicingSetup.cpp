/*
 * Turns one voicing value into the settings of both voicing stages and the numbers the engine
 * ramps to. prepareVoicingStages runs first and ends by applying the current voicing; applyVoicing
 * then repeats that part for each new value. Both go through applyVoicingToStages, so the two
 * paths cannot drift apart. The twin's own drive pair is set only while preparing and does not
 * follow the voicing.
 */
#include "dsp/VoicingSetup.h"

#include <algorithm>
#include <cmath>

namespace colour
{
namespace
{
constexpr double voicingCutoffHz = 25.0;

void setStageConstants (VoicingCore& core, const TuningConstants& c) noexcept
{
    core.setDriveConstants ((float)c.k1a, (float)c.k1b, (float)c.k0a, (float)c.k0b);
}

// The stage side of applyVoicing without the Hammer post shaper.
void applyVoicingToStages (float x, VoicingStage& stage, VoicingTwin& twin, const TuningConstants& c) noexcept
{
    // The constants go in first because setVoicing works out the cell amounts from them.
    setStageConstants (stage.core, c);
    stage.core.setVoicing (x);
    stage.drivePair.setDrive (voicingStageDrive (x, c));

    setStageConstants (twin.core, c);
    twin.core.setVoicing (x);
    // Runs after setVoicing because it hands over the twin's cell amounts. The first argument maps
    // -100, 0 and 100 to 0, 0.5 and 1.
    twin.difference.setAmounts ((x + 100.0f) / 200.0f, twin.core.cellB().amount, twin.core.cellA().amount);
}
} // namespace

VoicingTargets voicingTargets (double x) noexcept
{
    // For x = -50 this gives -36, 0 and 0.5; for x = 50 it gives 36, 12 and 1.
    return { std::clamp (x + 6.0, -36.0, 36.0), std::max (x, 0.0) * 24.0 / 100.0,
             std::clamp (1.0 + x / 100.0, 0.0, 1.0) };
}

double voicingStageDrive (double x, const TuningConstants& c) noexcept
{
    const double low = c.voicingDriveAtOrBelowZero;
    return x <= 0.0 ? low : low + (c.voicingDriveAtPlus100 - low) * x / 100.0;
}

double hammerPostShaperAmount (double x) noexcept
{
    // Lowest at x = -6, where the amount is 0.025. x = 0 gives 6 x 0.075 / 36 + 0.025 = 0.0375,
    // and from 30 up or -42 down it stays at 0.1.
    return std::abs (std::clamp (x + 6.0, -36.0, 36.0)) * 0.075 / 36.0 + 0.025;
}

void prepareVoicingStages (const juce::dsp::ProcessSpec& spec, float voicingMin, float voicing,
                           VoicingStage& voicingStage, VoicingTwin& voicingTwin, const TuningConstants& c)
{
    voicingStage.prepare (spec, voicingMin);
    setStageConstants (voicingStage.core, c);
    voicingStage.drivePair.setDrive (c.voicingDriveAtOrBelowZero);
    // The cut-offs follow prepare, which puts the core and drive pair back to 15 Hz.
    voicingStage.core.setCutoff (voicingCutoffHz);
    voicingStage.drivePair.setCutoff (voicingCutoffHz);

    voicingTwin.prepare (spec, voicingMin);
    setStageConstants (voicingTwin.core, c);
    voicingTwin.drivePair.setDrive (c.twinDrive);
    voicingTwin.core.setCutoff (voicingCutoffHz);
    voicingTwin.drivePair.setCutoff (voicingCutoffHz);
    voicingTwin.difference.setCutoff (voicingCutoffHz);

    applyVoicingToStages (voicing, voicingStage, voicingTwin, c);
}

VoicingTargets applyVoicing (float x, VoicingStage& voicingStage, VoicingTwin& voicingTwin,
                             N_735& hammerPostShaper, const TuningConstants& c) noexcept
{
    applyVoicingToStages (x, voicingStage, voicingTwin, c);
    hammerPostShaper.setAmount (hammerPostShaperAmount (x));
    return voicingTargets (x);
}
} // namespace colour
