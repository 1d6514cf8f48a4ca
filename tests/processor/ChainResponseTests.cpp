/*
 * Measures the frequency response of the whole chain and compares its level at chosen frequencies
 * with what the settings call for. A test usually sets parameters on a new Rig, prepares it and
 * then measures. Solo, control flags and hunting are applied to the prepared processor instead, as
 * they are separate from the parameters. Where the colour stages would blur a reading, the
 * response at default settings is subtracted first.
 */
#include "ChainTestsSupport.h"

#include "processor/StepTables.h"

#include <gtest/gtest.h>

using chaintest::measureResponse;
using chaintest::Rig;

namespace
{
// In the order of ids::bands. The tests never set a band's frequency, so these have to follow the
// default frequencies.
const float bandCentres[] = { 80.0f, 250.0f, 2500.0f, 9000.0f };

// Worst deviation from `expectedDb` between two frequencies (a log-spaced sweep).
double worstDeviation (const testsupport::FrequencyResponse& r, double fromHz, double toHz, double expectedDb)
{
    double worst = 0.0;
    // Steps of 5 % give about 14 points per octave, or 123 from 40 Hz to 16 kHz. The upper limit
    // is generally not hit exactly.
    for (double f = fromHz; f <= toHz; f *= 1.05)
        worst = std::max (worst, std::abs (r.magnitudeDb (f) - expectedDb));
    return worst;
}

// Uses the same type 2 as the single-band tests, so that their levels can be compared.
void setAllBands (Rig& rig, float gainDb)
{
    for (const auto& band : ids::bands)
        rig.set (band.gain, gainDb).set (band.type, 2.0f);
}
} // namespace

TEST (ChainResponse, DefaultSettingsAreFlatThroughTheWholeChain)
{
    for (auto rate : chaintest::testRates)
        for (auto oversampling : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (juce::String (rate) + (oversampling != 0.0f ? " OS on" : " OS off"));
            Rig rig (rate);
            rig.set (ids::oversampling, oversampling).prepare();
            const auto r = measureResponse (rig);
            ASSERT_TRUE (r.isFinite());
            // The range starts at 40 Hz because the DC trackers already take about 0.5 dB off at
            // 20 Hz, more than the 0.3 dB allowed here.
            EXPECT_LT (worstDeviation (r, 40.0, 16000.0, 0.0), 0.3);
        }
}

TEST (ChainResponse, EachBandBoostsAndCutsAtItsFrequency)
{
    for (auto rate : chaintest::testRates)
        for (int b = 0; b < 4; ++b)
            for (auto gain : { 6.0f, -6.0f })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, band " + juce::String (b) + ", " +
                              juce::String (gain));
                Rig rig (rate);
                rig.set (ids::bands[(size_t)b].gain, gain).set (ids::bands[(size_t)b].type, 2.0f).prepare();
                const auto r = measureResponse (rig);
                // Tolerances are drawn per band from its gain range: HB at 6 dB up to 4.8 %.
                EXPECT_NEAR (r.magnitudeDb (bandCentres[b]), gain, 0.5);
                // Only bands more than 3.5 octaves apart are expected to leave each other alone.
                // 80 and 2500 Hz are about 5 octaves apart and are checked; 250 and 2500 Hz are
                // 3.3 apart and are skipped, since the skirts may still overlap there.
                for (int other = 0; other < 4; ++other)
                    if (std::abs (std::log2 (bandCentres[other] / bandCentres[b])) > 3.5)
                        EXPECT_NEAR (r.magnitudeDb (bandCentres[other]), 0.0, 0.3) << "far from band " << b;
            }
}

