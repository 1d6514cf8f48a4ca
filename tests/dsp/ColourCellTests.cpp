// Saturation cell (N_735), its DC trackers at the rate the cell runs, the difference stage and the Hammer
// post pair.

#include "ColourTestSignals.h"

#include "dsp/HammerPost.h"
#include "dsp/SaturationCell.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
// Fixture for the cell, the difference stage and the post pair. googletest builds a new one for
// each test, so no rate or state carries over. The context must outlive the objects that are given
// its address; as a member it outlasts everything local to a test body.
struct ColourCell : ::testing::Test
{
    SampleRateContext context;
    // This is the host rate, from which a cell derives its oversampling factor when it is
    // prepared.
    void SetUp() override { context.setSampleRate (48000.0); }

    // Runs a prepared cell over a buffer, channel by channel.
    static void run (N_735& cell, juce::AudioBuffer<double>& buffer)
    {
        // The cell works in place on one sample at a time and is told the channel, so a whole
        // channel can be run before the next.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                cell.process (buffer.getWritePointer (ch)[i], ch);
    }

    // Lets a cell's amount glide settle (50 ms) on silence.
    static void settle (N_735& cell, double rate)
    {
        // 60 ms gives a margin over the glide: at 48 kHz each channel gets 2880 samples, while the
        // glide takes 2400.
        juce::AudioBuffer<double> silence (2, (int)(0.06 * rate));
        silence.clear();
        run (cell, silence);
    }
};
} // namespace

TEST_F (ColourCell, NewCellLeavesSignalUntouchedUntilGivenAnAmount)
{
    // The comparison is exact, so a cell with zero amount must pass samples through without even a
    // rounding error.
    N_735 cell (&context);
    cell.prepare (specAt (48000.0));
    juce::AudioBuffer<double> buffer (2, 64);
    fillSine (buffer, 1000.0, 0.9, 48000.0);
    juce::AudioBuffer<double> original (buffer);
    run (cell, buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
}

TEST_F (ColourCell, SetAmountClampsAndFloorsTinyAmountsToZero)
{
    N_735 cell (&context);
    cell.prepare (specAt (48000.0));
    // The floor includes its limit: 0.0001 itself becomes zero. Values outside 0..1 are clamped,
    // so 3.0 is stored as 1 and -2.0 as 0.
    const struct
    {
        double given, stored;
    } cases[] = {
        { 0.00005, 0.0 }, { 0.0001, 0.0 }, { 0.5, 0.5 }, { 1.0, 1.0 }, { 3.0, 1.0 }, { -2.0, 0.0 }
    };
    for (const auto& c : cases)
    {
        cell.setAmount (c.given);
        EXPECT_FLOAT_EQ (cell.amount, (float)c.stored) << "amount " << c.given;
    }

    // A floored amount leaves the signal as it is once the glide has settled.
    cell.setAmount (0.00005);
    // The loop above has just moved the amount around, so the glide has to finish before an exact
    // comparison makes sense.
    settle (cell, 48000.0);
    juce::AudioBuffer<double> buffer (2, 64);
    fillSine (buffer, 440.0, 0.7, 48000.0);
    juce::AudioBuffer<double> original (buffer);
    run (cell, buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), original.getSample (1, i));
}

TEST_F (ColourCell, AmountGlidesOverFiftyMilliseconds)
{
    N_735 cell (&context);
    cell.prepare (specAt (48000.0));
    cell.setAmount (1.0);
    // With a full amount the cubic shaper maps a constant 1 to 10^-0.2.
    const int glide = (int)std::floor (0.05 * 48000.0);
    std::vector<double> out;
    // Ten samples more than the 2400 of the glide, to see that the output holds its final value
    // afterwards.
    for (int i = 0; i < glide + 10; ++i)
    {
        double x = 1.0;
        cell.process (x, 0);
        out.push_back (x);
    }
    const double shaped = (double)N_735::cubicOutputTrim;
    // The input is scaled by the amount before it is shaped, not afterwards. Because the shaper
    // isn't linear, the wet part at half amount is the shaped value of 0.5, not half of the shaped
    // value of 1.
    N_735 reference (&context);
    // One sample in, the amount is 1/2400, so the output has hardly left the dry value. A jump
    // here would be heard as a click.
    EXPECT_NEAR (out.front(), 1.0, 1e-3);
    // Linear in time: halfway through, the blend is exactly half dry and half shaped.
    EXPECT_DOUBLE_EQ (out[(size_t)glide / 2 - 1], 0.5 + reference.cubicShaper (0.5f, 0));
    // Index 2399 is the last sample of the glide and already has the full amount.
    EXPECT_NEAR (out[(size_t)glide - 1], shaped, 1e-6);
    EXPECT_NEAR (out.back(), shaped, 1e-6);
}

