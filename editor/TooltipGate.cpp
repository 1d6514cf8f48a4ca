/*
 * One function-local slot, created on first use, serves both functions.
 */
#include "TooltipGate.h"

std::function<bool()>& tooltipGate()
{
    static std::function<bool()> gate;
    return gate;
}

bool tooltipsAllowed()
{
    const auto& gate = tooltipGate();
    return ! gate || gate();
}
