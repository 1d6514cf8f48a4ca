// The bank scan and the search over a generated bank of 2000 presets in 50 folders (with tags and
// descriptions), in a temporary folder: the first pass (every file opened), an unchanged re-scan
// (every entry copied), the fingerprint walk of a list rebuild, and the search per keystroke.

#include "browser/BankActions.h"
#include "browser/BankLists.h"
#include "browser/BankScan.h"
#include "presets/PresetFile.h"

#include <benchmark/benchmark.h>

namespace
{
// Writes its 2000 preset files in the constructor and deletes the whole folder in the destructor.
// The benchmarks reach it through get(), so they share one set of files and must leave it
// unchanged.
struct GeneratedBank
{
    juce::File root;

    GeneratedBank()
    {
        // The random suffix keeps two runs on the same machine from sharing, and then deleting,
        // each other's folder.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("z517-bench-bank-" +
                                  juce::String (juce::Random::getSystemRandom().nextInt64()));
        const juce::StringArray words{ "Warm", "Dark", "Bright", "Pad",  "Lead",
                                       "Bass", "Air",  "Punch",  "Glue", "Tape" };
        // Everything in a preset derives from i, so the content is the same on each run. For i =
        // 37 the file is "Punch Bright 37" in "Folder 37", tagged Punch and Bass. The number in
        // the name keeps names unique, since the word pairs repeat.
        for (int i = 0; i < 2000; ++i)
        {
            PresetRecord record;
            record.note =
                "A " + words[i % 10].toLowerCase() + " sound for " + words[(i / 10) % 10].toLowerCase();
            // The two words can coincide: i = 0 gives Warm twice.
            record.tags = { words[i % 10], words[(i / 7) % 10] };
            // Cycles through whole steps from -12 (i % 24 = 0) to 11 (i % 24 = 23).
            record.values["kv_z517_eq1gain_sldr"] = (float)(i % 24) - 12.0f;
            // The same path is passed for each record; the bytes are written to the file chosen
            // below.
            auto tree = buildPresetXml (juce::File ("/x.Z517Preset"), record, nullptr);
            juce::MemoryBlock bytes;
            juce::AudioProcessor::copyXmlToBinary (*tree, bytes);
            auto file = root.getChildFile ("Folder " + juce::String (i % 50))
                            .getChildFile (words[i % 10] + " " + words[(i / 3) % 10] + " " +
                                           juce::String (i) + ".Z517Preset");
            // The folder has to exist before the file can be written; from i = 50 on it already
            // does, and the call changes nothing.
            file.getParentDirectory().createDirectory();
            file.replaceWithData (bytes.getData(), bytes.getSize());
        }
    }
    ~GeneratedBank() { root.deleteRecursively(); }

    static GeneratedBank& get()
    {
        // Built on the first call and destroyed at process exit. The callers fetch it before their
        // timed loops, so generating the files is not measured, and a run filtered to other
        // benchmarks does not generate them.
        static GeneratedBank bank;
        return bank;
    }
};

void BM_BankScanFirstPass (benchmark::State& state)
{
    const auto& root = GeneratedBank::get().root;
    for (auto _ : state)
    {
        // A new index for each pass, with no previous one handed over, so no pass can reuse the
        // entries of the one before.
        BankIndex index;
        buildBankIndex (root, nullptr, index, nullptr);
        benchmark::DoNotOptimize (index.fingerprint);
        // Guards the timing against a partial scan: a missing or unread preset would make the pass
        // look faster than it is.
        if (index.entries.size() != 2000 || index.unreadCount != 0)
            state.SkipWithError ("unexpected index");
    }
}
BENCHMARK (BM_BankScanFirstPass)->Unit (benchmark::kMillisecond);

void BM_BankScanUnchanged (benchmark::State& state)
{
    const auto& root = GeneratedBank::get().root;
    // Filled once outside the timed loop and then passed to each re-scan as the index to compare
    // with.
    BankIndex previous;
    buildBankIndex (root, nullptr, previous, nullptr);
    for (auto _ : state)
    {
        BankIndex index;
        buildBankIndex (root, nullptr, index, &previous);
        benchmark::DoNotOptimize (index.fingerprint);
    }
}
BENCHMARK (BM_BankScanUnchanged)->Unit (benchmark::kMillisecond);

void BM_BankFingerprintWalk (benchmark::State& state)
{
    const auto& root = GeneratedBank::get().root;
    for (auto _ : state)
    {
        // Set back to 0 for each walk, so the iterations start alike.
        int budget = 0;
        benchmark::DoNotOptimize (walkBankFolder (root, root, nullptr, nullptr, nullptr, budget));
    }
}
BENCHMARK (BM_BankFingerprintWalk)->Unit (benchmark::kMillisecond);

