#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane single-precision helpers for the saturation stages: SSE2 where the compiler targets it, plain
// arrays elsewhere (arm64 builds them as they stand and may vectorise the loops). Both paths perform the
// same operations in the same order, so they give the same results.
#if defined(__GNUC__)
#define Z517_FAST_INLINE inline __attribute__ ((always_inline))
#else
#define Z517_FAST_INLINE inline
#endif

namespace fastmath
{
#if defined(__SSE2__)
struct F4
{
    __m128 v;

    static F4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    // p aligned to 16 bytes: the load can be an arithmetic instruction's operand.
    static F4 loadAligned (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static F4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend F4 operator+ (F4 a, F4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend F4 operator- (F4 a, F4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend F4 operator* (F4 a, F4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    friend F4 operator/ (F4 a, F4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    static F4 abs (F4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    // The smaller of a and b; NaN in b passes.
    static F4 min (F4 a, F4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    // |magnitude| with the sign of `sign`.
    static F4 withSignOf (F4 magnitude, F4 sign) noexcept
    {
        const __m128 s = _mm_and_ps (_mm_set1_ps (-0.0f), sign.v);
        return { _mm_or_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), magnitude.v), s) };
    }
    // Lane-wise a < b ? x : y.
    static F4 selectLess (F4 a, F4 b, F4 x, F4 y) noexcept
    {
        const __m128 m = _mm_cmplt_ps (a.v, b.v);
        return { _mm_or_ps (_mm_and_ps (m, x.v), _mm_andnot_ps (m, y.v)) };
    }

    // Lane-wise |x| <= limit ? inside : outside (NaN takes outside).
    static F4 selectWithin (F4 x, float limit, F4 inside, F4 outside) noexcept
    {
        const __m128 m = _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v), _mm_set1_ps (limit));
        return { _mm_or_ps (_mm_and_ps (m, inside.v), _mm_andnot_ps (m, outside.v)) };
    }
    // x held within [-limit, limit]; NaN becomes +limit, so the result is always a usable table position.
    static F4 holdWithin (F4 x, float limit) noexcept
    {
        // min and max return their second operand when the first is NaN.
        return { _mm_max_ps (_mm_min_ps (x.v, _mm_set1_ps (limit)), _mm_set1_ps (-limit)) };
    }

    // Lane-wise a < b ? lo : (b < a ? hi : a), the clamp of juce::jlimit (NaN passes).
    static F4 clamp (F4 a, F4 lo, F4 hi) noexcept
    {
        // min (hi, a) is hi < a ? hi : a and max (lo, m) is lo > m ? lo : m, each giving its second
        // operand for NaN: the same lanes as the two selects, signed zeros included, for lo <= hi.
        return { _mm_max_ps (lo.v, _mm_min_ps (hi.v, a.v)) };
    }
};

// Quadrant arithmetic of the sine: nearest integer of x (ties to even), odd-quadrant mask, sign flip.
struct I4
{
    __m128i v;
};

inline I4 roundToInt (F4 x) noexcept
{
    return { _mm_cvtps_epi32 (x.v) };
}
inline F4 toFloat (I4 j) noexcept
{
    return { _mm_cvtepi32_ps (j.v) };
}
// 2^k for -126 <= k <= 127.
inline F4 powerOfTwo (I4 k) noexcept
{
    return { _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k.v, _mm_set1_epi32 (127)), 23)) };
}
// Lanes with (j & 1) take c, the others s; lanes with (j & 2) are negated.
inline F4 selectQuadrant (I4 j, F4 s, F4 c) noexcept
{
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 odd = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (j.v, one), one));
    const __m128 r = _mm_or_ps (_mm_and_ps (odd, c.v), _mm_andnot_ps (odd, s.v));
    const __m128 sign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (j.v, _mm_set1_epi32 (2)), 30));
    return { _mm_xor_ps (r, sign) };
}
// Lanes with |x| below `limit` take x itself, the others y.
inline F4 keepSmall (F4 x, F4 y, float limit) noexcept
{
    const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x.v), _mm_set1_ps (limit));
    return { _mm_or_ps (_mm_and_ps (small, x.v), _mm_andnot_ps (small, y.v)) };
}
// True if any lane is not finite or has a magnitude above `limit`.
inline bool anyOutside (F4 x, float limit) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v);
    // Not (|x| <= limit): NaN compares false and is caught too.
    return _mm_movemask_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (limit))) != 0xf;
}
#else
struct F4
{
    float v[4];

