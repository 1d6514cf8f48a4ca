// A host that gives the window another shape than the layout's: the page keeps its proportions, centred
// in the window, and the session stores the page's size.

#include "editor/PluginEditor.h"
#include "processor/Identifiers.h"
#include "support/Snapshots.h"

#include <gtest/gtest.h>

namespace
{
const juce::String extraTag{ "EXTRA" };

struct PageScale : ::testing::Test
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;

    void SetUp() override
    {
        editor = std::make_unique<PluginEditor> (processor);
        editor->displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 2560, 1440); };
        editor->applyLayout (false);
        editor->setVisible (true);
    }

    // The host sets the size and keeps it, whatever the editor asks for again.
    void hostImposes (int width, int height)
    {
        for (int attempt = 0; attempt < 30; ++attempt)
        {
            editor->setSize (width, height);
            editor->runTimer (6);
        }
        editor->setSize (width, height);
    }

    int extra (const juce::String& id) const
    {
        return processor.getStoredExtraValue (id, extraTag).toString().getIntValue();
    }
};

TEST_F (PageScale, AnImposedWindowSizeKeepsThePageProportionsAndCentresIt)
{
    auto* knob = editor->getControlPage().findKnob (ids::bands[2].freq);
    ASSERT_NE (knob, nullptr);
    const auto designKnob = knob->getBounds();
    const auto designMenu = editor->getMenuButton().getBounds();

    struct Case
    {
        int width, height;
        juce::Rectangle<int> page;
    };
    // Ardour's window for the compact layout, a wider and a taller one, and twice the design.
    for (const auto& c : { Case{ 419, 689, { 23, 0, 372, 689 } }, Case{ 600, 689, { 114, 0, 372, 689 } },
                           Case{ 372, 800, { 0, 55, 372, 689 } }, Case{ 838, 1378, { 47, 0, 744, 1378 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        hostImposes (c.width, c.height);
        ASSERT_EQ (editor->getWidth(), c.width);
        ASSERT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->pageArea(), c.page);
        EXPECT_EQ (editor->getControlPage().getBounds(), c.page);

        // Every child scales by one factor: a knob keeps its shape and its place on the page.
        const auto scale = (double)c.page.getHeight() / 689.0;
        const auto inPage = knob->getBounds();
        EXPECT_NEAR (inPage.getWidth(), designKnob.getWidth() * scale, 1.0);
        EXPECT_NEAR (inPage.getHeight(), designKnob.getHeight() * scale, 1.0);
        const auto menu = editor->getMenuButton().getBounds();
        EXPECT_NEAR (menu.getX(), c.page.getX() + designMenu.getX() * scale, 1.0);
        EXPECT_NEAR (menu.getWidth(), designMenu.getWidth() * scale, 1.0);
        EXPECT_NEAR (menu.getHeight(), designMenu.getHeight() * scale, 1.0);

        // Hit tests follow the page: the margin holds no control.
        if (c.page.getX() > 2)
            for (const auto x : { c.page.getX() / 2, c.width - c.page.getX() / 2 })
                EXPECT_EQ (editor->getComponentAt (x, c.height / 2), editor.get()) << x;

        testsupport::writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                                    "editor_page_in_" + juce::String (c.width) + "x" +
                                        juce::String (c.height) + ".png");

        // The session keeps the page's size, not the window's.
        EXPECT_EQ (extra (ids::windowHeight), c.page.getHeight());
        EXPECT_EQ (extra (ids::windowWidth), c.page.getWidth());
        EXPECT_EQ ((int)processor.parameterTree.state.getProperty (ids::windowWidth), c.page.getWidth());
    }
}
// An LV2 host that restores its frame at 419 x 689: JUCE's wrapper sizes the editor by its aspect ratio,
// 419 x 776, past the frame. The page fits what the frame shows.
TEST_F (PageScale, ThePageFitsTheHostsFrameWhenTheEditorReachesPastIt)
{
    juce::Component frame;
    frame.setBounds (0, 0, 419, 689);
    frame.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);
    hostImposes (419, 776);
    const juce::Rectangle<int> page (23, 0, 372, 689);
    EXPECT_EQ (editor->pageArea(), page);
    EXPECT_EQ (editor->getControlPage().getBounds(), page);
    EXPECT_EQ (extra (ids::windowHeight), 689);
    EXPECT_EQ (extra (ids::windowWidth), 372);

    // The host's frame grows to the editor's size: the page follows at once.
    frame.setSize (419, 776);
    EXPECT_EQ (editor->getControlPage().getBounds(), juce::Rectangle<int> (0, 0, 419, 776));
    frame.removeChildComponent (editor.get());
}
} // namespace
