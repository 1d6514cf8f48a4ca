/*
 * Computes peaking-filter coefficients from frequency, bandwidth and gain, and filters
 * double-precision audio with them. A design passes through beginDesign, prescribedDesign and
 * finishDesign: the first clamps the inputs, the last publishes the result in relaxed atomics,
 * which the processing methods load. Those methods keep their history in six state vectors indexed
 * by channel, and prepare has to size these before audio can be filtered. Designing and filtering
 * meet at the coefficients alone, so a new design leaves the filter history in place. With SSE2,
 * two designs or a left and a right channel share one register.
 */
#include "dsp/PeakingBiquad.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The flush threshold is the single-precision 1e-8 that the IIR stages use.
constexpr double flushThreshold = (double)1.0e-8f;

// The test is negated so that NaN, which fails both comparisons, also becomes 0; left in a
// feedback state it would recur in later samples. A value exactly at the threshold counts as small
// too, while an infinity stays.
inline void flush (double& v) noexcept
{
    if (!(v < -flushThreshold || v > flushThreshold))
        v = 0.0;
}

// Gains the design is asked for are kept within +-100 dB: at 0 the bandwidth gain sqrt(G) meets G and
// the design divides by zero.
constexpr double minimumGain = 1.0e-5;
constexpr double maximumGain = 1.0e5;
} // namespace

// A rate that is zero, negative or NaN falls back to 44100, and a channel count of 0 becomes one,
// so the divisions and the state indexing have usable values. The assign calls may allocate
// memory.
void PeakingBiquad::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    const auto channels = (size_t)juce::jmax (1, (int)spec.numChannels);
    for (auto& s : state)
        s.assign (channels, 0.0);

    twoPiOverFs = twoPi / sampleRate;
    warpedValid = false;
    // At 48000 Hz the range is about 1.95 Hz to 22588 Hz. The upper end keeps w0 at or below 2 pi
    // / 2.125, about 2.957, where tan (w0 / 2) is finite; the lower end keeps w0 above 0, since
    // beginDesign divides by tan^2 (w0 / 2). updateCoefficients clamps against both, so they are
    // set before it runs.
    frequencyLow = sampleRate / 24576.0;
    frequencyHigh = sampleRate / 2.125;
    reset (0.0);
    updateCoefficients();
}

void PeakingBiquad::reset (double value) noexcept
{
    for (auto& s : state)
        std::fill (s.begin(), s.end(), value);
}

// The load and the store are two steps, not one atomic exchange, so this suits a slot with a
// single writing thread. NaN compares unequal to itself and is stored on each call; -0.0 equals
// 0.0 and leaves the slot as it was.
void PeakingBiquad::storeIfChanged (std::atomic<double>& slot, double value) noexcept
{
    if (slot.load (std::memory_order_relaxed) != value)
        slot.store (value, std::memory_order_relaxed);
}

// Sets H(z) = 1 but keeps the filter states. In transposed form 2 what is left drains in two
// samples: the first output is x + s1, the second is x + the old s2, and after that both states
// are 0.
void PeakingBiquad::setPassThrough() noexcept
{
    rawA0 = 1.0;
    rawA1 = rawA2 = rawB1 = rawB2 = 0.0;
    rawB0 = 1.0;
    nyquistGain = 1.0;
    storeIfChanged (normA0, 1.0);
    storeIfChanged (negA1, 0.0);
    storeIfChanged (negA2, 0.0);
    storeIfChanged (normB0, 1.0);
    storeIfChanged (normB1, 0.0);
    storeIfChanged (normB2, 0.0);
}

