#include "dsp/PolyphaseOversampler.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// juce's snapToZero: the single-precision 1e-8.
inline void snap (double& v) noexcept
{
    if (!(v < -(double)1.0e-8f || v > (double)1.0e-8f))
        v = 0.0;
}

// One first-order allpass section of a path: out = a x + s; s = x - a out.
inline double allpass (double a, double x, double& s) noexcept
{
    const auto out = a * x + s;
    s = x - a * out;
    return out;
}
} // namespace

struct PolyphaseOversampler::Stage
{
    Stage (size_t channels, double widthUp, double stopbandUp, double widthDown, double stopbandDown)
    {
        using Design = juce::dsp::FilterDesign<double>;
        auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthUp, stopbandUp);
        auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthDown, stopbandDown);
        auto take = [] (Design::IIRPolyphaseAllpassStructure& s, std::vector<double>& into)
        {
            for (int i = 0; i < s.directPath.size(); ++i)
                into.push_back (s.directPath.getObjectPointer (i)->coefficients[0]);
            for (int i = 1; i < s.delayedPath.size(); ++i)
                into.push_back (s.delayedPath.getObjectPointer (i)->coefficients[0]);
        };
        take (up, coefficientsUp);
        take (down, coefficientsDown);
        // States interleaved by channel (section k of channel c at k * channels + c): a stereo pair's
        // two states sit side by side, as one SSE2 register holds them.
        v1Up.assign (channels * coefficientsUp.size(), 0.0);
        v1Down.assign (channels * coefficientsDown.size(), 0.0);
        delayDown.assign (channels, 0.0);
        numChannels = channels;
    }

    void initProcessing (size_t maximumInput)
    {
        buffer.setSize ((int)numChannels, (int)(maximumInput * 2), false, false, true);
    }

    void reset() noexcept
    {
        buffer.clear();
        for (auto* v : { &v1Up, &v1Down })
            std::fill (v->begin(), v->end(), 0.0);
        std::fill (delayDown.begin(), delayDown.end(), 0.0);
    }

    juce::dsp::AudioBlock<double> processed (size_t numSamples)
    {
        return juce::dsp::AudioBlock<double> (buffer).getSubBlock (0, numSamples);
    }

    template <typename Block> void up (const Block& input) noexcept
    {
        const auto* a = coefficientsUp.data();
        const auto stages = (int)coefficientsUp.size();
        const auto direct = stages - stages / 2;
        const auto n = input.getNumSamples();
        const auto channels = std::min (input.getNumChannels(), (size_t)numChannels);
        size_t ch = 0;
#if defined(__SSE2__)
        if (channels >= 2 && numChannels == 2 && stages <= maxStages)
        {
            __m128d s[maxStages];
            for (int k = 0; k < stages; ++k)
                s[k] = _mm_loadu_pd (&v1Up[(size_t)k * 2]);
            const auto* l = input.getChannelPointer (0);
            const auto* r = input.getChannelPointer (1);
            auto* outL = buffer.getWritePointer (0);
            auto* outR = buffer.getWritePointer (1);
            for (size_t i = 0; i < n; ++i)
            {
                const __m128d x = _mm_set_pd (r[i], l[i]);
                __m128d d = x;
                for (int k = 0; k < direct; ++k)
                {
                    const __m128d alpha = _mm_set1_pd (a[k]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (alpha, d), s[k]);
                    s[k] = _mm_sub_pd (d, _mm_mul_pd (alpha, out));
                    d = out;
                }
                __m128d e = x;
                for (int k = direct; k < stages; ++k)
                {
                    const __m128d alpha = _mm_set1_pd (a[k]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (alpha, e), s[k]);
                    s[k] = _mm_sub_pd (e, _mm_mul_pd (alpha, out));
                    e = out;
                }
                _mm_storel_pd (outL + (i << 1), d);
                _mm_storeh_pd (outR + (i << 1), d);
                _mm_storel_pd (outL + (i << 1) + 1, e);
                _mm_storeh_pd (outR + (i << 1) + 1, e);
            }
            for (int k = 0; k < stages; ++k)
                _mm_storeu_pd (&v1Up[(size_t)k * 2], s[k]);
            ch = 2;
        }
#endif
        for (; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer ((int)ch);
            auto* s = v1Up.data() + ch;
            const auto stride = numChannels;
            const auto* x = input.getChannelPointer (ch);
            for (size_t i = 0; i < n; ++i)
            {
                auto d = x[i];
                for (int k = 0; k < direct; ++k)
                    d = allpass (a[k], d, s[(size_t)k * stride]);
                out[i << 1] = d;
                auto e = x[i];
                for (int k = direct; k < stages; ++k)
                    e = allpass (a[k], e, s[(size_t)k * stride]);
                out[(i << 1) + 1] = e;
            }
        }
        for (auto& v : v1Up)
            snap (v);
    }

    void down (juce::dsp::AudioBlock<double>& output) noexcept
    {
        const auto* a = coefficientsDown.data();
        const auto stages = (int)coefficientsDown.size();
        const auto direct = stages - stages / 2;
        const auto n = output.getNumSamples();
        const auto channels = std::min (output.getNumChannels(), (size_t)numChannels);
        size_t ch = 0;
#if defined(__SSE2__)
        if (channels >= 2 && numChannels == 2 && stages <= maxStages)
        {
            __m128d s[maxStages];
            for (int k = 0; k < stages; ++k)
                s[k] = _mm_loadu_pd (&v1Down[(size_t)k * 2]);
            __m128d held = _mm_set_pd (delayDown[1], delayDown[0]);
            const __m128d half = _mm_set1_pd (0.5);
            const auto* inL = buffer.getReadPointer (0);
            const auto* inR = buffer.getReadPointer (1);
            auto* l = output.getChannelPointer (0);
            auto* r = output.getChannelPointer (1);
            for (size_t i = 0; i < n; ++i)
            {
                __m128d d = _mm_set_pd (inR[i << 1], inL[i << 1]);
                for (int k = 0; k < direct; ++k)
                {
                    const __m128d alpha = _mm_set1_pd (a[k]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (alpha, d), s[k]);
                    s[k] = _mm_sub_pd (d, _mm_mul_pd (alpha, out));
                    d = out;
                }
                __m128d e = _mm_set_pd (inR[(i << 1) + 1], inL[(i << 1) + 1]);
                for (int k = direct; k < stages; ++k)
                {
                    const __m128d alpha = _mm_set1_pd (a[k]);
                    const __m128d out = _mm_add_pd (_mm_mul_pd (alpha, e), s[k]);
                    s[k] = _mm_sub_pd (e, _mm_mul_pd (alpha, out));
                    e = out;
                }
                const __m128d y = _mm_mul_pd (_mm_add_pd (held, d), half);
                _mm_storel_pd (l + i, y);
                _mm_storeh_pd (r + i, y);
                held = e;
            }
            for (int k = 0; k < stages; ++k)
                _mm_storeu_pd (&v1Down[(size_t)k * 2], s[k]);
            _mm_storel_pd (&delayDown[0], held);
            _mm_storeh_pd (&delayDown[1], held);
            ch = 2;
        }
#endif
        for (; ch < channels; ++ch)
        {
            const auto* in = buffer.getReadPointer ((int)ch);
            auto* s = v1Down.data() + ch;
            const auto stride = numChannels;
            auto* y = output.getChannelPointer (ch);
            auto held = delayDown[ch];
            for (size_t i = 0; i < n; ++i)
            {
                auto d = in[i << 1];
                for (int k = 0; k < direct; ++k)
                    d = allpass (a[k], d, s[(size_t)k * stride]);
                auto e = in[(i << 1) + 1];
                for (int k = direct; k < stages; ++k)
                    e = allpass (a[k], e, s[(size_t)k * stride]);
                y[i] = (held + d) * 0.5;
                held = e;
            }
            delayDown[ch] = held;
        }
        for (auto& v : v1Down)
            snap (v);
    }

    static constexpr int maxStages = 32;
    size_t numChannels = 1;
    std::vector<double> coefficientsUp, coefficientsDown;
    std::vector<double> v1Up, v1Down;
    std::vector<double> delayDown;
    juce::AudioBuffer<double> buffer;
};

