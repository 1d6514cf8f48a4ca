#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace testsupport
{
// A juce::AudioProcessor that answers every pure virtual by doing nothing: the base of the test
// processors that need only a parameter tree, listeners or a state round trip. Subclasses override what
// they exercise (state, for one).
class ProcessorStub : public juce::AudioProcessor
{
public:
    // JUCE's default buses: stereo in and out, inactive until a host enables them.
    explicit ProcessorStub (juce::String processorName = "Stub")
        : name (std::move (processorName))
    {
    }

    ProcessorStub (juce::String processorName, const BusesProperties& buses)
        : juce::AudioProcessor (buses)
        , name (std::move (processorName))
    {
    }

    // Stereo in and out, active: the plug-in's own main buses.
    static BusesProperties stereoBuses()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    const juce::String name;
};
} // namespace testsupport
