/*
 * Exercises the popup menu by calling its key and mouse handlers directly, without a real window
 * or event loop. MenuFixture supplies a parent of 600 by 400, one menu and a list that collects
 * the chosen ids. Tests show one or more pages, send keys or clicks, and then check the results,
 * highlight, page and bounds. Many expected positions are sums of a 4 pixel padding and the row
 * heights 22, 18 and 7, so a change to those numbers affects several tests.
 */
#include "editor/InlineMenu.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using Item = InlineMenu::Item;

struct MenuFixture : ::testing::Test
{
    juce::Component parent;
    // Declared after the parent, so it is destroyed first, while the component it was shown in
    // still exists.
    InlineMenu menu;
    std::vector<int> results;
    bool closedWhenCalled = false;

    MenuFixture() { parent.setBounds (0, 0, 600, 400); }

    // Shows the pages with a callback that records each chosen id. Calling it again replaces
    // whatever menu was open, along with its callback.
    void open (std::vector<InlineMenu::Page> pages, juce::Point<int> anchor = { 50, 50 })
    {
        menu.show (parent, anchor, parent.getLocalBounds(), std::move (pages), [this] (int id) {
            // Sampled inside the callback, as this is the one moment that tells whether the menu
            // closed before or after reporting the choice.
            closedWhenCalled = ! menu.isVisible() && ! menu.isOpen();
            results.push_back (id);
        });
    }

    // Rows 0 to 5 are a header, "One", a separator, a disabled row, "Three" and "More". Rows 1, 4
    // and 5 can be chosen. The id -101 of the last row leads to page 1 instead of being a result.
    static InlineMenu::Page mixedPage()
    {
        return { Item::header ("Section"), Item (1, "One"), Item::separator(), Item (2, "Two", false),
                 Item (3, "Three"), Item (-101, "More") };
    }

    bool key (int code, juce::ModifierKeys mods = {}) { return menu.keyPressed (juce::KeyPress (code, mods, 0)); }

    // Releases the mouse inside the given row of the current page, so a menu must be open. The
    // target is the top padding of 4, plus the heights of the rows above, plus 5. For row 4 that
    // is 4 + 18 + 22 + 7 + 22 + 5 = 78. An offset of 5 still falls within a separator, the lowest
    // row at 7.
    void clickRow (int row)
    {
        int y = 4;
        for (int i = 0; i < row; ++i)
            y += menu.getPages()[(size_t) menu.getPageIndex()][(size_t) i].rowHeight();
        const juce::Point<float> local (40.0f, (float) y + 5.0f);
        menu.mouseUp (testsupport::mouseEventAt (menu, local));
    }
};

TEST_F (MenuFixture, ItemConstructorsAndRowHeights)
{
    const Item plain (5, "Text", true, true, "detail");
    EXPECT_EQ (plain.rowHeight(), 22);
    EXPECT_TRUE (plain.selectable());
    const auto header = Item::header ("H");
    EXPECT_EQ (header.id, 0);
    EXPECT_FALSE (header.enabled);
    EXPECT_EQ (header.rowHeight(), 18);
    const auto separator = Item::separator();
    EXPECT_EQ (separator.rowHeight(), 7);
    EXPECT_FALSE (separator.selectable());
}

