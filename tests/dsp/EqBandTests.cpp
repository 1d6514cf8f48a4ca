/*
 * Checks an equaliser band against a separate model of it: its measured frequency response, the
 * gain, Q and frequency its sections receive, and the moments at which it recomputes them. Most
 * tests build the band through steadyBand, which turns off drift timing and ramps, so that later
 * changes to gain, Q or drift reach the sections only through updateBandFilters. Where the sound
 * matters, measureBand drives process and expectedBandDb supplies the level to compare. The tests
 * of the drift schedule and of prepare build their bands by hand, since they need the timing or
 * the ramps that steadyBand removes.
 */
#include "dsp/EqBand.h"
#include "support/FrequencyResponse.h"
#include "tests/dsp/EqReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using testsupport::FrequencyResponse;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr double dbTolerance = 0.05;

// A band driven as the curve display drives its copies: no drift timing, no ramps.
std::unique_ptr<EqBand> steadyBand (int kind, int type, float frequency, float gainDb, double fs,
                                    int channels = 1)
{
    auto band = std::make_unique<EqBand> (kind, "test");
    band->prepare ({ fs, 512, (juce::uint32)channels });
    band->driftOn = false;
    // Without smoothing the sections take new values at once, so tests can read getGain and
    // getFrequency straight after updateBandFilters.
    for (auto* s : { &band->mainSection, &band->spareSection, &band->dipSection })
        s->smoothing = false;
    band->type = type;
    // The flag is set for types 0 and 1 of either kind, but expectedBandDb counts a doubled order
    // for kind 3 only.
    band->mainSection.cascade = band->dipSection.cascade = (type != 2);
    band->frequency = frequency;
    band->gainDb = gainDb;
    // This call comes last because it turns the fields above into section settings; a field
    // changed later needs another call.
    band->updateBandFilters();
    return band;
}

// The band itself is run, not a copy, so its filter state and counters carry on from whatever it
// processed before.
FrequencyResponse measureBand (EqBand& band, double fs, int channels = 1)
{
    FrequencyResponse::Options options;
    options.numChannels = channels;
    return FrequencyResponse::measure (
        fs, [&] (juce::AudioBuffer<double>& b) { band.process (b); }, options);
}

// Expected band response from the band model: the Q law of the kind, the shape's gain scaling, the
// dip 1.2 / phi of the scaled gain at f / phi, fourth order for the Punch shapes of kind 3.
double expectedBandDb (int kind, int type, double f, double t, double fs, double x)
{
    // Q comes from the unscaled gain `t`, while `v` becomes the gain after the shape's factor. For
    // kind 3, type 1 at +12 dB, Q is taken at 12, `v` is 14.4, and the dip gets -1.2 * 14.4 / phi,
    // about -10.68 dB.
    double v = t, q;
    if (kind == 3)
    {
        q = eqref::kind3Q (t);
        v *= type == 0 ? 0.8 : type == 1 ? 1.2 : 1.0;
    }
    else
    {
        q = eqref::kind2Q (t);
        v *= type == 0 ? 1.6 : type == 1 ? 2.3 : 1.0;
    }
    const auto mainGain = std::pow (10.0, v / 20.0);
    const auto dipGain = std::pow (10.0, -1.2 * v / eqref::phi / 20.0);
    // The cap applies to the main frequency first and the dip follows from the capped value, so
    // the two stay a factor phi apart. At 44100 Hz the cap is 20991.6 Hz.
    const auto mainF = std::min (f, 0.476 * fs), dipF = mainF / eqref::phi;

    if (kind == 3)
    {
        // Two equal stages in series multiply their responses, so their levels in dB add and an
        // order of 2 simply doubles the figure.
        const auto order = type != 2 ? 2.0 : 1.0;
        // At 48000 Hz this keeps the frequency between about 1.95 Hz and 22588 Hz. Main and dip
        // are clamped separately, after the dip has been derived.
        const auto clampF = [fs] (double hz) { return std::clamp (hz, fs / 24576.0, fs / 2.125); };
        auto db = order * eqref::prescribedPeak (fs, clampF (mainF), 1.0 / q, mainGain).dbAt (x, fs);
        if (type != 2)
            db += order * eqref::prescribedPeak (fs, clampF (dipF), 1.0 / q, dipGain).dbAt (x, fs);
        return db;
    }

    auto db = eqref::peakDb (x, mainF, q, mainGain, fs);
    if (type != 2)
        db += eqref::peakDb (x, dipF, q, dipGain, fs);
    return db;
}
} // namespace