TEST (ChainResponse, ShelvesAndFiltersThroughTheWholeChain)
{
    // Settings lists only what differs from the defaults, and expectedDb is the change against the
    // default response.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, float>> settings;
        double probeHz, expectedDb, toleranceDb;
    };
    // The cut-offs come from the step tables, so the probe follows the table if a step is retuned.
    // The index equals the parameter value: lpFreq 0 and hpFreq 6.
    const auto lp0 = (double)lpfStepHz[0];
    const auto hp6 = (double)hpfStepHz[6];
    // A shelf gain of 1.0 is not in dB: the expected 9.54 dB is a factor of three. For the HP, 20
    // Hz lies two octaves below 80 Hz, where a second-order slope gives about -24 dB, within the
    // -20 dB plus or minus 5 allowed.
    const Case cases[] = {
        { "LS +9.5 dB, low end", { { ids::lsGain, 1.0f } }, 20.0, 9.54, 1.0 },
        { "LS +9.5 dB, highs untouched", { { ids::lsGain, 1.0f } }, 5000.0, 0.0, 0.3 },
        { "LS switched off", { { ids::lsGain, 1.0f }, { ids::lsActive, 0.0f } }, 20.0, 0.0, 0.3 },
        { "HS +9.5 dB, top end", { { ids::hsGain, 1.0f }, { ids::hsFreq, 2000.0f } }, 16000.0, 9.54, 1.0 },
        { "HS switched off", { { ids::hsGain, 1.0f }, { ids::hsActive, 0.0f } }, 16000.0, 0.0, 0.3 },
        // A state-variable low-pass is down by its Q at its cut-off.
        { "LP 800 at its cut-off", { { ids::lpFreq, 0.0f } }, lp0, 20.0 * std::log10 (lpfStepQ[0]), 0.4 },
        { "LP 800, lows untouched", { { ids::lpFreq, 0.0f } }, 100.0, 0.0, 0.3 },
        { "LP switched off", { { ids::lpFreq, 0.0f }, { ids::lpActive, 0.0f } }, 4000.0, 0.0, 0.3 },
        { "LP at OFF with its switch on",
          { { ids::lpFreq, 8.0f }, { ids::lpActive, 1.0f } },
          16000.0,
          0.0,
          0.3 },
        { "HP 80 at its cut-off", { { ids::hpFreq, 6.0f } }, hp6, 20.0 * std::log10 (hpfStepQ[6]), 0.4 },
        { "HP 80, far below", { { ids::hpFreq, 6.0f } }, 20.0, -20.0, 5.0 },
        { "HP 80 pre Hammer",
          { { ids::hpFreq, 6.0f }, { ids::hpfPosition, 0.0f } },
          hp6,
          20.0 * std::log10 (hpfStepQ[6]),
          0.4 },
        { "HP switched off", { { ids::hpFreq, 6.0f }, { ids::hpActive, 0.0f } }, 30.0, 0.0, 0.3 },
    };

    // Relative to the default response, so that only the section under test counts (the colour stages'
    // DC trackers alone take about 0.5 dB off at 20 Hz).
    for (auto rate : { 48000.0, 96000.0 })
    {
        // Measured once per rate, because the band-limit filter makes the default response itself
        // depend on the rate.
        Rig plain (rate);
        plain.prepare();
        const auto reference = measureResponse (plain);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz: " + c.what);
            Rig rig (rate);
            for (const auto& [id, value] : c.settings)
                rig.set (id, value);
            rig.prepare();
            EXPECT_NEAR (measureResponse (rig).magnitudeDb (c.probeHz) - reference.magnitudeDb (c.probeHz),
                         c.expectedDb, c.toleranceDb);
        }
    }
}

TEST (ChainResponse, BandLimitRunsOnlyAbove48k)
{
    // A low-pass of Q 0.728 is down by 2.76 dB at its cut-off.
    const auto atCutoff = 20.0 * std::log10 (0.728);
    {
        // At 48 kHz the response must still be flat at 21 kHz, which a band limit close above the
        // audible range would pull down.
        Rig rig (48000.0);
        rig.prepare();
        EXPECT_NEAR (measureResponse (rig).magnitudeDb (21000.0), 0.0, 0.3);
    }
    // Each pair is a sample rate and the cut-off expected at it. All three lie below half the
    // rate, so they can be measured directly.
    for (auto [rate, cutoff] :
         { std::pair{ 88200.0, 41751.66 }, { 96000.0, 44874.35 }, { 192000.0, 47251.367 } })
    {
        SCOPED_TRACE (rate);
        Rig rig (rate);
        rig.prepare();
        const auto r = measureResponse (rig);
        // Accepts about -3.2 to -2.4 dB, which pins down both the cut-off and the Q.
        EXPECT_NEAR (r.magnitudeDb (cutoff), atCutoff, 0.4);
        EXPECT_NEAR (r.magnitudeDb (10000.0), 0.0, 0.3);
    }
}

