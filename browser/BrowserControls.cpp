/*
 * Draws the browser's buttons and toggles from palette colours, and passes the input of its lists
 * and search field to callbacks. The look-and-feel classes keep their own copies of the colours,
 * with hover and pressed shades derived by the two channel functions. HoldToMenu turns a long left
 * press into a right-button event by way of a timer. The list and editor classes offer keys to the
 * owner's callback first and fall back on JUCE's handling, while drops are left to the callbacks
 * entirely; an unset callback is skipped.
 */
#include "browser/BrowserControls.h"

#include "editor/ColourPalette.h"

#include <cmath>

namespace
{
juce::uint8 truncatedChannel (double value)
{
    // The cast drops the fraction before the clamp, so 116.6 becomes 116, not 117.
    return (juce::uint8)juce::jlimit (0, 255, (int)value);
}
} // namespace

// keep is the share of the distance to white that remains: 1 changes nothing and 0 gives white.
// With 0.892857 a channel of 100 becomes 255 - 155 * 0.892857 = 116.6, stored as 116. Alpha is
// left as it is.
juce::Colour brightenTowardsWhite (juce::Colour colour, double keep)
{
    auto channel = [keep] (juce::uint8 c) { return truncatedChannel (255.0 - (255.0 - c) * keep); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                         colour.getAlpha());
}

// A factor of 0.8 turns a channel of 101 into 80.8, stored as 80; factors above 1 stop at 255.
// Alpha is left as it is.
juce::Colour scaleChannels (juce::Colour colour, double factor)
{
    auto channel = [factor] (juce::uint8 c) { return truncatedChannel (c * factor); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                         colour.getAlpha());
}

//======================================================================================================
BrowserLAF::BrowserLAF()
{
    applyPalette();
}

void BrowserLAF::applyPalette()
{
    // setColour stores copies, so after a palette change this has to run again on each instance,
    // including the derived EdgeButtonLAF ones.
    const auto& p = ColourPalette::instance();
    setColour (juce::TextButton::buttonColourId, p[13]);
    setColour (juce::TextButton::buttonOnColourId, p[14]);
    setColour (juce::TextButton::textColourOffId, p[26]);
    setColour (juce::TextButton::textColourOnId, p[26]);
    setColour (juce::ComboBox::outlineColourId, p[65]);
    setColour (juce::ToggleButton::textColourId, p[21]);
    setColour (juce::ToggleButton::tickColourId, p[46]);
    setColour (juce::ToggleButton::tickDisabledColourId, p[65]);
    setColour (juce::TextEditor::backgroundColourId, p[5]);
    setColour (juce::TextEditor::textColourId, p[21]);
    setColour (juce::TextEditor::highlightedTextColourId, p[21]);
    setColour (juce::TextEditor::outlineColourId, p[65]);
    setColour (juce::TextEditor::focusedOutlineColourId, p[44]);
    // Alpha 0x66 is 102 of 255, or 40 percent, which lets the field's background show through the
    // selection.
    setColour (juce::TextEditor::highlightColourId, p[44].withAlpha ((juce::uint8)0x66));
    setColour (juce::CaretComponent::caretColourId, p[46]);
    setColour (juce::ScrollBar::thumbColourId, brightenTowardsWhite (p[65], 0.86956525));
    setColour (juce::ScrollBar::trackColourId, scaleChannels (p[5], 0.8));
    setColour (juce::ListBox::backgroundColourId, p[5]);
    setColour (juce::ListBox::outlineColourId, p[65]);
}

juce::Font BrowserLAF::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return makeInterFont ((float)buttonHeight * 0.6f);
}

void BrowserLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // All sizes follow from the height. At 24 pixels the font is 18, the tick box 19.8 wide with
    // its top at 2.1, and the text starts at 20 + 10 = 30.
    const auto height = (float)button.getHeight();
    const auto fontSize = height * 0.75f;
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, (height - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                 button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (makeInterFont (fontSize));
    // Must follow setColour, which would replace the opacity again. The tick box was given the
    // enabled state separately above.
    if (!button.isEnabled())
        g.setOpacity (0.5f);

    auto textArea = button.getLocalBounds();
    textArea.removeFromLeft (juce::roundToInt (tickWidth) + 10);
    textArea.removeFromRight (2);
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 10);
}

//======================================================================================================
juce::Path GlyphFitLAF::starPath (float width, float height)
{
    // Scaling by the smaller side keeps the star inside a button of any proportions. A 20 by 20
    // button gets an outer radius of 7.2 and an inner one of about 3.
    const auto outer = juce::jmin (width, height) * 0.36f;
    const auto inner = 0.42f * outer;
    const juce::Point<float> centre (width / 2.0f, height / 2.0f);
    juce::Path star;
    for (int i = 0; i < 10; ++i)
    {
        const auto radius = (i % 2 == 0) ? outer : inner;
        // Each step is a fifth of pi, or 36 degrees. Subtracting 0.5 starts at minus 90 degrees,
        // which points up because y grows downwards; even steps are tips and odd ones notches.
        const auto angle = ((float)i / 5.0f - 0.5f) * juce::MathConstants<float>::pi;
        const juce::Point<float> point (centre.x + std::cos (angle) * radius,
                                        centre.y + std::sin (angle) * radius);
        if (i == 0)
            star.startNewSubPath (point);
        else
            star.lineTo (point);
    }
    star.closeSubPath();
    return star;
}

void GlyphFitLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    // The star takes the place of the button's text, which is not drawn; hover and press do not
    // change it.
    g.fillPath (starPath ((float)button.getWidth(), (float)button.getHeight()));
}

