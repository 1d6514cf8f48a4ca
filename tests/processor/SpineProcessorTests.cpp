/*
 * Drives the whole PluginProcessor the way a host would, mostly through TestHost: set parameters,
 * prepare, send blocks, tick a timer, then compare the output and the reported latency. With Mix
 * at 100 the output is only the delayed input, so many tests can demand exact equality at a known
 * shift. Tests that compare two processed runs instead freeze the drift and reseed it before each
 * run. Blocks are processed in place, so a test keeps an untouched copy of whatever it compares
 * against.
 */
#include "support/TestHost.h"

#include "platform/Clock.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testsupport::TestHost;

namespace
{
struct LatencyCase
{
    double rate;
    int expected;
};

// Three oversampled stages: 6 samples each at 4x (below 88.2 kHz), 4 at 2x (up to 96 kHz), none above.
const LatencyCase latencyCases[] = { { 32000.0, 18 }, { 44100.0, 18 }, { 48000.0, 18 }, { 88200.0, 12 },
                                     { 96000.0, 12 }, { 176400.0, 0 }, { 192000.0, 0 } };

// A layout with a single input bus and a single output bus, the shape the support checks below ask
// about.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Clock seam for the audio-running test.
std::atomic<uint32_t> fakeNow{ 0 };
// The clock source is a plain function without state of its own, so the time it returns lives in
// fakeNow, where a test can move it.
uint32_t fakeClock()
{
    return fakeNow.load();
}

// Installs the fake clock for as long as it lives and withdraws it on destruction, even when an
// assertion leaves the test early. Otherwise later tests would read a counter that stands still.
struct ClockOverride
{
    ClockOverride() { platform::setMillisecondSource (&fakeClock); }
    ~ClockOverride() { platform::setMillisecondSource (nullptr); }
};
} // namespace

TEST (SpineConstruction, HostFaceAndBuses)
{
    PluginProcessor p;
    EXPECT_EQ (p.getName(), "Z517 Daviro");
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.isUsingDoublePrecision());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.hostWrapperName, "Undefined");
    EXPECT_FALSE (p.systemName.isEmpty());

    ASSERT_NE (p.getBypassParameter(), nullptr);
    // The host's bypass parameter must be the very object in the tree, not a second one with the
    // same meaning, or the two could disagree.
    EXPECT_EQ (p.getBypassParameter(), p.parameterTree.getParameter (ids::bypass));

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);

    EXPECT_EQ (p.parameterIds.size(), 42);
    EXPECT_EQ (p.parameterIds[0], ids::infoDump);
    EXPECT_EQ (p.mainEngine.name, "main");
    EXPECT_EQ (p.iirEngine.name, "iir");
    // The main engine shares the processor's callback lock for its oversampling changes, while the
    // curve engine has to use another one, so its work does not hold up the audio callback.
    EXPECT_EQ (p.mainEngine.oversamplingLock, &p.getCallbackLock());
    EXPECT_NE (p.iirEngine.oversamplingLock, &p.getCallbackLock());

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Only matching mono or stereo pairs are accepted; mixed pairs and 5.1 are refused.
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (mono, mono)));
    EXPECT_TRUE (p.isBusesLayoutSupported (layoutOf (stereo, stereo)));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (mono, stereo)));
    EXPECT_FALSE (p.isBusesLayoutSupported (layoutOf (stereo, mono)));
    EXPECT_FALSE (p.isBusesLayoutSupported (
        layoutOf (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
}

TEST (SpineConstruction, ReportsLatencyAndRunsItsTimerBeforeAnyPrepare)
{
    PluginProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 18) << "the host sees the constructor's 4x estimate at once";
    EXPECT_EQ (p.mainEngine.getLatencySamples(), 18);
    EXPECT_EQ (p.iirEngine.getLatencySamples(), 0);
    // The latency timer runs from construction, every 40 ms, while the meter and remeasure timers
    // must still be idle.
    EXPECT_TRUE (p.isTimerRunning (PluginProcessor::latencyTimerId));
    EXPECT_EQ (p.getTimerInterval (PluginProcessor::latencyTimerId), 40);
    EXPECT_FALSE (p.isTimerRunning (PluginProcessor::meterTimerId));
    EXPECT_FALSE (p.isTimerRunning (PluginProcessor::remeasureTimerId));
    EXPECT_EQ (p.irReady.load(), 0);
}

TEST (SpineConstruction, EveryParameterReachesMainThroughTheListener)
{
    TestHost host;
    auto& p = host.processor();
    // The changes go in through the host's parameters and are read back from the main engine's
    // settings, without a prepare or a block. The curve engine must keep its default of 0 for
    // mainOut.
    host.setParameter (ids::mainOut, 6.5f);
    host.setParameter (ids::lpFreq, 3.0f);
    host.setParameter (ids::bypass, 1.0f);
    EXPECT_FLOAT_EQ (p.mainEngine.settings.mainOut.load(), 6.5f);
    EXPECT_FLOAT_EQ (p.mainEngine.settings.lpPosition.load(), 3.0f);
    EXPECT_FLOAT_EQ (p.mainEngine.settings.bypass.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.iirEngine.settings.mainOut.load(), 0.0f) << "the curve engine only hears replays";
}

//======================================================================================================
TEST (SpineLatency, DependsOnTheRateAloneAndMatchesTheAudio)
{
    // Each rate is tried with oversampling off and on and must give the same latency, so switching
    // it never shifts the track in the host.
    for (auto c : latencyCases)
        for (auto oversampling : { false, true })
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, OS " + (oversampling ? "on" : "off"));
            TestHost host;
            host.setParameter (ids::oversampling, oversampling ? 1.0f : 0.0f);
            // Fully dry: the output is the dry path, delayed by exactly the reported latency.
            host.setParameter (ids::mix, 100.0f);
            host.prepare (c.rate, 512);
            EXPECT_EQ (host.reportedLatency(), c.expected);
            EXPECT_EQ (host.processor().mainEngine.getLatencySamples(), c.expected);

            const auto signal = testsupport::sineSignal (2, 4096, 150.0, c.rate);
            const auto out = host.run (signal, { 512 });
            // The tolerance is zero: the dry path may delay samples but not alter them, and an
            // error of one sample in the reported latency would show at once.
            EXPECT_EQ (testsupport::maxDifferenceDelayed (out, signal, c.expected), 0.0);
        }
}

