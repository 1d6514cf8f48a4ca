#pragma once

#include "ButtonLAF.h"
#include "Controls.h"
#include "LevelIndicators.h"
#include "SliderLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

class PluginProcessor;

// The control page: the faceplate with its knobs, switches, level read-out, op-amp LED and linked
// output knobs, laid out on the 744 x 1378 pixel grid of its background and scaled to any size.
// 41 controls are attached to parameters; four stepped-frequency knobs lie over the band frequency
// knobs. Timers: 0 (100 ms) state sync and section gestures, 1 (500 ms) value labels, 6 (30 ms) LED,
// read-out state and hunting repaint. Message thread.
class PluginGUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::MultiTimer
{
public:
    static constexpr int syncTimerId = 0, labelTimerId = 1, meterTimerId = 6;
    static constexpr int designWidth = 372, designHeight = 689;

    explicit PluginGUI (PluginProcessor&);
    ~PluginGUI() override;

    void syncSteppedKnobs();
    void updateValueLabels();
    // Both meter-mode buttons on exactly for mode 1, as a click would set them (stores the extra and
    // asks for a refresh).
    void setMeterModeToggles (int mode);
    // The same state without the click's effects, for restoring a session's stored mode.
    void setMeterModeTogglesQuietly (int mode);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback (int timerID) override;

    // Band 0..3 = LB, LMB, HMB, HB; frequency truncated to an integer.
    static float nearestStepIndex (int band, int frequency, float currentValue);
    // The opaque bounding box of a band's overlay in picture pixels (computed once per process).
    static juce::Rectangle<int> overlayBox (int band);
    // The area repaintBand refreshes for a band, in page pixels.
    juce::Rectangle<int> bandRepaintArea (int band) const;

    // Inspection for tests and the editor.
    MSlider* findKnob (const juce::String& name);
    MToggleButton* findSwitch (const juce::String& name);
    MToggleButton& getShapeButton (int band, int shape)
    {
        return *bands[(size_t)band].shapeButtons[(size_t)shape];
    }
    MToggleButton& getMeterModeButton (int index) { return index == 0 ? meterModeA : meterModeB; }
    MToggleButton& getDumpInfoSwitch() { return dumpInfo; }
    LAFs::SliderLAF* findKnobLook (const juce::String& name);
    IOMeter& getIOMeter() { return ioMeter; }
    OpAmpLed& getOpAmpLed() { return opAmpLed; }
    SliderLinker& getLinker() { return *linker; }
    bool isHunting() const noexcept { return huntingActive; }
    // Controls in add order (z-order), with their grid rectangles (zero for "Dump Info").
    struct Placement
    {
        juce::Component* component;
        juce::Rectangle<int> grid;
    };
    const std::vector<Placement>& getPlacements() const noexcept { return placements; }

protected:
    // Where the pointer is, in page coordinates (the section gesture follows it).
    virtual juce::Point<int> pointerPosition() const { return getMouseXYRelative(); }

private:
    struct Knob
    {
        Knob (int style, const juce::String& name)
            : look (style)
            , slider (name)
        {
        }
        LAFs::SliderLAF look; // before the knob: outlives it
        MSlider slider;
    };

    struct Band
    {
        Knob* freq = nullptr;
        Knob* stepFreq = nullptr;
        Knob* gain = nullptr;
        Knob* shape = nullptr;
        MToggleButton* on = nullptr;
        MToggleButton* step = nullptr;
        std::array<MToggleButton*, 3> shapeButtons{};
        bool stepGestureOpen = false;
    };

    Knob& makeKnob (int style, const juce::String& name);
    MToggleButton& makeSwitch (LAFs::ButtonLAF* look, const juce::String& name);
    void addKnob (Knob&, juce::Rectangle<int> grid);
    void addSwitch (MToggleButton&, juce::Rectangle<int> grid);
    void addSwitch (MToggleButton&, LAFs::ButtonLAF&, juce::Rectangle<int> grid);
    void buildControls();
    void attachParameters();
    void repaintBand (int band);
    void setBandFrequencyFromStep (int band);
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    void sectionPasses();
    void startHuntingAt (juce::Point<int> pagePosition, bool shiftHeld);
    void setBandKnobsWheel (bool enabled);
    void forwardToFrequencyLook (const juce::MouseEvent&, int kind);
    int bandOfStepKnob (const juce::Component*) const;
    void stepTimerPass();
    void meterTimerPass();
    void applyMeterMode (bool on);
    juce::Rectangle<int> toPage (juce::Rectangle<int> grid) const;

    PluginProcessor& processor;
    juce::Image background;
    std::array<juce::Image, 4> overlays;

    // Shared looks (declared before every control they skin).
    LAFs::ButtonLAF stepLook{ 12, false };
    LAFs::ButtonLAF clickAreaLook{ 0, false };
    std::vector<std::unique_ptr<LAFs::ButtonLAF>> switchLooks;
    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<MToggleButton>> switches;
    std::vector<std::pair<juce::Button*, LAFs::ButtonLAF*>> switchLookOf;
    MToggleButton dumpInfo;
    MToggleButton meterModeA, meterModeB;
    std::array<Band, 4> bands;
    Knob* mixKnob = nullptr;
    Knob* voicingKnob = nullptr;
    Knob* mainOutKnob = nullptr;
    Knob* trimKnob = nullptr;
    Knob* lpKnob = nullptr;
    Knob* hpKnob = nullptr;
    Knob* tremorKnob = nullptr;
    Knob* lsFreqKnob = nullptr;
    Knob* lsGainKnob = nullptr;
    Knob* hsFreqKnob = nullptr;
    Knob* hsGainKnob = nullptr;
    MToggleButton* lpSwitch = nullptr;
    MToggleButton* hpSwitch = nullptr;
    MToggleButton* lsSwitch = nullptr;
    MToggleButton* hsSwitch = nullptr;
    MToggleButton* bypassSwitch = nullptr;

    std::unique_ptr<SliderLinker> linker;
    IOMeter ioMeter;
    OpAmpLed opAmpLed;
    std::vector<Placement> placements;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    bool huntingActive = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginGUI)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
