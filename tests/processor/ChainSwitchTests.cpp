/*
 * Checks what happens when a parameter is flipped while audio runs: the sound must not click, the
 * fades must have their exact length, and the timing must not shift. Some tests compare whole
 * renders, holding a run that flips the parameter against runs that keep one setting throughout.
 * The others feed the engine an exact number of silent samples and then read its ramps, so they
 * depend on the fade lengths to the sample. Both rely on values set before prepare() being in
 * effect at once, so that only a later change starts a fade.
 */
#include "ChainTestsSupport.h"

#include <gtest/gtest.h>

using chaintest::rampLength;
using chaintest::Rig;

namespace
{
struct Setting
{
    juce::String id;
    float value;
};

// A coloured starting point: a boosted low shelf and band, the HP at 80 Hz, voicing above 0.
const std::vector<Setting> colouredStart{ { ids::lsGain, 1.0f },
                                          { ids::lmbGain, 6.0f },
                                          { ids::lmbType, 2.0f },
                                          { ids::hpFreq, 6.0f },
                                          { ids::voicing, 40.0f } };

// Output of a low sine with `id` flipped from `from` to `to` and back, at block boundaries.
juce::AudioBuffer<double> renderWithSwitch (double rate, const std::vector<Setting>& start,
                                            const Setting& change, float from, bool flip)
{
    Rig rig (rate, 256);
    for (const auto& s : start)
        rig.set (s.id, s.value);
    // Set after the start list, so `from` wins if the list names the same parameter. prepare()
    // comes last so that the render begins settled and not in the middle of a fade.
    rig.set (change.id, from).prepare();

    // Each part lasts 120 ms, six times the 20 ms ramp of the faded switches, so the first flip is
    // over long before the way back begins: 5760 samples at 48 kHz against a ramp of 960.
    const auto segment = (int)(0.12 * rate);
    // One continuous sine is cut up below. Its phase runs on across the part boundaries, so a jump
    // there comes from the switch and not from the input.
    const auto signal = testsupport::sineSignal (2, 3 * segment, 100.0, rate, 0.25);
    juce::AudioBuffer<double> out (2, 3 * segment);
    for (int part = 0; part < 3; ++part)
    {
        // Part 0 plays `from`, part 1 the changed value and part 2 `from` again. With `flip` false
        // nothing is set after prepare(), which gives the steady run used for comparison.
        if (flip && part > 0)
            rig.set (change.id, part == 1 ? change.value : from);
        const auto piece = rig.run (chaintest::slice (signal, part * segment, segment), { 256, 100 });
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, part * segment, piece, ch, 0, segment);
    }
    return out;
}
} // namespace

TEST (ChainSwitches, SwitchesChangeWithoutClicks)
{
    // Switch (to the value given, from the value in `from`), and its starting point.
    struct Case
    {
        Setting change;
        float from;
        std::vector<Setting> start;
    };
    auto with = [] (std::vector<Setting> base, std::initializer_list<Setting> extra)
    {
        base.insert (base.end(), extra);
        return base;
    };
    const Case cases[] = {
        { { ids::bypass, 1.0f }, 0.0f, colouredStart },
        { { ids::bypass, 1.0f }, 0.0f, with (colouredStart, { { ids::polarity, 1.0f } }) },
        { { ids::polarity, 1.0f }, 0.0f, colouredStart },
        { { ids::hpActive, 0.0f }, 1.0f, colouredStart },
        { { ids::hpfPosition, 0.0f }, 1.0f, with (colouredStart, { { ids::hammer, 1.0f } }) },
        { { ids::lsActive, 0.0f }, 1.0f, colouredStart },
        { { ids::hammer, 1.0f }, 0.0f, colouredStart },
        { { ids::oversampling, 1.0f }, 0.0f, with (colouredStart, { { ids::hammer, 1.0f } }) },
        { { ids::lmbActive, 0.0f }, 1.0f, colouredStart },
        { { ids::dualMono, 1.0f }, 0.0f, colouredStart },
        { { ids::mix, 100.0f }, 0.0f, colouredStart },
        { { ids::mainOut, 12.0f }, 0.0f, colouredStart },
    };

    for (auto rate : chaintest::testRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.change.id + " -> " +
                          juce::String (c.change.value));
            // The yardstick is the steeper of the two steady renders, because one setting may be
            // much louder: Main Out at 12 dB multiplies every step by about 4. At unity gain a 100
            // Hz sine of 0.25 moves by at most 0.0033 per sample at 48 kHz, so the limit would be
            // about 1.5 * 0.0033 + 0.0025 = 0.0074.
            const auto held = std::max (
                chaintest::largestStep (renderWithSwitch (rate, c.start, c.change, c.from, false)),
                chaintest::largestStep (renderWithSwitch (rate, c.start, c.change, c.change.value, false)));
            const auto flipped = renderWithSwitch (rate, c.start, c.change, c.from, true);
            ASSERT_TRUE (chaintest::allFinite (flipped));
            // A switch at once would step by a good part of the signal (0.25 here); a 100 Hz sine moves by
            // at most a few thousandths per sample. The HP switch re-tunes the filter without its drawn Q
            // tolerance, a step of about a hundredth of the signal.
            EXPECT_LT (chaintest::largestStep (flipped), 1.5 * held + 0.01 * 0.25);
        }
}

