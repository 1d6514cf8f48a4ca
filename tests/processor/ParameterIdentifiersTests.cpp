/*
 * Pins the identifier strings, their order in parameterTable, and the way EngineSettings maps an
 * identifier to a value slot and a dirty flag. Lookups run by text: parameterIndex and
 * findParameter search the table, while EngineSettings::find returns a pair of pointers, value and
 * dirty, either of which may be null. The expected strings are spelled out here, so changing a
 * constant or moving a table row makes a test fail. The default values checked here matter beyond
 * the engine, because the parameter layout takes its own defaults from the same settings.
 */
#include "dsp/EngineSettings.h"
#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

TEST (ParameterIdentifiers, FamilyRulesAndUniqueness)
{
    std::set<juce::String> seen;
    for (const auto& info : parameterTable)
    {
        // insert reports false in second when the text is already in the set, which is how a
        // duplicate identifier shows up.
        EXPECT_TRUE (seen.insert (info.id).second) << info.id;
        EXPECT_TRUE (info.id.startsWith ("kv_z517_")) << info.id;
        EXPECT_EQ (info.id, info.id.toLowerCase()) << info.id;
        // The number of distinct identifiers so far, less one, is the index of the current row.
        // This holds while there are no duplicates; one duplicate makes the check fail for the
        // rows after it as well.
        EXPECT_EQ (parameterIndex (info.id), (int)seen.size() - 1);
    }

    // These three keys use a different prefix from the parameters, so code that filters by the
    // parameter prefix will not pick them up.
    for (const auto* id : { &ids::analyserPanel, &ids::legacyInputTrace, &ids::legacyOutputTrace })
        EXPECT_TRUE (id->startsWith ("kv_z612_")) << *id;

    EXPECT_EQ (parameterIndex ("kv_z517_eq1stpfreq_sldr"), -1); // a control, not a parameter
    // This key does begin with the parameter prefix. The prefix alone therefore does not make a
    // parameter; the table decides.
    EXPECT_EQ (findParameter (ids::meterMode), nullptr);
}

TEST (ParameterIdentifiers, ComparisonIsByContent)
{
    // A string built here has its own storage, so a lookup that compared addresses instead of
    // characters would miss it.
    const juce::String typed (juce::CharPointer_UTF8 ("kv_z517_lsgain_sldr"));
    ASSERT_NE (findParameter (typed), nullptr);
    EXPECT_STREQ (findParameter (typed)->displayName, "HS Gain"); // "lsgain" is the high shelf
    EXPECT_STREQ (findParameter ("kv_z517_lsfgain_sldr")->displayName, "LS Gain");
    // The text says "mhb" where the display name says HMB. The spelling is part of the stored key,
    // so it must not be tidied up.
    EXPECT_STREQ (findParameter ("kv_z517_mhbstp_btn")->displayName, "HMB Step SW");
    EXPECT_EQ (ids::bands[2].type, "kv_z517_mhbtype_sldr");
    EXPECT_EQ (ids::roleSeparator, juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 ")));
    // length counts characters, not bytes: the three escaped bytes form one character between two
    // spaces, so five bytes make a length of 3.
    EXPECT_EQ (ids::roleSeparator.length(), 3);
}

// The set collects the address of each slot, so two identifiers wired to the same value are
// caught. With infoDump left out, 42 parameters give 41 slots.
TEST (ParameterIdentifiers, EngineSettingsHoldsEveryParameterButDumpInfo)
{
    EngineSettings settings;
    std::set<const std::atomic<float>*> slots;

    for (const auto& info : parameterTable)
    {
        const auto slot = settings.find (info.id);
        // This one has no value in the engine. It must be skipped before the ASSERT below, which
        // would end the whole test.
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
    // Several switches raise one shared flag, while a high shelf gain or a band gain has a flag of
    // its own. A filter's on/off switch shares the flag of its frequency.
    EXPECT_EQ (settings.find (ids::bypass).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::oversampling).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::hammer).dirty, &settings.switchesDirty);
    EXPECT_EQ (settings.find (ids::hpActive).dirty, settings.find (ids::hpFreq).dirty);
    EXPECT_EQ (settings.find (ids::lpActive).dirty, settings.find (ids::lpFreq).dirty);
    EXPECT_EQ (settings.find (ids::bands[3].gain).dirty, &settings.bandGainDirty[3]);
    // The loop above has shown that these have a value slot; what they lack is a flag. Code that
    // raises the flag after a write must therefore allow for a null dirty pointer.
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
    // Position 8 is the top of the low-pass range and reads "OFF" to the user, so the filter
    // switch can be on by default while the position still says off.
    EXPECT_EQ (s.lpPosition.load(), 8.0f);
    EXPECT_EQ (s.hpPostHammer.load(), 1.0f);
    EXPECT_EQ (s.hsFrequency.load(), 10000.0f);
    EXPECT_EQ (s.lsFrequency.load(), 100.0f);
    EXPECT_EQ (s.switchesDirty.load(), 0);
    EXPECT_EQ (EngineSettings::bandGainMin, -12.0f);
    EXPECT_EQ (EngineSettings::bandGainMax, 12.0f);
    EXPECT_EQ (EngineSettings::voicingMin, -100.0f);
    EXPECT_EQ (EngineSettings::voicingMax, 100.0f);
    // A compile-time property of the platform: loading or storing a setting takes no hidden lock.
    EXPECT_TRUE (std::atomic<float>::is_always_lock_free);
}

