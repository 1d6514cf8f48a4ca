#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// The system millisecond counter, with a seam so that tests can drive time by hand.
namespace platform
{
using MillisecondSource = uint32_t (*)();

inline std::atomic<MillisecondSource>& millisecondSourceSlot() noexcept
{
    static std::atomic<MillisecondSource> slot { nullptr };
    return slot;
}

// Wrapping 32-bit milliseconds; compare times only through unsigned differences.
inline uint32_t millisecondCounter() noexcept
{
    if (auto source = millisecondSourceSlot().load (std::memory_order_acquire))
        return source();
    return juce::Time::getMillisecondCounter();
}

// Installs a replacement clock (nullptr restores the system's).
inline void setMillisecondSource (MillisecondSource source) noexcept
{
    millisecondSourceSlot().store (source, std::memory_order_release);
}
} // namespace platform
