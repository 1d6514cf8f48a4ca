/*
 * Checks the functions that turn equaliser settings into filters: stepped high-pass and low-pass,
 * band limit, DC high-pass, transformer filters and shelves. Each test sets a filter up through
 * filterdesign, measures its impulse response and compares single frequencies with a prototype
 * from eqref. The order is the same throughout: prepare at a rate, then set frequency, Q or gain,
 * then run audio. Step positions index tables, and a deviation scales the table's Q. Shelf gains
 * take effect when the next block is processed.
 */
#include "dsp/FilterDesign.h"
#include "processor/StepTables.h"
#include "support/FrequencyResponse.h"
#include "tests/dsp/EqReference.h"

#include <gtest/gtest.h>

using testsupport::FrequencyResponse;
using Svf = DriftSvf<double>;
using StateVariable = juce::dsp::StateVariableTPTFilter<double>;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr double allRates[] = { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr double dbTolerance = 0.05;

// Leaves the cut-off and Q at the filter's defaults; the tests must set them through filterdesign
// before measuring.
void prepareFilter (StateVariable& filter, StateVariable::Type type, double fs)
{
    filter.setType (type);
    filter.prepare ({ fs, 512, 1 });
}

// The JUCE filter works on a processing context, so each buffer is wrapped in a block and
// overwritten in place. The filter is taken by reference and keeps its state after the
// measurement.
FrequencyResponse measureFilter (StateVariable& filter, double fs, int zeroPadding = 1)
{
    FrequencyResponse::Options options;
    options.zeroPadding = zeroPadding;
    return FrequencyResponse::measure (
        fs,
        [&] (juce::AudioBuffer<double>& b)
        {
            juce::dsp::AudioBlock<double> block (b);
            filter.process (juce::dsp::ProcessContextReplacing<double> (block));
        },
        options);
}
} // namespace

//==============================================================================
// Stepped high-pass and low-pass.

TEST (EqFilterDesign, StepFiltersSitAtTheirTablePoints)
{
    for (auto fs : rates)
    {
        // Position 0 is left out here, as is the last low-pass position below; the stability test
        // runs both.
        for (int p = 1; p < hpfStepHz.size(); ++p)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " HP position " << p);
            StateVariable hp;
            prepareFilter (hp, StateVariable::Type::highpass, fs);
            // A deviation of 0.0 leaves the Q at its table value.
            filterdesign::updateHighPassCoefficients (hp, (float)p, 0.0, fs);
            const auto fc = (double)hpfStepHz[p], q = (double)hpfStepQ[p];
            // Low cut-offs need closely spaced frequency points, because the check at fc / 2 sits
            // on a steep slope.
            const auto r = measureFilter (hp, fs, fc < 100.0 ? 4 : 1);
            // At the cut-off the second-order section is at 20 log10 (Q).
            EXPECT_NEAR (r.magnitudeDb (fc), eqref::db (q), dbTolerance);
            for (auto x : { fc / 2.0, 2.0 * fc, 10.0 * fc })
                EXPECT_NEAR (r.magnitudeDb (x), eqref::highPassDb (x, fc, q, fs), dbTolerance) << "at " << x;
        }

        for (int p = 0; p < lpfStepHz.size() - 1; ++p)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " LP position " << p);
            StateVariable lp;
            prepareFilter (lp, StateVariable::Type::lowpass, fs);
            filterdesign::updateLowPassCoefficients (lp, (float)p, 0.0, fs);
            const auto fc = (double)lpfStepHz[p], q = (double)lpfStepQ[p];
            const auto r = measureFilter (lp, fs);
            EXPECT_NEAR (r.magnitudeDb (fc), eqref::db (q), dbTolerance);
            // The upper point stays close to the cut-off to remain under half the rate: 20 kHz
            // gives 21 kHz, below 22.05 kHz.
            for (auto x : { fc / 10.0, fc / 2.0, 1.05 * fc })
                EXPECT_NEAR (r.magnitudeDb (x), eqref::lowPassDb (x, fc, q, fs), dbTolerance) << "at " << x;
        }
    }
}

