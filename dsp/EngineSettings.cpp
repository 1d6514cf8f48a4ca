#include "EngineSettings.h"

#include "processor/Identifiers.h"

EngineSettings::Slot EngineSettings::find (const juce::String& id) noexcept
{
    for (int b = 0; b < numBands; ++b)
    {
        const auto& band = ids::bands[(size_t)b];

        if (id == band.active)
            return { &bandActive[b], &bandSwitchDirty[b] };
        if (id == band.step)
            return { &bandStep[b], nullptr };
        if (id == band.freq)
            return { &bandFrequency[b], &bandFrequencyDirty[b] };
        if (id == band.gain)
            return { &bandGain[b], &bandGainDirty[b] };
        if (id == band.type)
            return { &bandType[b], &bandTypeDirty[b] };
    }

    if (id == ids::bypass)
        return { &bypass, &switchesDirty };
    if (id == ids::polarity)
        return { &polarity, nullptr };
    if (id == ids::oversampling)
        return { &oversampling, &switchesDirty };
    if (id == ids::tremorGain)
        return { &tremorGain, nullptr };
    if (id == ids::mainOut)
        return { &mainOut, nullptr };
    if (id == ids::trimOut)
        return { &trimOut, nullptr };
    if (id == ids::hammer)
        return { &hammer, &switchesDirty };
    if (id == ids::voicing)
        return { &voicing, &voicingDirty };
    if (id == ids::hpActive)
        return { &hpActive, &highPassDirty };
    if (id == ids::hpFreq)
        return { &hpPosition, &highPassDirty };
    if (id == ids::lpActive)
        return { &lpActive, &lowPassDirty };
    if (id == ids::lpFreq)
        return { &lpPosition, &lowPassDirty };
    if (id == ids::lsActive)
        return { &lsActive, nullptr };
    if (id == ids::lsFreq)
        return { &lsFrequency, &lsFrequencyDirty };
    if (id == ids::lsGain)
        return { &lsGain, &lsGainDirty };
    if (id == ids::hsActive)
        return { &hsActive, nullptr };
    if (id == ids::hsFreq)
        return { &hsFrequency, &hsFrequencyDirty };
    if (id == ids::hsGain)
        return { &hsGain, &hsGainDirty };
    if (id == ids::mix)
        return { &mix, &mixDirty };
    if (id == ids::dualMono)
        return { &dualMono, &dualMonoDirty };
    if (id == ids::hpfPosition)
        return { &hpPostHammer, nullptr };

    return {};
}

const std::atomic<float>* EngineSettings::findValue (const juce::String& id) const noexcept
{
    return const_cast<EngineSettings*> (this)->find (id).value;
}
