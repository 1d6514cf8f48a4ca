/*
 * Tests the engine's control side without a plugin around it: how a parameter change becomes a
 * stored setting plus a dirty flag, and how prepare takes those flags. Each test builds a
 * SampleRateContext and passes its address to one or two SubProcessor objects named "main" or
 * "iir", the first reporting latency and the second reporting none. Flags stay raised until
 * something consumes them, so tests clear them before the change they want to observe. The last
 * test covers the context alone, including the clients it notifies.
 */
#include "dsp/SampleRateContext.h"
#include "dsp/SubProcessor.h"
#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
bool flagRaised (EngineSettings::Flag& f)
{
    // Only reads the flag, so a check does not consume it and can be repeated.
    return f.load() != 0;
}

void clearFlags (EngineSettings& s)
{
    // Lowers the per-band flags of the four bands, then the ones that belong to the whole engine.
    // A new flag has to be added here, or a value left by an earlier change could satisfy a later
    // check.
    for (int b = 0; b < 4; ++b)
        for (auto* f :
             { &s.bandSwitchDirty[b], &s.bandFrequencyDirty[b], &s.bandGainDirty[b], &s.bandTypeDirty[b] })
            f->store (0);
    for (auto* f :
         { &s.dualMonoDirty, &s.voicingDirty, &s.highPassDirty, &s.lowPassDirty, &s.lsFrequencyDirty,
           &s.lsGainDirty, &s.hsFrequencyDirty, &s.hsGainDirty, &s.mixDirty, &s.switchesDirty })
        f->store (0);
}
} // namespace

TEST (SpineEngine, ConstructionEstimatesLatencyOnlyForTheAudioEngine)
{
    // The engines keep working with this context through its address, so it is declared first and
    // destroyed last.
    SampleRateContext context;
    SubProcessor main (&context, "main"), iir (&context, "iir");
    // Three stages of 6 samples make 18, reported before any prepare and even though oversampling
    // is off.
    EXPECT_EQ (main.getLatencySamples(), 3 * SubProcessor::oversamplerLatency (2));
    EXPECT_EQ (SubProcessor::oversamplerLatency (2), 6);
    EXPECT_EQ (SubProcessor::oversamplerLatency (1), 4);
    EXPECT_EQ (iir.getLatencySamples(), 0);
    EXPECT_EQ (main.getOversamplingIndex(), 0) << "oversampling is off by default";

    for (auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        iir.prepare ({ rate, 256, 1 });
        EXPECT_EQ (iir.getLatencySamples(), 0);
    }

    // These rates sit on the edges of the ranges: index 2 ends just below 88.2 kHz, index 1
    // includes both 88.2 and 96 kHz, and index 0 starts above that.
    EXPECT_EQ (SubProcessor::factorIndexForRate (88199.0), 2);
    EXPECT_EQ (SubProcessor::factorIndexForRate (88200.0), 1);
    EXPECT_EQ (SubProcessor::factorIndexForRate (96000.0), 1);
    EXPECT_EQ (SubProcessor::factorIndexForRate (96001.0), 0);
}

TEST (SpineEngine, HandOffStoresAndRaisesTheRightFlag)
{
    SampleRateContext context;
    SubProcessor e (&context, "main");
    auto& s = e.settings;

    // One row per parameter: the value sent, the setting that must receive it and the flag that
    // must go up. A null flag means that the row checks the stored value alone.
    struct Case
    {
        const juce::String& id;
        float value;
        std::atomic<float>* setting;
        EngineSettings::Flag* flag;
    };
    const Case cases[] = {
        { ids::bypass, 1.0f, &s.bypass, &s.switchesDirty },
        { ids::polarity, 1.0f, &s.polarity, nullptr },
        { ids::oversampling, 1.0f, &s.oversampling, &s.switchesDirty },
        { ids::hammer, 1.0f, &s.hammer, &s.switchesDirty },
        { ids::lmbActive, 0.0f, &s.bandActive[1], &s.bandSwitchDirty[1] },
        { ids::hbFreq, 12000.0f, &s.bandFrequency[3], &s.bandFrequencyDirty[3] },
        { ids::hmbType, 2.0f, &s.bandType[2], &s.bandTypeDirty[2] },
        { ids::voicing, -30.0f, &s.voicing, &s.voicingDirty },
        { ids::hpActive, 0.0f, &s.hpActive, &s.highPassDirty },
        { ids::hpFreq, 4.0f, &s.hpPosition, &s.highPassDirty },
        { ids::lpActive, 0.0f, &s.lpActive, &s.lowPassDirty },
        { ids::lpFreq, 2.0f, &s.lpPosition, &s.lowPassDirty },
        { ids::tremorGain, 0.5f, &s.tremorGain, nullptr },
        { ids::mainOut, -3.0f, &s.mainOut, nullptr },
        { ids::trimOut, 2.0f, &s.trimOut, nullptr },
        { ids::lsActive, 0.0f, &s.lsActive, nullptr },
        { ids::lsFreq, 300.0f, &s.lsFrequency, &s.lsFrequencyDirty },
        { ids::lsGain, 0.5f, &s.lsGain, &s.lsGainDirty },
        { ids::hsActive, 0.0f, &s.hsActive, nullptr },
        { ids::hsFreq, 8000.0f, &s.hsFrequency, &s.hsFrequencyDirty },
        { ids::hsGain, -0.25f, &s.hsGain, &s.hsGainDirty },
        { ids::mix, 50.0f, &s.mix, &s.mixDirty },
        { ids::dualMono, 1.0f, &s.dualMono, &s.dualMonoDirty },
        { ids::hpfPosition, 0.0f, &s.hpPostHammer, nullptr },
    };
    for (const auto& c : cases)
    {
        // Several rows share a flag, such as hpActive and hpFreq, so without this a flag from the
        // previous row would pass for the current one.
        clearFlags (s);
        e.parameterChanged (c.id, c.value);
        EXPECT_EQ (c.setting->load(), c.value) << c.id;
        if (c.flag != nullptr)
            EXPECT_TRUE (flagRaised (*c.flag)) << c.id;
    }

    // "Dump Info" and unknown identifiers change nothing.
    clearFlags (s);
    e.parameterChanged (ids::infoDump, 1.0f);
    e.parameterChanged ("kv_z517_nothing", 1.0f);
    EXPECT_FALSE (flagRaised (s.switchesDirty));
}

