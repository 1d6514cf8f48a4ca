#pragma once

#include "processor/CompareSlots.h"
#include "processor/GoBackPoint.h"
#include "processor/PresetApplication.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <map>

// The processor's preset bookkeeping: the loaded preset (path, time, name) with its rescue slot, the
// baseline of the modified test, the go-back point, the A/B seeding, the once-only Default, and the
// state chunk that carries all of it through a host session.
//
// The state itself stays in the processor's members (the editor and the bank browser read them under
// stateLock); this object holds references to them and does the work.
//
// Locks: stateLock guards the fields above and the "EXTRA" children; the parameter tree's own lock is
// only ever taken inside it. Host notifications (parameter changes) are never sent while stateLock is
// held: a host may call back into the plug-in from another thread while it is being notified.
class PresetSession
{
public:
    // The processor members this object works on.
    struct Members
    {
        juce::String& loadedPresetPath;
        int64_t& loadedPresetTime;
        juce::String& loadedPresetName;
        juce::String& rescuePath;
        juce::String& rescueName;
        std::atomic<int32_t>& stateRestoreCount;
        GoBackPoint& goBackPoint;
        bool& defaultApplied;
        CompareSlots& compareSlots;
        juce::String& pendingSlotName;
        std::map<juce::String, float>& pendingSlotValues;
        std::map<juce::String, float>& presetBaseline;
        juce::AsyncUpdater& slotSeeder; // runs seedSlotsFromPending on the message thread
    };

    PresetSession (PresetApplication& application, const Members& members);

    //==================================================================================================
    // Preset application (message thread, no lock held by the caller).

    // Applies a preset: parameters it lacks return to their defaults ("Dump Info" and bypass excepted),
    // its analyser-panel and meter-mode extras are applied (and noted in a valid go-back point), both A/B
    // slots are seeded with the result under `name`, and the baseline becomes the loaded sound. The
    // caller records the loaded file itself (setLoadedPreset).
    void applyPreset (const PresetRecord& record, const juce::String& name);

    // Applies the Default from the bank once per instance (one attempt, whatever the outcome), keeping
    // the current bypass; the loaded name becomes "Default", path and time stay.
    void loadDefaultPresetOnce();

    // The go-back point: saved right before a preset load, restored (once) by goBack.
    void saveGoBackPoint();
    bool goBack();
    void clearGoBackPoint();

    // Files moved, renamed or deleted in the bank.
    void clearGoBackPointIfUnder (const juce::File& removed);
    void retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem);

    //==================================================================================================
    // Loaded preset and rescue slot (any thread; each takes stateLock for its own duration).
    void setLoadedPreset (const juce::String& path, const juce::String& name);
    // The same with the file's time as the caller read it (milliseconds since 1970, 0 = unknown): a
    // load takes the time before it reads the file, so a write during the read is not taken for the
    // loaded content.
    void setLoadedPresetWithTime (const juce::String& path, const juce::String& name, int64_t timeMs);
    void clearLoadedPreset(); // path and time only (the name stays), and the go-back point
    juce::String getLoadedPresetPath() const;
    juce::String getLoadedPresetName() const;
    int64_t getLoadedPresetTime() const;
    void setRescueSlot (const juce::String& path, const juce::String& name);
    juce::String getRescuePath() const; // the rescue path while its name is the loaded name, else empty

    //==================================================================================================
    // Baseline of the modified test.
    void updateBaseline(); // := the live A/B slot's map, when it is not empty
    std::map<juce::String, float> copyPresetBaseline() const;
    // Stores the values when the restore count still equals `generation` and they differ.
    void storeBaselineIfCurrent (const std::map<juce::String, float>& values, int generation);

    //==================================================================================================
    // State chunk. Any thread the host uses.
    void getStateInformation (juce::MemoryBlock& destination);
    // True when the chunk was accepted (and applied); a refused chunk changes nothing.
    bool setStateInformation (const void* data, int size);
    // The slot seeding a restore off the message thread left behind (message thread).
    void seedSlotsFromPending();

    PresetApplication& application;
    juce::CriticalSection& stateLock;

private:
    Members m;

    JUCE_DECLARE_NON_COPYABLE (PresetSession)
};