namespace
{
// The design's arithmetic on one section (double) or on two in the lanes of an SSE2 register (Pair):
// the same operations in the same order, so that both give the same bits.
inline double squareRoot (double x) noexcept
{
    return std::sqrt (x);
}
// The order of the arguments matters: when a is NaN, a < b fails and a is returned, so a failed
// step of the design reaches the isfinite test in finishDesign instead of turning into a floor
// value.
inline double larger (double a, double b) noexcept
{
    return std::max (a, b);
}

#if defined(__SSE2__)
// The constructors are implicit, so a double constant spreads to both lanes and the __m128d an
// intrinsic returns turns back into a Pair. That lets prescribedDesign use one source text for
// both types.
struct Pair
{
    __m128d v;
    Pair (double x) noexcept // NOLINT: constants broadcast
        : v (_mm_set1_pd (x))
    {
    }
    Pair (__m128d x) noexcept
        : v (x)
    {
    }
    // _mm_set_pd takes the upper lane first, hence the swapped arguments.
    Pair (double low, double high) noexcept
        : v (_mm_set_pd (high, low))
    {
    }
    double low() const noexcept { return _mm_cvtsd_f64 (v); }
    // The upper lane is copied down first, since _mm_cvtsd_f64 reads the lower one.
    double high() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    friend Pair operator+ (Pair a, Pair b) noexcept { return _mm_add_pd (a.v, b.v); }
    friend Pair operator- (Pair a, Pair b) noexcept { return _mm_sub_pd (a.v, b.v); }
    friend Pair operator* (Pair a, Pair b) noexcept { return _mm_mul_pd (a.v, b.v); }
    friend Pair operator/ (Pair a, Pair b) noexcept { return _mm_div_pd (a.v, b.v); }
};
inline Pair squareRoot (Pair x) noexcept
{
    return _mm_sqrt_pd (x.v);
}
// std::max (a, b) is (a < b) ? b : a, maxpd (b, a) is (b > a) ? b : a: the same, NaN included.
inline Pair larger (Pair a, Pair b) noexcept
{
    return _mm_max_pd (b.v, a.v);
}
#endif

// a0 is taken as 1 and has no field. a1 and a2 carry the signs of the denominator, so finishDesign
// negates them for the feedback sums. G1 is the gain at Nyquist, GB the gain at the lower band
// edge.
template <typename V> struct Design
{
    V a1, a2, b0, b1, b2, G1, GB;
};

// G: the gain (not 1), w0 and dw the centre and bandwidth in radians, J and M tan^2 of the half centre
// and half lower-edge frequencies with their reciprocals. The design is one long chain of divisions and
// square roots: the reciprocals that do not wait on each other are taken side by side.
template <typename V> Design<V> prescribedDesign (V G, V w0, V dw, V J, V M, V overJ, V overM) noexcept
{
    const V one (1.0);
    const auto pi = juce::MathConstants<double>::pi;
    const V piSquared (pi * pi);
    // With the reference gain at 1, GB2 is G up to rounding, so overBandToPeak is 1 / (G - G^2),
    // which has no value at G = 1; beginDesign returns false for such gains.
    const auto GB = squareRoot (G);
    const auto G2 = G * G;
    const auto GB2 = GB * GB;
    const auto overBandToPeak = one / (GB2 - G2);

    // Nyquist gain of the analog prototype.
    const auto E = piSquared * dw * dw * (one - GB2) * overBandToPeak;
    const auto pw = piSquared - w0 * w0;
    const auto F = pw * pw;
    // Ep and Fp are weights that add to 1, so G1^2 lies between 1 and G^2. With G = 4, (1 - GB2) /
    // (GB2 - G2) is -3 / -12 = 0.25, which keeps E positive, and equal weights would give G1 =
    // sqrt (0.5 * 16 + 0.5), about 2.92.
    const auto overSum = one / (F + E);
    const auto Ep = E * overSum;
    const auto Fp = F * overSum;
    const auto G1 = squareRoot (Ep * G2 + Fp);

    // With s = (1 - z^-1) / (1 + z^-1) the section is (K + B s + G1 s^2) / (K + A s + s^2): gain 1
    // at DC, where s is 0, and gain G1 at Nyquist, where s grows without limit. A and B remain to
    // be found from the gains at J and M.
    const auto K = squareRoot (Fp) * J;
    const auto overG1G = one / (G1 + G);
    const auto overG1GB = one / (G1 + GB);

    // D is B^2 - G^2 A^2, from requiring gain G at s^2 = -J. The difference G - G1 is written as
    // (G^2 - 1) Fp / (G1 + G), which avoids subtracting two close gains: with G = 4 and Fp = 0.5
    // both forms give about 1.085.
    const auto D = (K * (G - one) - (G2 - one) * Fp * J * overG1G) * ((G + one) * K - (G1 + G) * J) * overJ;
    // H is B^2 - GB^2 A^2, the same condition at the band edge with gain GB; GB - G1 is likewise
    // formed as a quotient over G1 + GB.
    const auto H = ((GB - one) * K - ((GB2 - G2) * Ep + Fp * (GB2 - one)) * M * overG1GB) *
                   ((GB + one) * K - (G1 + GB) * M) * overM;
    // Subtracting the two conditions removes B: D - H = (GB^2 - G^2) A^2. So Vd is A^2, and B^2
    // follows below as G^2 A^2 + D.
    const auto Vd = (D - H) * overBandToPeak;
    // Rounding can take either square to 0 or just below. The inner larger keeps the root's
    // argument from going negative, and the floor P keeps A above 0, so that a2 = (1 + K - A) / (1
    // + K + A) stays under 1 and the poles inside the unit circle.
    const auto P = (K + one) * V (1.0e-12);
    const V zero (0.0);

    const auto A = larger (squareRoot (larger (Vd, zero)), P);
    const auto B = larger (squareRoot (larger (Vd * G2 + D, zero)), P);
    const auto overR = one / (one + K + A);

    // The substitution for s multiplied out and divided by 1 + K + A. As a check, b0 + b1 + b2 and
    // 1 + a1 + a2 both come to 4 K overR, hence gain 1 at DC.
    return { V (-2.0) * (one - K) * overR,
             (one + K - A) * overR,
             (G1 + K + B) * overR,
             V (-2.0) * (G1 - K) * overR,
             (G1 + K - B) * overR,
             G1,
             GB };
}
} // namespace

