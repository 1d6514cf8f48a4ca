#pragma once

#include "dsp/DriftRandom.h"
#include "dsp/GlideTarget.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Second-order topology-preserving state-variable section with six output forms and an output gain that
// drifts at random on a timer of its own (message thread). The timer publishes deviations atomically;
// process() (audio thread) takes them at the start of a block.
template <typename SampleType> class DriftSvf : public juce::MultiTimer
{
public:
    enum OutputType
    {
        lowPassOut = 0,
        highPassOut = 1,
        lowShelfOut = 2,  // lp x gain / Q + dry
        highShelfOut = 3, // hp x gain / Q + dry
        bandPassOut = 4,
        bumpOut = 5, // bp x gain / Q' + dry, Q' = 3Q for cuts
    };

    explicit DriftSvf (const juce::String& stageName)
        : name (stageName)
    {
        s1.assign (2, SampleType (0));
        s2.assign (2, SampleType (0));
        Q = 0.7071067811865475;
        updateCoefficients();
        Q = 0.5;
        gainGlide.reset (glideSteps);
        startTimer (timerId, timerIntervalMs);
    }

    ~DriftSvf() override { stopTimer (timerId); }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        if (spec.sampleRate > 0.0)
            sampleRate = spec.sampleRate;
        const auto channels = (size_t)std::max (1, (int)spec.numChannels);
        s1.assign (channels, SampleType (0));
        s2.assign (channels, SampleType (0));
        reset();
        updateCoefficients();
    }

    void reset() noexcept
    {
        std::fill (s1.begin(), s1.end(), SampleType (0));
        std::fill (s2.begin(), s2.end(), SampleType (0));
    }

    // Call after changing cutoff, Q or the rate.
    void updateCoefficients() noexcept
    {
        double fc = cutoff >= 1.0 ? std::min (cutoff, 0.49 * sampleRate) : 1.0;
        g = std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
        R = 1.0 / safeQ();
        h = 1.0 / (R * g + 1.0 + g * g);
    }

    void process (juce::AudioBuffer<SampleType>& buffer) noexcept
    {
        const auto deviationsArrived = newDeviations.exchange (0) != 0;
        const auto baseArrived = baseChanged.exchange (0) != 0;

        if (deviationsArrived || baseArrived)
        {
            const auto base = baseGain.load();
            const auto glideTarget = (1.0 + deviation1.load()) * base;
            if (!isSameGlideTarget (glideTarget, gainGlide.getTargetValue()))
                gainGlide.setTargetValue (glideTarget);
            plainGain = (1.0 + deviation2.load()) * base;
        }

        const auto numChannels = buffer.getNumChannels();
        const auto n = buffer.getNumSamples();
        const auto filtered = std::min ((size_t)numChannels, s1.size());
        const auto glideStride = (int)std::max (1.0, sampleRate * 1.0e-5);
        const auto q = safeQ();
        const auto outputType = (type >= lowPassOut && type <= bumpOut) ? type : (int)bumpOut;
        auto* const* data = buffer.getArrayOfWritePointers();

        if (enabled && !gainGlide.isSmoothing())
        {
            // A settled glide gives the same gain at every sample: the output is then a fixed linear
            // combination of the input and the two states, and the states follow a fixed 2x2 recursion
            // (the per-sample form below, expanded), whose dependency chain is a third as long.
            gainGlide.skip (glideStride);
            const auto b = glideOn ? gainGlide.getCurrentValue() : plainGain;
            // Each output form as (scale of the filter output, weight of the input).
            double scale = b, dry = 0.0;
            const int form = outputType == lowPassOut || outputType == lowShelfOut     ? 2
                             : outputType == highPassOut || outputType == highShelfOut ? 0
                                                                                       : 1; // hp, bp, lp
            if (outputType == lowShelfOut || outputType == highShelfOut)
            {
                scale = b / q;
                dry = dryGain;
            }
            else if (outputType == bumpOut)
            {
                scale = b / (b >= 0.0 ? q : 3.0 * q);
                dry = dryGain;
            }
            runSettledLinear (data, filtered, n, form, scale, dry);
            flushStates();
            buffer.setNotClear();
            return;
        }

        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
                gainGlide.skip (glideStride);

            const auto b = glideOn ? gainGlide.getCurrentValue() : plainGain;

            if (!enabled)
                continue;

            for (size_t c = 0; c < filtered; ++c)
            {
                const auto x = (double)data[c][i];
                auto& z1 = s1[c];
                auto& z2 = s2[c];

                const auto hp = (x - (g + R) * (double)z1 - (double)z2) * h;
                const auto bp = g * hp + (double)z1;
                z1 = (SampleType)(bp + g * hp);
                const auto lp = g * bp + (double)z2;
                z2 = (SampleType)(lp + g * bp);

                double y;
                switch (outputType)
                {
                    case lowPassOut:
                        y = lp * b;
                        break;
                    case highPassOut:
                        y = hp * b;
                        break;
                    case lowShelfOut:
                        y = lp * b / q + x * dryGain;
                        break;
                    case highShelfOut:
                        y = hp * b / q + x * dryGain;
                        break;
                    case bandPassOut:
                        y = bp * b;
                        break;
                    default:
                        y = bp * b / (b >= 0.0 ? q : 3.0 * q) + x * dryGain;
                        break;
                }
                data[c][i] = (SampleType)y;
            }
        }

        flushStates();
        buffer.setNotClear();
    }

    void flushStates() noexcept
    {
        for (auto* state : { &s1, &s2 })
            for (auto& v : *state)
                if (!(v < -flushThreshold || v > flushThreshold))
                    v = SampleType (0);
    }

    // The filter over `channels` channels with a fixed output form: scale x (hp, bp or lp by `form`)
    // + dry x input. With c = g + R and k = g h:
    //   hp = h x - h c z1 - h z2,  bp = k x + (1 - k c) z1 - k z2,  lp = g bp + z2,
    //   z1' = z1 + 2 g hp,         z2' = z2 + 2 g bp,
    // so each new state is a sum of three products of (x, z1, z2). A stereo pair runs in the two lanes of
    // SSE2 registers.
    void runSettledLinear (SampleType* const* data, size_t channels, int n, int form, double scale,
                           double dry) noexcept
    {
        const double c = g + R, k = g * h;
        const double hx = h, h1 = -h * c, h2 = -h;
        const double bx = k, b1 = 1.0 - k * c, b2 = -k;
        const double lx = g * bx, l1 = g * b1, l2 = 1.0 + g * b2;
        // States: z1' = m11 z1 + m12 z2 + n1 x, z2' = m21 z1 + m22 z2 + n2 x.
        const double m11 = 1.0 + 2.0 * g * h1, m12 = 2.0 * g * h2, n1 = 2.0 * g * hx;
        const double m21 = 2.0 * g * b1, m22 = 1.0 + 2.0 * g * b2, n2 = 2.0 * g * bx;
        const double fx = form == 0 ? hx : form == 1 ? bx : lx;
        const double f1 = form == 0 ? h1 : form == 1 ? b1 : l1;
        const double f2 = form == 0 ? h2 : form == 1 ? b2 : l2;
        const double ox = scale * fx + dry, o1 = scale * f1, o2 = scale * f2;

        size_t ch = 0;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<SampleType, double>)
        {
            if (channels >= 2)
            {
                auto* left = data[0];
                auto* right = data[1];
                const auto M11 = _mm_set1_pd (m11), M12 = _mm_set1_pd (m12), N1 = _mm_set1_pd (n1);
                const auto M21 = _mm_set1_pd (m21), M22 = _mm_set1_pd (m22), N2 = _mm_set1_pd (n2);
                const auto OX = _mm_set1_pd (ox), O1 = _mm_set1_pd (o1), O2 = _mm_set1_pd (o2);
                auto z1 = _mm_set_pd (s1[1], s1[0]), z2 = _mm_set_pd (s2[1], s2[0]);
                // Two samples a step: the states two samples on are P z + Q x0 + N x1 (P = M^2, Q = M N),
                // the second output (O M) z + (O N) x0 + ox x1, which halves the dependency chain.
                const auto P11 = _mm_set1_pd (m11 * m11 + m12 * m21);
                const auto P12 = _mm_set1_pd (m11 * m12 + m12 * m22);
                const auto P21 = _mm_set1_pd (m21 * m11 + m22 * m21);
                const auto P22 = _mm_set1_pd (m21 * m12 + m22 * m22);
                const auto Q1 = _mm_set1_pd (m11 * n1 + m12 * n2), Q2 = _mm_set1_pd (m21 * n1 + m22 * n2);
                const auto R1 = _mm_set1_pd (o1 * m11 + o2 * m21), R2 = _mm_set1_pd (o1 * m12 + o2 * m22);
                const auto RN = _mm_set1_pd (o1 * n1 + o2 * n2);
                int i = 0;
                for (; i + 2 <= n; i += 2)
                {
                    const auto x0 = _mm_set_pd (right[i], left[i]);
                    const auto x1 = _mm_set_pd (right[i + 1], left[i + 1]);
                    const auto y0 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (O1, z1), _mm_mul_pd (O2, z2)),
                                                _mm_mul_pd (OX, x0));
                    const auto y1 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (R1, z1), _mm_mul_pd (R2, z2)),
                                                _mm_add_pd (_mm_mul_pd (RN, x0), _mm_mul_pd (OX, x1)));
                    const auto a = _mm_add_pd (_mm_add_pd (_mm_mul_pd (P11, z1), _mm_mul_pd (P12, z2)),
                                               _mm_add_pd (_mm_mul_pd (Q1, x0), _mm_mul_pd (N1, x1)));
                    z2 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (P21, z1), _mm_mul_pd (P22, z2)),
                                     _mm_add_pd (_mm_mul_pd (Q2, x0), _mm_mul_pd (N2, x1)));
                    z1 = a;
                    _mm_storel_pd (left + i, y0);
                    _mm_storeh_pd (right + i, y0);
                    _mm_storel_pd (left + i + 1, y1);
                    _mm_storeh_pd (right + i + 1, y1);
                }
                for (; i < n; ++i)
                {
                    const auto x = _mm_set_pd (right[i], left[i]);
                    const auto y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (O1, z1), _mm_mul_pd (O2, z2)),
                                               _mm_mul_pd (OX, x));
                    const auto a = _mm_add_pd (_mm_add_pd (_mm_mul_pd (M11, z1), _mm_mul_pd (M12, z2)),
                                               _mm_mul_pd (N1, x));
                    z2 = _mm_add_pd (_mm_add_pd (_mm_mul_pd (M21, z1), _mm_mul_pd (M22, z2)),
                                     _mm_mul_pd (N2, x));
                    z1 = a;
                    _mm_storel_pd (left + i, y);
                    _mm_storeh_pd (right + i, y);
                }
                _mm_storel_pd (&s1[0], z1);
                _mm_storeh_pd (&s1[1], z1);
                _mm_storel_pd (&s2[0], z2);
                _mm_storeh_pd (&s2[1], z2);
                ch = 2;
            }
        }
