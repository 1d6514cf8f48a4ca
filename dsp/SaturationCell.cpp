#include "dsp/SaturationCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/FastMath.h"

namespace
{
constexpr double twoPi = 6.283185307179586;

double hostRateOf (const SampleRateContext* context) noexcept
{
    const auto rate = context != nullptr ? context->effectiveRate() : 44100.0;
    return rate > 0.0 ? rate : 44100.0;
}
} // namespace

double OnePoleLP::runRate (int rateFactor) const noexcept
{
    return hostRateOf (context) * (double)std::max (1, rateFactor);
}

void OnePoleLP::setCutoff (double cutoffHz, int rateFactor) noexcept
{
    k = std::exp (-twoPi * cutoffHz / runRate (rateFactor));
}

const float N_735::cubicOutputTrim = std::pow (10.0f, -0.2f);
const float N_735::sineOutputTrim = std::pow (10.0f, 0.2f);

N_735::N_735 (SampleRateContext* ctx)
    : context (ctx)
    , trackers{ OnePoleLP (ctx), OnePoleLP (ctx) }
{
    // The trackers keep k = 1 (holding still) until prepare or a cut-off gives them their corner.
    for (auto& t : trackers)
        t.z = sineShaperRestValue();
}

std::unique_ptr<N_735> N_735::create (SampleRateContext* context)
{
    return std::make_unique<N_735> (context);
}

float N_735::sineShaperRestValue() noexcept
{
    const float s1 = std::sin (0.0f);
    const float s1sq = s1 * s1, s1q = s1sq * s1sq;
    const float s2 = std::sin (s1q * s1q + s1 - 0.1f);
    const float s2sq = s2 * s2;
    const float s3 = std::sin (s2sq * s2sq + s2 - 0.1f);
    return s3 * s3 + s3 - 0.1f;
}

int N_735::glideSteps() const noexcept
{
    return (int)std::floor (0.05 * (double)sampleRate);
}

void N_735::updateTrackers() noexcept
{
    for (auto& t : trackers)
        t.setCutoff (cutoff, oversamplingFactor);
}

void N_735::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto hostRate = hostRateOf (context);
    const auto runRate = spec.sampleRate > 0.0 ? spec.sampleRate : hostRate;
    oversamplingFactor = std::max (1, (int)std::lround (runRate / hostRate));
    sampleRate = (int)runRate;

    updateTrackers();
    // A fresh start: the trackers rest at the shaper's value for silence, so silence stays silent.
    for (auto& t : trackers)
        t.z = sineShaperRestValue();

    for (auto& g : glides)
    {
        g.reset (glideSteps());
        g.setCurrentAndTargetValue (0.0);
    }
}

void N_735::setOversamplingFactor (int factor) noexcept
{
    factor = std::max (1, factor);
    if (factor == oversamplingFactor)
        return;
    oversamplingFactor = factor;
    sampleRate = (int)std::lround (hostRateOf (context) * (double)factor);
    updateTrackers();
    // A glide in flight finishes at once; later amounts glide over 50 ms at the new rate.
    for (auto& g : glides)
        g.reset (glideSteps());
}

void N_735::setAmount (double x) noexcept
{
    amount = x > 1e-4 ? (float)std::min (1.0, x) : 0.0f;
    sampleProcess = &N_735::processSample;
    for (auto& g : glides)
        g.setTargetValue ((double)amount);
}

void N_735::setShaper (int kind) noexcept
{
    const int newKind = kind == sine ? sine : cubic;
    if (newKind == shaperKind)
        return;
    shaperKind = newKind;
    shaper = newKind == sine ? &N_735::sineShaper : &N_735::cubicShaper;
}

void N_735::setCutoff (double cutoffHz) noexcept
{
    cutoff = (float)cutoffHz;
    updateTrackers();
}

void N_735::processSample (double& sample, int channel) noexcept
{
    if (channel != 0 && channel != 1)
        return;

    const float f = (float)glides[channel].getNextValue();
    const double x = sample;
    const double g = (double)f * x;
    const double y = (this->*shaper) ((float)g, channel);
    sample = (1.0 - (double)f) * x + y;
}

void N_735::processChannel (double* samples, int numSamples, int channel) noexcept
{
    // The idle slot and the channels beyond the second leave the samples as they are.
    if (sampleProcess != &N_735::processSample || (channel != 0 && channel != 1))
        return;
    if (shaperKind == sine)
        processChannelWith<true> (samples, numSamples, channel);
    else
        processChannelWith<false> (samples, numSamples, channel);
}

