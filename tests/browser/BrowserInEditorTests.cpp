// The browser and the bar inside the real editor: opened by the bar, laid over the editor with its
// catcher directly behind it, stepping and loading through the editor's wiring, closing by key.
#include "BrowserTestSupport.h"

#include "editor/PluginEditor.h"
#include "presets/GlobalSettings.h"
#include "support/MouseEvents.h"

namespace
{
// Fixture that owns a real processor and the editor built on it. Both accessors dereference the
// editor's pointers, so the browser and the bar must exist by the time the constructor ends.
struct InEditor : ::testing::Test
{
    InEditor()
    {
        // Presets left by an earlier test would shift rows and change what a step reaches, so the
        // bank root is emptied before the processor and the editor exist.
        for (const auto& child :
             getBankRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();
        processor = std::make_unique<PluginProcessor>();
        editor = std::make_unique<PluginEditor> (*processor);
        // A fixed display area goes in before the layout runs, so the result does not depend on
        // the monitor of the machine.
        editor->displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };
        editor->applyLayout (false);
    }

    ~InEditor() override
    {
        // The editor was built on a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
        GlobalUiSettings::restoreDefaults();
    }

    KVBankBrowser& browser() { return *editor->getBrowser(); }
    KVBankBar& bar() { return *editor->getBankBar(); }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};

TEST_F (InEditor, BarOpensBrowserOverTheEditorAndEscapeClosesIt)
{
    ASSERT_FALSE (browser().isVisible());
    bar().mouseDown (testsupport::mouseEventAt (bar(), bar().nameBounds.getCentre().toFloat(),
                                                juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (browser().isVisible());
    EXPECT_TRUE (browser().isTimerRunning());
    auto& catcher = browser().outsideCatcher;
    ASSERT_EQ (catcher.getParentComponent(), editor.get());
    EXPECT_EQ (catcher.getBounds(), editor->getLocalBounds());
    // In JUCE a higher child index is further in front; an index one below the browser's means no
    // other component lies between the two.
    EXPECT_EQ (editor->getIndexOfChildComponent (&catcher) + 1,
               editor->getIndexOfChildComponent (&browser()));
    // The browser sits inside the editor at 720 by 368 of the editor's own units.
    EXPECT_NEAR ((double)browser().getWidth() / editor->getWidth(), 720.0 / 1092.0, 0.01);

    EXPECT_TRUE (browser().handleKey (juce::KeyPress (juce::KeyPress::escapeKey), nullptr));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (browser().isTimerRunning());
}

TEST_F (InEditor, LoadsAndStepsReachTheBar)
{
    PresetRecord record;
    for (auto name : { "Alpha", "Beta" })
    {
        record.name = name;
        ASSERT_TRUE (writePresetRecord (getBankRoot().getChildFile (juce::String (name) + ".Z517Preset"),
                                        record, nullptr));
    }
    bar().onToggleBrowser();
    ASSERT_TRUE (browser().isVisible());
    // indexOf gives -1 for a path that is not listed, and the assertion below stops the test
    // before such a row is loaded.
    const auto row =
        browser().presetPaths.indexOf (getBankRoot().getChildFile ("Alpha.Z517Preset").getFullPathName());
    ASSERT_GE (row, 0);
    // The true closes the browser after the load, so the arrow press further down steps while it
    // is hidden.
    browser().loadPreset (row, true);
    EXPECT_EQ (bar().presetName, "Alpha");
    EXPECT_FALSE (browser().isVisible());

    bar().mouseDown (testsupport::mouseEventAt (bar(), bar().rightArrowBounds.getCentre().toFloat(),
                                                juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (bar().presetName, "Beta");
    EXPECT_EQ (processor->getLoadedPresetName(), "Beta");
}

} // namespace
