/*
 * Resolves a parameter identifier to the addresses of its value and dirty flag inside one settings
 * object. The per-band identifiers are tried first, band by band, then a table of the others, and
 * the first match ends the search. Nothing is loaded or stored here: callers do that through the
 * returned pointers, which are valid only while the object lives.
 */
#include "EngineSettings.h"

#include "processor/Identifiers.h"

#include <utility>

namespace
{
using Entry = std::pair<const juce::String*, EngineSettings::Slot>;

template <size_t n> EngineSettings::Slot lookUp (const Entry (&entries)[n], const juce::String& id) noexcept
{
    for (const auto& [key, slot] : entries)
        if (id == *key)
            return slot;
    // A miss is the default slot, with both pointers null.
    return {};
}
} // namespace

EngineSettings::Slot EngineSettings::find (const juce::String& id) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = ids::bands[(size_t)b];
        const Entry bandEntries[]{
            { &band.active, { &bandActive[b], &bandSwitchDirty[b] } },
            { &band.step, { &bandStep[b], nullptr } },
            { &band.freq, { &bandFrequency[b], &bandFrequencyDirty[b] } },
            { &band.gain, { &bandGain[b], &bandGainDirty[b] } },
            { &band.type, { &bandType[b], &bandTypeDirty[b] } },
        };

        // The test is on value because dirty is also null on some hits, such as a band's step
        // switch.
        if (const auto slot = lookUp (bandEntries, id); slot.value != nullptr)
            return slot;
    }

    const Entry entries[]{
        { &ids::bypass, { &bypass, &switchesDirty } },
        { &ids::polarity, { &polarity, nullptr } },
        { &ids::oversampling, { &oversampling, &switchesDirty } },
        { &ids::tremorGain, { &tremorGain, nullptr } },
        { &ids::mainOut, { &mainOut, nullptr } },
        { &ids::trimOut, { &trimOut, nullptr } },
        { &ids::hammer, { &hammer, &switchesDirty } },
        { &ids::voicing, { &voicing, &voicingDirty } },
        { &ids::hpActive, { &hpActive, &highPassDirty } },
        { &ids::hpFreq, { &hpPosition, &highPassDirty } },
        { &ids::lpActive, { &lpActive, &lowPassDirty } },
        { &ids::lpFreq, { &lpPosition, &lowPassDirty } },
        { &ids::lsActive, { &lsActive, nullptr } },
        { &ids::lsFreq, { &lsFrequency, &lsFrequencyDirty } },
        { &ids::lsGain, { &lsGain, &lsGainDirty } },
        { &ids::hsActive, { &hsActive, nullptr } },
        { &ids::hsFreq, { &hsFrequency, &hsFrequencyDirty } },
        { &ids::hsGain, { &hsGain, &hsGainDirty } },
        { &ids::mix, { &mix, &mixDirty } },
        { &ids::dualMono, { &dualMono, &dualMonoDirty } },
        { &ids::hpfPosition, { &hpPostHammer, nullptr } },
    };

    return lookUp (entries, id);
}

const std::atomic<float>* EngineSettings::findValue (const juce::String& id) const noexcept
{
    // Casting const away is harmless because find only takes addresses, and the result is handed
    // out as pointer to const.
    return const_cast<EngineSettings*> (this)->find (id).value;
}
