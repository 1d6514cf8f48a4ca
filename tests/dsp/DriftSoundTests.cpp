/*
 * Runs an equaliser band under the drift model and judges the sound that comes out, either one
 * channel against the other or one band against another with the same settings. For every 16
 * samples, DrivenBand asks AnalogDrift for new values, copies them into the band's public fields
 * and then processes that slice in place. The fixture seeds the random generator and holds the
 * millisecond clock at 1000, so each test starts from the same state.
 */
#include "DriftTestSupport.h"

#include "dsp/AnalogDrift.h"
#include "dsp/EqBand.h"

#include <gtest/gtest.h>

#include <cmath>

// The drawn deviations driving a real band, as the engine does once per chain call.
namespace
{
constexpr double rate = 48000.0;
constexpr int chainCall = 16;

struct DrivenBand
{
    DrivenBand (int bandIndex, int kind, float frequency, float gainDb, bool perSide, bool steady = false)
        : index (bandIndex)
        , band (kind, "test")
        , drift (steady)
    {
        band.prepare ({ rate, 512, 2 });
        band.frequency = frequency;
        band.gainDb = gainDb;
        band.type = 2;
        band.perSide = perSide;
        band.updateBandFilters();
        drift.prepare();
        inputs.sampleRate = rate;
        inputs.numSamples = chainCall;
        // Only this band's slot is filled, with the same gain the band itself received; the other
        // bands' slots keep their defaults.
        inputs.bandGainDb[(size_t)bandIndex] = gainDb;
    }

    // The buffer length must be a multiple of 16, because each view spans a full 16 samples
    // whatever is left. The tests pass 24000, 48000 and 96000.
    void process (juce::AudioBuffer<double>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += chainCall)
        {
            const auto& d = drift.update (inputs).bands[(size_t)index];
            band.gainDrift[0] = d.gainDriftLeft;
            band.gainDrift[1] = d.gainDriftRight;
            band.driftJitter = d.driftJitter;
            band.driftPeriodMs = d.driftPeriodMs;

            // The view refers to the caller's memory from `start` on, so the band writes its
            // output straight into the buffer.
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            chainCall);
            band.process (view);
        }
    }

    int index;
    EqBand band;
    AnalogDrift drift;
    AnalogDriftInputs inputs;
};

juce::AudioBuffer<double> stereoSine (int samples, double frequency)
{
    juce::AudioBuffer<double> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto x = 0.25 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

using DriftSound = drifttest::SeededDriftTest<2024, 1000>;
} // namespace

TEST_F (DriftSound, SidesDriftApartOnlyWithDualMono)
{
    for (bool perSide : { false, true })
    {
        DrivenBand lb (0, 2, 100.0f, 9.0f, perSide);
        auto signal = stereoSine (48000, 100.0);
        lb.process (signal);

        double largestDifference = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            largestDifference =
                std::max (largestDifference, std::abs (signal.getSample (0, i) - signal.getSample (1, i)));

        // Both channels carry the same input, so without perSide the outputs must match exactly,
        // while with it even a small gap proves separate deviations.
        if (perSide)
            EXPECT_GT (largestDifference, 1.0e-5);
        else
            EXPECT_EQ (largestDifference, 0.0);
    }
}

// At the centre of a "Peak" band the level is the band gain times (1 + deviation): against the same band
// without drift, every period's level stays within the tolerance of the band's gain range, and uses it.
TEST_F (DriftSound, LevelStaysWithinTheTablesTolerance)
{
    struct Case
    {
        int index, kind;
        float frequency, gainDb;
        double tolerancePercent;
    };
    const Case cases[] = {
        { 0, 2, 100.0f, 12.0f, 0.35 },
        { 1, 2, 500.0f, -12.0f, 0.25 },
        { 3, 3, 4000.0f, 12.0f, 8.0 },
    };

    for (const auto& c : cases)
    {
        DrivenBand drifting (c.index, c.kind, c.frequency, c.gainDb, true);
        DrivenBand steady (c.index, c.kind, c.frequency, c.gainDb, true, true);

        auto a = stereoSine (96000, (double)c.frequency);
        auto b = a;
        drifting.process (a);
        steady.process (b);

        // Whole periods of the tone, after the bands' first 100 ms.
        const auto period = (int)std::lround (rate / c.frequency) * (c.frequency > 1000.0f ? 4 : 1);
        // The window is 480 samples at 100 Hz and 96 at 500 Hz; at 4000 Hz, four periods of 12
        // samples give 48.
        double lowest = 10.0, highest = 0.0;
        for (int start = 4800; start + period <= a.getNumSamples(); start += period)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto ratio = a.getRMSLevel (ch, start, period) / b.getRMSLevel (ch, start, period);
                lowest = std::min (lowest, ratio);
                highest = std::max (highest, ratio);
            }

        // For 0.35 percent the limit is 0.0035, so the highest ratio must lie between 1.00175 and
        // 1.00357 and the lowest above 0.99993. The range is one-sided: deviations raise the
        // level, and 2 percent of the limit is left as slack at either end.
        const auto limit = c.tolerancePercent / 100.0;
        EXPECT_GT (lowest, 1.0 - 0.02 * limit) << "band " << c.index;
        EXPECT_LT (highest, 1.0 + limit * 1.02) << "band " << c.index;
        EXPECT_GT (highest, 1.0 + 0.5 * limit) << "band " << c.index;
    }
}

TEST_F (DriftSound, SteadyEngineBandIsRepeatable)
{
    DrivenBand first (3, 3, 9000.0f, 12.0f, true, true);
    DrivenBand second (3, 3, 9000.0f, 12.0f, true, true);
    auto a = stereoSine (24000, 9000.0);
    auto b = a;
    first.process (a);
    drift::seedThisThread (7); // a different random sequence changes nothing
    second.process (b);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
}
