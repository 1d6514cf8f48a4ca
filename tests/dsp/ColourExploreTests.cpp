// TEMPORARY: tuning exploration, removed before hand-off.
#include "ColourTestSignals.h"

#include "dsp/HammerPost.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingSetup.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
// Returns the named environment variable as a number, or the fallback when it is unset. atof
// reports no errors, so a variable that is set but does not start with a number gives 0.0, not the
// fallback.
double envOr (const char* name, double fallback)
{
    auto* v = std::getenv (name);
    return v ? std::atof (v) : fallback;
}

// Copies the built-in tuning constants and replaces the ten that have a variable, so a run with
// nothing set measures the defaults. Voicing and HammerPost read it once at their start; the grid
// tests below choose their own values and ignore the environment.
TuningConstants fromEnv()
{
    TuningConstants c = tuningConstants;
    c.hammerPostSineAmount = envOr ("TS", c.hammerPostSineAmount);
    c.hammerPostCubicAmount = envOr ("TC", c.hammerPostCubicAmount);
    c.hammerPostDifferenceAmount = envOr ("TA", c.hammerPostDifferenceAmount);
    c.voicingDriveAtOrBelowZero = envOr ("D0", c.voicingDriveAtOrBelowZero);
    c.voicingDriveAtPlus100 = envOr ("D100", c.voicingDriveAtPlus100);
    c.twinDrive = envOr ("DT", c.twinDrive);
    c.k1a = envOr ("K1A", c.k1a);
    c.k1b = envOr ("K1B", c.k1b);
    c.k0a = envOr ("K0A", c.k0a);
    c.k0b = envOr ("K0B", c.k0b);
    return c;
}
} // namespace

