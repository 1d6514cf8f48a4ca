/*
 * Tests how a parameter change travels through the processor to the measured response curve, and
 * which timer does each step. A change reaches the main engine at once, but the curve engine gets
 * it only when the latency timer ticks; that tick replays the values, measures once and starts the
 * remeasure timer for the follow-up measurements. Most tests drive these timers by hand through
 * TestHost and count renders and replays. The curve tests read the measured magnitudes, and the
 * last test runs prepares on a second thread against the live message loop.
 */
#include "support/AllocationCounter.h"
#include "support/TestHost.h"

#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

using testsupport::TestHost;

namespace
{
// Counts the measurer's renders by wrapping the render function the processor installed.
struct RenderCounter
{
    // The wrapper captures this counter by pointer, so the counter has to outlive every later
    // render.
    explicit RenderCounter (PluginProcessor& p)
    {
        // Copied before the assignment below replaces it, so the wrapper still calls the real
        // render and the measurements stay genuine.
        auto original = p.irProcessor.render;
        p.irProcessor.render = [this, original] (juce::AudioBuffer<double>& b)
        {
            ++renders;
            original (b);
        };
    }
    int renders = 0;
};

// Counts the values written to the curve engine since it was built. Prepares add to it too, so the
// tests compare differences.
uint32_t replays (const PluginProcessor& p)
{
    return p.iirEngine.parameterChangeCount.load();
}
} // namespace

TEST (SpineTimers, PrepareStartsTheMeterTimerAndReadiesTheMeasurer)
{
    TestHost host;
    host.prepare (48000.0, 480);
    auto& p = host.processor();
    EXPECT_TRUE (p.isTimerRunning (PluginProcessor::meterTimerId));
    EXPECT_EQ (p.getTimerInterval (PluginProcessor::meterTimerId), 50);
    EXPECT_EQ (p.irReady.load(), 1);
    // The flag stays set because no latency tick has run yet to measure the curve.
    EXPECT_TRUE (p.curveDirty.load()) << "the prepare's replay marks the curve";
    EXPECT_EQ (p.editorSampleRate.load(), 48000.0);
    EXPECT_EQ (p.irProcessor.spec.numChannels, 1u);
    EXPECT_EQ (p.irProcessor.spec.maximumBlockSize, 480u);
}

TEST (SpineTimers, OneChangeReplaysEveryValueOnceAndMeasuresTwentyOneTimes)
{
    TestHost host;
    host.prepare (44100.0, 512);
    auto& p = host.processor();
    // Finishes the measurements left over from the prepare, so the counts below belong to the one
    // change.
    host.settleCurve();
    ASSERT_FALSE (p.isTimerRunning (PluginProcessor::remeasureTimerId));

    RenderCounter counter (p);
    const auto before = replays (p);
    host.setParameter (ids::lbGain, 6.0f);
    EXPECT_EQ (replays (p), before) << "the listener never touches the curve engine";
    EXPECT_FLOAT_EQ (p.iirEngine.settings.bandGain[0].load(), 0.0f);

    host.tick (PluginProcessor::latencyTimerId);
    // One replay writes 42 values, although a single parameter changed.
    EXPECT_EQ (replays (p) - before, 42u);
    EXPECT_FLOAT_EQ (p.iirEngine.settings.bandGain[0].load(), 6.0f);
    EXPECT_EQ (counter.renders, 1);
    ASSERT_TRUE (p.isTimerRunning (PluginProcessor::remeasureTimerId));
    EXPECT_EQ (p.getTimerInterval (PluginProcessor::remeasureTimerId), 50);

    int ticks = 0;
    // The limit of 100 turns a timer that never stops into a failed count instead of an endless
    // loop.
    while (p.isTimerRunning (PluginProcessor::remeasureTimerId) && ticks < 100)
    {
        host.tick (PluginProcessor::remeasureTimerId);
        ++ticks;
    }
    EXPECT_EQ (ticks, 20);
    // One render from the latency tick plus 20 from the remeasure ticks.
    EXPECT_EQ (counter.renders, 21);
    EXPECT_EQ (replays (p) - before, 42u) << "re-measurements do not replay";

    // Quiet timer ticks measure nothing more.
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (counter.renders, 21);
}

