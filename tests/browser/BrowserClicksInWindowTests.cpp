// The browser in the real editor on a desktop, clicked through the window's peer: JUCE's own hit
// tests, press timing, drag and long-press rules decide what a click does, as they do for a user.
#include "BrowserTestSupport.h"

#include "editor/PluginEditor.h"
#include "presets/GlobalSettings.h"
#include "support/Desktop.h"
#include "support/PeerMouse.h"

namespace
{
using testsupport::pumpMessages;
using testsupport::pumpUntil;

// A bank of a few presets, written before the processor starts.
struct SmallBank
{
    SmallBank()
    {
        for (const auto& child :
             getBankRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();
        for (const auto name : { "Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta" })
            browsertests::BrowserFixture::writePreset (juce::String (name) + ".Z517Preset");
    }
};

// The editor in a window of its own on the desktop.
struct EditorWindow
{
    EditorWindow()
    {
        editor->displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 1920, 1080); };
        editor->applyLayout (false);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpUntil ([this] { return editor->isShowing(); });
        pumpMessages (100);
    }

    ~EditorWindow()
    {
        editor.reset();
        processor.reset();
        GlobalUiSettings::restoreDefaults();
    }

    KVBankBrowser& browser() { return *editor->getBrowser(); }
    KVBankBar& bar() { return *editor->getBankBar(); }

    // Opens the browser with a click on the bar's name.
    void openBrowser()
    {
        mouse.click (bar(), bar().nameBounds.getCentre());
        ASSERT_TRUE (browser().isVisible());
    }

    // The middle of a preset row's name, in the list's coordinates (clear of the star square).
    juce::Point<int> rowPoint (const juce::String& name)
    {
        const auto row = browser().presetPaths.indexOf (
            getBankRoot().getChildFile (name + ".Z517Preset").getFullPathName());
        EXPECT_GE (row, 0) << name;
        return browser().presetList.getRowPosition (row, true).getCentre();
    }

    juce::String loadedName() { return processor->getLoadedPresetName(); }

    SmallBank bank;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginEditor> editor = std::make_unique<PluginEditor> (*processor);
    testsupport::PeerMouse mouse{ *editor };
};

struct BrowserClicksInWindow : ::testing::Test
{
    void SetUp() override { Z517_REQUIRE_DESKTOP(); }
};

TEST_F (BrowserClicksInWindow, ClickLoadsOnReleaseUnlessDraggedOrHeldForTheMenu)
{
    EditorWindow w;
    ASSERT_NE (w.editor->getPeer(), nullptr);
    w.openBrowser();
    auto& list = w.browser().presetList;

    struct Case
    {
        const char* row;
        int holdMs;
        juce::Point<int> moveBy;
        bool loads, drags, opensMenu;
    };
    // Time alone never makes a drag: presses held past JUCE's 300 ms long-press mark still load.
    const Case cases[] = {
        { "Beta", 0, {}, true, false, false },    { "Gamma", 350, {}, true, false, false },
        { "Delta", 700, {}, true, false, false }, { "Epsilon", 300, { 0, 30 }, false, true, false },
        { "Zeta", 1300, {}, false, false, true },
    };
    for (const auto& c : cases)
    {
        pumpMessages (600); // no double click with the case before
        const auto before = w.loadedName();
        const auto at = w.rowPoint (c.row);
        const auto pressedAt = juce::Time::getMillisecondCounter();
        w.mouse.press (list, at);
        EXPECT_EQ (w.loadedName(), before) << c.row << ": nothing loads while the button is down";
        if (c.moveBy != juce::Point<int>())
        {
            w.mouse.dragBy (list, at, c.moveBy, c.holdMs);
            EXPECT_TRUE (w.browser().isDragAndDropActive()) << c.row;
            w.mouse.release (list, at + c.moveBy);
        }
        else
        {
            pumpMessages (c.holdMs > 0 ? c.holdMs : 1);
            if (c.opensMenu)
                pumpUntil ([&] { return w.editor->getInlineMenu().isVisible(); });
            else // a stalled message loop would make the press a long press
                ASSERT_LT (juce::Time::getMillisecondCounter() - pressedAt, (juce::uint32)HoldToMenu::holdMs)
                    << c.row << ": the message loop stalled";
            EXPECT_EQ (w.editor->getInlineMenu().isVisible(), c.opensMenu) << c.row;
            w.mouse.release (list, at);
        }
        pumpMessages (20);

        EXPECT_EQ (w.loadedName(), c.loads ? juce::String (c.row) : before) << c.row << " held " << c.holdMs;
        EXPECT_EQ (w.bar().presetName, c.loads ? juce::String (c.row) : before) << c.row;
        EXPECT_TRUE (w.browser().isVisible()) << c.row;
        if (c.opensMenu)
            w.editor->getInlineMenu().close();
        pumpUntil ([&] { return !w.browser().isDragAndDropActive(); });
    }
}
} // namespace

