#pragma once

#include "FontLookAndFeel.h"
#include "PluginGUI.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The plug-in's editor window. For now it holds only the control page, at the design size of
// 372 x 689, resizable with that aspect ratio.
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = PluginGUI::designWidth, defaultHeight = PluginGUI::designHeight;

    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void resized() override;

    PluginGUI& getControlPage() noexcept { return controlPage; }

private:
    std::shared_ptr<Z517FontLookAndFeel> fontLook;
    PluginGUI controlPage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