TEST (EqFilterDesign, ResonanceDeviationScalesTheStepQ)
{
    // A deviation is a fraction, while the tolerances below are in percent: 0.99 percent is
    // 0.0099, so this is the upper edge of the range and scales the Q by 1.0099.
    const auto s = filterdesign::highPassSetting (8.0f, 0.0099, 48000.0);
    EXPECT_DOUBLE_EQ (s.cutoffHz, (double)hpfStepHz[8]);
    EXPECT_DOUBLE_EQ (s.resonance, 1.0099 * (double)hpfStepQ[8]);
    EXPECT_FLOAT_EQ (filterdesign::highPassQTolerance (8.0f), 0.99f);
    EXPECT_FLOAT_EQ (filterdesign::lowPassQTolerance (8.0f), 0.99f);

    // Positions are truncated parameter values kept inside the tables.
    EXPECT_EQ (filterdesign::highPassPosition (12.7f), 12);
    // 12 is the last high-pass index, so a value of 40 has to stop there instead of reading past
    // the table.
    EXPECT_EQ (filterdesign::highPassPosition (40.0f), 12);
    EXPECT_EQ (filterdesign::lowPassPosition (-3.0f), 0);
    EXPECT_EQ (filterdesign::lowPassPosition (7.99f), 7);
}

TEST (EqFilterDesign, LowPassNearNyquistIsClampedBelowHalfTheRate)
{
    // At 32 kHz the 20 kHz position lies above fs / 2, where the state-variable design turns unstable;
    // the cut-off is kept at 0.47 x rate.
    const auto fs = 32000.0;
    const auto s = filterdesign::lowPassSetting (7.0f, 0.0, fs);
    // 0.47 x 32000 is 15040 Hz, safely under the 16 kHz limit that the table's 20 kHz would pass.
    EXPECT_DOUBLE_EQ (s.cutoffHz, 0.47 * fs);

    StateVariable lp;
    prepareFilter (lp, StateVariable::Type::lowpass, fs);
    filterdesign::applyStepFilter (lp, s);
    const auto r = measureFilter (lp, fs);
    ASSERT_TRUE (r.isFinite());
    const auto q = (double)lpfStepQ[7];
    EXPECT_NEAR (r.magnitudeDb (0.47 * fs), eqref::db (q), dbTolerance);
    // The reference uses the limited cut-off too, as the section really sits there and no longer
    // at the table frequency.
    EXPECT_NEAR (r.magnitudeDb (1000.0), eqref::lowPassDb (1000.0, 0.47 * fs, q, fs), dbTolerance);

    // Where the table value fits, it is used unchanged.
    EXPECT_DOUBLE_EQ (filterdesign::lowPassSetting (7.0f, 0.0, 44100.0).cutoffHz, (double)lpfStepHz[7]);
}

TEST (EqFilterDesign, StepFiltersStableAtEveryPositionAndRate)
{
    for (auto fs : allRates)
    {
        for (int p = 0; p < hpfStepHz.size(); ++p)
        {
            // Tries the table's Q and the Q at the top of its drift range; the drift table holds
            // percentages, hence the division by 100.
            for (double d : { 0.0, (double)hpfStepQDrift[p] / 100.0 })
            {
                StateVariable hp;
                prepareFilter (hp, StateVariable::Type::highpass, fs);
                filterdesign::updateHighPassCoefficients (hp, (float)p, d, fs);
                const auto r = measureFilter (hp, fs);
                ASSERT_TRUE (r.isFinite()) << "HP " << p << " at " << fs;
                // Finite samples alone would let a filter pass that rings on for ever, so the last
                // eighth of the impulse response must also have died away.
                ASSERT_LT (r.peakFrom (0, r.getSize() * 7 / 8), 1.0e-6) << "HP " << p << " at " << fs;
            }
        }
        for (int p = 0; p < lpfStepHz.size(); ++p)
        {
            for (double d : { 0.0, (double)lpfStepQDrift[p] / 100.0 })
            {
                StateVariable lp;
                prepareFilter (lp, StateVariable::Type::lowpass, fs);
                filterdesign::updateLowPassCoefficients (lp, (float)p, d, fs);
                const auto r = measureFilter (lp, fs);
                ASSERT_TRUE (r.isFinite()) << "LP " << p << " at " << fs;
                ASSERT_LT (r.peakFrom (0, r.getSize() * 7 / 8), 1.0e-6) << "LP " << p << " at " << fs;
                // Well below the cut-off the Q has no influence, so the pass band must be flat
                // with the deviation as well as without it.
                EXPECT_NEAR (r.magnitudeDb (100.0), 0.0, 0.01) << "LP " << p << " at " << fs;
            }
        }
    }
}

