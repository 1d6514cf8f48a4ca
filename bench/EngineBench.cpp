// The whole "main" engine at 48 kHz stereo, blocks of 512, white noise: nanoseconds per stereo frame and
// the share of one core that real-time processing takes, in three settings, and the same figures next to
// two Linux EQ plug-ins (x42 fil4 stereo, LSP parametric equalizer x16 stereo with four bells) loaded
// through lilv, printed as ratios so that the comparison holds on a noisy machine. A fourth setting, the
// linear EQ alone (four bells, the colour controls' flags off), is the one to hold against LSP's bells.
//
//   z517_bench --benchmark_filter='Engine'
//
// Counters: ns_per_frame (time per stereo frame), core_share (1.0 = one core at 48 kHz real time; the
// benchmark library prints both with an "s" suffix); the comparison benchmarks report ours_ns, fil4_ns,
// lsp_ns, ours_core_share and ratio_fil4, ratio_lsp (our time over theirs; below 1 is faster).

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Times a stereo engine and two LV2 equalizers on the same seeded noise, one block at a time.
// Engine and Lv2Peer do their set-up and 200 warm-up blocks in their constructors, so a benchmark
// loop then only calls processBlock, which restores the noise and runs one block. runEngine and
// runPeer time one subject and derive their figures in setCounters, while compareWithPeers takes
// turns between all three and reads the clock itself. Peers go through the Lilv singleton, and a
// peer that could not be set up carries an error text that turns into a skipped benchmark. These
// three constants are shared by both sides, so changing one changes the load for all alike.
constexpr double rate = 48000.0;
// One block lasts 512 / 48000 s, about 10.67 ms, which is the time budget that core_share is
// measured against.
constexpr int blockSize = 512;
constexpr int channels = 2;

//======================================================================================================
// "main" inside a prepared processor, as the plug-in runs it (smoothing bound to the parameter tree).
enum class Setting
{
    // The constructor changes no parameter for this one, so the processor keeps its initial state.
    defaults,
    heavy,       // OS on, Hammer on, all bands +-12 dB in Punch shapes
    heavyMoving, // the same, with LMB's frequency automated every block
    linearEq     // four bells at +-6 dB with the colour controls' flags (voicing, Tremor Gain) off
};

