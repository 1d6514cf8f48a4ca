/*
 * Checks how control flags gate the sections of the chain and how frequency hunting overrides band
 * gains. The flag tests switch controls off by identifier and compare the resulting gates with an
 * all-on baseline. The hunting tests first check the mode logic alone, then run it inside a small
 * engine that stores raw and effective gains, raises dirty flags and consumes them per block. That
 * engine runs both with smoothing and with direct hand-off. Stored gains have to survive a hunt,
 * because stopping restores the bands from them.
 */
#include "dsp/ControlFlags.h"
#include "dsp/ParameterSmoother.h"
#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace
{
// What the chain asks of the flags, in one comparable value.
struct Gates
{
    // The defaults describe a chain with all flags on, so a plain Gates{} serves as the baseline
    // in the tests below.
    std::array<bool, 4> band{ true, true, true, true };
    bool lowShelf = true, highShelf = true, highPass = true, lowPass = true, inputTransformer = true,
         voicing = true, mix = true;

    // A gate added to the struct also has to be added here and in gatesOf, or a wrong value in it
    // would go unnoticed.
    bool operator== (const Gates& o) const
    {
        return band == o.band && lowShelf == o.lowShelf && highShelf == o.highShelf &&
               highPass == o.highPass && lowPass == o.lowPass && inputTransformer == o.inputTransformer &&
               voicing == o.voicing && mix == o.mix;
    }
};

// Bands go through bandMayRun, which weighs several flags per band; the other sections have one
// query each.
Gates gatesOf (const ControlFlags& f)
{
    Gates g;
    for (int b = 0; b < 4; ++b)
        g.band[(size_t)b] = f.bandMayRun (b);
    g.lowShelf = f.lowShelfFlagsOn();
    g.highShelf = f.highShelfFlagsOn();
    g.highPass = f.highPassFlagOn();
    g.lowPass = f.lowPassFlagOn();
    g.inputTransformer = f.inputTransformerFlagOn();
    g.voicing = f.voicingFlagOn();
    g.mix = f.mixFlagOn();
    return g;
}
} // namespace

TEST (ControlFlags, EveryIdentifierKeysItsOwnFlag)
{
    ControlFlags flags;
    std::set<juce::String> seen;

    for (int i = 0; i < ControlFlags::numFlags; ++i)
    {
        const auto& id = ControlFlags::identifierOf (i);
        ASSERT_TRUE (id.startsWith ("kv_z517_")) << i;
        EXPECT_EQ (ControlFlags::indexOf (id), i);
        seen.insert (id);

        // Just one flag is off during the inner loop, and it is switched on again afterwards. A
        // flag that shared its identifier or index with another would show up as a second one
        // being off.
        flags.setControlEnabled (id, 0);
        for (int j = 0; j < ControlFlags::numFlags; ++j)
            EXPECT_EQ (flags.isControlEnabled (ControlFlags::identifierOf (j)), j != i) << i << " " << j;
        flags.setControlEnabled (id, 1);
    }
    // A set drops duplicates, so the full count proves that the identifiers are distinct.
    EXPECT_EQ (seen.size(), (size_t)ControlFlags::numFlags);

    // Matched by content, not by address.
    flags.setControlEnabled (juce::String ("kv_z517_") + "eq2gain_sldr", 0);
    // The string joined at run time has its own storage but the same text as ids::lmbGain, so both
    // the lookup by identifier and the one by index must see the flag off.
    EXPECT_FALSE (flags.isControlEnabled (ids::lmbGain));
    EXPECT_FALSE (flags.isOn (ControlFlags::lmbGain));
}

TEST (ControlFlags, OtherIdentifiersAreAlwaysEnabledAndChangeNothing)
{
    ControlFlags flags;
    // The last entry has the flag prefix in capitals: matching is case-sensitive, so it counts as
    // an unknown identifier.
    for (const auto& id : { ids::bypass, ids::lbStep, ids::lbActive, ids::mainOut, ids::hpActive,
                            juce::String(), juce::String ("KV_Z517_EQ1FREQ_SLDR") })
    {
        flags.setControlEnabled (id, 0);
        EXPECT_TRUE (flags.isControlEnabled (id)) << id;
    }
    for (int i = 0; i < ControlFlags::numFlags; ++i)
        EXPECT_TRUE (flags.isOn (i)) << i;
}