// Prints a table and asserts nothing, so its output has to be read by hand. Each row combines
// three sine runs through the voicing stage followed directly by its twin, at 1 kHz, 40 Hz and 100
// Hz.
TEST (ColourExplore, Voicing)
{
    SampleRateContext ctx;
    ctx.setSampleRate (48000.0);
    const auto c = fromEnv();
    for (float v : { -100.0f, -50.0f, -25.0f, 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
    {
        VoicingStage stage (&ctx);
        VoicingTwin twin (&ctx);
        colour::prepareVoicingStages (specAt (48000.0), -100.0f, v, stage, twin, c);
        for (double amp : { 0.01, 0.25, 1.0 })
        {
            auto proc = [&] (juce::AudioBuffer<double>& b)
            {
                stage.process (b);
                twin.process (b);
            };
            // The 1 kHz run reuses one pair of stages for all three amplitudes, so state left by
            // the quieter run is still there when the next begins. Only the tail is measured: 20
            // periods are 960 of the 19200 samples.
            auto r1 = runSine (proc, 1000.0, amp, 48000.0, 0.4);
            // A new pair, prepared the same way, keeps the 1 kHz run's filter and detector state
            // out of the low-frequency result. The 100 Hz run below gets its own pair for the same
            // reason.
            VoicingStage s2 (&ctx);
            VoicingTwin t2 (&ctx);
            colour::prepareVoicingStages (specAt (48000.0), -100.0f, v, s2, t2, c);
            auto r2 = runSine (
                [&] (juce::AudioBuffer<double>& b)
                {
                    s2.process (b);
                    t2.process (b);
                },
                40.0, amp, 48000.0, 1.0);
            VoicingStage s3 (&ctx);
            VoicingTwin t3 (&ctx);
            colour::prepareVoicingStages (specAt (48000.0), -100.0f, v, s3, t3, c);
            auto r3 = runSine (
                [&] (juce::AudioBuffer<double>& b)
                {
                    s3.process (b);
                    t3.process (b);
                },
                100.0, amp, 48000.0, 1.0);
            // The low-frequency windows are shorter in periods but equally long in samples: 4
            // periods of 40 Hz and 10 periods of 100 Hz are both 4800 samples, whole periods that
            // keep the DFT bin exact.
            std::printf ("voicing %6.1f amp %5.2f  gain1k %+6.3f dB  g40 %+6.3f g100 %+6.3f  thd1k %7.4f%%\n",
                         v, amp, toDb (settledGain (r1, 1000.0, amp)), toDb (settledGain (r2, 40.0, amp, 4)),
                         toDb (settledGain (r3, 100.0, amp, 10)), 100 * harmonicRatio (r1, 1000.0));
        }
    }
}

// Measures the shaper, post pair and difference stage alone, without the transformer filters or
// the core, at the drive each voicing asks for.
TEST (ColourExplore, HammerPost)
{
    SampleRateContext ctx;
    ctx.setSampleRate (48000.0);
    const auto c = fromEnv();
    for (float v : { -100.0f, -50.0f, 0.0f, 50.0f, 100.0f })
        for (double amp : { 0.01, 0.25, 1.0 })
        {
            HammerPostPair post (&ctx);
            DifferenceSaturator filt (&ctx);
            auto shaper = N_735::create (&ctx);
            colour::prepareHammerPost (specAt (48000.0), post, filt, *shaper, c);
            VoicingStage vs (&ctx);
            VoicingTwin vt (&ctx);
            // Must follow prepareHammerPost, because it sets the voicing on the same shaper. vs
            // and vt are here only because the call needs them: they are not prepared and no audio
            // passes through them.
            auto t = colour::applyVoicing (v, vs, vt, *shaper, c);
            // Turns decibels into a linear factor; a drive of 6 dB, for example, gives g of about
            // 1.995.
            const double g = std::pow (10.0, t.voicingDriveDb / 20.0);
            auto proc = [&] (juce::AudioBuffer<double>& b)
            {
                // The drive goes in here and is divided out after the last stage, so the printed
                // gain shows what the stages do to the level and not the drive itself.
                b.applyGain (g);
                for (int i = 0; i < b.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        shaper->process (b.getWritePointer (ch)[i], ch);
                post.process (b);
                filt.process (b);
                b.applyGain (1.0 / g);
            };
            auto r = runSine (proc, 1000.0, amp, 48000.0, 0.4);
            std::printf ("post voicing %6.1f amp %5.2f gain %+6.3f dB thd %7.4f%%\n", v, amp,
                         toDb (settledGain (r, 1000.0, amp)), 100 * harmonicRatio (r, 1000.0));
        }
}

TEST (ColourExplore, Tremor)
{
    for (double amt : { 0.0, 1.0 })
        for (double a : { 0.0005, 0.002, 0.01, 0.05, 0.2, 0.5 })
            for (double f : { 23.4, 10.0, 40.0, 100.0 })
            {
                // A new stage for every combination, so a detector that settled at one level or
                // frequency cannot colour the next row.
                TremorStage stage;
                stage.prepare (specAt (48000.0));
                auto t = TremorStage::targetsForTremorGain (1.0, 0.0);
                // Overrides the amount derived from the gain, and has to happen before setTargets
                // hands the targets over. The table then compares amount 0 with amount 1, all
                // other targets being equal.
                t.amount = amt;
                stage.setTargets (t);
                auto r = runSine ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, f, a, 48000.0, 4.0);
                // Eight periods are rounded to whole samples: at 10 Hz that is exactly 38400, but
                // at 23.4 Hz it is 16410 for 16410.26, so a trace of the fundamental leaks into
                // the distortion figure.
                std::printf ("tremor amount %.0f amp %.4f f %5.1f gain %+6.3f dB thd %.4f%%\n", amt, a, f,
                             toDb (settledGain (r, f, a, 8)), 100 * harmonicRatio (r, f, 9, 8));
            }
}

namespace
{
struct PostMetrics
{
    double gain, thdMid, thdLoud;
};
// Runs the same chain as the HammerPost test once per amplitude, with new stages each time, and
// keeps one figure from each run. The constants come from the caller, so a grid can vary them
// without touching the global set.
PostMetrics measurePost (SampleRateContext& ctx, const TuningConstants& c, float v, double freq = 1000.0)
{
    PostMetrics m {};
    int idx = 0;
    // The position in this list decides which field is filled, through idx: 0 gives gain, 1
    // thdMid, 2 thdLoud. Reordering the amplitudes would silently swap the results.
    for (double amp : { 0.01, 0.25, 1.0 })
    {
        HammerPostPair post (&ctx);
        DifferenceSaturator filt (&ctx);
        auto shaper = N_735::create (&ctx);
        colour::prepareHammerPost (specAt (48000.0), post, filt, *shaper, c);
        VoicingStage vs (&ctx);
        VoicingTwin vt (&ctx);
        auto t = colour::applyVoicing (v, vs, vt, *shaper, c);
        const double g = std::pow (10.0, t.voicingDriveDb / 20.0);
        auto proc = [&] (juce::AudioBuffer<double>& b) {
            b.applyGain (g);
            for (int i = 0; i < b.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    shaper->process (b.getWritePointer (ch)[i], ch);
            post.process (b);
            filt.process (b);
            b.applyGain (1.0 / g);
        };
        auto r = runSine (proc, freq, amp, 48000.0, 0.3);
        if (idx == 0)
            m.gain = toDb (settledGain (r, freq, amp));
        if (idx == 1)
            m.thdMid = 100 * harmonicRatio (r, freq);
        if (idx == 2)
            m.thdLoud = 100 * harmonicRatio (r, freq);
        ++idx;
    }
    return m;
}
} // namespace

// Coarse sweep of the three post amounts: 4 x 4 x 5 = 80 rows, each with three voicings at three
// amplitudes, so 720 sine runs in all.
TEST (ColourExplore, PostGrid)
{
    SampleRateContext ctx;
    ctx.setSampleRate (48000.0);
    for (double ts : { 0.0, 0.03, 0.06, 0.1 })
        for (double tc : { 0.0, 0.03, 0.06, 0.1 })
            for (double a : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            {
                // Starting from the defaults in each row leaves the drive and the other constants
                // alone, so differences between rows come from the three swept amounts only.
                TuningConstants c = tuningConstants;
                c.hammerPostSineAmount = ts;
                c.hammerPostCubicAmount = tc;
                c.hammerPostDifferenceAmount = a;
                auto m0 = measurePost (ctx, c, 0.0f);
                auto m100 = measurePost (ctx, c, 100.0f);
                auto mneg = measurePost (ctx, c, -100.0f);
                std::printf ("ts %.2f tc %.2f a %.2f | v0 gain %+6.3f thd %6.3f%% %6.3f%% | v100 gain %+6.3f thd %6.2f%% %6.2f%% | v-100 gain %+6.3f thd %6.3f%% %6.3f%%\n",
                             ts, tc, a, m0.gain, m0.thdMid, m0.thdLoud, m100.gain, m100.thdMid, m100.thdLoud, mneg.gain,
                             mneg.thdMid, mneg.thdLoud);
            }
}

// Finer sweep at voicing 0 only, with steps of 0.01 for the sine and cubic amounts and 0.1 for the
// difference amount, giving 64 rows.
TEST (ColourExplore, PostFine)
{
    SampleRateContext ctx;
    ctx.setSampleRate (48000.0);
    for (double ts : { 0.02, 0.03, 0.04, 0.05 })
        for (double tc : { 0.0, 0.01, 0.02, 0.03 })
            for (double a : { 0.5, 0.6, 0.7, 0.8 })
            {
                TuningConstants c = tuningConstants;
                c.hammerPostSineAmount = ts;
                c.hammerPostCubicAmount = tc;
                c.hammerPostDifferenceAmount = a;
                auto m0 = measurePost (ctx, c, 0.0f);
                auto m40 = measurePost (ctx, c, 0.0f, 40.0);
                std::printf ("ts %.2f tc %.2f a %.2f | v0 gain %+6.3f g40 %+6.3f thd %6.3f%% %6.3f%% | thd40 %6.3f%% %6.3f%%\n",
                             ts, tc, a, m0.gain, m40.gain, m0.thdMid, m0.thdLoud, m40.thdMid, m40.thdLoud);
            }
}

#include "dsp/DriftSvf.h"
// Frequency response and distortion of the whole Hammer path at voicing 0, with points packed
// closely at the bottom, where the transformer filters act.
TEST (ColourExplore, HammerShape)
{
    SampleRateContext ctx;
    ctx.setSampleRate (48000.0);
    for (double amp : { 0.01, 0.25 })
        for (double f : { 10.0, 15.0, 20.0, 25.0, 30.0, 40.0, 60.0, 80.0, 120.0, 180.0, 300.0, 1000.0, 5000.0 })
        {
            DriftSvf<double> tr ("TXTR"), hp ("TXHP");
            // The output types are chosen first, then both filters are prepared, and only then
            // does the transformer setup apply its settings to them.
            tr.type = DriftSvf<double>::bumpOut;
            hp.type = DriftSvf<double>::highPassOut;
            tr.prepare (specAt (48000.0));
            hp.prepare (specAt (48000.0));
            colour::applyHammerTransformerSetup (tr, hp);
            TxEmuCore core;
            core.prepare (specAt (48000.0));
            HammerPostPair post (&ctx);
            DifferenceSaturator filt (&ctx);
            auto shaper = N_735::create (&ctx);
            // No constants are passed here or to applyVoicing, so both use their defaults and the
            // environment variables have no effect on this table.
            colour::prepareHammerPost (specAt (48000.0), post, filt, *shaper);
            VoicingStage vs (&ctx);
            VoicingTwin vt (&ctx);
            auto t = colour::applyVoicing (0.0f, vs, vt, *shaper);
            const double g = std::pow (10.0, t.voicingDriveDb / 20.0);
            // The filters and the core come before the drive and therefore see the input at its
            // original level; only the shaper, post pair and difference stage work on the driven
            // signal.
            auto proc = [&] (juce::AudioBuffer<double>& b) {
                tr.process (b);
                hp.process (b);
                core.process (b);
                b.applyGain (g);
                for (int i = 0; i < b.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        shaper->process (b.getWritePointer (ch)[i], ch);
                post.process (b);
                filt.process (b);
                b.applyGain (1.0 / g);
            };
            // Six seconds leave room for slow settling even at the lowest point: ten periods of 10
            // Hz are 48000 samples, exactly the last second of the run.
            auto r = runSine (proc, f, amp, 48000.0, 6.0);
            // Harmonics are summed only below 24 kHz, so the 5 kHz row counts just the second to
            // fourth, while the rows up to 1 kHz count all up to the ninth.
            std::printf ("hammer amp %.2f f %6.0f gain %+6.3f dB thd %.3f%%\n", amp, f, toDb (settledGain (r, f, amp, 10)),
                         100 * harmonicRatio (r, f, 9, 10));
        }
}