PolyphaseOversampler::PolyphaseOversampler (size_t channels, int factorIndex)
    : numChannels (std::max ((size_t)1, channels))
    , channelsBuilt (std::max ((size_t)1, channels))
{
    // The stage designs of juce's maximum-quality polyphase IIR oversampler.
    for (int n = 0; n < factorIndex; ++n)
    {
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        stages.push_back (std::make_unique<Stage> (channelsBuilt, (double)twUp,
                                                   (double)(-90.0f + 10.0f * (float)n), (double)twDown,
                                                   (double)(-75.0f + 10.0f * (float)n)));
        factor *= 2;
    }

    // The latency before compensation, as juce computes it (phase of the equivalent filters at a very low
    // frequency), taken from juce's own oversampler with the same designs.
    if (factorIndex > 0)
    {
        juce::dsp::Oversampling<double> reference (
            1, (size_t)factorIndex, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
        uncompensatedLatency = reference.getLatencyInSamples();
    }
}

PolyphaseOversampler::~PolyphaseOversampler() = default;

void PolyphaseOversampler::initProcessing (size_t maximumInput)
{
    auto samples = maximumInput;
    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= 2;
    }
    dummyBuffer.setSize ((int)channelsBuilt, (int)maximumInput, false, false, true);

    for (auto* v : { &delay.x1, &delay.x2, &delay.previous })
        v->assign (std::max (channelsBuilt, numChannels), 0.0);
    fractionalDelay = 1.0 - (uncompensatedLatency - std::floor (uncompensatedLatency));
    if (fractionalDelay == 1.0)
        fractionalDelay = 0.0;
    else if (fractionalDelay < 0.618)
        fractionalDelay += 1.0;
    delay.setDelay (fractionalDelay);

    ready = true;
    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    if (ready)
        for (auto& stage : stages)
            stage->reset();
    dummyBuffer.clear();
    delay.reset();
}