TEST (SpineTimers, ASecondChangeRestartsTheCountAndReplaysOnceMore)
{
    TestHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor();
    host.settleCurve();

    RenderCounter counter (p);
    const auto before = replays (p);
    host.setParameter (ids::mix, 30.0f);
    host.tick (PluginProcessor::latencyTimerId);
    // Stops part of the way through the 20 follow-up measurements, so the next change arrives
    // while the timer is still counting.
    for (int i = 0; i < 5; ++i)
        host.tick (PluginProcessor::remeasureTimerId);
    host.setParameter (ids::mix, 40.0f);
    host.tick (PluginProcessor::latencyTimerId);
    // Two replays of 42 values each; the five remeasure ticks between them add none.
    EXPECT_EQ (replays (p) - before, 84u);

    int ticks = 0;
    while (p.isTimerRunning (PluginProcessor::remeasureTimerId) && ticks < 100)
    {
        host.tick (PluginProcessor::remeasureTimerId);
        ++ticks;
    }
    // A full 20 again, not the 15 that were left from the first change.
    EXPECT_EQ (ticks, 20);
    // The first change gives 1 + 5 renders and the second 1 + 20, 27 in all.
    EXPECT_EQ (counter.renders, 1 + 5 + 1 + 20);
}

TEST (SpineTimers, ControlFlagsDoNotRemeasureButHuntingDoes)
{
    TestHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor();
    host.settleCurve();
    RenderCounter counter (p);

    p.setControlEnabled (ids::lbGain, false);
    EXPECT_FALSE (p.isControlEnabled (ids::lbGain));
    EXPECT_FALSE (p.iirEngine.isControlEnabled (ids::lbGain));
    EXPECT_TRUE (p.isControlEnabled (ids::bypass)) << "identifiers without a flag count as enabled";
    host.tick (PluginProcessor::latencyTimerId);
    // The flag has reached the curve engine, but it does not mark the curve as changed, so the
    // tick measures nothing.
    EXPECT_EQ (counter.renders, 0);

    // Bands are numbered from 1 here and from 0 in the settings arrays, so band 2 is read back as
    // effectiveBandGain[1].
    p.startFrequencyHunting (2, SubProcessor::huntForceMinus12);
    EXPECT_TRUE (p.curveDirty.load());
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (counter.renders, 1);
    EXPECT_FLOAT_EQ (p.mainEngine.settings.effectiveBandGain[1].load(), -12.0f);
    EXPECT_FLOAT_EQ (p.iirEngine.settings.effectiveBandGain[1].load(), -12.0f);

    p.stopFrequencyHunting();
    host.tick (PluginProcessor::latencyTimerId);
    // Stopping the hunt changes the curve back, so it costs one more measurement.
    EXPECT_EQ (counter.renders, 2);
    for (int b = 0; b < 4; ++b)
        EXPECT_FLOAT_EQ (p.mainEngine.settings.effectiveBandGain[b].load(), 0.0f);
}

TEST (SpineTimers, ChangesBeforePrepareReachMainAndTheCurveWaits)
{
    TestHost host;
    auto& p = host.processor();
    host.setParameter (ids::voicing, 40.0f);
    EXPECT_FLOAT_EQ (p.mainEngine.settings.voicing.load(), 40.0f);
    EXPECT_FALSE (p.curveDirty.load()) << "nothing to measure with yet";
    host.tick (PluginProcessor::latencyTimerId);
    // The tick replays nothing before the first prepare, so the curve engine keeps its default
    // while the main engine already holds 40.
    EXPECT_FLOAT_EQ (p.iirEngine.settings.voicing.load(), 0.0f);

    host.prepare (44100.0, 512);
    RenderCounter counter (p);
    // The prepare marked the curve, so this tick delivers the value that was set before it.
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (counter.renders, 1);
    EXPECT_FLOAT_EQ (p.iirEngine.settings.voicing.load(), 40.0f);
}

