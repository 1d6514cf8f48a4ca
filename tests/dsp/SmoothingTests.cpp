#include "dsp/ParameterSmoother.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using S = ParameterSmoother;

namespace
{
double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}

struct AppliedValue
{
    int slot;
    float value;
    long long at; // absolute sample index of the sub-block start
    int phase;
};

// A bound smoother driven the way the engine drives it, recording what the engine would see.
class SmoothingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (smoother.bind (settings));
        prepareAt (48000.0);
    }

    void prepareAt (double rate)
    {
        smoother.prepare (rate);
        clock = 0;
        applied.clear();
        mainOutGain.clear();
        mainOutPerSample.clear();
    }

    // One host block: block start, then the sub-block loop. `limit` stands for the engine's own ramp
    // limits.
    void runBlock (int n, std::function<int (int)> limit = {})
    {
        subBlocks.clear();
        smoother.beginBlockSmoothing();
        smoother.runSubBlocks (
            n, [&] (int d) { return limit ? limit (d) : d; },
            [&] (int slot, float v) {
                applied.push_back ({ slot, v, clock, smoother.blockPhase });
            },
            [&] (int, int count)
            {
                subBlocks.push_back (count);
                const auto valid = smoother.gainsValid (S::mainOut);
                for (int k = 0; k < count; ++k)
                {
                    mainOutGain.push_back (valid ? smoother.slot (S::mainOut).gains[(size_t)k]
                                                 : smoother.lastGain (S::mainOut));
                    mainOutPerSample.push_back (valid);
                }
                clock += count;
            });
    }

    void runUntil (long long sample, int blockSize = 512)
    {
        while (clock < sample)
            runBlock (blockSize);
    }

    std::vector<AppliedValue> appliedFor (int slot) const
    {
        std::vector<AppliedValue> r;
        for (const auto& a : applied)
            if (a.slot == slot)
                r.push_back (a);
        return r;
    }

    EngineSettings settings;
    ParameterSmoother smoother;
    long long clock = 0;
    std::vector<int> subBlocks;
    std::vector<AppliedValue> applied;
    std::vector<double> mainOutGain;
    std::vector<bool> mainOutPerSample;
};

//======================================================================================================
// The slew law, written out regime by regime (fractions of the normalised range per sample).
struct SlewReference
{
    explicit SlewReference (double rate)
        : fastest (1.0 / (0.08 * rate))
        , proportional (1.0 / (0.005 * rate))
        , slowest (1.0 / rate)
    {
    }

    // Moves `position` one sample towards `target`; true once it has landed.
    bool step (double& position, double target) const
    {
        const auto remaining = std::abs (target - position);
        if (remaining == 0.0)
            return true;

        double move;
        if (remaining * proportional > fastest)
            move = fastest; // far away: constant speed, the whole range in 80 ms
        else if (remaining * proportional < slowest)
            move = slowest; // nearly there: the whole range in 1 s, ending exactly on the target
        else
            move = remaining * proportional; // in between: 1/(5 ms) of what remains

        if (remaining <= move)
            position = target;
        else
            position += target > position ? move : -move;
        return position == target;
    }

    double fastest, proportional, slowest;
};
} // namespace

