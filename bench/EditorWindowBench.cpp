// The editor window's costs: opening it (processor there, editor built and painted once), the first
// opening in a process and later ones; a relayout plus full paint at 2184 x 1378; an idle pass of the
// sync and curve timers with the repaints it asks for.

#include "BenchFolders.h"
#include "editor/PluginEditor.h"
#include "processor/Identifiers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace
{
// Keeps the processor's settings and bank away from the user's real folders.
void useScratchFolders()
{
    benchsupport::useScratchFolders();
}

// Stands in for the window's cached image: every repaint of the editor or of a visible child reaches
// the top component's cached image as an invalidation, peer or not, so counting them counts repaints.
struct RepaintCounter final : juce::CachedComponentImage
{
    int count = 0;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
};

void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
}

// One opening, timed: the editor built for a live processor and painted once at the size it chose.
double openAndPaintMs (PluginProcessor& processor)
{
    const auto start = std::chrono::steady_clock::now();
    {
        PluginEditor editor (processor);
        paintOnce (editor);
    }
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

constexpr auto firstOpenVariable = "Z517_BENCH_FIRST_OPEN_CHILD";

// The first opening in a process pays for fonts, artwork and shared look-and-feels. Other benchmarks in
// this executable warm those, so the figure comes from a fresh copy of the executable that runs nothing
// else: EditorWindow_FirstOpen starts it with the variable set, which registers the one benchmark below.
void EditorWindow_FirstOpenChild (benchmark::State& state)
{
    useScratchFolders();
    for (auto _ : state)
    {
        const auto processorStart = std::chrono::steady_clock::now();
        PluginProcessor processor;
        const auto processorMs =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - processorStart)
                .count();
        state.SetIterationTime (openAndPaintMs (processor) / 1000.0);
        state.counters["processor_ms"] = processorMs;
    }
}

[[maybe_unused]] const bool childRegistered = []
{
    if (std::getenv (firstOpenVariable) != nullptr)
        benchmark::RegisterBenchmark ("EditorWindow_FirstOpenChild", EditorWindow_FirstOpenChild)
            ->Iterations (1)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond);
    return true;
}();

// Opening the window in a fresh process, each iteration one process: the time is the child's own
// measurement of editor construction to first paint (process start-up and the processor excluded).
void EditorWindow_FirstOpen (benchmark::State& state)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    double processorMs = 0.0;
    for (auto _ : state)
    {
        juce::ChildProcess child;
        if (!child.start (juce::StringArray{ "/usr/bin/env", juce::String (firstOpenVariable) + "=1", self,
                                             "--benchmark_filter=^EditorWindow_FirstOpenChild/",
                                             "--benchmark_format=json" },
                          juce::ChildProcess::wantStdOut))
        {
            state.SkipWithError ("could not start the benchmark executable again");
            return;
        }
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);
        const auto json = juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));
        const auto* runs = json["benchmarks"].getArray();
        if (runs == nullptr || runs->isEmpty())
        {
            state.SkipWithError ("the child run reported no figure");
            return;
        }
        const auto& run = runs->getReference (0);
        state.SetIterationTime ((double)run["real_time"] / 1000.0); // the child reports milliseconds
        processorMs = (double)run["processor_ms"];
    }
    state.counters["processor_ms"] = processorMs;
}

// Later openings in the same process: fonts and artwork warm, a new processor and editor each time.
void EditorWindow_LaterOpen (benchmark::State& state)
{
    useScratchFolders();
    {
        PluginProcessor warm;
        openAndPaintMs (warm);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<PluginProcessor>();
        state.ResumeTiming();
        {
            PluginEditor editor (*processor);
            paintOnce (editor);
        }
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

// The wide window at twice its design size: a full relayout (the editor's own size round trip, every
// child placed) and a paint of the whole window, the curve view included. Argument 0 lays out again at
// the same size (children keep their sizes and cached layers); 1 comes from a slightly smaller window
// (laid out untimed), as a user's drag does, so every child is resized and redraws its caches.
void EditorWindow_RelayoutAndPaint (benchmark::State& state)
{
    const auto fromOtherSize = state.range (0) != 0;
    useScratchFolders();
    PluginProcessor processor;
    PluginEditor editor (processor);
    editor.displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    processor.setStoredExtra (2, ids::analyserPanel, "EXTRA");
    processor.setStoredExtra (1378, ids::windowHeight, "EXTRA");
    editor.applyLayout (false);
    if (editor.getWidth() != 2184 || editor.getHeight() != 1378)
    {
        state.SkipWithError ("the window did not take 2184 x 1378");
        return;
    }
    juce::Image image (juce::Image::RGB, 2184, 1378, true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false); // warm: every frame in view drawn once
    }
    for (auto _ : state)
    {
        if (fromOtherSize)
        {
            state.PauseTiming();
            processor.setStoredExtra (1300, ids::windowHeight, "EXTRA");
            editor.applyLayout (false);
            processor.setStoredExtra (1378, ids::windowHeight, "EXTRA");
            state.ResumeTiming();
        }
        editor.applyLayout (false);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
    state.counters["width"] = editor.getWidth();
    state.counters["height"] = editor.getHeight();
}

// An idle pass of the sync timer (0) and the curve timer (6) on an open window nobody touches, with the
// repaints the pass asks for (none expected once the window has settled).
void EditorWindow_IdleTimerPass (benchmark::State& state)
{
    useScratchFolders();
    PluginProcessor processor;
    PluginEditor editor (processor);
    editor.displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
    processor.setStoredExtra (2, ids::analyserPanel, "EXTRA");
    processor.setStoredExtra (1378, ids::windowHeight, "EXTRA");
    editor.applyLayout (false);
    editor.setVisible (true);
    paintOnce (editor);
    for (int i = 0; i < 5; ++i) // settle: pending resizes, strip text, first curve
        for (int id : { 0, 6 })
            editor.runTimer (id);

    auto* counter = new RepaintCounter();
    editor.setCachedComponentImage (counter); // owned by the editor from here
    counter->count = 0;                       // installing it repaints once
    std::int64_t passes = 0;
    for (auto _ : state)
    {
        editor.runTimer (0);
        editor.runTimer (6);
        ++passes;
    }
    state.counters["repaints"] = counter->count;
    state.counters["repaints_per_pass"] = passes > 0 ? (double)counter->count / (double)passes : 0.0;
    editor.setCachedComponentImage (nullptr);
}
} // namespace

BENCHMARK (EditorWindow_FirstOpen)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (EditorWindow_LaterOpen)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorWindow_RelayoutAndPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (EditorWindow_IdleTimerPass)->Unit (benchmark::kMicrosecond);
