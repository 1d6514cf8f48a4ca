#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace LAFs
{
// The skin of every two-state switch: one frame of the style's strip for off, another for on. It draws
// nothing of the button itself. One look may skin several buttons (the four step switches share one);
// it keeps the face layout set last and draws it in each button's own coordinates. Style 0 draws
// nothing (click areas). Message thread.
class ButtonLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Button::Listener
{
public:
    static constexpr juce::uint32 lowBandsGlow = 0xff34c4fd;  // LB and LMB step switches
    static constexpr juce::uint32 highBandsGlow = 0xff41f2d6; // every other name
    static constexpr int releaseTimerId = 3;

    ButtonLAF (int style, bool momentary);
    ~ButtonLAF() override;

    // Called by the owner after placing the button. Zero (or negative) face size and centre fall back
    // on the whole button, centred.
    void setFaceLayout (float width, float height, float faceWidth, float faceHeight, float centreX,
                        float centreY);

    // Style 17 only: the second pair (frames 2 and 3) shows the B-over-A copy direction.
    void selectFramePair (bool secondPair);

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override {}

    int getStyle() const noexcept { return style; }
    bool isMomentary() const noexcept { return momentary; }
    int getHoldMs() const noexcept { return holdMs; }
    int getFrameCount() const noexcept { return frameCount; }
    const juce::Image& getFrame (int index) const;
    const juce::Image& getOffFace() const noexcept { return offFace; }
    const juce::Image& getOnFace() const noexcept { return onFace; }
    juce::Rectangle<float> getFaceArea() const noexcept { return faceArea; }
    juce::Button* getAttachedButton() const noexcept { return button.getComponent(); }
    bool isAttachPending() const noexcept { return attachPending; }

    // The tinted glow kept in a slot (0: lowBandsGlow, 1: highBandsGlow); null until first drawn.
    const juce::Image& getGlowImage (int slot) const { return glowImages[(size_t)juce::jlimit (0, 1, slot)]; }

    // The glow colour of a step switch, by its component name.
    static juce::Colour glowColourFor (const juce::String& buttonName);

private:
    void loadFace();
    void drawFace (juce::Graphics&, const juce::Image&, juce::Rectangle<float> area) const;
    void drawGlow (juce::Graphics&, const juce::String& buttonName);
    void attachTo (juce::Button&);
    void detach();

    int style = 0;
    bool momentary = false;
    int holdMs = 300;
    int frameCount = 2;
    std::vector<juce::Image> frames;
    juce::Image offFace, onFace;
    std::array<juce::Image, 2> glowImages;
    std::array<juce::uint32, 2> glowColours{ 0, 0 };
    juce::Component::SafePointer<juce::Button> button;
    float width = 90.0f, height = 90.0f;
    float faceWidth = 0.0f, faceHeight = 0.0f, centreX = 0.0f, centreY = 0.0f;
    juce::Rectangle<float> faceArea;
    bool attachPending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonLAF)
};

// The window's resize grip, drawn only where it leaves a given area clear (the message strip's box):
// its lines stand in the window's margin beside and below that box.
class ResizeCornerLAF : public juce::LookAndFeel_V4
{
public:
    // The area to keep clear and the window's size, in window pixels.
    void setClearArea (juce::Rectangle<float> area, juce::Point<int> windowSize);
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

private:
    juce::Rectangle<float> clearArea;
    juce::Point<int> window;
};
} // namespace LAFs