//======================================================================================================
TEST_F (SmoothingTest, MainOutStepFollowsTheSlewLawAndNotALinearRamp)
{
    settings.mainOut.store (12.0f);
    runUntil (4096);

    // Main Out's range is linear in dB: position p is -12 + 24 p dB.
    const SlewReference law (48000.0);
    double position = 0.5;
    long long landed = -1;
    for (size_t i = 0; i < mainOutGain.size(); ++i)
    {
        if (law.step (position, 1.0) && landed < 0)
            landed = (long long)i;
        const auto expected = dbToGain (-12.0 + 24.0 * position);
        ASSERT_NEAR (mainOutGain[i], expected, 2.0e-6 * expected) << "sample " << i;
    }

    // Closed forms of the three regimes: constant 24/3840 dB per sample until 1.5 dB remain...
    for (int k : { 1, 800, 1600 })
        EXPECT_NEAR (mainOutGain[(size_t)k - 1], dbToGain (-12.0 + 24.0 * (0.5 + k / 3840.0)), 1.0e-6) << k;
    const auto remainingDb = [&] (size_t i) { return 12.0 - 20.0 * std::log10 (mainOutGain[i]); };
    // ... then 1/240 of the remaining distance per sample...
    for (size_t i = 1800; i < 2200; i += 50)
        EXPECT_NEAR (remainingDb (i + 1) / remainingDb (i), 239.0 / 240.0, 1.0e-4) << i;
    // ... then a constant 24/48000 dB per sample to land exactly.
    for (size_t i = (size_t)landed - 200; i < (size_t)landed - 10; i += 20)
        EXPECT_NEAR (remainingDb (i) - remainingDb (i + 1), 24.0 / 48000.0, 2.0e-5) << i;

    const auto expectedLanding =
        0.4375 * 3840.0 + std::log (0.005 / 0.0625) / std::log (239.0 / 240.0) + 240.0;
    EXPECT_NEAR ((double)landed, expectedLanding, 3.0);
    EXPECT_EQ (mainOutGain[(size_t)landed], dbToGain (12.0));

    // Per-sample gains while it moves, none once it rests; the target is reached about 53 ms in, not on
    // a 50 ms straight line in gain.
    const auto gridAfterLanding = (size_t)(landed / 16 + 1) * 16;
    for (size_t i = 0; i < gridAfterLanding; ++i)
        ASSERT_TRUE (mainOutPerSample[i]) << i;
    EXPECT_FALSE (mainOutPerSample[gridAfterLanding]);
    double largestGap = 0.0;
    for (size_t i = 0; i < 2400; ++i)
    {
        const auto linear = 1.0 + (dbToGain (12.0) - 1.0) * (double)(i + 1) / 2400.0;
        largestGap = std::max (largestGap, std::abs (linear - mainOutGain[i]));
    }
    EXPECT_GT (largestGap, 0.2);
}

TEST_F (SmoothingTest, EachRegimeSetsTheFirstStep)
{
    // Tremor Gain's range is 0..1 and linear, so positions equal values.
    struct Case
    {
        double rate;
        float from, to;
        double firstStep;
    };
    const Case cases[]{
        { 48000.0, 0.0f, 1.0f, 1.0 / 3840.0 },           // maximum step
        { 96000.0, 0.0f, 1.0f, 1.0 / 7680.0 },           // maximum step scales with the rate
        { 44100.0, 1.0f, 0.0f, -1.0 / 3528.0 },          // downwards alike
        { 48000.0, 0.0f, 0.03f, 0.03f / 240.0 },         // proportional
        { 48000.0, 0.0f, 1.0f / 1024.0f, 1.0 / 48000.0 } // minimum step
    };

    for (const auto& c : cases)
    {
        settings.tremorGain.store (c.from);
        prepareAt (c.rate);
        settings.tremorGain.store (c.to);
        runBlock (1);
        EXPECT_NEAR (smoother.slot (S::tremorGain).current - c.from, c.firstStep, 1.0e-12)
            << c.rate << " " << c.from << " -> " << c.to;
    }

    // The minimum step lands exactly: 1/1024 of the range at 1/48000 per sample takes 47 samples.
    settings.tremorGain.store (0.0f);
    prepareAt (48000.0);
    settings.tremorGain.store (1.0f / 1024.0f);
    int samples = 0;
    do
    {
        runBlock (1);
        ++samples;
    } while (smoother.slot (S::tremorGain).current != smoother.slot (S::tremorGain).target && samples < 100);
    EXPECT_EQ (samples, 47);
    EXPECT_EQ (smoother.slotCurrentValue (S::tremorGain), 1.0f / 1024.0f);
}

TEST_F (SmoothingTest, FullRangeJumpPassesThroughTheThreeRegimesInOrder)
{
    settings.tremorGain.store (1.0f);
    std::vector<double> steps;
    double previous = 0.0;
    for (int i = 0; i < 10000 && smoother.slot (S::tremorGain).current != 1.0; ++i)
    {
        runBlock (1);
        steps.push_back (smoother.slot (S::tremorGain).current - previous);
        previous = smoother.slot (S::tremorGain).current;
    }
    ASSERT_EQ (smoother.slot (S::tremorGain).current, 1.0);

    // Maximum step until 1/16 of the range remains (3600 samples), then proportional steps that shrink by
    // 239/240 per sample until the minimum step takes over, then the minimum step.
    for (size_t i = 0; i < 3590; ++i)
        ASSERT_NEAR (steps[i], 1.0 / 3840.0, 1.0e-12) << i;
    size_t i = 3601;
    for (; steps[i + 1] > 1.0 / 48000.0 + 1.0e-12; ++i)
        ASSERT_NEAR (steps[i + 1] / steps[i], 239.0 / 240.0, 1.0e-9) << i;
    ++i;
    EXPECT_NEAR ((double)i, 3600.0 + std::log (1.0 / 12.5) / std::log (239.0 / 240.0), 3.0);
    for (; i + 1 < steps.size(); ++i)
        ASSERT_NEAR (steps[i], 1.0 / 48000.0, 1.0e-12) << i;
    EXPECT_LE (steps.back(), 1.0 / 48000.0 + 1.0e-15);
    EXPECT_EQ (smoother.slotCurrentValue (S::tremorGain), 1.0f);
}

