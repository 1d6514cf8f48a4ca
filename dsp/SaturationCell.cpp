#include "dsp/SaturationCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

template <bool sine> void N_735::processChannelWith (double* p, int n, int channel) noexcept
{
    auto& glide = glides[channel];
    // The raw sine shape is a function of its single-precision input alone (equal inputs, +0 and -0
    // included, give equal shapes), so a repeated input reuses the last one; the tracker still runs.
    float lastInput = std::numeric_limits<float>::quiet_NaN();
    float lastShape = 0.0f;

    auto blend = [&] (float f, double x) noexcept
    {
        const double g = (double)f * x;
        double y;
        if constexpr (sine)
        {
            const float u = (float)g;
            if (!(u == lastInput))
            {
                lastInput = u;
                lastShape = rawSineShape (u);
            }
            y = trackedSineOutput (lastShape, channel);
        }
        else
        {
            y = cubicShaper ((float)g, channel);
        }
        return (1.0 - (double)f) * x + y;
    };

    int i = 0;
    for (; i < n && glide.isSmoothing(); ++i)
        p[i] = blend ((float)glide.getNextValue(), p[i]);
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
    if constexpr (!sine)
    {
        // The settled cubic blend, two samples at a time where SSE2 is there: every sample gets the same
        // operations in the same order and precision as cubicShaper (the clamp as selects, NaN passing
        // as in jlimit), so the output is the same bit for bit.
        const float trim = cubicOutputTrim;
        const double dryWeight = 1.0 - (double)f;
#if defined(__SSE2__)
        const __m128d fv = _mm_set1_pd ((double)f), dryv = _mm_set1_pd (dryWeight);
        const __m128d one = _mm_set1_pd (1.0), three = _mm_set1_pd (3.0), oneAndHalf = _mm_set1_pd (1.5);
        const __m128 lo = _mm_set1_ps (-1.0f), hi = _mm_set1_ps (1.0f), trimv = _mm_set1_ps (trim);
        auto pass = [&] (__m128d d) noexcept
        {
            return _mm_cvtpd_ps (_mm_mul_pd (_mm_sub_pd (one, _mm_div_pd (_mm_mul_pd (d, d), three)),
                                             _mm_mul_pd (oneAndHalf, d)));
        };
        for (; i + 2 <= n; i += 2)
        {
            const __m128d x = _mm_loadu_pd (p + i);
            const __m128 u = _mm_cvtpd_ps (_mm_mul_pd (fv, x));
            const __m128 below = _mm_cmplt_ps (u, lo), above = _mm_cmplt_ps (hi, u);
            const __m128 upper = _mm_or_ps (_mm_and_ps (above, hi), _mm_andnot_ps (above, u));
            const __m128 b0 = _mm_or_ps (_mm_and_ps (below, lo), _mm_andnot_ps (below, upper));
            const __m128 b3 = pass (_mm_cvtps_pd (pass (_mm_cvtps_pd (pass (_mm_cvtps_pd (b0))))));
            const __m128d y = _mm_cvtps_pd (_mm_mul_ps (b3, trimv));
            _mm_storeu_pd (p + i, _mm_add_pd (_mm_mul_pd (dryv, x), y));
        }
#endif
        for (; i < n; ++i)
            p[i] = dryWeight * p[i] + cubicShaper ((float)((double)f * p[i]), channel);
        return;
    }
    else
    {
        // The settled sine blend in two passes over a chunk: the shapes first (independent of each
        // other), then the tracker and the blend with the tracker's state held locally. Each sample gets
        // the same operations in the same order as trackedSineOutput and blend.
        auto& tracker = trackers[channel];
        const double k = tracker.k;
        const double trim = (double)sineOutputTrim;
        const double dryWeight = 1.0 - (double)f;
        double z = tracker.z;
        constexpr int chunk = 64;
        float shapes[chunk];
        while (i < n)
        {
            const int m = std::min (chunk, n - i);
            double* x = p + i;
            for (int j = 0; j < m; ++j)
            {
                const float u = (float)((double)f * x[j]);
                if (!(u == lastInput))
                {
                    lastInput = u;
                    lastShape = rawSineShape (u);
                }
                shapes[j] = lastShape;
            }
            for (int j = 0; j < m; ++j)
            {
                double e = (double)shapes[j];
                z = (1.0 - k) * e + k * z;
                e -= z;
                x[j] = dryWeight * x[j] + e * trim;
            }
            i += m;
        }
        tracker.z = z;
    }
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