class Engine
{
public:
    // Parameters and flags are set before prepareToPlay, and the warm-up comes last because it
    // needs the prepared engine, the filled noise and, for heavyMoving, the pointer to the moving
    // parameter.
    explicit Engine (Setting s)
        : setting (s)
    {
        // Takes a plain value such as 12 dB and converts it to the 0 to 1 range that
        // setValueNotifyingHost expects. getParameter gives null for an id the tree does not hold,
        // so pass only ids that exist.
        auto set = [this] (const juce::String& id, float plain)
        {
            auto* p = processor.parameterTree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        if (setting == Setting::heavy || setting == Setting::heavyMoving)
        {
            set (ids::oversampling, 1.0f);
            set (ids::hammer, 1.0f);
            for (int b = 0; b < 4; ++b)
            {
                // Signs alternate: bands 0 and 2 are boosted by 12 dB with type 0, bands 1 and 3
                // cut by 12 dB with type 1.
                set (ids::bands[(size_t)b].gain, b % 2 == 0 ? 12.0f : -12.0f);
                set (ids::bands[(size_t)b].type, b % 2 == 0 ? 0.0f : 1.0f);
            }
        }
        if (setting == Setting::linearEq)
        {
            for (int b = 0; b < 4; ++b)
            {
                // The same +, -, +, - pattern that makeFil4 and makeLsp give their bells, so the
                // three equalizers do comparable work.
                set (ids::bands[(size_t)b].gain, b % 2 == 0 ? 6.0f : -6.0f);
                set (ids::bands[(size_t)b].type, 2.0f);
            }
            processor.mainEngine.setControlEnabled (ids::voicing, false);
            processor.mainEngine.setControlEnabled (ids::tremorGain, false);
        }
        // prepareToPlay receives the rate and block size as arguments but JUCE does not store them
        // from there; this call makes getSampleRate and getBlockSize return the same figures.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        moving = processor.parameterTree.getParameter (ids::lmbFreq);

        // Lv2Peer uses the same seed, formula and channel-by-channel order, so a stereo peer hears
        // this noise rounded to float. Samples lie between -0.5 and 0.5.
        juce::Random random (3);
        noise.setSize (channels, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
        // The 200 blocks below amount to about 2.1 s of audio, and all of it is spent before any
        // timing starts.
        buffer.setSize (channels, blockSize);

        // Past the first-block draws, the cells' glides and the ramps.
        for (int i = 0; i < 200; ++i)
            processBlock();
    }

    // Runs one block in place. The engine overwrites buffer, so the noise is copied in afresh each
    // time; without that, every block would process the previous block's output and the level
    // would drift. The copy is part of the measured time, as it is for the peers.
    void processBlock()
    {
        if (setting == Setting::heavyMoving)
        {
            // The sine keeps the normalised value between 0.1 and 0.9, clear of both ends of the
            // range. At 0.05 radians a block, one sweep takes about 126 blocks, or 1.3 s of audio,
            // and the value differs from block to block.
            phase += 0.05;
            moving->setValueNotifyingHost (0.5f + 0.4f * (float)std::sin (phase));
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, 0, blockSize);
        processor.mainEngine.processBlock (buffer);
    }

    const juce::AudioBuffer<double>& output() const { return buffer; }

private:
    Setting setting;
    PluginProcessor processor;
    // Points into the processor's parameter tree and is not owned here; it is written to only in
    // heavyMoving.
    juce::RangedAudioParameter* moving = nullptr;
    double phase = 0.0;
    juce::AudioBuffer<double> noise, buffer;
};

void setCounters (benchmark::State& state)
{
    const auto frames = (double)blockSize;
    // The two flags together make the library report time / (iterations * value). With value =
    // 512e-9, a block that takes 10.24 us gives 10.24e-6 / 512e-9 = 20 ns per frame.
    state.counters["ns_per_frame"] = benchmark::Counter (
        frames * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Same formula with the block's duration as the value: 10.24 us / 10.67 ms = 0.00096 of a
    // core.
    state.counters["core_share"] = benchmark::Counter (
        frames / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed ((int64_t)state.iterations() * blockSize);
}

// The engine is built and warmed up before the loop, so none of that is timed.
void runEngine (benchmark::State& state, Setting setting)
{
    Engine engine (setting);
    for (auto _ : state)
    {
        engine.processBlock();
        // Together with the next line, this makes the compiler treat the output as read, so it
        // cannot drop the work as unused.
        benchmark::DoNotOptimize (engine.output().getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setCounters (state);
}

void Engine_Main_Defaults (benchmark::State& state)
{
    runEngine (state, Setting::defaults);
}
void Engine_Main_OversampledHammerAllBands (benchmark::State& state)
{
    runEngine (state, Setting::heavy);
}
void Engine_Main_OversampledHammerAllBandsAutomated (benchmark::State& state)
{
    runEngine (state, Setting::heavyMoving);
}
void Engine_Main_LinearEqAlone (benchmark::State& state)
{
    runEngine (state, Setting::linearEq);
}

//======================================================================================================
// Peers: LV2 plug-ins loaded through the system's lilv (opened at run time, so the benchmark builds
// without lilv's development files), with the features they require (URID map) and every port
// connected.
struct Lilv
{
    // The pointers below stay null until the constructor binds them, so check ready() before
    // calling through any. Lilv's opaque types appear as void*, which means the compiler cannot
    // catch a world passed where a plug-in belongs; the signatures have to match lilv's C API by
    // hand.
    void* library = nullptr;
    void* (*worldNew)() = nullptr;
    void (*worldLoadAll) (void*) = nullptr;
    void (*worldFree) (void*) = nullptr;
    const void* (*worldGetAllPlugins) (const void*) = nullptr;
    void* (*newUri) (void*, const char*) = nullptr;
    void (*nodeFree) (void*) = nullptr;
    const char* (*nodeAsString) (const void*) = nullptr;
    const void* (*pluginsGetByUri) (const void*, const void*) = nullptr;
    uint32_t (*pluginGetNumPorts) (const void*) = nullptr;
    const void* (*pluginGetPortByIndex) (const void*, uint32_t) = nullptr;
    bool (*portIsA) (const void*, const void*, const void*) = nullptr;
    const void* (*portGetSymbol) (const void*, const void*) = nullptr;
    void (*pluginGetPortRangesFloat) (const void*, float*, float*, float*) = nullptr;
    void* (*pluginInstantiate) (const void*, double, const LV2_Feature* const*) = nullptr;
    void (*instanceFree) (void*) = nullptr;
    void* world = nullptr;

    // Looks up one symbol and stores it with the type of the pointer it is given. Returning
    // whether it was found lets the constructor chain the calls with &&, which stops at the first
    // missing name.
    template <typename Fn> bool bind (Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn> (dlsym (library, name));
        return fn != nullptr;
    }

    // Either everything succeeds or world stays null, whether the library is absent or lacks one
    // symbol. Lv2Peer then reports an error instead of crashing, and the engine's own benchmarks
    // still run.
    Lilv()
    {
        library = dlopen ("liblilv-0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        const auto ok =
            bind (worldNew, "lilv_world_new") && bind (worldLoadAll, "lilv_world_load_all") &&
            bind (worldFree, "lilv_world_free") && bind (worldGetAllPlugins, "lilv_world_get_all_plugins") &&
            bind (newUri, "lilv_new_uri") && bind (nodeFree, "lilv_node_free") &&
            bind (nodeAsString, "lilv_node_as_string") && bind (pluginsGetByUri, "lilv_plugins_get_by_uri") &&
            bind (pluginGetNumPorts, "lilv_plugin_get_num_ports") &&
            bind (pluginGetPortByIndex, "lilv_plugin_get_port_by_index") &&
            bind (portIsA, "lilv_port_is_a") && bind (portGetSymbol, "lilv_port_get_symbol") &&
            bind (pluginGetPortRangesFloat, "lilv_plugin_get_port_ranges_float") &&
            bind (pluginInstantiate, "lilv_plugin_instantiate") && bind (instanceFree, "lilv_instance_free");
        if (!ok)
            return;
        // Loading reads the data of all installed LV2 bundles, which is slow; get() makes it
        // happen once per process. It has to come before any plug-in lookup.
        world = worldNew();
        worldLoadAll (world);
    }

    bool ready() const { return world != nullptr; }

    // A function-local static, so the library is opened on the first peer's construction and not
    // at program start.
    static Lilv& get()
    {
        static Lilv instance;
        return instance;
    }
};

// lilv's instance record: the plug-in's descriptor and handle come first.
struct LilvInstanceHead
{
    // The order of these two fields must match the start of lilv's own record, since an instance
    // pointer is cast to this type. lilv's accessors for them are inline functions in its header,
    // so dlsym could not supply them.
    const LV2_Descriptor* descriptor;
    LV2_Handle handle;
};

// Gives each distinct URI a stable number, starting at 1 because 0 is not a valid URID. emplace
// leaves an existing entry alone: the first URI gets 1, the second 2, and asking for the first
// again still returns 1. The lock covers plug-ins that map from another thread. The table is
// shared by all peers.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    static std::mutex lock;
    static std::map<std::string, LV2_URID> ids;
    const std::scoped_lock guard (lock);
    const auto [it, added] = ids.emplace (uri, (LV2_URID)ids.size() + 1);
    return it->second;
}

// Hosts one LV2 plug-in. The plug-in holds raw addresses of the values, samples and events inside
// ports, and inputs and outputs point there too, so ports must not be resized after connection and
// the object must not be copied or moved; the factories therefore return it through unique_ptr.
class Lv2Peer
{
public:
    // `controls`: port symbol -> value; other control inputs keep their defaults.
    Lv2Peer (const char* uri, const std::map<std::string, float>& controls)
    {
        // Each failure in this constructor fills error and returns early rather than throwing.
        // Callers have to check ok() before processBlock, because descriptor may still be null.
        auto& lilv = Lilv::get();
        if (!lilv.ready())
        {
            error = "liblilv-0.so.0 not found";
            return;
        }

        auto* uriNode = lilv.newUri (lilv.world, uri);
        // The plug-in record belongs to the world and is not freed here, whereas the URI node made
        // for the lookup is ours to free.
        plugin = lilv.pluginsGetByUri (lilv.worldGetAllPlugins (lilv.world), uriNode);
        lilv.nodeFree (uriNode);
        if (plugin == nullptr)
        {
            error = std::string ("LV2 plug-in not installed: ") + uri;
            return;
        }

        auto* audioClass = lilv.newUri (lilv.world, LV2_CORE__AudioPort);
        auto* controlClass = lilv.newUri (lilv.world, LV2_CORE__ControlPort);
        auto* inputClass = lilv.newUri (lilv.world, LV2_CORE__InputPort);
        auto* atomClass = lilv.newUri (lilv.world, LV2_ATOM__AtomPort);

        const auto numPorts = lilv.pluginGetNumPorts (plugin);
        // lilv writes NaN where a port declares no value, which is why the value chosen below
        // falls back from default to minimum to 0.
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv.pluginGetPortRangesFloat (plugin, minimum.data(), maximum.data(), defaults.data());
        // Sized once, before any address inside it is taken.
        ports.resize (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv.pluginGetPortByIndex (plugin, i);
            auto& p = ports[i];
            // The symbol's node belongs to the port, so its text is copied and the node is not
            // freed.
            p.symbol = lilv.nodeAsString (lilv.portGetSymbol (plugin, port));
            p.input = lilv.portIsA (plugin, port, inputClass);
            if (lilv.portIsA (plugin, port, audioClass))
                p.kind = Port::audio;
            else if (lilv.portIsA (plugin, port, controlClass))
                p.kind = Port::control;
            else if (lilv.portIsA (plugin, port, atomClass))
                p.kind = Port::atom;
            p.value = std::isnan (defaults[i]) ? (std::isnan (minimum[i]) ? 0.0f : minimum[i]) : defaults[i];
            // Overrides are matched by port symbol. A name in controls that no port has is
            // silently ignored, so a misspelt one shows up only if the output ends up failing the
            // unchanged-signal check below.
            if (auto it = controls.find (p.symbol); it != controls.end())
                p.value = it->second;
        }
        for (auto* node : { audioClass, controlClass, inputClass, atomClass })
            lilv.nodeFree (node);

        // map and mapFeature are members because the plug-in may keep using them for as long as
        // the instance lives. The feature list ends with a null pointer, as LV2 requires.
        map.handle = nullptr;
        map.map = &mapUri;
        mapFeature = { LV2_URID__map, &map };
        features = { &mapFeature, nullptr };
        instance = lilv.pluginInstantiate (plugin, rate, features.data());
        if (instance == nullptr)
        {
            error = std::string ("could not instantiate ") + uri;
            return;
        }
        const auto* head = static_cast<const LilvInstanceHead*> (instance);
        descriptor = head->descriptor;
        handle = head->handle;

        sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
        chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
        // Every port is connected before the first run. Control ports, and those of no known kind,
        // get the address of their single float; audio ports get a block of samples; atom ports
        // get an event buffer.
        int audioIn = 0, audioOut = 0;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            auto& p = ports[i];
            void* where = &p.value;
            if (p.kind == Port::audio)
            {
                p.samples.assign ((size_t)blockSize, 0.0f);
                where = p.samples.data();
                (p.input ? inputs : outputs).push_back (&p.samples);
                (p.input ? audioIn : audioOut)++;
            }
            else if (p.kind == Port::atom)
            {
                // 64 KiB held as 8192 words of 8 bytes, which gives the 8-byte alignment that
                // atoms need.
                p.events.assign (65536 / sizeof (uint64_t), 0);
                where = p.events.data();
            }
            descriptor->connect_port (handle, i, where);
        }
        // Checked before activation, so a rejected plug-in is freed without being deactivated.
        if (audioIn != channels || audioOut != channels)
        {
            error = "not a stereo plug-in";
            return;
        }
        if (descriptor->activate != nullptr)
            descriptor->activate (handle);
        active = true;

        juce::Random random (3);
        for (auto* in : inputs)
            for (auto& x : *in)
                x = (float)(0.5 * (2.0 * random.nextDouble() - 1.0));
        // A separate copy of the input, so that processBlock can restore it whatever the plug-in
        // does to its buffers.
        noise.resize (inputs.size());
        for (size_t c = 0; c < inputs.size(); ++c)
            noise[c] = *inputs[c];
        for (int i = 0; i < 200; ++i)
            processBlock();

        // A peer that passes its input unchanged (bells not engaged) would make the comparison meaningless.
        double difference = 0.0, level = 0.0;
        for (size_t i = 0; i < (size_t)blockSize; ++i)
        {
            const double x = noise[0][i], y = (*outputs[0])[i];
            // Compares the first output with the first input over the last warm-up block. The
            // limit of 1e-4 of the input's energy is -40 dB: an output that equals the input gives
            // 0 and is rejected, while a plain 6 dB boost gives a difference about as large as the
            // input and passes.
            difference += (y - x) * (y - x);
            level += x * x;
        }
        if (difference < 1.0e-4 * level)
            error = std::string (uri) + " left the signal unchanged";
    }

    // Deactivates before freeing, and only if activation was reached. The port buffers are
    // members, so they are destroyed after this body and outlive the instance that points to them.
    ~Lv2Peer()
    {
        if (active && descriptor->deactivate != nullptr)
            descriptor->deactivate (handle);
        if (instance != nullptr)
            Lilv::get().instanceFree (instance);
    }

    bool ok() const { return error.empty(); }
    const std::string& why() const { return error; }

    // Refills the inputs, resets the event buffers and runs one block. The atom headers are
    // written every time because the plug-in replaces the output's header with what it produced,
    // so a stale size would misstate the room left.
    void processBlock()
    {
        for (size_t c = 0; c < inputs.size(); ++c)
            std::copy (noise[c].begin(), noise[c].end(), inputs[c]->begin());
        for (auto& p : ports)
            if (p.kind == Port::atom)
            {
                // An empty event sequence in, a sequence with room for events out.
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (p.events.data());
                seq->atom.type = p.input ? sequenceType : chunkType;
                // The size leaves out the 8-byte atom header. An empty input is just the sequence
                // body, 8 bytes; an output offers 65536 - 8 = 65528 bytes.
                seq->atom.size = p.input
                                     ? (uint32_t)sizeof (LV2_Atom_Sequence_Body)
                                     : (uint32_t)(p.events.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
                seq->body.unit = 0;
                seq->body.pad = 0;
            }
        descriptor->run (handle, (uint32_t)blockSize);
    }

    // Null when no audio output was connected, so it can be called on a peer that failed early.
    const float* output() const { return outputs.empty() ? nullptr : outputs.front()->data(); }

private:
    struct Port
    {
        enum Kind
        {
            other,
            audio,
            control,
            atom
        };
        std::string symbol;
        Kind kind = other;
        bool input = false;
        // The plug-in reads or writes this field directly through the connected address.
        float value = 0.0f;
        std::vector<float> samples;
        std::vector<uint64_t> events;
    };

    const void* plugin = nullptr;
    void* instance = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool active = false;
    std::vector<Port> ports;
    // Non-owning pointers to the samples inside ports, in port order, so index 0 is the first
    // channel.
    std::vector<std::vector<float>*> inputs, outputs;
    std::vector<std::vector<float>> noise;
    LV2_URID_Map map{};
    LV2_Feature mapFeature{};
    std::vector<const LV2_Feature*> features;
    LV2_URID sequenceType = 0, chunkType = 0;
    std::string error;
};

// x42 fil4 stereo with its four bells at +-6 dB (shelves and filters at their defaults).
std::unique_ptr<Lv2Peer> makeFil4()
{
    return std::make_unique<Lv2Peer> (
        "http://gareus.org/oss/lv2/fil4#stereo",
        std::map<std::string, float>{
            { "gain1", 6.0f }, { "gain2", -6.0f }, { "gain3", 6.0f }, { "gain4", -6.0f } });
}

// LSP parametric equalizer x16 stereo, IIR mode, four bells at +-6 dB, analysis off.
std::unique_ptr<Lv2Peer> makeLsp()
{
    // Port symbols count from 0 here, while fil4's gains count from 1.
    std::map<std::string, float> controls{ { "mode", 0.0f }, { "fft", 0.0f } };
    const float frequencies[] = { 100.0f, 500.0f, 2000.0f, 8000.0f };
    for (int i = 0; i < 4; ++i)
    {
        const auto n = std::to_string (i);
        controls["ft_" + n] = 1.0f; // bell
        controls["f_" + n] = frequencies[i];
        // This port takes a factor rather than decibels: 2.0 is +6.02 dB and 0.5 is -6.02 dB, so
        // bands 0 and 2 are boosted and 1 and 3 cut.
        controls["g_" + n] = i % 2 == 0 ? 2.0f : 0.5f; // linear gain, +-6 dB
        controls["q_" + n] = 1.0f;
    }
    return std::make_unique<Lv2Peer> ("http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", controls);
}

// One peer's block, timed on its own.
void runPeer (benchmark::State& state, std::unique_ptr<Lv2Peer> peer)
{
    // A peer that is not installed, or that failed its checks, marks the benchmark as skipped with
    // the reason, and the rest of the run goes on.
    if (!peer->ok())
    {
        state.SkipWithError (peer->why().c_str());
        return;
    }
    for (auto _ : state)
    {
        peer->processBlock();
        benchmark::DoNotOptimize (peer->output());
        benchmark::ClobberMemory();
    }
    setCounters (state);
}

void Engine_Peer_Fil4 (benchmark::State& state)
{
    runPeer (state, makeFil4());
}

void Engine_Peer_LspParaEqualizerX16 (benchmark::State& state)
{
    runPeer (state, makeLsp());
}

// Ours and both peers, block by block in turn, each timed on its own: whatever the machine does to one,
// it does to all three alike, so the ratios are steadier than the absolute figures.
void compareWithPeers (benchmark::State& state, Setting setting)
{
    Engine engine (setting);
    auto fil4 = makeFil4();
    auto lsp = makeLsp();
    // Both peers are needed for the ratios, so one failure skips the whole comparison. If both
    // failed, fil4's reason is the one shown.
    if (!fil4->ok() || !lsp->ok())
    {
        state.SkipWithError ((fil4->ok() ? lsp->why() : fil4->why()).c_str());
        return;
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirsFil4{}, theirsLsp{};
    for (auto _ : state)
    {
        // Neighbouring spans share a clock reading, so nothing falls between them. The library's
        // own time for this benchmark covers all three blocks together; only the counters tell
        // them apart.
        auto t0 = Clock::now();
        engine.processBlock();
        auto t1 = Clock::now();
        fil4->processBlock();
        auto t2 = Clock::now();
        lsp->processBlock();
        auto t3 = Clock::now();
        ours += t1 - t0;
        theirsFil4 += t2 - t1;
        theirsLsp += t3 - t2;
        benchmark::DoNotOptimize (engine.output().getReadPointer (0));
        benchmark::DoNotOptimize (fil4->output());
        benchmark::DoNotOptimize (lsp->output());
    }

    // Valid only after the loop, when iterations() holds the full count. For example, 1000
    // iterations totalling 10.24 ms give 10.24e6 / 512000 = 20 ns per frame.
    const auto perFrame = [&state] (Clock::duration d) {
        return std::chrono::duration<double, std::nano> (d).count() /
               ((double)state.iterations() * blockSize);
    };
    state.counters["ours_ns"] = perFrame (ours);
    state.counters["fil4_ns"] = perFrame (theirsFil4);
    state.counters["lsp_ns"] = perFrame (theirsLsp);
    state.counters["ratio_fil4"] = perFrame (ours) / perFrame (theirsFil4);
    state.counters["ratio_lsp"] = perFrame (ours) / perFrame (theirsLsp);
    // Nanoseconds per frame times frames per second: 20e-9 * 48000 = 0.00096 of a core.
    state.counters["ours_core_share"] = perFrame (ours) * 1.0e-9 * rate;
}

void Engine_VsPeers_Defaults (benchmark::State& state)
{
    compareWithPeers (state, Setting::defaults);
}
void Engine_VsPeers_OversampledHammerAllBands (benchmark::State& state)
{
    compareWithPeers (state, Setting::heavy);
}
void Engine_VsPeers_OversampledHammerAllBandsAutomated (benchmark::State& state)
{
    compareWithPeers (state, Setting::heavyMoving);
}
void Engine_VsPeers_LinearEqAlone (benchmark::State& state)
{
    compareWithPeers (state, Setting::linearEq);
}
} // namespace

BENCHMARK (Engine_Main_Defaults)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine_Main_OversampledHammerAllBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine_Main_OversampledHammerAllBandsAutomated)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine_Main_LinearEqAlone)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine_Peer_Fil4)->Unit (benchmark::kMicrosecond);
BENCHMARK (Engine_Peer_LspParaEqualizerX16)->Unit (benchmark::kMicrosecond);
// The comparisons run for at least two seconds, so that brief disturbances average out of the
// ratios.
BENCHMARK (Engine_VsPeers_Defaults)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (Engine_VsPeers_OversampledHammerAllBands)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (Engine_VsPeers_OversampledHammerAllBandsAutomated)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (Engine_VsPeers_LinearEqAlone)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
