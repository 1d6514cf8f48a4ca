/*
 * Maps control identifiers to atomic on/off flags and answers, section by section, whether the
 * chain may run. A linear search turns an identifier into an index; the section queries read
 * through isOn, whose acquire load pairs with the release stores of the setters. The last function
 * picks the band gain in force under a hunting mode.
 */
#include "dsp/ControlFlags.h"

#include "processor/Identifiers.h"

namespace
{
// Entries must keep the order of the Flag enum, because the position found here is used directly
// as the flag index.
const juce::String* const flagIds[ControlFlags::numFlags] = {
    &ids::lbFreq,     &ids::lbStepFreqKnob,  &ids::lbGain,
    &ids::lmbFreq,    &ids::lmbStepFreqKnob, &ids::lmbGain,
    &ids::hmbFreq,    &ids::hmbStepFreqKnob, &ids::hmbGain,
    &ids::hbFreq,     &ids::hbStepFreqKnob,  &ids::hbGain,
    &ids::lsFreq,     &ids::lsGain,          &ids::hsFreq,
    &ids::hsGain,     &ids::hpFreq,          &ids::lpFreq,
    &ids::tremorGain, &ids::voicing,         &ids::mix,
};
} // namespace

ControlFlags::ControlFlags() noexcept
{
    enableAll();
}

int ControlFlags::indexOf (const juce::String& identifier) noexcept
{
    for (int i = 0; i < numFlags; ++i)
        if (identifier == *flagIds[i])
            return i;
    return -1;
}

const juce::String& ControlFlags::identifierOf (int flag) noexcept
{
    // Static, so the reference returned for an out-of-range flag stays valid.
    static const juce::String none;
    return juce::isPositiveAndBelow (flag, (int)numFlags) ? *flagIds[flag] : none;
}

void ControlFlags::setControlEnabled (const juce::String& identifier, int32_t value) noexcept
{
    const auto index = indexOf (identifier);
    if (index >= 0)
        flags[(size_t)index].store (value, std::memory_order_release);
}

bool ControlFlags::isControlEnabled (const juce::String& identifier) const noexcept
{
    const auto index = indexOf (identifier);
    return index < 0 || isOn (index);
}

bool ControlFlags::isOn (int flag) const noexcept
{
    // A number outside the table reads as on.
    return !juce::isPositiveAndBelow (flag, (int)numFlags) ||
           flags[(size_t)flag].load (std::memory_order_acquire) != 0;
}

void ControlFlags::enableAll() noexcept
{
    for (auto& f : flags)
        f.store (1, std::memory_order_release);
}

bool ControlFlags::bandMayRun (int band) const noexcept
{
    if (!juce::isPositiveAndBelow (band, EngineSettings::numBands))
        return false;
    // Each band owns three consecutive flags: band 2 starts at 0 + 3 x 2 = 6, hmbFrequency, and
    // covers 6 to 8.
    const auto first = lbFrequency + 3 * band;
    return isOn (first) || isOn (first + 1) || isOn (first + 2);
}

bool ControlFlags::lowShelfFlagsOn() const noexcept
{
    return isOn (lsFrequency) && isOn (lsGain);
}

bool ControlFlags::highShelfFlagsOn() const noexcept
{
    return isOn (hsFrequency) && isOn (hsGain);
}

//======================================================================================================
std::optional<float> FrequencyHunting::effectiveGain (int32_t mode, float storedGainDb) noexcept
{
    // With 3 dB stored, mode 2 returns 3, while modes 0 and 1 ignore it.
    switch (mode)
    {
        case forcePlus12:
            return EngineSettings::bandGainMax;
        case forceMinus12:
            return EngineSettings::bandGainMin;
        case normal:
            return storedGainDb;
        default:
            return std::nullopt;
    }
}
