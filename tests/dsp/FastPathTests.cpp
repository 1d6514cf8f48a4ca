// The vectorised and approximated paths of the saturation stages against their plain forms, over the
// whole single-precision range: every 2^12-th bit pattern of both signs (normal, subnormal, huge), the
// signed zeros, full scale and the values that are not finite.

#include "dsp/BandSaturation.h"
#include "dsp/FastMath.h"
#include "dsp/SaturationCell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::vector<float> wholeFloatRange()
{
    std::vector<float> values;
    // A 32-bit counter would wrap before reaching 2^32 and never end the loop, hence the 64-bit
    // one. The odd step makes the lowest mantissa bits vary from value to value.
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 4093)
    {
        float v;
        const auto b = (uint32_t)bits;
        std::memcpy (&v, &b, sizeof (v));
        values.push_back (v);
    }
    const float inf = std::numeric_limits<float>::infinity();
    // The stride can step over these, so they are added by hand. They bring the list to 1,049,362
    // values, two more than a multiple of four, with -inf and NaN last.
    for (float v : { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.0e-40f, -1.0e-40f, 8192.0f, -8192.0f, 8192.5f,
                     1.5707963f, 3.1415927f, 1.0e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
        values.push_back (v);
    return values;
}

// Distance in units of the last place of `exact` (the spacing of the smallest normals below them).
double ulpsApart (float approx, float exact)
{
    // The floor at the smallest normal keeps the unit from vanishing when exact is 0. For exact =
    // 1 the unit is 2^-23, about 1.19e-7, so an error of 2.4e-7 counts as roughly 2. A NaN must be
    // dealt with before calling, as it has no distance.
    const auto magnitude = std::max (std::abs (exact), std::numeric_limits<float>::min());
    const auto ulp = std::nextafter (magnitude, std::numeric_limits<float>::infinity()) - magnitude;
    return std::abs ((double)approx - (double)exact) / (double)ulp;
}

TEST (FastPaths, SineWithinTwoUlpOfStdSin)
{
    const auto x = wholeFloatRange();
    std::vector<float> y (x.size());
    fastmath::sin (x.data(), y.data(), (int)x.size());
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto exact = std::sin (x[i]);
        // The sine of an infinity is NaN, and a NaN fails any ordered comparison, so these inputs
        // are only required to give NaN back.
        if (std::isnan (exact))
        {
            ASSERT_TRUE (std::isnan (y[i])) << x[i];
            continue;
        }
        // Zeros and subnormals come back as they went in.
        if (std::abs (x[i]) < std::numeric_limits<float>::min())
        {
            // Comparing bytes tells -0.0 from 0.0, which an ordinary equality would accept as the
            // same.
            ASSERT_EQ (0, std::memcmp (&x[i], &y[i], sizeof (float))) << x[i];
        }
        worst = std::max (worst, ulpsApart (y[i], exact));
        ASSERT_LE (ulpsApart (y[i], exact), 2.0) << "sin (" << x[i] << ")";
    }
    std::printf ("sin: worst %.2f ulp\n", worst);
}

TEST (FastPaths, SmallSineWithinFourUlpOfStdSinUpToTwo)
{
    std::vector<float> x;
    // NaN fails this comparison and the infinities exceed the limit, so the loop below needs no
    // branch for them.
    for (auto v : wholeFloatRange())
        if (std::abs (v) <= fastmath::smallSineLimit)
            x.push_back (v);
    std::vector<float> y (x.size());
    for (size_t i = 0; i + 4 <= x.size(); i += 4)
        fastmath::sinSmall4 (fastmath::F4::load (&x[i])).store (&y[i]);
    double worst = 0.0;
    // This bound stays within what whole groups of four have written. With 10 values the groups
    // fill indices 0 to 7 and the check ends at 6.
    for (size_t i = 0; i + 4 <= x.size(); ++i)
    {
        if (std::abs (x[i]) < std::numeric_limits<float>::min())
        {
            ASSERT_EQ (0, std::memcmp (&x[i], &y[i], sizeof (float))) << x[i];
        }
        worst = std::max (worst, ulpsApart (y[i], std::sin (x[i])));
        ASSERT_LE (ulpsApart (y[i], std::sin (x[i])), 4.0) << "sin (" << x[i] << ")";
    }
    std::printf ("small sin: worst %.2f ulp\n", worst);
}

