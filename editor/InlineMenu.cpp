/*
 * Runs a popup menu inside a parent component, with a backdrop behind it that catches clicks
 * beside the menu. A call to show() stores the pages, the callback, the anchor and the allowed
 * area, then showPage() picks a page and layoutMenu() sizes and places it. Mouse and keyboard
 * share one highlighted row, and both reach choose(), which either switches page or ends in
 * finish() with the item's id. Escape and backdrop clicks go straight to close(), so the callback
 * is dropped without being called. An empty page list marks the closed state, which the drawing
 * and input code tests before indexing.
 */
#include "InlineMenu.h"

#include "ColourPalette.h"
#include "FontLookAndFeel.h"
#include "processor/PresetAccessors.h"

#include <cmath>

// Searches from the component up through its parents, so the nearest owner wins. A hook owned by
// the component itself runs unconditionally, while a parent's hook needs an accepts function that
// returns true. A matching hook without an action still ends the search and suppresses the default
// hook.
void runPaintHook (juce::Component& component)
{
    auto& registry = paintHookRegistry();
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        for (auto& hook : registry)
        {
            if (hook.owner != c)
                continue;
            if (c == &component || (hook.accepts && hook.accepts()))
            {
                if (hook.action)
                    hook.action();
                return;
            }
        }
    }
    runDefaultPaintHook();
}

// The detail text is not drawn in the menu; notifyHighlight() hands it to onHighlight while the
// row is highlighted.
InlineMenu::Item::Item (int itemId, juce::String itemText, bool isEnabled, bool isTicked, juce::String itemDetail)
    : id (itemId)
    , text (std::move (itemText))
    , enabled (isEnabled)
    , ticked (isTicked)
    , detail (std::move (itemDetail))
{
}

InlineMenu::Item InlineMenu::Item::header (juce::String title)
{
    Item item;
    item.text = std::move (title);
    item.isHeader = true;
    return item;
}

InlineMenu::Item InlineMenu::Item::separator()
{
    Item item;
    item.isSeparator = true;
    return item;
}

void InlineMenu::Backdrop::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

InlineMenu::InlineMenu()
{
    backdrop.onClick = [this] { close(); };
    setWantsKeyboardFocus (true);
    setVisible (false);
    backdrop.setVisible (false);
}

// The backdrop is a child of the parent component, not of the menu, so it is detached here
// separately.
InlineMenu::~InlineMenu()
{
    if (auto* parent = backdrop.getParentComponent())
        parent->removeChildComponent (&backdrop);
}

// An empty page list leaves any menu already open untouched. Otherwise the new pages and callback
// replace the old ones, and the old callback is not called.
void InlineMenu::show (juce::Component& parent, juce::Point<int> anchorPoint, juce::Rectangle<int> allowedArea,
                       std::vector<Page> newPages, std::function<void (int)> resultFunction)
{
    if (newPages.empty())
        return;

    pages = std::move (newPages);
    onResult = std::move (resultFunction);
    anchor = anchorPoint;
    area = allowedArea;

    if (backdrop.getParentComponent() != &parent)
        parent.addChildComponent (backdrop);
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);

    backdrop.setBounds (area);
    backdrop.setVisible (true);
    backdrop.toFront (false);
    // Raised after the backdrop so that the menu lies above it and receives its own clicks.
    toFront (false);

    showPage (0);
    setVisible (true);
    // Focus only reaches a component on screen (an editor rendered off-screen has none to give).
    if (isShowing())
        grabKeyboardFocus();
}

void InlineMenu::close()
{
    setVisible (false);
    backdrop.setVisible (false);
    pages.clear();
    onResult = nullptr;
    page = 0;
    highlighted = -1;
}

// An index out of range is ignored and the current page stays. The highlight is reset first
// because a row number has meaning only within its own page.
void InlineMenu::showPage (int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= (int) pages.size())
        return;
    page = pageIndex;
    highlighted = -1;
    notifyHighlight();
    layoutMenu();
    repaint();
}

// The callback is moved out before close(), which clears onResult, and is called last. It can
// therefore open the menu again without close() wiping the new pages.
void InlineMenu::finish (int itemId)
{
    auto function = std::move (onResult);
    onResult = nullptr;
    close();
    if (function)
        function (itemId);
}

void InlineMenu::notifyHighlight()
{
    if (! onHighlight)
        return;
    if (! pages.empty() && highlighted >= 0 && highlighted < (int) pages[(size_t) page].size())
        onHighlight (pages[(size_t) page][(size_t) highlighted].detail);
    else
        onHighlight ({});
}