TEST (EqBand, ResponsesMatchTheBandModel)
{
    for (auto fs : rates)
        for (int kind : { 2, 3 })
            for (int type : { 0, 1, 2 })
                for (float gainDb : { 12.0f, -12.0f, 5.0f })
                    for (float f : { 100.0f, 1000.0f, 9000.0f })
                    {
                        SCOPED_TRACE (testing::Message() << "fs " << fs << " kind " << kind << " type "
                                                         << type << " gain " << gainDb << " f " << f);
                        auto band = steadyBand (kind, type, f, gainDb, fs);
                        const auto r = measureBand (*band, fs);
                        // The points cover the skirt, the dip's centre, the band's centre, an
                        // octave above it and a spot just under Nyquist, where a digital filter
                        // most easily strays from its analogue shape.
                        for (double x : { f / 4.0, f / eqref::phi, (double)f, 2.0 * f, 0.49 * fs })
                        {
                            if (x >= fs / 2.0)
                                continue;
                            EXPECT_NEAR (r.magnitudeDb (x), expectedBandDb (kind, type, f, gainDb, fs, x),
                                         dbTolerance)
                                << "at " << x << " Hz";
                        }
                    }
}

TEST (EqBand, QFollowsTheGainLawOfItsKind)
{
    struct Case
    {
        int kind;
        float gainDb;
        double q;
    };
    // Kind 2 is linear in the size of the gain, with a steeper slope for cuts: 0.4735 at +6 dB is
    // halfway between 0.28 and 0.667, and 0.6875 at -6 dB is halfway between 0.28 and 1.095. Kind
    // 3 treats boosts and cuts alike, and the 0.001 dB cases check that Q does not jump on either
    // side of zero.
    const Case cases[] = {
        { 2, 0.0f, 0.28 },
        { 2, -12.0f, 1.095 },
        { 2, 12.0f, 0.667 },
        { 2, 6.0f, 0.4735 },
        { 2, -6.0f, 0.6875 },
        { 3, 0.0f, 0.6435942529 },
        { 3, 12.0f, eqref::kind3Q (12.0) },
        { 3, -12.0f, eqref::kind3Q (12.0) },
        { 3, 3.0f, eqref::kind3Q (3.0) },
        { 3, 0.001f, 0.6435942529 },
        { 3, -0.001f, 0.6435942529 },
    };
    for (const auto& c : cases)
    {
        auto band = steadyBand (c.kind, 2, 1000.0f, c.gainDb, 48000.0);
        EXPECT_NEAR (band->mainSection.getQ (0), c.q, 2.0e-5) << "kind " << c.kind << " gain " << c.gainDb;
        EXPECT_EQ (band->dipSection.getQ (0), band->mainSection.getQ (0));

        // The offset is added after the gain law, so a Q of 0.28 becomes 0.53.
        band->qOffset = 0.25f;
        band->updateBandFilters();
        EXPECT_NEAR (band->mainSection.getQ (0), c.q + 0.25, 2.0e-5);
    }
}

TEST (EqBand, ShapesScaleTheGainAndPlaceTheDipOneGoldenRatioBelow)
{
    struct Case
    {
        int kind, type;
        double mainDb; // at a band gain of +12 dB
    };
    // The main gain is 12 dB times the shape's factor: 1.6, 2.3 and 1 for kind 2, and 0.8, 1.2 and
    // 1 for kind 3.
    const Case cases[] = { { 2, 0, 19.2 }, { 2, 1, 27.6 }, { 2, 2, 12.0 },
                           { 3, 0, 9.6 },  { 3, 1, 14.4 }, { 3, 2, 12.0 } };
    for (const auto& c : cases)
    {
        auto band = steadyBand (c.kind, c.type, 2000.0f, 12.0f, 48000.0);
        EXPECT_NEAR (eqref::db (band->mainSection.getGain (0)), c.mainDb, 1.0e-4) << c.kind << "/" << c.type;
        // This holds for type 2 as well: its dip section is still set, to about -8.90 dB, although
        // expectedBandDb leaves the dip out of that shape's sound.
        EXPECT_NEAR (eqref::db (band->dipSection.getGain (0)), -1.2 * c.mainDb / eqref::phi, 1.0e-4);
        EXPECT_NEAR (band->dipSection.getFrequency (0), 2000.0 / eqref::phi, 1.0e-3);
    }

    // The example of the band model: "Punchx2" of kind 2 at +12 dB cuts its dip by about 20.47 dB.
    auto band = steadyBand (2, 1, 2000.0f, 12.0f, 48000.0);
    EXPECT_NEAR (eqref::db (band->dipSection.getGain (0)), -20.47, 0.005);
}

