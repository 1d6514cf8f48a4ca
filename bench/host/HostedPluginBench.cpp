// The plug-in as a host runs it: the built VST3 loaded through JUCE's hosting classes, fed 32-bit
// stereo blocks of 512 at 48 kHz (white noise), in the engine benchmark's settings. What a host pays
// beyond the engine alone is in these figures: the VST3 wrapper with its parameter queues, the
// conversion to and from the engine's doubles, the input check, the meters and the analyser feed.
// Run it next to `z517_bench --benchmark_filter=Engine_Main` to compare.
//
//   z517_host_bench [--benchmark_repetitions=3 --benchmark_report_aggregates_only=true]
//
// Z517_BENCH_VST3 names another bundle to load (an installed copy, say); the build's own by default.
//
// Counters as in the engine benchmark: ns_per_frame (time per stereo frame) and core_share (1.0 = one
// core at 48 kHz real time); the benchmark library prints both with an "s" suffix.

#include "BenchFolders.h"
#include "HostBenchPaths.h"
#include "HostKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

// The plug-in writes its Default preset and reads its settings file when it is made.
const bool benchFolders = benchsupport::useScratchFolders();

enum class Setting
{
    defaults,
    heavy,      // OS on, Hammer on, all bands +-12 dB in Punch shapes
    heavyMoving // the same, with LMB's frequency automated every block
};

juce::String pluginPath()
{
    return juce::SystemStats::getEnvironmentVariable ("Z517_BENCH_VST3", Z517_BUILT_VST3);
}

class HostedPlugin
{
public:
    explicit HostedPlugin (Setting s)
        : setting (s)
    {
        juce::ignoreUnused (benchFolders);
        auto loaded = loader.load (pluginPath(), rate, blockSize);
        if (loaded.instance == nullptr)
        {
            error = loaded.error;
            return;
        }
        plugin = std::move (loaded.instance);

        auto layout = plugin->getBusesLayout();
        if (layout.inputBuses.size() > 0 && layout.outputBuses.size() > 0)
        {
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
            layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
            plugin->setBusesLayout (layout);
        }
        plugin->setNonRealtime (false);
        plugin->setRateAndBufferSizeDetails (rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);

        if (setting != Setting::defaults)
        {
            set ("kv_z517_os_btn", "on");
            set ("kv_z517_hammeractv_btn", "on");
            const char* const gains[]{ "kv_z517_eq1gain_sldr", "kv_z517_eq2gain_sldr", "kv_z517_eq3gain_sldr",
                                       "kv_z517_eq4gain_sldr" };
            const char* const types[]{ "kv_z517_lbtype_sldr", "kv_z517_lmbtype_sldr", "kv_z517_mhbtype_sldr",
                                       "kv_z517_hbtype_sldr" };
            for (int b = 0; b < 4; ++b)
            {
                set (gains[b], b % 2 == 0 ? "12" : "-12");
                // Shapes 0..2 (Punchx1, Punchx2, Peak): Punchx1 on the boosts, Punchx2 on the cuts.
                if (auto* type = hostkit::findParameter (*plugin, types[b]))
                    type->setValueNotifyingHost (b % 2 == 0 ? 0.0f : 0.5f);
                else
                    error = juce::String ("no parameter ") + types[b];
            }
        }
        moving = hostkit::findParameter (*plugin, "kv_z517_eq2freq_sldr");
        if (moving == nullptr)
            error = "no LMB frequency parameter";

        juce::Random random (3);
        noise.setSize (channels, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, (float)(0.5 * (2.0 * random.nextDouble() - 1.0)));
        buffer.setSize (
            juce::jmax (channels, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
            blockSize);

        // Past the parameter hand-over, the first-block draws, the cells' glides and the ramps.
        for (int i = 0; i < 200; ++i)
            processBlock();

        // An unprepared plug-in passes its input through untouched; that would time nothing.
        bool changed = false;
        for (int i = 0; i < blockSize && !changed; ++i)
            changed = buffer.getSample (0, i) != noise.getSample (0, i);
        if (!changed)
            error = "the plug-in passed its input through unprocessed";
    }

    ~HostedPlugin()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset(); // before the loader that made it
    }

    void processBlock()
    {
        if (setting == Setting::heavyMoving)
        {
            phase += 0.05;
            moving->setValueNotifyingHost (0.5f + 0.4f * (float)std::sin (phase));
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, 0, blockSize);
        midi.clear();
        plugin->processBlock (buffer, midi);
    }

    const juce::AudioBuffer<float>& output() const { return buffer; }

    juce::String error;

private:
    void set (const char* id, const char* text)
    {
        auto* parameter = hostkit::findParameter (*plugin, id);
        const auto result = parameter != nullptr ? hostkit::setParameterFromText (*parameter, text)
                                                 : juce::Result::fail (juce::String ("no parameter ") + id);
        if (result.failed())
            error = result.getErrorMessage();
    }

    Setting setting;
    hostkit::PluginLoader loader;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* moving = nullptr;
    double phase = 0.0;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
};

void runHosted (benchmark::State& state, Setting setting)
{
    HostedPlugin hosted (setting);
    if (hosted.error.isNotEmpty())
    {
        state.SkipWithError (hosted.error.toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        hosted.processBlock();
        benchmark::DoNotOptimize (hosted.output().getReadPointer (0));
        benchmark::ClobberMemory();
    }
    const auto frames = (double)blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (
        frames * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_share"] = benchmark::Counter (
        frames / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed ((int64_t)state.iterations() * blockSize);
}

void Hosted_Vst3_Defaults (benchmark::State& state)
{
    runHosted (state, Setting::defaults);
}
void Hosted_Vst3_OversampledHammerAllBands (benchmark::State& state)
{
    runHosted (state, Setting::heavy);
}
void Hosted_Vst3_OversampledHammerAllBandsAutomated (benchmark::State& state)
{
    runHosted (state, Setting::heavyMoving);
}

BENCHMARK (Hosted_Vst3_Defaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (Hosted_Vst3_OversampledHammerAllBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (Hosted_Vst3_OversampledHammerAllBandsAutomated)->Unit (benchmark::kMicrosecond);
} // namespace

// The host's message thread is this one, inside a JUCE initialiser, as in a DAW.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
