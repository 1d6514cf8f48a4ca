#pragma once

#include "browser/BrowserControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's two inline panels and the veil behind them. The browser owns, places, fills and
// routes keys to them; these classes lay themselves out and paint. Message thread only.

// The button row of both panels: CANCEL on the right edge, OK left of it.
void layoutPanelButtons (juce::Rectangle<int> row, juce::Component& okButton, juce::Component& cancelButton,
                         int buttonWidth, int gap);

// Hover help of the SavePanel's fields: 0 new preset name, 1 new folder name, 2 fixed name while
// editing metadata, 3 description, 5 tags; empty for any other kind.
juce::String panelHelpText (int kind);

// What both inline panels share: OK and CANCEL in their edge looks (they never take the focus), and
// the browser's hooks for showing and bringing to front.
class InlinePanel : public juce::Component
{
public:
    InlinePanel();
    ~InlinePanel() override;

    void visibilityChanged() override;
    void broughtToFront() override;

    EdgeButtonLAF cancelLaf{ false };
    EdgeButtonLAF okLaf{ true };
    PanelKeyButton<juce::TextButton> okButton{ "OK" };
    PanelKeyButton<juce::TextButton> cancelButton{ "CANCEL" };
    std::function<void (bool)> onVisibilityChanged;
    std::function<void()> onBroughtToFront;
};

// The form of every save, rename, new-folder and metadata edit. Units: width / 480.
class SavePanel : public InlinePanel
{
public:
    SavePanel();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Counters: characters left of the description (code points after trimming), tags of 12.
    void updateDescriptionCounter();
    void updateTagCounter();

    float unit() const noexcept { return (float)getWidth() / 480.0f; }
    int r (float n) const noexcept { return juce::roundToInt (n * unit()); }
    juce::Rectangle<int> hintLineArea() const;
    juce::Rectangle<int> helpArea() const;
    bool showsPadlock() const;

    juce::Label nameLabel{ {}, "NAME" };
    juce::Label descriptionLabel{ {}, "DESCRIPTION" };
    juce::Label tagsLabel{ {}, "TAGS (comma separated)" };
    juce::TextEditor nameEditor;
    juce::TextEditor descriptionEditor;
    juce::TextEditor tagsEditor;
    juce::String hintLine;
    juce::Rectangle<int> lockArea;
    juce::Label descriptionCounter;
    juce::Label tagCounter;
    juce::String helpText;
};

// A question with OK and CANCEL (before a deletion). Units: width / 576.
class WarningInlinePanel : public InlinePanel
{
public:
    WarningInlinePanel();

    void paint (juce::Graphics&) override;
    void resized() override;

    float unit() const noexcept { return (float)getWidth() / 576.0f; }
    int r (float n) const noexcept { return juce::roundToInt (n * unit()); }

    std::function<void()> onConfirm;
    std::function<void()> onCancel;
    juce::String message;
};

// Lies directly behind the top panel: a blurred, darkened picture of the browser that swallows clicks.
class SaveScrim : public juce::Component
{
public:
    ~SaveScrim() override = default;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    juce::Image snapshot;
    juce::Rectangle<int> panelBounds;
};
