/*
 * Feeds two copies of an equaliser section or band the same parameter changes and the same audio,
 * one with design reuse left on and one with reuseDesigns switched off, and requires byte-equal
 * output block after block. Parameter values and audio noise come from separate seeded generators,
 * so a run repeats exactly. The filters keep their state between blocks, so a design reused
 * wrongly at one point also disturbs what follows. The last test compares coefficients directly
 * instead of audio.
 */
#include "dsp/EqBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Sections keep a design whose inputs have not changed and give a right side equal to the left one the
// left design. That must be invisible: bit for bit the output of sections that compute every design.
namespace
{
struct Lcg
{
    uint32_t s = 2024u;
    float next() noexcept
    {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined and is what keeps the state
        // in range.
        s = s * 1664525u + 1013904223u;
        // Takes bits 8 to 23, as the lowest bits of such a generator repeat quickly. The largest
        // result is 65535 / 65536, so 1.0 is not reached.
        return (float)((s >> 8) & 0xffff) / 65536.0f;
    }
};

// The caller owns t and it runs on across blocks, so the sine has no jump at a block edge. The
// channel number is a phase offset in radians, which makes left and right differ.
void fillInput (juce::AudioBuffer<double>& b, int64_t& t, Lcg& rng)
{
    for (int i = 0; i < b.getNumSamples(); ++i, ++t)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            b.setSample (ch, i, 0.3 * std::sin (0.031 * (double)t + ch) + 0.2 * ((double)rng.next() - 0.5));
}

// Compares bytes, so 0.0 and -0.0 count as different. The sizes come from a, so b must be at least
// as large.
bool sameBits (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch),
                         sizeof (double) * (size_t)a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (EqDesignReuse, StageOutputIsBitIdenticalToComputingEveryDesign)
{
    // 37 is not a multiple of the 16-sample coefficient grid, so the update points fall at
    // shifting places within the blocks.
    for (int mode : { 0, 1, 2, 3 })
        for (bool smoothing : { true, false })
            for (int blockSize : { 512, 37 })
            {
                SCOPED_TRACE (testing::Message()
                              << "mode " << mode << " smoothing " << smoothing << " block " << blockSize);
                FilterStage reusing (mode), computing (mode);
                computing.reuseDesigns = false;
                for (auto* s : { &reusing, &computing })
                {
                    s->prepare ({ 44100.0, 512, 2 });
                    s->smoothing = smoothing;
                    s->cascade = mode == 3;
                }

                Lcg values, noise;
                int64_t t = 0;
                juce::AudioBuffer<double> in (2, blockSize), a (2, blockSize), b (2, blockSize);
                for (int k = 0; k < 300; ++k)
                {
                    // New values, repeated ones, right sides of their own and "same as left".
                    const auto f = 500.0f + 5000.0f * values.next();
                    const auto q = 0.5f + values.next();
                    // Every multiple of 6 is even, so each exact unity gain also passes the k % 2
                    // test below and reaches the sections.
                    const auto g = k % 6 == 0 ? 1.0f : 0.5f + values.next();
                    for (auto* s : { &reusing, &computing })
                    {
                        // The right side alternates: at k = 0 it follows the left, at k = 4 it
                        // gets 800 Hz, at k = 8 it follows again.
                        if (k % 4 == 0)
                            s->setFrequency (f, k % 8 == 0 ? -1.0f : 800.0f);
                        if (k % 5 == 0)
                            s->setQ (q, -1.0f);
                        if (k % 2 == 0)
                            s->setGain (g, k % 10 == 0 ? 2.0f : -1.0f);
                        // Sends the left target again unchanged and makes the right follow. At k =
                        // 70 the right is first given 2.0 and then pulled back to the left value
                        // within the same block.
                        if (k % 7 == 0)
                            s->setGain (s->getTargetGain (0), -1.0f);
                        if (k == 150)
                            s->cascade = false;
                    }

                    fillInput (in, t, noise);
                    // Processing is in place, so each section needs its own copy of the input.
                    a.makeCopyOf (in, true);
                    b.makeCopyOf (in, true);
                    reusing.process (a);
                    computing.process (b);
                    ASSERT_TRUE (sameBits (a, b)) << "block " << k;
                }
            }
}

TEST (EqDesignReuse, DriftingBandOutputIsBitIdenticalToComputingEveryDesign)
{
    for (int kind : { 2, 3 })
        for (bool perSide : { true, false })
            for (int blockSize : { 512, 100 })
            {
                SCOPED_TRACE (testing::Message()
                              << "kind " << kind << " perSide " << perSide << " block " << blockSize);
                EqBand reusing (kind, "HB"), computing (kind, "HB");
                for (auto* band : { &reusing, &computing })
                {
                    band->perSide = perSide;
                    band->frequency = 1000.0f;
                    band->gainDb = 6.0f;
                    band->driftPeriodMs = 7.0f;
                    band->prepare ({ 48000.0, 512, 2 });
                }
                for (auto* s : { &computing.mainSection, &computing.dipSection })
                    s->reuseDesigns = false;

                Lcg values, noise;
                int64_t t = 0;
                juce::AudioBuffer<double> in (2, blockSize), a (2, blockSize), b (2, blockSize);
                for (int k = 0; k < 400; ++k)
                {
                    const auto left = 0.02f * (values.next() - 0.5f);
                    // Multiples of 9 are also multiples of 3, so every third pair written to
                    // gainDrift has -1 on the right. The draws sit outside the band loop so that
                    // both bands get the same numbers.
                    const auto right = k % 9 == 0 ? -1.0f : 0.02f * (values.next() - 0.5f);
                    const auto gainDb = -12.0f + 24.0f * values.next();
                    for (auto* band : { &reusing, &computing })
                    {
                        if (k % 3 == 0)
                        {
                            band->gainDrift[0] = left;
                            band->gainDrift[1] = right;
                        }
                        if (k % 50 == 7)
                        {
                            band->gainDb = gainDb;
                            band->updateBandFilters();
                        }
                        if (k % 100 == 30)
                        {
                            // k = 30, 130, 230 and 330 give types 0, 1, 2 and 0; the cascade is
                            // off for type 2.
                            band->type = (k / 100) % 3;
                            band->mainSection.cascade = band->dipSection.cascade = band->type != 2;
                            band->updateBandFilters();
                        }
                        // From k = 201 to 259 the frequency changes at each block, from 7030 to
                        // 8770 Hz, so a kept design is out of date every time.
                        if (k > 200 && k < 260)
                        {
                            band->frequency = 1000.0f + 30.0f * (float)k;
                            band->updateBandFilters();
                        }
                    }

                    fillInput (in, t, noise);
                    a.makeCopyOf (in, true);
                    b.makeCopyOf (in, true);
                    reusing.process (a);
                    computing.process (b);
                    ASSERT_TRUE (sameBits (a, b)) << "block " << k;
                }
            }
}

TEST (EqDesignReuse, GainGlideOfAPrescribedPeakGivesTheFreshDesign)
{
    // The warped frequencies are kept while only the gain moves; the coefficients must be those of a
    // section designed from scratch at the new gain.
    PeakingBiquad gliding, fresh;
    for (auto* b : { &gliding, &fresh })
        b->prepare ({ 48000.0, 512, 1 });
    gliding.frequency = fresh.frequency = 3000.0;
    gliding.bandwidthFactor = fresh.bandwidthFactor = 1.4;

    // The steps cover a tiny move, a boost turned into a cut, exact unity and a large jump.
    for (double g : { 2.0, 2.01, 0.5, 1.0, 3.7 })
    {
        gliding.gain = g;
        gliding.updateCoefficients();
        fresh.prepare ({ 48000.0, 512, 1 });
        fresh.gain = g;
        fresh.updateCoefficients();
        const auto a = gliding.getCoefficients(), b = fresh.getCoefficients();
        EXPECT_EQ (std::memcmp (&a, &b, sizeof (a)), 0) << "gain " << g;
    }
}