// Stands in for the browser window: it keeps the search text in a plain string and ignores display
// requests, so the timings hold the lists' own work without a real window's.
struct QuietHost : BankListsHost
{
    juce::String text;
    juce::String getSearchText() override { return text; }
    void setSearchTextSilently (const juce::String& t) override { text = t; }
    void setMatchCountTextSilently (const juce::String&) override {}
    void focusSearchBox() override {}
    void showStatus (const juce::String&) override {}
    bool isBrowserShowing() override { return true; }
    bool isSavePanelShowing() override { return false; }
    void repaintBrowser() override {}
    void clearHoverCache() override {}
    void loadPreset (int, bool) override {}
    void showPresetMenu (int, const juce::MouseEvent&) override {}
    void showFolderMenu (int, const juce::MouseEvent&) override {}
    bool holdOpenedMenuFor (bool, const juce::MouseEvent&) override { return false; }
};

// One keystroke of typing "warm #pad": the search runs on every change of the text.
void BM_BankSearchKeystroke (benchmark::State& state)
{
    auto index = std::make_shared<BankIndex>();
    buildBankIndex (GeneratedBank::get().root, nullptr, *index, nullptr);
    juce::ListBox presets, folders;
    presets.setBounds (0, 0, 500, 300);
    folders.setBounds (0, 0, 190, 300);
    QuietHost host;
    // Declared after the host and both list boxes, so it is destroyed before the objects it was
    // given.
    BankLists lists (host, presets, folders);
    lists.bankIndex = index;
    const juce::String typed = "warm #pad";
    int keystroke = 0;
    for (auto _ : state)
    {
        // Types one more character per iteration, then starts over: keystroke 0 gives "w", 5 gives
        // "warm #", 8 the whole text and 9 "w" again. The reported time is therefore a mean over
        // the nine prefixes.
        host.text = typed.substring (0, 1 + keystroke % typed.length());
        ++keystroke;
        lists.runSearch();
        benchmark::DoNotOptimize (lists.matchCount);
    }
}
BENCHMARK (BM_BankSearchKeystroke)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// Accepts any description or tags and drops the callback of askToConfirm, so an action waiting for
// confirmation does not run.
struct QuietActionsHost : BankActionsHost
{
    void showStatus (const juce::String&) override {}
    juce::String getLoadedPresetName() override { return {}; }
    void setLoadedPresetName (const juce::String&) override {}
    void refreshBankBars() override {}
    bool checkDescriptionText (const juce::String&) override { return true; }
    bool checkTagsText (const juce::String&) override { return true; }
    void askToConfirm (const juce::String&, std::function<void()>) override {}
};

// Reports an empty path and name and a time of 0, and ignores changes, so the actions see no
// loaded preset throughout.
struct NoLoadedPreset : LoadedPresetAccess
{
    juce::String getLoadedPresetPath() override { return {}; }
    juce::String getLoadedPresetName() override { return {}; }
    int64_t getLoadedPresetTime() override { return 0; }
    void setLoadedPresetWithTime (const juce::String&, const juce::String&, int64_t) override {}
    void clearLoadedPreset() override {}
    void setRescueSlot (const juce::String&, const juce::String&) override {}
    void clearGoBackPointIfUnder (const juce::File&) override {}
    void retargetGoBackPoint (const juce::File&, const juce::File&) override {}
};

// Building the tag menu of one preset over the whole index (the bank's tag counts are gathered anew).
void BM_BankTagMenu (benchmark::State& state)
{
    auto index = std::make_shared<BankIndex>();
    buildBankIndex (GeneratedBank::get().root, nullptr, *index, nullptr);
    juce::ListBox presets, folders;
    QuietHost host;
    BankLists lists (host, presets, folders);
    lists.bankIndex = index;
    QuietActionsHost actionsHost;
    NoLoadedPreset loaded;
    BankActions actions (lists, loaded, actionsHost);
    // Taken by index from the 2000 entries, so which preset it is depends on the scan's order. It
    // is a copy, made before timing starts.
    const auto path = index->entries[7].path;
    for (auto _ : state)
    {
        // Both outputs start empty in each iteration, so menus do not pile up; creating and
        // freeing them is part of the measured time.
        std::vector<InlineMenu::Item> items;
        juce::StringArray tags;
        actions.buildTagMenu (path, items, tags);
        benchmark::DoNotOptimize (items.size());
    }
}
BENCHMARK (BM_BankTagMenu)->Unit (benchmark::kMicrosecond);
} // namespace
