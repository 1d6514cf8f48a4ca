#pragma once

#include "display/IRProcessor.h"
#include "dsp/SampleRateContext.h"
#include "dsp/SubProcessor.h"
#include "processor/AnalyserFifo.h"
#include "processor/Meters.h"
#include "processor/PresetSession.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <map>

// The plug-in instance the host drives. It owns the parameter tree, the two EQ engines ("main" for the
// audio, "iir" for the curve display's measurements), the response measurer, the meters and the
// analyser feeds for its whole life.
//
// Threads: the audio callback runs under the callback lock; parameterChanged may arrive on any thread
// and only stores atomics; the timers (3: meters, 6: latency and curve, 7: curve re-measurement) run on
// the message thread and use "iir" and the measurer only under irLock.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==================================================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Parameter listener: any thread; atomics only.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // 3: meters (50 ms), 6: latency sync and curve refresh (40 ms), 7: curve re-measurement (50 ms).
    void timerCallback (int timerID) override;

    // Curve views showing the measured curve (message thread). With none, timers 6 and 7 measure
    // nothing: the dirty mark and the repeats owed wait, and run on the ticks after a view shows, as
    // they would have after the last change.
    void curveViewShown() noexcept { curveViews.fetch_add (1, std::memory_order_acq_rel); }
    void curveViewHidden() noexcept { curveViews.fetch_sub (1, std::memory_order_acq_rel); }
    int curveViewsShowing() const noexcept { return curveViews.load (std::memory_order_acquire); }

    //==================================================================================================
    // True while the last audio callback lies less than max (250 ms, three block lengths) in the past.
    // Any thread, lock-free; wrap-around safe.
    bool isAudioRunning() const noexcept;

    // Editor gestures, forwarded to both engines (message thread).
    void setControlEnabled (const juce::String& parameterID, bool enabled);
    bool isControlEnabled (const juce::String& parameterID) const;
    void startFrequencyHunting (int band, int mode);
    void stopFrequencyHunting();

    //==================================================================================================
    // Presets, A/B slots, go-back point and the loaded preset. presetApplication and presetSession do
    // the work (see there for threads and locks); parameter changes are never sent under stateLock.
    PresetRecord capturePreset (const juce::String& name, const juce::String& note) const
    {
        return presetApplication.capturePreset (name, note);
    }
    PresetRecord captureParameterState() const { return presetApplication.captureParameterState(); }
    void applyParameterValues (const PresetRecord& record)
    {
        presetApplication.applyParameterValues (record);
    }
    void applyPreset (const PresetRecord& record, const juce::String& name)
    {
        presetSession.applyPreset (record, name);
    }
    juce::StringArray applyPresetExtras (const PresetRecord& record)
    {
        return presetApplication.applyPresetExtras (record);
    }
    std::map<juce::String, float> collectRawParameterValues() const
    {
        return presetApplication.collectRawParameterValues();
    }
    void loadDefaultPresetOnce() { presetSession.loadDefaultPresetOnce(); }
    void updateBaseline() { presetSession.updateBaseline(); }
    void setStoredExtra (const juce::var& value, const juce::String& id, const juce::String& tag)
    {
        presetApplication.setStoredExtra (value, id, tag);
    }
    juce::var getStoredExtraValue (const juce::String& id, const juce::String& tag) const
    {
        return presetApplication.getStoredExtraValue (id, tag);
    }
    juce::String getStoredExtra (const juce::String& id) const
    {
        return presetApplication.getStoredExtra (id);
    }
    float getRawValue (const juce::String& id) const { return presetApplication.getRawValue (id); }
    bool getSwitchState (const juce::String& id) const { return presetApplication.getSwitchState (id); }

    void saveGoBackPoint() { presetSession.saveGoBackPoint(); }
    bool goBack() { return presetSession.goBack(); }
    void clearGoBackPoint() { presetSession.clearGoBackPoint(); }
    void clearGoBackPointIfUnder (const juce::File& removed)
    {
        presetSession.clearGoBackPointIfUnder (removed);
    }
    void retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem)
    {
        presetSession.retargetGoBackPoint (oldItem, newItem);
    }

    void setLoadedPreset (const juce::String& path, const juce::String& name)
    {
        presetSession.setLoadedPreset (path, name);
    }
    void setLoadedPresetWithTime (const juce::String& path, const juce::String& name, int64_t timeMs)
    {
        presetSession.setLoadedPresetWithTime (path, name, timeMs);
    }
    void clearLoadedPreset() { presetSession.clearLoadedPreset(); }
    juce::String getLoadedPresetPath() const { return presetSession.getLoadedPresetPath(); }
    juce::String getLoadedPresetName() const { return presetSession.getLoadedPresetName(); }
    int64_t getLoadedPresetTime() const { return presetSession.getLoadedPresetTime(); }
    void setRescueSlot (const juce::String& path, const juce::String& name)
    {
        presetSession.setRescueSlot (path, name);
    }
    juce::String getRescuePath() const { return presetSession.getRescuePath(); }
    std::map<juce::String, float> copyPresetBaseline() const { return presetSession.copyPresetBaseline(); }
    void storeBaselineIfCurrent (const std::map<juce::String, float>& values, int generation)
    {
        presetSession.storeBaselineIfCurrent (values, generation);
    }

    // Seeds the A/B slots on the message thread after a state restore on another thread.
    struct SlotSeeder : juce::AsyncUpdater
    {
        explicit SlotSeeder (PluginProcessor* p)
            : owner (p)
        {
        }
        ~SlotSeeder() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;
        PluginProcessor* owner;
    };

    // The measurer's render function: runs "iir" on the buffer. Only under irLock.
    void renderCurveBlock (juce::AudioBuffer<double>& buffer);

    // Replaces non-finite samples by 0 when (and only when) the block holds any; a finite block is not
    // written. Returns true when it changed something.
    template <typename Sample> static bool sanitiseBuffer (juce::AudioBuffer<Sample>& buffer) noexcept;

    //==================================================================================================
    // Members, in construction order.

    // Taken in the destructor and, being the first member, released only after every other member is gone:
    // a host may destroy the instance on its own thread while the message thread runs a timer of ours, of an
    // engine's drift stage or of the parameter tree (which restarts itself from its callback).
    std::unique_ptr<juce::MessageManagerLock> destructionLock;

    int32_t preparedBlockSize = 0;
    SampleRateContext sampleRateContext;
    SubProcessor mainEngine;
    SubProcessor iirEngine;
    float editorDesignWidth = 372.0f;
    float voicingMin = EngineSettings::voicingMin, voicingMax = EngineSettings::voicingMax;
    float bandGainMin = EngineSettings::bandGainMin, bandGainMax = EngineSettings::bandGainMax;
    juce::StringArray parameterIds;
    juce::String hostWrapperName, systemName;
    juce::CriticalSection stateLock;
    juce::String loadedPresetPath;
    int64_t loadedPresetTime = 0;
    juce::String loadedPresetName;
    juce::String rescuePath, rescueName;
    bool browserModeFlag = false;
    std::atomic<int32_t> stateRestoreCount{ 0 };
    juce::String pendingMessage;
    GoBackPoint goBackPoint;
    bool defaultApplied = false;
    CompareSlots compareSlots{ &presetApplication };
    juce::String pendingSlotName;
    std::map<juce::String, float> pendingSlotValues;
    std::map<juce::String, float> presetBaseline;
    SlotSeeder slotSeeder{ this };
    juce::CriticalSection irLock;
    juce::AudioProcessorValueTreeState parameterTree;
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    PresetApplication presetApplication{ *this, parameterTree, stateLock, mainEngine.snapRequest };
    PresetSession presetSession{ presetApplication,
                                 { loadedPresetPath, loadedPresetTime, loadedPresetName, rescuePath,
                                   rescueName, stateRestoreCount, goBackPoint, defaultApplied, compareSlots,
                                   pendingSlotName, pendingSlotValues, presetBaseline, slotSeeder } };
    std::atomic<uint8_t> controlPageRefresh{ 0 };
    Meters meters;
    std::atomic<double> editorSampleRate{ 44100.0 };
    std::atomic<int32_t> irReady{ 0 };
    std::atomic<int32_t> lastCallbackMs{ 0 }, blockDurationMs{ 0 };
    juce::dsp::ProcessSpec processSpec{ 44100.0, 512, 2 };
    IRProcessor irProcessor;
    std::atomic<bool> curveDirty{ false };
    std::atomic<int32_t> remeasureCountdown{ 0 };
    std::atomic<bool> startRemeasure{ false }, iirNeedsReplay{ false };
    std::atomic<int32_t> curveViews{ 0 };
    AnalyserFifo inputFifo, outputFifo;
    std::atomic<int32_t> fftOrder{ 11 };
    juce::AudioBuffer<double> doubleScratch;
    juce::AudioBuffer<float> monoMixBuffer;

    static constexpr int latencyTimerId = 6;
    static constexpr int meterTimerId = 3;
    static constexpr int remeasureTimerId = 7;
    static constexpr int remeasureTicks = 20;

