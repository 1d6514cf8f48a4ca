// The 42 parameters as a DAW sees them through JUCE's VST3 and LV2 hosting.

#include "ExpectedParameters.h"
#include "HostTestSupport.h"

using hosttest::expectedParameters;
using hosttest::Kind;

namespace
{
juce::String hostIdOf (juce::AudioProcessorParameter* p)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
        return hosted->getParameterID();
    return {};
}

juce::AudioProcessorParameter* byHostId (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (hostIdOf (p) == id)
            return p;
    return nullptr;
}
} // namespace

// VST3 keeps the plug-in's own order: index, ParamID, name, kind, default and the plug-in's texts at
// both ends of the range and at the default.
TEST (HostVst3Parameters, FortyTwoInLayoutOrderWithIdsNamesDefaultsAndTexts)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3);
    const auto& params = plugin.instance().getParameters();
    const auto& expected = expectedParameters();
    ASSERT_EQ (params.size(), (int)expected.size())
        << "a missing bypass parameter makes JUCE's VST3 client add one";

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = params[(int)i];
        SCOPED_TRACE (juce::String (e.id) + " at index " + juce::String ((int)i));

        EXPECT_EQ (hostIdOf (p), hosttest::vst3ParamIdFor (e.id));
        EXPECT_EQ (p->getName (256), e.name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), "") << "units live in the value texts only";
        if (e.isSwitch)
            EXPECT_EQ (p->getNumSteps(), 2);
        else
            EXPECT_FALSE (p->isDiscrete());

        EXPECT_NEAR (p->getDefaultValue(), e.range().convertTo0to1 (e.defaultValue), 1.0e-4f);
        EXPECT_EQ (p->getText (0.0f, 256), e.textAtMinimum);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 256), e.textAtDefault);
        EXPECT_EQ (p->getText (1.0f, 256), e.textAtMaximum);
        EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-4f)
            << "a fresh instance starts at its defaults";
    }
}

TEST (HostVst3Parameters, BypassParameterIsHandedToTheHost)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3);
    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (hostIdOf (bypass), hosttest::vst3ParamIdFor ("kv_z517_bypass_btn"));
    EXPECT_EQ (bypass->getParameterIndex(), 1);
}

// Typed text crosses the VST3 boundary into the plug-in's own parsers and back as its texts.
TEST (HostVst3Parameters, TypedTextIsReadByThePlugin)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3);
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "kv_z517_eq3freq_sldr", "2.5 kHz", "2.5K" }, { "kv_z517_lpf_btn", "5k", "5K" },
        { "kv_z517_mix_sldr", "50% D", "50% D" },      { "kv_z517_lsactv_btn", "ls off", "LS OFF" },
        { "kv_z517_eq2gain_sldr", "nan", "0.0" },      { "kv_z517_hpf_sldr", "40", "400" },
        { "kv_z517_lsfgain_sldr", "100", "100.00" },   { "kv_z517_pol_btn", "yes", "ON" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        auto* p = byHostId (plugin.instance(), hosttest::vst3ParamIdFor (c.id));
        ASSERT_NE (p, nullptr);
        const auto normalised = p->getValueForText (c.typed);
        EXPECT_EQ (p->getText (normalised, 256), c.shown);
    }
}

// JUCE's LV2 client writes each parameter as a patch property with its plain range and default; JUCE's
// LV2 host lists them sorted by URI, after the lv2:enabled port it offers as the host's bypass.
TEST (HostLv2Parameters, FortyTwoPatchPropertiesWithNamesRangesAndDefaults)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::lv2);
    auto& instance = plugin.instance();

    int patchProperties = 0;
    for (auto* p : instance.getParameters())
        if (hostIdOf (p).startsWith ("des:"))
            ++patchProperties;
    EXPECT_EQ (patchProperties, (int)expectedParameters().size());

    for (const auto& e : expectedParameters())
    {
        SCOPED_TRACE (e.id);
        auto* p = byHostId (instance, hosttest::lv2ParamIdFor (Z517_EXPECTED_LV2_URI, e.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (256), e.name);

        if (e.isSwitch)
        {
            // Switches are toggled enumerations whose two labels are the plug-in's own texts.
            EXPECT_TRUE (p->isBoolean());
            EXPECT_EQ (p->getNumSteps(), 2);
            EXPECT_EQ (p->getDefaultValue(), e.defaultValue);
            EXPECT_EQ (p->getText (0.0f, 256), e.textAtMinimum);
            EXPECT_EQ (p->getText (1.0f, 256), e.textAtMaximum);
        }
        else
        {
            // Floats carry no texts over LV2: the host shows the plain numbers of the range.
            const auto tolerance = 1.0e-4f * juce::jmax (1.0f, std::abs (e.maximum - e.minimum));
            EXPECT_NEAR (p->getText (0.0f, 256).getFloatValue(), e.minimum, tolerance);
            EXPECT_NEAR (p->getText (1.0f, 256).getFloatValue(), e.maximum, tolerance);
            EXPECT_NEAR (p->getText (p->getDefaultValue(), 256).getFloatValue(), e.defaultValue, tolerance);
        }
    }
}

TEST (HostLv2Parameters, HostBypassIsTheEnabledPort)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::lv2);
    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (hostIdOf (bypass), "sym:enabled");
}
