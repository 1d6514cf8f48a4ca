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
#include <vector>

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
            // A settled glide gives the same gain at every sample: the per-sample form below with the
            // gain and the output form taken out of the loop.
            gainGlide.skip (glideStride);
            const auto b = glideOn ? gainGlide.getCurrentValue() : plainGain;
            switch (outputType)
            {
                case lowPassOut:
                    runSettled (data, filtered, n,
                                [b] (double, double, double lp, double) { return lp * b; });
                    break;
                case highPassOut:
                    runSettled (data, filtered, n,
                                [b] (double, double hp, double, double) { return hp * b; });
                    break;
                case lowShelfOut:
                    runSettled (data, filtered, n,
                                [b, q, this] (double x, double, double lp, double)
                                { return lp * b / q + x * dryGain; });
                    break;
                case highShelfOut:
                    runSettled (data, filtered, n,
                                [b, q, this] (double x, double hp, double, double)
                                { return hp * b / q + x * dryGain; });
                    break;
                case bandPassOut:
                    runSettled (data, filtered, n,
                                [b] (double, double, double, double bp) { return bp * b; });
                    break;
                default:
                {
                    const auto w = b >= 0.0 ? q : 3.0 * q;
                    runSettled (data, filtered, n,
                                [b, w, this] (double x, double, double, double bp)
                                { return bp * b / w + x * dryGain; });
                    break;
                }
            }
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

    // The filter over `channels` channels with a fixed output form out (x, hp, lp, bp); a stereo pair
    // runs in one loop so that the two recursions overlap.
    template <typename OutFn>
    void runSettled (SampleType* const* data, size_t channels, int n, OutFn&& out) noexcept
    {
        auto step = [this, &out] (SampleType& sample, SampleType& z1, SampleType& z2) noexcept
        {
            const auto x = (double)sample;
            const auto hp = (x - (g + R) * (double)z1 - (double)z2) * h;
            const auto bp = g * hp + (double)z1;
            z1 = (SampleType)(bp + g * hp);
            const auto lp = g * bp + (double)z2;
            z2 = (SampleType)(lp + g * bp);
            sample = (SampleType)out (x, hp, lp, bp);
        };
        size_t c = 0;
        if (channels >= 2)
        {
            auto l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
            auto* left = data[0];
            auto* right = data[1];
            for (int i = 0; i < n; ++i)
            {
                step (left[i], l1, l2);
                step (right[i], r1, r2);
            }
            s1[0] = l1;
            s2[0] = l2;
            s1[1] = r1;
            s2[1] = r2;
            c = 2;
        }
        for (; c < channels; ++c)
        {
            auto z1 = s1[c], z2 = s2[c];
            for (int i = 0; i < n; ++i)
                step (data[c][i], z1, z2);
            s1[c] = z1;
            s2[c] = z2;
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

    double getGlideValue() const noexcept { return gainGlide.getCurrentValue(); }
    double getGlideTarget() const noexcept { return gainGlide.getTargetValue(); }
    double getPlainGain() const noexcept { return plainGain; }
    double getG() const noexcept { return g; }
    double getR() const noexcept { return R; }
    double getH() const noexcept { return h; }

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
    double safeQ() const noexcept { return Q >= 1.0e-3 ? Q : 1.0e-3; }
};

extern template class DriftSvf<double>;
