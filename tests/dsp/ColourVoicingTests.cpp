// Voicing stages: the core's voicing map, the drive pair, the level-neutral voicing stage, the faint twin
// layer, and the engine-side set-up functions.

#include "ColourTestSignals.h"

#include "dsp/VoicingSetup.h"
#include "dsp/VoicingStage.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
// Each test gets a fresh context, set to 48 kHz before its body runs. The stages are built on the
// context's address, so it sits in the fixture, where it outlives the locals of the test body.
struct ColourVoicing : ::testing::Test
{
    SampleRateContext context;
    void SetUp() override { context.setSampleRate (48000.0); }
};
} // namespace

TEST_F (ColourVoicing, CoreVoicingMapByMode)
{
    VoicingCore core (&context);
    core.prepare (specAt (48000.0), -100.0f);
    core.setDriveConstants (0.6f, 0.3f, 0.5f, 0.7f);

    // Both amounts and the trim run linearly from voicing -100 to 0 and hold their value above 0.
    // With mode on, cell B goes from 0.01 to 0.3, so -50 gives 0.155, and the trim goes from -0.1
    // to -1.7, so -50 gives -0.9. The first two drive constants are the end values with mode on,
    // the last two with mode off.
    const struct
    {
        bool mode;
        float voicing;
        float a, b, trimDb;
    } cases[] = {
        { true, -100.0f, 0.0f, 0.01f, -0.1f },  { true, -50.0f, 0.3f, 0.155f, -0.9f },
        { true, 0.0f, 0.6f, 0.3f, -1.7f },      { true, 40.0f, 0.6f, 0.3f, -1.7f },
        { true, 100.0f, 0.6f, 0.3f, -1.7f },    { false, -100.0f, 0.0f, 0.2f, -1.8f },
        { false, -50.0f, 0.25f, 0.45f, -3.0f }, { false, 0.0f, 0.5f, 0.7f, -4.2f },
        { false, 70.0f, 0.5f, 0.7f, -4.2f },
    };
    for (const auto& c : cases)
    {
        // One core serves all rows, so the mode has to be in place before setVoicing works out the
        // amounts and the trim for the row.
        core.mode = c.mode;
        core.setVoicing (c.voicing);
        EXPECT_NEAR (core.cellA().amount, c.a, 1e-6) << "mode " << c.mode << " voicing " << c.voicing;
        EXPECT_NEAR (core.cellB().amount, c.b, 1e-6) << "mode " << c.mode << " voicing " << c.voicing;
        EXPECT_NEAR (core.trimDb, c.trimDb, 1e-5) << "mode " << c.mode << " voicing " << c.voicing;
    }
}

TEST_F (ColourVoicing, DrivePairSpillsDriveAboveOneIntoTheSecondCell)
{
    DrivePair pair (&context);
    pair.prepare (specAt (48000.0));
    // The first cell takes the drive up to 1 and the second takes the rest, also held at 1, so 3.0
    // gives 1.0 and 1.0. The 0.5 row follows 1.5 on the same pair, so the second cell must also go
    // back from 0.5 to 0.
    const struct
    {
        double drive, first, second;
    } cases[] = {
        { 1.5, 1.0, 0.5 }, { 0.5, 0.5, 0.0 }, { 3.0, 1.0, 1.0 }, { 1.0, 1.0, 0.0 }, { 0.0, 0.0, 0.0 }
    };
    for (const auto& c : cases)
    {
        pair.setDrive (c.drive);
        EXPECT_FLOAT_EQ (pair.cell1().amount, (float)c.first) << "drive " << c.drive;
        EXPECT_FLOAT_EQ (pair.cell2().amount, (float)c.second) << "drive " << c.drive;
    }
}

TEST_F (ColourVoicing, StageWithAllAmountsZeroReturnsTheInput)
{
    VoicingStage stage (&context);
    stage.prepare (specAt (48000.0), -100.0f);
    // No voicing or drive is set after prepare. The comparison starts at sample 0, so a delay or a
    // start-up transient would fail as well as a wrong gain.
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 1000.0, 0.8, 48000.0, 0.1);
    for (int i = 0; i < (int)r.output.size(); ++i)
        ASSERT_NEAR (r.output[(size_t)i], 0.8 * std::sin (2.0 * pi * 1000.0 * i / 48000.0), 1e-12) << i;
}

TEST_F (ColourVoicing, TwinWithAllAmountsZeroAddsTheFaintCopy)
{
    VoicingTwin twin (&context);
    twin.prepare (specAt (48000.0), -100.0f);
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { twin.process (b); }, 1000.0, 0.5, 48000.0, 0.1);
    // The copy lies 65 dB down: 10^-3.25 is about 0.00056. It adds in phase, so the output is the
    // input times about 1.00056.
    const double expected = 1.0 + std::pow (10.0, -3.25);
    for (int i = 0; i < (int)r.output.size(); ++i)
        ASSERT_NEAR (r.output[(size_t)i], expected * 0.5 * std::sin (2.0 * pi * 1000.0 * i / 48000.0), 1e-12);
}

