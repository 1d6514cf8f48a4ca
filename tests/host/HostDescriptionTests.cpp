// What a DAW learns about the plug-in when it scans and opens the built VST3 and LV2 binaries.

#include "HostTestSupport.h"

using hosttest::Kind;

class HostDescription : public ::testing::TestWithParam<Kind>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostDescription, ::testing::Values (Kind::vst3, Kind::lv2),
                          [] (const auto& info) { return std::string (hosttest::kindName (info.param)); });

TEST_P (HostDescription, NameMakerVersionAndMidi)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam());
    const auto& d = plugin.description();
    EXPECT_EQ (plugin.instance().getName(), "Z517 Daviro");
    EXPECT_EQ (d.name, "Z517 Daviro");
    EXPECT_EQ (d.manufacturerName, "Korvane");
    EXPECT_EQ (d.version, "3.1.5");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_FALSE (plugin.instance().acceptsMidi());
    EXPECT_FALSE (plugin.instance().producesMidi());
    EXPECT_EQ (plugin.instance().getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin.instance().getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin.instance().getTailLengthSeconds(), 0.0);
    EXPECT_EQ (d.category, GetParam() == Kind::vst3 ? "Fx|EQ" : "Equaliser Plugin");
}

// Mono and stereo with input equal to output. LV2 ports are fixed when the bundle is written, so the LV2
// face offers the default stereo pair only.
TEST_P (HostDescription, AcceptsEqualMonoOrStereoBusesOnly)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam());
    const auto layouts = hostkit::probeLayouts (plugin.instance());
    const bool vst3 = GetParam() == Kind::vst3;
    const std::map<juce::String, bool> expected{ { "mono->mono", vst3 },
                                                 { "stereo->stereo", true },
                                                 { "mono->stereo", false },
                                                 { "stereo->mono", false },
                                                 { "5.1->5.1", false } };
    ASSERT_EQ (layouts.size(), expected.size());
    for (const auto& l : layouts)
        EXPECT_EQ (l.supported, expected.at (l.name)) << l.name;
}

TEST (HostDescriptionVst3, MonoLayoutCanBeApplied)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3);
    auto& p = plugin.instance();
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (p.setBusesLayout (layout));
    EXPECT_EQ (p.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 1);
}

// The latency a host reads after preparing is the delay the audio really has, in both formats, at every
// rate band of the oversampler and with the oversampling switch either way.
struct LatencyCase
{
    Kind kind;
    double rate;
    bool oversampling;
};

class HostLatency : public ::testing::TestWithParam<LatencyCase>
{
};

INSTANTIATE_TEST_SUITE_P (
    RatesAndFormats, HostLatency,
    ::testing::Values (LatencyCase{ Kind::vst3, 44100, false }, LatencyCase{ Kind::vst3, 48000, true },
                       LatencyCase{ Kind::vst3, 96000, false }, LatencyCase{ Kind::vst3, 96000, true },
                       LatencyCase{ Kind::vst3, 192000, true }, LatencyCase{ Kind::lv2, 48000, false },
                       LatencyCase{ Kind::lv2, 48000, true }, LatencyCase{ Kind::lv2, 96000, true }),
    [] (const auto& info)
    {
        return std::string (hosttest::kindName (info.param.kind)) + "_" +
               std::to_string ((int)info.param.rate) + (info.param.oversampling ? "_OS" : "");
    });

TEST_P (HostLatency, ReportedLatencyIsTheDelayOfTheAudio)
{
    const auto c = GetParam();
    Z517_LOAD_OR_FAIL (plugin, c.kind, c.rate, 512);

    const auto input = hosttest::toneBurst (2, c.rate, 0.5, 0.25);
    hostkit::RenderOptions options;
    options.compensateLatency = false;
    options.settings.push_back ({ "kv_z517_os_btn", c.oversampling ? "on" : "off" });
    juce::AudioBuffer<float> output;
    const auto result = hostkit::render (plugin.instance(), input, c.rate, output, options);
    ASSERT_TRUE (result.result.wasOk()) << result.result.getErrorMessage();

    EXPECT_GE (result.latencySamples, 0);
    EXPECT_LT (result.latencySamples, (int)(0.01 * c.rate)) << "a channel strip has little latency";
    // Allow a sample and a half for the group delay of the strip's gentle default filtering at 1 kHz.
    EXPECT_NEAR (hosttest::delayOf (input, output), result.latencySamples, 1.5);
}

TEST (HostLatencyFormats, Vst3AndLv2ReportTheSameLatency)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        int latency[2] = {};
        for (auto kind : { Kind::vst3, Kind::lv2 })
        {
            Z517_LOAD_OR_FAIL (plugin, kind, rate, 256);
            const auto report = hostkit::describe (plugin.instance(), plugin.description(), rate, 256);
            latency[kind == Kind::vst3 ? 0 : 1] = report.latencySamples;
        }
        EXPECT_EQ (latency[0], latency[1]);
    }
}