// Frequency and bandwidth are recorded before the gain is tested, so designW0 and designDw are
// current for a pass-through too. On false, G holds the raw gain and the warped values may belong
// to an earlier frequency, so callers use neither.
bool PeakingBiquad::beginDesign (double& G, double& w0, double& dw) noexcept
{
    // The negated comparison also sends NaN to the lower limit; bw below is handled alike.
    auto f = frequency;
    if (!(f >= frequencyLow))
        f = frequencyLow;
    if (f > frequencyHigh)
        f = frequencyHigh;

    auto bw = bandwidthFactor;
    if (!(bw >= 1.0e-4))
        bw = 1.0e-4;
    if (bw > 1.0e3)
        bw = 1.0e3;

    w0 = twoPiOverFs * f;
    dw = w0 * bw;
    G = gain;

    storeIfChanged (designG0, referenceGain);
    storeIfChanged (designW0, w0);
    storeIfChanged (designDw, dw);

    if (std::isnan (G) || std::abs (G - 1.0) < 1.0e-6)
    {
        storeIfChanged (designG, 1.0);
        storeIfChanged (designGB, 1.0);
        setPassThrough();
        return false;
    }

    // A gain of 0 or less becomes 1e-5, and infinity becomes 1e5.
    G = juce::jlimit (minimumGain, maximumGain, G);

    // The warped centre and band edge depend on the frequency and bandwidth alone: a gain glide keeps
    // them.
    if (!(warpedValid && w0 == warpedW0 && dw == warpedDw))
    {
        warpedW0 = w0;
        warpedDw = dw;
        const auto t0 = std::tan (w0 / 2.0);
        warpedJ = t0 * t0;
        // The band edges satisfy w1 w2 = w0^2 and w2 - w1 = dw. With w0 = 1 and dw = 1.5 the root
        // is 2.5, so w1 = 2 / 4 = 0.5 and w2 = 2. The equal form (root - dw) / 2 would lose digits
        // when dw is far above w0.
        const auto w1 = 2.0 * w0 * w0 / (std::sqrt (4.0 * w0 * w0 + dw * dw) + dw); // lower band edge
        const auto t1 = std::tan (w1 / 2.0);
        warpedM = t1 * t1;
        warpedOverJ = 1.0 / warpedJ;
        warpedOverM = 1.0 / warpedM;
        warpedValid = true;
    }
    return true;
}

// designG receives the clamped gain, not the one the owner set, and keeps it even when the
// coefficients turn out not to be finite.
void PeakingBiquad::finishDesign (double G, double GB, double G1, double a1, double a2, double b0, double b1,
                                  double b2) noexcept
{
    storeIfChanged (designG, G);
    storeIfChanged (designGB, GB);

    // One infinite or NaN coefficient would spoil the feedback states at the next sample, so the
    // whole set is dropped rather than part of it.
    if (!(std::isfinite (a1) && std::isfinite (a2) && std::isfinite (b0) && std::isfinite (b1) &&
          std::isfinite (b2)))
    {
        setPassThrough();
        return;
    }

    rawA0 = 1.0;
    rawA1 = a1;
    rawA2 = a2;
    rawB0 = b0;
    rawB1 = b1;
    rawB2 = b2;
    nyquistGain = G1;

    const auto a0 = 1.0;
    storeIfChanged (normA0, a0);
    storeIfChanged (negA1, -a1 * a0);
    storeIfChanged (negA2, -a2 * a0);
    storeIfChanged (normB0, b0 * a0);
    storeIfChanged (normB1, b1 * a0);
    storeIfChanged (normB2, b2 * a0);
}

