#pragma once

#include "editor/InlineMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The window the browser lies in, as the browser's menus need it: one inline menu, shown over the whole
// window. The editor implements it; the browser finds it among its parents, so it never needs the
// editor's own header. Message thread only.
class BrowserMenuWindow
{
public:
    virtual ~BrowserMenuWindow() = default;

    // Opens the menu with its anchor at a point of the anchor component; the callback receives the chosen
    // id and is never called for a menu closed without a choice.
    virtual void showInlineMenu (juce::Component& anchor, juce::Point<int> point, InlineMenu::Page items,
                                 std::function<void (int)> callback) = 0;
    // The menu component (a child of the window).
    virtual InlineMenu& getInlineMenu() noexcept = 0;
};