//======================================================================================================
TEST_F (SmoothingTest, MovingValuesCutBlocksOnTheGlobalGrid)
{
    runBlock (5);
    EXPECT_EQ (subBlocks, (std::vector<int>{ 5 })); // nothing moves: one sub-block
    EXPECT_EQ (smoother.blockPhase, 5);

    settings.mix.store (50.0f);
    runBlock (100);
    EXPECT_EQ (subBlocks, (std::vector<int>{ 11, 16, 16, 16, 16, 16, 9 }));

    // Stages are re-tuned only on the grid, once per boundary.
    ASSERT_FALSE (applied.empty());
    long long previous = -1;
    for (const auto& a : applied)
    {
        EXPECT_EQ (a.phase, 0);
        EXPECT_EQ (a.at % 16, 0);
        EXPECT_GT (a.at, previous);
        previous = a.at;
    }
    EXPECT_EQ (appliedFor (S::mix).size(), 6u); // boundaries 16, 32, ..., 96

    // The engine's own limits cut further, and later sub-blocks still end on the grid.
    runBlock (7); // back to phase 0
    bool first = true;
    runBlock (40,
              [&] (int d)
              {
                  const auto r = first ? std::min (d, 5) : d;
                  first = false;
                  return r;
              });
    EXPECT_EQ (subBlocks, (std::vector<int>{ 5, 11, 16, 8 }));

    // At rest again, a block of any length is one sub-block.
    runUntil (48000);
    runBlock (4096);
    EXPECT_EQ (subBlocks, (std::vector<int>{ 4096 }));
    EXPECT_FALSE (smoother.anySlotMoving());
}

TEST_F (SmoothingTest, EmptyBlockTakesTheSnapRequestAndTheTargetsButRunsNothing)
{
    settings.mix.store (20.0f);
    ASSERT_TRUE (smoother.requestSnap());
    runBlock (0);

    EXPECT_TRUE (subBlocks.empty());
    EXPECT_EQ (smoother.snapRequest.load(), 0);
    const auto& mix = smoother.slot (S::mix);
    EXPECT_EQ (mix.raw, 20.0f);
    EXPECT_DOUBLE_EQ (mix.target, 0.2f);
    EXPECT_EQ (mix.current, mix.target); // jumped: the snap was taken
    EXPECT_EQ (mix.blendCounter, 0);
}

TEST_F (SmoothingTest, ReapplyRequestIsHonouredAtTheNextBoundary)
{
    runBlock (7);
    settings.voicing.store (40.0f);
    smoother.snapAllSlots(); // the value is already in place; only the stage must hear it again
    smoother.requestReapply (S::voicing);
    EXPECT_EQ (smoother.readSmoothedSetting (S::voicing, settings.voicing), 40.0f);

    // The boundary's sub-block was cut before the slot was applied; after it nothing moves.
    runBlock (64);
    EXPECT_EQ (subBlocks, (std::vector<int>{ 9, 16, 39 }));
    const auto v = appliedFor (S::voicing);
    ASSERT_EQ (v.size(), 1u);
    EXPECT_EQ (v[0].at, 16);
    EXPECT_EQ (v[0].value, 40.0f);
}

