// The built VST3 under a hostile host: every parameter jumps to a random value before every block, block
// sizes from 1 to 4096, mono and stereo, rates from 44.1 to 192 kHz, full-scale noise in. Whatever the
// settings, the strip must stay finite and below +24 dBFS (its op-amp stage clips, and Main Out and Trim
// Out give at most 12 dB each around it).

#include "HostTestSupport.h"

using hosttest::Kind;

namespace
{
constexpr float ceilingDbfs = 24.0f;
constexpr int largestBlock = 4096;

struct Outcome
{
    bool finite = true;
    float peak = 0.0f;
    int64_t samples = 0;
};

Outcome hammer (juce::AudioPluginInstance& plugin, int channels, double rate, int blocks, int64_t seed)
{
    plugin.releaseResources();
    auto layout = plugin.getBusesLayout();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;
    EXPECT_TRUE (plugin.setBusesLayout (layout));
    plugin.setRateAndBufferSizeDetails (rate, largestBlock);
    plugin.prepareToPlay (rate, largestBlock);

    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, largestBlock);
    juce::MidiBuffer midi;
    const auto& parameters = plugin.getParameters();

    Outcome outcome;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto* parameter : parameters)
            parameter->setValue (random.nextFloat());

        // Mostly short and odd blocks, sometimes the largest.
        const auto n = random.nextInt (5) == 0 ? largestBlock : 1 + random.nextInt (largestBlock);
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

        plugin.processBlock (buffer, midi);
        outcome.samples += n;

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto x = buffer.getSample (ch, i);
                outcome.finite = outcome.finite && std::isfinite (x);
                outcome.peak = std::max (outcome.peak, std::abs (x));
            }
    }
    plugin.releaseResources();
    return outcome;
}
} // namespace

TEST (HostStress, RandomParametersEveryBlockStayFiniteAndBelowTwentyFourDbfs)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3, 48000.0, largestBlock);
    const auto ceiling = juce::Decibels::decibelsToGain (ceilingDbfs);

    int64_t seed = 1;
    for (auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " ch");
            const auto outcome = hammer (plugin.instance(), channels, rate, 120, seed++);
            EXPECT_GT (outcome.samples, 100000);
            EXPECT_TRUE (outcome.finite);
            EXPECT_LT (outcome.peak, ceiling) << juce::Decibels::gainToDecibels (outcome.peak) << " dBFS";
        }
}
