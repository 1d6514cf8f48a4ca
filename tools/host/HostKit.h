#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace hostkit
{
// Loads VST3 bundles and LV2 bundles by path, the way a DAW does, through JUCE's VST3PluginFormat and
// LV2PluginFormat. Instances must be destroyed before the loader that made them.
class PluginLoader
{
public:
    PluginLoader();
    ~PluginLoader();

    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::PluginDescription description;
        juce::String error; // empty on success
    };

    // `path` is a ".vst3" bundle or a ".lv2" bundle folder; a relative path is taken from the working
    // folder (JUCE's LV2 host crashes on relative bundle paths, so it never sees one).
    Loaded load (const juce::String& path, double sampleRate = 48000.0, int blockSize = 512);

private:
    Loaded loadVst3 (const juce::File& bundle, double sampleRate, int blockSize);
    Loaded loadLv2 (const juce::File& bundle, double sampleRate, int blockSize);

    std::unique_ptr<juce::VST3PluginFormat> vst3;
    // One LV2 format (lilv world) per bundle, each scanning a private folder that holds only a link to
    // that bundle, so neighbouring bundles are never loaded and equal URIs never clash.
    std::vector<std::unique_ptr<juce::LV2PluginFormat>> lv2Formats;
    juce::File scratch;

    JUCE_DECLARE_NON_COPYABLE (PluginLoader)
};

enum class Format
{
    unknown,
    vst3,
    lv2
};

Format formatOf (const juce::AudioPluginInstance&);
juce::String formatName (Format);

struct ParameterDescription
{
    int index = 0;
    juce::String id; // as the host sees it (VST3: the numeric ParamID; LV2: "des:" + property URI)
    juce::String name;
    juce::String label;
    bool automatable = false;
    bool discrete = false;
    bool boolean = false;
    int numSteps = 0;
    float defaultNormalised = 0.0f;
    juce::String textAtMinimum, textAtDefault, textAtMaximum;
    juce::StringArray valueStrings;
};

struct LayoutSupport
{
    juce::String name;
    juce::AudioChannelSet input, output;
    bool supported = false;
};

struct PluginReport
{
    Format format = Format::unknown;
    juce::String name, descriptiveName, manufacturer, version, category, fileOrIdentifier;
    int uniqueId = 0;
    double sampleRate = 0.0;
    int blockSize = 0;
    int mainInputChannels = 0, mainOutputChannels = 0;
    bool acceptsMidi = false, producesMidi = false, hasEditor = false;
    int latencySamples = 0;
    double tailSeconds = 0.0;
    juce::String bypassParameterName; // empty when the plug-in hands the host no bypass parameter
    std::vector<LayoutSupport> layouts;
    std::vector<ParameterDescription> parameters;
};

// The layouts every report probes, in this order: mono/mono, stereo/stereo, mono/stereo, stereo/mono,
// 5.1/5.1.
std::vector<LayoutSupport> probeLayouts (juce::AudioPluginInstance&);

// Describes a loaded instance: prepares it at the given rate and block size, runs a few silent blocks
// (an LV2 plug-in reports latency and parameter values only through processed blocks) and reads back
// everything a host shows. Leaves the instance prepared with its main buses as they were.
PluginReport describe (juce::AudioPluginInstance&, const juce::PluginDescription&,
                       double sampleRate = 48000.0, int blockSize = 512);

juce::String toText (const PluginReport&);
juce::var toJson (const PluginReport&);

// Finds a parameter by the host's id, by the plug-in's own string id (a VST3 ParamID is the hash of
// it; an LV2 property URI ends in it), or by its name ignoring case.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& key);

// Sets a parameter from a text as a user would type it (the plug-in's own text-to-value). A switch
// also takes on/off, yes/no, true/false and 1/0.
juce::Result setParameterFromText (juce::AudioProcessorParameter&, const juce::String& text);

struct ParameterSetting
{
    juce::String key, text;
    bool optional = false; // a missing parameter is skipped (and listed) instead of failing the render
};

// Parses "key=value".
bool parseParameterSetting (const juce::String& argument, ParameterSetting& result);

struct RenderOptions
{
    int blockSize = 512;
    std::vector<ParameterSetting> settings;
    bool compensateLatency = true; // drop the reported latency from the start, keep the length
    double warmUpSeconds = 0.2;    // silence run before the audio so that parameter ramps settle
    double tailSeconds = 0.0;      // extra silence rendered after the input
};

struct RenderResult
{
    juce::Result result = juce::Result::ok();
    int latencySamples = 0;
    juce::StringArray appliedSettings; // "name = text" as the plug-in shows each setting
    juce::StringArray skippedSettings; // keys of optional settings the plug-in has no parameter for
    float inputPeak = 0.0f, outputPeak = 0.0f;
};

// Renders `input` (any channel count; it is matched to the plug-in's buses) through the instance at
// `sampleRate` into `output`, which gets the plug-in's main output channel count.
RenderResult render (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input, double sampleRate,
                     juce::AudioBuffer<float>& output, const RenderOptions&);

} // namespace hostkit
