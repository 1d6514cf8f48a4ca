// The curve display on the message thread: one full refresh (eight section rows re-measured and a new
// measurement turned into the total curve), one full repaint with both cached layers re-rendered, a warm
// frame (cached layers reused, only the spectra and the dot layer drawn), and one analyser tick.
//
//   z517_bench --benchmark_filter='Curve|Analyser'
//
// Counters: background_renders and overlay_renders per iteration (a warm frame must show 0). Views paint
// into an RGB image, as into the backing image of an opaque editor window.

#include "BenchFolders.h"
#include "display/IRGraph.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const bool scratchFolders = benchsupport::useScratchFolders();

struct Rig
{
    explicit Rig (double rate = 48000.0, int block = 512)
    {
        juce::ignoreUnused (scratchFolders);
        processor = std::make_unique<PluginProcessor>();
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        processor->timerCallback (PluginProcessor::latencyTimerId);
        magnitudes[0].assign (4096, 1.0);
        magnitudes[1].assign (4096, 1.0);
        for (size_t j = 0; j < 4096; ++j)
            magnitudes[1][j] = 1.0 + 0.5 * std::sin ((double)j * 0.01);
        view = std::make_unique<IRGraph> (*processor, [this] { return magnitudes[(size_t)(flip++ & 1)]; });
        view->setSampleRate ((float)rate);
        view->setVisible (true);
        view->setBounds (0, 0, 720, 689);
    }

    // Moves every section's inputs, so that all eight rows are measured again.
    void moveSections (int phase)
    {
        const auto s = (float)(phase & 1);
        auto set = [this] (const juce::String& id, float v)
        { processor->parameterTree.getRawParameterValue (id)->store (v); };
        set (ids::lbGain, 3.0f + s);
        set (ids::lmbGain, -4.0f - s);
        set (ids::hmbGain, 5.0f + s);
        set (ids::hbGain, 2.0f + s);
        set (ids::hpFreq, 3.0f + s);
        set (ids::lpFreq, 4.0f + s);
        set (ids::lsGain, 0.2f + 0.1f * s);
        set (ids::hsGain, -0.2f - 0.1f * s);
    }

    void feedAudio (int samples)
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int done = 0; done < samples; done += 512)
        {
            const auto n = std::min (512, samples - done);
            block.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i,
                                     0.3f * std::sin (0.05f * (float)(done + i)) + 0.1f * random.nextFloat());
            processor->processBlock (block, midi);
        }
    }

    std::unique_ptr<PluginProcessor> processor;
    std::vector<double> magnitudes[2];
    int flip = 0;
    std::unique_ptr<IRGraph> view;
    juce::Random random{ 1 };
};

void BM_CurveRefresh48k (benchmark::State& state)
{
    Rig rig;
    int phase = 0;
    for (auto _ : state)
    {
        rig.moveSections (++phase);
        rig.view->syncFromParameters();
    }
    state.counters["rows_per_refresh"] = 8;
}
BENCHMARK (BM_CurveRefresh48k)->Unit (benchmark::kMillisecond);

void paintAt (IRGraph& view, juce::Image& canvas, float scale)
{
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (scale));
    view.paintEntireComponent (g, false);
}

void BM_CurveFullRepaint (benchmark::State& state)
{
    const auto scale = (float)state.range (0);
    Rig rig;
    rig.moveSections (1);
    rig.view->syncFromParameters();
    juce::Image canvas (juce::Image::RGB, (int)(720 * scale), (int)(689 * scale), true);
    const auto backgrounds = rig.view->backgroundRenders;
    for (auto _ : state)
    {
        rig.view->backgroundDirty = true;
        rig.view->overlayDirty = true;
        paintAt (*rig.view, canvas, scale);
    }
    state.counters["background_renders"] = benchmark::Counter (
        (double)(rig.view->backgroundRenders - backgrounds), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_CurveFullRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// The two cached layers alone (the parts of a full repaint).
void BM_CurveBackgroundRender (benchmark::State& state)
{
    const auto scale = (float)state.range (0);
    Rig rig;
    for (auto _ : state)
        rig.view->renderBackground (scale);
}
BENCHMARK (BM_CurveBackgroundRender)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BM_CurveLayerRender (benchmark::State& state)
{
    const auto scale = (float)state.range (0);
    Rig rig;
    rig.moveSections (1);
    rig.view->syncFromParameters();
    for (auto _ : state)
        rig.view->renderOverlayImage (scale);
}
BENCHMARK (BM_CurveLayerRender)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

void BM_CurveWarmAnalyserFrame (benchmark::State& state)
{
    const auto scale = (float)state.range (0);
    Rig rig;
    rig.moveSections (1);
    rig.view->syncFromParameters();
    for (int i = 0; i < 10; ++i)
    {
        rig.feedAudio (1440);
        rig.view->analyser.timerCallback();
    }
    juce::Image canvas (juce::Image::RGB, (int)(720 * scale), (int)(689 * scale), true);
    paintAt (*rig.view, canvas, scale);
    const auto backgrounds = rig.view->backgroundRenders;
    const auto overlays = rig.view->overlayRenders;
    for (auto _ : state)
        paintAt (*rig.view, canvas, scale);
    state.counters["background_renders"] = (double)(rig.view->backgroundRenders - backgrounds);
    state.counters["overlay_renders"] = (double)(rig.view->overlayRenders - overlays);
}
BENCHMARK (BM_CurveWarmAnalyserFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// The analyser's own paint (both spectra), at design size and at 2x.
void BM_AnalyserPaint (benchmark::State& state)
{
    const auto scale = (float)state.range (0);
    Rig rig;
    for (int i = 0; i < 10; ++i)
    {
        rig.feedAudio (1440);
        rig.view->analyser.timerCallback();
    }
    auto& analyser = rig.view->analyser;
    juce::Image canvas (juce::Image::RGB, (int)(analyser.getWidth() * scale),
                        (int)(analyser.getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        analyser.paint (g);
    }
}
BENCHMARK (BM_AnalyserPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// One tick with 30 ms of audio waiting in both feeds. Args: rate, block size, resolution (0 = Auto).
void BM_AnalyserTick (benchmark::State& state)
{
    const auto rate = (double)state.range (0);
    const auto block = (int)state.range (1);
    Rig rig (rate, block);
    auto& analyser = rig.view->analyser;
    analyser.resolutionOrder = (int)state.range (2);
    rig.feedAudio (4096);
    analyser.timerCallback(); // settles the order
    const auto samples = (int)std::lround (0.03 * rate);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.feedAudio (samples);
        state.ResumeTiming();
        analyser.timerCallback();
    }
    state.counters["fft_size"] = 1 << analyser.output.getFftOrder();
}
BENCHMARK (BM_AnalyserTick)
    ->Args ({ 48000, 512, 13 })
    ->Args ({ 48000, 512, 0 })
    ->Args ({ 192000, 512, 13 })
    ->Unit (benchmark::kMicrosecond);
} // namespace