TEST (ChainSwitches, RampedSwitchesFadeOverTwentyMilliseconds)
{
    struct Case
    {
        const juce::String& id;
        float from, to;
        LinearRamp SubProcessor::*ramp;
    };
    const Case cases[] = {
        { ids::bypass, 0.0f, 1.0f, &SubProcessor::bypassRamp },
        { ids::polarity, 0.0f, 1.0f, &SubProcessor::polarityRamp },
        { ids::lsActive, 1.0f, 0.0f, &SubProcessor::lowShelfRamp },
        { ids::hammer, 0.0f, 1.0f, &SubProcessor::hammerRamp },
        { ids::hpActive, 1.0f, 0.0f, &SubProcessor::hpOnRamp },
    };
    for (auto rate : chaintest::testRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.id);
            const auto length = rampLength (rate, 0.02);
            Rig rig (rate, 1024);
            rig.set (ids::hpFreq, 6.0f).set (c.id, c.from).prepare();
            rig.settle (1024);
            // The table names the ramp as a pointer to member, since each case builds its own
            // engine; here it is bound to the engine of this rig.
            const auto& ramp = rig.engine().*(c.ramp);
            ASSERT_FALSE (ramp.isRunning());

            rig.set (c.id, c.to);
            // Stopping one sample short pins down the exact length. At 48 kHz, 959 of 960 steps
            // leave the bypass ramp at 959/960 = 0.99896 and still running; the single sample
            // after that must land exactly on the target.
            rig.settle (length - 1);
            EXPECT_TRUE (ramp.isRunning());
            EXPECT_NEAR (ramp.currentValue(), c.from + (c.to - c.from) * (length - 1.0) / length, 1.0e-12);
            rig.settle (1);
            EXPECT_FALSE (ramp.isRunning());
            EXPECT_EQ (ramp.currentValue(), (double)c.to);
        }
}

TEST (ChainSwitches, VoicingFlagFadesTheVoicingDrivesOverThirtyMilliseconds)
{
    const auto rate = 48000.0;
    Rig rig (rate, 480);
    rig.set (ids::voicing, 60.0f).prepare();
    rig.settle (4800);
    const auto& main = rig.engine();
    ASSERT_EQ (main.voicingEnable.getCurrentValue(), 1.0);

    // This clears the control flag and does not set the voicing parameter again, so the fade seen
    // is that of the enable factor. 30 ms at 48 kHz are 1440 samples: the first 480 leave 1 - 1/3
    // = 0.667, and the next 960 bring it to exactly 0.
    rig.processor().setControlEnabled (ids::voicing, false);
    rig.settle (480);
    EXPECT_NEAR (main.voicingEnable.getCurrentValue(), 1.0 - 480.0 / 1440.0, 1.0e-9);
    rig.settle (960);
    EXPECT_EQ (main.voicingEnable.getCurrentValue(), 0.0);
    EXPECT_EQ (main.opAmpDriveDbCurrent, 0.0) << "the op-amp drive follows the enable";
}