TEST (SpineEngine, StepSwitchResendsTheBandFrequency)
{
    SampleRateContext context;
    SubProcessor e (&context, "main");
    auto& s = e.settings;
    // The frequency goes in first and its flag is cleared, so the flag seen below can only come
    // from the step switch. The stored 81.457 must stay as it was; the switch only marks it to be
    // sent again.
    e.parameterChanged (ids::lbFreq, 81.457f);
    clearFlags (s);
    e.parameterChanged (ids::lbStep, 0.0f);
    EXPECT_EQ (s.bandStep[0].load(), 0.0f);
    EXPECT_TRUE (flagRaised (s.bandFrequencyDirty[0]));
    EXPECT_FLOAT_EQ (s.bandFrequency[0].load(), 81.457f);
    EXPECT_FALSE (flagRaised (s.bandFrequencyDirty[1]));
}

TEST (SpineEngine, BandGainStoreFollowsTheHuntingMode)
{
    SampleRateContext context;
    SubProcessor e (&context, "main");
    auto& s = e.settings;

    struct Case
    {
        int mode;
        float stored;
        float effective;
    };
    for (auto c : { Case{ SubProcessor::huntForcePlus12, -5.0f, 12.0f },
                    Case{ SubProcessor::huntForceMinus12, 7.0f, -12.0f },
                    Case{ SubProcessor::huntNormal, 3.5f, 3.5f } })
    {
        // The stored gain keeps the user's value in each mode, while the effective gain is what
        // hunting may override: storing -5 in the first mode leaves -5 in bandGain and 12 in
        // effectiveBandGain.
        e.hunting.huntingMode.store (c.mode);
        for (int b = 0; b < 4; ++b)
        {
            clearFlags (s);
            e.parameterChanged (ids::bands[(size_t)b].gain, c.stored);
            EXPECT_EQ (s.bandGain[b].load(), c.stored);
            EXPECT_EQ (s.effectiveBandGain[b].load(), c.effective) << "mode " << c.mode << " band " << b;
            EXPECT_TRUE (flagRaised (s.bandGainDirty[b]));
        }
    }

    // An unknown mode stores the setting but lets nothing through.
    e.hunting.huntingMode.store (7);
    clearFlags (s);
    e.parameterChanged (ids::lbGain, 1.0f);
    // The 3.5 is left over from the last round of the loop. The stored gain of this band is now
    // 1.0, a difference the checks below depend on.
    EXPECT_EQ (s.effectiveBandGain[0].load(), 3.5f);
    EXPECT_FALSE (flagRaised (s.bandGainDirty[0]));

    // Hunting forces at once and stopping restores every band from its stored gain.
    e.hunting.huntingMode.store (SubProcessor::huntNormal);
    // Bands are numbered from 1 in this call, so 3 means index 2. Band 0 stays at 3.5 although its
    // stored gain is 1.0, which shows that it was not applied again.
    e.startFrequencyHunting (3, SubProcessor::huntForceMinus12);
    EXPECT_EQ (s.effectiveBandGain[2].load(), -12.0f);
    EXPECT_EQ (s.effectiveBandGain[0].load(), 3.5f) << "only the hunted band is re-applied";
    // There are only four bands, so 5 matches none, but the mode is still taken over.
    e.startFrequencyHunting (5, SubProcessor::huntForcePlus12);
    EXPECT_EQ (e.hunting.huntingMode.load(), SubProcessor::huntForcePlus12);
    // Stopping brings band 0 to its stored 1.0 and band 2 back to 3.5, and marks that no band is
    // hunted with -1.
    e.stopFrequencyHunting();
    EXPECT_EQ (e.hunting.huntedBand, -1);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (s.effectiveBandGain[b].load(), s.bandGain[b].load());
}

