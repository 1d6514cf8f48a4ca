/*
 * Keeps the process-wide paint hook list and fallback hook in function-local statics, handed out
 * by mutable reference.
 */
#include "processor/PresetAccessors.h"

std::vector<PaintHook>& paintHookRegistry()
{
    static std::vector<PaintHook> hooks;
    return hooks;
}

std::function<void()>& defaultPaintHook()
{
    static std::function<void()> hook;
    return hook;
}

void runDefaultPaintHook()
{
    if (auto& hook = defaultPaintHook())
        hook();
}