// When beginDesign returns false it has already installed the pass-through coefficients, so
// nothing is left to finish.
void PeakingBiquad::updateCoefficients() noexcept
{
    double G, w0, dw;
    if (!beginDesign (G, w0, dw))
        return;
    const auto d = prescribedDesign<double> (G, w0, dw, warpedJ, warpedM, warpedOverJ, warpedOverM);
    finishDesign (G, d.GB, d.G1, d.a1, d.a2, d.b0, d.b1, d.b2);
}

void PeakingBiquad::updateCoefficientsPair (PeakingBiquad& a, PeakingBiquad& b) noexcept
{
#if defined(__SSE2__)
    double Ga, w0a, dwa, Gb, w0b, dwb;
    // Both calls run before the test, as each also clamps, records and if needed sets its own
    // section to pass through; a short-circuit would leave b undone whenever a passes through.
    const auto aDesigns = a.beginDesign (Ga, w0a, dwa);
    const auto bDesigns = b.beginDesign (Gb, w0b, dwb);
    if (aDesigns && bDesigns)
    {
        // a travels in the low lane and b in the high lane, from the inputs to the results taken
        // apart below.
        const auto d =
            prescribedDesign<Pair> (Pair (Ga, Gb), Pair (w0a, w0b), Pair (dwa, dwb),
                                    Pair (a.warpedJ, b.warpedJ), Pair (a.warpedM, b.warpedM),
                                    Pair (a.warpedOverJ, b.warpedOverJ), Pair (a.warpedOverM, b.warpedOverM));
        a.finishDesign (Ga, d.GB.low(), d.G1.low(), d.a1.low(), d.a2.low(), d.b0.low(), d.b1.low(),
                        d.b2.low());
        b.finishDesign (Gb, d.GB.high(), d.G1.high(), d.a1.high(), d.a2.high(), d.b0.high(), d.b1.high(),
                        d.b2.high());
        return;
    }
    // A section that passes through has been set by beginDesign; the other is designed alone.
    if (aDesigns)
    {
        const auto d =
            prescribedDesign<double> (Ga, w0a, dwa, a.warpedJ, a.warpedM, a.warpedOverJ, a.warpedOverM);
        a.finishDesign (Ga, d.GB, d.G1, d.a1, d.a2, d.b0, d.b1, d.b2);
    }
    if (bDesigns)
    {
        const auto d =
            prescribedDesign<double> (Gb, w0b, dwb, b.warpedJ, b.warpedM, b.warpedOverJ, b.warpedOverM);
        b.finishDesign (Gb, d.GB, d.G1, d.a1, d.a2, d.b0, d.b1, d.b2);
    }
#else
    a.updateCoefficients();
    b.updateCoefficients();
#endif
}

// The filter states and the topology stay this section's own. The other section must have been
// updated since its inputs last changed, as its coefficients are copied as they stand.
void PeakingBiquad::copyDesignFrom (const PeakingBiquad& other) noexcept
{
    frequency = other.frequency;
    bandwidthFactor = other.bandwidthFactor;
    gain = other.gain;

    // The clamping range and w0 depend on the rate, so at a different rate the coefficients cannot
    // carry over and are designed afresh from the inputs just copied.
    if (other.sampleRate != sampleRate || other.frequencyLow != frequencyLow ||
        other.frequencyHigh != frequencyHigh)
    {
        updateCoefficients();
        return;
    }

    // The cached tangents move together with their keys, so a later change of gain alone can still
    // skip computing them.
    warpedValid = other.warpedValid;
    warpedW0 = other.warpedW0;
    warpedDw = other.warpedDw;
    warpedJ = other.warpedJ;
    warpedM = other.warpedM;
    warpedOverJ = other.warpedOverJ;
    warpedOverM = other.warpedOverM;

    rawA0 = other.rawA0;
    rawA1 = other.rawA1;
    rawA2 = other.rawA2;
    rawB0 = other.rawB0;
    rawB1 = other.rawB1;
    rawB2 = other.rawB2;
    nyquistGain = other.nyquistGain;

    storeIfChanged (designG0, other.designG0.load (std::memory_order_relaxed));
    storeIfChanged (designG, other.designG.load (std::memory_order_relaxed));
    storeIfChanged (designGB, other.designGB.load (std::memory_order_relaxed));
    storeIfChanged (designW0, other.designW0.load (std::memory_order_relaxed));
    storeIfChanged (designDw, other.designDw.load (std::memory_order_relaxed));

    storeIfChanged (normA0, other.normA0.load (std::memory_order_relaxed));
    storeIfChanged (negA1, other.negA1.load (std::memory_order_relaxed));
    storeIfChanged (negA2, other.negA2.load (std::memory_order_relaxed));
    storeIfChanged (normB0, other.normB0.load (std::memory_order_relaxed));
    storeIfChanged (normB1, other.normB1.load (std::memory_order_relaxed));
    storeIfChanged (normB2, other.normB2.load (std::memory_order_relaxed));
}

