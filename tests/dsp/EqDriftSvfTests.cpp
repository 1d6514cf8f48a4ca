/*
 * Checks the state-variable section DriftSvf by measuring its response against analogue
 * prototypes, and by driving its glide, drift timer and disabled path directly. Parameters go in
 * through configure; the base gain is only stored and flagged there, and process takes it over at
 * the next block. Drift takes the same kind of route: a timer callback draws two deviations and
 * raises newDeviations, and process turns them into gains and clears the flag. The tests call
 * timerCallback themselves, so draws happen at known points.
 */
#include "dsp/DriftRandom.h"
#include "dsp/DriftSvf.h"
#include "support/FrequencyResponse.h"
#include "tests/dsp/EqReference.h"

#include <gtest/gtest.h>

using testsupport::FrequencyResponse;
using Svf = DriftSvf<double>;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr double dbTolerance = 0.05;

// Type and prepare come first, then the values, and updateCoefficients last, since it turns the
// stored cut-off and Q into coefficients. The gain needs both stores: the value and the flag that
// makes process read it.
void configure (Svf& svf, int type, double fs, double cutoff, double q, double gain, int channels = 1)
{
    svf.type = type;
    svf.prepare ({ fs, 512, (juce::uint32)channels });
    svf.cutoff = cutoff;
    svf.Q = q;
    svf.baseGain.store (gain);
    svf.baseChanged.store (1);
    svf.updateCoefficients();
}

// The section is a bilinear (trapezoidal) state-variable filter prewarped at its cut-off.
double expectedDb (int type, double x, double fc, double q, double b, double dry, double fs)
{
    const auto W = eqref::warped (x, fc, fs);
    const auto lp = eqref::lowPass (W, q), hp = eqref::highPass (W, q), bp = eqref::bandPass (W, q);
    switch (type)
    {
        case Svf::lowPassOut:
            return eqref::dbOf (b * lp);
        case Svf::highPassOut:
            return eqref::dbOf (b * hp);
        case Svf::lowShelfOut:
            // The low-pass is 1 far below the cut-off, so the shelf settles at b / q + dry: b =
            // 0.6, q = 0.5 and dry = 0.5 give 1.7.
            return eqref::dbOf (b * lp / q + dry);
        case Svf::highShelfOut:
            return eqref::dbOf (b * hp / q + dry);
        case Svf::bandPassOut:
            return eqref::dbOf (b * bp);
        default:
            // Dividing by q brings the band-pass to 1 at the centre, so b is the height of a
            // boost. Unknown types land here as well.
            return eqref::dbOf (b * bp / (b >= 0.0 ? q : 3.0 * q) + dry);
    }
}
} // namespace

TEST (EqDriftSvf, AllSixOutputsMatchTheStateVariablePrototype)
{
    struct Case
    {
        int type;
        double cutoff, q, gain, dry;
    };
    const Case cases[] = {
        { Svf::lowPassOut, 1000.0, 0.707, 1.0, 1.0 },   { Svf::highPassOut, 22.99, 0.575, 1.0, 1.0 },
        { Svf::lowShelfOut, 100.0, 0.5, 1.0, 1.0 },     { Svf::lowShelfOut, 300.0, 0.5, 0.6, 0.5 },
        { Svf::highShelfOut, 10000.0, 0.5, -0.3, 1.0 }, { Svf::bandPassOut, 2000.0, 2.0, 0.5, 1.0 },
        { Svf::bumpOut, 18.0, 1.41, 1.377, 1.0 },       { Svf::bumpOut, 1000.0, 0.5, -0.5, 1.0 },
        { Svf::bumpOut, 1000.0, 0.5, 0.5, 1.0 },        { 9, 1000.0, 0.5, -0.5, 1.0 }, // beyond 5: bump
    };

    for (auto fs : rates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " type " << c.type << " fc " << c.cutoff);
            Svf svf ("test");
            configure (svf, c.type, fs, c.cutoff, c.q, c.gain);
            svf.dryGain = c.dry;

            FrequencyResponse::Options options;
            // Zero padding narrows the spacing of the frequency points, needed when the lowest one
            // checked is 18 / 4 = 4.5 Hz.
            options.zeroPadding = c.cutoff < 50.0 ? 8 : 1;
            const auto r = FrequencyResponse::measure (
                fs, [&] (juce::AudioBuffer<double>& b) { svf.process (b); }, options);
            for (double x : { c.cutoff / 4.0, c.cutoff / 2.0, c.cutoff, 2.0 * c.cutoff, 4.0 * c.cutoff })
            {
                // There is nothing to measure from half the rate upwards: four times 10 kHz is 40
                // kHz, beyond 22.05 kHz at the lowest rate.
                if (x >= fs / 2.0)
                    continue;
                EXPECT_NEAR (r.magnitudeDb (x), expectedDb (c.type, x, c.cutoff, c.q, c.gain, c.dry, fs),
                             dbTolerance)
                    << "at " << x << " Hz";
            }
        }
    }
}

