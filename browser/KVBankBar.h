#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;
class KVBankBrowser;

// The preset bar: a left arrow, the current sound's name and a right arrow. The arrows ask to step
// through the bank, the name opens or closes the browser; a dot marks modified values and a loaded
// preset whose file is gone is named in bold italic with " (deleted)". Message thread only.
class KVBankBar : public juce::Component, public juce::Timer
{
public:
    KVBankBar (PluginProcessor& processor, KVBankBrowser* browser);
    ~KVBankBar() override = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void setPresetName (const juce::String& name);
    void setModified (bool value);

    float unit() const noexcept { return (float)getHeight() / 21.0f; }
    // Where the modified dot goes (empty while the values are unmodified).
    juce::Rectangle<float> modifiedDotBounds() const;
    juce::Rectangle<int> textArea() const;
    juce::Font nameFont() const;

    std::function<void (int)> onStepPreset;
    std::function<void()> onToggleBrowser;
    std::function<void()> onGoBack;
    std::function<void (const juce::String&)> onMessage;
    PluginProcessor& processor;
    KVBankBrowser* browser;
    juce::String presetName{ "INIT" };
    bool modified = false;
    bool fileGone = false;
    juce::Rectangle<int> leftArrowBounds, nameBounds, rightArrowBounds;

    static constexpr int fileCheckMs = 1000;

private:
    JUCE_DECLARE_NON_COPYABLE (KVBankBar)
};
