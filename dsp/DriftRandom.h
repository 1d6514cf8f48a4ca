#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Component-tolerance draws. Each thread has its own generator so the engines and the filter drift
// timers never share (or race on) generator state.
namespace drift
{
// The calling thread's generator, seeded randomly on first use.
juce::Random& threadRandom() noexcept;

// Reseeds the calling thread's generator: deterministic drift in tests.
void seedThisThread (int64_t seed) noexcept;
} // namespace drift

// Uniform in [0, x/100) in steps of x/10^6; x is an amount in percent, the result a fraction.
double driftRandom (double percent) noexcept;