TEST (EqDriftSvf, BumpCutsAreAThirdOfBoosts)
{
    // At the centre the band-pass output equals Q times the input, so the bump is 1 + b for boosts and
    // 1 + b / 3 for cuts.
    for (double b : { 0.5, -0.5 })
    {
        Svf svf ("TXTR");
        configure (svf, Svf::bumpOut, 48000.0, 1000.0, 0.7, b);
        const auto r =
            FrequencyResponse::measure (48000.0, [&] (juce::AudioBuffer<double>& buf) { svf.process (buf); });
        EXPECT_NEAR (r.magnitude (1000.0), b >= 0.0 ? 1.0 + b : 1.0 + b / 3.0, 1.0e-3) << b;
    }
}

TEST (EqDriftSvf, CutoffIsKeptBetweenOneHertzAndFortyNinePercentOfTheRate)
{
    Svf svf ("test");
    configure (svf, Svf::highPassOut, 48000.0, 24000.0, 0.707, 1.0);
    // 24 kHz is half the rate here, where tan (pi / 2) has no finite value; the limit of 0.49
    // gives about 31.8.
    EXPECT_DOUBLE_EQ (svf.getG(), std::tan (eqref::pi * 0.49));
    const auto r =
        FrequencyResponse::measure (48000.0, [&] (juce::AudioBuffer<double>& b) { svf.process (b); });
    EXPECT_TRUE (r.isFinite());
    EXPECT_NEAR (r.magnitudeDb (0.49 * 48000.0), eqref::db (0.707), dbTolerance);

    // A cut-off of 0 would make the coefficient 0, so the lower limit of 1 Hz has to take over.
    svf.cutoff = 0.0;
    svf.updateCoefficients();
    EXPECT_DOUBLE_EQ (svf.getG(), std::tan (eqref::pi * 1.0 / 48000.0));
}

TEST (EqDriftSvf, GlideFadesInOverItsStepsOncePerChannelPerSample)
{
    struct Case
    {
        double fs;
        int channels;
        int samplesToTarget;
    };
    // 11025 steps; one per channel per sample below 200 kHz, two per channel per sample at 250 kHz.
    const Case cases[] = {
        { 44100.0, 1, 11025 }, { 48000.0, 2, 5513 }, { 192000.0, 1, 11025 }, { 250000.0, 1, 5513 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "fs " << c.fs << " channels " << c.channels);
        Svf svf ("lowShelf");
        configure (svf, Svf::lowShelfOut, c.fs, 100.0, 0.5, 2.0, c.channels);
        svf.glideOn = true;
        EXPECT_EQ (svf.getGlideValue(), 0.0); // a fresh stage starts silent and fades in

        // One sample short of the target is 11024 of the 11025 steps in all four cases. At two
        // steps per sample that is 5512 samples, and the gain then stands at about 1.9998 of 2.
        juce::AudioBuffer<double> buffer (c.channels, c.samplesToTarget - 1);
        buffer.clear();
        svf.process (buffer);
        EXPECT_LT (svf.getGlideValue(), 2.0);
        EXPECT_GT (svf.getGlideValue(), 1.99);

        juce::AudioBuffer<double> one (c.channels, 1);
        one.clear();
        svf.process (one);
        EXPECT_EQ (svf.getGlideValue(), 2.0);
    }
}