int InlineMenu::rowTop (int row) const
{
    int y = 4;
    const auto& items = pages[(size_t) page];
    for (int i = 0; i < row; ++i)
        y += items[(size_t) i].rowHeight();
    return y;
}

// Gives -1 for the padding and for rows that cannot be selected, as well as for points outside.
// The 4 pixel start and the row heights must match rowTop() and paint(), or clicks would hit a
// different row from the one drawn.
int InlineMenu::rowAt (int x, int y) const
{
    if (pages.empty() || x < 0 || y < 0 || x >= getWidth() || y >= getHeight())
        return -1;
    const auto& items = pages[(size_t) page];
    int top = 4;
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto h = items[(size_t) i].rowHeight();
        if (y >= top && y < top + h)
            return items[(size_t) i].selectable() ? i : -1;
        top += h;
    }
    return -1;
}

// Skips rows that cannot be selected and stops at the ends without wrapping. With no highlight
// (-1), a step of 1 starts at row 0, while a step of -1 finds nothing and changes nothing.
void InlineMenu::moveHighlight (int step)
{
    if (pages.empty())
        return;
    const auto& items = pages[(size_t) page];
    for (int i = highlighted + step; i >= 0 && i < (int) items.size(); i += step)
    {
        if (items[(size_t) i].selectable())
        {
            highlighted = i;
            notifyHighlight();
            repaint();
            return;
        }
    }
}

void InlineMenu::layoutMenu()
{
    const auto& items = pages[(size_t) page];
    // 4 pixels of padding above the rows and 4 below.
    int height = 8;
    int widest = 0;
    const auto itemFont = makeInterFont (14.4f);
    const auto headerFont = makeInterFont (12.0f);
    for (const auto& item : items)
    {
        height += item.rowHeight();
        if (item.isSeparator)
            continue;
        const auto& font = item.isHeader ? headerFont : itemFont;
        // 38 is the 22 pixel left inset plus 16 on the right, the same amount paint() takes off
        // the text width.
        widest = std::max (widest, (int) std::ceil (font.getStringWidthFloat (item.text)) + 38);
    }
    // The area limit is applied after the minimum, so it wins: a widest value of 128 becomes 150,
    // but an area 120 wide gives 112.
    auto width = std::min ({ std::max (widest, 150), 380, area.getWidth() - 8 });

    auto x = anchor.x;
    if (x + width > area.getRight() - 4)
        x = area.getRight() - 4 - width;

    auto y = anchor.y;
    // Prefers below the anchor, then above it, then bottom-aligned and moved beside the anchor if
    // a side has room. In an area from 0 to 400 with the anchor at 200, a height of 250 fits
    // neither below (450) nor above (-50), so y becomes 146.
    if (y + height > area.getBottom() - 4)
    {
        y = anchor.y - height;
        if (y < area.getY() + 4)
        {
            y = area.getBottom() - height - 4;
            if (anchor.x + 4 + width <= area.getRight() - 4)
                x = anchor.x + 4;
            else if (anchor.x - width - 4 >= area.getX() + 4)
                x = anchor.x - width - 4;
        }
    }

    // The left and top edges are clamped last, so a menu too tall for the area runs over the
    // bottom and keeps its first rows in view.
    x = std::max (x, area.getX() + 4);
    y = std::max (y, area.getY() + 4);
    setBounds (x, y, width, height);
}

juce::Point<int> InlineMenu::inParent (juce::Point<int> local) const
{
    // Through the menu's scaling transform: the point the user sees in the editor.
    return (getPosition() + local).toFloat().transformedBy (getTransform()).roundToInt();
}

void InlineMenu::choose (int row, juce::Point<int> pointInParent)
{
    // Copied, because finish() clears the pages before the id is passed on.
    const auto id = pages[(size_t) page][(size_t) row].id;
    if (opensPage (id))
    {
        showPage (pageOf (id));
        return;
    }
    // Set before finish() so that the callback can already read the point of this choice.
    lastChoicePoint = pointInParent;
    finish (id);
}

void InlineMenu::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.x, e.y);
    if (row != highlighted)
    {
        highlighted = row;
        notifyHighlight();
        repaint();
    }
}

void InlineMenu::mouseExit (const juce::MouseEvent&)
{
    if (highlighted != -1)
    {
        highlighted = -1;
        notifyHighlight();
        repaint();
    }
}