TEST (ChainSwitches, HighPassMovesBetweenPreAndPostOnlyWhileFadedOut)
{
    for (auto highPassOn : { true, false })
    {
        SCOPED_TRACE (highPassOn ? "HP on" : "HP off");
        const auto rate = 48000.0;
        const auto length = rampLength (rate, 0.02);
        // The ramp length of 960 samples is 15 whole blocks of 64, so the fade-out ends right on a
        // block boundary. The one-sample run after it is then a block of its own, which separates
        // the end of the fade from the move.
        Rig rig (rate, 64);
        rig.set (ids::hammer, 1.0f)
            .set (ids::hpFreq, 6.0f)
            .set (ids::hpActive, highPassOn ? 1.0f : 0.0f)
            .prepare();
        rig.settle (640);
        auto& main = rig.engine();
        ASSERT_EQ (main.appliedHpPosition, 1);
        EXPECT_EQ (main.hpOnRamp.currentValue(), highPassOn ? 1.0 : 0.0);

        rig.set (ids::hpfPosition, 0.0f);
        rig.settle (length);
        EXPECT_EQ (main.appliedHpPosition, 1) << "still fading out";
        EXPECT_EQ (main.hpOnRamp.currentValue(), 0.0);
        EXPECT_EQ (main.dcHighPassRamp.currentValue(), 0.0);

        // The move is made in the block after both ramps have reached zero. Targets are checked
        // here instead of values, as one sample is only the start of the 960-sample fade back in.
        rig.settle (1);
        EXPECT_EQ (main.appliedHpPosition, 0) << "moved once both had faded out";
        EXPECT_EQ (main.dcHighPassRamp.getTarget(), 1.0);
        EXPECT_EQ (main.hpOnRamp.getTarget(), highPassOn ? 1.0 : 0.0) << "an HP that is off stays off";

        rig.settle (length);
        EXPECT_EQ (main.dcHighPassRamp.currentValue(), 1.0);
        EXPECT_EQ (main.hpOnRamp.currentValue(), highPassOn ? 1.0 : 0.0);
    }
}

TEST (ChainSwitches, OversamplingSwitchedAtRunTimeKeepsTheTiming)
{
    // The oversampled path and the delay path have the same delay, and a stage switched in is first
    // primed from its history ring: toggling never shifts or interrupts the audio. Each stretch matches
    // a run that kept the switch where the stretch has it.
    for (auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto piece = 1024, stretch = 3 * piece;
        // Integer division rounds half a second down to whole stretches: at 44.1 kHz 22050 / 3072
        // gives 7, so n is 21504 and no slice below reads past the signal.
        const auto n = (int)(0.5 * rate) / stretch * stretch;
        // At rate / 48 the sine has a period of exactly 48 samples at both rates, so the same
        // error limit suits both.
        const auto signal = testsupport::sineSignal (2, n, rate / 48.0, rate, 0.1);

        juce::AudioBuffer<double> steady[2];
        for (int os = 0; os < 2; ++os)
        {
            Rig rig (rate, piece);
            rig.set (ids::oversampling, (float)os).prepare();
            steady[os] = rig.run (signal);
        }

        Rig toggled (rate, piece);
        toggled.prepare();
        juce::AudioBuffer<double> out (2, n);
        for (int start = 0; start < n; start += piece)
        {
            // Odd stretches run oversampled, even ones do not. The value is set again for each
            // piece but changes only where a stretch starts, at 3072, 6144 and so on.
            toggled.set (ids::oversampling, (start / stretch) % 2 == 1 ? 1.0f : 0.0f);
            const auto part = toggled.run (chaintest::slice (signal, start, piece));
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, part, ch, 0, piece);
            EXPECT_EQ (toggled.testHost().reportedLatency(), chaintest::expectedLatency (rate));
        }

        for (int start = stretch; start < n; start += stretch)
        {
            const auto& match = steady[(start / stretch) % 2];
            double worst = 0.0;
            // The first piece of a stretch is left out, which gives the switch 1024 samples to
            // finish. After that even a shift by one sample would show: it would differ by up to
            // about 0.1 * 2 pi / 48 = 0.013, well above the limit.
            for (int k = start + piece; k < start + stretch; ++k)
                worst = std::max (worst, std::abs (out.getSample (0, k) - match.getSample (0, k)));
            EXPECT_LT (worst, 1.0e-3) << "stretch from " << start;
        }
        EXPECT_LT (chaintest::largestStep (out, 4096),
                   1.2 * std::max (chaintest::largestStep (steady[0], 4096),
                                   chaintest::largestStep (steady[1], 4096)));
    }
}