// The cells' shapes are O(1) values; the bound is absolute.
TEST (FastPaths, CellShapesWithinTheirBoundOfThePlainShapes)
{
    const auto x = wholeFloatRange();
    std::vector<float> y (x.size());
    for (int kind : { (int)N_735::cubic, (int)N_735::sine })
    {
        // An odd count exercises the padded last group too.
        N_735::shapeBlock (kind, x.data(), y.data(), (int)x.size());
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto plain = N_735::plainShape (kind, x[i]);
            if (std::isnan (plain))
            {
                ASSERT_TRUE (std::isnan (y[i])) << x[i];
                continue;
            }
            if (kind == N_735::cubic)
            {
                // An absolute bound cannot see a lost sign on a zero or a tiny value, so the
                // cubic's sign is checked separately.
                ASSERT_EQ (std::signbit (plain), std::signbit (y[i])) << x[i];
            }
            worst = std::max (worst, std::abs ((double)y[i] - (double)plain));
            ASSERT_LE (std::abs ((double)y[i] - (double)plain), N_735::shapeBound (kind)) << x[i];
        }
        std::printf ("%s shape: worst %.3g\n", kind == N_735::sine ? "sine" : "cubic", worst);
    }
}
} // namespace

namespace
{
TEST (FastPaths, TanhWithinFourUlpOfStdTanh)
{
    auto x = wholeFloatRange();
    // tanh4 takes exactly four values, and the loop below would read past the end on a partial
    // group. Padding rather than dropping the tail keeps the -inf and NaN that end the list in the
    // test.
    while (x.size() % 4 != 0)
        x.push_back (0.625f);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); i += 4)
        fastmath::tanh4 (fastmath::F4::load (&x[i])).store (&y[i]);
    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto exact = std::tanh (x[i]);
        if (std::isnan (exact))
        {
            ASSERT_TRUE (std::isnan (y[i])) << x[i];
            continue;
        }
        worst = std::max (worst, ulpsApart (y[i], exact));
        ASSERT_LE (ulpsApart (y[i], exact), 4.0) << "tanh (" << x[i] << ")";
    }
    std::printf ("tanh: worst %.2f ulp\n", worst);
}
} // namespace

namespace
{
// Every float as an input sample (as double), and the amounts' extremes.
TEST (FastPaths, BandSaturationWithinItsBoundOfThePlainLaw)
{
    const auto values = wholeFloatRange();
    for (float amount : { 0.3f, 1.0f })
    {
        const std::array<float, 4> amounts{ amount, amount, amount, amount };
        // The weight is taken from the sum of the four equal amounts: 0.3 in each gives 1.2.
        const double w = bandSaturationWeight (4.0 * (double)amount);
        juce::AudioBuffer<double> buffer (1, (int)values.size());
        for (size_t i = 0; i < values.size(); ++i)
            buffer.setSample (0, (int)i, (double)values[i]);
        // The block refers to the buffer's own samples, so processing overwrites the input; the
        // check below takes x from values again.
        juce::dsp::AudioBlock<double> block (buffer);
        processBandSaturation (block, amounts);
        for (size_t i = 0; i < values.size(); ++i)
        {
            const double x = values[i];
            const double plain = x + w * (std::tanh (1.1 * (0.2 * (x * x) + x)) / 1.1 - x);
            const double y = buffer.getSample (0, (int)i);
            if (std::isnan (plain))
            {
                ASSERT_TRUE (std::isnan (y)) << x;
                continue;
            }
            // Subtracting equal infinities gives NaN, so an infinite result is compared directly
            // instead of by distance.
            if (std::isinf (plain))
            {
                ASSERT_EQ (plain, y) << x;
                continue;
            }
            // The second term allows for double rounding, which grows with x. At x = 1e30
            // neighbouring doubles are about 1.4e14 apart and the term allows 4e14, where a fixed
            // bound alone would be far too tight.
            ASSERT_NEAR (y, plain, bandSaturationBound + 4.0e-16 * std::abs (x)) << x;
        }
    }
}
} // namespace
