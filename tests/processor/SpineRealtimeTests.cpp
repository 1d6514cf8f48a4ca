/*
 * Runs the processor's callbacks on a thread of their own and checks that it neither allocates nor
 * waits, as counted by a ScopedActivityWatch on that thread. Parameters move meanwhile, either
 * from a ParameterMover or from the audio thread itself. Buffers are sized before a watch starts
 * and its counts are read before it ends, so that set-up stays out of them. One test leaves the
 * watch out and looks at latency and output for uneven blocks at several rates. The last makes the
 * watch count known events, because a zero means something only if the hooks work.
 */
#include "support/AllocationCounter.h"
#include "support/TestHost.h"

#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using testsupport::ParameterMover;
using testsupport::ScopedActivityWatch;
using testsupport::TestHost;

namespace
{
// The test that uses these prepares for 512 samples, so 4096 is eight times what was announced:
// the callback has to cope with it without growing a buffer.
const std::vector<int> awkwardSizes{ 1, 16, 17, 511, 512, 4096 };

// Runs `rounds` passes over the block sizes on a thread of its own (the "audio thread"), with the
// activity watch on, and returns what it saw.
template <typename Sample>
testsupport::ThreadActivity runAudioThread (TestHost& host, int rounds, int64_t& callbacks, bool& finite)
{
    // Written by the audio thread, like callbacks and finite, and read only after the join, so
    // none of the three needs an atomic.
    testsupport::ThreadActivity seen;
    std::thread audio (
        [&]
        {
            // Everything the callbacks touch is sized before the watch starts, as a host would.
            std::vector<juce::AudioBuffer<Sample>> blocks;
            for (auto n : awkwardSizes)
                blocks.emplace_back (host.numChannels(), n);
            juce::Random random (5);
            juce::MidiBuffer midi;

            ScopedActivityWatch watch;
            for (int r = 0; r < rounds; ++r)
                for (auto& block : blocks)
                {
                    for (int ch = 0; ch < block.getNumChannels(); ++ch)
                        for (int i = 0; i < block.getNumSamples(); ++i)
                            block.setSample (ch, i, (Sample)(0.5 * (random.nextDouble() * 2.0 - 1.0)));
                    host.processor().processBlock (block, midi);
                    ++callbacks;
                    for (int ch = 0; ch < block.getNumChannels(); ++ch)
                        for (int i = 0; i < block.getNumSamples(); ++i)
                            finite = finite && std::isfinite ((double)block.getSample (ch, i));
                }
            seen = watch.counts();
        });
    audio.join();
    return seen;
}
} // namespace

TEST (SpineRealtime, AudioThreadNeverAllocatesLocksOrWaitsWhileParametersMove)
{
    // With dead hooks the zero counts below could pass without proving anything.
    ASSERT_TRUE (testsupport::lockHooksActive());

    struct Case
    {
        double rate;
        int channels;
        bool doublePrecision;
    };
    const Case cases[] = {
        { 44100.0, 2, false }, { 48000.0, 1, true }, { 96000.0, 2, true }, { 192000.0, 2, false }
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " ch");
        TestHost host (c.channels);
        host.prepare (c.rate, 512);

        // Every parameter moves, the oversampling switch and bypass included.
        std::vector<juce::String> moving;
        for (const auto& id : host.processor().parameterIds)
            moving.push_back (id);
        ParameterMover mover (host.processor(), moving, (int64_t)c.rate);
        mover.start();
        // The callbacks start only once changes are flowing, so they cannot all run before the
        // first one.
        mover.waitForChanges (50);

        int64_t callbacks = 0;
        bool finite = true;
        const auto seen = c.doublePrecision ? runAudioThread<double> (host, 6, callbacks, finite)
                                            : runAudioThread<float> (host, 6, callbacks, finite);
        mover.stop();

        EXPECT_GE (mover.changesMade(), 50); // waited for above: a starved mover thread must not fail the test
        EXPECT_EQ (seen.allocations, 0);
        // Six rounds over six block sizes make 36 callbacks, so 36 locks are expected; one more
        // would mean a second lock in some callback.
        EXPECT_EQ (seen.locks, callbacks) << "only the callback lock, once per callback";
        EXPECT_EQ (seen.waits, 0);
        EXPECT_TRUE (finite);
    }
}

