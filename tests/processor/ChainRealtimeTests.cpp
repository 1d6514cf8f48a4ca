/*
 * Drives the processor from a separate thread with random audio and control changes while counting
 * that thread's allocations, locks and waits. Counts are gathered after each group of gestures and
 * after each callback into two tallies, so a fault can be placed on one side. The expectations run
 * once the thread has been joined.
 */
#include "ChainTestsSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::ScopedActivityWatch;
using testsupport::TestHost;

TEST (ChainRealtime, EveryStageAndGestureRunsWithoutAllocatingLockingOrWaiting)
{
    // With inactive hooks the wait count would stay at zero and prove nothing, so the test stops
    // here.
    ASSERT_TRUE (testsupport::lockHooksActive());

    for (auto rate : chaintest::testRates)
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " ch");
            TestHost host (channels);
            host.prepare (rate, 512);
            auto& p = host.processor();
            auto& tree = p.parameterTree;

            // Plain variables are enough: the audio thread alone writes them, and they are read
            // only after join.
            testsupport::ThreadActivity inCallbacks, inGestures;
            int64_t callbacks = 0;
            bool finite = true;
            std::thread audio (
                [&]
                {
                    // 16 and 17 sit on either side of the 16-sample control step, and 512 is the
                    // largest block announced to prepare.
                    const std::vector<int> sizes{ 1, 16, 17, 100, 511, 512 };
                    std::vector<juce::AudioBuffer<double>> blocks;
                    for (auto n : sizes)
                        blocks.emplace_back (channels, n);
                    // The fixed seed repeats the same sequence in each run.
                    juce::Random random (7);
                    juce::MidiBuffer midi;
                    const auto& flagIds = { ids::lmbGain, ids::lsFreq, ids::hpFreq, ids::voicing, ids::mix };

                    // Created after the buffers, so that their allocations are not counted.
                    ScopedActivityWatch watch;
                    // Adds the counts to one tally and resets the watch, so no event is counted
                    // twice.
                    auto collect = [&watch] (testsupport::ThreadActivity& into)
                    {
                        const auto c = watch.counts();
                        into.allocations += c.allocations;
                        into.locks += c.locks;
                        into.waits += c.waits;
                        watch.resetCounts();
                    };
                    // 60 rounds of six blocks make 360 callbacks, hence 360 expected locks.
                    for (int round = 0; round < 60; ++round)
                    {
                        // A host automating from its audio thread, and every editor gesture in between:
                        // the listener, the hunting re-applies and the flag stores all run here too.
                        for (auto* param : tree.processor.getParameters())
                            if (random.nextInt (4) == 0)
                                param->setValueNotifyingHost (random.nextFloat());
                        for (const auto& id : flagIds)
                            p.mainEngine.setControlEnabled (id, random.nextBool());
                        // Hunting starts in rounds 0, 7, 14 and so on, and stops three rounds
                        // later. Those starts go through all four band numbers and alternate the
                        // two modes.
                        if (round % 7 == 0)
                            p.mainEngine.startFrequencyHunting (1 + round % 4, round % 2);
                        if (round % 7 == 3)
                            p.mainEngine.stopFrequencyHunting();
                        // Gives section values from -1 to 7.
                        p.mainEngine.soloSection.store (random.nextInt (9) - 1);
                        p.mainEngine.soloEnabled.store (random.nextInt (2));
                        if (round % 11 == 0)
                        {
                            // Posts the request only if none is pending. The exchange overwrites
                            // expected when it fails, so it is set afresh each time.
                            auto expected = 0;
                            p.mainEngine.snapRequest.compare_exchange_strong (expected, 2);
                        }

                        collect (inGestures);

                        for (auto& block : blocks)
                        {
                            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                for (int i = 0; i < block.getNumSamples(); ++i)
                                    block.setSample (ch, i, 0.8 * (random.nextDouble() * 2.0 - 1.0));
                            // Drops whatever filling the block may have counted.
                            watch.resetCounts();
                            p.processBlock (block, midi);
                            collect (inCallbacks);
                            ++callbacks;
                            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                                for (int i = 0; i < block.getNumSamples(); ++i)
                                    finite = finite && std::isfinite (block.getSample (ch, i));
                        }
                    }
                });
            audio.join();

            EXPECT_EQ (inCallbacks.allocations, 0);
            EXPECT_EQ (inCallbacks.locks, callbacks) << "only the callback lock, once per callback";
            EXPECT_EQ (inCallbacks.waits, 0);
            // JUCE's parameter objects lock their own listener list; the engine's side adds nothing.
            EXPECT_EQ (inGestures.allocations, 0);
            EXPECT_EQ (inGestures.waits, 0);
            EXPECT_TRUE (finite);
        }
}