void InlineMenu::mouseUp (const juce::MouseEvent& e)
{
    // The row is looked up again from the release position; releasing on a row that cannot be
    // selected leaves the menu open.
    const auto row = rowAt (e.x, e.y);
    if (row == -1)
        return;
    choose (row, inParent (e.getPosition()));
}

void InlineMenu::paint (juce::Graphics& g)
{
    runPaintHook (*this);
    if (pages.empty())
        return;

    const auto& palette = ColourPalette::instance();
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (palette[6]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setColour (palette[65]);
    // The inset is half the 1.4 stroke, which keeps the outline inside the bounds.
    g.drawRoundedRectangle (0.7f, 0.7f, std::max (0.0f, w - 1.4f), std::max (0.0f, h - 1.4f), 6.0f, 1.4f);

    const auto itemFont = makeInterFont (14.4f);
    const auto headerFont = makeInterFont (12.0f);
    const auto& items = pages[(size_t) page];
    int y = 4;
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        const auto fy = (float) y;
        if (item.isSeparator)
        {
            g.setColour (palette[66]);
            g.fillRect (10.0f, fy + 3.0f, w - 20.0f, 1.0f);
        }
        else if (item.isHeader)
        {
            g.setColour (palette[22]);
            g.setFont (headerFont);
            g.drawText (item.text, juce::Rectangle<float> (22.0f, fy, w - 38.0f, 18.0f),
                        juce::Justification::centredLeft, true);
        }
        else
        {
            if (i == highlighted)
            {
                g.setColour (palette[52]);
                g.fillRect (2.0f, fy, w - 4.0f, 22.0f);
            }
            g.setColour (item.enabled ? palette[21] : palette[23]);
            g.setFont (itemFont);
            g.drawText (item.text, juce::Rectangle<float> (22.0f, fy, w - 38.0f, 22.0f),
                        juce::Justification::centredLeft, true);

            const auto c = fy + 11.0f;
            if (item.ticked)
            {
                juce::Path tick;
                tick.startNewSubPath (7.0f, c);
                tick.lineTo (10.5f, c + 3.5f);
                tick.lineTo (16.0f, c - 4.0f);
                g.setColour (palette[44]);
                g.strokePath (tick, juce::PathStrokeType (1.8f));
            }
            // Only an item leading to a later page gets an arrow; one that leads back to an
            // earlier page has none.
            if (opensPage (item.id) && pageOf (item.id) > page)
            {
                juce::Path arrow;
                arrow.startNewSubPath (w - 13.5f, c - 4.0f);
                arrow.lineTo (w - 9.0f, c);
                arrow.lineTo (w - 13.5f, c + 4.0f);
                g.setColour (palette[22]);
                g.strokePath (arrow, juce::PathStrokeType (1.5f));
            }
        }
        y += item.rowHeight();
    }
}

bool InlineMenu::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown())
    {
        close();
        return true;
    }
    if (pages.empty())
        return false;

    const auto& items = pages[(size_t) page];
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        // Unhandled without a highlight, so the key can pass on to other components.
        if (highlighted < 0)
            return false;
        // Return has no mouse position, so the row's vertical centre at the text inset stands in:
        // a first row 22 high gives y = 4 + 11 = 15.
        const auto centre = rowTop (highlighted) + items[(size_t) highlighted].rowHeight() / 2;
        choose (highlighted, inParent ({ 22, centre }));
        return true;
    }
    if (code == juce::KeyPress::rightKey)
    {
        if (highlighted >= 0 && opensPage (items[(size_t) highlighted].id))
        {
            showPage (pageOf (items[(size_t) highlighted].id));
            return true;
        }
        return false;
    }
    if (code == juce::KeyPress::leftKey)
    {
        if (page == 0)
            return false;
        showPage (0);
        return true;
    }
    if (code == juce::KeyPress::downKey)
    {
        moveHighlight (1);
        return true;
    }
    if (code == juce::KeyPress::upKey)
    {
        moveHighlight (-1);
        return true;
    }
    if (code == juce::KeyPress::homeKey)
    {
        highlighted = -1;
        moveHighlight (1);
        return true;
    }
    if (code == juce::KeyPress::endKey)
    {
        const auto old = highlighted;
        // Starts one past the last row so that the upward search tests the last row first: with 5
        // items it begins at row 4. If nothing is selectable the value stays at 5, and the old
        // highlight is restored.
        highlighted = (int) items.size();
        moveHighlight (-1);
        if (highlighted == (int) items.size())
            highlighted = old;
        return true;
    }
    return false;
}
