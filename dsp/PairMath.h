#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two-lane double-precision helpers for stages that run a stereo pair, one channel per lane (the
// transformer, the Hammer core, the clipper, the oversampler): SSE2 where the compiler targets it, two
// plain doubles elsewhere. Both forms
// perform the same operations in the same order, so they give the same results.
#if defined(__GNUC__)
#define Z517_PAIR_INLINE inline __attribute__ ((always_inline))
#else
#define Z517_PAIR_INLINE inline
#endif

namespace pairmath
{
#if defined(__SSE2__)
struct D2
{
    __m128d v;

    static D2 of (double l, double r) noexcept { return { _mm_set_pd (r, l) }; }
    static D2 broadcast (double x) noexcept { return { _mm_set1_pd (x) }; }
    static D2 load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    void storeLeft (double* p) const noexcept { _mm_storel_pd (p, v); }
    void storeRight (double* p) const noexcept { _mm_storeh_pd (p, v); }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    // [a.left, b.left] and [a.right, b.right]: two successive samples of each channel.
    static D2 lefts (D2 a, D2 b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
    static D2 rights (D2 a, D2 b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }

    friend D2 operator+ (D2 a, D2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend D2 operator- (D2 a, D2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend D2 operator* (D2 a, D2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend D2 operator/ (D2 a, D2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    static D2 abs (D2 a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
    // Lane-wise b < a ? b : a, as std::min (a, b) (NaN in a passes).
    static D2 min (D2 a, D2 b) noexcept { return { _mm_min_pd (b.v, a.v) }; }
    // Lane-wise std::clamp (a, lo, hi): a < lo ? lo : (hi < a ? hi : a).
    static D2 clamp (D2 a, D2 lo, D2 hi) noexcept
    {
        const __m128d below = _mm_cmplt_pd (a.v, lo.v), above = _mm_cmplt_pd (hi.v, a.v);
        const __m128d upper = _mm_or_pd (_mm_and_pd (above, hi.v), _mm_andnot_pd (above, a.v));
        return { _mm_or_pd (_mm_and_pd (below, lo.v), _mm_andnot_pd (below, upper)) };
    }
    // Lane-wise b < a ? x : y.
    static D2 selectGreater (D2 a, D2 b, D2 x, D2 y) noexcept
    {
        const __m128d m = _mm_cmpgt_pd (a.v, b.v);
        return { _mm_or_pd (_mm_and_pd (m, x.v), _mm_andnot_pd (m, y.v)) };
    }
    // |magnitude| with the sign of `sign`.
    static D2 withSignOf (D2 magnitude, D2 sign) noexcept
    {
        const __m128d s = _mm_and_pd (_mm_set1_pd (-0.0), sign.v);
        return { _mm_or_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), magnitude.v), s) };
    }
    // True when both lanes equal those of b (false for NaN).
    static bool equal (D2 a, D2 b) noexcept { return _mm_movemask_pd (_mm_cmpeq_pd (a.v, b.v)) == 3; }
    // True when both lanes lie in [lo, hi) (false for NaN).
    static bool within (D2 a, double lo, double hi) noexcept
    {
        const __m128d inside =
            _mm_and_pd (_mm_cmple_pd (_mm_set1_pd (lo), a.v), _mm_cmplt_pd (a.v, _mm_set1_pd (hi)));
        return _mm_movemask_pd (inside) == 3;
    }
    // True when a lane of a or of b is above `upper` or below `lower` (NaN is neither).
    static bool anyBeyond (D2 a, D2 b, double lower, double upper) noexcept
    {
        const __m128d hi = _mm_set1_pd (upper), lo = _mm_set1_pd (lower);
        const __m128d out = _mm_or_pd (_mm_or_pd (_mm_cmpgt_pd (a.v, hi), _mm_cmplt_pd (a.v, lo)),
                                       _mm_or_pd (_mm_cmpgt_pd (b.v, hi), _mm_cmplt_pd (b.v, lo)));
        return _mm_movemask_pd (out) != 0;
    }
};

struct I2
{
    __m128i v; // two int32 in the low half
    int left() const noexcept { return _mm_cvtsi128_si32 (v); }
    int right() const noexcept { return _mm_cvtsi128_si32 (_mm_shuffle_epi32 (v, 0x55)); }
};

// Nearest integer (ties to even), and truncation toward zero; the lanes must fit an int32.
Z517_PAIR_INLINE I2 roundToInt (D2 x) noexcept
{
    return { _mm_cvtpd_epi32 (x.v) };
}
Z517_PAIR_INLINE I2 truncateToInt (D2 x) noexcept
{
    return { _mm_cvttpd_epi32 (x.v) };
}
Z517_PAIR_INLINE D2 toDouble (I2 j) noexcept
{
    return { _mm_cvtepi32_pd (j.v) };
}
// 2^k for -1022 <= k <= 1023.
Z517_PAIR_INLINE D2 powerOfTwo (I2 k) noexcept
{
    const __m128i biased =
        _mm_unpacklo_epi32 (_mm_add_epi32 (k.v, _mm_set1_epi32 (1023)), _mm_setzero_si128());
    return { _mm_castsi128_pd (_mm_slli_epi64 (biased, 52)) };
}
#else
struct D2
{
    double l, r;

    static D2 of (double a, double b) noexcept { return { a, b }; }
    static D2 broadcast (double x) noexcept { return { x, x }; }
    static D2 load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept
    {
        p[0] = l;
        p[1] = r;
    }
    void storeLeft (double* p) const noexcept { *p = l; }
    void storeRight (double* p) const noexcept { *p = r; }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    static D2 lefts (D2 a, D2 b) noexcept { return { a.l, b.l }; }
    static D2 rights (D2 a, D2 b) noexcept { return { a.r, b.r }; }

    friend D2 operator+ (D2 a, D2 b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend D2 operator- (D2 a, D2 b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend D2 operator* (D2 a, D2 b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend D2 operator/ (D2 a, D2 b) noexcept { return { a.l / b.l, a.r / b.r }; }

    static D2 abs (D2 a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
    static D2 min (D2 a, D2 b) noexcept { return { b.l < a.l ? b.l : a.l, b.r < a.r ? b.r : a.r }; }
    static D2 clamp (D2 a, D2 lo, D2 hi) noexcept
    {
        auto one = [] (double x, double low, double high) { return x < low ? low : (high < x ? high : x); };
        return { one (a.l, lo.l, hi.l), one (a.r, lo.r, hi.r) };
    }
    static D2 selectGreater (D2 a, D2 b, D2 x, D2 y) noexcept
    {
        return { a.l > b.l ? x.l : y.l, a.r > b.r ? x.r : y.r };
    }
    static D2 withSignOf (D2 magnitude, D2 sign) noexcept
    {
        return { std::copysign (magnitude.l, sign.l), std::copysign (magnitude.r, sign.r) };
    }
    static bool equal (D2 a, D2 b) noexcept { return a.l == b.l && a.r == b.r; }
    static bool within (D2 a, double lo, double hi) noexcept
    {
        return lo <= a.l && a.l < hi && lo <= a.r && a.r < hi;
    }
    static bool anyBeyond (D2 a, D2 b, double lower, double upper) noexcept
    {
        auto beyond = [lower, upper] (double x) { return x > upper || x < lower; };
        return beyond (a.l) || beyond (a.r) || beyond (b.l) || beyond (b.r);
    }
};

struct I2
{
    int32_t l, r;
    int left() const noexcept { return l; }
    int right() const noexcept { return r; }
};

Z517_PAIR_INLINE I2 roundToInt (D2 x) noexcept
{
    // NaN lanes (whose results are NaN whatever the integer) take 0.
    auto one = [] (double v) { return v == v ? (int32_t)std::nearbyint (v) : 0; };
    return { one (x.l), one (x.r) };
}
Z517_PAIR_INLINE I2 truncateToInt (D2 x) noexcept
{
    return { (int32_t)x.l, (int32_t)x.r };
}
Z517_PAIR_INLINE D2 toDouble (I2 j) noexcept
{
    return { (double)j.l, (double)j.r };
}
Z517_PAIR_INLINE D2 powerOfTwo (I2 k) noexcept
{
    auto one = [] (int32_t e)
    {
        const auto bits = (uint64_t)(e + 1023) << 52;
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        return d;
    };
    return { one (k.l), one (k.r) };
}
#endif

// tanh of two lanes in double precision: (1 - e) / (1 + e) with e = exp (-2 |y|) by a reduction by ln 2
// (in two parts) and the degree-12 Taylor polynomial of exp on [-ln 2 / 2, ln 2 / 2] (truncation below
// 2e-16 relative), the magnitude held at 20 (where tanh rounds to 1). Absolute error within tanhBound of
// std::tanh over the whole double range (small arguments keep that absolute, not a relative, accuracy:
// this is for a saturation whose result is used next to O(1) values); NaN passes.
constexpr double tanhBound = 1.0e-15;

Z517_PAIR_INLINE D2 tanh2 (D2 y) noexcept
{
    const D2 a = D2::min (D2::abs (y), D2::broadcast (20.0));
    const D2 t = D2::broadcast (-2.0) * a;
    const I2 k = roundToInt (t * D2::broadcast (1.4426950408889634));
    const D2 kf = toDouble (k);
    const D2 r =
        (t - kf * D2::broadcast (0.693147180369123816490)) - kf * D2::broadcast (1.90821492927058770002e-10);

    D2 p = D2::broadcast (1.0 / 479001600.0);
    p = p * r + D2::broadcast (1.0 / 39916800.0);
    p = p * r + D2::broadcast (1.0 / 3628800.0);
    p = p * r + D2::broadcast (1.0 / 362880.0);
    p = p * r + D2::broadcast (1.0 / 40320.0);
    p = p * r + D2::broadcast (1.0 / 5040.0);
    p = p * r + D2::broadcast (1.0 / 720.0);
    p = p * r + D2::broadcast (1.0 / 120.0);
    p = p * r + D2::broadcast (1.0 / 24.0);
    p = p * r + D2::broadcast (1.0 / 6.0);
    p = p * r + D2::broadcast (0.5);
    // exp (r) = 1 + r + r^2 p (r): the small terms summed first.
    const D2 e = (D2::broadcast (1.0) + (r + (r * r) * p)) * powerOfTwo (k);
    const D2 one = D2::broadcast (1.0);
    return D2::withSignOf ((one - e) / (one + e), y);
}
} // namespace pairmath
