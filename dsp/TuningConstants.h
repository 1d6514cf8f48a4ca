#pragma once

// The ten fixed amounts and drives of the voicing and Hammer colour stages, kept together so that the
// strip's level and colour are tuned in one place.
//
// How they were chosen. Two facts about the saturation cell (N_735) set the level arithmetic:
//  - a cubic cell at amount f has a small-signal gain of 1 + 1.129 f (three passes of slope 1.5 times the
//    10^-0.2 trim give 2.129, blended with 1 - f of the dry signal);
//  - a sine cell at amount f has a mid-band small-signal gain of about 1 - 0.072 f and, because its DC
//    tracker high-passes the shaped part, only 1 - f far below its tracker's cut-off (25 Hz in the voicing).
// The voicing core's fixed trims follow the same rule: -0.1 dB matches its cubic floor 0.01 at voicing
// -100 in mode 1, -1.8 dB its floor 0.2 in mode 0. The constants below complete that design so that each
// core is level-neutral at voicing 0 as well. Each value was then checked by measuring the real stages
// (sines through the stages, single-bin DFT of the settled output); the tests in
// tests/dsp/ColourLevelTests.cpp pin the results.
struct TuningConstants
{
    // Hammer post pair: amount of its sine cell. Adds the post's even harmonics. Kept small because the
    // post sees the signal 6 dB hot at voicing 0 and the sine shaper's second harmonic grows with level:
    // with the values below the whole post gives about 1.3 % THD at -12 dBFS and 4.5 % at 0 dBFS (1 kHz).
    double hammerPostSineAmount;

    // Hammer post pair: amount of its cubic cell, and the cubic (b) argument of the Hammer-path
    // difference stage. Adds odd harmonics and about +0.1 dB of small-signal gain; small, since the post's
    // own shaper already supplies odd harmonics.
    double hammerPostCubicAmount;

    // Hammer-path difference stage: the drive-difference argument a. It sets how much extra distortion
    // the difference stage adds (chain 1 runs 0.22 a higher) and lowers its output by 2.5 a dB; 0.55
    // cancels the +0.36 dB of the post shaper at voicing 0 and the cubic cell's gain against the pair's
    // -0.1 dB trim, so switching the Hammer on at voicing 0 keeps the mid-band level (within 0.05 dB).
    double hammerPostDifferenceAmount;

    // Voicing stage drive pair at voicing 0 and below. 0: the pair is idle there, so the core alone (with
    // its trims) sets the level from -100 to 0 and the stage stays level-neutral over that range
    // (within 0.05 dB at 1 kHz).
    double voicingDriveAtOrBelowZero;

    // Voicing stage drive pair at voicing +100 (linear from 0 to +100). The pair's cubic cells add gain
    // (1 + 1.129 drive) as well as odd harmonics, and the engine's op-amp drive and Hammer drive rise with
    // the positive range too; 0.3 keeps the small-signal rise at +100 to about 2.5 dB, so the top of the
    // range drives the later stages harder without a big jump in loudness.
    double voicingDriveAtPlus100;

    // Voicing twin drive pair (fixed). The twin's layer sits 65 dB under the signal, so this only shapes
    // its harmonic colour; 0.25 keeps the layer about 2 dB above its nominal level.
    double twinDrive;

    // Voicing core, mode 1 (voicing stage), sine cell A amount at voicing >= 0. The default colour: the
    // sine cell's second harmonic (about 0.13 % THD for a 0 dBFS sine at voicing 0). Also the reason for the
    // default's low-frequency dip (the cell's DC tracker takes its share out below 25 Hz): 0.1 keeps that
    // to about -0.2 dB at 40 Hz.
    double k1a;

    // Voicing core, mode 1, cubic cell B amount at voicing >= 0. Chosen so that (1 + 1.129 K1b)
    // (1 - 0.072 K1a) cancels the core's -1.7 dB trim: the voicing stage's small-signal gain at voicing 0 is
    // within 0.01 dB of unity at 1 kHz (the level rule).
    double k1b;

    // Voicing core, mode 0 (twin), sine cell A amount at voicing >= 0: the same colour choice as K1a.
    double k0a;

    // Voicing core, mode 0, cubic cell B amount at voicing >= 0, chosen like K1b against the twin core's
    // -4.2 dB trim, so the twin's layer keeps its level across the voicing range.
    double k0b;
};

inline constexpr TuningConstants tuningConstants{
    0.04,  // hammerPostSineAmount
    0.01,  // hammerPostCubicAmount
    0.55,  // hammerPostDifferenceAmount
    0.0,   // voicingDriveAtOrBelowZero
    0.3,   // voicingDriveAtPlus100
    0.25,  // twinDrive
    0.1,   // k1a
    0.199, // k1b
    0.1,   // k0a
    0.56,  // k0b
};