// The strings as the state chunks, presets and settings files of earlier versions hold them, written
// here by hand: a slip in a constant would orphan every value stored under it.
TEST (ParameterIdentifiers, EveryConstantHoldsItsExactText)
{
    // The rows follow parameterTable, so the order is checked along with the texts. The suffix
    // does not tell the kind of parameter: "kv_z517_lpf_btn" is LP Freq, a value with a range. A
    // row too many would not compile, and a missing one would leave null pointers at the end.
    const char* const parameters[numParameters][2]{
        { "kv_z517_infodump_btn", "Dump Info" },   { "kv_z517_bypass_btn", "Bypass" },
        { "kv_z517_pol_btn", "Polarity" },         { "kv_z517_os_btn", "OS" },
        { "kv_z517_eq1act_btn", "LB SW" },         { "kv_z517_eq2act_btn", "LMB SW" },
        { "kv_z517_eq3act_btn", "HMB SW" },        { "kv_z517_eq4act_btn", "HB SW" },
        { "kv_z517_lbstp_btn", "LB Step SW" },     { "kv_z517_lmbstp_btn", "LMB Step SW" },
        { "kv_z517_mhbstp_btn", "HMB Step SW" },   { "kv_z517_hbstp_btn", "HB Step SW" },
        { "kv_z517_eq1freq_sldr", "LB Freq" },     { "kv_z517_eq2freq_sldr", "LMB Freq" },
        { "kv_z517_eq3freq_sldr", "HMB Freq" },    { "kv_z517_eq4freq_sldr", "HB Freq" },
        { "kv_z517_eq1gain_sldr", "LB Gain" },     { "kv_z517_eq2gain_sldr", "LMB Gain" },
        { "kv_z517_eq3gain_sldr", "HMB Gain" },    { "kv_z517_eq4gain_sldr", "HB Gain" },
        { "kv_z517_hammeractv_btn", "Hammer SW" }, { "kv_z517_voicing_sldr", "Voicing" },
        { "kv_z517_hpactv_btn", "HP SW" },         { "kv_z517_hpf_sldr", "HP Freq" },
        { "kv_z517_lpactv_btn", "LP SW" },         { "kv_z517_lpf_btn", "LP Freq" },
        { "kv_z517_trgain_btn", "Tremor Gain" },   { "kv_z517_outgain_btn", "Main Out" },
        { "kv_z517_trimout_s", "Trim Out" },       { "kv_z517_lbtype_sldr", "LB Type" },
        { "kv_z517_lmbtype_sldr", "LMB Type" },    { "kv_z517_mhbtype_sldr", "HMB Type" },
        { "kv_z517_hbtype_sldr", "HB Type" },      { "kv_z517_lsactv_btn", "LS SW" },
        { "kv_z517_lsfreq_sldr", "LS Freq" },      { "kv_z517_lsfgain_sldr", "LS Gain" },
        { "kv_z517_hsactv_btn", "HS SW" },         { "kv_z517_hsfreq_sldr", "HS Freq" },
        { "kv_z517_lsgain_sldr", "HS Gain" },      { "kv_z517_mix_sldr", "Mix" },
        { "kv_z517_dualmono_btn", "Dual Mono" },   { "kv_z517_hpfpos_btn", "HPF Pos" },
    };
    for (int i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (parameterTable[(size_t)i].id, parameters[i][0]) << i;
        EXPECT_STREQ (parameterTable[(size_t)i].displayName, parameters[i][1]) << i;
    }

    // Keys, element names and other fixed texts that are not parameters, although many carry the
    // same prefix. Pointers to the constants are stored, so the comparison reads the constants
    // themselves.
    const std::pair<const juce::String*, const char*> keys[]{
        { &ids::lbStepFreqKnob, "kv_z517_eq1stpfreq_sldr" },
        { &ids::lmbStepFreqKnob, "kv_z517_eq2stpfreq_sldr" },
        { &ids::hmbStepFreqKnob, "kv_z517_eq3stpfreq_sldr" },
        { &ids::hbStepFreqKnob, "kv_z517_eq4stpfreq_sldr" },
        { &ids::txEmuType, "kv_z517_txemutype_sldr" },
        { &ids::txEmuAmount, "kv_z517_txemu_sldr" },
        { &ids::analyserPanel, "kv_z612_plotter_btn" },
        { &ids::meterMode, "kv_z517_iometermode_btn" },
        { &ids::windowWidth, "kv_z517_wwidth" },
        { &ids::windowHeight, "kv_z517_wheight" },
        { &ids::versionStamp, "kv_z517_version" },
        { &ids::presetName, "kv_z517_presetname" },
        { &ids::presetNote, "kv_z517_presetnote" },
        { &ids::presetTags, "kv_z517_presettags" },
        { &ids::loadedName, "kv_z517_loadedname" },
        { &ids::loadedPath, "kv_z517_loadedpath" },
        { &ids::loadedTime, "kv_z517_loadedmtime" },
        { &ids::sessionFormat, "kv_z517_sessionfmt" },
        { &ids::versionCode, "kv_z517_versioncode" },
        { &ids::legacyTooltips, "kv_z517_tooltip_b" },
        { &ids::legacyLabels, "kv_z517_glbl_btn" },
        { &ids::legacyInputTrace, "kv_z612_inplot_btn" },
        { &ids::legacyOutputTrace, "kv_z612_outplot_btn" },
        { &ids::legacyCurveRange, "kv_z517_iirrange_sldr" },
        { &ids::paramElement, "PARAM" },
        { &ids::extraElement, "EXTRA" },
        { &ids::presetBaselineElement, "PresetBaseline" },
        { &ids::stateType, "Z517" },
        { &ids::productName, "Z517 Daviro" },
        { &ids::presetExtension, ".Z517Preset" },
        { &ids::mainEngineName, "main" },
        { &ids::iirEngineName, "iir" },
        { &ids::favouritesSeparator, "\n" },
    };
    for (const auto& [constant, text] : keys)
        EXPECT_EQ (*constant, juce::String (text)) << text;
}
