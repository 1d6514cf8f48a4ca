/*
 * Gives each thread its own generator, built on first use, and scales its integers into fractions.
 */
#include "dsp/DriftRandom.h"

namespace drift
{
namespace
{
struct ThreadGenerator
{
    ThreadGenerator() { random.setSeedRandomly(); }
    juce::Random random;
};

ThreadGenerator& generator() noexcept
{
    thread_local ThreadGenerator g;
    return g;
}
} // namespace

juce::Random& threadRandom() noexcept { return generator().random; }

void seedThisThread (int64_t seed) noexcept { generator().random.setSeed (seed); }
} // namespace drift

double driftRandom (double percent) noexcept
{
    // For 0.15 percent, a drawn 5000 gives 0.5 x 0.15 / 100 = 0.00075.
    return (double) drift::threadRandom().nextInt (10000) / 10000.0 * percent / 100.0;
}
