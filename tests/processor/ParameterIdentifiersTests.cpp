#include "dsp/EngineSettings.h"
#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <set>

TEST (ParameterIdentifiers, FamilyRulesAndUniqueness)
{
    std::set<juce::String> seen;
    for (const auto& info : parameterTable)
    {
        EXPECT_TRUE (seen.insert (info.id).second) << info.id;
        EXPECT_TRUE (info.id.startsWith ("kv_z517_")) << info.id;
        EXPECT_EQ (info.id, info.id.toLowerCase()) << info.id;
        EXPECT_EQ (parameterIndex (info.id), (int)seen.size() - 1);
    }

    for (const auto* id : { &ids::analyserPanel, &ids::legacyInputTrace, &ids::legacyOutputTrace })
        EXPECT_TRUE (id->startsWith ("kv_z612_")) << *id;

    EXPECT_EQ (parameterIndex ("kv_z517_eq1stpfreq_sldr"), -1); // a control, not a parameter
    EXPECT_EQ (findParameter (ids::meterMode), nullptr);
}

TEST (ParameterIdentifiers, ComparisonIsByContent)
{
    const juce::String typed (juce::CharPointer_UTF8 ("kv_z517_lsgain_sldr"));
    ASSERT_NE (findParameter (typed), nullptr);
    EXPECT_STREQ (findParameter (typed)->displayName, "HS Gain"); // "lsgain" is the high shelf
    EXPECT_STREQ (findParameter ("kv_z517_lsfgain_sldr")->displayName, "LS Gain");
    EXPECT_STREQ (findParameter ("kv_z517_mhbstp_btn")->displayName, "HMB Step SW");
    EXPECT_EQ (ids::bands[2].type, "kv_z517_mhbtype_sldr");
    EXPECT_EQ (ids::roleSeparator, juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 ")));
    EXPECT_EQ (ids::roleSeparator.length(), 3);
}

TEST (ParameterIdentifiers, EngineSettingsHoldsEveryParameterButDumpInfo)
{
    EngineSettings settings;
    std::set<const std::atomic<float>*> slots;

    for (const auto& info : parameterTable)
    {
        const auto slot = settings.find (info.id);
        if (info.id == ids::infoDump)
        {
            EXPECT_EQ (slot.value, nullptr);
            continue;
        }
        ASSERT_NE (slot.value, nullptr) << info.id;
        EXPECT_TRUE (slots.insert (slot.value).second) << info.id << " shares a slot";
        EXPECT_EQ (settings.findValue (info.id), slot.value);
    }
    EXPECT_EQ (slots.size(), 41u);
    EXPECT_EQ (settings.find ("kv_z517_nothing").value, nullptr);

    // A copy of an identifier finds the same slot; flags follow the hand-off table.
    EXPECT_EQ (settings.find (juce::String ("kv_z517_lsgain_sldr")).value, &settings.hsGain);
    EXPECT_EQ (settings.find (ids::hsGain).dirty, &settings.hsGainDirty);
    EXPECT_EQ (settings.find (ids::bypass).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::oversampling).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::hammer).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::hpActive).dirty, settings.find (ids::hpFreq).dirty);
    EXPECT_EQ (settings.find (ids::lpActive).dirty, settings.find (ids::lpFreq).dirty);
    EXPECT_EQ (settings.find (ids::bands[3].gain).dirty, &settings.bandGainDirty[3]);
    for (const auto* id : { &ids::polarity, &ids::lbStep, &ids::tremorGain, &ids::mainOut, &ids::trimOut,
                            &ids::lsActive, &ids::hsActive, &ids::hpfPosition })
        EXPECT_EQ (settings.find (*id).dirty, nullptr) << *id;
}

TEST (ParameterIdentifiers, EngineSettingsDefaultsAndLimits)
{
    const EngineSettings s;
    EXPECT_EQ (s.bandFrequency[0].load(), 80.0f);
    EXPECT_EQ (s.bandFrequency[1].load(), 250.0f);
    EXPECT_EQ (s.bandFrequency[2].load(), 2500.0f);
    EXPECT_EQ (s.bandFrequency[3].load(), 9000.0f);
    EXPECT_EQ (s.bandType[2].load(), 1.0f);
    EXPECT_EQ (s.bandType[3].load(), 2.0f);
    EXPECT_EQ (s.lpPosition.load(), 8.0f);
    EXPECT_EQ (s.hpPostHammer.load(), 1.0f);
    EXPECT_EQ (s.hsFrequency.load(), 10000.0f);
    EXPECT_EQ (s.lsFrequency.load(), 100.0f);
    EXPECT_EQ (s.switchesDirty.load(), 0);
    EXPECT_EQ (EngineSettings::bandGainMin, -12.0f);
    EXPECT_EQ (EngineSettings::bandGainMax, 12.0f);
    EXPECT_EQ (EngineSettings::voicingMin, -100.0f);
    EXPECT_EQ (EngineSettings::voicingMax, 100.0f);
    EXPECT_TRUE (std::atomic<float>::is_always_lock_free);
}