    static F4 load (const float* p) noexcept
    {
        F4 r;
        std::memcpy (r.v, p, sizeof (r.v));
        return r;
    }
    static F4 loadAligned (const float* p) noexcept { return load (p); }
    static F4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    template <typename Op> static F4 map (F4 a, F4 b, Op op) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }
    friend F4 operator+ (F4 a, F4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x + y; });
    }
    friend F4 operator- (F4 a, F4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x - y; });
    }
    friend F4 operator* (F4 a, F4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x * y; });
    }

    friend F4 operator/ (F4 a, F4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x / y; });
    }
    static F4 abs (F4 a) noexcept
    {
        return map (a, a, [] (float x, float) { return std::abs (x); });
    }
    static F4 min (F4 a, F4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x < y ? x : y; });
    }
    static F4 withSignOf (F4 magnitude, F4 sign) noexcept
    {
        return map (magnitude, sign, [] (float m, float s) { return std::copysign (m, s); });
    }
    static F4 selectLess (F4 a, F4 b, F4 x, F4 y) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] < b.v[i] ? x.v[i] : y.v[i];
        return r;
    }

    static F4 selectWithin (F4 x, float limit, F4 inside, F4 outside) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = std::abs (x.v[i]) <= limit ? inside.v[i] : outside.v[i];
        return r;
    }
    static F4 holdWithin (F4 x, float limit) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
        {
            const float a = x.v[i] < limit ? x.v[i] : limit;
            r.v[i] = a > -limit ? a : -limit;
        }
        return r;
    }

    static F4 clamp (F4 a, F4 lo, F4 hi) noexcept
    {
        F4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] < lo.v[i] ? lo.v[i] : (hi.v[i] < a.v[i] ? hi.v[i] : a.v[i]);
        return r;
    }
};

struct I4
{
    int32_t v[4];
};

inline I4 roundToInt (F4 x) noexcept
{
    I4 j;
    for (int i = 0; i < 4; ++i)
        j.v[i] = (int32_t)std::nearbyint (x.v[i]);
    return j;
}
inline F4 toFloat (I4 j) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = (float)j.v[i];
    return r;
}
inline F4 powerOfTwo (I4 k) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
    {
        const auto bits = (uint32_t)(k.v[i] + 127) << 23;
        std::memcpy (&r.v[i], &bits, sizeof (float));
    }
    return r;
}
inline F4 selectQuadrant (I4 j, F4 s, F4 c) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
    {
        const auto x = (j.v[i] & 1) != 0 ? c.v[i] : s.v[i];
        r.v[i] = (j.v[i] & 2) != 0 ? -x : x;
    }
    return r;
}
inline F4 keepSmall (F4 x, F4 y, float limit) noexcept
{
    F4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::abs (x.v[i]) < limit ? x.v[i] : y.v[i];
    return r;
}
inline bool anyOutside (F4 x, float limit) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (!(std::abs (x.v[i]) <= limit))
            return true;
    return false;
}
#endif

// Lanes beyond this magnitude (and lanes that are not finite) are handed to std::sin: the three-part
// reduction by pi/2 below keeps its accuracy up to here.
constexpr float sineReductionLimit = 512.0f;

// sin of four lanes: reduction by pi/2 in three parts, then the minimax sine or cosine polynomial of
// the quadrant on [-pi/4, pi/4]. Within 2 ulp of std::sin over the whole float range (the lanes beyond
// the reduction's range are std::sin itself); +-0 and subnormal inputs come back unchanged.
Z517_FAST_INLINE F4 sin4 (F4 x) noexcept
{
    const I4 j = roundToInt (x * F4::broadcast (0.636619772367581343f));
    const F4 k = toFloat (j);
    F4 r = x - k * F4::broadcast (1.5703125f);
    r = r - k * F4::broadcast (4.837512969970703125e-4f);
    r = r - k * F4::broadcast (7.54978995489188216e-8f);
    const F4 z = r * r;

    const F4 s = r + r * z *
                         (F4::broadcast (-1.6666654611e-1f) +
                          z * (F4::broadcast (8.3321608736e-3f) + z * F4::broadcast (-1.9515295891e-4f)));
    const F4 c =
        F4::broadcast (1.0f) - z * F4::broadcast (0.5f) +
        z * z *
            (F4::broadcast (4.166664568298827e-2f) +
             z * (F4::broadcast (-1.388731625493765e-3f) + z * F4::broadcast (2.443315711809948e-5f)));
    // Below 2^-12, sin x rounds to x itself: zeros keep their sign and subnormals come back unchanged.
    F4 result = keepSmall (x, selectQuadrant (j, s, c), 2.44140625e-4f);

    if (anyOutside (x, sineReductionLimit))
    {
        float in[4], out[4];
        x.store (in);
        result.store (out);
        for (int i = 0; i < 4; ++i)
            if (!(std::abs (in[i]) <= sineReductionLimit))
                out[i] = std::sin (in[i]);
        result = F4::load (out);
    }
    return result;
}

