#pragma once

#include "presets/PresetFile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>

class PresetApplication;

// The A/B store: two complete sounds (without bypass and extras), each with the preset name shown for
// it and its own baseline for the modified test, and the index of the live slot. Every preset load,
// go-back and state restore seeds both slots with the same sound; select and copyToOther let them
// diverge. The bypass is never part of a slot, so switching never changes it.
//
// Message thread only, no lock of its own (a state restore on another thread hands the seeding to the
// processor's slot seeder).
class CompareSlots
{
public:
    // Results of select.
    static constexpr int nothingDone = 0;
    static constexpr int seededFromLive = 1; // the target had no sound yet and took the live one
    static constexpr int appliedStored = 2;  // the target's stored sound was applied

    explicit CompareSlots (PresetApplication* owner);

    // Both slots := the current sound, its values as baseline and the name. The live slot stays.
    void resetBoth (const juce::String& name);

    // Makes `target` (0 = A, 1 = B) the live slot; see the results above. The live slot's sound is
    // stored first. Applying notifies the host, so no lock may be held by the caller.
    int select (int target);

    // The other slot := the live slot's current sound, name and baseline. Nothing audible changes.
    void copyToOther();

    // The baseline of a slot (index clamped to 0..1).
    std::map<juce::String, float>& slotValues (int index);
    const std::map<juce::String, float>& slotValues (int index) const;

    static int clampIndex (int index) noexcept { return index < 0 ? 0 : (index > 1 ? 1 : index); }

    PresetApplication* processor;
    std::array<PresetRecord, 2> records;
    std::array<bool, 2> holds{ false, false };
    int32_t current = 0;
    std::array<juce::String, 2> names{ juce::String ("INIT"), juce::String ("INIT") };
    std::array<std::map<juce::String, float>, 2> values;
};
