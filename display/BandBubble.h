#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// What the band card shows for one section; the curve view fills it.
struct BandCardContent
{
    int band = -1;
    juce::String name;
    juce::Colour colour{ 0u };
    bool on = true;
    bool hasGain = true;
    bool isPeaking = false;
    bool powerShown = true;
    bool soloed = false;
    bool soloedWithFlag = false;
    bool stepped = false;
    int shape = 2;
    juce::String frequencyText;
    juce::String gainText;

    bool operator== (const BandCardContent& o) const noexcept
    {
        return band == o.band && name == o.name && colour == o.colour && on == o.on && hasGain == o.hasGain &&
               isPeaking == o.isPeaking && powerShown == o.powerShown && soloed == o.soloed &&
               soloedWithFlag == o.soloedWithFlag && stepped == o.stepped && shape == o.shape &&
               frequencyText == o.frequencyText && gainText == o.gainText;
    }
    bool operator!= (const BandCardContent& o) const noexcept { return !(*this == o); }
};

// Zones of the card that take a click: 0 none, 1 power, 2 solo, 3 step, 4..6 the shapes 0..2.
enum BandCardZone
{
    cardZoneNone = 0,
    cardZonePower = 1,
    cardZoneSolo = 2,
    cardZoneStep = 3,
    cardZoneShape0 = 4,
    cardZoneShape1 = 5,
    cardZoneShape2 = 6
};

// The card beside a band dot: title, power and solo buttons, the frequency and gain as text that edits
// on a double-click, and for the peaking bands a stepped-frequency button and three shape buttons. It
// changes no parameter itself: every click and edit goes out through the callbacks, which the curve view
// wires to its band operations. Message thread only.
class BandBubble : public juce::Component
{
public:
    BandBubble();
    ~BandBubble() override;

    void setContent (const BandCardContent& newContent);
    const BandCardContent& getContent() const noexcept { return content; }
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }
    juce::Point<int> getPreferredSize() const;
    bool isEditing() const noexcept;
    void editFrequency();
    void refreshLabels();
    int hitZone (juce::Point<int> point) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (int)> onPowerClicked;
    std::function<void (int, bool)> onSoloClicked;
    std::function<void (int)> onStepClicked;
    std::function<void (int, int)> onShapeClicked;
    std::function<void (int, const juce::String&)> onFrequencyTyped;
    std::function<void (int, const juce::String&)> onGainTyped;
    std::function<void()> onMouseOver;
    std::function<void()> onMouseLeft;
    std::function<void (bool)> onValueEditorShown;

    // Layout, read by the tests and the view.
    juce::Label frequencyLabel, gainLabel;
    juce::Rectangle<int> powerZone, soloZone, stepZone, titleArea;
    std::array<juce::Rectangle<int>, 3> shapeZones;
    int hoverZone = cardZoneNone;

    // Counters for tests: repaints asked for by content or hover changes, tinted sprite copies made.
    int repaintRequests = 0, tintRebuilds = 0;

    // The plain drawing of a shape (its tile of the sprite sheet) and its copy in the current tint.
    const juce::Image& shapeTile (int shape) const noexcept
    {
        return sprites[(size_t)juce::jlimit (0, 2, shape)];
    }
    const juce::Image& tintedShape (int shape, juce::Colour tint);

private:
    void setUpValueLabel (juce::Label& label);
    void loadSprites();
    void requestRepaint();

    BandCardContent content;
    float scale = 1.0f;
    std::array<juce::Image, 3> sprites, tinted;
    std::array<juce::uint32, 3> tints{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandBubble)
};
