#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Paint hooks the bank browser consults when it paints: an action, a test of whether the hook wants
// to run, and the component it belongs to. Nothing in the plug-in registers one today; the registry
// and the fallback exist so that the browser has a fixed place to ask.
struct PaintHook
{
    std::function<void()> action;
    std::function<bool()> accepts;
    juce::Component* owner = nullptr;
};

// The process-wide list, created empty on first use (thread-safe creation). Message thread.
std::vector<PaintHook>& paintHookRegistry();

// The process-wide fallback hook, created empty on first use.
std::function<void()>& defaultPaintHook();

// Runs the fallback hook when one is set; does nothing otherwise.
void runDefaultPaintHook();
