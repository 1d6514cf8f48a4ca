// The editor in a real window on a display with a window manager, driven through its peer (JUCE's own
// hit tests, click counting and drag rules run) and xdotool for the pointer's real button state.

#include "editor/PluginEditor.h"
#include "presets/BankFolder.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"
#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void xdotool (const juce::String& args)
{
    const auto command = "xdotool " + args;
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;
}

// Counts the host reports that the instance's state changed (what an LV2 host gets as state:StateChanged
// and a VST3 host as setDirty).
struct HostReports : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    int stateChanges = 0;
};

struct EditorInWindow : ::testing::Test
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    juce::Point<int> windowOrigin{ 120, 80 };

    void TearDown() override
    {
        if (!IsSkipped())
            xdotool ("mouseup 1");
        editor.reset();
    }

    void openWindow()
    {
        editor = std::make_unique<PluginEditor> (processor);
        editor->setTopLeftPosition (windowOrigin);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        pump (300);
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    MSlider& knob (const juce::String& name)
    {
        auto* k = editor->getControlPage().findKnob (name);
        EXPECT_NE (k, nullptr) << name;
        return *k;
    }

    // The knob's centre on the screen where the window will open (the window's frame offset is the same
    // for every window of this size).
    juce::Point<int> screenCentreOf (MSlider& k) { return k.getScreenBounds().getCentre(); }

    // A pointer event as the window's peer receives it from the display server.
    void send (juce::Point<int> screen, juce::ModifierKeys buttons)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (screen.toFloat()), buttons,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    void drag (juce::Point<int> from, int dy)
    {
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        send (from, left);
        for (int step = 1; step <= 6; ++step)
        {
            send (from.translated (0, dy * step / 6), left);
            pump (10);
        }
    }

    void release (juce::Point<int> at)
    {
        send (at, {});
        pump (50);
    }
};

//======================================================================================================
// Edits reach the host as a state change: once per gesture, at its end, and once per preset load.

TEST_F (EditorInWindow, EditsReportOneStateChangePerGestureAndPresetLoad)
{
    Z517_REQUIRE_DESKTOP();
    HostReports reports;
    processor.addListener (&reports);
    openWindow();
    auto& gain = knob (ids::bands[2].gain);
    const auto centre = screenCentreOf (gain);
    const auto before = gain.getValue();

    drag (centre, -60);
    pump (100);
    EXPECT_NE (gain.getValue(), before) << "the drag reached the knob";
    EXPECT_EQ (reports.stateChanges, 0) << "no report while the gesture is open";
    release (centre.translated (0, -60));
    pump (100);
    EXPECT_EQ (reports.stateChanges, 1);

    // A host's own change (automation, its generic controls) is no edit of ours: the host knows it.
    reports.stateChanges = 0;
    processor.parameterTree.getParameter (ids::bands[1].gain)->setValueNotifyingHost (0.8f);
    pump (100);
    EXPECT_EQ (reports.stateChanges, 0);

    // A preset load changes many parameters, each in its own gesture: one report. Loading the same
    // preset again changes no value and still reports (the loaded preset is part of the state).
    PresetRecord record;
    record.name = "Bright";
    record.values[ids::bands[3].gain] = 4.0f;
    record.values[ids::bands[0].gain] = -3.0f;
    const auto file = getBankRoot().getChildFile ("Bright.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, record, nullptr));
    auto* browser = editor->getBrowser();
    browser->rebuildPresetList();
    const auto row = browser->presetPaths.indexOf (file.getFullPathName());
    ASSERT_GE (row, 0);
    for (int load = 1; load <= 2; ++load)
    {
        browser->loadPreset (row, false);
        pump (100);
        EXPECT_EQ (reports.stateChanges, load);
    }
    processor.removeListener (&reports);
}

//======================================================================================================
// A press that began before the window existed is no click, drag or double click on a control.

TEST_F (EditorInWindow, APressHeldWhileTheWindowOpensMovesNoKnob)
{
    Z517_REQUIRE_DESKTOP();
    // Where the knob will be: measured on a first window, closed again.
    openWindow();
    auto centre = screenCentreOf (knob (ids::bands[2].gain));
    editor.reset();
    pump (100);

    // The host's press: the button is down (the display server says so) when the window opens under it.
    xdotool ("mousemove " + juce::String (centre.x) + " " + juce::String (centre.y) + " mousedown 1");
    pump (100);
    openWindow();
    auto& gain = knob (ids::bands[2].gain);
    centre = screenCentreOf (gain); // the window manager may place the new window elsewhere
    const auto before = gain.getValue();
    drag (centre, -60);
    release (centre.translated (0, -60));
    EXPECT_EQ (gain.getValue(), before);

    // Once the button is up, the next press is the user's own.
    xdotool ("mouseup 1");
    for (int wait = 0; wait < 100 && !editor->hitTest (10, 10); ++wait)
        pump (10);
    drag (centre, -60);
    release (centre.translated (0, -60));
    EXPECT_NE (gain.getValue(), before);
}

TEST_F (EditorInWindow, TheSecondClickOfTheOpeningDoubleClickIsNoDoubleClick)
{
    Z517_REQUIRE_DESKTOP();
    // A stepped frequency knob returns to its first position on a double click.
    processor.parameterTree.getParameter (ids::bands[2].step)->setValueNotifyingHost (1.0f);
    openWindow();
    pump (200);
    auto* stepped = &knob (ids::bands[2].stepFreqKnob);
    ASSERT_TRUE (stepped->isShowing());
    auto centre = screenCentreOf (*stepped);
    const auto position = stepped->getValue();
    ASSERT_GT (position, 0.0);
    editor.reset();
    pump (100);

    // The host opens the window on the double click's second press, still held when the window
    // appears; the release and a further click land in the window within the double-click time.
    xdotool ("mousemove " + juce::String (centre.x) + " " + juce::String (centre.y) + " mousedown 1");
    pump (50);
    openWindow();
    stepped = &knob (ids::bands[2].stepFreqKnob);
    centre = screenCentreOf (*stepped);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    send (centre, left);
    pump (20);
    xdotool ("mouseup 1");
    release (centre);
    send (centre, left);
    release (centre);
    pump (100);
    EXPECT_EQ (stepped->getValue(), position);
}
} // namespace