TEST (ControlFlags, AnyValueButZeroIsOn)
{
    ControlFlags flags;
    // Negative values count as on too, so the test is for non-zero and not for greater than zero.
    for (const auto& [value, on] :
         { std::pair{ 0, false }, std::pair{ 1, true }, std::pair{ 7, true }, std::pair{ -1, true } })
    {
        flags.setControlEnabled (ids::voicing, value);
        EXPECT_EQ (flags.isControlEnabled (ids::voicing), on) << value;
        EXPECT_EQ (flags.voicingFlagOn(), on) << value;
    }
}

TEST (ControlFlags, SectionsRunAsTheirFlagsAllow)
{
    struct Case
    {
        std::vector<juce::String> off;
        Gates expected;
    };

    // Builds an expected result from the all-on baseline, so a row names just the gate that its
    // flags close.
    const auto with = [] (auto change)
    {
        Gates g;
        change (g);
        return g;
    };

    // Bands and shelves combine their flags in opposite ways. A band stops when its frequency,
    // step-frequency and gain flags are all off, while a shelf stops as soon as either its gain or
    // its frequency flag is off.
    const std::vector<Case> cases{
        { {}, Gates{} },
        { { ids::lmbGain }, Gates{} }, // a band runs while any of its three flags is on
        { { ids::lmbFreq, ids::lmbStepFreqKnob }, Gates{} },
        { { ids::lmbFreq, ids::lmbStepFreqKnob, ids::lmbGain }, with ([] (Gates& g) { g.band[1] = false; }) },
        { { ids::hbFreq, ids::hbStepFreqKnob, ids::hbGain }, with ([] (Gates& g) { g.band[3] = false; }) },
        { { ids::lsGain }, with ([] (Gates& g) { g.lowShelf = false; }) }, // a shelf needs both
        { { ids::lsFreq }, with ([] (Gates& g) { g.lowShelf = false; }) },
        { { ids::hsGain }, with ([] (Gates& g) { g.highShelf = false; }) },
        { { ids::hsFreq }, with ([] (Gates& g) { g.highShelf = false; }) },
        { { ids::hpFreq }, with ([] (Gates& g) { g.highPass = false; }) },
        { { ids::lpFreq }, with ([] (Gates& g) { g.lowPass = false; }) },
        { { ids::tremorGain }, with ([] (Gates& g) { g.inputTransformer = false; }) },
        { { ids::voicing }, with ([] (Gates& g) { g.voicing = false; }) },
        { { ids::mix }, with ([] (Gates& g) { g.mix = false; }) },
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        // Fresh flags per row keep one row's switches from reaching the next.
        ControlFlags flags;
        for (const auto& id : cases[c].off)
            flags.setControlEnabled (id, 0);
        EXPECT_TRUE (gatesOf (flags) == cases[c].expected) << "case " << c;

        flags.enableAll();
        EXPECT_TRUE (gatesOf (flags) == Gates{}) << "case " << c;
    }
}