// Anchor and label width decide the bounds. At x = 590 a menu 150 wide is pushed to 600 - 4 - 150
// = 446. At y = 390 it does not fit below, so its bottom edge goes to the anchor: 390 - 52 = 338.
TEST_F (MenuFixture, LayoutTable)
{
    struct Case
    {
        juce::Point<int> anchor;
        juce::String label;
        juce::Rectangle<int> expected;
    };
    const auto longLabel = juce::String::repeatedString ("W", 60);
    // Page of two ordinary rows: height 8 + 44 = 52.
    const std::vector<Case> cases{
        { { 50, 50 }, "a", { 50, 50, 150, 52 } },            // minimum width, opens downwards
        { { 590, 50 }, "a", { 446, 50, 150, 52 } },          // pushed in from the right edge
        { { 590, 390 }, "a", { 446, 338, 150, 52 } },        // bottom right: opens upwards
        { { 0, 0 }, "a", { 4, 4, 150, 52 } },                // top left: kept 4 px inside
        { { 50, 50 }, longLabel, { 50, 50, 380, 52 } },      // wide labels cap at 380
    };
    for (const auto& c : cases)
    {
        open ({ { Item (1, c.label), Item (2, "b") } }, c.anchor);
        EXPECT_EQ (menu.getBounds(), c.expected) << c.anchor.toString() << " " << c.label.length();
    }

    // Tall menu in a short area: beside the anchor, bottom-aligned.
    juce::Component shortParent;
    shortParent.setBounds (0, 0, 600, 120);
    InlineMenu::Page tall (6, Item (1, "x"));
    menu.show (shortParent, { 100, 60 }, shortParent.getLocalBounds(), { tall }, {});
    // Six rows need 8 + 132 = 140 pixels, more than the area's 120. The sum 120 - 140 - 4 gives
    // -24, so the top margin of 4 takes over, and x moves 4 to the right of the anchor.
    EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (104, std::max (4, 120 - (8 + 6 * 22) - 4), 150, 140));
}

// Clicks on rows that cannot be chosen leave the menu open and report nothing. A release on a
// valid row reports its id once, after the menu has closed.
TEST_F (MenuFixture, ChoiceOnReleaseCallsOnceAfterClosing)
{
    open ({ mixedPage() });
    clickRow (0); // header
    clickRow (2); // separator
    clickRow (3); // disabled
    EXPECT_TRUE (results.empty());
    EXPECT_TRUE (menu.isOpen());
    clickRow (4);
    ASSERT_EQ (results, std::vector<int> ({ 3 }));
    EXPECT_TRUE (closedWhenCalled);
    EXPECT_EQ (menu.getLastChoicePoint(), menu.getPosition() + juce::Point<int> (40, 4 + 18 + 22 + 7 + 22 + 5));
}

// The return value of a key press says whether the menu used the key. Movement passes over rows
// that cannot be selected, and Right and Left change pages.
TEST_F (MenuFixture, PagesAndKeys)
{
    open ({ mixedPage(), { Item (-100, "Back"), Item (-1, "Minus one") } });
    EXPECT_FALSE (key (juce::KeyPress::returnKey)); // nothing highlighted
    EXPECT_TRUE (key (juce::KeyPress::homeKey));
    EXPECT_EQ (menu.getHighlightedRow(), 1);
    EXPECT_TRUE (key (juce::KeyPress::downKey));
    EXPECT_EQ (menu.getHighlightedRow(), 4); // skips separator and disabled row
    EXPECT_TRUE (key (juce::KeyPress::endKey));
    EXPECT_EQ (menu.getHighlightedRow(), 5);
    EXPECT_TRUE (key (juce::KeyPress::rightKey));
    EXPECT_EQ (menu.getPageIndex(), 1);
    EXPECT_FALSE (key ('x'));
    EXPECT_TRUE (key (juce::KeyPress::leftKey));
    EXPECT_EQ (menu.getPageIndex(), 0);
    EXPECT_FALSE (key (juce::KeyPress::leftKey));

    menu.showPage (1);
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::downKey);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    // A negative id is not special in itself: -1 reaches the callback like any other result.
    EXPECT_EQ (results, std::vector<int> ({ -1 }));
    EXPECT_FALSE (menu.isOpen());
    EXPECT_FALSE (key (juce::KeyPress::downKey)); // closed: not handled
    // A closed menu lets Down pass but still reports Escape as used.
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
}