TEST (SpineLatency, SwitchingOversamplingNeverChangesTheReportedLatency)
{
    TestHost host;
    host.prepare (48000.0, 256);
    const auto signal = testsupport::sineSignal (2, 256, 200.0, 48000.0);
    for (int i = 0; i < 6; ++i)
    {
        // Starts with oversampling off and alternates, so odd rounds expect index 2 and even
        // rounds index 0. The index is read only after a block and a timer tick have passed, while
        // the latency must read 18 in every round.
        host.setParameter (ids::oversampling, (i % 2) ? 1.0f : 0.0f);
        auto block = signal;
        host.process (block);
        host.tick (PluginProcessor::latencyTimerId);
        EXPECT_EQ (host.reportedLatency(), 18);
        EXPECT_EQ (host.processor().mainEngine.getOversamplingIndex(), (i % 2) ? 2 : 0);
    }
}

TEST (SpineLatency, TimerPassesAChangedEngineLatencyToTheHost)
{
    TestHost host;
    host.prepare (44100.0, 512);
    ASSERT_EQ (host.reportedLatency(), 18);

    // Counts only those change messages that say the latency changed; other processor changes are
    // ignored.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            latencyChanges += d.latencyChanged ? 1 : 0;
        }
        int latencyChanges = 0;
    } listener;
    // Added after prepare, so the report of the initial 18 is not counted.
    host.processor().addListener (&listener);

    // Writes the engine's value directly, with no prepare or switch behind it, so only the timer
    // can carry it to the host. The first tick reports 7 and the second finds nothing new.
    host.processor().mainEngine.latencySamples.store (7);
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (host.reportedLatency(), 7);
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (listener.latencyChanges, 1) << "an unchanged latency is not reported again";
    // The listener is destroyed before the host, so it has to be removed while both still exist.
    host.processor().removeListener (&listener);
}

TEST (SpineLatency, ReprepareAtAnotherRateReportsAtOnce)
{
    TestHost host;
    for (auto c : latencyCases)
    {
        // One host goes through the rates in turn without a timer tick, so prepare itself has to
        // report the new latency.
        host.prepare (c.rate, 300);
        EXPECT_EQ (host.reportedLatency(), c.expected) << c.rate;
    }
}