//======================================================================================================
TEST_F (SmoothingTest, SnapJumpsEverySlotAndBlendsLinearlyOverFiveMilliseconds)
{
    struct Case
    {
        double rate;
        int blend;
    };
    for (const auto c : { Case{ 44100.0, 220 }, Case{ 48000.0, 240 }, Case{ 96000.0, 480 } })
    {
        settings.mix.store (0.0f);
        settings.mainOut.store (0.0f);
        settings.lsFrequency.store (100.0f);
        prepareAt (c.rate);
        ASSERT_EQ (smoother.controlStep, c.blend);

        settings.mix.store (100.0f);
        settings.mainOut.store (12.0f);
        settings.lsFrequency.store (1000.0f);
        ASSERT_TRUE (smoother.requestSnap());
        EXPECT_FALSE (smoother.requestSnap()); // one request at a time
        runUntil (4 * c.blend, 64);

        for (int j = 0; j < S::numSlots; ++j)
            EXPECT_EQ (smoother.slot (j).current, smoother.slot (j).target) << j;

        // Stage values blend in their own units (Hz, percent), not along the normalised curve.
        const auto blended = [&] (double from, double to, long long t)
        { return from + (to - from) * (double)std::min<long long> (t, c.blend) / c.blend; };
        const auto mix = appliedFor (S::mix);
        ASSERT_EQ ((int)mix.size(), (c.blend + 15) / 16);
        for (const auto& a : mix)
            EXPECT_NEAR (a.value, blended (0.0, 100.0, a.at), 1.0e-4) << a.at;
        EXPECT_EQ (mix.back().value, 100.0f);
        for (const auto& a : appliedFor (S::lsFrequency))
            EXPECT_NEAR (a.value, blended (100.0, 1000.0, a.at), 1.0e-3) << a.at;

        // Main Out blends its linear gain per sample and ends exactly on the blend length.
        for (int i = 0; i < c.blend; ++i)
        {
            ASSERT_TRUE (mainOutPerSample[(size_t)i]) << i;
            ASSERT_NEAR (mainOutGain[(size_t)i], blended (1.0, dbToGain (12.0), i + 1), 1.0e-12) << i;
        }
        const auto gridAfterBlend = (size_t)((c.blend + 15) / 16) * 16;
        for (size_t i = (size_t)c.blend; i < gridAfterBlend + 32; ++i)
            ASSERT_EQ (mainOutGain[i], dbToGain (12.0)) << i;
        EXPECT_TRUE (mainOutPerSample[gridAfterBlend - 1]);
        EXPECT_FALSE (mainOutPerSample[gridAfterBlend]);
        EXPECT_EQ (smoother.lastGain (S::mainOut), dbToGain (12.0));
    }
}

TEST_F (SmoothingTest, SnapDuringASlewBlendsFromTheValueInEffect)
{
    settings.mix.store (100.0f);
    runUntil (192, 64);
    const auto before = appliedFor (S::mix);
    ASSERT_FALSE (before.empty());
    const auto inEffect = (double)before.back().value;
    ASSERT_GT (inEffect, 0.0);
    ASSERT_LT (inEffect, 100.0);

    settings.mix.store (50.0f);
    ASSERT_TRUE (smoother.requestSnap());
    applied.clear();
    runBlock (64);

    // No step at the snap: the first boundary still has the value in effect, so nothing is re-applied there.
    const auto after = appliedFor (S::mix);
    ASSERT_EQ (after.size(), 3u); // boundaries 208, 224, 240
    for (const auto& a : after)
        EXPECT_NEAR (a.value, inEffect + (50.0 - inEffect) * (double)(a.at - 192) / 240.0, 1.0e-4) << a.at;
}

//======================================================================================================
TEST_F (SmoothingTest, ReadSmoothedSettingGivesWhatTheStagesRunWith)
{
    ParameterSmoother unbound;
    settings.mix.store (30.0f);
    EXPECT_EQ (unbound.readSmoothedSetting (S::mix, settings.mix), 30.0f);

    settings.mainOut.store (6.0f);
    runUntil (512, 64);

    // Mix moves: the chain sees the value last applied on the grid, not the setting.
    const auto mix = appliedFor (S::mix);
    ASSERT_FALSE (mix.empty());
    EXPECT_EQ (smoother.readSmoothedSetting (S::mix, settings.mix), mix.back().value);
    EXPECT_LT (smoother.readSmoothedSetting (S::mix, settings.mix), 30.0f);

    // Gains: the setting read at the block start (their motion is in the gain arrays).
    EXPECT_EQ (smoother.readSmoothedSetting (S::mainOut, settings.mainOut), 6.0f);
    EXPECT_TRUE (smoother.gainsValid (S::mainOut));
    EXPECT_FALSE (smoother.gainsValid (S::trimOut)); // at rest: left to the chain's own ramp

    // A pending re-apply reads the setting.
    smoother.requestReapply (S::mix);
    EXPECT_EQ (smoother.readSmoothedSetting (S::mix, settings.mix), 30.0f);
}