#endif
        for (; ch < channels; ++ch)
        {
            auto z1 = (double)s1[ch], z2 = (double)s2[ch];
            auto* d = data[ch];
            for (int i = 0; i < n; ++i)
            {
                const auto x = (double)d[i];
                const auto y = (o1 * z1 + o2 * z2) + ox * x;
                const auto a = (m11 * z1 + m12 * z2) + n1 * x;
                z2 = (SampleType)((m21 * z1 + m22 * z2) + n2 * x);
                z1 = (SampleType)a;
                d[i] = (SampleType)y;
            }
            s1[ch] = (SampleType)z1;
            s2[ch] = (SampleType)z2;
        }
    }

    void timerCallback (int id) override
    {
        if (id != timerId)
            return;

        elapsedMs += timerIntervalMs;
        if (forceRedraw.exchange (0) != 0 || elapsedMs >= driftPeriodMs.load())
        {
            elapsedMs = 0.0;
            const auto amount = driftAmountPercent.load();
            deviation1.store (driftRandom (amount));
            deviation2.store (driftRandom (amount));
            newDeviations.store (1);
        }
    }

    double getGlideValue() const noexcept
    {
        return gainGlide.getCurrentValue();
    }
    double getGlideTarget() const noexcept
    {
        return gainGlide.getTargetValue();
    }
    double getPlainGain() const noexcept
    {
        return plainGain;
    }
    double getG() const noexcept
    {
        return g;
    }
    double getR() const noexcept
    {
        return R;
    }
    double getH() const noexcept
    {
        return h;
    }

    static constexpr int glideSteps = 11025; // floor (0.25 x 44100), fixed
    static constexpr double flushThreshold = (double)1.0e-8f;

    const int timerId = 1;
    double g = 0.0, R = 0.0, h = 0.0;
    std::vector<SampleType> s1, s2; // per-channel state
    double sampleRate = 44100.0;
    int type = bumpOut;
    double cutoff = 1000.0; // Hz
    double Q = 0.5;
    double dryGain = 1.0;   // weight of the input in the shelf and bump forms
    double plainGain = 1.0; // (1 + deviation 2) x base gain, used while glideOn is off
    std::atomic<double> baseGain{ 1.0 };
    std::atomic<double> driftAmountPercent{ 0.0 };
    std::atomic<double> driftPeriodMs{ 10000.0 };
    std::atomic<double> deviation1{ 0.0 }, deviation2{ 0.0 };
    std::atomic<int> baseChanged{ 1 };   // raised by owners after changing baseGain
    std::atomic<int> newDeviations{ 0 }; // raised by the timer
    std::atomic<int> forceRedraw{ 0 };   // owners: redraw at the next tick
    const int timerIntervalMs = 50;
    double elapsedMs = 0.0;
    bool enabled = true; // false passes the input unchanged
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> gainGlide;
    bool glideOn = false; // use the glide's current value as the gain
    const juce::String name;

private:
    double safeQ() const noexcept
    {
        return Q >= 1.0e-3 ? Q : 1.0e-3;
    }
};

extern template class DriftSvf<double>;
