#include "BenchFolders.h"
#include "browser/KVBankBrowser.h"
#include "presets/BankFolder.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
const bool benchFolders = benchsupport::useScratchFolders();

// 2000 presets: 100 in each of 20 folders.
void fillBank()
{
    static bool filled = false;
    if (filled)
        return;
    filled = true;
    PresetRecord record;
    record.note = "A bench preset with a short description.";
    record.tags = { "bench", "eq" };
    record.values["kv_z517_eq1gain_sldr"] = 1.5f;
    for (int folder = 0; folder < 20; ++folder)
        for (int i = 0; i < 100; ++i)
        {
            const auto file = getBankRoot()
                                  .getChildFile ("Folder " + juce::String (folder))
                                  .getChildFile ("Preset " + juce::String (i) + ".Z517Preset");
            record.name = file.getFileNameWithoutExtension();
            writePresetRecord (file, record, nullptr);
        }
}

// An arrow of the bar with the browser closed: rebuild the lists, walk the bank, load the next preset.
void BM_BrowserStepClosed (benchmark::State& state)
{
    fillBank();
    PluginProcessor processor;
    KVBankBrowser browser (processor);
    browser.stepLoadedPreset (1);
    for (auto _ : state)
        browser.stepLoadedPreset (1);
    state.counters["presets"] = (double)browser.buildWalkList().size();
}
BENCHMARK (BM_BrowserStepClosed)->Unit (benchmark::kMillisecond);

// Opening the browser over a parent and closing it again.
void BM_BrowserOpenClose (benchmark::State& state)
{
    fillBank();
    PluginProcessor processor;
    juce::Component parent;
    parent.setSize (1100, 700);
    KVBankBrowser browser (processor);
    parent.addChildComponent (browser);
    browser.setBounds (55, 23, 720, 368);
    browser.selectFolderRow (1);
    for (auto _ : state)
    {
        browser.setOpen (true);
        browser.setOpen (false);
    }
}
BENCHMARK (BM_BrowserOpenClose)->Unit (benchmark::kMillisecond);

// One hover tick over a preset row whose line is cached: one attribute query, no read.
void BM_BrowserHoverTick (benchmark::State& state)
{
    fillBank();
    PluginProcessor processor;
    KVBankBrowser browser (processor);
    browser.setBounds (0, 0, 720, 368);
    browser.selectFolderRow (1);
    const auto overRow = browser.presetList.getPosition() + juce::Point<int> (40, 5);
    browser.hoverTextAt (overRow);
    for (auto _ : state)
        benchmark::DoNotOptimize (browser.hoverTextAt (overRow));
}
BENCHMARK (BM_BrowserHoverTick)->Unit (benchmark::kMicrosecond);
} // namespace
