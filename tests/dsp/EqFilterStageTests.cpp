/*
 * Tests FilterStage, with its low-pass, high-pass and two peak modes, and the PeakingBiquad class.
 * Setters take a left and a right value, where a right value of 0 or less means "same as left".
 * With smoothing off a setter updates the coefficients at once, which the response tests use so
 * that they measure a filter at rest. With smoothing on a setter only moves the target, and
 * process steps the ramps and redesigns every 16 samples until the stage is settled. The tests
 * count designs, compare responses with eqref and check limits, decay and silence.
 */
#include "dsp/FilterStage.h"
#include "dsp/PeakingBiquad.h"
#include "support/FrequencyResponse.h"
#include "tests/dsp/EqReference.h"

#include <gtest/gtest.h>

#include <memory>

using testsupport::FrequencyResponse;

namespace
{
constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr double dbTolerance = 0.05;

// Smoothing is switched off before any value is set, so whatever the caller sets applies
// immediately and the measurement that follows sees no glide.
std::unique_ptr<FilterStage> settledStage (int mode, double fs, int channels = 1)
{
    auto stage = std::make_unique<FilterStage> (mode);
    stage->prepare ({ fs, 512, (juce::uint32)channels });
    stage->smoothing = false;
    return stage;
}

// A stage settled on the given values with smoothing then switched on, so the values set next glide.
std::unique_ptr<FilterStage> glidingStage (int mode, double fs, int channels, float frequency, float q,
                                           float gain)
{
    auto stage = settledStage (mode, fs, channels);
    stage->setFrequency (frequency, -1.0f);
    stage->setQ (q, -1.0f);
    stage->setGain (gain, -1.0f);
    // Has to come last: with smoothing on any earlier, the starting values would themselves be
    // targets still 20 ms away.
    stage->smoothing = true;
    return stage;
}

// The stage is taken by reference, so its filter states and ramps carry on from one measurement to
// the next.
FrequencyResponse measureStage (FilterStage& stage, double fs, int channels = 1, int zeroPadding = 1)
{
    FrequencyResponse::Options options;
    options.numChannels = channels;
    options.zeroPadding = zeroPadding;
    return FrequencyResponse::measure (
        fs, [&] (juce::AudioBuffer<double>& b) { stage.process (b); }, options);
}

// A long impulse response that stays finite and keeps decaying: the last eighth of two seconds peaks
// below the eighth before it (or has died out altogether). Slow, high-Q sections decay slowly, so a
// fixed threshold would not do.
template <typename Stage> bool decays (double fs, Stage&& process)
{
    const auto n = (int)(2.0 * fs);
    juce::AudioBuffer<double> buffer (1, n);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    for (int start = 0; start < n; start += 512)
    {
        // The view shares the buffer's memory, so the stage writes its output straight into it.
        // The last piece is shorter: 88200 samples are 172 blocks of 512 and one of 136.
        juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 1, start,
                                        std::min (512, n - start));
        process (view);
    }
    double early = 0.0, late = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto v = buffer.getSample (0, i);
        if (!std::isfinite (v))
            return false;
        // These are the samples from 1.5 to 1.75 seconds; the last quarter of a second is gathered
        // below.
        if (i >= 6 * n / 8 && i < 7 * n / 8)
            early = std::max (early, std::abs (v));
        if (i >= 7 * n / 8)
            late = std::max (late, std::abs (v));
    }
    // The first condition is needed for a tail that has died out: then both peaks are 0 and "late
    // < early" would be false.
    return late < 1.0e-9 || late < early;
}
} // namespace

//==============================================================================
// The JUCE-formula modes against their bilinear prototypes.