namespace
{
// The sine shape on [-2, 2] (where audio keeps it) as 1025 cubic Hermite segments of width 1/256, built
// from the shape and its derivative and evaluated in double precision: within 5e-9 of the
// double-precision shape, far below the single-precision shape's own rounding, and as smooth at small
// signals. Segment k covers [k / 256 - 2, (k + 1) / 256 - 2]; its coefficients c0 + t (c1 + t (c2 + t c3))
// for t in [0, 1].
struct SineShapeTable
{
    static constexpr int segmentsPerUnit = 256;
    static constexpr int segments = 4 * segmentsPerUnit + 1;
    alignas (16) double c[segments][4];

    SineShapeTable() noexcept
    {
        auto shape = [] (double u, double& slope)
        {
            const double s1 = std::sin (u), a2 = std::pow (s1, 8.0) + s1 - 0.1;
            const double s2 = std::sin (a2), a3 = std::pow (s2, 4.0) + s2 - 0.1;
            const double s3 = std::sin (a3);
            slope = (2.0 * s3 + 1.0) * std::cos (a3) * (4.0 * std::pow (s2, 3.0) + 1.0) * std::cos (a2) *
                    (8.0 * std::pow (s1, 7.0) + 1.0) * std::cos (u);
            return s3 * s3 + s3 - 0.1;
        };
        // Shifted (by about 1e-9) so that the table meets the single-precision shape of silence, the
        // value the cells take for an input of 0, exactly: the smallest inputs then move away from it
        // smoothly instead of from a step.
        double unused;
        const double shift = (double)N_735::sineShaperRestValue() - shape (0.0, unused);
        const double h = 1.0 / segmentsPerUnit;
        for (int k = 0; k < segments; ++k)
        {
            double m0, m1;
            const double p0 = shape (k * h - 2.0, m0) + shift, p1 = shape ((k + 1) * h - 2.0, m1) + shift;
            m0 *= h;
            m1 *= h;
            c[k][0] = p0;
            c[k][1] = m0;
            c[k][2] = 3.0 * (p1 - p0) - 2.0 * m0 - m1;
            c[k][3] = 2.0 * (p0 - p1) + m0 + m1;
        }
    }
};

// Built at load time, never on the audio thread (no guarded statics there either).
const SineShapeTable sineShapeTable;
const float sineRestValue = N_735::sineShaperRestValue();

// The table's shape of four lanes, each within [-2, 2]. The position is u 256 (exact) split into its
// whole and fractional parts, so small inputs keep their precision.
Z517_FAST_INLINE fastmath::F4 tableSineShape4 (fastmath::F4 u) noexcept
{
    using fastmath::F4;
    alignas (16) float in[4], out[4];
    (u * F4::broadcast ((float)SineShapeTable::segmentsPerUnit)).store (in);
#if defined(__SSE2__)
    const __m128 x = _mm_load_ps (in);
    // floor: truncate, then step down where that went up (negative non-integers).
    __m128 whole = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
    whole = _mm_sub_ps (whole, _mm_and_ps (_mm_cmpgt_ps (whole, x), _mm_set1_ps (1.0f)));
    const __m128 t = _mm_sub_ps (x, whole);
    alignas (16) int index[4];
    _mm_store_si128 ((__m128i*)index, _mm_add_epi32 (_mm_cvttps_epi32 (whole),
                                                     _mm_set1_epi32 (2 * SineShapeTable::segmentsPerUnit)));
    alignas (16) float fraction[4];
    _mm_store_ps (fraction, t);
    // Two lanes at a time in double: the rows' coefficients gathered into c0..c3 of the pair.
    auto pair = [&] (int a, int b, const float* tf) noexcept
    {
        const double* ra = sineShapeTable.c[index[a]];
        const double* rb = sineShapeTable.c[index[b]];
        const __m128d lowA = _mm_load_pd (ra), highA = _mm_load_pd (ra + 2);
        const __m128d lowB = _mm_load_pd (rb), highB = _mm_load_pd (rb + 2);
        const __m128d k0 = _mm_unpacklo_pd (lowA, lowB), k1 = _mm_unpackhi_pd (lowA, lowB);
        const __m128d k2 = _mm_unpacklo_pd (highA, highB), k3 = _mm_unpackhi_pd (highA, highB);
        const __m128d td = _mm_cvtps_pd (_mm_loadl_pi (_mm_setzero_ps(), (const __m64*)tf));
        return _mm_cvtpd_ps (_mm_add_pd (
            k0, _mm_mul_pd (td, _mm_add_pd (k1, _mm_mul_pd (td, _mm_add_pd (k2, _mm_mul_pd (td, k3)))))));
    };
    const __m128 r = _mm_movelh_ps (pair (0, 1, fraction), pair (2, 3, fraction + 2));
    _mm_store_ps (out, r);
#else
    for (int i = 0; i < 4; ++i)
    {
        const float whole = std::floor (in[i]);
        const float t = in[i] - whole;
        const auto* c = sineShapeTable.c[(int)whole + 2 * SineShapeTable::segmentsPerUnit];
        const double td = (double)t;
        out[i] = (float)(c[0] + td * (c[1] + td * (c[2] + td * c[3])));
    }
#endif
    return F4::load (out);
}

// The sine shape near silence, |u| <= 1/8 (where a cell's audio mostly keeps it): the resting value plus
// u g (u), g the degree-8 Chebyshev fit of (shape (u) - shape (0)) / u (2.3e-11 in u g), all in single
// precision. u g is small beside the resting value, so its rounding (about 2e-7 of u g, 1.5e-8 at most)
// and the fit add little to the sum's own rounding: within nearSilenceBound of the double-precision
// shape, and no gathers. +-0 and subnormal inputs give the resting value exactly.
constexpr float nearRestLimit = 0.125f;
} // namespace