//======================================================================================================
TEST (ControlFlagsHunting, ModeDecidesTheGainABandRunsWith)
{
    struct Case
    {
        int mode;
        float stored;
        std::optional<float> expected;
    };
    // The two forcing modes ignore the stored gain and normal passes it through. A mode outside
    // the three gives no value at all, which callers must take as "leave the band as it is" and
    // not as 0 dB.
    const Case cases[]{
        { FrequencyHunting::forcePlus12, -7.5f, 12.0f },
        { FrequencyHunting::forcePlus12, 12.0f, 12.0f },
        { FrequencyHunting::forceMinus12, 3.25f, -12.0f },
        { FrequencyHunting::normal, 3.25f, 3.25f },
        { FrequencyHunting::normal, -12.0f, -12.0f },
        { 3, 3.25f, std::nullopt },
        { -1, 3.25f, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FrequencyHunting::effectiveGain (c.mode, c.stored), c.expected)
            << c.mode << " " << c.stored;
}

TEST (ControlFlagsHunting, StartReappliesTheHuntedBandAndStopReappliesAll)
{
    FrequencyHunting hunting;
    // Band numbers count from 1 here. The field is 0 before the first hunt and -1 after a stop.
    EXPECT_EQ (hunting.huntedBand, 0);
    EXPECT_FALSE (hunting.isHunting());

    std::vector<int> reapplied;
    // On stop, huntedBand must already be -1 and the mode normal when the callback runs, so 0 dB
    // passes through unchanged; on start the forced -12 dB must already apply.
    const auto record = [&] (int band)
    {
        // The mode is already in place when the gain is handed over again.
        EXPECT_EQ (hunting.effectiveGain (0.0f), hunting.huntedBand == -1 ? 0.0f : -12.0f);
        reapplied.push_back (band);
    };

    hunting.start (3, FrequencyHunting::forceMinus12, record);
    // The callback gets an index from 0, so hunted band 3 arrives as 2.
    EXPECT_EQ (reapplied, (std::vector<int>{ 2 }));
    EXPECT_EQ (hunting.huntedBand, 3);
    EXPECT_TRUE (hunting.isHunting());

    reapplied.clear();
    hunting.stop (record);
    EXPECT_EQ (reapplied, (std::vector<int>{ 0, 1, 2, 3 }));
    EXPECT_EQ (hunting.huntedBand, -1);
    EXPECT_EQ (hunting.huntingMode.load(), FrequencyHunting::normal);

    // A band number outside 1..4 only sets the mode.
    reapplied.clear();
    // This call logs with its own lambda, since record expects -12 dB for a running hunt and the
    // mode here forces +12.
    hunting.start (5, FrequencyHunting::forcePlus12, [&] (int b) { reapplied.push_back (b); });
    EXPECT_TRUE (reapplied.empty());
    EXPECT_EQ (hunting.huntingMode.load(), FrequencyHunting::forcePlus12);
    EXPECT_EQ (hunting.huntedBand, 5);
}

//======================================================================================================
namespace
{
// The band-gain path of an engine, wired as the engine wires it: the hunting-aware store, the dirty
// flag, and either the smoothing slots ("main") or the direct hand-off ("iir").
class HuntingEngine
{
public:
    // Binding the smoother is what selects the smoothed path: processBlock asks isBound and has no
    // switch of its own.
    explicit HuntingEngine (bool smoothed)
    {
        if (smoothed)
            smoother.bind (settings);
        smoother.prepare (48000.0);
    }

    void parameterChanged (const juce::String& id, float value)
    {
        for (int b = 0; b < 4; ++b)
            if (id == ids::bands[(size_t)b].gain)
            {
                // The raw value is stored before the hunting mode is applied. reapplyBandGain
                // reads it back later, so it must never hold a forced gain.
                settings.bandGain[b].store (value);
                setBandGain (b, value);
            }
    }

    void setBandGain (int band, float gain)
    {
        // With an unknown mode there is no effective gain: neither the store nor the dirty flag is
        // touched, and the band keeps running with what it had.
        if (const auto effective = hunting.effectiveGain (gain))
        {
            // The value goes in before the flag is raised, so a block that sees the flag also
            // finds the new gain.
            settings.effectiveBandGain[band].store (*effective);
            settings.bandGainDirty[band].exchange (1);
        }
    }

    void startHunting (int band, int mode)
    {
        // The reapplied band takes the same path as a host change, so its stored gain passes
        // through the mode that start has just set.
        hunting.start (band, mode, [this] (int b) { reapplyBandGain (b); });
    }
    void stopHunting()
    {
        hunting.stop ([this] (int b) { reapplyBandGain (b); });
    }

    void processBlock (int n)
    {
        // The exchange reads and clears the flag in one step, so a change that arrives after it
        // stays pending for the next block.
        for (int b = 0; b < 4; ++b)
            if (settings.bandGainDirty[b].exchange (0) != 0)
            {
                if (smoother.isBound())
                    smoother.requestReapply (ParameterSmoother::lbGain + b);
                else
                    bandGainDb[(size_t)b] = settings.effectiveBandGain[b].load();
            }

        if (!smoother.isBound())
            return;

        smoother.beginBlockSmoothing();
        smoother.runSubBlocks (
            n, [] (int d) { return d; },
            [this] (int slot, float v)
            {
                if (!ParameterSmoother::isBandGainSlot (slot))
                    return;
                // The mode is applied again to the value the smoother delivers, so a gain in
                // motion is forced on every step and not just at its target. With an unknown mode
                // the steps are dropped.
                if (const auto effective = hunting.effectiveGain (v))
                {
                    bandGainDb[(size_t)(slot - ParameterSmoother::lbGain)] = *effective;
                    appliedWhileMoving.push_back (*effective);
                }
            },
            [] (int, int) {});
    }

    void settle()
    {
        // 200 blocks of 512 samples are 102400 samples, a little over 2 seconds at 48 kHz, which
        // gives the smoothed engine time to arrive.
        for (int i = 0; i < 200; ++i)
            processBlock (512);
    }

    EngineSettings settings;
    ParameterSmoother smoother;
    FrequencyHunting hunting;
    std::array<float, 4> bandGainDb{ 0.0f, 0.0f, 0.0f, 0.0f }; // what the bands run with
    std::vector<float> appliedWhileMoving;

private:
    void reapplyBandGain (int b)
    {
        // Starts from the raw gain, not the effective one; otherwise stopping a hunt would hand
        // the forced 12 dB back to the band.
        parameterChanged (ids::bands[(size_t)b].gain, settings.bandGain[b].load());
    }
};

// The parameter picks the engine: true for smoothed, false for direct.
class ControlFlagsHuntingEngine : public ::testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (ControlFlagsHuntingEngine, HuntingForcesStoredAndMovingGainsAndStoppingRestoresThem)
{
    HuntingEngine engine (GetParam());
    const std::array<float, 4> stored{ 3.0f, -4.0f, 5.0f, 6.0f };
    for (int b = 0; b < 4; ++b)
        engine.parameterChanged (ids::bands[(size_t)b].gain, stored[(size_t)b]);
    engine.settle();
    // The comparison is exact, so the smoother has to land on its targets and not just come close.
    ASSERT_EQ (engine.bandGainDb, stored);

    // Hunting band 3 with mode 1: MHB runs at -12 dB from the next block, the others are left alone.
    engine.startHunting (3, FrequencyHunting::forceMinus12);
    engine.processBlock (64);
    EXPECT_EQ (engine.bandGainDb, (std::array<float, 4>{ 3.0f, -4.0f, -12.0f, 6.0f }));

    // Mode 0, then the host automates another band: it is driven to +12 dB, every step of its motion too.
    engine.startHunting (3, FrequencyHunting::forcePlus12);
    engine.appliedWhileMoving.clear();
    // The mode acts on whichever gain is handed over while it is set, not just on the hunted band.
    // Bands 2 and 4 get no new value, so they stay at -4 and 6.
    engine.parameterChanged (ids::lbGain, -9.0f);
    engine.processBlock (64);
    EXPECT_EQ (engine.bandGainDb, (std::array<float, 4>{ 12.0f, -4.0f, 12.0f, 6.0f }));
    engine.settle();
    EXPECT_EQ (engine.bandGainDb, (std::array<float, 4>{ 12.0f, -4.0f, 12.0f, 6.0f }));
    for (auto g : engine.appliedWhileMoving)
        EXPECT_EQ (g, 12.0f);
    // The direct engine never fills the list of moving gains, so the loop above proves something
    // just for the smoothed one.
    if (GetParam())
    {
        EXPECT_GT (engine.appliedWhileMoving.size(), 10u);
    }

    // The stored gains are never touched; stopping brings every band back to its own.
    EXPECT_EQ (engine.settings.bandGain[0].load(), -9.0f);
    EXPECT_EQ (engine.settings.bandGain[2].load(), 5.0f);
    engine.stopHunting();
    engine.processBlock (64);
    // The first band comes back at -9, the value automated during the hunt, and not at the 3 it
    // had before.
    EXPECT_EQ (engine.bandGainDb, (std::array<float, 4>{ -9.0f, -4.0f, 5.0f, 6.0f }));
}

TEST_P (ControlFlagsHuntingEngine, UnknownModeAppliesNothing)
{
    HuntingEngine engine (GetParam());
    engine.parameterChanged (ids::hbGain, 4.0f);
    engine.settle();

    // Mode 3 is unknown, so both the reapply and the new -2 dB yield no effective gain. The band
    // stays at 4 while the raw store moves on.
    engine.startHunting (4, 3);
    engine.parameterChanged (ids::hbGain, -2.0f);
    engine.settle();
    EXPECT_EQ (engine.bandGainDb[3], 4.0f);
    EXPECT_EQ (engine.settings.bandGain[3].load(), -2.0f);

    // Stopping sets the normal mode and reapplies the raw gains, so the -2 dB that was held back
    // now reaches the band.
    engine.stopHunting();
    engine.settle();
    EXPECT_EQ (engine.bandGainDb[3], -2.0f);
}

INSTANTIATE_TEST_SUITE_P (EngineKinds, ControlFlagsHuntingEngine, ::testing::Values (true, false),
                          [] (const auto& param) { return param.param ? "Smoothed" : "Direct"; });
