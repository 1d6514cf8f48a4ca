#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

// The card beside a band dot. It changes no parameter itself: every click and edit goes out through the
// callbacks, which the curve view wires to its band operations. Today it draws its title and values
// only; its buttons and value editors come with the card's own work.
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
    bool isEditing() const noexcept { return false; }
    void editFrequency() {}

    void paint (juce::Graphics& g) override;

    std::function<void (int)> onPowerClicked;
    std::function<void (int, bool)> onSoloClicked;
    std::function<void (int)> onStepClicked;
    std::function<void (int, int)> onShapeClicked;
    std::function<void (int, const juce::String&)> onFrequencyTyped;
    std::function<void (int, const juce::String&)> onGainTyped;
    std::function<void()> onMouseOver;
    std::function<void()> onMouseLeft;
    std::function<void (bool)> onValueEditorShown;

private:
    BandCardContent content;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandBubble)
};