TEST (EqFilterStage, JuceModesMatchBilinearPrototypes)
{
    struct Case
    {
        int mode;
        double f, q, gainDb;
    };
    const Case cases[] = {
        { FilterStage::lowPass, 1000.0, 0.707, 0.0 }, { FilterStage::lowPass, 15000.0, 0.728, 0.0 },
        { FilterStage::highPass, 4.92, 0.707, 0.0 },  { FilterStage::highPass, 120.0, 1.2, 0.0 },
        { FilterStage::peak, 1000.0, 1.0, 12.0 },     { FilterStage::peak, 80.0, 0.28, 6.0 },
        { FilterStage::peak, 9000.0, 0.667, -12.0 },  { FilterStage::peak, 16000.0, 0.667, 19.2 },
    };

    for (auto fs : rates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " mode " << c.mode << " f " << c.f);
            const auto g = std::pow (10.0, c.gainDb / 20.0);
            auto stage = settledStage (c.mode, fs);
            stage->setFrequency ((float)c.f, -1.0f);
            stage->setQ ((float)c.q, -1.0f);
            stage->setGain ((float)g, -1.0f);

            // The setters take floats, so the reference gets the rounded values as well and is not
            // blamed for the rounding.
            const auto f = (double)(float)c.f, q = (double)(float)c.q, gl = (double)(float)g;
            const auto r = measureStage (*stage, fs, 1, c.f < 20.0 ? 8 : 1);
            for (auto x : { f / 4.0, f / 2.0, f, 1.5 * f, 3.0 * f })
            {
                if (x >= fs / 2.0)
                    continue;
                const auto expected = c.mode == FilterStage::lowPass    ? eqref::lowPassDb (x, f, q, fs)
                                      : c.mode == FilterStage::highPass ? eqref::highPassDb (x, f, q, fs)
                                                                        : eqref::peakDb (x, f, q, gl, fs);
                EXPECT_NEAR (r.magnitudeDb (x), expected, dbTolerance) << "at " << x << " Hz";
            }
            if (c.mode == FilterStage::peak) // the bilinear peak is pinched to 0 dB at Nyquist
            {
                // The bilinear transform maps infinite frequency to half the rate, and there an
                // analogue peak has returned to a gain of 1.
                EXPECT_NEAR (r.magnitudeDb (fs / 2.0), 0.0, dbTolerance);
            }
        }
    }
}

//==============================================================================
// Prescribed-Nyquist peak: centre gain G, gain sqrt(G) at the prototype's lower band edge and the
// prototype's own gain at Nyquist.

TEST (EqFilterStage, PrescribedPeakMeetsItsDesignPoints)
{
    struct Case
    {
        double f, q, gainDb;
    };
    const Case cases[] = { { 1000.0, 1.0, 12.0 }, { 10000.0, 0.6436, 12.0 }, { 15000.0, 0.7, -12.0 },
                           { 60.0, 0.64, 9.6 },   { 18000.0, 0.64, 14.4 },   { 5000.0, 2.0, -7.12 } };

    for (auto fs : rates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " f " << c.f << " dB " << c.gainDb);
            // Rounded to float like the value given to the stage, so that both designs start from
            // the same gain.
            const auto G = (double)(float)std::pow (10.0, c.gainDb / 20.0);
            const auto f = (double)(float)c.f;
            // The reference takes a relative bandwidth, the inverse of the Q: a Q of 2 gives 0.5.
            const auto bw = 1.0 / (double)(float)c.q;

            auto stage = settledStage (FilterStage::prescribedPeak, fs);
            stage->setFrequency ((float)c.f, -1.0f);
            stage->setQ ((float)c.q, -1.0f);
            stage->setGain ((float)G, -1.0f);
            const auto r = measureStage (*stage, fs);

            EXPECT_NEAR (r.magnitudeDb (f), eqref::db (G), dbTolerance);
            // The square root of the gain is half of it in dB: a 12 dB peak must show 6 dB at its
            // lower band edge, and a -12 dB cut -6 dB.
            EXPECT_NEAR (r.magnitudeDb (eqref::prescribedLowerEdge (fs, f, bw)), eqref::db (G) / 2.0,
                         dbTolerance);
            EXPECT_NEAR (r.magnitudeDb (fs / 2.0), eqref::db (eqref::prescribedNyquistGain (fs, f, bw, G)),
                         dbTolerance);

            // The points above fix the design itself; these check the curve between and beyond
            // them.
            const auto reference = eqref::prescribedPeak (fs, f, bw, G);
            for (auto x : { f / 5.0, f / 2.0, 1.7 * f, 0.45 * fs })
            {
                // Drops points past half the rate, such as 1.7 x 18 kHz = 30.6 kHz at 44.1 kHz.
                if (x < fs / 2.0)
                {
                    EXPECT_NEAR (r.magnitudeDb (x), reference.dbAt (x, fs), dbTolerance)
                        << "at " << x << " Hz";
                }
            }
        }
    }
}

