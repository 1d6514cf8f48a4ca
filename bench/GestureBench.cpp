// Dot gestures on the curve display: one drag event with six co-dragged bands (twelve parameter writes
// inside their open gestures, dots and card following at once), and the refresh tick after 1 or 100 such
// events (each changed section row is re-measured once, however many events came before the tick).
//
//   z517_bench --benchmark_filter='Gesture'
//
// Counters: rows_measured per tick (the same after 1 and after 100 events).

#include "BenchFolders.h"
#include "display/IRGraph.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const bool gestureScratchFolders = benchsupport::useScratchFolders();

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, now, p, now, 1, dragged);
}

// A prepared processor and the view with six bands selected and a drag of the first one under way.
struct DragRig
{
    DragRig()
    {
        juce::ignoreUnused (gestureScratchFolders);
        processor = std::make_unique<PluginProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        magnitudes.assign (4096, 1.0);
        view = std::make_unique<IRGraph> (*processor, [this] { return magnitudes; });
        view->setSampleRate (48000.0f);
        view->setVisible (true);
        view->setBounds (0, 0, 720, 689);

        auto set = [this] (const juce::String& id, float v)
        {
            auto* p = processor->parameterTree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        };
        for (const auto& id : { ids::lbStep, ids::lmbStep, ids::hmbStep, ids::hbStep })
            set (id, 0.0f);
        set (ids::lbFreq, 100.0f);
        set (ids::lbGain, 2.0f);
        set (ids::lmbFreq, 400.0f);
        set (ids::lmbGain, -2.0f);
        set (ids::hmbFreq, 2000.0f);
        set (ids::hmbGain, 3.0f);
        set (ids::hbFreq, 8000.0f);
        set (ids::hbGain, -3.0f);
        set (ids::lsFreq, 60.0f);
        set (ids::lsGain, 0.2f);
        set (ids::hsFreq, 12000.0f);
        set (ids::hsGain, -0.2f);
        view->syncFromParameters();
        for (int band : { 0, 1, 2, 3, 6, 7 })
            view->selected[(size_t)band] = true;
        start = { view->dots[0].x, view->dots[0].y };
        view->mouseDown (eventAt (*view, start, juce::ModifierKeys::leftButtonModifier, false));
        view->timerCallback (IRGraph::refreshTimerId);
    }

    ~DragRig() { view->mouseUp (eventAt (*view, start, {}, false)); }

    void dragTo (int step)
    {
        const juce::Point<float> at (start.x + (float)(step % 40), start.y - (float)(step % 23));
        view->mouseDrag (eventAt (*view, at, juce::ModifierKeys::leftButtonModifier, true));
    }

    std::unique_ptr<PluginProcessor> processor;
    std::vector<double> magnitudes;
    std::unique_ptr<IRGraph> view;
    juce::Point<float> start;
};

void BM_GestureDragEventSixBands (benchmark::State& state)
{
    DragRig rig;
    int step = 0;
    for (auto _ : state)
        rig.dragTo (++step);
    state.counters["open_gestures"] = (double)rig.view->openGestures.size();
}
BENCHMARK (BM_GestureDragEventSixBands)->Unit (benchmark::kMicrosecond);

// Arg: drag events between two refresh ticks; only the tick is timed.
void BM_GestureTickAfterDragEvents (benchmark::State& state)
{
    const auto events = (int)state.range (0);
    DragRig rig;
    int step = 0;
    long measured = 0, ticks = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < events; ++i)
            rig.dragTo (++step);
        const auto before = rig.view->responses.getMeasureCount();
        state.ResumeTiming();
        rig.view->timerCallback (IRGraph::refreshTimerId);
        state.PauseTiming();
        measured += rig.view->responses.getMeasureCount() - before;
        ++ticks;
        state.ResumeTiming();
    }
    state.counters["rows_measured"] = ticks > 0 ? (double)measured / (double)ticks : 0.0;
}
BENCHMARK (BM_GestureTickAfterDragEvents)->Arg (1)->Arg (100)->Unit (benchmark::kMillisecond);
} // namespace