TEST (EqDriftSvf, DriftTimerDrawsDeviationsOnItsPeriod)
{
    // The timer callback runs on this thread, so seeding it here fixes the deviations that are
    // drawn.
    drift::seedThisThread (1234);
    Svf svf ("highShelf");
    EXPECT_TRUE (svf.isTimerRunning (1));
    configure (svf, Svf::highShelfOut, 44100.0, 8000.0, 0.5, 0.8);
    svf.glideOn = true;
    svf.driftPeriodMs.store (200.0);
    svf.driftAmountPercent.store (10.0);

    svf.timerCallback (2); // not its timer
    // Four ticks make up the 200 ms period, so the first three, 150 ms in all, must not draw.
    for (int tick = 1; tick <= 3; ++tick)
    {
        svf.timerCallback (1);
        EXPECT_EQ (svf.newDeviations.load(), 0) << "tick " << tick;
    }
    svf.timerCallback (1); // 200 ms
    ASSERT_EQ (svf.newDeviations.load(), 1);
    const auto d1 = svf.deviation1.load(), d2 = svf.deviation2.load();
    EXPECT_GE (d1, 0.0);
    // An amount of 10 percent gives fractions from 0 up to, but not including, 0.1; they raise the
    // gain and do not lower it.
    EXPECT_LT (d1, 0.1);
    EXPECT_GE (d2, 0.0);
    EXPECT_LT (d2, 0.1);
    EXPECT_NE (d1, d2);

    juce::AudioBuffer<double> buffer (1, 64);
    buffer.clear();
    svf.process (buffer);
    EXPECT_EQ (svf.newDeviations.load(), 0);
    // The two deviations act on different gains: the first on the target of the glide, the second
    // on the gain used without one. A deviation of 0.05 would give 1.05 x 0.8 = 0.84.
    EXPECT_DOUBLE_EQ (svf.getGlideTarget(), (1.0 + d1) * 0.8);
    EXPECT_DOUBLE_EQ (svf.getPlainGain(), (1.0 + d2) * 0.8);

    // A forced redraw lands at the next tick whatever the period.
    svf.forceRedraw.store (1);
    svf.timerCallback (1);
    EXPECT_EQ (svf.newDeviations.load(), 1);
    EXPECT_EQ (svf.forceRedraw.load(), 0);
}

TEST (EqDriftSvf, NoDriftAmountKeepsTheBaseGain)
{
    Svf svf ("lowShelf");
    configure (svf, Svf::lowShelfOut, 44100.0, 200.0, 0.5, 0.5);
    // Forces a draw, so the zeros below come from the zero amount and not from a timer that has
    // yet to draw.
    svf.forceRedraw.store (1);
    svf.timerCallback (1);
    EXPECT_EQ (svf.deviation1.load(), 0.0);
    EXPECT_EQ (svf.deviation2.load(), 0.0);

    juce::AudioBuffer<double> buffer (1, 16);
    buffer.clear();
    svf.process (buffer);
    EXPECT_EQ (svf.getPlainGain(), 0.5);
}

TEST (EqDriftSvf, DisabledPassesInputButKeepsTime)
{
    Svf svf ("TXHP");
    configure (svf, Svf::highPassOut, 44100.0, 100.0, 0.707, 1.0, 2);
    svf.glideOn = true;
    svf.enabled = false;
    // Two states lie below the flush threshold, one of each sign, and two above it. The large ones
    // must come back unchanged, which shows that the filter itself does not run while disabled.
    svf.s1[0] = 5.0e-9;
    svf.s2[1] = -5.0e-9;
    svf.s1[1] = 0.25;
    svf.s2[0] = 2.0e-8;

    juce::AudioBuffer<double> buffer (2, 100);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            buffer.setSample (ch, i, std::sin (0.05 * i));
    const juce::AudioBuffer<double> original (buffer);
    svf.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    // The glide takes one step per channel per sample, so 2 x 100 steps of 11025 towards a gain of
    // 1 make about 0.0181.
    EXPECT_NEAR (svf.getGlideValue(), 200.0 / 11025.0, 1.0e-12); // two channels, 100 samples
    EXPECT_EQ (svf.s1[0], 0.0);
    EXPECT_EQ (svf.s2[1], 0.0);
    EXPECT_EQ (svf.s1[1], 0.25);
    EXPECT_EQ (svf.s2[0], 2.0e-8); // above the threshold: kept
}

TEST (EqDriftSvf, StableAtEveryOutputAndCutoff)
{
    // Cut-offs of 0, half the rate and ten times the rate rely on the section's own limits;
    // without them the coefficient would be zero, huge or negative.
    for (double fs : { 32000.0, 44100.0, 192000.0 })
        for (int type = 0; type <= 5; ++type)
            for (double fc : { 0.0, 1.0, 20.0, 1000.0, 0.45 * fs, 0.5 * fs, 10.0 * fs })
                for (double q : { 0.3, 0.5, 1.41, 5.0 })
                {
                    Svf svf ("test");
                    configure (svf, type, fs, fc, q, 1.0);
                    FrequencyResponse::Options options;
                    options.captureOrder = 15;
                    const auto r = FrequencyResponse::measure (
                        fs, [&] (juce::AudioBuffer<double>& b) { svf.process (b); }, options);
                    ASSERT_TRUE (r.isFinite()) << fs << " " << type << " " << fc << " " << q;
                }
}
