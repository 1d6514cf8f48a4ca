/*
 * Runs the stages' block, paired and rearranged code beside a simpler reference and compares what
 * comes out. The recursion tests share one path: testBlocks makes the input, runBlocks sends it
 * through a callable that works in place, and expectWithin measures the largest difference against
 * the reference's peak. Filter state carries on from block to block, so both forms must get the
 * same blocks in the same order and length, the more so as the references flush tiny states at
 * block ends. Where both forms should do the same arithmetic, or only move samples, the comparison
 * is exact instead of bounded.
 */
#include "dsp/DriftSvf.h"
#include "dsp/FilterStage.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/PeakingBiquad.h"
#include "dsp/TremorStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The linear stages' fast forms (state recursions expanded for shorter dependency chains, stereo pairs in
// SSE2 lanes, block copies, reciprocals in the designs) against their plain per-sample forms, over the
// whole input range: full-scale noise and steps, and denormal-range input. Bound: 1e-12 of the output's
// peak (240 dB down) for the recursions, 1e-10 (200 dB down) for the biquad with its output substituted
// into the state updates (its coefficients b - a b0 lose a few bits in the lowest sections, the 4.92 Hz
// high-pass at about 2e-11), 1e-13 relative for the designs.
namespace
{
constexpr double recursionBound = 1.0e-12;
constexpr double substitutedBiquadBound = 1.0e-10;
constexpr double designBound = 1.0e-13;

// Linear congruential generator with a fixed seed, so a fresh instance repeats the same sequence
// and a failing sample index can be reproduced.
struct Lcg
{
    uint32_t s = 12345u;
    double next() noexcept
    {
        // The state is unsigned, so the product wraps modulo 2^32 by definition; a signed type
        // would overflow with undefined behaviour.
        s = s * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, from 0 to 2^24 - 1. Divided by 2^23 that is [0, 2),
        // so a shifted value of 0 gives -1 and 2^23 gives 0. The results are exact in double.
        return (double)(s >> 8) / 8388608.0 - 1.0; // [-1, 1)
    }
};

// Signal segments in blocks of `blockSize`: full-scale noise, a full-scale step, denormal-range noise,
// silence and full-scale noise again.
std::vector<std::vector<double>> testBlocks (int channels, int blockSize, int blocksPerSegment = 6)
{
    // A block is planar: the samples of channel 0 come first, then those of channel 1, so sample i
    // of channel ch sits at ch * blockSize + i. runBlocks relies on this layout and writes its
    // output in the same one.
    std::vector<std::vector<double>> blocks;
    Lcg rng;
    for (int segment = 0; segment < 5; ++segment)
        for (int b = 0; b < blocksPerSegment; ++b)
        {
            std::vector<double> block ((size_t)(channels * blockSize));
            for (auto& v : block)
            {
                // Drawn in the step and silent segments too, so the noise in the last segment does
                // not depend on what the segments before it contain.
                const auto r = rng.next();
                // The segment number picks the signal: 0 and 4 noise, 1 the constant 1.0, 2 noise
                // scaled to at most 4e-310, which is below the smallest normal double (about
                // 2.2e-308), and 3 zeros. The last noise segment shows whether the states came
                // through the quiet part intact.
                v = segment == 0 || segment == 4 ? r : segment == 1 ? 1.0 : segment == 2 ? r * 4.0e-310 : 0.0;
            }
            blocks.push_back (std::move (block));
        }
    return blocks;
}

// Largest magnitude in the vector, 0 for an empty one.
double peakOf (const std::vector<double>& v)
{
    double p = 0.0;
    for (auto x : v)
        p = std::max (p, std::abs (x));
    return p;
}

// ASSERT_EQ returns from this helper only, so after a size mismatch the calling test goes on with
// its next case.
void expectWithin (const std::vector<double>& fast, const std::vector<double>& plain, double bound,
                   const std::string& what)
{
    ASSERT_EQ (fast.size(), plain.size());
    // The peak is that of the whole run, so an error in the denormal or silent segments is
    // measured against the full-scale ones. The floor keeps the division below defined when the
    // reference is all zeros.
    const auto scale = std::max (peakOf (plain), 1.0e-300);
    double worst = 0.0;
    // Index into the concatenated output. With 2 channels of 200 samples, 650 is block 1 (650 -
    // 400 = 250), channel 1, sample 50.
    size_t at = 0;
    for (size_t i = 0; i < fast.size(); ++i)
    {
        const auto e = std::abs (fast[i] - plain[i]);
        if (!(e <= worst))
        {
            worst = e;
            at = i;
        }
    }
    EXPECT_LE (worst / scale, bound) << what << " at " << at;
}

// Runs blocks of `channels` x `blockSize` samples through `process`, returning everything it wrote.
template <typename Process>
std::vector<double> runBlocks (const std::vector<std::vector<double>>& blocks, int channels, int blockSize,
                               Process&& process)
{
    std::vector<double> out;
    // One buffer serves the whole run. The copy below overwrites it completely before each call,
    // so nothing of the previous output leaks into the next input.
    juce::AudioBuffer<double> buffer (channels, blockSize);
    for (const auto& block : blocks)
    {
        for (int ch = 0; ch < channels; ++ch)
            std::memcpy (buffer.getWritePointer (ch), block.data() + ch * blockSize,
                         sizeof (double) * (size_t)blockSize);
        // The callable must replace the samples in the buffer, as its contents right after the
        // call are taken as the output.
        process (buffer);
        // Appending channel after channel keeps the planar order of the input blocks, which lets a
        // caller compare the result with the concatenated input directly.
        for (int ch = 0; ch < channels; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
    }
    return out;
}

// Zeroes a state whose magnitude is at most 1e-8f. The test is negated so that a NaN, for which
// both comparisons are false, becomes zero as well. The references call it at block ends and not
// per sample, so the block length is part of the result being compared.
inline void flushTiny (double& v) noexcept
{
    if (!(v < -(double)1.0e-8f || v > (double)1.0e-8f))
        v = 0.0;
}
} // namespace

TEST (FastPathFilters, SettledStateVariableFormsMatchThePerSampleForm)
{
    using Svf = DriftSvf<double>;
    struct Case
    {
        int type;
        double fs, cutoff, q, gain;
    };
    // Negative gains belong here: they subtract the band in the shelf and bump sums, and for the
    // bump they also select the wider divisor 3q in the reference.
    const Case cases[] = {
        { Svf::lowPassOut, 48000.0, 1000.0, 0.707, 1.0 },   { Svf::highPassOut, 48000.0, 22.99, 0.575, 1.0 },
        { Svf::lowShelfOut, 44100.0, 20.0, 0.5, 1.0 },      { Svf::lowShelfOut, 96000.0, 300.0, 0.5, -0.4 },
        { Svf::highShelfOut, 48000.0, 18000.0, 0.5, 0.7 },  { Svf::bandPassOut, 48000.0, 2000.0, 2.0, 0.5 },
        { Svf::bumpOut, 48000.0, 18.0, 1.41, 1.377 },       { Svf::bumpOut, 44100.0, 5000.0, 0.7, -0.5 },
        { Svf::highShelfOut, 192000.0, 93000.0, 0.5, 1.0 },
    };
    for (const auto& c : cases)
        for (int channels : { 1, 2, 3 })
        {
            const auto what = "type " + std::to_string (c.type) + " cutoff " + std::to_string (c.cutoff) +
                              " channels " + std::to_string (channels);
            Svf svf ("test");
            svf.type = c.type;
            svf.prepare ({ c.fs, 512, (juce::uint32)channels });
            svf.cutoff = c.cutoff;
            svf.Q = c.q;
            svf.dryGain = 0.8;
            svf.baseGain.store (c.gain);
            svf.baseChanged.store (1);
            // Called by hand after the cutoff, Q and gain are set, so the coefficients read
            // through the getters further down belong to this case.
            svf.updateCoefficients();
            // Sets the current and the target value together, which leaves the glide nothing to
            // do. A glide still under way would send the stage through its per-sample form and the
            // test would compare that form with itself.
            svf.gainGlide.setCurrentAndTargetValue (c.gain); // settled from the start

            const int blockSize = 161; // odd: the two-sample steps and a single one
            const auto blocks = testBlocks (channels, blockSize);
            const auto fast = runBlocks (blocks, channels, blockSize,
                                         [&] (juce::AudioBuffer<double>& b) { svf.process (b); });

            // The per-sample form, as the stage runs it while its gain glides.
            const double g = svf.getG(), R = svf.getR(), h = svf.getH(), q = c.q, b = c.gain,
                         dry = svf.dryGain;
            // Declared outside the callable and captured by reference, so the states last from one
            // block to the next, one pair per channel.
            std::vector<double> z1 ((size_t)channels, 0.0), z2 ((size_t)channels, 0.0);
            const auto plain = runBlocks (blocks, channels, blockSize,
                                          [&] (juce::AudioBuffer<double>& buffer)
                                          {
                                              for (int ch = 0; ch < channels; ++ch)
                                              {
                                                  auto* d = buffer.getWritePointer (ch);
                                                  auto& s1 = z1[(size_t)ch];
                                                  auto& s2 = z2[(size_t)ch];
                                                  for (int i = 0; i < blockSize; ++i)
                                                  {
                                                      const auto x = d[i];
                                                      // One step of the recursion, where both states must
                                                      // still hold the previous sample's values. From zero
                                                      // states x = 1 gives hp = h, bp = g h and s1 = 2 g
                                                      // h, then lp = g² h and s2 = 2 g² h.
                                                      const auto hp = (x - (g + R) * s1 - s2) * h;
                                                      const auto bp = g * hp + s1;
                                                      // Updated only after bp has used the old state; lp
                                                      // depends on bp and s2 and not on the new s1.
                                                      s1 = bp + g * hp;
                                                      const auto lp = g * bp + s2;
                                                      s2 = lp + g * bp;
                                                      switch (c.type)
                                                      {
                                                          case Svf::lowPassOut:
                                                              d[i] = lp * b;
                                                              break;
                                                          case Svf::highPassOut:
                                                              d[i] = hp * b;
                                                              break;
                                                          case Svf::lowShelfOut:
                                                              // The shelves add the filtered part, scaled by b /
                                                              // q, to the dry input. With b = 1, q = 0.5 and dry =
                                                              // 0.8 that is 2 lp + 0.8 x.
                                                              d[i] = lp * b / q + x * dry;
                                                              break;
                                                          case Svf::highShelfOut:
                                                              d[i] = hp * b / q + x * dry;
                                                              break;
                                                          case Svf::bandPassOut:
                                                              d[i] = bp * b;
                                                              break;
                                                          default:
                                                              // Reached by bumpOut, the one type in the cases
                                                              // without a label of its own. A cut divides by three
                                                              // times q: b = -0.5 with q = 0.7 weights bp by -0.5
                                                              // / 2.1, about -0.238, while b = 1.377 with q = 1.41
                                                              // weights it by about 0.977.
                                                              d[i] =
                                                                  bp * b / (b >= 0.0 ? q : 3.0 * q) + x * dry;
                                                              break;
                                                      }
                                                  }
                                                  flushTiny (s1);
                                                  flushTiny (s2);
                                              }
                                          });
            expectWithin (fast, plain, recursionBound, what);
        }
}

TEST (FastPathFilters, FilterStageSectionsMatchThePlainTransposedForm)
{
    struct Case
    {
        int mode;
        double fs;
        float frequency, q, gain;
    };
    // The sections range from poles very close to z = 1 (4.92 Hz at 48 kHz) to a low-pass just
    // under the 48 kHz Nyquist limit of a 96 kHz stream. The peak gains are linear: 3.98 is about
    // +12 dB, 0.0631 about -24 dB.
    const Case cases[] = {
        { FilterStage::highPass, 48000.0, 4.92f, 0.707f, 1.0f },
        { FilterStage::highPass, 44100.0, 300.0f, 2.0f, 1.0f },
        { FilterStage::lowPass, 96000.0, 44874.35f, 0.728f, 1.0f },
        { FilterStage::lowPass, 48000.0, 100.0f, 0.5f, 1.0f },
        { FilterStage::peak, 48000.0, 60.0f, 1.5f, 3.98f },
        { FilterStage::peak, 44100.0, 15000.0f, 0.3f, 0.25f },
        { FilterStage::peak, 48000.0, 20.0f, 8.0f, 0.0631f },
    };
    for (const auto& c : cases)
        for (int channels : { 1, 2 })
        {
            const auto what = "mode " + std::to_string (c.mode) + " f " + std::to_string (c.frequency) +
                              " channels " + std::to_string (channels);
            FilterStage stage (c.mode);
            stage.prepare ({ c.fs, 512, (juce::uint32)channels });
            // The reference uses one fixed set of coefficients for the whole run, so the stage
            // must not move its parameters while it processes.
            stage.smoothing = false;
            stage.setFrequency (c.frequency, -1.0f);
            stage.setQ (c.q, -1.0f);
            stage.setGain (c.gain, -1.0f);

            const int blockSize = 200;
            const auto blocks = testBlocks (channels, blockSize);
            const auto fast = runBlocks (blocks, channels, blockSize,
                                         [&] (juce::AudioBuffer<double>& b) { stage.process (b); });

            using Array = juce::dsp::IIR::ArrayCoefficients<double>;
            // The frequency is read back from the stage, not taken from the case, so the reference
            // is designed for the value the stage reports. The float parameters are widened to
            // double without change.
            const auto f = (double)stage.getFrequency (0), q = (double)c.q, gain = (double)c.gain;
            const auto v = c.mode == FilterStage::lowPass    ? Array::makeLowPass (c.fs, f, q)
                           : c.mode == FilterStage::highPass ? Array::makeHighPass (c.fs, f, q)
                                                             : Array::makePeakFilter (c.fs, f, q, gain);
            // JUCE orders the array b0, b1, b2, a0, a1, a2. Dividing by a0, at index 3, gives the
            // normalised form the recursion below expects.
            const double b0 = v[0] / v[3], b1 = v[1] / v[3], b2 = v[2] / v[3], a1 = v[4] / v[3],
                         a2 = v[5] / v[3];
            std::vector<double> s1 ((size_t)channels, 0.0), s2 ((size_t)channels, 0.0);
            const auto plain = runBlocks (blocks, channels, blockSize,
                                          [&] (juce::AudioBuffer<double>& buffer)
                                          {
                                              for (int ch = 0; ch < channels; ++ch)
                                              {
                                                  auto* d = buffer.getWritePointer (ch);
                                                  auto& v1 = s1[(size_t)ch];
                                                  auto& v2 = s2[(size_t)ch];
                                                  for (int i = 0; i < blockSize; ++i)
                                                  {
                                                      const auto x = d[i];
                                                      // Transposed direct form II with the output fed
                                                      // back. From zero states x = 1 gives y = b0, v1 = b1
                                                      // - a1 b0 and v2 = b2 - a2 b0; those differences are
                                                      // the coefficients that a form with the output
                                                      // substituted works with directly.
                                                      const auto y = x * b0 + v1;
                                                      d[i] = y;
                                                      // Needs the previous v2, so it has to come before
                                                      // the line that replaces it.
                                                      v1 = x * b1 - y * a1 + v2;
                                                      v2 = x * b2 - y * a2;
                                                  }
                                                  flushTiny (v1);
                                                  flushTiny (v2);
                                              }
                                          });
            expectWithin (fast, plain, substitutedBiquadBound, what);
        }
}

TEST (FastPathFilters, PrescribedPeakDesignMatchesTheDividingForm)
{
    // The design as a chain of divisions, as the closed form reads.
    auto reference = [] (double fs, double f, double bw, double G)
    {
        const auto pi = juce::MathConstants<double>::pi;
        const auto w0 = juce::MathConstants<double>::twoPi / fs * f, dw = w0 * bw;
        // The band edges get the square root of the peak gain, half of it in dB: G = 4 gives GB =
        // 2.
        const auto GB = std::sqrt (G), G2 = G * G, GB2 = GB * GB;
        // G2 - GB2 is G (G - 1), which is zero at G = 1, so this form cannot take a gain of 0 dB.
        // The gains tested below come as near as 0.01 dB instead.
        const auto E = pi * pi * dw * dw * (GB2 - 1.0) / (G2 - GB2);
        const auto F = std::pow (pi * pi - w0 * w0, 2.0);
        // Weights that add up to 1, so G1, the gain at Nyquist, is the root of a mean of G² and 1
        // and lies between G and 1.
        const auto Ep = E / (F + E), Fp = F / (F + E);
        const auto G1 = std::sqrt (Ep * G2 + Fp);
        const auto J = std::pow (std::tan (w0 / 2.0), 2.0);
        // The lower band edge, equal to (sqrt(4 w0² + dw²) - dw) / 2 but written as a quotient to
        // avoid subtracting nearly equal numbers. For bw = 1.4 it is about 0.521 w0, and the upper
        // edge w1 + dw about 1.921 w0; their product is w0².
        const auto w1 = 2.0 * w0 * w0 / (std::sqrt (4.0 * w0 * w0 + dw * dw) + dw);
        const auto M = std::pow (std::tan (w1 / 2.0), 2.0);
        const auto K = std::sqrt (Fp) * J;
        const auto D = (K * (G - 1.0) - (G2 - 1.0) * Fp * J / (G1 + G)) * ((G + 1.0) * K - (G1 + G) * J) / J;
        const auto H = ((GB - 1.0) * K - ((GB2 - G2) * Ep + Fp * (GB2 - 1.0)) * M / (G1 + GB)) *
                       ((GB + 1.0) * K - (G1 + GB) * M) / M;
        const auto V = (D - H) / (GB2 - G2);
        // Floor for A and B, relative to K + 1. The inner max keeps a slightly negative radicand
        // out of the square root, and a positive A keeps a2 = (1 + K - A) / R below 1.
        const auto P = (K + 1.0) * 1.0e-12;
        const auto A = std::max (std::sqrt (std::max (V, 0.0)), P);
        const auto B = std::max (std::sqrt (std::max (V * G2 + D, 0.0)), P);
        const auto R = 1.0 + K + A;
        // The numerator and the denominator both sum to 4 K / R at z = 1, so the gain at DC is 1.
        // At z = -1 they are 4 G1 / R and 4 / R, so the gain at Nyquist is G1.
        return PeakingBiquad::Coefficients{ (G1 + K + B) / R, -2.0 * (G1 - K) / R, (G1 + K - B) / R,
                                            -2.0 * (1.0 - K) / R, (1.0 + K - A) / R };
    };

    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (double f : { 20.0, 800.0, 3000.0, 11500.0, 18500.0, fs / 2.2 })
            for (double bw : { 0.1, 0.64, 1.4, 4.0 })
                for (double gainDb : { -24.0, -12.0, -0.5, 0.01, 3.0, 12.0, 27.6 })
                {
                    PeakingBiquad biquad;
                    biquad.prepare ({ fs, 512, 1 });
                    biquad.frequency = f;
                    biquad.bandwidthFactor = bw;
                    biquad.gain = std::pow (10.0, gainDb / 20.0);
                    biquad.updateCoefficients();
                    const auto fast = biquad.getCoefficients();
                    const auto plain = reference (fs, f, bw, biquad.gain);
                    const double a[] = { fast.b0, fast.b1, fast.b2, fast.a1, fast.a2 };
                    const double b[] = { plain.b0, plain.b1, plain.b2, plain.a1, plain.a2 };
                    // Coefficients run in the order b0, b1, b2, a1, a2. The bound is relative for
                    // magnitudes above 1 and absolute below, so a coefficient near zero is not
                    // held to its own size.
                    for (int i = 0; i < 5; ++i)
                        EXPECT_NEAR (a[i], b[i], designBound * std::max (1.0, std::abs (b[i])))
                            << "fs " << fs << " f " << f << " bw " << bw << " gain " << gainDb
                            << " coefficient " << i;
                }
}

TEST (FastPathFilters, DelayLineBlocksMatchSampleBySamplePushAndPop)
{
    // Block sizes and delays that wrap the ring, reach its end and change between blocks; a delay with
    // the block longer than the ring's free space takes the per-sample form.
    struct Step
    {
        int blockSize;
        double delayLeft, delayRight;
        bool push; // pushBlock instead of process
    };
    // A push step only checks that its buffer is left alone; what it stored shows in the next
    // step. After the 700 pushed samples, the 512-sample block with a right delay of 499 reads its
    // first 499 right outputs from them.
    const Step steps[] = { { 512, 137.0, 3.0, false },  { 300, 137.0, 3.0, false },
                           { 64, 0.0, 0.0, false },     { 700, 10.0, 499.0, true },
                           { 512, 10.0, 499.0, false }, { 999, 999.0, 1.0, false },
                           { 1000, 0.0, 999.0, false }, { 37, 999.0, 999.0, false },
                           { 2500, 5.0, 5.0, true },    { 512, 5.0, 700.0, false } };

    LatencyDelayLine fast (500), plain (500);
    for (auto* line : { &fast, &plain })
        line->prepare ({ 1000.0, 4096, 2 });

    Lcg rng;
    // The lines are not reset between passes, so from the second pass on the first steps read
    // samples left by the last ones.
    for (int repeat = 0; repeat < 6; ++repeat)
        for (const auto& s : steps)
        {
            juce::AudioBuffer<double> block (2, s.blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.blockSize; ++i)
                    block.setSample (ch, i, rng.next());
            // A deep copy, which the loop below uses both as the plain line's input and as the
            // place for its output; sample i is read before it is overwritten.
            auto expected = block;
            for (auto* line : { &fast, &plain })
            {
                line->setDelay (s.delayLeft, 0);
                line->setDelay (s.delayRight, 1);
            }
            if (s.push)
                fast.pushBlock (block);
            else
                fast.process (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.blockSize; ++i)
                {
                    plain.pushSample (ch, expected.getSample (ch, i));
                    // Popped even in a push step, where the value is dropped, so the plain line
                    // sees one pop for each push throughout.
                    const auto y = plain.popSample (ch);
                    if (!s.push)
                        expected.setSample (ch, i, y);
                }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.blockSize; ++i)
                    ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i))
                        << "repeat " << repeat << " block " << s.blockSize << " ch " << ch << " i " << i;
        }
}