double PolyphaseOversampler::getLatencyInSamples() const noexcept
{
    return uncompensatedLatency + fractionalDelay;
}

juce::dsp::AudioBlock<double>
PolyphaseOversampler::processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept
{
    if (!ready)
        return {};
    if (stages.empty())
    {
        auto block = juce::dsp::AudioBlock<double> (dummyBuffer).getSubBlock (0, input.getNumSamples());
        block.getSubsetChannelBlock (0, std::min (input.getNumChannels(), block.getNumChannels()))
            .copyFrom (input);
        return block;
    }

    stages.front()->up (input);
    auto block = stages.front()->processed (input.getNumSamples() * 2);
    for (size_t i = 1; i < stages.size(); ++i)
    {
        stages[i]->up (block);
        block = stages[i]->processed (block.getNumSamples() * 2);
    }
    return block;
}

void PolyphaseOversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    if (!ready)
        return;
    if (stages.empty())
    {
        output.copyFrom (
            juce::dsp::AudioBlock<double> (dummyBuffer)
                .getSubsetChannelBlock (0, std::min (output.getNumChannels(), (size_t)channelsBuilt))
                .getSubBlock (0, output.getNumSamples()));
        return;
    }

    auto samples = output.getNumSamples();
    for (size_t n = 0; n + 1 < stages.size(); ++n)
        samples *= 2;
    for (size_t n = stages.size() - 1; n > 0; --n)
    {
        auto block = stages[n - 1]->processed (samples);
        stages[n]->down (block);
        samples /= 2;
    }
    stages.front()->down (output);

    if (fractionalDelay > 0.0)
        delay.process (output);
}

void PolyphaseOversampler::Thiran::setDelay (double samples) noexcept
{
    // As juce's DelayLine sets a Thiran delay: a fraction below 0.618 borrows a whole sample.
    const auto d = std::max (0.0, samples);
    whole = (int)std::floor (d);
    auto fraction = d - (double)whole;
    if (fraction < 0.618 && whole >= 1)
    {
        fraction += 1.0;
        --whole;
    }
    whole = std::min (whole, 1);
    fractional = fraction != 0.0;
    alpha = (1.0 - fraction) / (1.0 + fraction);
}

void PolyphaseOversampler::Thiran::reset() noexcept
{
    for (auto* v : { &x1, &x2, &previous })
        std::fill (v->begin(), v->end(), 0.0);
}

void PolyphaseOversampler::Thiran::process (juce::dsp::AudioBlock<double>& block) noexcept
{
    // Per sample: the input and the one before (or the two before, one whole sample further back),
    // out = older + alpha (newer - last out).
    const auto channels = std::min (block.getNumChannels(), previous.size());
    const auto n = block.getNumSamples();
    auto run = [this, n] (double* x, size_t c) noexcept
    {
        auto a1 = x1[c], a2 = x2[c], v = previous[c];
        for (size_t i = 0; i < n; ++i)
        {
            const auto in = x[i];
            const auto newer = whole == 0 ? in : a1;
            const auto older = whole == 0 ? a1 : a2;
            const auto out = fractional ? older + alpha * (newer - v) : newer;
            v = out;
            a2 = a1;
            a1 = in;
            x[i] = out;
        }
        x1[c] = a1;
        x2[c] = a2;
        previous[c] = v;
    };
    size_t c = 0;
    if (channels >= 2 && whole == 0 && fractional)
    {
        // The usual case, a stereo pair in one loop.
        auto* l = block.getChannelPointer (0);
        auto* r = block.getChannelPointer (1);
        auto l1 = x1[0], r1 = x1[1], l2 = x2[0], r2 = x2[1], lv = previous[0], rv = previous[1];
        for (size_t i = 0; i < n; ++i)
        {
            const auto inL = l[i], inR = r[i];
            lv = l1 + alpha * (inL - lv);
            rv = r1 + alpha * (inR - rv);
            l2 = l1;
            r2 = r1;
            l1 = inL;
            r1 = inR;
            l[i] = lv;
            r[i] = rv;
        }
        x2[0] = l2;
        x2[1] = r2;
        x1[0] = l1;
        x1[1] = r1;
        previous[0] = lv;
        previous[1] = rv;
        c = 2;
    }
    for (; c < channels; ++c)
        run (block.getChannelPointer (c), c);
}