// Four copies of each coefficient, highest degree first, taken by whole-vector loads as operands. Not
// const and not internal: a constant array would be folded back into a scalar load and a broadcast per
// coefficient and use.
namespace saturationcell
{
alignas (16) float nearRestCoefficients[9][4] = {
    { 9.0282275374790857f, 9.0282275374790857f, 9.0282275374790857f, 9.0282275374790857f },
    { -3.3357374813219411f, -3.3357374813219411f, -3.3357374813219411f, -3.3357374813219411f },
    { -4.0628428426550493f, -4.0628428426550493f, -4.0628428426550493f, -4.0628428426550493f },
    { 2.4565685872043601f, 2.4565685872043601f, 2.4565685872043601f, 2.4565685872043601f },
    { 1.609790974195146f, 1.609790974195146f, 1.609790974195146f, 1.609790974195146f },
    { -1.2041778511372964f, -1.2041778511372964f, -1.2041778511372964f, -1.2041778511372964f },
    { -0.11065738733486705f, -0.11065738733486705f, -0.11065738733486705f, -0.11065738733486705f },
    { 1.0666693509477222f, 1.0666693509477222f, 1.0666693509477222f, 1.0666693509477222f },
    { 0.58589623774040942f, 0.58589623774040942f, 0.58589623774040942f, 0.58589623774040942f },
};
// Four copies of the resting value.
alignas (16) float restValues[4] = { N_735::sineShaperRestValue(), N_735::sineShaperRestValue(),
                                     N_735::sineShaperRestValue(), N_735::sineShaperRestValue() };
// The same for |u| <= 1/64, of degree 4.
alignas (16) float quietCoefficients[5][4] = {
    { 1.6085824961488936f, 1.6085824961488936f, 1.6085824961488936f, 1.6085824961488936f },
    { -1.2034350730352607f, -1.2034350730352607f, -1.2034350730352607f, -1.2034350730352607f },
    { -0.11065735017023847f, -0.11065735017023847f, -0.11065735017023847f, -0.11065735017023847f },
    { 1.0666693135680816f, 1.0666693135680816f, 1.0666693135680816f, 1.0666693135680816f },
    { 0.58589623774040942f, 0.58589623774040942f, 0.58589623774040942f, 0.58589623774040942f },
};
} // namespace saturationcell