TEST (EqBand, DeviationsReachTheSectionsWithTheirDepth)
{
    struct Case
    {
        int type;
        bool perSide;
        double mainLeft, mainRight, dipLeft, dipRight; // multiples of the undrifted gains
    };
    const Case cases[] = {
        { 2, true, 1.04, 1.02, 1.04, 1.02 },  // "Peak": full depth
        { 0, true, 1.02, 1.01, 1.04, 1.02 },  // Punch: half depth on the main section, not on the dip
        { 1, false, 1.02, 1.02, 1.04, 1.04 }, // not per side: the right follows the left
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " perSide " << c.perSide);
        auto band = steadyBand (2, c.type, 500.0f, 6.0f, 44100.0, 2);
        // The gains are read before any deviation is set, so they serve as the base for the
        // multiples in the table.
        const auto a = band->mainSection.getGain (0), d = band->dipSection.getGain (0);
        band->perSide = c.perSide;
        // Deviations scale the linear gain, not the dB value. A left deviation of 0.04 gives 1 +
        // 0.04 at full depth and 1 + 0.04 / 2 = 1.02 at half depth.
        band->gainDrift[0] = 0.04f;
        band->gainDrift[1] = 0.02f;
        band->freqDrift[0] = 0.01f;
        band->freqDrift[1] = 0.03f;
        band->updateBandFilters();

        EXPECT_NEAR (band->mainSection.getGain (0), c.mainLeft * a, 1.0e-5);
        EXPECT_NEAR (band->mainSection.getGain (1), c.mainRight * a, 1.0e-5);
        EXPECT_NEAR (band->dipSection.getGain (0), c.dipLeft * d, 1.0e-5);
        EXPECT_NEAR (band->dipSection.getGain (1), c.dipRight * d, 1.0e-5);
        // Frequency deviations have no half depth: 500 Hz becomes 505 on the left in all the
        // shapes here, and the right reaches 515 only when it drifts on its own.
        EXPECT_NEAR (band->mainSection.getFrequency (0), 505.0, 1.0e-3);
        EXPECT_NEAR (band->mainSection.getFrequency (1), c.perSide ? 515.0 : 505.0, 1.0e-3);
        EXPECT_NEAR (band->dipSection.getFrequency (1), band->mainSection.getFrequency (1) / eqref::phi,
                     1.0e-3);
    }
}

TEST (EqBand, UndrawnRightDeviationLeavesBothChannelsAlike)
{
    // Fresh band: right deviations are the "none" default of -1, so the right channel follows the left
    // even though the band drifts per side.
    for (int type : { 0, 1, 2 })
    {
        auto band = steadyBand (3, type, 3000.0f, 9.0f, 48000.0, 2);
        EXPECT_EQ (band->mainSection.getGain (1), band->mainSection.getGain (0));
        EXPECT_EQ (band->dipSection.getGain (1), band->dipSection.getGain (0));
        // Equal gains would not reveal a difference in frequency or Q, so the full impulse
        // responses are compared as well, and exactly.
        const auto r = measureBand (*band, 48000.0, 2);
        EXPECT_EQ (r.impulseResponse (0), r.impulseResponse (1)) << "type " << type;
    }
}

TEST (EqBand, FlatBandIsInaudibleButStillDrifts)
{
    for (int kind : { 2, 3 })
    {
        // The band is built with a strong +12 dB setting so that the later 0 dB response can only
        // come from the flat flag.
        auto band = steadyBand (kind, 1, 800.0f, 12.0f, 44100.0);
        band->flat = true;
        band->updateBandFilters();
        const auto r = measureBand (*band, 44100.0);
        for (double x : { 100.0, 800.0 / eqref::phi, 800.0, 5000.0 })
            EXPECT_NEAR (r.magnitudeDb (x), 0.0, 1.0e-3) << "kind " << kind << " at " << x;

        band->gainDrift[0] = 0.1f;
        band->updateBandFilters();
        // Flat sections sit at a gain of 1 and take half the deviation: 1 + 0.1 / 2 = 1.05. The
        // dip is halved here too, unlike in a Punch band that is not flat.
        EXPECT_FLOAT_EQ (band->mainSection.getGain (0), 1.05f);
        EXPECT_FLOAT_EQ (band->dipSection.getGain (0), 1.05f);
    }
}