TEST_F (ColourCell, CubicShaperMapsOneToTrimAndClipsBeyond)
{
    N_735 cell (&context);
    // About 0.631, or -4 dB. An input of 1 comes through the three passes as 1, so this trim is
    // also the largest output.
    const double trim = std::pow (10.0, -0.2);
    const struct
    {
        float in;
        double out;
    } cases[] = { { 1.0f, trim },   { 1.5f, trim },   { 40.0f, trim },
                  { -1.0f, -trim }, { -7.0f, -trim }, { 0.0f, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (cell.cubicShaper (c.in, 0), c.out, 1e-6) << "input " << c.in;

    // Small signals: three passes of slope 1.5 (3.375) times the trim.
    EXPECT_NEAR (cell.cubicShaper (1e-4f, 0) / 1e-4, 3.375 * trim, 1e-3);
    // Odd symmetry.
    EXPECT_DOUBLE_EQ (cell.cubicShaper (0.3f, 0), -cell.cubicShaper (-0.3f, 0));
}

TEST_F (ColourCell, FullAmountGivesTheShapedSignalAlone)
{
    N_735 cell (&context);
    // The reference is neither prepared nor given an amount, because the shaper curve is called
    // directly and needs neither.
    N_735 reference (&context);
    cell.prepare (specAt (48000.0));
    cell.setShaper (N_735::cubic);
    cell.setAmount (1.0);
    settle (cell, 48000.0);
    // The values cover both signs, small and large levels, and 2.0, which lies beyond the clipping
    // point.
    for (double x : { 0.05, 0.3, -0.6, 0.99, 2.0 })
    {
        double y = x;
        cell.process (y, 0);
        // The shaper takes a float, so the expected value has to go through the same cast, or the
        // double comparison would fail on the lost digits.
        EXPECT_DOUBLE_EQ (y, reference.cubicShaper ((float)x, 0)) << "input " << x;
    }
}

TEST_F (ColourCell, SineShaperKeepsSilenceSilentFromTheFirstSample)
{
    // The sine curve is offset, so silence alone gives it a constant output. The trackers must
    // start out already cancelling that constant; if they had to learn it, the first samples would
    // carry a decaying step. This has to hold with and without prepare.
    for (bool prepared : { false, true })
    {
        N_735 cell (&context);
        if (prepared)
            cell.prepare (specAt (48000.0));
        cell.setShaper (N_735::sine);
        cell.setAmount (1.0);
        for (int i = 0; i < 4000; ++i)
        {
            double x = 0.0;
            cell.process (x, i % 2);
            ASSERT_EQ (x, 0.0) << "sample " << i;
        }
    }
}

// Until prepare (or a cut-off) gives them a corner, the DC trackers hold their resting state: an
// unprepared sine cell shapes a constant into a constant.
TEST_F (ColourCell, TrackersHoldStillUntilPreparedOrGivenACutoff)
{
    // Feeds a constant 0.5 for 4800 samples to an unprepared cell and keeps every output. The one
    // difference between the two runs is whether a cut-off was set.
    auto outputsFor = [&] (bool giveCutoff)
    {
        N_735 cell (&context);
        cell.setShaper (N_735::sine);
        if (giveCutoff)
            cell.setCutoff (3.0);
        cell.setAmount (1.0);
        std::vector<double> out;
        for (int i = 0; i < 4800; ++i)
        {
            double x = 0.5;
            cell.process (x, 0);
            out.push_back (x);
        }
        return out;
    };
    const auto still = outputsFor (false);
    EXPECT_NE (still.front(), 0.0);
    // The first and last samples match exactly, so neither a tracker nor an amount glide is moving
    // in a cell that was never prepared.
    EXPECT_EQ (still.back(), still.front());
    const auto tracking = outputsFor (true);
    // With a cut-off the tracker takes a constant for DC and removes it bit by bit. The bound is
    // loose on purpose: it asks for a clear decay, not a particular speed.
    EXPECT_LT (std::abs (tracking.back()), 0.95 * std::abs (tracking.front()));
}

TEST_F (ColourCell, SineShaperRemovesItsDcAndIsAsymmetric)
{
    N_735 cell (&context);
    cell.prepare (specAt (48000.0));
    cell.setShaper (N_735::sine);
    cell.setCutoff (20.0);
    cell.setAmount (1.0);
    auto run1 =
        runSine ([&] (juce::AudioBuffer<double>& b) { ColourCell::run (cell, b); }, 500.0, 0.5, 48000.0, 1.0);
    // Mean of the settled output (40 periods) is near 0 although the shaper's curve is offset.
    const int length = 96 * 40;
    // At 48 kHz a 500 Hz period is 96 samples, so the last 40 periods are whole ones. The sine
    // itself then averages to zero, and what is left is the DC the tracker let through.
    double mean = 0.0;
    for (size_t i = run1.output.size() - (size_t)length; i < run1.output.size(); ++i)
        mean += run1.output[i];
    mean /= length;
    EXPECT_LT (std::abs (mean), 1e-3);
    // Even harmonics: the second is clearly present.
    const int start = (int)run1.output.size() - length;
    const double h1 = amplitudeAt (run1.output.data(), start, length, 500.0, 48000.0);
    const double h2 = amplitudeAt (run1.output.data(), start, length, 1000.0, 48000.0);
    // A curve with odd symmetry, like the cubic one, makes no even harmonics, so a second harmonic
    // above one percent shows the asymmetry.
    EXPECT_GT (h2 / h1, 0.01);
}

TEST_F (ColourCell, ChannelsBeyondTheSecondPassUnchanged)
{
    N_735 cell (&context);
    // Prepared for three channels, one more than the cell processes.
    cell.prepare (specAt (48000.0, 512, 3));
    cell.setAmount (1.0);
    settle (cell, 48000.0);
    double x = 0.8;
    cell.process (x, 2);
    EXPECT_EQ (x, 0.8);
    // The same input on channel 0 does change, so the third channel was left alone by the channel
    // rule and not because the amount was zero.
    cell.process (x, 0);
    EXPECT_NE (x, 0.8);
}

// The DC tracker's corner must sit at its cut-off at the rate the cell runs: a cell in a 4x stage is
// prepared for (or told) 4x the host rate read from the context.
TEST_F (ColourCell, TrackerCornerFollowsTheRateTheCellRunsAt)
{
    const double host = 48000.0;
    // Measures the gain at 25 Hz, right at the tracker's corner, where a misplaced corner shows
    // clearly. A factor of 0 means that the cell isn't told one.
    auto lowGainAt = [&] (double runRate, int factorToTell, bool prepareAtRunRate)
    {
        N_735 cell (&context);
        cell.prepare (specAt (prepareAtRunRate ? runRate : host));
        // The factor is told after prepare, because prepare derives its own from the rate it is
        // given and would replace an earlier one.
        if (factorToTell > 0)
            cell.setOversamplingFactor (factorToTell);
        cell.setShaper (N_735::sine);
        cell.setCutoff (25.0);
        cell.setAmount (1.0);
        // The level of 0.01 keeps the sine shaper close to a straight line, so the gain shows the
        // tracker and hardly the saturation.
        auto r = runSine ([&] (juce::AudioBuffer<double>& b) { ColourCell::run (cell, b); }, 25.0, 0.01,
                          runRate, 2.0, 512);
        return settledGain (r, 25.0, 0.01, 10);
    };

    const double base = lowGainAt (host, 0, true);
    const double preparedAt4x = lowGainAt (4.0 * host, 0, true);
    const double toldFactor4 = lowGainAt (4.0 * host, 4, false);
    // Prepared at the host rate but run four times faster: this is the mistake the test must be
    // able to detect.
    const double unaware = lowGainAt (4.0 * host, 0, false);

    EXPECT_NEAR (toDb (preparedAt4x), toDb (base), 0.05);
    EXPECT_NEAR (toDb (toldFactor4), toDb (base), 0.05);
    // A cell left at the host rate inside a 4x stage would put its corner at 100 Hz: clearly different.
    EXPECT_GT (std::abs (toDb (unaware) - toDb (base)), 1.0);
}

TEST_F (ColourCell, FactorIsDerivedFromTheHostRateInTheContext)
{
    N_735 cell (&context);
    // 192000 over the context's 48000 gives 4.
    cell.prepare (specAt (192000.0));
    EXPECT_EQ (cell.getOversamplingFactor(), 4);
    cell.prepare (specAt (48000.0));
    EXPECT_EQ (cell.getOversamplingFactor(), 1);
    // A told factor replaces the derived one and moves the cell's rate with it: 2 * 48000 = 96000.
    cell.setOversamplingFactor (2);
    EXPECT_EQ (cell.getOversamplingFactor(), 2);
    EXPECT_EQ (cell.sampleRate, 96000);
}

//==============================================================================
TEST_F (ColourCell, DifferenceSaturatorWithZeroDriveDifferenceReturnsTheInput)
{
    DifferenceSaturator stage (&context);
    stage.prepare (specAt (48000.0));
    // With a first argument of 0 the B cells get the same amounts as the A cells. Both paths then
    // give the same signal, and their difference adds nothing to the input.
    stage.setAmounts (0.0f, 0.4f, 0.6f);
    EXPECT_FLOAT_EQ (stage.outputGain, 1.0f);
    EXPECT_FLOAT_EQ (stage.cellB1().amount, stage.cellA1().amount);
    EXPECT_FLOAT_EQ (stage.cellB2().amount, stage.cellA2().amount);

    // The expected value is the input sine computed again, so the whole stage has to return it to
    // within double rounding.
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 300.0, 0.8, 48000.0, 0.2);
    for (int i = 0; i < (int)r.output.size(); ++i)
        ASSERT_DOUBLE_EQ (r.output[(size_t)i], 0.8 * std::sin (2.0 * pi * 300.0 * i / 48000.0)) << i;
}

TEST_F (ColourCell, DifferenceSaturatorAmountsAndOutputGain)
{
    DifferenceSaturator stage (&context);
    stage.prepare (specAt (48000.0));
    // The first argument sets how much harder the B cells are driven: 0.22 of it is added to the A
    // amounts and the sum is capped at 1. For the first case B1 is 0.1 + 0.22 = 0.32. The second
    // reaches the cap, as 0.9 + 0.11 would be 1.01.
    const struct
    {
        float a, b, c;
    } cases[] = { { 1.0f, 0.1f, 0.2f }, { 0.5f, 0.0f, 0.9f }, { 0.25f, 0.7f, 0.0f } };
    for (const auto& k : cases)
    {
        stage.setAmounts (k.a, k.b, k.c);
        // The output gain makes up for the extra drive with up to 2.5 dB of cut: 0.5 gives -1.25
        // dB, a factor of about 0.866.
        EXPECT_NEAR (stage.outputGain, std::pow (10.0, -2.5 * k.a / 20.0), 1e-6);
        EXPECT_FLOAT_EQ (stage.cellA1().amount, k.b);
        EXPECT_FLOAT_EQ (stage.cellA2().amount, k.c);
        EXPECT_NEAR (stage.cellB1().amount, std::min (1.0f, k.b + 0.22f * k.a), 1e-6);
        EXPECT_NEAR (stage.cellB2().amount, std::min (1.0f, k.c + 0.22f * k.a), 1e-6);
    }
}

TEST_F (ColourCell, DifferenceSaturatorAddsHarmonicsWithDriveDifference)
{
    // A new stage for each drive, so no glide or tracker state from one run colours the next. The
    // base amounts are equal, which leaves the drive difference as the sole change.
    auto harmonicsFor = [&] (float a)
    {
        DifferenceSaturator stage (&context);
        stage.prepare (specAt (48000.0));
        stage.setAmounts (a, 0.3f, 0.3f);
        auto r =
            runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, 400.0, 0.5, 48000.0, 0.5);
        return harmonicRatio (r, 400.0);
    };
    const double none = harmonicsFor (0.0f), some = harmonicsFor (0.5f), more = harmonicsFor (1.0f);
    // With no difference the harmonics cancel down to rounding noise, although both cells shape
    // the signal at 0.3.
    EXPECT_LT (none, 1e-9);
    EXPECT_GT (some, 1e-3);
    EXPECT_GT (more, some);
}