//==============================================================================
// Band limit and DC high-pass.

TEST (EqFilterDesign, BandLimitFrequencyPerRate)
{
    // A frequency of 0 means that no band limit runs, which is the case up to 48 kHz. The expected
    // values are floats so that they can be compared exactly.
    const std::pair<double, float> cases[] = { { 44100.0, 0.0f },       { 48000.0, 0.0f },
                                               { 50000.0, 41751.66f },  { 88200.0, 41751.66f },
                                               { 96000.0, 44874.35f },  { 176400.0, 47251.367f },
                                               { 192000.0, 47251.367f } };
    for (auto [fs, f] : cases)
    {
        EXPECT_EQ (filterdesign::bandLimitFrequency (fs), f) << fs;
        EXPECT_EQ (filterdesign::bandLimitRuns (fs), f > 0.0f) << fs;
    }
}

TEST (EqFilterDesign, BandLimitResponseRightAfterPrepare)
{
    for (double fs : { 88200.0, 96000.0, 192000.0 })
    {
        FilterStage stage (FilterStage::lowPass); // smoothing on, as in the audio engine
        // The preparation has to land the values at once although smoothing stays on. Otherwise
        // the impulse would meet a filter still gliding for 20 ms, which is 1920 samples at 96
        // kHz.
        filterdesign::prepareBandLimit (stage, { fs, 512, 2 });
        EXPECT_TRUE (stage.smoothing);

        const auto fc = (double)filterdesign::bandLimitFrequency (fs);
        const auto q = (double)filterdesign::bandLimitQ;
        const auto r =
            FrequencyResponse::measure (fs, [&] (juce::AudioBuffer<double>& b) { stage.process (b); });
        EXPECT_NEAR (r.magnitudeDb (fc), eqref::db (q), dbTolerance) << fs;
        for (auto x : { 1000.0, 20000.0, 0.45 * fs })
            EXPECT_NEAR (r.magnitudeDb (x), eqref::lowPassDb (x, fc, q, fs), dbTolerance)
                << fs << " at " << x;
    }
}

TEST (EqFilterDesign, DcHighPassResponseAndDrift)
{
    for (auto fs : rates)
    {
        FilterStage stage (FilterStage::highPass);
        filterdesign::prepareDcHighPass (stage, { fs, 512, 1 });

        FrequencyResponse::Options options;
        options.zeroPadding = 8;
        const auto r = FrequencyResponse::measure (
            fs, [&] (juce::AudioBuffer<double>& b) { stage.process (b); }, options);
        // The stage holds its values as floats, so the reference goes through the same rounding.
        const auto fc = (double)(float)filterdesign::dcHighPassFrequency;
        const auto q = (double)(float)filterdesign::dcHighPassQ;
        EXPECT_NEAR (r.magnitudeDb (fc), eqref::db (q), dbTolerance) << fs;
        for (auto x : { 1.5, 10.0, 50.0 })
            EXPECT_NEAR (r.magnitudeDb (x), eqref::highPassDb (x, fc, q, fs), dbTolerance)
                << fs << " at " << x;

        // A deviation of 0.003 moves 4.92 Hz to about 4.935 Hz. The target is read rather than the
        // current value, which may still be gliding, and the right side must follow the left.
        filterdesign::setDcHighPassDeviation (stage, 0.003);
        EXPECT_FLOAT_EQ (stage.getTargetFrequency (0), (float)(1.003 * 4.92));
        EXPECT_EQ (stage.getTargetFrequency (1), stage.getTargetFrequency (0));
    }
}

//==============================================================================
// The Hammer's transformer filters.

