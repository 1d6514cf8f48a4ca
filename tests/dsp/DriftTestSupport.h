#pragma once

#include "dsp/DriftRandom.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace drifttest
{
// The millisecond counter the drift model reads while a SeededDriftTest runs: tests move it by hand.
inline uint32_t fakeNowMs = 0;

inline uint32_t fakeClock()
{
    return fakeNowMs;
}

// Deterministic drift: the calling thread's generator seeded with `seed`, and the wall clock replaced
// by fakeNowMs, starting at `startMs`.
template <int64_t seed, uint32_t startMs> class SeededDriftTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drift::seedThisThread (seed);
        fakeNowMs = startMs;
        platform::setMillisecondSource (&fakeClock);
    }

    void TearDown() override { platform::setMillisecondSource (nullptr); }
};
} // namespace drifttest
