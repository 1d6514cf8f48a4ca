// Audio through the built plug-in as a DAW runs it: at its defaults, with a level change set through the
// host, bypassed through the host's bypass, in mono, and fed NaN and infinities.

#include "HostTestSupport.h"

#include <limits>
#include <ostream>
#include <utility>
#include <vector>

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

// Two instances never render bit for bit alike: each draws its own analog drift. For a 0.1 tone at the
// defaults they stay within about 8e-4 of each other sample by sample; a tenth of the tone's amplitude
// is far outside that and far below anything a badly guarded sample leaves behind.
constexpr float instanceTolerance = 0.01f;

struct Difference
{
    float largest = 0.0f;
    int channel = -1, sample = -1;
};

Difference largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start,
                              int length)
{
    Difference d;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
        {
            const auto difference = std::abs (a.getSample (ch, i) - b.getSample (ch, i));
            if (!(difference <= d.largest))
                d = { difference, ch, i };
        }
    return d;
}

std::ostream& operator<< (std::ostream& out, const Difference& d)
{
    return out << d.largest << " at channel " << d.channel << ", sample " << d.sample;
}

// Renders `input` at the defaults through a fresh instance; render() fails when any output sample is not
// finite.
juce::AudioBuffer<float> renderFresh (Kind kind, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output;
    hosttest::LoadedPlugin plugin (kind);
    EXPECT_TRUE (plugin.ok()) << plugin.error();
    if (!plugin.ok())
        return output;
    const auto result = hostkit::render (plugin.instance(), input, 48000.0, output, {});
    EXPECT_TRUE (result.result.wasOk()) << result.result.getErrorMessage();
    return output;
}

// The non-finite values a host may hand over. Not NaN over LV2: JUCE 7's LV2 wrapper asserts on NaN
// input before the plug-in sees the block, so over LV2 the guard is shown infinities only.
std::vector<float> nonFiniteValues (Kind kind)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (kind == Kind::lv2)
        return { inf, -inf };
    return { std::numeric_limits<float>::quiet_NaN(), inf, -inf };
}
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

// A block of nothing but NaN and infinities comes out as silence, and the tone after it comes out as from
// an instance that was given silence instead: no filter or ramp of the strip was left holding a NaN.
TEST_P (HostAudio, NonFiniteBlockBecomesSilenceAndLeavesNoTrace)
{
    constexpr int block = 512; // render()'s block, so the bad samples fill exactly the first block
    const auto bad = nonFiniteValues (GetParam());
    auto input = hosttest::sine (2, 48000.0, 1000.0, 0.1f, 0.5);
    auto clean = input;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
        {
            input.setSample (ch, i, bad[(size_t)(i + ch) % bad.size()]);
            clean.setSample (ch, i, 0.0f);
        }

    const auto output = renderFresh (GetParam(), input);
    const auto reference = renderFresh (GetParam(), clean);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (reference.getNumSamples(), input.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f) << "channel " << ch << ", sample " << i;

    const int length = input.getNumSamples() - block;
    EXPECT_LE (largestDifference (output, reference, block, block).largest, instanceTolerance)
        << "the block after: " << largestDifference (output, reference, block, block);
    EXPECT_LE (largestDifference (output, reference, block, length).largest, instanceTolerance)
        << largestDifference (output, reference, block, length);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (hosttest::decibelsBetween (hosttest::rms (output, ch, 12000, 12000),
                                                hosttest::rms (input, ch, 12000, 12000)),
                     0.0, 1.0)
            << ch;
}

// One NaN and one infinity (over LV2: two infinities) inside a block of a tone, near the tone's peaks and on
// different channels: the output is that of the same tone with just those two samples at 0 (a guard that
// silenced the whole block, both channels at that instant, or wrote anything but 0 would stand out by about
// the tone's amplitude).
TEST_P (HostAudio, SingleNonFiniteSamplesBecomeZeroAndNothingElseChanges)
{
    // Both channels are within 2 % of their peak at these samples (period 48, channel 1 leads by 0.3 rad).
    const auto values = nonFiniteValues (GetParam());
    const std::pair<int, float> bad[]{ { 0, values.front() }, { 1, values.back() } };
    const int samples[]{ 48 * 56 + 11, 48 * 60 + 11 }; // both in the sixth 512-sample block
    auto input = hosttest::sine (2, 48000.0, 1000.0, 0.1f, 0.25);
    auto clean = input;
    for (int k = 0; k < 2; ++k)
    {
        ASSERT_GT (std::abs (input.getSample (1 - bad[k].first, samples[k])), 0.098f);
        input.setSample (bad[k].first, samples[k], bad[k].second);
        clean.setSample (bad[k].first, samples[k], 0.0f);
    }

    const auto output = renderFresh (GetParam(), input);
    const auto reference = renderFresh (GetParam(), clean);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (reference.getNumSamples(), input.getNumSamples());

    EXPECT_LE (largestDifference (output, reference, 0, input.getNumSamples()).largest, instanceTolerance)
        << largestDifference (output, reference, 0, input.getNumSamples());
}
