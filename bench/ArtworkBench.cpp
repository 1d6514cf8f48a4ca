#include "resources/Artwork.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace
{
const int switchStyles[]{ 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27 };

// Resident set size of the process in bytes (Linux).
double residentBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) * 1024.0;
    return 0.0;
}

// The first frame of the largest strip, from an empty cache: the style's shared body and the frame.
void firstFrameOfLargestStrip (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        artwork::clearCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize (artwork::knobFrame (1, false, 80));
    }
    artwork::clearCache();
}
BENCHMARK (firstFrameOfLargestStrip)->Unit (benchmark::kMillisecond);

// The tallest frame, a lit gain fader (LB gain, 124 x 236), from an empty cache.
void firstFrameOfLitGainFader (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        artwork::clearCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize (artwork::knobFrame (5, true, 45));
    }
    artwork::clearCache();
}
BENCHMARK (firstFrameOfLitGainFader)->Unit (benchmark::kMillisecond);

// Another frame of a style whose body is already drawn (what turning a knob costs at each new frame).
void nextFrameOfLargestStrip (benchmark::State& state)
{
    artwork::knobFrame (1, false, 0);
    int frame = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (artwork::knobFrame (1, false, frame));
        frame = frame % 160 + 1;
        if (frame == 1)
        {
            state.PauseTiming();
            artwork::clearCache();
            artwork::knobFrame (1, false, 0);
            state.ResumeTiming();
        }
    }
    artwork::clearCache();
}
BENCHMARK (nextFrameOfLargestStrip)->Unit (benchmark::kMillisecond);

void cachedFrame (benchmark::State& state)
{
    artwork::knobFrame (1, true, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize (artwork::knobFrame (1, true, 40));
    artwork::clearCache();
}
BENCHMARK (cachedFrame);

void faceplateDrawing (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        artwork::clearCache();
        state.ResumeTiming();
        benchmark::DoNotOptimize (artwork::faceplate());
    }
    artwork::clearCache();
}
BENCHMARK (faceplateDrawing)->Unit (benchmark::kMillisecond)->Iterations (5);

// Memory of every look painted once at 2x (both variants and both switch states), with the page
// pictures: the cache's bytes and the growth of the resident set.
void everyLookPaintedOnce (benchmark::State& state)
{
    double cacheBytes = 0, residentGrowth = 0;
    for (auto _ : state)
    {
        artwork::clearCache();
        const auto before = residentBytes();
        for (auto style : switchStyles)
            for (int f = 0; f < artwork::switchStrip (style).frames; ++f)
                benchmark::DoNotOptimize (artwork::switchFrame (style, f));
        for (int style = 1; style <= 19; ++style)
            for (auto lit : { false, true })
                benchmark::DoNotOptimize (
                    artwork::knobFrame (style, lit, artwork::knobStrip (style).frames / 2));
        benchmark::DoNotOptimize (artwork::faceplate());
        for (int band = 0; band < 4; ++band)
            benchmark::DoNotOptimize (artwork::bandOverlayBox (band));
        benchmark::DoNotOptimize (artwork::aboutLogo());
        benchmark::DoNotOptimize (artwork::shapeSprite());
        cacheBytes = (double)artwork::cachedBytes();
        residentGrowth = residentBytes() - before;
    }
    state.counters["cache_MB"] = cacheBytes / (1024.0 * 1024.0);
    state.counters["resident_growth_MB"] = residentGrowth / (1024.0 * 1024.0);
    state.counters["frame_cache_limit_MB"] = (double)artwork::cacheLimit() / (1024.0 * 1024.0);
    artwork::clearCache();
}
BENCHMARK (everyLookPaintedOnce)->Unit (benchmark::kMillisecond)->Iterations (1);

// Dragging the largest knob through all its frames: the cache stays at its limit.
void wholeStripThroughTheCache (benchmark::State& state)
{
    double peak = 0;
    for (auto _ : state)
    {
        artwork::clearCache();
        for (auto lit : { false, true })
            for (int style = 1; style <= 19; ++style)
                for (int f = 0; f < artwork::knobStrip (style).frames; ++f)
                {
                    benchmark::DoNotOptimize (artwork::knobFrame (style, lit, f));
                    peak = std::max (peak, (double)artwork::frameCacheBytes());
                }
    }
    state.counters["frame_cache_peak_MB"] = peak / (1024.0 * 1024.0);
    artwork::clearCache();
}
BENCHMARK (wholeStripThroughTheCache)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