TEST (FastPathFilters, TremorAtRestKeepsTheStatesOfTheFullForm)
{
    // At rest the stage passes its input and only moves its detector, envelope and DC blocker (a stereo
    // pair in SSE2 lanes, further channels one by one). A stage held just off rest (an offset of 1e-300
    // dB, whose peak gain rounds to exactly 1) runs the full form instead; once Tremor Gain rises, both
    // must give the same output, and a channel of the pair the same as the lone third one with its input.
    const double fs = 48000.0;
    const int channels = 3, blockSize = 256;
    TremorStage atRest, offRest;
    for (auto* t : { &atRest, &offRest })
    {
        t->sampleRate = fs;
        t->numChannels = channels;
        t->prepare ({ fs, (juce::uint32)blockSize, (juce::uint32)channels });
        t->setRampsOn (false);
    }
    auto rest = TremorStage::targetsForTremorGain (0.0, 0.0);
    // Both stages get the same targets except for the tiny offset set next, so a difference in
    // their output comes from the form that ran.
    atRest.setTargets (rest);
    rest.offsetDb = 1.0e-300;
    offRest.setTargets (rest);

    auto blocks = testBlocks (channels, blockSize, 4);
    // Channel 2 starts at 2 * blockSize = 512 in the planar block. With equal input, the lone
    // channel and the paired channel 0 can be compared sample by sample at the end.
    for (auto& b : blocks) // the third channel carries the first one's input
        std::memcpy (b.data() + 2 * blockSize, b.data(), sizeof (double) * (size_t)blockSize);

    const auto restOut =
        runBlocks (blocks, channels, blockSize, [&] (juce::AudioBuffer<double>& b) { atRest.process (b); });
    std::vector<double> input;
    for (const auto& b : blocks)
        input.insert (input.end(), b.begin(), b.end());
    // A byte comparison, so even the sign of a zero and the denormal samples must come through
    // unaltered.
    EXPECT_EQ (std::memcmp (restOut.data(), input.data(), sizeof (double) * input.size()), 0)
        << "at rest the input passes unchanged";
    const auto offOut =
        runBlocks (blocks, channels, blockSize, [&] (juce::AudioBuffer<double>& b) { offRest.process (b); });
    expectWithin (restOut, offOut, recursionBound, "at rest");

    // Neither stage is prepared again here. They carry on with the states gathered at rest, and
    // that makes a difference in those hidden states audible in the output.
    const auto engaged = TremorStage::targetsForTremorGain (0.7, 0.0);
    atRest.setTargets (engaged);
    offRest.setTargets (engaged);
    const auto a = runBlocks (blocks, channels, blockSize,
                              [&] (juce::AudioBuffer<double>& buffer) { atRest.process (buffer); });
    const auto b = runBlocks (blocks, channels, blockSize,
                              [&] (juce::AudioBuffer<double>& buffer) { offRest.process (buffer); });
    expectWithin (a, b, recursionBound, "engaged");

    // Block k starts at k * 768 in the planar output, so for block 2 the sample 1536 + i of
    // channel 0 must equal the sample 2048 + i of channel 2.
    const auto total = blocks.size();
    for (size_t k = 0; k < total; ++k)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (a[k * channels * blockSize + (size_t)i],
                       a[k * channels * blockSize + 2 * blockSize + (size_t)i])
                << "block " << k << " sample " << i;
}