TEST (EqBand, GainBelowMinus100DbIsExactlyZeroAndFinite)
{
    for (int kind : { 2, 3 })
    {
        auto band = steadyBand (kind, 2, 1000.0f, -12.0f, 48000.0);
        // The offset adds to the band's -12 dB, giving -212 dB, far below the point where the gain
        // must become exactly zero.
        band->gainOffsetDb = -200.0f;
        band->updateBandFilters();
        EXPECT_EQ (band->mainSection.getGain (0), 0.0f);
        const auto r = measureBand (*band, 48000.0);
        // A zero gain is the risky input for peak filter formulas, since dividing by it would put
        // infinities or NaNs into the output.
        EXPECT_TRUE (r.isFinite());
        EXPECT_LT (r.magnitudeDb (1000.0), -90.0);
    }
}

TEST (EqBand, SaturationAmountFollowsTheGain)
{
    // Boosts give gain / 12, held at 1 from +12 dB up. The two cuts fit 0.3 times the same ratio:
    // -6 dB gives 0.5 * 0.3 = 0.15, and -24 dB is held at 0.3.
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f },  { 6.0f, 0.5f },   { 12.0f, 1.0f },
                                              { 24.0f, 1.0f }, { -6.0f, 0.15f }, { -24.0f, 0.3f } };
    for (auto [gain, amount] : cases)
    {
        auto band = steadyBand (2, 2, 1000.0f, gain, 44100.0);
        EXPECT_FLOAT_EQ (band->saturationAmount, amount) << gain;
    }
}

TEST (EqBand, ModelRerunsOnTheSixteenSampleGridAtLeastOnePeriodApart)
{
    const auto fs = 48000.0;
    const auto period = (double)(1.001f * 7.0f) * 0.001 * fs; // 336.3... samples

    // Every 16th sample of the band's own count, once the period has passed.
    std::vector<int64_t> expected{ 0 };
    // The sample count 336 lies on the grid but falls short of 336.3, so each step is 352 samples
    // and the expected points are 0, 352, 704 and so on.
    while (expected.back() < 5000)
    {
        auto next = expected.back() + 16;
        while ((double)(next - expected.back()) < period)
            next += 16;
        expected.push_back (next);
    }

    // All lengths stay below the 352 samples between refreshes, so a block holds at most one
    // refresh and reading the latest point after each block misses none.
    for (int blockSize : { 1, 37, 300 })
    {
        SCOPED_TRACE (testing::Message() << "block " << blockSize);
        EqBand band (2, "LMB");
        band.prepare ({ fs, 512, 2 });
        band.type = 2;
        band.frequency = 1000.0f;
        band.gainDb = 6.0f;
        band.driftPeriodMs = 7.0f;
        band.driftJitter = 0.001f;

        std::vector<int64_t> refreshes;
        juce::AudioBuffer<double> buffer (2, blockSize);
        int blocks = 0;
        while (band.sampleCounter < 5000)
        {
            // The deviation differs in every block, so whenever the model runs the target gain
            // must move; an unchanged target shows that it did not run.
            band.gainDrift[0] = 0.0001f * (float)(++blocks);
            // Ramps are not switched off here, so the target is compared: the current gain could
            // still be gliding in a block where the model did not run.
            const auto targetBefore = band.mainSection.getTargetGain (0);
            buffer.clear();
            band.process (buffer);
            // clear() marks a JUCE buffer as silent, and later buffer operations may skip marked
            // data, so process has to remove the mark.
            EXPECT_FALSE (buffer.hasBeenCleared());

            // Counting back from the band's position gives the sample of the last model run, even
            // when it fell in the middle of a block.
            const auto point = band.sampleCounter - (int64_t)band.samplesSinceRefresh;
            if (refreshes.empty() || refreshes.back() != point)
            {
                refreshes.push_back (point);
                if (blockSize == 1) // one sample per block: the model ran in exactly this block
                {
                    EXPECT_NE (band.mainSection.getTargetGain (0), targetBefore) << "at " << point;
                }
            }
            else if (blockSize == 1)
            {
                EXPECT_EQ (band.mainSection.getTargetGain (0), targetBefore) << "at " << band.sampleCounter;
            }
        }
        // The expected list runs past 5000 and may hold a point the band has not reached, so it is
        // cut to the observed length. Extra refreshes would still fail, because resize pads with
        // zeros.
        expected.resize (refreshes.size());
        EXPECT_EQ (refreshes, expected);
    }
}