TEST (SpineRealtime, OversamplingSwitchedEveryBlockStaysAllocationFree)
{
    TestHost host;
    host.prepare (48000.0, 512);
    auto* os = host.processor().parameterTree.getParameter (ids::oversampling);
    ASSERT_NE (os, nullptr);

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<double> block (2, 333);
            block.clear();
            juce::MidiBuffer midi;
            ScopedActivityWatch watch;
            // i = 0, 1, 2 sets 0, 1, 0, so each block after the first meets a switch that has just
            // flipped.
            for (int i = 0; i < 40; ++i)
            {
                // A host that automates from its audio thread: the listener runs here too.
                os->setValueNotifyingHost ((i % 2) ? 1.0f : 0.0f);
                host.processor().processBlock (block, midi);
            }
            const auto seen = watch.counts();
            EXPECT_EQ (seen.allocations, 0);
            // Locks go unchecked because notifying the host takes JUCE's own listener locks on
            // this thread.
            EXPECT_EQ (seen.waits, 0);
        });
    audio.join();
}

TEST (SpineHost, PreparesAtEveryRateAndTakesOddBlocksWithChangesFromAnotherThread)
{
    struct Case
    {
        double rate;
        int latency;
    };
    for (auto c : { Case{ 44100.0, 18 }, Case{ 48000.0, 18 }, Case{ 88200.0, 12 }, Case{ 96000.0, 12 },
                    Case{ 192000.0, 0 } })
    {
        SCOPED_TRACE (c.rate);
        TestHost host;
        host.prepare (c.rate, 1000);
        EXPECT_EQ (host.reportedLatency(), c.latency);

        // Parameters that leave the stand-in chain an exact delay move while odd blocks run.
        ParameterMover mover (host.processor(),
                              { ids::lbGain, ids::hmbFreq, ids::voicing, ids::mix, ids::hpFreq });
        mover.start();
        const auto signal = testsupport::noiseSignal (2, 20000, 8);
        // 1023 goes past the 1000 samples prepared for, so an oversized block is among the sizes.
        const auto out = host.run (signal, { 1, 999, 7, 1000, 1023, 3 });
        mover.stop();
        host.settleCurve();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        // Silence would pass the finite check too, so the level is tested as well. The latency is
        // left out: 18 samples at 48000 Hz leave 19982 to measure.
        EXPECT_GT (out.getRMSLevel (0, c.latency, 20000 - c.latency), 0.1);
    }
}

TEST (SpineRealtime, TheWatchSeesAllocationsLocksAndWaits)
{
    juce::CriticalSection section;
    std::mutex mutex;
    std::condition_variable condition;
    testsupport::ThreadActivity seen;
    {
        ScopedActivityWatch watch;
        // Through volatile pointers, so the compiler cannot elide the pairs.
        int* volatile p = new int (3);
        delete p;
        void* volatile m = std::malloc (16);
        std::free (m);
        juce::AudioBuffer<float> grown (2, 1024);
        {
            const juce::ScopedLock lock (section);
        }
        std::unique_lock<std::mutex> lock (mutex);
        condition.wait_for (lock, std::chrono::milliseconds (1));
        seen = watch.counts();
    }
    // The new, the malloc and the buffer make three; the CriticalSection and the mutex make two.
    // These are lower bounds, since the wait may lock the mutex again.
    EXPECT_GE (seen.allocations, 3);
    EXPECT_GE (seen.locks, 2);
    EXPECT_GE (seen.waits, 1);

    // Other threads are not counted.
    ScopedActivityWatch watch;
    std::thread ([] { delete new int (1); }).join();
    // If the other thread's new were counted, it would come on top of the start-up's allocation
    // and make two.
    EXPECT_LE (watch.counts().allocations, 1) << "at most the thread's own start-up";
}