TEST (FastPathFilters, PrescribedPeakSectionsMatchThePlainTransposedForm)
{
    // One section per side, or two in cascade (a fourth-order side), stereo pairs in SSE2 lanes, against
    // the transposed direct form II with the output fed back.
    struct Case
    {
        double fs, f, bw, gainDb;
    };
    const Case cases[] = { { 48000.0, 800.0, 1.4, 12.0 },
                           { 44100.0, 11500.0, 0.64, -12.0 },
                           { 96000.0, 18500.0, 0.3, 6.0 },
                           { 48000.0, 20.0, 2.0, -24.0 },
                           { 192000.0, 2500.0, 4.0, 0.5 } };
    for (const auto& c : cases)
        for (int layout : { 0, 1, 2 }) // mono, stereo pair, stereo cascaded pair
        {
            const auto what = "f " + std::to_string (c.f) + " layout " + std::to_string (layout);
            const int channels = layout == 0 ? 1 : 2;
            PeakingBiquad sections[4];
            // The four sections are detuned by 1 % steps, 800, 808, 816 and 824 Hz in the first
            // case, so a mix-up of sides or stages would change the output.
            for (int k = 0; k < 4; ++k)
            {
                sections[k].prepare ({ c.fs, 512, 1 });
                sections[k].frequency = c.f * (1.0 + 0.01 * k);
                sections[k].bandwidthFactor = c.bw;
                sections[k].gain = std::pow (10.0, c.gainDb / 20.0);
                sections[k].updateCoefficients();
            }
            const int blockSize = 128;
            const auto blocks = testBlocks (channels, blockSize);
            const auto fast = runBlocks (
                blocks, channels, blockSize,
                [&] (juce::AudioBuffer<double>& b)
                {
                    auto* l = b.getWritePointer (0);
                    if (layout == 0)
                        sections[0].processSamples (0, l, blockSize);
                    else if (layout == 1)
                        PeakingBiquad::processPair (sections[0], sections[1], l, b.getWritePointer (1),
                                                    blockSize);
                    else
                        PeakingBiquad::processCascadedPair (sections[0], sections[2], sections[1],
                                                            sections[3], l, b.getWritePointer (1), blockSize);
                });

            double state[4][2] = {};
            const auto plain = runBlocks (blocks, channels, blockSize,
                                          [&] (juce::AudioBuffer<double>& buffer)
                                          {
                                              for (int ch = 0; ch < channels; ++ch)
                                              {
                                                  auto* d = buffer.getWritePointer (ch);
                                                  // A whole block runs through the first stage before
                                                  // the second sees it. That equals a cascade sample
                                                  // by sample, because a stage depends only on its own
                                                  // input and states.
                                                  for (int stage = 0; stage < (layout == 2 ? 2 : 1); ++stage)
                                                  {
                                                      // Channel plus twice the stage, matching the
                                                      // argument order above: the right channel's second
                                                      // stage is 1 + 2 = 3.
                                                      const int k = ch + 2 * stage;
                                                      const auto co = sections[k].getCoefficients();
                                                      auto& s = state[k];
                                                      for (int i = 0; i < blockSize; ++i)
                                                      {
                                                          const auto x = d[i];
                                                          const auto y = co.b0 * x + s[0];
                                                          // Takes the old s[1], so the two state updates
                                                          // cannot be swapped.
                                                          s[0] = co.b1 * x + s[1] - co.a1 * y;
                                                          s[1] = co.b2 * x - co.a2 * y;
                                                          d[i] = y;
                                                      }
                                                      flushTiny (s[0]);
                                                      flushTiny (s[1]);
                                                  }
                                              }
                                          });
            expectWithin (fast, plain, substitutedBiquadBound, what);
        }
}