// The feedback terms get their sign back for the H(z) given with Coefficients: a stored negA1 of
// 1.8 is returned as a1 = -1.8.
PeakingBiquad::Coefficients PeakingBiquad::getCoefficients() const noexcept
{
    return { normB0.load (std::memory_order_relaxed), normB1.load (std::memory_order_relaxed),
             normB2.load (std::memory_order_relaxed), -negA1.load (std::memory_order_relaxed),
             -negA2.load (std::memory_order_relaxed) };
}

// A channel outside the prepared range, which before prepare means any channel, gets its input
// back unchanged. Nothing is flushed here, so a caller working by the sample calls flushState
// itself.
double PeakingBiquad::processSample (int channel, double x) noexcept
{
    if (channel < 0 || (size_t)channel >= state[0].size())
        return x;

    const auto c = (size_t)channel;
    const auto b0 = normB0.load (std::memory_order_relaxed), b1 = normB1.load (std::memory_order_relaxed),
               b2 = normB2.load (std::memory_order_relaxed);
    const auto na1 = negA1.load (std::memory_order_relaxed), na2 = negA2.load (std::memory_order_relaxed);

    switch (topology)
    {
        case directForm1:
        {
            auto& x1 = state[0][c];
            auto& x2 = state[1][c];
            auto& y1 = state[2][c];
            auto& y2 = state[3][c];
            const auto y = b0 * x + b1 * x1 + b2 * x2 + na1 * y1 + na2 * y2;
            // The history shifts oldest first: x2 takes x1 before x1 is overwritten, and the
            // outputs do the same.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        case directForm2:
        {
            auto& w1 = state[4][c];
            auto& w2 = state[5][c];
            // w is the input after the feedback half. Its history serves the feedforward half as
            // well, so two states are enough.
            const auto w = x + na1 * w1 + na2 * w2;
            const auto y = b0 * w + b1 * w1 + b2 * w2;
            w2 = w1;
            w1 = w;
            return y;
        }
        case transposedForm1:
        {
            auto& u1 = state[0][c];
            auto& u2 = state[1][c];
            auto& z1 = state[2][c];
            auto& z2 = state[3][c];
            const auto w = x + u1;
            const auto y = b0 * w + z1;
            // z1 and u1 need z2 and u2 as the previous sample left them, so those two are written
            // afterwards.
            z1 = b1 * w + z2;
            u1 = na1 * w + u2;
            z2 = b2 * w;
            u2 = na2 * w;
            return y;
        }
        case transposedForm2:
        default:
        {
            auto& s1 = state[4][c];
            auto& s2 = state[5][c];
            const auto y = b0 * x + s1;
            // Equals b1 x + na1 y + s2 with y written out. It waits in next because the s2 line
            // still needs the old s1.
            const auto next = ((b1 + na1 * b0) * x + s2) + na1 * s1;
            s2 = (b2 + na2 * b0) * x + na2 * s1;
            s1 = next;
            return y;
        }
    }
}

void PeakingBiquad::processSamples (int channel, double* data, int numSamples) noexcept
{
    if (channel < 0 || (size_t)channel >= state[0].size())
        return;

    const auto c = (size_t)channel;

    // An unknown topology value runs as transposed form 2, matching the default case in
    // processSample.
    if (topology == transposedForm2 || topology < directForm1 || topology > transposedForm2)
    {
        const auto b0 = normB0.load (std::memory_order_relaxed), b1 = normB1.load (std::memory_order_relaxed),
                   b2 = normB2.load (std::memory_order_relaxed);
        const auto na1 = negA1.load (std::memory_order_relaxed), na2 = negA2.load (std::memory_order_relaxed);
        // The output substituted into the state updates (as in Tf2 below).
        const auto c1 = b1 + na1 * b0, c2 = b2 + na2 * b0;
        // data points to double as well, so the compiler must allow for a write to data[i]
        // changing a state; local copies remove the reloads this would cost.
        auto s1 = state[4][c];
        auto s2 = state[5][c];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = data[i];
            data[i] = b0 * x + s1;
            const auto next = (c1 * x + s2) + na1 * s1;
            s2 = c2 * x + na2 * s1;
            s1 = next;
        }
        state[4][c] = s1;
        state[5][c] = s2;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            data[i] = processSample (channel, data[i]);
    }

    // Covers the states of every channel and form, not just those used above, and runs for an
    // empty block too.
    flushState();
}

