#pragma once

// A small processor that holds the preset-side members the way PluginProcessor does (the real
// parameter layout, stateLock, loaded preset, rescue slot, go-back point, A/B slots, baseline, slot
// seeder) and wires PresetApplication and PresetSession to them, plus a host stand-in that records
// every notification.

#include "dsp/EngineSettings.h"
#include "presets/BankFolder.h"
#include "presets/DefaultPreset.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetSession.h"
#include "support/ProcessorStub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace presettests
{
class Processor : public testsupport::ProcessorStub
{
public:
    explicit Processor (bool runConstructionSteps = true)
        : ProcessorStub ("PresetTests", stereoBuses())
        , parameterTree (*this, nullptr, ids::stateType,
                         createParameterLayout (
                             settings,
                             ParameterLimits{ EngineSettings::bandGainMin, EngineSettings::bandGainMax,
                                              EngineSettings::voicingMin, EngineSettings::voicingMax },
                             parameterIds))
    {
        if (runConstructionSteps)
        {
            pendingMessage = createDefaultPresetIfMissing (application);
            if (appliesDefaultAtConstruction (wrapperType))
                session.loadDefaultPresetOnce();
        }
    }

    struct SlotSeeder : juce::AsyncUpdater
    {
        explicit SlotSeeder (Processor* p)
            : owner (p)
        {
        }
        ~SlotSeeder() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner->session.seedSlotsFromPending(); }
        Processor* owner;
    };

    // Members as PluginProcessor declares them.
    EngineSettings settings;
    juce::StringArray parameterIds;
    juce::CriticalSection stateLock;
    juce::String loadedPresetPath;
    int64_t loadedPresetTime = 0;
    juce::String loadedPresetName;
    juce::String rescuePath, rescueName;
    std::atomic<int32_t> stateRestoreCount{ 0 };
    juce::String pendingMessage;
    GoBackPoint goBackPoint;
    bool defaultApplied = false;
    CompareSlots compareSlots{ &application };
    juce::String pendingSlotName;
    std::map<juce::String, float> pendingSlotValues;
    std::map<juce::String, float> presetBaseline;
    SlotSeeder slotSeeder{ this };
    juce::AudioProcessorValueTreeState parameterTree;
    std::atomic<int> snapRequest{ 0 }; // the "main" engine's
    PresetApplication application{ *this, parameterTree, stateLock, snapRequest };
    PresetSession session{ application,
                           { loadedPresetPath, loadedPresetTime, loadedPresetName, rescuePath, rescueName,
                             stateRestoreCount, goBackPoint, defaultApplied, compareSlots, pendingSlotName,
                             pendingSlotValues, presetBaseline, slotSeeder } };

    // Host parameter access in plain units.
    float get (const juce::String& id) const { return parameterTree.getRawParameterValue (id)->load(); }
    void set (const juce::String& id, float plain)
    {
        auto* p = parameterTree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    std::map<juce::String, float> values() const { return application.collectRawParameterValues(); }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        session.getStateInformation (block);
        return block;
    }

    bool restore (const juce::MemoryBlock& block)
    {
        return session.setStateInformation (block.getData(), (int)block.getSize());
    }

    // The host's state calls go to the session, as PluginProcessor's do.
    void getStateInformation (juce::MemoryBlock& block) override { session.getStateInformation (block); }
    void setStateInformation (const void* data, int size) override
    {
        session.setStateInformation (data, size);
    }
};

// Plays the "main" engine for one parameter while it lives: the engine consumes the snap request at its
// next block, this consumes it at each change of the parameter and keeps the value it found last.
struct SnapConsumer : juce::AudioProcessorValueTreeState::Listener
{
    SnapConsumer (Processor& p, const juce::String& id)
        : processor (p)
        , parameterId (id)
    {
        processor.parameterTree.addParameterListener (parameterId, this);
    }
    ~SnapConsumer() override { processor.parameterTree.removeParameterListener (parameterId, this); }

    void parameterChanged (const juce::String&, float) override
    {
        seenDuringChange = processor.snapRequest.exchange (0);
    }

    Processor& processor;
    const juce::String parameterId;
    int seenDuringChange = -1;
};

// Stands in for the host: records parameter notifications and gestures, and whether stateLock was free
// (for another thread) at each notification.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    HostRecorder (juce::AudioProcessor& p, juce::CriticalSection& lock)
        : processor (p)
        , stateLock (lock)
    {
        processor.addListener (this);
    }
    explicit HostRecorder (Processor& p)
        : HostRecorder (p, p.stateLock)
    {
    }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changed.push_back (idOf (index));
        bool free = false;
        std::thread probe (
            [&]
            {
                free = stateLock.tryEnter();
                if (free)
                    stateLock.exit();
            });
        probe.join();
        if (!free)
            ++notificationsUnderLock;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestureBegins.push_back (idOf (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    void clear()
    {
        changed.clear();
        gestureBegins.clear();
        gestureEnds = 0;
        notificationsUnderLock = 0;
    }

    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->getParameterID();
        return {};
    }

    juce::AudioProcessor& processor;
    juce::CriticalSection& stateLock;
    std::vector<juce::String> changed;
    std::vector<juce::String> gestureBegins;
    int gestureEnds = 0;
    int notificationsUnderLock = 0;
};

// The bank's Default file, removed so a test starts from an empty bank (and removed again after).
struct NoDefaultOnDisk
{
    NoDefaultOnDisk() { wipe(); }
    ~NoDefaultOnDisk() { wipe(); }
    static void wipe()
    {
        auto file = getDefaultPresetFile();
        if (file.isDirectory())
            file.deleteRecursively();
        else
            file.deleteFile();
    }
};
} // namespace presettests