TEST (EqFilterStage, PrescribedPeakKeepsGainNearNyquistWhereBilinearPeakPinches)
{
    const auto fs = 44100.0;
    const auto G = std::pow (10.0, 12.0 / 20.0);
    auto prescribed = settledStage (FilterStage::prescribedPeak, fs);
    auto bilinear = settledStage (FilterStage::peak, fs);
    // Both stages get identical values, so the differences measured below come from the mode
    // alone.
    for (auto* s : { prescribed.get(), bilinear.get() })
    {
        s->setFrequency (16000.0f, -1.0f);
        s->setQ (0.64f, -1.0f);
        s->setGain ((float)G, -1.0f);
    }
    const auto rp = measureStage (*prescribed, fs);
    const auto rb = measureStage (*bilinear, fs);

    EXPECT_NEAR (rp.magnitudeDb (16000.0), 12.0, dbTolerance);
    EXPECT_NEAR (rb.magnitudeDb (16000.0), 12.0, dbTolerance);
    EXPECT_GT (rp.magnitudeDb (fs / 2.0), 9.0);
    EXPECT_NEAR (rb.magnitudeDb (fs / 2.0), 0.0, dbTolerance);
    EXPECT_GT (rp.magnitudeDb (20000.0) - rb.magnitudeDb (20000.0), 4.0);
}

TEST (EqFilterStage, PeakingBiquadTopologiesAgree)
{
    const auto fs = 48000.0;
    std::vector<double> reference;

    for (int topology : { PeakingBiquad::transposedForm2, PeakingBiquad::directForm1,
                          PeakingBiquad::directForm2, PeakingBiquad::transposedForm1 })
    {
        PeakingBiquad bq;
        bq.topology = topology;
        // The topology is chosen before prepare, so the filter starts from cleared states in the
        // form it will run.
        bq.prepare ({ fs, 512, 1 });
        bq.frequency = 3000.0;
        bq.bandwidthFactor = 1.0 / 0.7;
        bq.gain = 3.0;
        bq.updateCoefficients();

        juce::AudioBuffer<double> buffer (1, 4096);
        buffer.clear();
        buffer.setSample (0, 0, 1.0);
        juce::dsp::AudioBlock<double> block (buffer);
        bq.processBlock (juce::dsp::ProcessContextReplacing<double> (block));

        std::vector<double> h (buffer.getReadPointer (0), buffer.getReadPointer (0) + 4096);
        // The first topology supplies the reference and has nothing to be compared with.
        if (reference.empty())
        {
            reference = h;
            continue;
        }
        // The four forms are equal on paper but round differently at each step, so they are
        // compared within 1e-12 and not bit for bit.
        for (size_t i = 0; i < h.size(); ++i)
            ASSERT_NEAR (h[i], reference[i], 1.0e-12) << "topology " << topology << " sample " << i;
    }
}