namespace
{
// Closer to silence, |u| <= 1/64 (most of what the voicing stages' sine cells see): g of degree 4
// (2.3e-12), the same bound.
constexpr float quietLimit = 0.015625f;
Z517_FAST_INLINE fastmath::F4 quietSineShape4 (fastmath::F4 u) noexcept
{
    using fastmath::F4;
    using saturationcell::quietCoefficients;
    F4 g = F4::loadAligned (quietCoefficients[0]);
    for (int i = 1; i < 5; ++i)
        g = g * u + F4::loadAligned (quietCoefficients[i]);
    return F4::loadAligned (saturationcell::restValues) + u * g;
}

Z517_FAST_INLINE fastmath::F4 nearRestSineShape4 (fastmath::F4 u) noexcept
{
    using fastmath::F4;
    using saturationcell::nearRestCoefficients;
    F4 g = F4::loadAligned (nearRestCoefficients[0]);
    for (int i = 1; i < 9; ++i)
        g = g * u + F4::loadAligned (nearRestCoefficients[i]);
    return F4::loadAligned (saturationcell::restValues) + u * g;
}

template <bool sine> Z517_FAST_INLINE fastmath::F4 shape4 (fastmath::F4 x) noexcept
{
    using fastmath::F4;
    if constexpr (sine)
    {
        if (!fastmath::anyOutside (x, quietLimit))
            return quietSineShape4 (x);
        if (!fastmath::anyOutside (x, nearRestLimit))
            return nearRestSineShape4 (x);
        // Audio mostly stays within the table; elsewhere the shape itself, whose inner sines take
        // s^8 + s - 0.1 and s^4 + s - 0.1 of a sine s, within [-0.8, 1.9], always. Each lane within the
        // table takes it whatever its neighbours hold, so a lane's shape never depends on its group and
        // silence (+-0, where the table meets the resting value exactly) always rests.
        if (!fastmath::anyOutside (x, 2.0f))
            return tableSineShape4 (x);
        const F4 inside = tableSineShape4 (F4::holdWithin (x, 2.0f));
        const F4 s1 = fastmath::sin4 (x);
        const F4 s1sq = s1 * s1, s1q = s1sq * s1sq;
        const F4 s2 = fastmath::sinSmall4 (s1q * s1q + s1 - F4::broadcast (0.1f));
        const F4 s2sq = s2 * s2;
        const F4 s3 = fastmath::sinSmall4 (s2sq * s2sq + s2 - F4::broadcast (0.1f));
        return F4::selectWithin (x, 2.0f, inside, s3 * s3 + s3 - F4::broadcast (0.1f));
    }
    else
    {
        // Each pass (1 - b^2 / 3) 1.5 b as b (1.5 - 0.5 b^2), the trim folded into the last: three
        // roundings a pass instead of five, so no less accurate.
        F4 b = F4::clamp (x, F4::broadcast (-1.0f), F4::broadcast (1.0f));
        for (int pass = 0; pass < 2; ++pass)
            b = b * (F4::broadcast (1.5f) - F4::broadcast (0.5f) * (b * b));
        return b * (F4::broadcast (1.5f * N_735::cubicOutputTrim) -
                    F4::broadcast (0.5f * N_735::cubicOutputTrim) * (b * b));
    }
}

template <bool sine> void shapeAll (const float* u, float* out, int n) noexcept
{
    using fastmath::F4;
    // Two groups at a time: their dependency chains interleave.
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const F4 a = shape4<sine> (F4::load (u + i));
        const F4 b = shape4<sine> (F4::load (u + i + 4));
        a.store (out + i);
        b.store (out + i + 4);
    }
    for (; i + 4 <= n; i += 4)
        shape4<sine> (F4::load (u + i)).store (out + i);
    if (i < n)
    {
        float a[4] = { 0.0f, 0.0f, 0.0f, 0.0f }, b[4];
        std::copy (u + i, u + n, a);
        shape4<sine> (F4::load (a)).store (b);
        std::copy (b, b + (n - i), out + i);
    }
}
} // namespace

#if defined(__SSE2__)
namespace
{
// One step of a fused stereo chain, its constants in (left, right) lanes.
struct LaneStep
{
    enum Type
    {
        skip,
        gain,
        finite,
        cubic,
        sine
    };
    Type type = skip;
    __m128d f, dry, a, k, ak, k2, trim, z;
};

// f x of frames i and i + 1 (as (left, right) lanes) in single precision: (left i, right i, left i + 1,
// right i + 1).
Z517_FAST_INLINE __m128 shaperInputs (__m128d f, __m128d x0, __m128d x1) noexcept
{
    return _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (f, x0)), _mm_cvtpd_ps (_mm_mul_pd (f, x1)));
}

// Not finite becomes NaN; finite values pass as they are (signed zeros too).
Z517_FAST_INLINE __m128d finiteOrNaN (__m128d x) noexcept
{
    const __m128d finite = _mm_cmpeq_pd (_mm_sub_pd (x, x), _mm_setzero_pd());
    return _mm_or_pd (_mm_and_pd (finite, x),
                      _mm_andnot_pd (finite, _mm_set1_pd (std::numeric_limits<double>::quiet_NaN())));
}

