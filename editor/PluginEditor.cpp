#include "PluginEditor.h"

#include "processor/PluginProcessor.h"

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , fontLook (getSharedFontLookAndFeel())
    , controlPage (p)
{
    setLookAndFeel (fontLook.get());
    addAndMakeVisible (controlPage);
    setResizable (true, true);
    setResizeLimits (defaultWidth / 2, defaultHeight / 2, defaultWidth * 4, defaultHeight * 4);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) defaultWidth / (double) defaultHeight);
    setSize (defaultWidth, defaultHeight);
}

PluginEditor::~PluginEditor()
{
    setLookAndFeel (nullptr);
}

void PluginEditor::resized()
{
    controlPage.setBounds (getLocalBounds());
}

juce::AudioProcessorEditor* createPluginEditor (PluginProcessor& processor)
{
    return new PluginEditor (processor);
}