private:
    enum class Road
    {
        normal,
        bypassed
    };

    template <typename Sample> void processChunked (juce::AudioBuffer<Sample>& buffer, Road road) noexcept;
    template <typename Sample> void processRoad (juce::AudioBuffer<Sample>& chunk, Road road) noexcept;
    void processWithMeters (juce::AudioBuffer<double>& chunk) noexcept;
    void processBypassedChunk (juce::AudioBuffer<double>& chunk) noexcept;

    // A double view of the chunk's size on doubleScratch, filled from (or written back to) a float chunk.
    juce::AudioBuffer<double> scratchFor (const juce::AudioBuffer<float>& chunk) noexcept;

    void noteCallbackTiming (int numSamples) noexcept;
    // Reports the engine's latency to the host when it differs from the reported one. Called by
    // prepareToPlay (the host's thread, so the host reads the new value as soon as prepare returns) and
    // by the latency timer (the message thread, for changes while running); latencyLock orders the two,
    // since JUCE's reported value is a plain int. Recursive: a host may re-prepare from inside the
    // notification on the same thread.
    void syncLatency();
    juce::CriticalSection latencyLock;
    void resetAnalysers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

// Made by the editor layer (defined there, so this header needs none of its classes).
juce::AudioProcessorEditor* createPluginEditor (PluginProcessor&);

inline void PluginProcessor::SlotSeeder::handleAsyncUpdate()
{
    owner->presetSession.seedSlotsFromPending();
}