TEST (EqFilterStage, ZeroOrBrokenGainStaysFinite)
{
    const auto fs = 44100.0;
    for (double g : { 0.0, -1.0, 1.0e-30, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (testing::Message() << "gain " << g);
        PeakingBiquad bq;
        bq.prepare ({ fs, 512, 1 });
        bq.frequency = 1000.0;
        bq.bandwidthFactor = 1.0 / 0.64;
        bq.gain = g;
        bq.updateCoefficients();
        const auto c = bq.getCoefficients();
        // A broken gain has to be caught in the design. Once a coefficient is not finite, it
        // spreads into the filter states and stays there.
        for (auto v : { c.b0, c.b1, c.b2, c.a1, c.a2 })
            EXPECT_TRUE (std::isfinite (v));

        // Calls the per-channel routine directly, while the topology test goes through
        // processBlock.
        const auto r =
            FrequencyResponse::measure (fs, [&] (juce::AudioBuffer<double>& b)
                                        { bq.processSamples (0, b.getWritePointer (0), b.getNumSamples()); });
        EXPECT_TRUE (r.isFinite());
        // Zero, negative and vanishing gains must all act as a deep cut. For infinity and NaN no
        // level is expected, just finite output; NaN equals nothing, so it skips this branch.
        if (g == 0.0 || g == -1.0 || g == 1.0e-30) // a gain of 0 is a deep cut, not a broken filter
        {
            EXPECT_LT (r.magnitudeDb (1000.0), -90.0);
        }
    }

    // The same through both peak modes of the section.
    for (int mode : { FilterStage::peak, FilterStage::prescribedPeak })
    {
        auto stage = settledStage (mode, fs);
        stage->setFrequency (1000.0f, -1.0f);
        stage->setQ (0.64f, -1.0f);
        stage->setGain (0.0f, -1.0f);
        const auto r = measureStage (*stage, fs);
        EXPECT_TRUE (r.isFinite()) << "mode " << mode;
        EXPECT_LT (r.magnitudeDb (1000.0), -90.0) << "mode " << mode;
        // Far from the centre the signal has to pass at full level, which a section that simply
        // outputs zeros would fail.
        EXPECT_NEAR (r.magnitudeDb (0.0), 0.0, 0.01) << "mode " << mode; // a cut, not a muted section
    }
}

TEST (EqFilterStage, PrescribedPeakAtUnityIsBitExact)
{
    auto stage = settledStage (FilterStage::prescribedPeak, 44100.0, 2);
    // With the cascade on, the signal goes through two sections, and neither may change a single
    // bit.
    stage->cascade = true;
    stage->setFrequency (2500.0f, -1.0f);
    stage->setQ (0.64f, -1.0f);
    stage->setGain (1.0f, -1.0f);

    juce::Random random (17);
    juce::AudioBuffer<double> buffer (2, 1000);
    // Random values use many digits, so a rounding anywhere on the way through would show up in
    // the exact comparison.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            buffer.setSample (ch, i, random.nextDouble() * 2.0 - 1.0);
    juce::AudioBuffer<double> original (buffer);

    stage->process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
}

TEST (EqFilterStage, CascadeDoublesThePrescribedSection)
{
    for (auto fs : rates)
    {
        auto stage = settledStage (FilterStage::prescribedPeak, fs);
        stage->cascade = true;
        stage->setFrequency (1200.0f, -1.0f);
        stage->setQ (0.8f, -1.0f);
        // Each section adds 6 dB, so the two in series must reach 12 dB at the centre.
        stage->setGain ((float)std::pow (10.0, 6.0 / 20.0), -1.0f);
        const auto r = measureStage (*stage, fs);
        EXPECT_NEAR (r.magnitudeDb (1200.0), 12.0, dbTolerance) << fs;

        const auto single =
            eqref::prescribedPeak (fs, 1200.0, 1.0 / (double)0.8f, (double)(float)std::pow (10.0, 0.3));
        // Gains in series multiply, so their dB values add: twice the single section holds away
        // from the centre too.
        EXPECT_NEAR (r.magnitudeDb (3000.0), 2.0 * single.dbAt (3000.0, fs), dbTolerance) << fs;
    }
}

TEST (EqFilterStage, FrequencyLimits)
{
    const auto fs = 48000.0;

    // Non-positive frequencies run at 5 Hz on both sides.
    auto hp = settledStage (FilterStage::highPass, fs, 2);
    hp->setFrequency (0.0f, -1.0f);
    hp->setQ (0.707f, -1.0f);
    // The getter reports the limited value and not the 0 that was set. The right side was told to
    // follow the left, so it must show the same limit.
    EXPECT_EQ (hp->getFrequency (0), 5.0f);
    EXPECT_EQ (hp->getFrequency (1), 5.0f);
    const auto r = measureStage (*hp, fs, 2);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (r.magnitudeDb (5.0, ch), eqref::highPassDb (5.0, 5.0, (double)0.707f, fs), dbTolerance);

    // Half the rate: the JUCE modes run at 0.476 fs, the prescribed peak at fs / 2.125.
    auto lp = settledStage (FilterStage::lowPass, fs);
    lp->setFrequency ((float)(fs / 2.0), -1.0f);
    lp->setQ (0.728f, -1.0f);
    // 0.476 x 48000 is 22848 Hz, just below the 24 kHz asked for.
    EXPECT_EQ (lp->getFrequency (0), (float)(0.476 * fs));
    const auto rl = measureStage (*lp, fs);
    const auto fcl = (double)(float)(0.476 * fs);
    EXPECT_NEAR (rl.magnitudeDb (fcl), eqref::lowPassDb (fcl, fcl, (double)0.728f, fs), dbTolerance);
    EXPECT_NEAR (rl.magnitudeDb (10000.0), eqref::lowPassDb (10000.0, fcl, (double)0.728f, fs), dbTolerance);

    auto pk = settledStage (FilterStage::prescribedPeak, fs);
    pk->setFrequency ((float)(fs / 2.0), -1.0f);
    pk->setQ (0.64f, -1.0f);
    pk->setGain (4.0f, -1.0f);
    const auto rp = measureStage (*pk, fs);
    // 48000 / 2.125 is about 22588 Hz. If the centre had stayed at half the rate, the full gain of
    // 4 would not be reached here.
    EXPECT_NEAR (rp.magnitudeDb (fs / 2.125), eqref::db (4.0), dbTolerance);
}

TEST (EqFilterStage, RightSideFollowsLeftUnlessGivenItsOwnValue)
{
    const auto fs = 44100.0;
    auto stage = settledStage (FilterStage::prescribedPeak, fs, 2);
    stage->setQ (1.0f, -1.0f);
    stage->setGain (4.0f, 0.0f); // 0 also means "same as left"
    stage->setFrequency (1000.0f, -1.0f);
    auto same = measureStage (*stage, fs, 2);
    // Following the left means the same coefficients, so the two impulse responses must be equal
    // and not just close.
    EXPECT_EQ (same.impulseResponse (0), same.impulseResponse (1));

    stage->setFrequency (1000.0f, 3000.0f);
    stage->setGain (4.0f, 2.0f);
    auto differ = measureStage (*stage, fs, 2);
    // Each side is measured at its own centre: 1 kHz with a gain of 4 on the left, 3 kHz with a
    // gain of 2 on the right.
    EXPECT_NEAR (differ.magnitudeDb (1000.0, 0), eqref::db (4.0), dbTolerance);
    EXPECT_NEAR (differ.magnitudeDb (3000.0, 1), eqref::db (2.0), dbTolerance);
    EXPECT_EQ (stage->getFrequency (1), 3000.0f);
}

TEST (EqFilterStage, ChannelsBeyondTheSecondPassUnchanged)
{
    for (int mode : { FilterStage::lowPass, FilterStage::peak, FilterStage::prescribedPeak })
    {
        auto stage = settledStage (mode, 44100.0, 3);
        stage->setFrequency (500.0f, -1.0f);
        stage->setGain (3.0f, -1.0f);
        juce::AudioBuffer<double> buffer (3, 256);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, std::sin (0.1 * i + ch));
        const juce::AudioBuffer<double> original (buffer);
        stage->process (buffer);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i)) << "mode " << mode;
        // Guards the test itself: a stage that did nothing at all would also leave the third
        // channel alone.
        EXPECT_NE (buffer.getSample (0, 100), original.getSample (0, 100));
    }
}