// Frames of a chunk, as (left, right) lanes, through one step, as the step's own block path computes each
// of them: the cells' settled blends, and the sine tracker two samples a step from the block's start (see
// processSettledSinePair), one at a time for the last frame of an odd block. A step runs over the whole
// chunk before the next, so the frames' shapes overlap instead of queueing behind one another.
Z517_FAST_INLINE void runStep (LaneStep& s, __m128d* v, int m) noexcept
{
    using fastmath::F4;
    const int pairs = m & ~1;
    switch (s.type)
    {
        case LaneStep::skip:
            break;
        case LaneStep::gain:
            for (int j = 0; j < m; ++j)
                v[j] = _mm_mul_pd (v[j], s.f);
            break;
        case LaneStep::finite:
            for (int j = 0; j < m; ++j)
                v[j] = finiteOrNaN (v[j]);
            break;
        case LaneStep::cubic:
            for (int j = 0; j < pairs; j += 2)
            {
                const __m128d x0 = v[j], x1 = v[j + 1];
                const __m128 y = shape4<false> (F4{ shaperInputs (s.f, x0, x1) }).v;
                v[j] = _mm_add_pd (_mm_mul_pd (s.dry, x0), _mm_cvtps_pd (y));
                v[j + 1] = _mm_add_pd (_mm_mul_pd (s.dry, x1), _mm_cvtps_pd (_mm_movehl_ps (y, y)));
            }
            if (pairs < m)
            {
                const __m128d x = v[pairs];
                const __m128 y = shape4<false> (F4{ shaperInputs (s.f, x, x) }).v;
                v[pairs] = _mm_add_pd (_mm_mul_pd (s.dry, x), _mm_cvtps_pd (y));
            }
            break;
        case LaneStep::sine:
        {
            __m128d z = s.z;
            for (int j = 0; j < pairs; j += 2)
            {
                const __m128d x0 = v[j], x1 = v[j + 1];
                const __m128 y = shape4<true> (F4{ shaperInputs (s.f, x0, x1) }).v;
                const __m128d e0 = _mm_cvtps_pd (y), e1 = _mm_cvtps_pd (_mm_movehl_ps (y, y));
                const __m128d z0 = _mm_add_pd (_mm_mul_pd (s.a, e0), _mm_mul_pd (s.k, z));
                const __m128d z1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (s.a, e1), _mm_mul_pd (s.ak, e0)),
                                               _mm_mul_pd (s.k2, z));
                z = z1;
                v[j] = _mm_add_pd (_mm_mul_pd (s.dry, x0), _mm_mul_pd (_mm_sub_pd (e0, z0), s.trim));
                v[j + 1] = _mm_add_pd (_mm_mul_pd (s.dry, x1), _mm_mul_pd (_mm_sub_pd (e1, z1), s.trim));
            }
            if (pairs < m)
            {
                const __m128d x = v[pairs];
                const __m128d e = _mm_cvtps_pd (shape4<true> (F4{ shaperInputs (s.f, x, x) }).v);
                z = _mm_add_pd (_mm_mul_pd (s.a, e), _mm_mul_pd (s.k, z));
                v[pairs] = _mm_add_pd (_mm_mul_pd (s.dry, x), _mm_mul_pd (_mm_sub_pd (e, z), s.trim));
            }
            s.z = z;
            break;
        }
    }
}
} // namespace
#endif

bool N_735::isSettledOnBothChannels() const noexcept
{
    return sampleProcess != &N_735::processSample || (!glides[0].isSmoothing() && !glides[1].isSmoothing());
}

