#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Runs the paint hook registered for the component or its nearest accepting ancestor, else the default
// hook. Nothing registers one today, so this paints nothing.
void runPaintHook (juce::Component& component);

// The editor's pop-up menu, shown inside the editor window rather than as a desktop window. One
// instance per editor serves the main menu and every menu of the curve display and the browser.
class InlineMenu : public juce::Component
{
public:
    struct Item
    {
        Item() = default;
        Item (int itemId, juce::String itemText, bool isEnabled = true, bool isTicked = false,
              juce::String itemDetail = {});

        static Item header (juce::String title);
        static Item separator();

        int rowHeight() const noexcept { return isSeparator ? 7 : (isHeader ? 18 : 22); }
        bool selectable() const noexcept { return ! isSeparator && ! isHeader && enabled; }

        int id = 0;
        juce::String text;
        bool enabled = false;
        bool ticked = false;
        bool isSeparator = false;
        bool isHeader = false;
        juce::String detail;
    };

    using Page = std::vector<Item>;

    // The click catcher behind the menu: transparent, closes the menu on any press.
    class Backdrop : public juce::Component
    {
    public:
        ~Backdrop() override = default;
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void()> onClick;
    };

    InlineMenu();
    ~InlineMenu() override;

    void show (juce::Component& parent, juce::Point<int> anchorPoint, juce::Rectangle<int> allowedArea,
               std::vector<Page> newPages, std::function<void (int)> resultFunction);
    void close();
    void showPage (int pageIndex);
    void finish (int itemId);
    void notifyHighlight();
    int rowAt (int x, int y) const;
    void moveHighlight (int step);

    bool isOpen() const noexcept { return ! pages.empty(); }
    int getPageIndex() const noexcept { return page; }
    int getHighlightedRow() const noexcept { return highlighted; }
    const std::vector<Page>& getPages() const noexcept { return pages; }
    Backdrop& getBackdrop() noexcept { return backdrop; }

    // Where the last choice was made, in the parent's (the editor's) coordinates, the menu's scaling
    // transform applied.
    juce::Point<int> getLastChoicePoint() const noexcept { return lastChoicePoint; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    std::function<void (const juce::String&)> onHighlight;

private:
    static bool opensPage (int itemId) noexcept { return itemId <= -100; }
    static int pageOf (int itemId) noexcept { return -itemId - 100; }

    void layoutMenu();
    int rowTop (int row) const;
    void choose (int row, juce::Point<int> pointInParent);
    juce::Point<int> inParent (juce::Point<int> local) const;

    Backdrop backdrop;
    std::vector<Page> pages;
    int page = 0;
    int highlighted = -1;
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
    std::function<void (int)> onResult;
    juce::Point<int> lastChoicePoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineMenu)
};