TEST (ChainResponse, SoloRunsOnlyTheSoloedSection)
{
    const auto rate = 48000.0;
    // Builds a new rig for each response, so no filter state or solo choice carries over. A
    // negative section leaves solo disabled.
    auto responseOf = [rate] (bool allBands, bool highPass, int soloed)
    {
        Rig rig (rate);
        if (allBands)
            setAllBands (rig, 6.0f);
        if (highPass)
            rig.set (ids::hpFreq, 6.0f);
        rig.prepare();
        rig.engine().soloSection.store (soloed);
        rig.engine().soloEnabled.store (soloed >= 0 ? 1 : 0);
        return measureResponse (rig);
    };

    // The reference never has the other bands or the high-pass set, so it shows what a correct LMB
    // solo must sound like.
    const auto lmbAlone = [rate]
    {
        Rig rig (rate);
        rig.set (ids::lmbGain, 6.0f).set (ids::lmbType, 2.0f).prepare();
        return measureResponse (rig);
    }();
    // The first two responses run unsoloed. The other two use the same full settings as the second
    // and differ only in the soloed section.
    const auto highPassAlone = responseOf (false, true, SubProcessor::noSection);
    const auto everything = responseOf (true, true, SubProcessor::noSection);
    const auto lmbSoloed = responseOf (true, true, SubProcessor::lmbSection);
    const auto highPassSoloed = responseOf (true, true, SubProcessor::highPassSection);

    for (double f = 20.0; f < 16000.0; f *= 1.1)
    {
        EXPECT_NEAR (lmbSoloed.magnitudeDb (f), lmbAlone.magnitudeDb (f), 0.3) << f << " Hz: LMB alone runs";
        EXPECT_NEAR (highPassSoloed.magnitudeDb (f), highPassAlone.magnitudeDb (f), 0.3)
            << f << " Hz: no band runs while the HP is soloed";
    }
    // Guards the comparisons above: if the HB had no effect even without solo, they would pass
    // without proving that solo removes it.
    EXPECT_GT (everything.magnitudeDb (9000.0) - lmbSoloed.magnitudeDb (9000.0), 5.0) << "HB ran unsoloed";
}

// Selecting a section while solo is disabled passes the signal through a filter around that
// section: level at 250 Hz, and more than 20 dB down at both 20 Hz and 5 kHz.
TEST (ChainResponse, ASelectedSectionThatIsNotSoloedIsAuditionedThroughTheListenFilter)
{
    Rig rig (48000.0);
    rig.prepare();
    auto& main = rig.engine();
    main.soloSection.store (SubProcessor::lmbSection);
    main.soloEnabled.store (0);
    auto r = measureResponse (rig);
    EXPECT_NEAR (r.magnitudeDb (250.0), 0.0, 0.5);
    EXPECT_LT (r.magnitudeDb (5000.0), -20.0);
    EXPECT_LT (r.magnitudeDb (20.0), -20.0);

    // The same rig keeps running, so this also covers the change from filtered to unfiltered
    // sound.
    main.soloSection.store (SubProcessor::noSection);
    r = measureResponse (rig);
    EXPECT_NEAR (r.magnitudeDb (5000.0), 0.0, 0.3) << "cleared: the filter faded out";
}