//======================================================================================================
TEST (SpineAudioCallback, BlocksBeforePrepareToPlayPassUnchanged)
{
    // The host is never prepared here, and a block of either sample type must come back as it went
    // in, without even the latency delay.
    TestHost host;
    auto signal = testsupport::noiseSignal (2, 700, 3);
    auto f = testsupport::toFloat (signal);
    const auto copy = f;
    host.process (f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ (f.getSample (ch, i), copy.getSample (ch, i));

    auto d = signal;
    host.process (d);
    EXPECT_EQ (testsupport::maxDifferenceDelayed (d, signal, 0), 0.0);
}

TEST (SpineAudioCallback, LongBlocksAreCutIntoPreparedChunks)
{
    // 2.5 x the prepared size and other awkward lengths keep the engine's history continuous: the dry
    // path (Mix 100) is the input delayed by the latency, sample for sample, across every cut.
    const auto signal = testsupport::noiseSignal (2, 6000, 11);
    TestHost host;
    host.setParameter (ids::mix, 100.0f);
    host.prepare (48000.0, 200);
    const auto out = host.run (signal, { 500, 1, 999, 17, 4096 });
    EXPECT_EQ (testsupport::maxDifferenceDelayed (out, signal, 18), 0.0);
}

TEST (SpineAudioCallback, NonFiniteSamplesBecomeZeroAndTheNextBlockIsUndisturbed)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    const auto signal = testsupport::noiseSignal (2, 2048, 5, 0.25);
    testsupport::FrozenDrift drift;
    TestHost reference;
    reference.prepare (44100.0, 512);
    // Reseeding right before each run gives both hosts the same drift, which the exact comparison
    // below depends on.
    drift.reseed();
    auto expected = testsupport::toFloat (signal);
    // The reference receives zeros in exactly the places where the other host receives NaN or
    // infinity: two single samples in the second block and the whole third block, 1024 to 1535.
    // Equal outputs then show that bad samples are treated as silence and leave nothing behind in
    // the filters.
    expected.setSample (0, 600, 0.0f);
    expected.setSample (1, 601, 0.0f);
    for (int i = 1024; i < 1536; ++i)
        for (int ch = 0; ch < 2; ++ch)
            expected.setSample (ch, i, 0.0f);
    for (int start = 0; start < 2048; start += 512)
    {
        // The buffer refers to the memory of the larger one and copies nothing, so after the loop
        // that one holds the output.
        juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, 512);
        reference.process (block);
    }

    TestHost host;
    host.prepare (44100.0, 512);
    drift.reseed();
    auto in = testsupport::toFloat (signal);
    in.setSample (0, 600, nan);
    in.setSample (1, 601, inf);
    for (int i = 1024; i < 1536; ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.setSample (ch, i, (i % 3) == 0 ? -inf : nan);
    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> block (in.getArrayOfWritePointers(), 2, start, 512);
        host.process (block);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_TRUE (std::isfinite (in.getSample (ch, i))) << ch << " " << i;
            ASSERT_EQ (in.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
        }
    // Two silent outputs would also be equal, so this makes sure there is real signal after the
    // bad block. It skips the 18 samples of latency.
    EXPECT_GT (in.getMagnitude (1536 + 18, 400), 0.1f) << "the block after the NaN block is normal audio";

    // Fully dry, the NaN block comes out as silence after the latency and the next block as the input.
    TestHost dry;
    // No reseeding is needed here, as the comparison involves only the dry signal.
    dry.setParameter (ids::mix, 100.0f);
    dry.prepare (44100.0, 512);
    auto bad = testsupport::toFloat (signal);
    for (int i = 1024; i < 1536; ++i)
        for (int ch = 0; ch < 2; ++ch)
            bad.setSample (ch, i, (i % 3) == 0 ? -inf : nan);
    for (int start = 0; start < 2048; start += 512)
    {
        juce::AudioBuffer<float> block (bad.getArrayOfWritePointers(), 2, start, 512);
        dry.process (block);
    }
    // The silent block 1024 to 1535 appears 18 samples later, from 1042 to 1553. Sample 1554 is
    // then input sample 1536, the first of the next block.
    EXPECT_EQ (bad.getMagnitude (1024 + 18, 512), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1536 + 18; i < 2048; ++i)
            ASSERT_EQ (bad.getSample (ch, i), (float)signal.getSample (ch, i - 18)) << ch << " " << i;
}

TEST (SpineAudioCallback, SanitiseNeverWritesAFiniteBlock)
{
    juce::AudioBuffer<double> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // Values that are unusual but finite: negative zero, a denormal and the largest doubles of
        // either sign. None of them may be altered.
        block.setSample (0, i, i % 2 ? -0.0 : 1.0e-310);
        block.setSample (1, i, std::numeric_limits<double>::max() * (i % 2 ? 1 : -1));
    }
    const auto copy = block;
    EXPECT_FALSE (PluginProcessor::sanitiseBuffer (block));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (
                std::memcmp (block.getReadPointer (ch, i), copy.getReadPointer (ch, i), sizeof (double)), 0);

    // One bad sample makes the result true and is replaced by zero, while its finite neighbour
    // keeps its value.
    block.setSample (1, 7, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (PluginProcessor::sanitiseBuffer (block));
    EXPECT_EQ (block.getSample (1, 7), 0.0);
    EXPECT_EQ (block.getSample (1, 8), copy.getSample (1, 8));
}

