// The control page's costs: one look painting one frame, a full page paint at 2x, an idle pass of the
// page's timers, and building a page once the artwork is warm.

#include "BenchFolders.h"
#include "editor/ButtonLAF.h"
#include "editor/Controls.h"
#include "editor/PluginGUI.h"
#include "editor/SliderLAF.h"
#include "processor/PluginProcessor.h"
#include "resources/Artwork.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
// Keeps the processor's settings and bank away from the user's real folders.
void useScratchFolders()
{
    benchsupport::useScratchFolders();
}

void Look_KnobFrame (benchmark::State& state)
{
    LAFs::SliderLAF look ((int)state.range (0));
    MSlider knob ("knob");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRange (0.0, 1.0);
    knob.setLookAndFeel (&look);
    knob.setBounds (0, 0, 177, 219);
    look.setShowLabel (false);
    look.setFaceLayout (177, 219, 0, 0, 0, 0);
    juce::Image image (juce::Image::ARGB, 177, 219, true);
    double value = 0.0;
    for (auto _ : state)
    {
        value = value >= 1.0 ? 0.0 : value + 0.125; // nine frames, all cached after the first pass
        knob.setValue (value, juce::dontSendNotification);
        juce::Graphics g (image);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);
}

void Look_StepSwitchGlow (benchmark::State& state)
{
    LAFs::ButtonLAF look (12, false);
    MToggleButton button;
    button.setName ("kv_z517_lbstp_btn");
    button.setToggleState (true, juce::dontSendNotification);
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 45, 45);
    look.setFaceLayout (45, 45, 0, 0, 0, 0);
    juce::Image image (juce::Image::ARGB, 45, 45, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
    }
    button.setLookAndFeel (nullptr);
}

void Page_FullPaint (benchmark::State& state)
{
    useScratchFolders();
    PluginProcessor processor;
    PluginGUI page (processor);
    const auto w = (int)state.range (0), h = (int)state.range (1);
    page.setSize (w, h);
    juce::Image image (juce::Image::RGB, w, h, true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false); // warm: every frame in view drawn once
    }
    for (auto _ : state)
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }
}

void Page_IdleTimerPass (benchmark::State& state)
{
    useScratchFolders();
    PluginProcessor processor;
    PluginGUI page (processor);
    page.setSize (744, 1378);
    for (int i = 0; i < 3; ++i)
        for (int id : { PluginGUI::syncTimerId, PluginGUI::meterTimerId })
            page.timerCallback (id);
    for (auto _ : state)
    {
        page.timerCallback (PluginGUI::syncTimerId);
        page.timerCallback (PluginGUI::meterTimerId);
    }
}

void Page_Construction (benchmark::State& state)
{
    useScratchFolders();
    PluginProcessor processor;
    {
        PluginGUI warm (processor); // artwork and overlay boxes made once per process
        warm.setSize (744, 1378);
    }
    for (auto _ : state)
    {
        PluginGUI page (processor);
        page.setSize (744, 1378);
        benchmark::DoNotOptimize (page.getNumChildComponents());
    }
}
// Resident memory in bytes (Linux).
double residentBytes()
{
    const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
    const auto pages = juce::StringArray::fromTokens (statm, " ", "")[1].getLargeIntValue();
    return (double)pages * (double)sysconf (_SC_PAGESIZE);
}

// What opening pages costs in resident memory, artwork cache included: a first page painted at
// 372 x 689 and 744 x 1378, then a second page likewise.
void Page_Memory (benchmark::State& state)
{
    useScratchFolders();
    PluginProcessor processor;
    const auto openAndPaint = [&processor]
    {
        auto page = std::make_unique<PluginGUI> (processor);
        for (auto [w, h] : { std::pair{ 372, 689 }, std::pair{ 744, 1378 } })
        {
            page->setSize (w, h);
            juce::Image image (juce::Image::RGB, w, h, true);
            juce::Graphics g (image);
            page->paintEntireComponent (g, false);
        }
        return page;
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        artwork::clearCache();
        const auto before = residentBytes();
        state.ResumeTiming();
        auto first = openAndPaint();
        const auto afterFirst = residentBytes();
        auto second = openAndPaint();
        const auto afterSecond = residentBytes();
        state.counters["first_page_MB"] = (afterFirst - before) / 1.0e6;
        state.counters["second_page_MB"] = (afterSecond - afterFirst) / 1.0e6;
    }
}
} // namespace

BENCHMARK (Page_Memory)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Look_KnobFrame)->Arg (1)->Arg (5)->Arg (12)->Unit (benchmark::kMicrosecond);
BENCHMARK (Look_StepSwitchGlow)->Unit (benchmark::kMicrosecond);
BENCHMARK (Page_FullPaint)->Args ({ 372, 689 })->Args ({ 744, 1378 })->Unit (benchmark::kMillisecond);
BENCHMARK (Page_IdleTimerPass)->Unit (benchmark::kMicrosecond);
BENCHMARK (Page_Construction)->Unit (benchmark::kMillisecond);