bool N_735::processSettledChain (const ChainStep* steps, int numSteps, const double* inL, const double* inR,
                                 double* outL, double* outR, int n, bool addToOutput) noexcept
{
#if defined(__SSE2__)
    constexpr int maxSteps = 8;
    if (numSteps > maxSteps)
        return false;
    for (int s = 0; s < numSteps; ++s)
        if (steps[s].cell != nullptr && !steps[s].cell->isSettledOnBothChannels())
            return false;

    LaneStep lanes[maxSteps];
    for (int s = 0; s < numSteps; ++s)
    {
        auto& lane = lanes[s];
        const N_735* cell = steps[s].cell;
        if (cell == nullptr)
        {
            lane.type = LaneStep::gain;
            lane.f = _mm_set1_pd (steps[s].gain);
            continue;
        }
        if (cell->sampleProcess != &N_735::processSample)
            continue; // idle: leaves the samples as they are
        const float f0 = (float)cell->glides[0].getTargetValue(),
                    f1 = (float)cell->glides[1].getTargetValue();
        lane.f = _mm_setr_pd ((double)f0, (double)f1);
        lane.dry = _mm_setr_pd (1.0 - (double)f0, 1.0 - (double)f1);
        if (cell->shaperKind == cubic)
        {
            if ((f0 == 0.0f) != (f1 == 0.0f))
                return false; // one channel at rest, the other not: the channels' own paths
            // At amount 0 a settled cubic cell only turns what is not finite into NaN.
            lane.type = f0 == 0.0f && f1 == 0.0f ? LaneStep::finite : LaneStep::cubic;
            continue;
        }
        lane.type = LaneStep::sine;
        const double k0 = cell->trackers[0].k, k1 = cell->trackers[1].k;
        lane.k = _mm_setr_pd (k0, k1);
        lane.a = _mm_setr_pd (1.0 - k0, 1.0 - k1);
        lane.ak = _mm_setr_pd ((1.0 - k0) * k0, (1.0 - k1) * k1);
        lane.k2 = _mm_setr_pd (k0 * k0, k1 * k1);
        lane.trim = _mm_set1_pd ((double)sineOutputTrim);
        lane.z = _mm_setr_pd (cell->trackers[0].z, cell->trackers[1].z);
    }

    // What leaves a sine cell or an amount-0 cubic cell is finite or NaN (a sine cell's shape of a value
    // that is not finite is NaN), and gains of at most 1 keep it so: an amount-0 cubic cell there would
    // only leave NaN as NaN, and is skipped.
    bool finiteOrNaNSoFar = false;
    for (int s = 0; s < numSteps; ++s)
    {
        auto& lane = lanes[s];
        if (lane.type == LaneStep::finite && finiteOrNaNSoFar)
            lane.type = LaneStep::skip;
        else if (lane.type == LaneStep::sine || lane.type == LaneStep::finite)
            finiteOrNaNSoFar = true;
        else if (lane.type == LaneStep::cubic ||
                 (lane.type == LaneStep::gain && !(std::abs (steps[s].gain) <= 1.0)))
            finiteOrNaNSoFar = false;
    }

    // Chunks of an even number of frames, so the sine trackers' pairs keep to the block's even frames.
    constexpr int chunk = 32;
    __m128d v[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const double* l = inL + start;
        const double* r = inR + start;
        int j = 0;
        for (; j + 2 <= m; j += 2)
        {
            const __m128d a = _mm_loadu_pd (l + j), b = _mm_loadu_pd (r + j);
            v[j] = _mm_unpacklo_pd (a, b);
            v[j + 1] = _mm_unpackhi_pd (a, b);
        }
        if (j < m)
            v[j] = _mm_setr_pd (l[j], r[j]);

        for (int s = 0; s < numSteps; ++s)
            runStep (lanes[s], v, m);

        double* ol = outL + start;
        double* orr = outR + start;
        for (j = 0; j + 2 <= m; j += 2)
        {
            __m128d a = _mm_unpacklo_pd (v[j], v[j + 1]), b = _mm_unpackhi_pd (v[j], v[j + 1]);
            if (addToOutput)
            {
                a = _mm_add_pd (_mm_loadu_pd (ol + j), a);
                b = _mm_add_pd (_mm_loadu_pd (orr + j), b);
            }
            _mm_storeu_pd (ol + j, a);
            _mm_storeu_pd (orr + j, b);
        }
        if (j < m)
        {
            alignas (16) double last[2];
            _mm_store_pd (last, v[j]);
            ol[j] = addToOutput ? ol[j] + last[0] : last[0];
            orr[j] = addToOutput ? orr[j] + last[1] : last[1];
        }
    }

    for (int s = 0; s < numSteps; ++s)
        if (lanes[s].type == LaneStep::sine)
        {
            alignas (16) double z[2];
            _mm_store_pd (z, lanes[s].z);
            steps[s].cell->trackers[0].z = z[0];
            steps[s].cell->trackers[1].z = z[1];
        }
    return true;
#else
    juce::ignoreUnused (steps, numSteps, inL, inR, outL, outR, n, addToOutput);
    return false;
#endif
}