TEST_F (ColourCell, HammerPostPairDefaultGainLowersByATenthOfADecibel)
{
    HammerPostPair pair (&context);
    pair.prepare (specAt (48000.0));
    auto r = runSine ([&] (juce::AudioBuffer<double>& b) { pair.process (b); }, 1000.0, 0.5, 48000.0, 0.2);
    EXPECT_NEAR (toDb (settledGain (r, 1000.0, 0.5)), -0.1, 1e-4);

    // The block form (run inside the oversampled op-amp stage) gives the same samples.
    HammerPostPair a (&context), b (&context);
    // Both pairs need the same settings and the same history, since glides and trackers carry
    // state from sample to sample.
    for (auto* p : { &a, &b })
    {
        p->prepare (specAt (48000.0));
        p->sineCell().setAmount (0.4);
        p->cubicCell().setAmount (0.3);
    }
    // 300 samples is well inside the 2400 of the glide, so the two forms must also advance the
    // glide in step, not just agree once it has settled.
    juce::AudioBuffer<double> x (2, 300), y (2, 300);
    fillSine (x, 700.0, 0.9, 48000.0);
    y.makeCopyOf (x);
    a.process (x);
    // The block refers to the buffer's memory and holds no samples of its own, so the result is
    // read back from the buffer below.
    juce::dsp::AudioBlock<double> block (y);
    b.processBlock (block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_NEAR (x.getSample (ch, i), y.getSample (ch, i), 1e-12);
}