namespace
{
TEST_F (BrowserClicksInWindow, SlowClickOnTheInfoStripStartsARename)
{
    EditorWindow w;
    w.openBrowser();
    auto& browser = w.browser();
    w.mouse.click (browser.presetList, w.rowPoint ("Gamma"));
    ASSERT_EQ (w.loadedName(), "Gamma");
    const auto strip = browser.statusStripBounds().getCentre();
    w.mouse.hoverTo (browser, strip);
    pumpUntil ([&] { return browser.isOverClickableInfo (strip); });
    w.mouse.click (browser, strip, 400);
    EXPECT_TRUE (browser.savePanel.isVisible());
    EXPECT_TRUE (browser.renamingPreset);
    EXPECT_EQ (browser.savePanel.nameEditor.getText(), "Gamma");
}
} // namespace

namespace
{
// A named control of the control page that the open browser leaves uncovered.
juce::Component* uncoveredControl (PluginEditor& editor)
{
    const auto covered = editor.getBrowser()->getBounds();
    for (auto* slider : editor.getControlPage().getChildren())
        if (dynamic_cast<juce::Slider*> (slider) != nullptr && slider->isShowing() &&
            slider->getName().isNotEmpty() &&
            !covered.intersects (editor.getLocalArea (slider->getParentComponent(), slider->getBounds())))
            return slider;
    return nullptr;
}

TEST_F (BrowserClicksInWindow, BarAndTopRowWorkBesideAnOpenBrowser)
{
    EditorWindow w;
    w.openBrowser();
    w.mouse.click (w.browser().presetList, w.rowPoint ("Alpha"));
    ASSERT_EQ (w.loadedName(), "Alpha");

    // Hover help names what lies under the pointer outside the browser, not the catcher.
    auto hoverKeyOver = [&] (juce::Component& c, juce::Point<int> at)
    {
        w.mouse.hoverTo (c, at);
        w.editor->runTimer (6);
        return w.editor->getHoverKey();
    };
    auto& bar = w.bar();
    EXPECT_EQ (hoverKeyOver (bar, bar.nameBounds.getCentre()), "kPreset");
    EXPECT_EQ (hoverKeyOver (w.editor->getAbButton(), w.editor->getAbButton().getLocalBounds().getCentre()),
               "kAB");
    auto* control = uncoveredControl (*w.editor);
    ASSERT_NE (control, nullptr);
    EXPECT_EQ (hoverKeyOver (*control, control->getLocalBounds().getCentre()), control->getName());

    // The arrows step and the browser stays open.
    w.mouse.click (bar, bar.rightArrowBounds.getCentre());
    EXPECT_EQ (w.loadedName(), "Beta");
    EXPECT_EQ (bar.presetName, "Beta");
    EXPECT_TRUE (w.browser().isVisible());
    pumpMessages (500);
    w.mouse.click (bar, bar.leftArrowBounds.getCentre());
    EXPECT_EQ (w.loadedName(), "Alpha");
    EXPECT_TRUE (w.browser().isVisible());

    // A/B, copy and the menu act, and leave the browser open.
    const auto slot = w.processor->compareSlots.current;
    auto& ab = w.editor->getAbButton();
    w.mouse.click (ab, ab.getLocalBounds().getCentre());
    EXPECT_NE (w.processor->compareSlots.current, slot);
    EXPECT_TRUE (w.browser().isVisible());
    pumpMessages (500);
    auto& copy = w.editor->getAbCopyButton();
    w.mouse.click (copy, copy.getLocalBounds().getCentre());
    EXPECT_TRUE (w.editor->getToastText().startsWith ("A/B - copied")) << w.editor->getToastText();
    EXPECT_TRUE (w.browser().isVisible());
    auto& menu = w.editor->getMenuButton();
    w.mouse.click (menu, menu.getLocalBounds().getCentre());
    EXPECT_TRUE (w.editor->getInlineMenu().isVisible());
    EXPECT_TRUE (w.browser().isVisible());
    w.editor->getInlineMenu().close();
    pumpMessages (500);

    // Anywhere else outside, the click closes the browser and reaches nothing.
    const auto value = dynamic_cast<juce::Slider&> (*control).getValue();
    w.mouse.click (*control, control->getLocalBounds().getCentre());
    EXPECT_FALSE (w.browser().isVisible());
    EXPECT_EQ (dynamic_cast<juce::Slider&> (*control).getValue(), value);
    pumpMessages (500);

    // The name opens and closes it.
    w.mouse.click (bar, bar.nameBounds.getCentre());
    EXPECT_TRUE (w.browser().isVisible());
    pumpMessages (500);
    w.mouse.click (bar, bar.nameBounds.getCentre());
    EXPECT_FALSE (w.browser().isVisible());
}
} // namespace