TEST (SpineTimers, TheListenerStoresAtomicsOnly)
{
    TestHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor();
    // Built before the watch starts, because creating the string allocates memory that would be
    // counted.
    const juce::String unknown ("not_a_parameter");
    testsupport::ScopedActivityWatch watch;
    for (int round = 0; round < 3; ++round)
        for (const auto& id : p.parameterIds)
            p.parameterChanged (id, (float)round);
    // An identifier that matches no parameter has to be as free of allocations, locks and waits as
    // a known one.
    p.parameterChanged (unknown, 1.0f);
    // Taken before the checks, so that nothing the test framework does is counted.
    const auto counts = watch.counts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.waits, 0);
}

TEST (SpineTimers, DestructionStopsEveryTimerFirst)
{
    auto host = std::make_unique<TestHost>();
    host->prepare (44100.0, 128);
    host->setParameter (ids::mix, 10.0f);
    host->tick (PluginProcessor::latencyTimerId);
    // Makes sure a timer is really running when the processor is destroyed; otherwise the test
    // would prove nothing.
    ASSERT_TRUE (host->processor().isTimerRunning (PluginProcessor::remeasureTimerId));
    host.reset();
    // Pumping the message loop would fire any timer left pointing at the dead processor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (120);
    // The 120 ms above cover two periods of the 50 ms remeasure timer. Getting here without a
    // crash is the whole check.
    SUCCEED();
}

//======================================================================================================
TEST (SpineCurve, MeasuresTheCurveEngineByImpulse)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        TestHost host;
        host.prepare (rate, 512);
        auto& p = host.processor();
        // The first measurement after a prepare still hears the saturation cells gliding in.
        host.settleCurve();
        // The magnitudes are read under irLock, the lock that guards the measurer.
        const juce::ScopedLock lock (p.irLock);
        const auto m = p.irProcessor.getMagnitudes();
        ASSERT_EQ (m.size(), 4096u);
        // Default settings are flat in the audible band: no curve engine latency, no EQ at 0 dB.
        for (size_t k = 0; k < m.size(); ++k)
        {
            // Bin k lies at k * rate / 8192. The bins are about 5.4 Hz apart at 44100 and 11.7 Hz
            // at 96000, so the check selects them by frequency and not by index.
            const auto hz = (double)k * rate / 8192.0;
            if (hz >= 100.0 && hz <= 10000.0)
                ASSERT_NEAR (20.0 * std::log10 (m[k]), 0.0, 0.5) << hz << " Hz at " << rate;
        }
    }
}

TEST (SpineCurve, ResponseMeasurerOnItsOwn)
{
    IRProcessor ir;
    EXPECT_FALSE (ir.isReady());
    EXPECT_TRUE (ir.getMagnitudes().empty());
    EXPECT_EQ (ir.spec.sampleRate, 44100.0);
    EXPECT_EQ (ir.spec.maximumBlockSize, 256u);

    ir.prepare ({ 0.0, 512, 1 });
    EXPECT_FALSE (ir.isReady()) << "a zero rate is not ready";

    ir.prepare ({ 96000.0, 512, 2 });
    ASSERT_TRUE (ir.isReady());
    auto zeros = ir.getMagnitudes();
    ASSERT_EQ (zeros.size(), 4096u);
    // Being ready does not mean measured: after a prepare the spectrum has its full size but holds
    // zeros until computeResponse runs.
    EXPECT_EQ (*std::max_element (zeros.begin(), zeros.end()), 0.0);

    // Identity: every bin 1. Both channels get the impulse; channel 0 is measured.
    int secondChannelImpulses = 0;
    // Scaling channel 1 to a quarter would show up in the result if that channel were measured.
    // The count of 1 below also proves that one computeResponse renders the impulse once.
    ir.render = [&] (juce::AudioBuffer<double>& b)
    {
        secondChannelImpulses += b.getSample (1, 0) == IRProcessor::probeLevel ? 1 : 0;
        b.applyGain (1, 0, b.getNumSamples(), 0.25);
    };
    ir.computeResponse();
    EXPECT_EQ (secondChannelImpulses, 1);
    auto ones = ir.getMagnitudes();
    // Magnitudes are relative to the probe level, so an untouched impulse reads 1 whatever that
    // level is.
    for (auto v : ones)
        ASSERT_FLOAT_EQ ((float)v, 1.0f);

    // A two-sample average has |cos (pi f / fs)|: measured, not assumed.
    ir.render = [] (juce::AudioBuffer<double>& b)
    {
        auto* d = b.getWritePointer (0);
        // Runs backwards so that d[i - 1] is still the input. An impulse L at sample 0 becomes 0.5
        // L at samples 0 and 1; going forwards would feed results back in.
        for (int i = b.getNumSamples() - 1; i > 0; --i)
            d[i] = 0.5 * (d[i] + d[i - 1]);
        d[0] *= 0.5;
    };
    ir.computeResponse();
    auto avg = ir.getMagnitudes();
    // With f / fs = k / 8192, bin 97 expects about 0.9993 and bin 4074, near the top, about
    // 0.0084.
    for (size_t k = 0; k < avg.size(); k += 97)
        ASSERT_NEAR (avg[k], std::abs (std::cos (juce::MathConstants<double>::pi * (double)k / 8192.0)),
                     1.0e-5);

    // A later prepare keeps the last spectrum until the next measurement.
    ir.prepare ({ 48000.0, 128, 1 });
    // The new rate, block size and channel count leave bin 97 as it was measured before.
    EXPECT_NEAR (ir.getMagnitudes()[97], avg[97], 1.0e-12);
}