namespace
{
// One transposed direct form II section on channel 0's state, with its coefficients held locally. The
// output is substituted into the state updates, s1' = (b1 + na1 b0) x + s2 + na1 s1 and
// s2' = (b2 + na2 b0) x + na2 s1, so that each state waits on one product and one sum of the previous
// sample, not on the output.
struct Tf2
{
    double b0, c1, c2, na1, na2, s1, s2;

    // c holds b0, b1, b2, then a1 and a2 negated. With b0 = 2, b1 = 1 and na1 = 0.5, c1 is 2: an
    // input of 1 from rest gives y = 2 and s1 = 2, the same as b1 x + na1 y = 1 + 1.
    explicit Tf2 (const double (&c)[5], double state1, double state2) noexcept
        : b0 (c[0])
        , c1 (c[1] + c[3] * c[0])
        , c2 (c[2] + c[4] * c[0])
        , na1 (c[3])
        , na2 (c[4])
        , s1 (state1)
        , s2 (state2)
    {
    }

    double run (double x) noexcept
    {
        const auto y = b0 * x + s1;
        const auto next = (c1 * x + s2) + na1 * s1;
        s2 = c2 * x + na2 * s1;
        s1 = next;
        return y;
    }
};
} // namespace

#if defined(__SSE2__)
namespace
{
// A left and a right section in the two lanes of SSE2 registers: the same operations in the same order
// as Tf2 in each lane.
struct Tf2Pair
{
    __m128d b0, c1, c2, na1, na2, s1, s2;

    // Leaves the registers unset, so that an array can be declared first and filled afterwards;
    // run needs an assigned pair.
    Tf2Pair() = default;
    Tf2Pair (const Tf2& l, const Tf2& r) noexcept
        : b0 (_mm_set_pd (r.b0, l.b0))
        , c1 (_mm_set_pd (r.c1, l.c1))
        , c2 (_mm_set_pd (r.c2, l.c2))
        , na1 (_mm_set_pd (r.na1, l.na1))
        , na2 (_mm_set_pd (r.na2, l.na2))
        , s1 (_mm_set_pd (r.s1, l.s1))
        , s2 (_mm_set_pd (r.s2, l.s2))
    {
    }

    __m128d run (__m128d x) noexcept
    {
        const auto y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
        const auto next = _mm_add_pd (_mm_add_pd (_mm_mul_pd (c1, x), s2), _mm_mul_pd (na1, s1));
        s2 = _mm_add_pd (_mm_mul_pd (c2, x), _mm_mul_pd (na2, s1));
        s1 = next;
        return y;
    }