TEST (SpineAudioCallback, FloatAndDoubleBlocksAgreeAndMonoWorks)
{
    testsupport::FrozenDrift drift;
    for (int channels : { 1, 2 })
    {
        const auto signal = testsupport::noiseSignal (channels, 3000, 9);
        TestHost a (channels), b (channels);
        a.prepare (96000.0, 333);
        b.prepare (96000.0, 333);
        // Both runs start from the same drift, so the sample type is the only difference left.
        // Rounding to float accounts for the small tolerance, and the level check keeps two silent
        // outputs from passing.
        drift.reseed();
        const auto outDouble = a.run (signal, { 333, 100, 1 });
        drift.reseed();
        const auto outFloat = testsupport::toDouble (b.run (testsupport::toFloat (signal), { 333, 100, 1 }));
        EXPECT_LT (testsupport::maxDifferenceDelayed (outFloat, outDouble, 0), 1.0e-6);
        EXPECT_GT (outDouble.getMagnitude (1000, 2000), 0.1);
    }
}

TEST (SpineAudioCallback, ZeroLengthBlocksAreHarmless)
{
    TestHost host;
    host.setParameter (ids::mix, 100.0f);
    host.prepare (48000.0, 64);
    // Empty blocks are sent in both sample types and through the bypassed callback before the
    // impulse. If one of them moved the delay line, the impulse would not come out at sample 18.
    juce::AudioBuffer<float> empty (2, 0);
    host.process (empty);
    juce::AudioBuffer<double> emptyDouble (2, 0);
    host.process (emptyDouble);
    host.processBypassed (empty);

    const auto signal = testsupport::impulseSignal (2, 64);
    const auto out = host.run (signal, { 64 });
    EXPECT_EQ (out.getSample (0, 18), 1.0) << "the engine's delay history was not advanced by empty blocks";
}

TEST (SpineAudioCallback, BypassedBlocksAreTheInputDelayedByTheLatency)
{
    for (auto c : latencyCases)
    {
        TestHost host;
        host.prepare (c.rate, 128);
        const auto signal = testsupport::noiseSignal (2, 1000, 21);
        auto in = testsupport::toFloat (signal);
        for (int start = 0; start < 1000; start += 128)
        {
            // The last block is shorter: 1000 samples make seven blocks of 128 and one of 104.
            juce::AudioBuffer<float> block (in.getArrayOfWritePointers(), 2, start,
                                            std::min (128, 1000 - start));
            host.processBypassed (block);
        }
        EXPECT_LT (testsupport::maxDifferenceDelayed (testsupport::toDouble (in), signal, c.expected), 1.0e-7)
            << c.rate;
        // Meter 4 must stay at its floor although signal has passed through.
        EXPECT_EQ (host.processor().meters.getMeterDb (4), Meters::meterFloorDb) << "no meters on this road";
    }
}

TEST (SpineAudioCallback, BypassParameterGivesTheDelayedInput)
{
    TestHost host;
    host.prepare (48000.0, 256);
    host.setParameter (ids::bypass, 1.0f);
    const auto signal = testsupport::noiseSignal (2, 2048, 4);
    // Let any bypass fade finish before comparing.
    host.run (signal, { 256 });
    // The delay line still holds the end of the first run, so the first 18 samples come from there
    // and not from silence.
    const auto out = host.run (signal, { 256 });
    EXPECT_LT (testsupport::maxDifferenceDelayed (out, signal, 18, 18), 1.0e-12);
}

TEST (SpineAudioCallback, AudioRunningFollowsTheLastCallback)
{
    ClockOverride clock;
    struct Case
    {
        uint32_t start;
        int blockSize;
        uint32_t elapsed;
        bool running;
    };
    // 512 samples at 44.1 kHz last 12 ms: the floor of 250 ms applies. 16384 samples last 372 ms:
    // three of them. The counter may wrap between the callback and the question.
    const Case cases[] = {
        { 1000, 512, 0, true },           { 1000, 512, 249, true },
        { 1000, 512, 250, false },        { 1000, 16384, 1115, true },
        { 1000, 16384, 1116, false },     { 0xFFFFFF00u, 512, 0x1FF, false },
        { 0xFFFFFF80u, 512, 0xC0, true }, { 0xFFFFFFFFu, 16384, 1000, true },
    };
    for (auto c : cases)
    {
        TestHost host;
        // Every case is prepared for 16384 samples, so the rows with 512 show that the limit
        // follows the size of the last block and not the prepared maximum.
        host.prepare (44100.0, 16384);
        // The time is set before the callback, which records it, and moved on before the question.
        // The addition wraps just as the real counter would.
        fakeNow = c.start;
        juce::AudioBuffer<float> block (2, c.blockSize);
        block.clear();
        host.process (block);
        fakeNow = c.start + c.elapsed;
        EXPECT_EQ (host.processor().isAudioRunning(), c.running) << c.start << " +" << c.elapsed << " ms";
    }

    // A processor that never ran a callback counts as stopped once the counter passes 250 ms.
    PluginProcessor idle;
    fakeNow = 251;
    EXPECT_FALSE (idle.isAudioRunning());
}
