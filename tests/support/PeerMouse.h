#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{
// Runs the message loop for a while, so timers and posted messages run as they do for a user.
inline void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds (or the time is up); loaded machines delay timers.
template <typename Condition> bool pumpUntil (Condition condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

// A mouse driven through a window's peer, as the X event handler drives it: the modifier state is set
// first, then the peer hit-tests the window and JUCE's own timing, drag and multiple-click rules run.
// Points are given in any component's coordinates inside the window.
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& windowComponent)
        : window (windowComponent)
    {
    }

    juce::ComponentPeer* peer() const { return window.getPeer(); }

    void moveTo (juce::Component& in, juce::Point<int> point) { send (in, point, buttons); }

    // Moves the display's real pointer there with no button held (what the editor's hover polling
    // reads), then lets the window hear the move.
    void hoverTo (juce::Component& in, juce::Point<int> point)
    {
        juce::Desktop::getInstance().setMousePosition (in.localPointToGlobal (point));
        pumpUntil ([&] { return juce::Desktop::getMousePosition() == in.localPointToGlobal (point); }, 1000);
        moveTo (in, point);
        pumpMessages (10);
    }

    void press (juce::Component& in, juce::Point<int> point,
                juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        moveTo (in, point);
        buttons = juce::ModifierKeys (button);
        send (in, point, buttons);
    }

    void release (juce::Component& in, juce::Point<int> point)
    {
        buttons = {};
        send (in, point, buttons);
    }

    // A press held for the given time (the message loop runs meanwhile), then released where it began.
    void click (juce::Component& in, juce::Point<int> point, int holdMs = 0)
    {
        press (in, point);
        pumpMessages (holdMs > 0 ? holdMs : 1);
        release (in, point);
        pumpMessages (1);
    }

    // Moves a held press by the offset in a few steps over the given time.
    void dragBy (juce::Component& in, juce::Point<int> from, juce::Point<int> offset, int overMs)
    {
        constexpr int steps = 5;
        for (int i = 1; i <= steps; ++i)
        {
            pumpMessages (overMs / steps);
            send (in, from + offset * i / steps, buttons);
        }
    }

private:
    void send (juce::Component& in, juce::Point<int> point, juce::ModifierKeys mods)
    {
        auto* target = peer();
        if (target == nullptr)
            return;
        const auto inWindow = window.getLocalPoint (&in, point).toFloat();
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (mods.getRawFlags());
        target->handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, inWindow, juce::ModifierKeys::currentModifiers,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
            juce::Time::currentTimeMillis());
    }

    juce::Component& window;
    juce::ModifierKeys buttons;
};
} // namespace testsupport