TEST (SpineCurve, RepeatedMeasurementsOfAnUnchangedCurveAgree)
{
    // The curve engine draws no tolerances and jumps its ramps. What one 8192-sample measurement leaves
    // in the stages (the tails of the DC high-pass at 4.92 Hz, the saturation cells' DC trackers) and
    // the filters' flushing of tiny states only touch the lowest bins, so across the audible band
    // repeated measurements agree.
    TestHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor();
    host.setParameter (ids::lmbGain, 9.0f);
    host.setParameter (ids::hpFreq, 5.0f);
    host.settleCurve();
    std::vector<double> first;
    {
        // The braces release the lock as soon as the copy is made, before the ticks below measure
        // again.
        const juce::ScopedLock lock (p.irLock);
        first = p.irProcessor.getMagnitudes();
    }
    for (int i = 0; i < 3; ++i)
    {
        // A remeasure tick does not replay the parameters, so the stages carry on from what the
        // previous measurement left in them.
        host.tick (PluginProcessor::remeasureTimerId);
        const juce::ScopedLock lock (p.irLock);
        const auto again = p.irProcessor.getMagnitudes();
        ASSERT_EQ (again.size(), first.size());
        // Bin 4 is 4 * 48000 / 8192 = 23.4 Hz; the bins below it hold the slow tails described
        // above.
        for (size_t k = 4; k < first.size(); ++k) // 23 Hz and up
            ASSERT_NEAR (20.0 * std::log10 (again[k]), 20.0 * std::log10 (first[k]), 0.05) << "bin " << k;
    }
}

// Hosts prepare on their own threads while our latency timer runs on the message thread: the
// reported latency is written by both, one at a time (the sanitizer runs check the ordering), and
// always ends as the engine's.
TEST (SpineTimers, PreparesOnAHostThreadAndTheLatencyTimerAgreeOnTheReportedLatency)
{
    PluginProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    std::atomic<bool> done{ false };
    std::set<int> latencies;
    std::thread hostThread (
        [&]
        {
            auto* oversampling = p.parameterTree.getParameter (ids::oversampling);
            for (int i = 0; i < 40; ++i)
            {
                // The switch alternates every round and the rate goes to 96000 every third, so any
                // six rounds in a row cover all four combinations.
                oversampling->setValueNotifyingHost ((i % 2) == 0 ? 1.0f : 0.0f);
                p.prepareToPlay (i % 3 == 0 ? 96000.0 : 48000.0, 256);
                EXPECT_EQ (p.getLatencySamples(), p.mainEngine.getLatencySamples())
                    << "the host reads the latency as soon as prepare returns";
                // Only this thread touches the set until the join, so it needs no lock.
                latencies.insert (p.getLatencySamples());
                p.releaseResources();
            }
            done = true;
        });
    // The latency timer fires only while messages are dispatched, so this thread keeps pumping in
    // short slices as the host thread prepares.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    hostThread.join();
    // Gives the latency timer time to run after the last prepare, so the check below sees what it
    // reported last.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (p.getLatencySamples(), p.mainEngine.getLatencySamples());
    EXPECT_GT (latencies.size(), 1u) << "the switch changes the latency, so both sides had to report it";
}