TEST (FastPathFilters, PairedPrescribedPeakDesignsAreThoseOfSingleOnes)
{
    // Two sections designed in the lanes of one register must come out bit for bit as designed one by
    // one, including a lane that passes through (gain 1 or not a number) and one that is clamped.
    const double gains[] = { 0.25, 1.0, 3.98, std::numeric_limits<double>::quiet_NaN(), 1.0e-9, 2.0e6 };
    const double frequencies[] = { 20.0, 1000.0, 22000.0 };
    for (double ga : gains)
        for (double gb : gains)
            for (double f : frequencies)
            {
                PeakingBiquad pair[2], single[2];
                for (int k = 0; k < 2; ++k)
                    for (auto* b : { &pair[k], &single[k] })
                    {
                        b->prepare ({ 48000.0, 512, 1 });
                        // The second lane runs at 1.3 times the frequency. For 22000 Hz that is
                        // 28600 Hz, above the 24000 Hz Nyquist limit, so the paired and single
                        // designs must also agree out of range.
                        b->frequency = f * (k == 0 ? 1.0 : 1.3);
                        b->bandwidthFactor = k == 0 ? 0.7 : 1.9;
                        b->gain = k == 0 ? ga : gb;
                    }
                PeakingBiquad::updateCoefficientsPair (pair[0], pair[1]);
                single[0].updateCoefficients();
                single[1].updateCoefficients();
                for (int k = 0; k < 2; ++k)
                {
                    const auto a = pair[k].getCoefficients(), b = single[k].getCoefficients();
                    // Compares bytes and not values, so a zero of the other sign counts as a
                    // difference.
                    EXPECT_EQ (std::memcmp (&a, &b, sizeof (a)), 0)
                        << "gains " << ga << ", " << gb << " f " << f << " section " << k;
                    // A NaN is unequal to itself, so for the NaN gain this also requires the
                    // Nyquist gain to be an ordinary number.
                    EXPECT_EQ (pair[k].getNyquistGain(), single[k].getNyquistGain());
                }
            }
}

