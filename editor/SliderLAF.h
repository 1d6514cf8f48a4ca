#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
// The skin of a control-page knob: one frame of the style's filmstrip chosen by the knob's position,
// and a value label under the knob that fades in while the pointer is over it, fades out after it
// leaves, and opens for typing on a single click while visible. One instance serves one knob (the
// stepped knobs' events forwarded by the page land on the knob remembered here). Message thread.
class SliderLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Label::Listener,
                  public juce::KeyListener,
                  public juce::Slider::Listener
{
public:
    static constexpr int fadeInTimerId = 0;
    static constexpr int fadeOutTimerId = 1;
    static constexpr int leaveTimerId = 2;

    explicit SliderLAF (int style);
    ~SliderLAF() override;

    // Face size and centre inside the knob; values of 0 fall back on the knob's size and centre.
    void setFaceLayout (float width, float height, float faceWidth, float faceHeight, float centreX,
                        float centreY);
    // Lit (true) or unlit strip; styles with one strip use it for both.
    void setVariant (bool lit);
    void setShowLabel (bool show);

    // Frame drawn for a proportional position 0..1: round ((frames - 1) x position), halves away from 0.
    int frameIndexFor (float position) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void timerCallback (int timerID) override;

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void sliderValueChanged (juce::Slider*) override {}

    int getStyle() const noexcept { return style; }
    bool isLit() const noexcept { return variant == 1; }
    bool getShowLabel() const noexcept { return showLabel; }
    int getFrameCount() const noexcept { return frameCount; }
    // The frame picture of the present variant (null for style 0 or an index outside the strip).
    juce::Image getFrame (int index) const;
    juce::Rectangle<float> getFaceArea() const noexcept { return faceArea; }
    juce::Slider* getAttachedSlider() const noexcept { return slider.getComponent(); }
    juce::Label* getLabel() const noexcept { return label.getComponent(); }
    const juce::Font& getValueFont() const noexcept { return labelFont; }
    // Where the value text can show: the label's text area as far as the knob's bounds let it be seen
    // (its width and height; the label is centred under the knob).
    juce::Rectangle<float> labelTextArea (const juce::Slider&) const;
    // Vertical factor of the face centre for a style (the strips' knob centre lies above the box centre).
    static float centreFactorFor (int style) noexcept;

private:
    void loadFace();
    void attachTo (juce::Slider&);
    void applyTextBox();
    juce::Rectangle<int> parentArea (const juce::Slider&) const;
    juce::Font fittedLabelFont (juce::Slider&) const;
    bool labelActive() const;
    void setLabelAlpha (float alpha);

    int style = 0;
    int variant = 1;
    bool showLabel = true;
    int frameCount = 0;
    // The frames themselves live in the shared artwork cache and are fetched per paint.
    int frameStyle = 0;
    bool frameLit = true;
    float width = 90.0f, height = 90.0f;
    float faceWidth = 0.0f, faceHeight = 0.0f, centreX = 0.0f, centreY = 0.0f;
    juce::Rectangle<float> faceArea;
    bool attachPending = true;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Component::SafePointer<juce::Label> label;
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLAF)
};
} // namespace LAFs