TEST_F (MenuFixture, UnselectablePageEscapeAndBackdrop)
{
    open ({ { Item::header ("Only"), Item::separator(), Item (4, "Off", false) } });
    // Home counts as used even when the page has no row to highlight; the highlight stays at -1
    // and Return then does nothing.
    EXPECT_TRUE (key (juce::KeyPress::homeKey));
    EXPECT_EQ (menu.getHighlightedRow(), -1);
    EXPECT_FALSE (key (juce::KeyPress::returnKey));
    EXPECT_FALSE (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (menu.isVisible());

    open ({ mixedPage() });
    menu.getBackdrop().onClick();
    EXPECT_FALSE (menu.isOpen());
    // Nothing was recorded since the test began, so this covers both ways of cancelling: Escape
    // and a click on the backdrop.
    EXPECT_TRUE (results.empty());
}

// The callback of "Eight" shows a new menu while it is still running. The menu must have closed
// and let go of its old state before the call, or it would close the new one afterwards. The two
// menus replaced earlier never report anything.
TEST_F (MenuFixture, ResultMayOpenTheNextMenuAndNewShowDropsTheOld)
{
    int oldCalls = 0;
    menu.show (parent, { 10, 10 }, parent.getLocalBounds(), { mixedPage() }, [&] (int) { ++oldCalls; });
    open ({ { Item (7, "Seven") } });
    menu.show (parent, { 10, 10 }, parent.getLocalBounds(), { { Item (8, "Eight") } }, [this] (int id) {
        results.push_back (id);
        open ({ { Item (9, "Nine") } });
    });
    clickRow (0);
    EXPECT_EQ (oldCalls, 0);
    EXPECT_EQ (results, std::vector<int> ({ 8 }));
    EXPECT_TRUE (menu.isOpen());
    EXPECT_TRUE (menu.isVisible());
    clickRow (0);
    EXPECT_EQ (results, std::vector<int> ({ 8, 9 }));
}

TEST_F (MenuFixture, EmptyPagesShowNothing)
{
    open ({});
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.isOpen());
}

TEST_F (MenuFixture, PaintsBodyAndHighlight)
{
    open ({ mixedPage() });
    key (juce::KeyPress::homeKey);
    const auto image = menu.createComponentSnapshot (menu.getLocalBounds(), true, 1.0f);
    // Three pixels above the bottom edge lies in the padding below the last row, where just the
    // body colour is painted.
    EXPECT_EQ (image.getPixelAt (menu.getWidth() / 2, menu.getHeight() - 3).getARGB(), 0xff282828u);
    // Highlighted row 1 at y = 22..44: accent over body, not plain body.
    EXPECT_NE (image.getPixelAt (menu.getWidth() - 10, 33).getARGB(), 0xff282828u);
}
} // namespace

namespace
{
// The choice point is given in the parent's coordinates. With the menu at (40, 30), a click at
// local (40, 31) is (80, 61) before scaling and (120, 91.5) after it, then rounded.
TEST_F (MenuFixture, ChoicePointIsInTheParentsCoordinatesThroughTheScale)
{
    open ({ { Item (1, "One"), Item (2, "Two") } }, { 40, 30 });
    const auto transform = juce::AffineTransform::scale (1.5f);
    menu.setTransform (transform);
    menu.getBackdrop().setTransform (transform);
    clickRow (1); // local (40, 4 + 22 + 5)
    const auto expected = (menu.getPosition() + juce::Point<int> (40, 31)).toFloat().transformedBy (transform);
    EXPECT_EQ (menu.getLastChoicePoint(), expected.roundToInt());

    open ({ { Item (1, "One"), Item (2, "Two") } }, { 40, 30 });
    menu.setTransform (transform);
    key (juce::KeyPress::homeKey);
    key (juce::KeyPress::returnKey);
    // A choice by key has no mouse position, so a point in the row stands in for it: 22 from the
    // left and, for row 0, half its height below the padding.
    const auto viaKey = (menu.getPosition() + juce::Point<int> (22, 4 + 11)).toFloat().transformedBy (transform);
    EXPECT_EQ (menu.getLastChoicePoint(), viaKey.roundToInt());
}
} // namespace