TEST (EqFilterDesign, HammerTransformerFiltersAndTheirDrift)
{
    for (auto fs : rates)
    {
        SCOPED_TRACE (testing::Message() << "fs " << fs);
        Svf transformerTR ("TXTR"), transformerHP ("TXHP");
        filterdesign::prepareDriftStage (transformerTR, Svf::bumpOut, { fs, 512, 1 }, false);
        filterdesign::prepareDriftStage (transformerHP, Svf::highPassOut, { fs, 512, 1 }, false);
        filterdesign::applyHammerTransformerSetup (transformerTR, transformerHP);

        // Drift ranges, each with a redraw at the next tick; the new base gain is flagged.
        EXPECT_FLOAT_EQ ((float)transformerHP.driftAmountPercent.load(), 0.1f);
        EXPECT_FLOAT_EQ ((float)transformerHP.driftPeriodMs.load(), 60.0f);
        EXPECT_FLOAT_EQ ((float)transformerTR.driftAmountPercent.load(), 1.6f);
        EXPECT_FLOAT_EQ ((float)transformerTR.driftPeriodMs.load(), 30.0f);
        EXPECT_EQ (transformerHP.forceRedraw.load(), 1);
        EXPECT_EQ (transformerTR.forceRedraw.load(), 1);
        EXPECT_EQ (transformerTR.baseChanged.load(), 1);

        // The lowest frequency checked is 5 Hz, so the points of the spectrum have to lie close
        // together.
        FrequencyResponse::Options options;
        options.zeroPadding = 8;
        const auto hp = FrequencyResponse::measure (
            fs, [&] (juce::AudioBuffer<double>& b) { transformerHP.process (b); }, options);
        const auto tr = FrequencyResponse::measure (
            fs, [&] (juce::AudioBuffer<double>& b) { transformerTR.process (b); }, options);

        // "TXHP": a 22.99 Hz high-pass of Q 0.575. "TXTR": a bump of 1.377 x the band-pass over the dry
        // signal at 18 Hz, Q 1.41 (so 1 + 1.377 at the centre).
        EXPECT_NEAR (hp.magnitudeDb (22.99), eqref::db (0.575), dbTolerance);
        // The peak is the dry signal plus the bump, 2.377 or about 7.5 dB.
        EXPECT_NEAR (tr.magnitudeDb (18.0), eqref::db (2.377), dbTolerance);
        for (auto x : { 5.0, 11.0, 40.0, 200.0 })
        {
            EXPECT_NEAR (hp.magnitudeDb (x), eqref::highPassDb (x, 22.99, 0.575, fs), dbTolerance) << x;
            // The sum is taken on complex values, because away from the centre the band-pass is
            // out of phase with the dry signal and adding magnitudes would be wrong.
            const auto bump = 1.0 + 1.377 * eqref::bandPass (eqref::warped (x, 18.0, fs), 1.41) / 1.41;
            EXPECT_NEAR (tr.magnitudeDb (x), eqref::dbOf (bump), dbTolerance) << x;
        }
    }
}

//==============================================================================
// Shelves: with Q 0.5 the far side sits at 1 + 2 x gain: -0.5 a full cut, 0 flat, 1 = +9.54 dB.

