#pragma once

#include "AudioFiles.h"
#include "HostKit.h"
#include "HostTestPaths.h"
#include "support/AudioChecks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace hosttest
{
enum class Kind
{
    vst3,
    lv2
};

inline const char* kindName (Kind kind)
{
    return kind == Kind::vst3 ? "VST3" : "LV2";
}

inline juce::String fromEnvironment (const char* name, const char* fallback)
{
    return juce::SystemStats::getEnvironmentVariable (name, fallback);
}

// The plug-in binaries under test: the build's own, unless the environment names others.
inline juce::String pluginPath (Kind kind)
{
    return kind == Kind::vst3 ? fromEnvironment ("Z517_TEST_VST3", Z517_BUILT_VST3)
                              : fromEnvironment ("Z517_TEST_LV2", Z517_BUILT_LV2);
}

inline juce::String standalonePath()
{
    return fromEnvironment ("Z517_TEST_STANDALONE", Z517_BUILT_STANDALONE);
}

inline juce::String hostToolPath()
{
    return fromEnvironment ("Z517_TEST_HOST_TOOL", Z517_BUILT_HOST_TOOL);
}

// A plug-in loaded through JUCE's hosting classes; the loader outlives the instance.
class LoadedPlugin
{
public:
    explicit LoadedPlugin (Kind kind, double sampleRate = 48000.0, int blockSize = 512)
        : loaded (loader.load (pluginPath (kind), sampleRate, blockSize))
    {
    }

    ~LoadedPlugin() { loaded.instance.reset(); }

    bool ok() const { return loaded.instance != nullptr; }
    const juce::String& error() const { return loaded.error; }
    juce::AudioPluginInstance& instance() { return *loaded.instance; }
    const juce::PluginDescription& description() const { return loaded.description; }

private:
    hostkit::PluginLoader loader;
    hostkit::PluginLoader::Loaded loaded;
};

#define Z517_LOAD_OR_FAIL(var, ...)                                                                          \
    hosttest::LoadedPlugin var (__VA_ARGS__);                                                                \
    ASSERT_TRUE (var.ok()) << var.error()

inline juce::AudioBuffer<float> sine (int channels, double rate, double hz, float amplitude, double seconds)
{
    juce::AudioBuffer<float> b (channels, (int)std::lround (rate * seconds));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i,
                         amplitude *
                             (float)std::sin (juce::MathConstants<double>::twoPi * hz * i / rate + 0.3 * ch));
    return b;
}

// A 1 kHz tone burst under a Gaussian window centred at `centreSeconds`: narrow-band, so the delay of
// its envelope is the delay of the path, whatever gentle filtering the strip applies at its defaults.
inline juce::AudioBuffer<float> toneBurst (int channels, double rate, double seconds, double centreSeconds)
{
    juce::AudioBuffer<float> b (channels, (int)std::lround (rate * seconds));
    const double sigma = 0.002;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double t = i / rate - centreSeconds;
            b.setSample (ch, i,
                         (float)(0.25 * std::exp (-0.5 * t * t / (sigma * sigma)) *
                                 std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)));
        }
    return b;
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return b.getRMSLevel (channel, start, length);
}

inline double decibelsBetween (double a, double b)
{
    return 20.0 * std::log10 (a / b);
}

// Normalised correlation of two channels over [start, start + length).
inline double correlation (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                           int channelB, int start, int length)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = start; i < start + length; ++i)
    {
        const double x = a.getSample (channelA, i), y = b.getSample (channelB, i);
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return (aa > 0 && bb > 0) ? ab / std::sqrt (aa * bb) : 0.0;
}

// How much later the energy of `output` arrives than that of `input` (difference of the energy
// centroids of channel 0, in samples). For a narrow-band burst this is the group delay of the path.
inline double delayOf (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    const auto centroid = [] (const juce::AudioBuffer<float>& b)
    {
        double weighted = 0, energy = 0;
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const double e = (double)b.getSample (0, i) * b.getSample (0, i);
            weighted += e * i;
            energy += e;
        }
        return energy > 0 ? weighted / energy : 0.0;
    };
    return centroid (output) - centroid (input);
}

using testsupport::allFinite;
} // namespace hosttest