TEST (SpineEngine, PrepareConsumesFlagsRaisedBeforeIt)
{
    SampleRateContext context;
    SubProcessor e (&context, "main");
    // These changes arrive before the engine is prepared. Prepare has to apply them itself and
    // lower their flags, so the oversampling index is already 2 without a block having run.
    e.parameterChanged (ids::oversampling, 1.0f);
    e.parameterChanged (ids::mix, 25.0f);
    e.parameterChanged (ids::voicing, 10.0f);
    e.prepare ({ 48000.0, 256, 2 });
    EXPECT_FALSE (flagRaised (e.settings.switchesDirty));
    EXPECT_FALSE (flagRaised (e.settings.mixDirty));
    EXPECT_FALSE (flagRaised (e.settings.voicingDirty));
    EXPECT_EQ (e.getOversamplingIndex(), 2);
    EXPECT_TRUE (e.isPrepared());

    // A re-prepare at a rate with 2x oversampling moves both the factor and the latency.
    e.prepare ({ 96000.0, 256, 2 });
    EXPECT_EQ (e.getOversamplingIndex(), 1);
    // Three stages of 4 samples at the 2x factor.
    EXPECT_EQ (e.getLatencySamples(), 12);
}

TEST (SpineEngine, ControlFlagsByIdentifier)
{
    SampleRateContext context;
    SubProcessor e (&context, "iir");
    const juce::String* flagged[] = { &ids::lbFreq,         &ids::lbStepFreqKnob, &ids::hbGain,  &ids::lsFreq,
                                      &ids::lsGain,         &ids::hsFreq,         &ids::hsGain,  &ids::hpFreq,
                                      &ids::lpFreq,         &ids::tremorGain,     &ids::voicing, &ids::mix,
                                      &ids::hmbStepFreqKnob };
    for (auto* id : flagged)
    {
        // Controls start enabled, and each one is switched off and on again so that it leaves no
        // trace for the next.
        EXPECT_TRUE (e.isControlEnabled (*id));
        e.setControlEnabled (*id, false);
        EXPECT_FALSE (e.isControlEnabled (*id)) << *id;
        e.setControlEnabled (*id, true);
        EXPECT_TRUE (e.isControlEnabled (*id));
    }
    // Bypass has no such flag: the request to disable it is ignored and it still reads as enabled.
    e.setControlEnabled (ids::bypass, false);
    EXPECT_TRUE (e.isControlEnabled (ids::bypass));
}

TEST (SpineEngine, CurveEngineTakesLongBuffersWhole)
{
    SampleRateContext context;
    SubProcessor iir (&context, "iir");
    // Prepared for 64 samples but given 8192 in one call, which the engine must accept whole.
    iir.prepare ({ 48000.0, 64, 1 });
    juce::AudioBuffer<double> impulse (1, 8192);
    // The saturation cells glide to their amounts over 50 ms after a prepare: measure once they have.
    impulse.clear();
    // This silent pass lasts about 171 ms at 48 kHz, well past the 50 ms glide. The buffer is
    // cleared afterwards because processing writes into it.
    iir.processBlock (impulse);
    impulse.clear();
    impulse.setSample (0, 0, 1.0);
    iir.processBlock (impulse);
    EXPECT_NEAR (impulse.getSample (0, 0), 1.0, 0.05) << "no latency in the curve engine";
    for (int i = 0; i < 8192; ++i)
        ASSERT_TRUE (std::isfinite (impulse.getSample (0, i)));
}

//======================================================================================================
TEST (SpineSampleRateContext, IgnoresBadRatesAndNotifiesOncePerChange)
{
    // Counts notifications and keeps the rates of the latest one. It is declared before the
    // context, which holds a plain pointer to it, and so outlives it.
    struct Client : stk::DSPClient
    {
        void sampleRateChanged (double newRate, double oldRate) override
        {
            ++calls;
            lastNew = newRate;
            lastOld = oldRate;
        }
        int calls = 0;
        double lastNew = 0, lastOld = 0;
    } client;

    SampleRateContext context;
    EXPECT_EQ (context.rate, 44100.0);
    EXPECT_EQ (context.divisor, 1);
    context.clients.push_back (&client);

    for (auto bad : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
        context.setSampleRate (bad);
    EXPECT_EQ (context.rate, 44100.0);
    EXPECT_EQ (client.calls, 0);

    context.setSampleRate (96000.0);
    // Setting the same rate again must not reach the client, so the count stays at 1 and the old
    // rate is still 44100.
    context.setSampleRate (96000.0);
    EXPECT_EQ (client.calls, 1);
    EXPECT_EQ (client.lastNew, 96000.0);
    EXPECT_EQ (client.lastOld, 44100.0);

    // The effective rate is the rate over the divisor: 96000 / 4 = 24000.
    context.divisor = 4;
    EXPECT_EQ (context.effectiveRate(), 24000.0);
    context.resetDivisor();
    EXPECT_EQ (context.divisor, 1);
}
