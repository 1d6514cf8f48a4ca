/*
 * Stores two sounds and switches between them by capturing from and applying to the processor. The
 * live sound is edited in the processor, so a slot's record is only as fresh as its last capture;
 * select and copyToOther therefore capture again first. They do not capture names and baselines
 * anew, but leave them with their slot or copy them along.
 */
#include "processor/CompareSlots.h"

#include "processor/PresetApplication.h"

CompareSlots::CompareSlots (PresetApplication* owner)
    : processor (owner)
{
}

void CompareSlots::resetBoth (const juce::String& name)
{
    // Captured once, before the loop, so both slots get the same sound and baseline.
    const auto record = processor->captureParameterState();
    const auto map = processor->collectRawParameterValues();
    for (int i = 0; i < 2; ++i)
    {
        records[(size_t)i] = record;
        holds[(size_t)i] = true;
        names[(size_t)i] = name;
        values[(size_t)i] = map;
    }
}

int CompareSlots::select (int target)
{
    if (target == current || (target != 0 && target != 1))
        return nothingDone;

    const auto live = (size_t)clampIndex (current);
    const auto next = (size_t)target;
    // Has to come before applyParameterValues, which would replace the live sound with the stored
    // one.
    records[live] = processor->captureParameterState();
    holds[live] = true;

    if (holds[next])
    {
        // While the values are being applied, current still names the slot being left.
        processor->applyParameterValues (records[next]);
        current = target;
        return appliedStored;
    }

    records[next] = records[live];
    holds[next] = true;
    names[next] = names[live];
    values[next] = values[live];
    current = target;
    return seededFromLive;
}

void CompareSlots::copyToOther()
{
    const auto live = (size_t)clampIndex (current);
    const auto other = 1 - live;
    records[other] = processor->captureParameterState();
    holds[other] = true;
    names[other] = names[live];
    values[other] = values[live];
}

std::map<juce::String, float>& CompareSlots::slotValues (int index)
{
    return values[(size_t)clampIndex (index)];
}

const std::map<juce::String, float>& CompareSlots::slotValues (int index) const
{
    return values[(size_t)clampIndex (index)];
}