TEST (FastPathFilters, TwoStagesInOneLoopGiveTheirOutputOneAfterTheOther)
{
    // A band's main and dip sections run together over the same ranges, gliding or not, cascaded or
    // crossfading: bit for bit the first stage's output through the second.
    for (int mode : { FilterStage::peak, FilterStage::prescribedPeak, FilterStage::highPass })
    {
        FilterStage togetherA (mode), togetherB (mode), aloneA (mode), aloneB (mode);
        FilterStage* all[] = { &togetherA, &togetherB, &aloneA, &aloneB };
        for (auto* s : all)
        {
            // Set before prepare, so the prescribed peak stages start out cascaded; the switch in
            // the loop below then turns the second stage's cascade off and on again.
            s->cascade = mode == FilterStage::prescribedPeak;
            s->prepare ({ 48000.0, 512, 2 });
        }

        Lcg rng;
        const int blockSize = 300;
        juce::AudioBuffer<double> together (2, blockSize), alone (2, blockSize);
        for (int k = 0; k < 120; ++k)
        {
            // Gives 200 to 6200 Hz, and the next line a linear gain from 0.5 to 2.5. Both are
            // drawn once per block, before the two pairs are set up, so the pairs get identical
            // values.
            const auto f = 200.0f + 3000.0f * (float)(rng.next() + 1.0);
            const auto g = 0.5f + (float)(rng.next() + 1.0);
            // New targets arrive every fifth block, 1500 samples apart, which leaves blocks in
            // between that run on with the previous ones.
            const bool newTargets = k % 5 == 0;
            // True at k = 3, 20, 37 and so on. Most of these fall between target changes, but 20
            // and 105 coincide with one, so both situations occur.
            const bool switchCascade = mode == FilterStage::prescribedPeak && k % 17 == 3;
            for (int pair = 0; pair < 2; ++pair)
            {
                auto& first = pair == 0 ? togetherA : aloneA;
                auto& second = pair == 0 ? togetherB : aloneB;
                if (newTargets)
                {
                    // The second argument alternates between -1.0f and a positive value, here and
                    // in the second stage's gain, so both ways of calling the setters are covered.
                    first.setFrequency (f, k % 2 == 0 ? -1.0f : f * 1.01f);
                    first.setGain (g, -1.0f);
                    second.setFrequency (f / 1.618f, -1.0f);
                    second.setGain (1.0f / g, k % 3 == 0 ? -1.0f : 1.2f);
                    second.setQ (0.5f + 0.1f * (float)(k % 7), -1.0f);
                }
                if (switchCascade)
                    second.cascade = !second.cascade;
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    together.setSample (ch, i, k % 23 == 11 ? 1.0e-310 * rng.next() : rng.next());
            // Must happen before the processing below, which replaces the samples of both buffers
            // in place.
            alone.makeCopyOf (together, true);

            // Ranges of several lengths, some across grid points.
            for (int start = 0, len = 1 + k % 40; start < blockSize; start += len, len = 1 + (len * 7) % 53)
            {
                // Cuts the last range so that it ends at the block's end.
                const auto n = std::min (len, blockSize - start);
                FilterStage::processTogether (togetherA, togetherB, together.getArrayOfWritePointers(), 2,
                                              start, n);
                // The separate stages use the same ranges as the joint call, and the first has to
                // finish a range before the second reads it, since both work in the same buffer.
                aloneA.process (alone.getArrayOfWritePointers(), 2, start, n);
                aloneB.process (alone.getArrayOfWritePointers(), 2, start, n);
            }
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (together.getReadPointer (ch), alone.getReadPointer (ch),
                                        sizeof (double) * (size_t)blockSize),
                           0)
                    << "mode " << mode << " block " << k << " channel " << ch;
        }
    }
}
