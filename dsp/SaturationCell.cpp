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
    weights[0] = f;
    for (; i < n; i += chunk)
        run (p + i, std::min (chunk, n - i), true);
}

void N_735::shapeBlock (int kind, const float* u, float* out, int n) noexcept
{
    using fastmath::F4;
    auto shape4 = [kind] (F4 x) noexcept
    {
        if (kind == sine)
        {
            const F4 s1 = fastmath::sin4 (x);
            const F4 s1sq = s1 * s1, s1q = s1sq * s1sq;
            const F4 s2 = fastmath::sin4 (s1q * s1q + s1 - F4::broadcast (0.1f));
            const F4 s2sq = s2 * s2;
            const F4 s3 = fastmath::sin4 (s2sq * s2sq + s2 - F4::broadcast (0.1f));
            return s3 * s3 + s3 - F4::broadcast (0.1f);
        }
        F4 b = F4::clamp (x, F4::broadcast (-1.0f), F4::broadcast (1.0f));
        for (int pass = 0; pass < 3; ++pass)
            b = (F4::broadcast (1.0f) - b * b * F4::broadcast (1.0f / 3.0f)) * (F4::broadcast (1.5f) * b);
        return b * F4::broadcast (cubicOutputTrim);
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
        shape4 (F4::load (u + i)).store (out + i);
    if (i < n)
    {
        float a[4] = { 0.0f, 0.0f, 0.0f, 0.0f }, b[4];
        std::copy (u + i, u + n, a);
        shape4 (F4::load (a)).store (b);
        std::copy (b, b + (n - i), out + i);
    }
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
