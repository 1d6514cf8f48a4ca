// Audio through the built plug-in as a DAW runs it: at its defaults, with a level change set through the
// host, bypassed through the host's bypass, and in mono.

#include "HostTestSupport.h"

using hosttest::Kind;

namespace
{
struct Rendered
{
    juce::AudioBuffer<float> input, output;
    hostkit::RenderResult result;
};

Rendered renderSine (hosttest::LoadedPlugin& plugin, int channels,
                     std::vector<hostkit::ParameterSetting> settings)
{
    Rendered r;
    r.input = hosttest::sine (channels, 48000.0, 1000.0, 0.1f, 1.0);
    hostkit::RenderOptions options;
    options.settings = std::move (settings);
    r.result = hostkit::render (plugin.instance(), r.input, 48000.0, r.output, options);
    return r;
}

// The last half second, after every ramp of the strip has settled.
constexpr int settledStart = 24000;
constexpr int settledLength = 24000;
} // namespace

class HostAudio : public ::testing::TestWithParam<Kind>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostAudio, ::testing::Values (Kind::vst3, Kind::lv2),
                          [] (const auto& info) { return std::string (hosttest::kindName (info.param)); });

// The defaults are a flat strip: a 1 kHz tone keeps its level and shape (within the strip's colour).
TEST_P (HostAudio, DefaultsPassAudioThrough)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam());
    const auto r = renderSine (plugin, 2, {});
    ASSERT_TRUE (r.result.result.wasOk()) << r.result.result.getErrorMessage();
    ASSERT_EQ (r.output.getNumChannels(), 2);
    ASSERT_EQ (r.output.getNumSamples(), r.input.getNumSamples());
    EXPECT_TRUE (hosttest::allFinite (r.output));

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const auto level =
            hosttest::decibelsBetween (hosttest::rms (r.output, ch, settledStart, settledLength),
                                       hosttest::rms (r.input, ch, settledStart, settledLength));
        EXPECT_NEAR (level, 0.0, 1.0);
        EXPECT_GT (hosttest::correlation (r.input, ch, r.output, ch, settledStart, settledLength), 0.99);
    }
}

// A value set through the host reaches the engine (over LV2 as a patch message in the first block).
TEST_P (HostAudio, TrimSetThroughTheHostChangesTheLevel)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam());
    const auto reference = renderSine (plugin, 2, {});
    const auto trimmed = renderSine (plugin, 2, { { "kv_z517_trimout_s", "-6" } });
    ASSERT_TRUE (trimmed.result.result.wasOk()) << trimmed.result.result.getErrorMessage();
    ASSERT_EQ (trimmed.result.appliedSettings.size(), 1);
    EXPECT_EQ (trimmed.result.appliedSettings[0],
               GetParam() == Kind::vst3 ? "Trim Out = -6.0dB" : "Trim Out = -6");

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (
            hosttest::decibelsBetween (hosttest::rms (trimmed.output, ch, settledStart, settledLength),
                                       hosttest::rms (reference.output, ch, settledStart, settledLength)),
            -6.0, 0.3)
            << ch;
}

// Bypassed through the host's own bypass (VST3: the plug-in's bypass parameter; LV2: the lv2:enabled
// port), the output is the input, delayed by the reported latency, which the render removes.
TEST_P (HostAudio, HostBypassGivesTheInputBack)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam());
    auto* bypass = plugin.instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    const auto key = dynamic_cast<juce::HostedAudioProcessorParameter&> (*bypass).getParameterID();

    // Settings that colour the sound a lot, so a bypass that lets any of it through shows.
    const std::vector<hostkit::ParameterSetting> colour{ { "kv_z517_eq3gain_sldr", "9" },
                                                         { "kv_z517_hammeractv_btn", "on" },
                                                         { "kv_z517_outgain_btn", "6" } };
    const auto coloured = renderSine (plugin, 2, colour);
    ASSERT_TRUE (coloured.result.result.wasOk()) << coloured.result.result.getErrorMessage();
    juce::AudioBuffer<float> difference (coloured.output);
    difference.addFrom (0, 0, coloured.input, 0, 0, difference.getNumSamples(), -1.0f);
    EXPECT_GT (hosttest::rms (difference, 0, settledStart, settledLength),
               0.1 * hosttest::rms (coloured.input, 0, settledStart, settledLength))
        << "unbypassed, these settings change the sound (else this test proves nothing)";

    auto bypassed = colour;
    bypassed.insert (bypassed.begin(), { key, "on" });
    const auto r = renderSine (plugin, 2, bypassed);
    ASSERT_TRUE (r.result.result.wasOk()) << r.result.result.getErrorMessage();

    for (int ch = 0; ch < 2; ++ch)
        for (int i = settledStart; i < settledStart + settledLength; ++i)
            ASSERT_NEAR (r.output.getSample (ch, i), r.input.getSample (ch, i), 1.0e-5f)
                << "channel " << ch << ", sample " << i;
}

TEST (HostAudioVst3, MonoStaysMono)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3);
    const auto r = renderSine (plugin, 1, {});
    ASSERT_TRUE (r.result.result.wasOk()) << r.result.result.getErrorMessage();
    EXPECT_EQ (plugin.instance().getMainBusNumInputChannels(), 1);
    ASSERT_EQ (r.output.getNumChannels(), 1);
    EXPECT_NEAR (hosttest::decibelsBetween (hosttest::rms (r.output, 0, settledStart, settledLength),
                                            hosttest::rms (r.input, 0, settledStart, settledLength)),
                 0.0, 1.0);
    EXPECT_GT (hosttest::correlation (r.input, 0, r.output, 0, settledStart, settledLength), 0.99);
}

// Blocks of every size up to the prepared one, as hosts send them.
TEST_P (HostAudio, OddBlockSizesGiveTheSameLevel)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam(), 48000.0, 480);
    const auto input = hosttest::sine (2, 48000.0, 1000.0, 0.1f, 1.0);
    for (int block : { 1, 37, 480 })
    {
        SCOPED_TRACE (block);
        hostkit::RenderOptions options;
        options.blockSize = block;
        juce::AudioBuffer<float> output;
        const auto result = hostkit::render (plugin.instance(), input, 48000.0, output, options);
        ASSERT_TRUE (result.result.wasOk()) << result.result.getErrorMessage();
        EXPECT_NEAR (hosttest::decibelsBetween (hosttest::rms (output, 0, settledStart, settledLength),
                                                hosttest::rms (input, 0, settledStart, settledLength)),
                     0.0, 1.0);
    }
}