TEST_F (SmoothingTest, NonFiniteSettingKeepsTheLastValueAndDoesNotMoveForEver)
{
    settings.mix.store (40.0f);
    runUntil (48000);
    settings.mix.store (std::numeric_limits<float>::quiet_NaN());
    settings.mainOut.store (std::numeric_limits<float>::infinity());
    runBlock (512);
    runBlock (512);

    EXPECT_EQ (subBlocks, (std::vector<int>{ 512 }));
    EXPECT_EQ (smoother.readSmoothedSetting (S::mix, settings.mix), 40.0f);
    EXPECT_EQ (smoother.lastGain (S::mainOut), 1.0);
}

TEST (SmoothingGains, GainArrayAndLinearRampScaleTheRightSamples)
{
    EngineSettings settings;
    ParameterSmoother smoother;
    ASSERT_TRUE (smoother.bind (settings));
    smoother.prepare (48000.0);
    settings.trimOut.store (-12.0f);
    smoother.beginBlockSmoothing();
    smoother.advanceSmoothing (16);
    ASSERT_TRUE (smoother.gainsValid (S::trimOut));

    juce::AudioBuffer<double> buffer (2, 20);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20; ++i)
            buffer.setSample (ch, i, 1.0);
    smoother.applyGainArray (buffer, S::trimOut);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), smoother.slot (S::trimOut).gains[(size_t)i]);
        EXPECT_LT (buffer.getSample (ch, 15), buffer.getSample (ch, 0));
        EXPECT_EQ (buffer.getSample (ch, 16), 1.0);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20; ++i)
            buffer.setSample (ch, i, 2.0);
    ParameterSmoother::applyLinearGainRamp (buffer, 8, 1.0, 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int k = 0; k < 8; ++k)
            EXPECT_DOUBLE_EQ (buffer.getSample (ch, k), 2.0 * (1.0 - k / 8.0));
        EXPECT_EQ (buffer.getSample (ch, 8), 2.0); // the end value belongs to the next sub-block
    }

    buffer.clear();
    ParameterSmoother::applyLinearGainRamp (buffer, 8, 0.5, 2.0);
    EXPECT_TRUE (buffer.hasBeenCleared());
}

TEST_F (SmoothingTest, ProcessingNeverAllocatesOrLocks)
{
    juce::AudioBuffer<double> audio (2, 512);
    audio.clear();
    juce::Random random (17);
    std::array<std::atomic<float>*, 6> moving{
        &settings.mainOut,     &settings.trimOut,     &settings.mix,
        &settings.bandGain[1], &settings.lsFrequency, &settings.voicing
    };
    double sink = 0.0;

    testsupport::ScopedActivityWatch watch;
    for (int block = 0; block < 400; ++block)
    {
        for (auto* s : moving)
            s->store (random.nextFloat() * 10.0f);
        if (block % 7 == 0)
            smoother.requestSnap();
        if (block % 5 == 0)
            smoother.requestReapply (S::voicing);

        const auto n = 1 + random.nextInt (512);
        smoother.beginBlockSmoothing();
        smoother.runSubBlocks (
            n, [] (int d) { return d; }, [&] (int, float v) { sink += v; },
            [&] (int offset, int count)
            {
                juce::AudioBuffer<double> view (audio.getArrayOfWritePointers(), 2, offset, count);
                if (smoother.gainsValid (S::mainOut))
                    smoother.applyGainArray (view, S::mainOut);
                else
                    ParameterSmoother::applyLinearGainRamp (view, count, 1.0, 1.0);
                sink += smoother.readSmoothedSetting (S::mix, settings.mix);
            });
    }
    const auto seen = watch.counts();
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.locks, 0);
    EXPECT_TRUE (std::isfinite (sink));
}

//======================================================================================================
// (That the slots' ranges are the real parameter tree's is checked with the processor, in
// ParameterLayoutTests.)
TEST (SmoothingRanges, BindingPointsEverySlotAtItsSetting)
{
    EngineSettings settings;
    ParameterSmoother smoother;
    EXPECT_FALSE (smoother.isBound());
    EXPECT_TRUE (smoother.bind (settings));
    EXPECT_TRUE (smoother.isBound());
    for (int j = 0; j < S::numSlots; ++j)
        EXPECT_EQ (smoother.slot (j).source, settings.findValue (S::slotIdentifier (j))) << j;
    smoother.unbind();
    EXPECT_FALSE (smoother.isBound());
    EXPECT_EQ (S::slotIdentifier (S::numSlots), juce::String());
}
