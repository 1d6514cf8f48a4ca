// The editor opened on a bank holding names other systems left behind (Latin-1 from an old archive):
// the browser opens, lists the rest, and says what to do about the others.
#include "BrowserTestSupport.h"

#include "editor/PluginEditor.h"
#include "presets/GlobalSettings.h"
#include "support/MouseEvents.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
TEST (BrowserForeignNames, EditorOpensOnABankWithANameThatIsNotUtf8)
{
    const auto root = getBankRoot();
    for (const auto& child : root.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        child.deleteRecursively();
    ASSERT_TRUE (root.getChildFile ("Warm.Z517Preset").replaceWithText ("x"));
    // "Bass 50" 0x80 " - analog warm.Z517Preset": the byte is a Euro sign in cp1252.
    const auto raw = root.getFullPathName().toStdString() + "/Bass 50\x80 - analog warm.Z517Preset";
    FILE* f = std::fopen (raw.c_str(), "w");
    ASSERT_NE (f, nullptr);
    std::fclose (f);

    {
        PluginProcessor processor;
        PluginEditor editor (processor);
        editor.displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };
        editor.applyLayout (false);
        auto& bar = *editor.getBankBar();
        bar.mouseDown (testsupport::mouseEventAt (bar, bar.nameBounds.getCentre().toFloat(),
                                                  juce::ModifierKeys::leftButtonModifier));
        auto& browser = *editor.getBrowser();
        ASSERT_TRUE (browser.isVisible());
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (browser.lists.bankIndex == nullptr && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_NE (browser.lists.bankIndex, nullptr);

        // The Default the processor writes and the valid preset; nothing under a garbled name.
        juce::StringArray names;
        for (const auto& path : browser.lists.presetPaths)
            names.add (juce::File (path).getFileName());
        EXPECT_EQ (names, juce::StringArray ({ "Default.Z517Preset", "Warm.Z517Preset" }));
        EXPECT_EQ (browser.lists.bankIndex->entries.size(), 2u);
        EXPECT_EQ (browser.lists.bankIndex->unusableNames, 1);
        EXPECT_TRUE (browser.stripText().contains ("not valid text")) << browser.stripText();
        EXPECT_TRUE (browser.stripText().contains ("rename it in your file manager"));
    }
    ::unlink (raw.c_str()); // before anything lists the bank with JUCE's iterator again
    GlobalUiSettings::restoreDefaults();
}
} // namespace