TEST (EqFilterDesign, ShelvesAtTheirExtremes)
{
    struct Case
    {
        int type;
        double frequency, gain;
    };
    const Case cases[] = { { Svf::lowShelfOut, 20.0, 1.0 },      { Svf::lowShelfOut, 100.0, -0.5 },
                           { Svf::lowShelfOut, 5000.0, 1.0 },    { Svf::lowShelfOut, 5000.0, -0.5 },
                           { Svf::lowShelfOut, 100.0, 0.0 },     { Svf::highShelfOut, 60.0, 1.0 },
                           { Svf::highShelfOut, 10000.0, -0.5 }, { Svf::highShelfOut, 18000.0, 1.0 },
                           { Svf::highShelfOut, 18000.0, -0.5 } };

    for (auto fs : rates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message()
                          << "fs " << fs << " type " << c.type << " f " << c.frequency << " gain " << c.gain);
            Svf shelf ("shelf");
            // Preparing comes before the setters, which work at the prepared rate. The gain is
            // then waiting when the measurement processes its first block.
            filterdesign::prepareDriftStage (shelf, c.type, { fs, 512, 1 }, false);
            filterdesign::setShelfFrequency (shelf, c.frequency);
            filterdesign::setShelfGain (shelf, c.gain);

            FrequencyResponse::Options options;
            options.zeroPadding = c.frequency < 100.0 ? 8 : 1;
            const auto r = FrequencyResponse::measure (
                fs, [&] (juce::AudioBuffer<double>& b) { shelf.process (b); }, options);

            // Mirrors the section's upper limit for the cut-off. It does not bite here: the lowest
            // limit is 0.49 x 44100 = 21609 Hz and the highest shelf frequency is 18 kHz.
            const auto fc = std::min (c.frequency, 0.49 * fs);
            for (auto x :
                 { c.frequency / 8.0, c.frequency / 2.0, c.frequency, 2.0 * c.frequency, 8.0 * c.frequency })
            {
                if (x >= fs / 2.0)
                    continue;
                const auto W = eqref::warped (x, fc, fs);
                const auto part =
                    c.type == Svf::lowShelfOut ? eqref::lowPass (W, 0.5) : eqref::highPass (W, 0.5);
                const auto expected = eqref::dbOf (1.0 + c.gain * part / 0.5);
                // The dry signal counts as 1 and the filtered part is divided by the Q of 0.5, so
                // a gain of -0.5 takes away exactly the whole dry signal on the far side.
                if (expected < -60.0)
                {
                    // A very deep cut is the small remainder of two nearly equal signals, so its
                    // level in dB is too sensitive for the normal tolerance and only an upper
                    // bound is checked.
                    EXPECT_LT (r.magnitudeDb (x), -55.0) << "at " << x;
                }
                else
                {
                    EXPECT_NEAR (r.magnitudeDb (x), expected, dbTolerance) << "at " << x;
                }
            }

            // The far side: +9.54 dB for gain 1, flat for 0, a deep cut for -0.5.
            const auto far =
                c.type == Svf::lowShelfOut ? c.frequency / 50.0 : std::min (50.0 * c.frequency, 0.499 * fs);
            // For a high shelf the far point must lie 50 times above the corner. 60 Hz gives 3
            // kHz, which fits at each rate; 10 kHz would need 500 kHz, so those cases skip the
            // check.
            const auto farSideMeasurable = c.type == Svf::lowShelfOut || 50.0 * c.frequency < 0.499 * fs;
            if (c.gain == 1.0 && farSideMeasurable)
            {
                // 1 + 1 / 0.5 = 3. The tolerance is wider because a point 50 times away is close
                // to the plateau but not quite on it.
                EXPECT_NEAR (r.magnitudeDb (far), eqref::db (3.0), 0.1);
            }
            if (c.gain == 0.0)
            {
                // With no gain the filtered part drops out and just the dry signal is left, hence
                // the very tight tolerance.
                EXPECT_NEAR (r.magnitudeDb (far), 0.0, 1.0e-6);
            }
            if (c.gain == -0.5 && farSideMeasurable)
            {
                // At a fiftieth of the corner about 2 / 50 = 0.04 of the signal remains, near -28
                // dB, which leaves some room to this bound.
                EXPECT_LT (r.magnitudeDb (far), -25.0);
            }
        }
    }
}

TEST (EqFilterDesign, ShelfGainArrivesAtTheNextBlock)
{
    Svf shelf ("lowShelf");
    filterdesign::prepareDriftStage (shelf, Svf::lowShelfOut, { 48000.0, 512, 1 }, false);
    filterdesign::setShelfFrequency (shelf, 200.0);
    filterdesign::setShelfGain (shelf, 1.0);
    // The setter only stores the gain and raises the flag; the processing side has not seen it
    // yet.
    EXPECT_EQ (shelf.baseChanged.load(), 1);

    juce::AudioBuffer<double> buffer (1, 32);
    buffer.clear();
    // Silence is enough here: the new gain is taken over when the block is processed, whatever the
    // samples hold.
    shelf.process (buffer);
    EXPECT_EQ (shelf.baseChanged.load(), 0);
    EXPECT_EQ (shelf.getPlainGain(), 1.0);
}
