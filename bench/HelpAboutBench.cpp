// The editor's one-off costs while its first window opens: collecting every text the message strip can
// show and fitting the strip font to them; opening the about page of the largest window (snapshot and
// blur); building and opening the main menu; and the hover lookup that runs every 30 ms over a knob.

#include "editor/FontLookAndFeel.h"
#include "editor/HelpRegistry.h"
#include "editor/InlineMenu.h"
#include "editor/MainMenu.h"
#include "editor/VersionWindowGui.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
PluginProcessor& benchProcessor()
{
    static PluginProcessor processor;
    return processor;
}

void BM_CollectDisplayTexts (benchmark::State& state)
{
    auto& processor = benchProcessor();
    for (auto _ : state)
        benchmark::DoNotOptimize (collectDisplayTexts (processor));
    state.counters["texts"] = (double)collectDisplayTexts (processor).size();
}
BENCHMARK (BM_CollectDisplayTexts)->Unit (benchmark::kMillisecond);

// What the first editor of a process pays: the collection and the fitting, uncached.
void BM_CollectAndFitStripFont (benchmark::State& state)
{
    auto& processor = benchProcessor();
    float height = 0.0f;
    for (auto _ : state)
    {
        height = fitFontHeight ({ 0.0f, 0.0f, stripTextBoxWidth, stripTextBoxHeight },
                                collectDisplayTexts (processor), makeInterFont (15.0f));
        benchmark::DoNotOptimize (height);
    }
    state.counters["height"] = height;
}
BENCHMARK (BM_CollectAndFitStripFont)->Unit (benchmark::kMillisecond);

// The hover help of a knob: a fresh snapshot, the ordinal and the joined text.
void BM_HoverLookup (benchmark::State& state)
{
    auto& processor = benchProcessor();
    ParameterSnapshot snapshot;
    for (auto _ : state)
    {
        snapshotParameterValues (processor, snapshot);
        benchmark::DoNotOptimize (joinTooltip (hintTextFor (snapshot, helpIndexForParameter (ids::hbGain))));
    }
}
BENCHMARK (BM_HoverLookup)->Unit (benchmark::kMicrosecond);

// A window-sized component with something to blur.
struct BusyWindow : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkgrey, 0.0f, 0.0f, juce::Colours::black,
                                                 0.0f, (float)getHeight(), false));
        g.fillAll();
        g.setColour (juce::Colours::lightgrey);
        for (int i = 0; i < 40; ++i)
            g.drawEllipse ((float)(i * 53 % getWidth()), (float)(i * 97 % getHeight()), 90.0f, 90.0f, 4.0f);
    }
};

void BM_AboutPageSnapshotAndBlur (benchmark::State& state)
{
    BusyWindow window;
    window.setBounds (0, 0, (int)state.range (0), (int)state.range (1));
    for (auto _ : state)
        benchmark::DoNotOptimize (VersionWindowGui::takeBlurredSnapshot (window));
}
BENCHMARK (BM_AboutPageSnapshotAndBlur)
    ->Args ({ 2184, 1378 })
    ->Args ({ 372, 689 })
    ->Unit (benchmark::kMillisecond);

void BM_BlurOnly (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 2184, 1378, true);
    for (auto _ : state)
    {
        VersionWindowGui::blurInPlace (image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_BlurOnly)->Unit (benchmark::kMillisecond);

// JUCE's own 7 x 7 convolution, for comparison.
void BM_JuceConvolutionBlur (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 2184, 1378, true);
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    for (auto _ : state)
    {
        kernel.applyToImage (image, image, image.getBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_JuceConvolutionBlur)->Unit (benchmark::kMillisecond)->Iterations (2);

void BM_OpenMainMenu (benchmark::State& state)
{
    juce::Component window;
    window.setBounds (0, 0, 372, 689);
    InlineMenu menu;
    for (auto _ : state)
    {
        menu.show (window, { 20, 40 }, { 0, 0, 372, 646 }, mainMenu::buildPages(), [] (int) {});
        menu.close();
    }
}
BENCHMARK (BM_OpenMainMenu)->Unit (benchmark::kMicrosecond);
} // namespace