//======================================================================================================
void EdgeButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    // The colours are looked up on the button, so the background colour passed in, which JUCE may
    // have adjusted for state, is ignored and drawBox derives the shades itself.
    drawBox (g, button.getLocalBounds().toFloat(), button.findColour (juce::TextButton::buttonColourId),
             button.findColour (juce::TextButton::textColourOffId), filled, highlighted, down,
             button.hasKeyboardFocus (false));
}

void EdgeButtonLAF::drawBox (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour base,
                             juce::Colour ring, bool filledForm, bool over, bool down, bool focused)
{
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    // The half-pixel inset keeps the centred outline from being cut at the edges: 80 by 24 becomes
    // 79 by 23. The lower limit of 0 prevents negative sizes for tiny bounds.
    const juce::Rectangle<float> box (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, w - 1.0f),
                                      juce::jmax (0.0f, h - 1.0f));
    constexpr float corner = 3.0f;

    if (filledForm)
    {
        g.setColour (down ? scaleChannels (base, 0.8) : over ? brightenTowardsWhite (base, 0.892857) : base);
        g.fillRoundedRectangle (box, corner);
    }
    else if (down || over)
    {
        g.setColour (down ? base : base.withAlpha ((juce::uint8)0x40));
        g.fillRoundedRectangle (box, corner);
    }

    g.setColour (base);
    g.drawRoundedRectangle (box, corner, down ? 1.6f : 1.2f);

    if (focused)
    {
        // At a height of 25 the ring sits 3 pixels inside the box and is 1.5 thick. At 17 and
        // below the minimums of 2 and 1 apply.
        const auto margin = juce::jmax (2.0f, (h - 1.0f) * 0.125f);
        g.setColour (ring);
        g.drawRoundedRectangle (box.reduced (margin), 2.0f, juce::jmax (1.0f, (h - 1.0f) * 0.0625f));
    }
}

//======================================================================================================
namespace
{
bool isOnScrollBar (const juce::MouseEvent& event)
{
    // The press may land on a child of the scroll bar, such as an arrow button, so the parents are
    // checked too.
    for (auto* c = event.eventComponent; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::ScrollBar*> (c) != nullptr)
            return true;
    return false;
}
} // namespace

void HoldToMenu::mouseDown (const juce::MouseEvent& event)
{
    // A new press cancels the one before it, even when it is itself rejected below. A rejected
    // press leaves the old storedPress in place, and armed being false keeps that from firing.
    stopTimer();
    armed = false;
    if (!event.mods.isLeftButtonDown() || event.mods.isRightButtonDown() || isOnScrollBar (event))
        return;
    // Copied because the timer needs the event after this call has returned.
    storedPress = std::make_unique<juce::MouseEvent> (event);
    armed = true;
    startTimer (holdMs);
}

void HoldToMenu::mouseDrag (const juce::MouseEvent& event)
{
    if (storedPress == nullptr)
        return;
    // The distance is rounded first, so a drift of 6.4 still counts as 6 and holds, while 6.6
    // becomes 7 and cancels. Moving back does not arm it again; that takes a new press.
    if (juce::roundToInt (event.position.getDistanceFrom (event.mouseDownPosition)) > maxDriftPixels)
    {
        stopTimer();
        armed = false;
    }
}

void HoldToMenu::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    armed = false;
}

void HoldToMenu::timerCallback()
{
    // JUCE timers repeat, so stopping here makes the hold fire once per press.
    stopTimer();
    if (!armed || storedPress == nullptr)
        return;
    const auto& e = *storedPress;
    // Keeps the component, times and click count of the real press, but adds the right-button flag
    // to its modifiers and rounds the position to whole pixels.
    const juce::MouseEvent resent (e.source, e.position.roundToInt().toFloat(),
                                   e.mods.withFlags (juce::ModifierKeys::rightButtonModifier), e.pressure,
                                   e.orientation, e.rotation, e.tiltX, e.tiltY, e.eventComponent,
                                   e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
                                   e.getNumberOfClicks(), false);
    // Set before onHold runs, so code called from it can already match this press by its
    // mouse-down time.
    heldPressTime = e.mouseDownTime;
    armed = false;
    fired = true;
    if (onHold)
        onHold (resent);
}

//======================================================================================================
bool BrowserListBox::keyPressed (const juce::KeyPress& key)
{
    if (onKey && onKey (key))
        return true;
    // The list can accept a key without moving, for example Up on the first row, so only a
    // comparison of the rows tells whether to report a selection.
    const auto before = getSelectedRow();
    if (!juce::ListBox::keyPressed (key))
        return false;
    const auto after = getSelectedRow();
    if (onKeySelection && after != before)
        onKeySelection (after);
    return true;
}

bool CatListBox::isInterestedInDragSource (const SourceDetails& details)
{
    // Without a callback each drag is refused, so the list takes no drops until its owner sets
    // one.
    return onDropInterest ? onDropInterest (details) : false;
}

void CatListBox::itemDropped (const SourceDetails& details)
{
    if (onDrop)
        onDrop (details);
}

void CatListBox::itemDragMove (const SourceDetails& details)
{
    if (onDragMove)
        onDragMove (details);
}

void CatListBox::itemDragExit (const SourceDetails&)
{
    if (onDragExit)
        onDragExit();
}

bool SearchEditor::keyPressed (const juce::KeyPress& key)
{
    // A key the owner claims never reaches the editor, so it neither changes the text nor moves
    // the caret.
    if (onKey && onKey (key))
        return true;
    return juce::TextEditor::keyPressed (key);
}