//==============================================================================
// Ramps: 20 ms linear glides, coefficients on a 16-sample grid, one last update on the targets.

TEST (EqFilterStage, RampsReachTargetsWithinTwentyMillisecondsOnTheGrid)
{
    for (auto fs : rates)
    {
        SCOPED_TRACE (testing::Message() << "fs " << fs);
        const auto owned = glidingStage (FilterStage::prescribedPeak, fs, 2, 1000.0f, 0.7f, 1.0f);
        auto& stage = *owned;

        stage.setFrequency (2000.0f, 4000.0f);
        stage.setQ (1.4f, -1.0f);
        stage.setGain (4.0f, -1.0f);
        EXPECT_EQ (stage.getFrequency (0), 1000.0f); // targets only: nothing has moved yet
        EXPECT_EQ (stage.getTargetFrequency (1), 4000.0f);

        // The length of a 20 ms ramp in samples: 882 at 44.1 kHz and 960 at 48 kHz.
        const auto steps = (int)std::floor (0.02 * fs);
        // Integer division rounds up to a multiple of 16: 882 becomes 896, while 960 is already on
        // the grid.
        const auto landing = (steps + 15) / 16 * 16; // first grid point at or after the ramp's end
        ASSERT_LE (landing, steps + 15);

        // Blocks of one sample show that the grid counts samples across calls and does not start
        // again with each block.
        juce::AudioBuffer<double> one (2, 1);
        auto updatesBefore = stage.getCoefficientUpdateCount();
        float previous = stage.getFrequency (0);
        // The landing sample is included, because an update happens at the start of its grid step;
        // stopping before it would miss the one that applies the targets.
        for (int i = 0; i <= landing; ++i)
        {
            one.clear();
            stage.process (one);
            const auto updates = stage.getCoefficientUpdateCount() - updatesBefore;
            // The first update comes at sample 0 and the next at 16. At 44.1 kHz the landing at
            // 896 is therefore number 57.
            ASSERT_EQ (updates, (uint64_t)(i / 16 + 1)) << "sample " << i;

            if (i % 16 != 0)
            {
                ASSERT_EQ (stage.getFrequency (0), previous) << "moved off the grid at " << i;
            }
            previous = stage.getFrequency (0);

            if (i < landing)
            {
                // No grid point before the landing may show the target yet, or the ramp would be
                // too short.
                ASSERT_LT (stage.getFrequency (0), 2000.0f) << "sample " << i;
            }
        }

        EXPECT_EQ (stage.getFrequency (0), 2000.0f);
        // The right side covers three times the distance of the left and still has to arrive at
        // the same moment, as a glide has a fixed duration and not a fixed speed.
        EXPECT_EQ (stage.getFrequency (1), 4000.0f);
        EXPECT_EQ (stage.getQ (0), 1.4f);
        EXPECT_EQ (stage.getGain (1), 4.0f);
        EXPECT_TRUE (stage.settled);

        // Settled: whole blocks with no coefficient work.
        juce::AudioBuffer<double> block (2, 512);
        block.clear();
        stage.process (block); // finishes the grid of the landing block
        const auto settledCount = stage.getCoefficientUpdateCount();
        stage.process (block);
        stage.process (block);
        // Once settled, a stage must not redesign: two more blocks of 512 samples leave the count
        // as it was.
        EXPECT_EQ (stage.getCoefficientUpdateCount(), settledCount);
    }
}