TEST (EqBand, DriftScheduleLeavesASteadyBandSoundingAsItsModel)
{
    // As in the engine: ramps on, the band re-running its model every 7 ms and cutting blocks into
    // pieces at those points (the first cut lands 352 samples into the first block), with deviations of 0.
    // None of that may change the sound, in any block length and on both channels.
    const auto fs = 48000.0;
    const float f = 3000.0f, gainDb = 9.0f;
    for (int blockSize : { 37, 512 })
    {
        for (int kind : { 2, 3 })
        {
            for (int type : { 0, 2 })
            {
                SCOPED_TRACE (testing::Message()
                              << "block " << blockSize << " kind " << kind << " type " << type);
                EqBand band (kind, "HB");
                band.type = type;
                band.mainSection.cascade = band.dipSection.cascade = (type != 2);
                band.frequency = f;
                band.gainDb = gainDb;
                band.driftPeriodMs = 7.0f;
                band.driftJitter = 0.001f;
                // Both sides get a real deviation of 0, replacing the right side's default of -1,
                // which means none was drawn.
                band.gainDrift[0] = band.gainDrift[1] = 0.0f;
                // prepare comes after all the settings because it applies them at once; the
                // measurement then starts at the band's response, not in a ramp.
                band.prepare ({ fs, 512, 2 });
                // With drift timing off there would be no cuts in the blocks, and the comparison
                // below would pass without testing them.
                ASSERT_TRUE (band.driftOn);

                FrequencyResponse::Options options;
                options.numChannels = 2;
                options.blockSize = blockSize;
                const auto r = FrequencyResponse::measure (
                    fs, [&] (juce::AudioBuffer<double>& b) { band.process (b); }, options);
                for (int ch = 0; ch < 2; ++ch)
                    for (double x : { f / 4.0, f / eqref::phi, (double)f, 2.0 * f, 0.45 * fs })
                        EXPECT_NEAR (r.magnitudeDb (x, ch), expectedBandDb (kind, type, f, gainDb, fs, x),
                                     dbTolerance)
                            << "channel " << ch << " at " << x << " Hz";
            }
        }
    }
}

TEST (EqBand, WithoutDriftTimingTheModelRunsOnlyWhenCalled)
{
    auto band = steadyBand (3, 0, 6000.0f, 6.0f, 44100.0);
    const auto gain = band->mainSection.getGain (0);
    band->gainDrift[0] = 0.05f;
    juce::AudioBuffer<double> buffer (1, 4410);
    // Five blocks of 4410 samples make half a second, many times the 7 ms period used in the
    // schedule tests, so a model still running on its own would have picked up the deviation.
    for (int i = 0; i < 5; ++i)
        band->process (buffer);
    EXPECT_EQ (band->mainSection.getGain (0), gain);

    band->updateBandFilters();
    // Type 0 applies half the deviation to the main section: 1 + 0.05 / 2 = 1.025.
    EXPECT_FLOAT_EQ (band->mainSection.getGain (0), gain * 1.025f);
}

TEST (EqBand, PrepareAppliesTheBandAtOnce)
{
    // With ramps on (as in the audio engine) the first block after prepare already has the band's
    // response; it does not sweep in from the sections' defaults.
    for (int kind : { 2, 3 })
    {
        EqBand band (kind, "HB");
        band.type = 2;
        band.frequency = 9000.0f;
        band.gainDb = 12.0f;
        band.driftOn = false;
        band.prepare ({ 44100.0, 512, 1 });
        EXPECT_TRUE (band.mainSection.smoothing);
        // This is read before any audio is processed, so a section still on its way from its
        // default frequency would fail here.
        EXPECT_EQ (band.mainSection.getFrequency (0), 9000.0f);

        juce::AudioBuffer<double> buffer (1, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0);
        band.process (buffer);
        // The response measured next cannot show a sweep that ended within this first block, which
        // is why the frequency after prepare and the settled flag are checked separately.
        EXPECT_TRUE (band.mainSection.settled);
        const auto r = measureBand (band, 44100.0);
        EXPECT_NEAR (r.magnitudeDb (9000.0), 12.0, dbTolerance);
    }
}
