// The op-amp soft clipper (rails, knee, drive ramp, overshoot for the LED) and the band saturation.

#include "ColourTestSignals.h"

#include "dsp/BandSaturation.h"
#include "dsp/EqBand.h"
#include "dsp/OpAmpClipper.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace
{
// Checks the op-amp clipper and the band saturation against numbers worked out in the tests, with
// harmonic measurements for the overall trend. The clipper tests mostly go through one helper,
// which processes a mono buffer in place under a drive ramp and returns both the samples and the
// overshoot report. Each such call starts with a fresh report, so the test of the running maximum
// drives the processor directly with one shared atomic instead. The saturation tests follow a band
// gain to an amount, the summed amounts to a weight, and the weight to the shaped signal.
struct Clipped
{
    std::vector<double> samples;
    float overshootDb;
};

Clipped clip (std::vector<double> samples, double previousDb, double currentDb)
{
    // Starts at the "nothing to report" value, so a returned overshoot can only come from this
    // call.
    std::atomic<float> overshoot{ opAmp::noOvershootDb };
    // The processor writes through this pointer into the by-value vector, so the caller's input
    // stays intact for comparison. The vector must not be resized or moved until the call below is
    // done.
    double* channels[] = { samples.data() };
    processOpAmpClipper (channels, 1, (int)samples.size(), previousDb, currentDb, overshoot);
    return { std::move (samples), overshoot.load() };
}

// Amplitude decibels, so 24 dB gives a factor of about 15.85 and -6 dB about 0.501.
double gainOf (double db)
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

TEST (ColourOpAmpClipper, Constants)
{
    EXPECT_NEAR (opAmp::scale, 17.3616350, 1e-6);
    // The thresholds are the knees brought back to input level: 0.96 * 35 / 17.3616 = 1.9353, and
    // 0.96 * 52.37 / 17.3616 = 2.8958.
    EXPECT_NEAR (opAmp::positiveThreshold, 1.9353, 1e-4);
    EXPECT_NEAR (opAmp::negativeThreshold, 2.8958, 1e-4);
}

TEST (ColourOpAmpClipper, SoftClipAboveKneeApproachesTheRailWithoutReachingIt)
{
    for (double rail : { 35.0, 52.37 })
    {
        const double knee = 0.96 * rail;
        EXPECT_EQ (softClipAbove (0.5 * rail, rail), 0.5 * rail);
        // The knee itself still belongs to the unchanged range, hence the exact comparison.
        EXPECT_EQ (softClipAbove (knee, rail), knee);
        EXPECT_NEAR (softClipAbove (knee + 1e-9, rail), knee + 1e-9, 1e-12); // slope 1 through the knee
        double previous = knee;
        // Geometric steps cover both the tight bend just above the knee and inputs far past the
        // rail. The check allows equal neighbours, because the curve flattens until doubles can no
        // longer tell its values apart.
        for (double a = knee + 0.1; a < 50.0 * rail; a *= 1.5)
        {
            const double y = softClipAbove (a, rail);
            ASSERT_GE (y, previous);
            ASSERT_LE (y, rail);
            previous = y;
        }
        EXPECT_NEAR (softClipAbove (1e6, rail), rail, 1e-9);
    }
}

TEST (ColourOpAmpClipper, BelowTheKneeNothingChangesAndNothingIsReported)
{
    std::vector<double> samples;
    for (int i = 0; i < 1000; ++i)
    {
        const double s = std::sin (0.01 * i);
        samples.push_back (s > 0.0 ? 1.93 * s : 2.88 * s); // the knees sit at +1.9353 and -2.8958
    }
    // Equal start and end drives hold the gain constant. The exact comparison at -6 dB also rules
    // out multiplying by the drive and dividing it out again, which could change the last bit.
    for (double driveDb : { 0.0, -6.0 })
    {
        const auto out = clip (samples, driveDb, driveDb);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (out.samples[i], samples[i]) << i;
        EXPECT_EQ (out.overshootDb, opAmp::noOvershootDb);
    }
}

// Ceilings under hard drive: the positive side saturates at 35 / h / d, the negative at 52.37 / h / d.
TEST (ColourOpAmpClipper, AsymmetricCeilingsUnderHardDrive)
{
    const double h = opAmp::scale;
    const struct
    {
        // Each case is driven well past its knee. At 24 dB an input of -1 reaches -15.85, against
        // a knee at -2.8958, and comes out near -3.016 / 15.85 = -0.19 because the drive is
        // divided out again.
        double driveDb, input, expected;
    } cases[] = {
        { 0.0, 10.0, softClipAbove (10.0 * h, 35.0) / h },
        { 0.0, -10.0, -softClipAbove (10.0 * h, 52.37) / h },
        { 12.0, 4.0, softClipAbove (4.0 * gainOf (12.0) * h, 35.0) / h / gainOf (12.0) },
        { 24.0, -1.0, -softClipAbove (gainOf (24.0) * h, 52.37) / h / gainOf (24.0) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (clip ({ c.input }, c.driveDb, c.driveDb).samples[0], c.expected, 1e-12) << c.input;

    // Literal ceilings, 35 / 17.3616 and 52.37 / 17.3616, so an error inside softClipAbove cannot
    // cancel out as it could in the cases above.
    EXPECT_NEAR (clip ({ 10.0 }, 0.0, 0.0).samples[0], 2.016, 1e-3);
    EXPECT_NEAR (clip ({ -10.0 }, 0.0, 0.0).samples[0], -3.016, 1e-3);

    for (double driveDb : { 0.0, 12.0, 24.0 })
    {
        const double d = gainOf (driveDb);
        std::vector<double> sine;
        // Ten whole cycles of 480 samples each, so both extremes of the sine are sampled.
        for (int i = 0; i < 4800; ++i)
            sine.push_back (15.85 * std::sin (2.0 * pi * 100.0 * i / 48000.0)); // +24 dBFS
        const auto out = clip (sine, driveDb, driveDb);
        const double top = *std::max_element (out.samples.begin(), out.samples.end());
        const double bottom = *std::min_element (out.samples.begin(), out.samples.end());
        EXPECT_LE (top, 35.0 / h / d) << driveDb;
        EXPECT_GT (top, 0.99 * 35.0 / h / d) << driveDb;
        EXPECT_GE (bottom, -52.37 / h / d) << driveDb;
        EXPECT_LT (bottom, -0.99 * 52.37 / h / d) << driveDb;
    }
}

TEST (ColourOpAmpClipper, DriveRampsExponentiallyPerSample)
{
    // A constant input of 0.5 under a drive ramp from 0 to 24 dB: the gain at sample k is
    // 10^(24 (k + 1) / (20 n)), so the knee passes the input part-way through and the last sample sees the
    // full 24 dB.
    const int n = 64;
    const auto out = clip (std::vector<double> ((size_t)n, 0.5), 0.0, 24.0);
    bool sawClipping = false;
    for (int k = 0; k < n; ++k)
    {
        const double d = gainOf (24.0 * (k + 1) / n);
        // The crossing lies at a drive of 1.9353 / 0.5 = 3.87, or 11.76 dB. Samples 0 to 30
        // therefore pass unchanged, and sample 31, at exactly 12 dB, is the first to clip.
        if (d * 0.5 <= opAmp::positiveThreshold)
        {
            ASSERT_EQ (out.samples[(size_t)k], 0.5) << k;
        }
        else
        {
            sawClipping = true;
            ASSERT_NEAR (out.samples[(size_t)k],
                         softClipAbove (opAmp::scale * d * 0.5, 35.0) / opAmp::scale / d, 1e-12)
                << k;
        }
    }
    // Without this the test could pass with the clipped branch above not taken once.
    EXPECT_TRUE (sawClipping);
    // The ceiling at full drive is 2.016 / 15.85 = 0.127.
    EXPECT_NEAR (out.samples.back(), 35.0 / opAmp::scale / gainOf (24.0), 0.01);
    // No samples: no ramp and no report.
    EXPECT_EQ (clip ({}, 0.0, 24.0).overshootDb, opAmp::noOvershootDb);
}

TEST (ColourOpAmpClipper, OvershootIsAnAtomicMaximumUntilRead)
{
    std::atomic<float> overshoot{ opAmp::noOvershootDb };
    // Processes one sample at 0 dB drive and reports into the shared atomic, so successive calls
    // accumulate.
    auto run = [&] (double peak)
    {
        double sample = peak;
        double* channels[] = { &sample };
        processOpAmpClipper (channels, 1, 1, 0.0, 0.0, overshoot);
    };
    run (2.0 * opAmp::positiveThreshold);
    EXPECT_NEAR (overshoot.load(), 6.0206f, 1e-3f);
    run (1.5 * opAmp::positiveThreshold); // a smaller peak does not lower it
    EXPECT_NEAR (overshoot.load(), 6.0206f, 1e-3f);
    // Four times its own threshold is 12.04 dB. Measured against the positive threshold, the same
    // peak would read about 15.5 dB.
    run (-4.0 * opAmp::negativeThreshold); // the negative side counts against its own threshold
    EXPECT_NEAR (overshoot.load(), 12.0412f, 1e-3f);

    // The control page's read: exchange with -100, after which a small overshoot shows again.
    EXPECT_NEAR (overshoot.exchange (opAmp::noOvershootDb), 12.0412f, 1e-3f);
    run (1.1 * opAmp::positiveThreshold);
    // About 0.83 dB, which the earlier 12.04 dB would have hidden had the exchange not reset the
    // maximum.
    EXPECT_NEAR (overshoot.load(), 20.0f * std::log10 (1.1f), 1e-4f);
}

TEST (ColourOpAmpClipper, HarmonicsGrowWithDrive)
{
    double previous = -1.0;
    // At 6 dB the peak is 1.995, just over the positive knee and still under the negative one, so
    // only one side clips there.
    for (double driveDb : { 0.0, 6.0, 12.0, 24.0 })
    {
        std::vector<double> sine;
        for (int i = 0; i < 4800; ++i)
            sine.push_back (1.0 * std::sin (2.0 * pi * 500.0 * i / 48000.0));
        const auto out = clip (sine, driveDb, driveDb);
        SineRun r{ out.samples, 48000.0 };
        const double thd = harmonicRatio (r, 500.0);
        if (driveDb == 0.0)
            EXPECT_LT (thd, 1e-12); // a 0 dBFS sine stays under the knee
        else
            EXPECT_GT (thd, previous) << driveDb;
        previous = thd;
        if (driveDb == 24.0)
            EXPECT_GT (thd, 0.2);
        // The even harmonics show the asymmetry of the rails.
        if (driveDb >= 12.0)
            EXPECT_GT (amplitudeAt (r.output.data(), 0, 4800, 1000.0, 48000.0) /
                           amplitudeAt (r.output.data(), 0, 4800, 500.0, 48000.0),
                       0.01)
                << driveDb;
    }
}

//==============================================================================
TEST (ColourBandSaturation, AmountAndWeightFollowTheBandGains)
{
    // The weight is 2a / (2a + 1) for the summed amount a. In the last row -6 dB gives 0.15 and 3
    // dB gives 0.25, so a = 0.4 and the weight is 0.8 / 1.8.
    const struct
    {
        double gains[4];
        double weight;
    } cases[] = {
        { { 0, 0, 0, 0 }, 0.0 },
        { { 12, 12, 12, 12 }, 8.0 / 9.0 },
        { { -12, 0, 0, 0 }, 0.375 },
        { { 6, 0, 0, 0 }, 0.5 },
        { { 24, 0, 0, 0 }, 2.0 / 3.0 }, // clamped at a full share
        { { 0, -6, 0, 3 }, 2.0 * 0.4 / 1.8 },
    };
    for (const auto& c : cases)
    {
        double sum = 0.0;
        for (double g : c.gains)
            sum += bandSaturationAmount (g);
        EXPECT_NEAR (bandSaturationWeight (sum), c.weight, 1e-6);
    }
}

// The helper gives exactly the amount a band publishes for its gain (the engine sums the bands' own).
TEST (ColourBandSaturation, AmountIsTheBandModelsOwn)
{
    EqBand band (2, "LB");
    band.prepare ({ 48000.0, 512, 2 });
    for (float gain = -20.0f; gain <= 20.0f; gain += 0.37f)
    {
        // The gain has to be set before updateBandFilters, as the published amount is read
        // straight after it.
        band.gainDb = gain;
        band.updateBandFilters();
        EXPECT_EQ (bandSaturationAmount (gain), band.saturationAmount) << gain;
    }
}

TEST (ColourBandSaturation, ShapesByTheSummedWeightAndIsOffAtZero)
{
    auto run = [] (std::array<float, 4> amounts, std::vector<double> samples)
    {
        juce::AudioBuffer<double> buffer (2, (int)samples.size());
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < samples.size(); ++i)
                buffer.setSample (ch, (int)i, samples[i]);
        // The block only refers to the buffer's memory, so processing it changes the buffer that
        // is returned.
        juce::dsp::AudioBlock<double> block (buffer);
        processBandSaturation (block, amounts);
        return buffer;
    };
    // Later checks pick samples by index: 1 and 2 are the ±0.5 pair, 5 is the hot value and 6 the
    // tiny one.
    const std::vector<double> input{ 0.0, 0.5, -0.5, 1.0, -1.0, 15.85, 1e-6 };

    auto untouched = run ({ 0, 0, 0, 0 }, input);
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (untouched.getSample (1, (int)i), input[i]);

    // Every band's share counts, wherever it sits (the engine passes them whether or not a band is on).
    for (int band = 0; band < 4; ++band)
    {
        std::array<float, 4> amounts{ 0, 0, 0, 0 };
        amounts[(size_t)band] = bandSaturationAmount (-12.0);
        auto out = run (amounts, input);
        const double w = bandSaturationWeight (amounts[(size_t)band]);
        EXPECT_NEAR (w, 0.375, 1e-7);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double x = input[i];
            // For x = 0.5 the shaped value is tanh (0.605) / 1.1 = 0.4915, and blending it in at
            // 0.375 gives about 0.4968.
            EXPECT_NEAR (out.getSample (0, (int)i), x + w * (std::tanh (1.1 * (0.2 * x * x + x)) / 1.1 - x),
                         bandSaturationBound);
        }
    }

    // Four full shares sum to 4, which makes the weight 8 / 9 and leaves a ninth of the dry
    // signal.
    auto full = run ({ 1, 1, 1, 1 }, input);
    EXPECT_NEAR (full.getSample (0, 6), 1e-6, 1e-10); // slope 1 at 0: transparent for small signals
    // Asymmetric: the positive half is driven harder than the negative.
    EXPECT_LT (full.getSample (0, 1), 0.5);
    // The squared term adds 0.05 to both inputs before the tanh, giving 0.55 and -0.45, so the
    // outputs are about 0.492 and -0.426.
    EXPECT_NE (full.getSample (0, 1), -full.getSample (0, 2));
    EXPECT_TRUE (std::isfinite (full.getSample (0, 5)));
    EXPECT_LT (std::abs (full.getSample (0, 5)), 15.85);
}

TEST (ColourBandSaturation, HarmonicsGrowWithBandGain)
{
    // Below any possible ratio, so the first pass, where zero gain leaves a clean sine, still
    // counts as growth.
    double previous = -1.0;
    for (double gain : { 0.0, 3.0, 6.0, 12.0 })
    {
        juce::AudioBuffer<double> buffer (1, 4800);
        fillSine (buffer, 500.0, 0.5, 48000.0);
        juce::dsp::AudioBlock<double> block (buffer);
        const float a = bandSaturationAmount (gain);
        processBandSaturation (block, { a, a, 0.0f, 0.0f });
        SineRun r{ std::vector<double> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 4800),
                   48000.0 };
        const double thd = harmonicRatio (r, 500.0);
        EXPECT_GT (thd, previous) << gain;
        previous = thd;
    }
    EXPECT_GT (previous, 0.02);
}

TEST (ColourOpAmpClipper, BlockFormMatchesTheChannelForm)
{
    juce::AudioBuffer<double> a (2, 256), b (2, 256);
    fillSine (a, 300.0, 3.0, 48000.0);
    // The copy must come before the first call, which overwrites its buffer in place.
    b.makeCopyOf (a);
    std::atomic<float> overshootA{ opAmp::noOvershootDb }, overshootB{ opAmp::noOvershootDb };
    processOpAmpClipper (a.getArrayOfWritePointers(), 2, 256, 3.0, 9.0, overshootA);
    juce::dsp::AudioBlock<double> block (b);
    processOpAmpClipper (block, 3.0, 9.0, overshootB);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
    EXPECT_EQ (overshootA.load(), overshootB.load());
    // Confirms that the signal went past a knee, so the two forms were compared while clipping and
    // not just on untouched samples.
    EXPECT_GT (overshootA.load(), 0.0f);
}