TEST (EqFilterStage, RampIsLinearAndSettledResponseMatchesTarget)
{
    const auto fs = 48000.0;
    const auto owned = glidingStage (FilterStage::peak, fs, 1, 1000.0f, 1.0f, 1.0f);
    auto& stage = *owned;
    stage.setGain (5.0f, -1.0f);

    juce::AudioBuffer<double> block (1, 480); // half the 960-sample ramp
    block.clear();
    stage.process (block);
    // The last update of this block ran at sample 464, 464 of the 960 steps into the ramp.
    EXPECT_NEAR (stage.getGain (0), 1.0f + 4.0f * 464.0f / 960.0f, 1.0e-5f);
    // Half the steps are still to come, so the stage must keep updating.
    EXPECT_FALSE (stage.settled);

    // Two more blocks are needed: the ramp's end at step 960 falls on the first sample of the
    // third block, and that is where the target is applied.
    stage.process (block);
    stage.process (block);
    EXPECT_TRUE (stage.settled);
    EXPECT_EQ (stage.getGain (0), 5.0f);

    const auto r = measureStage (stage, fs);
    EXPECT_NEAR (r.magnitudeDb (1000.0), eqref::db (5.0), dbTolerance);
}

TEST (EqFilterStage, RepeatedTargetKeepsTheGlideAndANewOneRestartsIt)
{
    // The band model re-sends its values every few milliseconds: an unchanged value must not restart the
    // 20 ms glide (or the band would never settle), while a new one glides a full 20 ms from where the
    // ramp stands.
    const auto fs = 48000.0; // 960-step ramps, 16-sample grid
    const auto owned = glidingStage (FilterStage::peak, fs, 1, 1000.0f, 1.0f, 1.0f);
    auto& stage = *owned;

    juce::AudioBuffer<double> block (1, 320);
    block.clear();
    stage.setGain (5.0f, -1.0f);
    for (int b = 0; b < 3; ++b)
    {
        // The flag is checked from the second block on, when a block with the new target has
        // already run.
        EXPECT_FALSE (b > 0 && stage.settled) << "block " << b;
        stage.process (block);
        stage.setGain (5.0f, -1.0f);
        stage.setFrequency (1000.0f, -1.0f);
    }
    // The ramp has ended, but the last grid point was sample 944, where the gain stood near 4.93.
    // Sample 960, the first of the next block, applies the 5.
    EXPECT_TRUE (stage.settled); // 3 x 320 = 960 samples: on time despite the repeats

    juce::AudioBuffer<double> half (1, 480);
    half.clear();
    stage.process (half); // lands the last update on 5
    EXPECT_EQ (stage.getGain (0), 5.0f);

    stage.setGain (2.0f, -1.0f);
    stage.process (half); // halfway: 3.5
    // After 480 steps from 5 towards 2 the ramp stands at 3.5, though the gain last applied, at
    // step 464, was 3.55. The new glide has to start from the ramp and not from the applied value.
    stage.setGain (3.0f, -1.0f);
    juce::AudioBuffer<double> quarter (1, 240);
    quarter.clear();
    stage.process (quarter);
    // Last update 224 samples into a fresh 960-step glide from 3.5 to 3.
    EXPECT_NEAR (stage.getGain (0), 3.5f - 0.5f * 224.0f / 960.0f, 1.0e-5f);
    stage.process (quarter);
    stage.process (quarter);
    EXPECT_FALSE (stage.settled); // 720 of the new 960 steps
    stage.process (quarter);
    EXPECT_TRUE (stage.settled);
    // Again the ramp ends exactly at a block edge, so one more block is needed to bring the final
    // value into the coefficients.
    stage.process (quarter);
    EXPECT_EQ (stage.getGain (0), 3.0f);
}