void N_735::processChannels (double* const* channels, int numChannels, int numSamples) noexcept
{
    // A sine cell's pair in one pass, its trackers in the lanes; a cubic cell alone runs faster a channel
    // at a time, its four-lane shapes straight from each channel.
    if (numChannels >= 2 && shaperKind == sine)
    {
        const ChainStep step{ this, 1.0 };
        if (processSettledChain (&step, 1, channels[0], channels[1], channels[0], channels[1], numSamples,
                                 false))
            return;
    }
    if (numChannels >= 2 && shaperKind == sine && sampleProcess == &N_735::processSample &&
        !glides[0].isSmoothing() && !glides[1].isSmoothing())
    {
        processSettledSinePair (channels[0], channels[1], numSamples);
        return;
    }
    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
        processChannel (channels[ch], numSamples, ch);
}

void N_735::processSettledSinePair (double* left, double* right, int n) noexcept
{
    // processChannelWith<true> on both channels, settled, the two trackers in one loop.
    const double trim = (double)sineOutputTrim;
    const float f[2] = { (float)glides[0].getTargetValue(), (float)glides[1].getTargetValue() };
    const double k[2] = { trackers[0].k, trackers[1].k };
    const double dry[2] = { 1.0 - (double)f[0], 1.0 - (double)f[1] };
    double z[2] = { trackers[0].z, trackers[1].z };
    double* data[2] = { left, right };

    constexpr int chunk = 64;
    float inputs[2][chunk], shapes[2][chunk];
    for (int i = 0; i < n; i += chunk)
    {
        const int m = std::min (chunk, n - i);
        for (int c = 0; c < 2; ++c)
        {
            const double* x = data[c] + i;
            for (int j = 0; j < m; ++j)
                inputs[c][j] = (float)((double)f[c] * x[j]);
            shapeBlock (sine, inputs[c], shapes[c], m);
        }
        double* l = left + i;
        double* r = right + i;
        // The trackers two samples a step: z1 = a e1 + k (a e0 + k z) taken as a e1 + a k e0 + k^2 z,
        // so the recursion's chain is one multiply and add per two samples (a rounding or two of double
        // precision away from the sample-by-sample form).
        int j = 0;
        for (; j + 2 <= m; j += 2)
        {
            for (int c = 0; c < 2; ++c)
            {
                const double a = 1.0 - k[c];
                const double e0 = (double)shapes[c][j], e1 = (double)shapes[c][j + 1];
                const double z0 = a * e0 + k[c] * z[c];
                const double z1 = a * e1 + (a * k[c]) * e0 + (k[c] * k[c]) * z[c];
                z[c] = z1;
                double* x = c == 0 ? l : r;
                x[j] = dry[c] * x[j] + (e0 - z0) * trim;
                x[j + 1] = dry[c] * x[j + 1] + (e1 - z1) * trim;
            }
        }
        for (; j < m; ++j)
        {
            double el = (double)shapes[0][j], er = (double)shapes[1][j];
            z[0] = (1.0 - k[0]) * el + k[0] * z[0];
            z[1] = (1.0 - k[1]) * er + k[1] * z[1];
            el -= z[0];
            er -= z[1];
            l[j] = dry[0] * l[j] + el * trim;
            r[j] = dry[1] * r[j] + er * trim;
        }
    }
    trackers[0].z = z[0];
    trackers[1].z = z[1];
}

