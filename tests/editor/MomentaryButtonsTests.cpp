#include "LookTestSupport.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/Desktop.h"

#include <gtest/gtest.h>

namespace
{
struct ClickCounter : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

// A click as a user makes it: press and release through the window's peer, so JUCE's own hit tests,
// toggling and the look's release timer run.
void clickThroughPeer (juce::ComponentPeer& peer, juce::Point<float> at)
{
    const auto now = juce::Time::getMillisecondCounter();
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now);
    looktest::runMessageLoop (20);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, now + 30);
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, now + 90);
}

// The menu and A->B buttons light on the click and go dark 300 ms after the release, with the one
// notification of the click.
TEST (MomentaryButtonsInWindow, LightOnTheClickAndGoDarkAfterTheRelease)
{
    Z517_REQUIRE_DESKTOP();
    PluginProcessor processor;
    PluginEditor editor (processor);
    editor.setSize (372, 689);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    looktest::runMessageLoop (300);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    for (auto* button : { &editor.getMenuButton(), &editor.getAbCopyButton() })
    {
        ClickCounter counter;
        button->addListener (&counter);
        ASSERT_FALSE (button->getToggleState()) << button->getName();
        clickThroughPeer (*peer,
                          editor.getLocalArea (button, button->getLocalBounds()).getCentre().toFloat());
        EXPECT_TRUE (button->getToggleState()) << button->getName() << " shows its on frame after the click";
        EXPECT_EQ (counter.clicks, 1) << button->getName();
        looktest::runMessageLoop (150);
        EXPECT_TRUE (button->getToggleState()) << button->getName() << " still lit within 300 ms";
        looktest::runMessageLoop (300);
        EXPECT_FALSE (button->getToggleState()) << button->getName() << " dark 300 ms after the release";
        EXPECT_EQ (counter.clicks, 1) << button->getName() << ": no second notification";
        button->removeListener (&counter);
        editor.getInlineMenu().close();
        looktest::runMessageLoop (50);
    }
    editor.removeFromDesktop();
}
} // namespace