TEST (EqFilterStage, WithoutSmoothingValuesApplyAtOnce)
{
    FilterStage stage (FilterStage::lowPass);
    stage.prepare ({ 44100.0, 512, 1 });
    stage.smoothing = false;
    // Preparing the stage may already have counted some updates, so the test looks at the
    // difference.
    const auto before = stage.getCoefficientUpdateCount();
    stage.setFrequency (3000.0f, -1.0f);
    EXPECT_EQ (stage.getFrequency (0), 3000.0f);
    // Without smoothing the setter itself does the update, and exactly one; the block processed
    // below must not add another.
    EXPECT_EQ (stage.getCoefficientUpdateCount(), before + 1);

    juce::AudioBuffer<double> block (1, 512);
    block.clear();
    stage.process (block);
    EXPECT_EQ (stage.getCoefficientUpdateCount(), before + 1);

    // Smoothing back on glides from the value last applied, not from an old ramp position.
    stage.smoothing = true;
    stage.setFrequency (6000.0f, -1.0f);
    // 512 samples cover part of the 882-step glide, so the frequency has to be strictly between
    // start and target. A start from a stale ramp position could leave this range.
    stage.process (block);
    EXPECT_GT (stage.getFrequency (0), 3000.0f);
    EXPECT_LT (stage.getFrequency (0), 6000.0f);
}