template <bool sine> void N_735::processChannelWith (double* p, int n, int channel) noexcept
{
    auto& glide = glides[channel];
    auto& tracker = trackers[channel];
    const double k = tracker.k;
    const double sineTrim = (double)sineOutputTrim;

    // A chunk at a time: the blend weights (the glide's values, or its settled target), the shaper inputs,
    // the shapes four at a time, then the tracker and the blend in sample order.
    constexpr int chunk = 64;
    float weights[chunk], inputs[chunk], shapes[chunk];

    auto run = [&] (double* x, int m, bool constantWeight) noexcept
    {
        for (int j = 0; j < m; ++j)
            inputs[j] = (float)((double)weights[constantWeight ? 0 : j] * x[j]);
        shapeBlock (sine ? N_735::sine : N_735::cubic, inputs, shapes, m);
        if constexpr (sine)
        {
            double z = tracker.z;
            for (int j = 0; j < m; ++j)
            {
                const double f = (double)weights[constantWeight ? 0 : j];
                double e = (double)shapes[j];
                z = (1.0 - k) * e + k * z;
                e -= z;
                x[j] = (1.0 - f) * x[j] + e * sineTrim;
            }
            tracker.z = z;
        }
        else
        {
            for (int j = 0; j < m; ++j)
            {
                const double f = (double)weights[constantWeight ? 0 : j];
                x[j] = (1.0 - f) * x[j] + (double)shapes[j];
            }
        }
    };

    int i = 0;
    while (i < n && glide.isSmoothing())
    {
        int m = 0;
        while (m < chunk && i + m < n && glide.isSmoothing())
            weights[m++] = (float)glide.getNextValue();
        run (p + i, m, false);
        i += m;
    }
    if (i == n)
        return;

    // Settled: the glide gives its target from here on.
    const float f = (float)glide.getTargetValue();
    if constexpr (!sine)
    {
        if (f == 0.0f)
        {
            // (1 - 0) x + shape (0 x) is x itself for every finite x (the shape of +-0 is +-0); what is
            // not finite comes out as NaN, as the full sum would give.
            for (; i < n; ++i)
                if (!std::isfinite (p[i]))
                    p[i] = std::numeric_limits<double>::quiet_NaN();
            return;
        }
    }
#if defined(__SSE2__)
    if constexpr (!sine)
    {
        // The settled cubic blend in one pass, four samples at a time: the input (f x) to single
        // precision, the shape, and (1 - f) x + shape, each lane as the chunked form computes it.
        const __m128d fv = _mm_set1_pd ((double)f), dry = _mm_set1_pd (1.0 - (double)f);
        for (; i + 4 <= n; i += 4)
        {
            double* x = p + i;
            const __m128d x0 = _mm_loadu_pd (x), x1 = _mm_loadu_pd (x + 2);
            const __m128 u =
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_mul_pd (fv, x0)), _mm_cvtpd_ps (_mm_mul_pd (fv, x1)));
            const __m128 y = shape4<false> (fastmath::F4{ u }).v;
            _mm_storeu_pd (x, _mm_add_pd (_mm_mul_pd (dry, x0), _mm_cvtps_pd (y)));
            _mm_storeu_pd (x + 2, _mm_add_pd (_mm_mul_pd (dry, x1), _mm_cvtps_pd (_mm_movehl_ps (y, y))));
        }
    }
#endif
    weights[0] = f;
    for (; i < n; i += chunk)
        run (p + i, std::min (chunk, n - i), true);
}

void N_735::shapeBlock (int kind, const float* u, float* out, int n) noexcept
{
    if (kind == sine)
        shapeAll<true> (u, out, n);
    else
        shapeAll<false> (u, out, n);
}

float N_735::plainShape (int kind, float u) noexcept
{
    if (kind == sine)
        return rawSineShape (u);
    float b = juce::jlimit (-1.0f, 1.0f, u);
    for (int pass = 0; pass < 3; ++pass)
    {
        const double bd = (double)b;
        b = (float)((1.0 - bd * bd / 3.0) * (1.5 * bd));
    }
    return b * cubicOutputTrim;
}

double N_735::cubicShaper (float u, int) noexcept
{
    float b = juce::jlimit (-1.0f, 1.0f, u);
    for (int pass = 0; pass < 3; ++pass)
    {
        const double bd = (double)b;
        b = (float)((1.0 - bd * bd / 3.0) * (1.5 * bd));
    }
    return (double)(b * cubicOutputTrim);
}

float N_735::rawSineShape (float u) noexcept
{
    const float s1 = std::sin (u);
    const float s1sq = s1 * s1, s1q = s1sq * s1sq;
    const float s2 = std::sin (s1q * s1q + s1 - 0.1f);
    const float s2sq = s2 * s2;
    const float s3 = std::sin (s2sq * s2sq + s2 - 0.1f);
    return s3 * s3 + s3 - 0.1f;
}

double N_735::trackedSineOutput (float shape, int channel) noexcept
{
    double e = (double)shape;
    if (channel == 0 || channel == 1)
    {
        auto& t = trackers[channel];
        t.z = (1.0 - t.k) * e + t.k * t.z;
        e -= t.z;
    }
    return e * (double)sineOutputTrim;
}

double N_735::sineShaper (float u, int channel) noexcept
{
    return trackedSineOutput (rawSineShape (u), channel);
}