TEST_F (ColourVoicing, TwinFollowsABufferMarkedClear)
{
    VoicingTwin twin (&context);
    twin.prepare (specAt (48000.0), -100.0f);
    // The stage and the N_735 are temporaries that end with this statement; just the twin is used
    // afterwards.
    colour::applyVoicing (30.0f, *std::make_unique<VoicingStage> (&context), twin, *N_735::create (&context));
    juce::AudioBuffer<double> buffer (2, 128);
    // JUCE's clear also marks the buffer as cleared, which lets later buffer operations skip their
    // work. The twin must still give silence here, not leftovers from its own copy.
    buffer.clear();
    twin.process (buffer);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_EQ (peakOf (buffer), 0.0);
}

TEST_F (ColourVoicing, SetUpFunctionsFanTheVoicingOut)
{
    VoicingStage stage (&context);
    VoicingTwin twin (&context);
    auto shaper = N_735::create (&context);
    // The test works on a local copy, so the expected drives below don't depend on the tuned
    // values of these three constants.
    TuningConstants c = tuningConstants;
    c.voicingDriveAtOrBelowZero = 0.2;
    c.voicingDriveAtPlus100 = 1.4;
    c.twinDrive = 0.7;

    colour::prepareVoicingStages (specAt (48000.0), -100.0f, 0.0f, stage, twin, c);
    EXPECT_TRUE (stage.core.mode);
    EXPECT_FALSE (twin.core.mode);
    EXPECT_FLOAT_EQ (stage.core.cutoff, 25.0f);
    EXPECT_FLOAT_EQ (twin.difference.cutoff, 25.0f);
    EXPECT_FLOAT_EQ (twin.drivePair.cell1().amount, 0.7f);
    // Prepare applies the voicing again, so the cores are not left at zero amounts.
    EXPECT_FLOAT_EQ (stage.core.cellA().amount, (float)c.k1a);
    EXPECT_FLOAT_EQ (stage.core.cellB().amount, (float)c.k1b);

    // The rows follow simple laws. The drive in dB is voicing + 6 held within -36 to 36, so -10
    // gives -4. The op-amp drive is 0.24 dB per unit above 0, so 50 gives 12. The Hammer amount is
    // (voicing + 100) / 100, held at 1. The shaper amount grows with the size of the drive in dB,
    // from 0.025 to 0.1 at 36. The stage drive rises from 0.2 at 0 to 1.4 at 100, so 50 gives 0.8.
    const struct
    {
        float voicing;
        double stageDrive, driveDb, opAmpDb, hammerAmount, shaperAmount;
    } cases[] = {
        { -100.0f, 0.2, -36.0, 0.0, 0.0, 0.1 },
        { -50.0f, 0.2, -36.0, 0.0, 0.5, 0.1 },
        { 0.0f, 0.2, 6.0, 0.0, 1.0, 6.0 * 0.075 / 36.0 + 0.025 },
        { 50.0f, 0.8, 36.0, 12.0, 1.0, 0.1 },
        { 100.0f, 1.4, 36.0, 24.0, 1.0, 0.1 },
        { -10.0f, 0.2, -4.0, 0.0, 0.9, 4.0 * 0.075 / 36.0 + 0.025 },
    };
    for (const auto& k : cases)
    {
        const auto t = colour::applyVoicing (k.voicing, stage, twin, *shaper, c);
        EXPECT_NEAR (t.voicingDriveDb, k.driveDb, 1e-9) << k.voicing;
        EXPECT_NEAR (t.opAmpDriveDb, k.opAmpDb, 1e-9) << k.voicing;
        EXPECT_NEAR (t.hammerAmount, k.hammerAmount, 1e-9) << k.voicing;
        EXPECT_NEAR (shaper->amount, k.shaperAmount, 1e-6) << k.voicing;
        const double drive = colour::voicingStageDrive (k.voicing, c);
        EXPECT_NEAR (drive, k.stageDrive, 1e-9) << k.voicing;
        EXPECT_NEAR (stage.drivePair.cell1().amount, std::min (drive, 1.0), 1e-6) << k.voicing;
        EXPECT_NEAR (stage.drivePair.cell2().amount, std::max (drive - 1.0, 0.0), 1e-6) << k.voicing;
        // The gain falls from 0 dB at -100 to -2.5 dB at +100; voicing 0 gives -1.25 dB, a factor
        // of about 0.866.
        EXPECT_NEAR (twin.difference.outputGain, std::pow (10.0, -2.5 * (k.voicing + 100.0) / 200.0 / 20.0),
                     1e-6);
        // The amounts cross over: the first difference cell follows the core's cell B, the second
        // its cell A.
        EXPECT_FLOAT_EQ (twin.difference.cellA1().amount, twin.core.cellB().amount);
        EXPECT_FLOAT_EQ (twin.difference.cellA2().amount, twin.core.cellA().amount);
    }
}

TEST_F (ColourVoicing, DrivePairHarmonicsGrowWithDrive)
{
    double previous = -1.0;
    for (double drive : { 0.25, 0.5, 1.0, 1.5, 2.0 })
    {
        // A new pair for each drive keeps the state of the previous run out of the measurement.
        DrivePair pair (&context);
        pair.prepare (specAt (48000.0));
        pair.setDrive (drive);
        auto r = runSine ([&] (juce::AudioBuffer<double>& b) { pair.process (b); }, 500.0, 0.3, 48000.0, 0.3);
        const double h = harmonicRatio (r, 500.0);
        EXPECT_GT (h, previous) << "drive " << drive;
        previous = h;
    }
    // After the loop this is the ratio at drive 2, where both cells are at full amount.
    EXPECT_GT (previous, 0.05);
}
