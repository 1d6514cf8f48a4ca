/*
 * Holds the fixed table of host parameters and finds its rows by identifier. A row's position is
 * the parameter's index towards the host, so inserting a row in the middle shifts the index of
 * each later one, and numParameters has to match the row count. Rows refer to the strings in ids
 * and hold no copies. findParameter leaves the search to parameterIndex, so both agree on what
 * counts as a parameter.
 */
#include "Identifiers.h"

namespace
{
// Short names, so that a table row can state its kind in one word.
constexpr auto toggle = ParameterInfo::Kind::toggle;
constexpr auto ranged = ParameterInfo::Kind::ranged;
} // namespace

// References to the inline identifiers are bound at load time before any dynamic initialiser runs, so
// this table is usable from other static initialisers too.
const std::array<ParameterInfo, numParameters> parameterTable{ {
    { ids::infoDump, "Dump Info", toggle },     { ids::bypass, "Bypass", toggle },
    { ids::polarity, "Polarity", toggle },      { ids::oversampling, "OS", toggle },
    { ids::lbActive, "LB SW", toggle },         { ids::lmbActive, "LMB SW", toggle },
    { ids::hmbActive, "HMB SW", toggle },       { ids::hbActive, "HB SW", toggle },
    { ids::lbStep, "LB Step SW", toggle },      { ids::lmbStep, "LMB Step SW", toggle },
    { ids::hmbStep, "HMB Step SW", toggle },    { ids::hbStep, "HB Step SW", toggle },
    { ids::lbFreq, "LB Freq", ranged },         { ids::lmbFreq, "LMB Freq", ranged },
    { ids::hmbFreq, "HMB Freq", ranged },       { ids::hbFreq, "HB Freq", ranged },
    { ids::lbGain, "LB Gain", ranged },         { ids::lmbGain, "LMB Gain", ranged },
    { ids::hmbGain, "HMB Gain", ranged },       { ids::hbGain, "HB Gain", ranged },
    { ids::hammer, "Hammer SW", toggle },       { ids::voicing, "Voicing", ranged },
    { ids::hpActive, "HP SW", toggle },         { ids::hpFreq, "HP Freq", ranged },
    { ids::lpActive, "LP SW", toggle },         { ids::lpFreq, "LP Freq", ranged },
    { ids::tremorGain, "Tremor Gain", ranged }, { ids::mainOut, "Main Out", ranged },
    { ids::trimOut, "Trim Out", ranged },       { ids::lbType, "LB Type", ranged },
    { ids::lmbType, "LMB Type", ranged },       { ids::hmbType, "HMB Type", ranged },
    { ids::hbType, "HB Type", ranged },         { ids::lsActive, "LS SW", toggle },
    { ids::lsFreq, "LS Freq", ranged },         { ids::lsGain, "LS Gain", ranged },
    { ids::hsActive, "HS SW", toggle },         { ids::hsFreq, "HS Freq", ranged },
    { ids::hsGain, "HS Gain", ranged },         { ids::mix, "Mix", ranged },
    { ids::dualMono, "Dual Mono", toggle },     { ids::hpfPosition, "HPF Pos", toggle },
} };

int parameterIndex (const juce::String& id) noexcept
{
    // A linear search by string content: bypass stops at 1 and mix at 39, while a
    // stepped-frequency knob's identifier matches no row.
    for (int i = 0; i < numParameters; ++i)
        if (parameterTable[(size_t)i].id == id)
            return i;

    return -1;
}

const ParameterInfo* findParameter (const juce::String& id) noexcept
{
    const auto index = parameterIndex (id);
    // Points into the constant table, so the caller does not own it and may keep it.
    return index < 0 ? nullptr : &parameterTable[(size_t)index];
}