TEST (ChainResponse, ControlFlagsGateTheirSections)
{
    // The flags are listed apart from the settings because they are not parameters and are
    // switched off only after prepare.
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, float>> settings;
        std::vector<juce::String> flagsOff;
        double probeHz, expectedDb, toleranceDb;
    };
    // 0 dB means the section left no trace, and 6 dB means the LMB works at its full gain. The
    // cases differ in how flags combine: one flag left on keeps the LMB running, while one flag
    // off stops a shelf.
    const Case cases[] = {
        { "LMB runs while any of its flags is on",
          { { ids::lmbGain, 6.0f }, { ids::lmbType, 2.0f } },
          { ids::lmbGain },
          250.0,
          6.0,
          0.5 },
        { "LMB skipped with all three off",
          { { ids::lmbGain, 6.0f }, { ids::lmbType, 2.0f } },
          { ids::lmbGain, ids::lmbFreq, ids::lmbStepFreqKnob },
          250.0,
          0.0,
          0.3 },
        { "LS needs both flags", { { ids::lsGain, 1.0f } }, { ids::lsGain }, 20.0, 0.0, 0.3 },
        { "HS needs both flags",
          { { ids::hsGain, 1.0f }, { ids::hsFreq, 2000.0f } },
          { ids::hsFreq },
          16000.0,
          0.0,
          0.3 },
        { "HP off with its flag", { { ids::hpFreq, 6.0f } }, { ids::hpFreq }, 20.0, 0.0, 0.5 },
        { "LP off with its flag", { { ids::lpFreq, 0.0f } }, { ids::lpFreq }, 4000.0, 0.0, 0.3 },
        { "mix flag off: fully wet even at Mix 100",
          { { ids::lmbGain, 6.0f }, { ids::lmbType, 2.0f }, { ids::mix, 100.0f } },
          { ids::mix },
          250.0,
          6.0,
          0.5 },
        // +100 voicing lifts the level by about 2.5 dB; its flag fades the stage out.
        { "voicing flag on", { { ids::voicing, 100.0f } }, {}, 1000.0, 2.5, 1.0 },
        { "voicing flag off", { { ids::voicing, 100.0f } }, { ids::voicing }, 1000.0, 0.0, 0.3 },
    };

    Rig plain (48000.0);
    plain.prepare();
    const auto reference = measureResponse (plain);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (48000.0);
        for (const auto& [id, value] : c.settings)
            rig.set (id, value);
        rig.prepare();
        // Switched on the prepared processor, so the stored parameter values stay as they were set
        // and only the flag can account for the missing section.
        for (const auto& id : c.flagsOff)
            rig.processor().setControlEnabled (id, false);
        EXPECT_NEAR (measureResponse (rig).magnitudeDb (c.probeHz) - reference.magnitudeDb (c.probeHz),
                     c.expectedDb, c.toleranceDb);
    }
}

// One rig goes through all the steps in order, and each measurement depends on the hunting state
// left by the one before.
TEST (ChainResponse, HuntingForcesBandGainsAndStoppingRestoresThem)
{
    Rig rig (48000.0);
    rig.set (ids::lmbGain, 3.0f).set (ids::lmbType, 2.0f).set (ids::hbGain, -4.0f).set (ids::hbType, 2.0f);
    rig.prepare();
    // Hunting numbers the bands from one: 2 is the LMB at 250 Hz, which has index 1 in
    // bandCentres.
    auto& p = rig.processor();

    // Hunting LMB with mode 1: LMB at -12 dB, the other bands keep their gains.
    p.startFrequencyHunting (2, SubProcessor::huntForceMinus12);
    auto r = measureResponse (rig);
    EXPECT_NEAR (r.magnitudeDb (250.0), -12.0, 0.7);
    EXPECT_NEAR (r.magnitudeDb (9000.0), -4.0, 0.5);

    // Mode 0, and the host automates HB meanwhile: HB is driven to +12 dB.
    p.startFrequencyHunting (2, SubProcessor::huntForcePlus12);
    // Changes a band that is not being hunted, while hunting is active. Its new value must survive
    // until hunting stops, although it is not heard yet.
    rig.set (ids::hbGain, -8.0f);
    r = measureResponse (rig);
    EXPECT_NEAR (r.magnitudeDb (250.0), 12.0, 0.7);
    // The tolerance is wider because larger gains draw larger component tolerances, up to 8 % for
    // the HB at 12 dB.
    EXPECT_NEAR (r.magnitudeDb (9000.0), 12.0, 1.2);

    // Stopping brings every band back to its stored gain, the automated one included.
    p.stopFrequencyHunting();
    r = measureResponse (rig);
    EXPECT_NEAR (r.magnitudeDb (250.0), 3.0, 0.5);
    // The result is -8 dB and not the original -4 dB, so stopping reads the current gains and not
    // a copy taken when hunting began.
    EXPECT_NEAR (r.magnitudeDb (9000.0), -8.0, 0.5);
    EXPECT_FLOAT_EQ (rig.testHost().getParameter (ids::lmbGain), 3.0f)
        << "hunting never touches the stored gain";
}

TEST (ChainResponse, TheDcHighPassAlwaysRuns)
{
    // Three settings that could be mistaken for a way to turn this filter off: the user high-pass
    // switched off, its position changed, and the mix at 0. Each is tried alone on a new rig.
    for (auto [id, value] :
         { std::pair{ ids::hpActive, 0.0f }, { ids::hpfPosition, 0.0f }, { ids::mix, 0.0f } })
    {
        SCOPED_TRACE (id);
        Rig rig (48000.0);
        rig.set (id, value).prepare();
        // Second order at 4.92 Hz: about -27 dB at 1 Hz.
        EXPECT_LT (measureResponse (rig).magnitudeDb (1.0), -20.0);
    }
}