TEST (EqFilterStage, DecayingTailIsCutWhereTheStatesFallToTheFlushThreshold)
{
    // A 20 Hz section loses about 0.2 % per sample. Its impulse tail has to stop where the states reach
    // 1e-8, and then stay exactly silent, instead of creeping on through ever smaller (and in the end
    // denormal) values.
    const auto fs = 44100.0;
    // Allows the tail three seconds: 132300 samples give 8268 blocks of 16.
    const auto maxBlocks = (int)(3.0 * fs / 16.0);
    for (int mode :
         { FilterStage::lowPass, FilterStage::highPass, FilterStage::peak, FilterStage::prescribedPeak })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        auto stage = settledStage (mode, fs);
        stage->cascade = true;
        stage->setFrequency (20.0f, -1.0f);
        stage->setQ (0.707f, -1.0f);
        stage->setGain (2.0f, -1.0f);

        juce::AudioBuffer<double> block (1, 16);
        block.clear();
        // The impulse is in the first block alone; the later ones carry silence, so anything heard
        // comes from the filter states.
        block.setSample (0, 0, 1.0);
        double lastPeak = 0.0;
        int blocks = 0;
        for (; blocks < maxBlocks; ++blocks)
        {
            stage->process (block);
            double peak = 0.0;
            for (int i = 0; i < 16; ++i)
                peak = std::max (peak, std::abs (block.getSample (0, i)));
            // The stage wrote its output into this buffer, so without clearing it the tail would
            // be fed back in as input.
            block.clear();
            // Exact zero is meant here, as a tail that merely gets very small is the case this
            // test must reject.
            if (peak == 0.0)
                break;
            lastPeak = peak;
        }
        ASSERT_LT (blocks, maxBlocks) << "the tail never ended";
        // The last audible block tells where the cut happened. A tail creeping on towards
        // denormals would end far below this range, and one cut off too early above it.
        EXPECT_GT (lastPeak, 1.0e-10);
        EXPECT_LT (lastPeak, 1.0e-6);

        // The block is silent by now, so a state that had not been flushed completely would show
        // as a sample other than 0.
        for (int b = 0; b < 4; ++b)
        {
            stage->process (block);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (block.getSample (0, i), 0.0);
        }
    }
}

TEST (EqFilterStage, StableAcrossReachableSettings)
{
    for (auto fs : { 32000.0, 44100.0, 96000.0, 192000.0 })
    {
        for (int mode :
             { FilterStage::lowPass, FilterStage::highPass, FilterStage::peak, FilterStage::prescribedPeak })
        {
            // 5 Hz decays the most slowly, while half the rate relies on the stage's own upper
            // limit.
            for (double f : { 5.0, 20.0, 1000.0, 18500.0, 0.45 * fs, 0.5 * fs })
            {
                for (double q : { 0.25, 0.7, 2.0 })
                {
                    for (double gainDb : { -30.0, -12.0, 12.0, 30.0 })
                    {
                        // Each combination gets a new stage, so no ringing or setting from the one
                        // before can reach it.
                        auto stage = settledStage (mode, fs);
                        // The cascade is on throughout, so in the modes that use it a section that
                        // is unstable would drive a second one.
                        stage->cascade = true;
                        stage->setFrequency ((float)f, -1.0f);
                        stage->setQ ((float)q, -1.0f);
                        stage->setGain ((float)std::pow (10.0, gainDb / 20.0), -1.0f);
                        ASSERT_TRUE (decays (fs, [&] (juce::AudioBuffer<double>& b) { stage->process (b); }))
                            << fs << " " << mode << " " << f << " " << q << " " << gainDb;
                    }
                }
            }
        }
    }
}
