#pragma once

#include "browser/KVBankBrowser.h"
#include "editor/TooltipGate.h"
#include "platform/Clock.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/GlobalSettings.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace browsertests
{
// The test clock: a hand-driven millisecond counter.
inline std::atomic<uint32_t>& clockValue()
{
    static std::atomic<uint32_t> value{ 1000 };
    return value;
}

struct TestClock
{
    explicit TestClock (uint32_t start = 1000)
    {
        clockValue() = start;
        platform::setMillisecondSource ([] { return clockValue().load(); });
    }
    ~TestClock() { platform::setMillisecondSource (nullptr); }
    void set (uint32_t t) { clockValue() = t; }
    void advance (uint32_t ms) { clockValue() += ms; }
    uint32_t now() const { return clockValue(); }
};

// A real processor, a plain parent (the editor's stand-in) and a browser placed at its design size.
// The focus is tracked by hand: off screen no component can take it.
struct BrowserFixture : ::testing::Test
{
    explicit BrowserFixture (int width = 720, int height = 368)
    {
        writeFavourites ({}); // every test starts with no stars: keys of earlier tests' files may match
        parent.setSize (width + 200, height + 100);
        browser = std::make_unique<KVBankBrowser> (processor);
        browser->focusProbe = [this] { return focused; };
        browser->focusSink = [this] (juce::Component* c) { focused = c; };
        browser->onMessage = [this] (const juce::String& text) { toasts.add (text); };
        parent.addChildComponent (*browser);
        browser->setBounds (55, 23, width, height);
    }

    ~BrowserFixture() override
    {
        browser.reset();
        tooltipGateReset();
    }

    static void tooltipGateReset() { tooltipGate() = nullptr; }

    void open() { browser->setOpen (true); }

    bool key (int code, juce::ModifierKeys mods = {}, juce::Component* origin = nullptr)
    {
        return browser->handleKey (juce::KeyPress (code, mods, 0), origin);
    }

    // Writes a preset file with a description and tags into the bank.
    static juce::File writePreset (const juce::String& relativePath, const juce::String& note = {},
                                   const juce::StringArray& tags = {})
    {
        auto file = getBankRoot().getChildFile (relativePath);
        PresetRecord record;
        record.name = file.getFileNameWithoutExtension();
        record.note = note;
        record.tags = tags;
        record.values["kv_z517_eq1gain_sldr"] = 1.0f;
        EXPECT_TRUE (writePresetRecord (file, record, nullptr)) << relativePath;
        return file;
    }

    // Every test starts from a bank that holds only the Default the processor writes.
    struct CleanBank
    {
        CleanBank()
        {
            for (const auto& child :
                 getBankRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
                child.deleteRecursively();
            globalSettingsFile().deleteFile(); // no favourites left by another test
        }
    } cleanBank;
    TestClock clock;
    PluginProcessor processor;
    juce::Component parent;
    std::unique_ptr<KVBankBrowser> browser;
    juce::Component* focused = nullptr;
    juce::StringArray toasts;
};

// Snapshots go into the build folder named by Z517_TEST_BUILD_DIR.
inline void writeSnapshot (juce::Component& component, const juce::String& name, float scale)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("Z517_TEST_BUILD_DIR", {});
    if (folder.isEmpty())
        return;
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    auto file = juce::File (folder).getChildFile ("snapshots").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

inline juce::uint32 pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
} // namespace browsertests
