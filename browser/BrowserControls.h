#pragma once

#include "editor/FontLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's look-and-feels and the small controls its lists, search field and panels are made of.
// Message thread only.

// Channel arithmetic the browser's derived colours use (truncating, as the drawn values are fixed).
juce::Colour brightenTowardsWhite (juce::Colour colour, double keep);
juce::Colour scaleChannels (juce::Colour colour, double factor);

// The browser's general look: Inter faces, palette colours, button and toggle texts that grow with
// their component (no upper cap on the font).
class BrowserLAF : public Z517FontLookAndFeel
{
public:
    BrowserLAF();

    void applyPalette();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
};

// A button drawn as a five-pointed star in its text colour (on or off).
class GlyphFitLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // The ten points of the star, top tip first, clockwise.
    static juce::Path starPath (float width, float height);
};

// The OK (filled) and CANCEL (outlined) buttons of the inline panels.
class EdgeButtonLAF : public BrowserLAF
{
public:
    explicit EdgeButtonLAF (bool filledForm)
        : filled (filledForm)
    {
    }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;

    static void drawBox (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour base, juce::Colour ring,
                         bool filled, bool over, bool down, bool focused);

    const bool filled;
};

// A long press on a list: a left press held for 1000 ms without drifting more than 6 pixels is sent
// again as a right-button press (which opens the list's context menu). Never on a scroll bar.
class HoldToMenu : public juce::MouseListener, public juce::Timer
{
public:
    HoldToMenu() = default;
    ~HoldToMenu() override { stopTimer(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    // Whether the hold already re-sent this event's press (its release must not act as a click).
    bool openedMenuFor (const juce::MouseEvent& event) const
    {
        return fired && heldPressTime == event.mouseDownTime;
    }

    std::function<void (const juce::MouseEvent&)> onHold;
    std::unique_ptr<juce::MouseEvent> storedPress;
    bool armed = false;
    bool fired = false; // once set it stays set; heldPressTime names the press
    juce::Time heldPressTime;

    static constexpr int holdMs = 1000;
    static constexpr int maxDriftPixels = 6;
};

// A list box whose keys go to its owner first, and which reports a selection that a key changed.
class BrowserListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;

    bool keyPressed (const juce::KeyPress&) override;

    std::function<bool (const juce::KeyPress&)> onKey;
    std::function<void (int)> onKeySelection;
};

// The folder list: a browser list that accepts drops (what a drop does is the browser's).
class CatListBox : public BrowserListBox, public juce::DragAndDropTarget
{
public:
    using BrowserListBox::BrowserListBox;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;

    std::function<bool (const SourceDetails&)> onDropInterest;
    std::function<void (const SourceDetails&)> onDrop;
    std::function<void (const SourceDetails&)> onDragMove;
    std::function<void()> onDragExit;
};

// The search field: its keys go to its owner first.
class SearchEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    bool keyPressed (const juce::KeyPress&) override;

    std::function<bool (const juce::KeyPress&)> onKey;
};

// A panel button that answers the space bar only: every other key (Return, Escape, Tab) goes on to
// the browser, which routes it by the panel's rules.
template <typename ButtonType> class PanelKeyButton : public ButtonType
{
public:
    using ButtonType::ButtonType;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.getKeyCode() != juce::KeyPress::spaceKey)
            return false;
        if (this->isEnabled())
            this->triggerClick();
        return true;
    }
};