    void storeStates (Tf2& l, Tf2& r) const noexcept
    {
        _mm_storel_pd (&l.s1, s1);
        _mm_storeh_pd (&r.s1, s1);
        _mm_storel_pd (&l.s2, s2);
        _mm_storeh_pd (&r.s2, s2);
    }
};

// The sections are copied into locals for the loop, so that their states stay in registers.
template <std::size_t count>
inline void runPairs (Tf2Pair* sections, double* l, double* r, int numSamples) noexcept
{
    Tf2Pair local[count];
    for (std::size_t k = 0; k < count; ++k)
        local[k] = sections[k];
    for (int i = 0; i < numSamples; ++i)
    {
        // Left goes in the low lane, right in the high one. The pair passes through the whole
        // chain before the next sample is read, so section k sees what section k - 1 produced for
        // the same sample.
        auto x = _mm_set_pd (r[i], l[i]);
        for (std::size_t k = 0; k < count; ++k)
            x = local[k].run (x);
        _mm_storel_pd (l + i, x);
        _mm_storeh_pd (r + i, x);
    }
    for (std::size_t k = 0; k < count; ++k)
        sections[k] = local[k];
}

// Turns the run-time count into a template argument, which gives the loop over sections a fixed
// length. A count outside 1 to 4 leaves the audio as it is.
inline void runPairs (Tf2Pair* sections, int count, double* l, double* r, int numSamples) noexcept
{
    switch (count)
    {
        case 1:
            runPairs<1> (sections, l, r, numSamples);
            break;
        case 2:
            runPairs<2> (sections, l, r, numSamples);
            break;
        case 3:
            runPairs<3> (sections, l, r, numSamples);
            break;
        case 4:
            runPairs<4> (sections, l, r, numSamples);
            break;
        default:
            break;
    }
}
} // namespace
#endif

void PeakingBiquad::processPair (PeakingBiquad& left, PeakingBiquad& right, double* l, double* r,
                                 int numSamples) noexcept
{
    PeakingBiquad* lefts[] = { &left };
    PeakingBiquad* rights[] = { &right };
    processChainOfPairs (lefts, rights, 1, l, r, numSamples);
}

void PeakingBiquad::processCascadedPair (PeakingBiquad& firstLeft, PeakingBiquad& secondLeft,
                                         PeakingBiquad& firstRight, PeakingBiquad& secondRight, double* l,
                                         double* r, int numSamples) noexcept
{
    // The order in these arrays is the order of filtering on each side.
    PeakingBiquad* lefts[] = { &firstLeft, &secondLeft };
    PeakingBiquad* rights[] = { &firstRight, &secondRight };
    processChainOfPairs (lefts, rights, 2, l, r, numSamples);
}

// Element 0 of states 4 and 5 is read directly, which is why canRunTogether has to hold
// beforehand. The sections must be distinct objects: with SSE2 their states are loaded before the
// loop and stored after it, so a repeated section would keep just one copy's history.
void PeakingBiquad::processChainOfPairs (PeakingBiquad* const* lefts, PeakingBiquad* const* rights, int count,
                                         double* l, double* r, int numSamples) noexcept
{
    constexpr int maximum = 4;
    count = std::min (count, maximum);
    auto section = [] (PeakingBiquad& b)
    {
        const double c[5] = { b.normB0.load (std::memory_order_relaxed),
                              b.normB1.load (std::memory_order_relaxed),
                              b.normB2.load (std::memory_order_relaxed),
                              b.negA1.load (std::memory_order_relaxed),
                              b.negA2.load (std::memory_order_relaxed) };
        return Tf2 (c, b.state[4][0], b.state[5][0]);
    };
    // Only the transposed form's two states move here: those are the ones flushed.
    auto store = [] (PeakingBiquad& b, double s1, double s2)
    {
        flush (s1);
        flush (s2);
        b.state[4][0] = s1;
        b.state[5][0] = s2;
    };
#if defined(__SSE2__)
    Tf2Pair pairs[maximum];
    for (int k = 0; k < count; ++k)
        pairs[k] = Tf2Pair (section (*lefts[k]), section (*rights[k]));
    runPairs (pairs, count, l, r, numSamples);
    for (int k = 0; k < count; ++k)
    {
        // _mm_store_pd requires 16-byte alignment. Index 0 is the left lane and index 1 the right
        // one.
        alignas (16) double s1[2], s2[2];
        _mm_store_pd (s1, pairs[k].s1);
        _mm_store_pd (s2, pairs[k].s2);
        store (*lefts[k], s1[0], s2[0]);
        store (*rights[k], s1[1], s2[1]);
    }
#else
    for (int k = 0; k < count; ++k)
    {
        // Each section finishes the block before the next begins. The output equals that of the
        // interleaved loop, since a section depends on the one before it through its samples
        // alone.
        auto a = section (*lefts[k]), b = section (*rights[k]);
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = a.run (l[i]);
            r[i] = b.run (r[i]);
        }
        store (*lefts[k], a.s1, a.s2);
        store (*rights[k], b.s1, b.s2);
    }
#endif
}

void PeakingBiquad::flushState() noexcept
{
    for (auto& s : state)
        for (auto& v : s)
            flush (v);
}
