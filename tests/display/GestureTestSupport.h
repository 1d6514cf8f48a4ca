/*
 * Drives a curve view's mouse, wheel and key handlers directly and records what a host would hear
 * from the processor. The view fixture turns points in view coordinates into events and calls the
 * handlers itself, so no window or message loop delivers them. Its points usually come from the
 * view's current dots, which follow host automation only after a sync. The recorder listens to the
 * same processor and keeps events in order, so a test can act through the fixture and then ask
 * whether begins, changes and ends were properly paired.
 */
#pragma once

#include "DisplayTestSupport.h"

#include "processor/Identifiers.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace gesturetest
{
// Hears what a host hears: gesture begins and ends and every value change, by parameter index.
struct HostRecorder : juce::AudioProcessorListener
{
    enum Kind
    {
        begin,
        change,
        end
    };
    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    // Hears only what happens from here on. It keeps a reference and unregisters in its
    // destructor, so the processor must outlive it; tests declare it after the view for that
    // reason.
    explicit HostRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // JUCE reports the value normalised to 0..1, not in dB or hertz.
        events.push_back ({ change, index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ end, index, 0.0f });
    }

    // Every change lies inside an open gesture of its parameter, no gesture opens twice, every gesture
    // that opened has ended. Returns the first fault, empty when there is none.
    std::string fault() const
    {
        // Looking up an index for the first time inserts false, so a parameter counts as closed
        // until its begin is seen.
        std::map<int, bool> open;
        for (const auto& e : events)
        {
            if (e.kind == begin && open[e.index])
                return "gesture begun twice for parameter " + std::to_string (e.index);
            if (e.kind == end && !open[e.index])
                return "gesture ended without a begin for parameter " + std::to_string (e.index);
            if (e.kind == change && !open[e.index])
                return "change outside a gesture for parameter " + std::to_string (e.index);
            // Runs after the checks, which need the state from before this event. Changes leave
            // the state as it is.
            if (e.kind != change)
                open[e.index] = e.kind == begin;
        }
        // Reports a gesture still in progress as left open, so call this after the release and not
        // during a drag.
        for (const auto& [index, isOpen] : open)
            if (isOpen)
                return "gesture left open for parameter " + std::to_string (index);
        return {};
    }

    int count (Kind kind, int index) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind && e.index == index ? 1 : 0;
        return n;
    }
    int count (Kind kind) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind ? 1 : 0;
        return n;
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

inline int indexOf (PluginProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameterTree.getParameter (id);
    // An unknown id gives -1, which no recorded event carries, so counting it yields 0.
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

// The curve view at design size on a prepared processor, with the helpers the gesture tests share.
struct GestureView : displaytest::ViewFixture
{
    GestureView()
    {
        // Replaces the menu with a recorder: the pages are kept for the test and the callback is
        // dropped, so nothing is ever chosen.
        view->openMenu = [this] (juce::Component&, juce::Point<int>, std::vector<InlineMenu::Page> pages,
                                 std::function<void (int)>) { menus.push_back (std::move (pages)); };
    }

    IRGraph& v() { return *view; }

    // Host automation, then one refresh so that the dots follow.
    void set (const juce::String& id, float value)
    {
        host.setParameter (id, value);
        view->syncFromParameters();
    }
    float get (const juce::String& id) { return host.getParameter (id); }

    juce::Point<float> dot (int band) const
    {
        // Returns a copy of the position at this moment. A drag moves the dot, so keep the start
        // point when later steps are measured from it.
        return { view->dots[(size_t)band].x, view->dots[(size_t)band].y };
    }

    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1,
                         bool dragged = false)
    {
        return testsupport::mouseEventAt (*view, p, mods, clicks, dragged);
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        view->mouseDown (at (p, mods));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Marks the event as dragged, with the button in the modifiers as during a real drag. Pass
        // the modifiers on every call, as none are remembered from down().
        view->mouseDrag (at (p, mods, 1, true));
    }
    void up (juce::Point<float> p, juce::ModifierKeys mods = {}) { view->mouseUp (at (p, mods)); }

    void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods = {})
    {
        // Only the vertical delta is set, and the event is neither reversed, smooth nor inertial,
        // so the view gets deltaY as the test wrote it.
        juce::MouseWheelDetails w{};
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        view->mouseWheelMove (at (p, mods), w);
    }

    bool key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
    {
        // Returns whether the view consumed the key.
        return view->keyPressed (juce::KeyPress (code, mods, text));
    }

    // Clicks a dot so that keys are armed and the band is focused, then lets go.
    void arm (int band)
    {
        // Being a plain click, this also empties the selection when the dot is not part of it.
        down (dot (band));
        up (dot (band));
    }

    // One entry per menu asked for, each holding that menu's pages.
    std::vector<std::vector<InlineMenu::Page>> menus;
};

// Mouse modifiers carry the buttons too, so a Shift-drag needs the left button and Shift together.
inline const juce::ModifierKeys leftShift (juce::ModifierKeys::leftButtonModifier |
                                           juce::ModifierKeys::shiftModifier);
inline const juce::ModifierKeys leftCtrl (juce::ModifierKeys::leftButtonModifier |
                                          juce::ModifierKeys::ctrlModifier);
inline const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
} // namespace gesturetest
