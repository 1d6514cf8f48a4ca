// The built LV2's editor in a host window that imposes a shape the layout did not ask for, as Ardour's
// plug-in window does (419 x 689 for the compact 372 x 689 layout): the host resizes its frame and tells
// the plug-in's window through ui:resize. Looked at on the screen, as a user sees it.

#include "HostTestSupport.h"
#include "XScreen.h"
#include "support/Desktop.h"

#include <cstdlib>
#include <regex>

namespace
{
using hosttest::Kind;

void runWhileWaiting (juce::AudioPluginInstance& p, int milliseconds)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 20)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

// The plug-in's own state chunk inside the LV2 host's saved state (a Turtle document holding the
// plug-in's state string in JUCE's text form of a memory block).
std::unique_ptr<juce::XmlElement> pluginChunk (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto text = state.toString().toStdString();
    std::smatch match;
    if (!std::regex_search (text, match, std::regex ("StateString>\\s+\"([0-9]+\\.[^\"]+)\"")))
        return nullptr;
    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding (juce::String (match[1].str())))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
}

int storedExtra (const juce::XmlElement& chunk, const juce::String& id)
{
    for (auto* extra : chunk.getChildWithTagNameIterator ("EXTRA"))
        if (extra->getStringAttribute ("id") == id)
            return extra->getIntAttribute ("value");
    return -1;
}

bool isBackground (std::uint32_t pixel)
{
    return (pixel & 0xffffff) < 0x080808;
}

TEST (HostEditorFrameInWindow, AnImposedFrameKeepsThePageProportionsCentred)
{
    Z517_REQUIRE_DESKTOP();
    Z517_LOAD_OR_FAIL (plugin, Kind::lv2, 48000.0, 256);
    auto& p = plugin.instance();
    p.prepareToPlay (48000.0, 256);
    runWhileWaiting (p, 100);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (200, 100);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    runWhileWaiting (p, 600);
    EXPECT_EQ (editor->getWidth(), 372);
    EXPECT_EQ (editor->getHeight(), 689);

    editor->setSize (419, 689);
    runWhileWaiting (p, 800);
    ASSERT_EQ (editor->getWidth(), 419);
    ASSERT_EQ (editor->getHeight(), 689);

    // On the screen: background margins of equal width either side of a page 372 pixels wide, on rows
    // through the whole height of the page (a page drawn 419 wide, or taller than the frame, has none).
    xscreen::Display display;
    ASSERT_TRUE (display.isOpen());
    const auto grab = display.grabScreen();
    const auto frame = editor->getScreenBounds();
    ASSERT_TRUE (juce::Rectangle<int> (grab.width, grab.height).contains (frame));
    for (const auto row : { 40, 344, 640 })
    {
        SCOPED_TRACE (row);
        const auto y = frame.getY() + row;
        const auto at = [&] (int x) { return grab.pixels[(size_t)(y * grab.width + frame.getX() + x)]; };
        int left = 0, right = 0;
        while (left < frame.getWidth() && isBackground (at (left)))
            ++left;
        while (right < frame.getWidth() && isBackground (at (frame.getWidth() - 1 - right)))
            ++right;
        EXPECT_NEAR (left, 23, 3);
        EXPECT_NEAR (right, 24, 3);
        EXPECT_NEAR (frame.getWidth() - left - right, 372, 4);
    }

    // The session keeps the page's size.
    auto chunk = pluginChunk (p);
    ASSERT_NE (chunk, nullptr);
    EXPECT_EQ (storedExtra (*chunk, "kv_z517_wheight"), 689);
    EXPECT_EQ (storedExtra (*chunk, "kv_z517_wwidth"), 372);

    editor.reset();
    runWhileWaiting (p, 100);
    p.releaseResources();
}
// An edit in the LV2's own editor reaches the host as one state change when the drag ends (JUCE's LV2
// host hears state:StateChanged, as Ardour does), besides the parameter's own changes.
TEST (HostEditorFrameInWindow, ADragInTheEditorReportsOneStateChangeAtItsEnd)
{
    Z517_REQUIRE_DESKTOP();
    Z517_LOAD_OR_FAIL (plugin, Kind::lv2, 48000.0, 256);
    auto& p = plugin.instance();
    p.prepareToPlay (48000.0, 256);
    struct Reports : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++parameterChanges;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++stateChanges;
        }
        int parameterChanges = 0, stateChanges = 0;
    } reports;
    p.addListener (&reports);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (200, 100);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    runWhileWaiting (p, 800);
    reports = {};

    // The HMB frequency knob of the compact page.
    const auto knob = editor->getScreenBounds().getTopLeft() + juce::Point<int> (185, 243);
    const auto xdotool = [] (const juce::String& args)
    { return std::system (("xdotool " + args).toRawUTF8()); };
    ASSERT_EQ (xdotool ("mousemove " + juce::String (knob.x) + " " + juce::String (knob.y) + " mousedown 1"),
               0);
    runWhileWaiting (p, 100);
    for (int step = 1; step <= 6; ++step)
    {
        ASSERT_EQ (xdotool ("mousemove " + juce::String (knob.x) + " " + juce::String (knob.y - 10 * step)),
                   0);
        runWhileWaiting (p, 60);
    }
    EXPECT_GT (reports.parameterChanges, 0) << "the drag moved the knob";
    EXPECT_EQ (reports.stateChanges, 0) << "no report while the drag goes on";
    ASSERT_EQ (xdotool ("mouseup 1"), 0);
    runWhileWaiting (p, 400);
    EXPECT_EQ (reports.stateChanges, 1);

    p.removeListener (&reports);
    editor.reset();
    runWhileWaiting (p, 100);
    p.releaseResources();
}
} // namespace
