#pragma once

#include "editor/InlineMenu.h"

#include <functional>
#include <vector>

// How the display's views reach the editor's one inline menu. The editor installs an opener once (it
// finds its PluginEditor above the anchor with findParentComponentOfClass and shows the pages there);
// until then, or when no editor lies above the anchor, no menu opens. Pages after the first are reached
// through items of id -100 and below, which never reach `onChoice`; a menu closed without a choice never
// calls it. Message thread only.
using DisplayMenuOpener =
    std::function<bool (juce::Component& anchor, juce::Point<int> anchorPoint,
                        std::vector<InlineMenu::Page> pages, std::function<void (int)> onChoice)>;

DisplayMenuOpener& editorMenuOpener();