// sin of four lanes with |x| <= 2, no reduction: x P (x^2) with P the degree-5 Chebyshev fit of
// sin (sqrt t) / sqrt t on [0, 4] (3e-10 relative), within 4 ulp of std::sin there in single precision.
// Zeros and subnormals come back unchanged.
constexpr float smallSineLimit = 2.0f;
Z517_FAST_INLINE F4 sinSmall4 (F4 x) noexcept
{
    // x plus a correction, so that small arguments come out (nearly) correctly rounded, as std::sin
    // gives them: the shapes' small-signal response rests on that. The correction by Estrin's scheme.
    const F4 z = x * x;
    const F4 z2 = z * z;
    const F4 low = F4::broadcast (-0.16666666120535478f) + z * F4::broadcast (0.008333317382428386f);
    const F4 middle = F4::broadcast (-0.00019839563529037204f) + z * F4::broadcast (2.747459913066266e-06f);
    const F4 high = F4::broadcast (-2.3192341784687825e-08f);
    return keepSmall (x, x + (x * z) * (low + z2 * (middle + z2 * high)), 2.44140625e-4f);
}

// tanh of four lanes. Below 0.625 in magnitude y + y^3 g (y^2), with g the degree-5 Chebyshev fit of
// (tanh (y) / y - 1) / y^2 (2e-9), so small arguments keep their relative accuracy; above it
// (1 - e) / (1 + e) with e = exp (-2 |y|) by a reduction by ln 2 and a degree-5 polynomial, the
// magnitude held at 9 (where tanh is 1 in single precision). Within 4 ulp of std::tanh over the whole
// float range; NaN passes.
Z517_FAST_INLINE F4 tanh4 (F4 y) noexcept
{
    const F4 a = F4::min (F4::broadcast (9.0f), F4::abs (y));

    const F4 z = y * y;
    const F4 z2 = z * z;
    const F4 g =
        (F4::broadcast (-0.3333333317214036f) + z * F4::broadcast (0.1333330355691574f)) +
        z2 * ((F4::broadcast (-0.053959259577204544f) + z * F4::broadcast (0.02176891865102821f)) +
              z2 * (F4::broadcast (-0.008343945515839153f) + z * F4::broadcast (0.002292744816178142f)));
    const F4 small = y + (y * z) * g;

    const F4 x = F4::broadcast (-2.0f) * a;
    const I4 k = roundToInt (x * F4::broadcast (1.44269504088896341f));
    const F4 kf = toFloat (k);
    const F4 r = (x - kf * F4::broadcast (0.693359375f)) - kf * F4::broadcast (-2.12194440e-4f);
    const F4 p = ((((F4::broadcast (1.9875691500e-4f) * r + F4::broadcast (1.3981999507e-3f)) * r +
                    F4::broadcast (8.3334519073e-3f)) *
                       r +
                   F4::broadcast (4.1665795894e-2f)) *
                      r +
                  F4::broadcast (1.6666665459e-1f)) *
                     r +
                 F4::broadcast (5.0000001201e-1f);
    const F4 e = ((p * (r * r) + r) + F4::broadcast (1.0f)) * powerOfTwo (k);
    const F4 large = F4::withSignOf ((F4::broadcast (1.0f) - e) / (F4::broadcast (1.0f) + e), y);

    return F4::selectLess (a, F4::broadcast (0.625f), small, large);
}

// sin of n floats (any n; a partial last group is padded).
inline void sin (const float* in, float* out, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        sin4 (F4::load (in + i)).store (out + i);
    if (i < n)
    {
        float a[4] = { 0.0f, 0.0f, 0.0f, 0.0f }, b[4];
        std::memcpy (a, in + i, sizeof (float) * (size_t)(n - i));
        sin4 (F4::load (a)).store (b);
        std::memcpy (out + i, b, sizeof (float) * (size_t)(n - i));
    }
}
} // namespace fastmath
