#include "TestHost.h"

#include "dsp/DriftRandom.h"
#include "platform/Clock.h"

#include <cmath>

namespace testsupport
{
TestHost::TestHost (int numChannels)
    : plugin (std::make_unique<PluginProcessor>())
    , channels (numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    plugin->setBusesLayout (layout);
    plugin->curveViewShown();
}

TestHost::~TestHost()
{
    plugin->releaseResources();
    plugin.reset();
}

void TestHost::prepare (double sampleRate, int maximumBlockSize)
{
    // prepareToPlay() does not store the rate and block size itself, so they are set first for
    // code that asks getSampleRate() or getBlockSize() while preparing.
    plugin->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    plugin->prepareToPlay (sampleRate, maximumBlockSize);
}

void TestHost::process (juce::AudioBuffer<float>& block)
{
    // A processor may write MIDI into this buffer, and without the clear that output would return
    // as input with the next block.
    midi.clear();
    plugin->processBlock (block, midi);
}

void TestHost::process (juce::AudioBuffer<double>& block)
{
    midi.clear();
    plugin->processBlock (block, midi);
}

void TestHost::processBypassed (juce::AudioBuffer<float>& block)
{
    midi.clear();
    plugin->processBlockBypassed (block, midi);
}

template <typename Sample>
juce::AudioBuffer<Sample> TestHost::run (const juce::AudioBuffer<Sample>& signal,
                                         const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<Sample> out (signal);
    const auto total = out.getNumSamples();
    size_t next = 0;
    for (int start = 0; start < total;)
    {
        // Needs at least one entry in blockSizes. Ten samples with sizes 4, 0, 3 run as blocks of
        // 4, 0, 3 and 3: the list starts over and the last block is cut to what is left. Negative
        // sizes count as 0.
        const auto n = std::min (std::max (0, blockSizes[next++ % blockSizes.size()]), total - start);
        // This buffer refers to the memory of `out` from sample `start` on, so processing in place
        // writes the result there with no copy back.
        juce::AudioBuffer<Sample> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        process (block);
        start += n;
        // A lone size of 0 would never advance, so one empty block is run and the rest of the
        // output stays equal to the input.
        if (n == 0 && blockSizes.size() == 1)
            break;
    }
    return out;
}

// The template body lives here and not in the header, so other files can link only against the
// sample types instantiated here.
template juce::AudioBuffer<float> TestHost::run (const juce::AudioBuffer<float>&, const std::vector<int>&);
template juce::AudioBuffer<double> TestHost::run (const juce::AudioBuffer<double>&, const std::vector<int>&);

void TestHost::setParameter (const juce::String& id, float plainValue)
{
    if (auto* p = plugin->parameterTree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

float TestHost::getParameter (const juce::String& id) const
{
    // The raw value is in plain units, the same that setParameter() takes. An unknown id reads as
    // 0.
    if (auto* v = plugin->parameterTree.getRawParameterValue (id))
        return v->load();
    return 0.0f;
}

int TestHost::settleCurve (int limit)
{
    tick (PluginProcessor::latencyTimerId);
    int ticks = 0;
    // The limit also ends the loop while the timer still runs, so a result equal to `limit` does
    // not show that the curve has settled.
    while (plugin->isTimerRunning (PluginProcessor::remeasureTimerId) && ticks < limit)
    {
        tick (PluginProcessor::remeasureTimerId);
        ++ticks;
    }
    return ticks;
}

//======================================================================================================
ParameterMover::ParameterMover (PluginProcessor& p, std::vector<juce::String> parameterIds, int64_t s)
    : processor (p)
    , ids (std::move (parameterIds))
    , seed (s)
{
}

ParameterMover::~ParameterMover()
{
    stop();
}

void ParameterMover::start()
{
    // The exchange makes a second start() do nothing; assigning to a thread that is still joinable
    // would terminate the program.
    if (running.exchange (true))
        return;
    thread = std::thread ([this] { run(); });
}

void ParameterMover::stop()
{
    running.store (false);
    if (thread.joinable())
        thread.join();
}

void ParameterMover::waitForChanges (int64_t n) const
{
    // The target counts from now, not from start(). Checking `running` as well lets stop() end the
    // wait early.
    const auto target = changes.load() + n;
    while (changes.load() < target && running.load())
        std::this_thread::yield();
}

void ParameterMover::run()
{
    juce::Random random (seed);
    std::vector<juce::RangedAudioParameter*> params;
    // Ids are looked up once, before the loop, and unknown ones are dropped. nextInt() needs a
    // positive bound, so an empty list must not reach the loop.
    for (const auto& id : ids)
        if (auto* p = processor.parameterTree.getParameter (id))
            params.push_back (p);
    if (params.empty())
        return;

    while (running.load())
    {
        auto* p = params[(size_t)random.nextInt ((int)params.size())];
        p->setValueNotifyingHost (random.nextFloat());
        // Counted after the value was set, so a thread that sees the new count knows that change
        // was delivered.
        changes.fetch_add (1);
        std::this_thread::yield();
    }
}

//======================================================================================================
namespace
{
uint32_t frozenClock()
{
    return 1000000u;
}
} // namespace

FrozenDrift::FrozenDrift (int64_t s)
    : seed (s)
{
    platform::setMillisecondSource (&frozenClock);
    reseed();
}

FrozenDrift::~FrozenDrift()
{
    platform::setMillisecondSource (nullptr);
}

void FrozenDrift::reseed() const
{
    drift::seedThisThread (seed);
}

//======================================================================================================
juce::AudioBuffer<double> impulseSignal (int numChannels, int numSamples, int at, double value)
{
    juce::AudioBuffer<double> b (numChannels, numSamples);
    b.clear();
    // A position outside the buffer, such as -1, gives plain silence.
    if (juce::isPositiveAndBelow (at, numSamples))
        for (int ch = 0; ch < numChannels; ++ch)
            b.setSample (ch, at, value);
    return b;
}

juce::AudioBuffer<double> sineSignal (int numChannels, int numSamples, double frequency, double rate,
                                      double amplitude)
{
    juce::AudioBuffer<double> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i,
                         amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

juce::AudioBuffer<double> noiseSignal (int numChannels, int numSamples, int64_t seed, double amplitude)
{
    juce::Random random (seed);
    juce::AudioBuffer<double> b (numChannels, numSamples);
    // One generator runs on through the channels, so each channel gets different noise, while the
    // same seed and size repeat the whole buffer.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0 * random.nextDouble() - 1.0));
    return b;
}

juce::AudioBuffer<float> toFloat (const juce::AudioBuffer<double>& b)
{
    juce::AudioBuffer<float> f (b.getNumChannels(), b.getNumSamples());
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            f.setSample (ch, i, (float)b.getSample (ch, i));
    return f;
}

juce::AudioBuffer<double> toDouble (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<double> d (b.getNumChannels(), b.getNumSamples());
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            d.setSample (ch, i, (double)b.getSample (ch, i));
    return d;
}

double maxDifferenceDelayed (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b,
                             int delay, int from)
{
    double worst = 0.0;
    const auto channels = std::min (a.getNumChannels(), b.getNumChannels());
    const auto n = std::min (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
        for (int i = std::max (0, from); i < n; ++i)
        {
            // With a delay of 3, a[5] is compared with b[2], and a[2] with 0 because b[-1] does
            // not exist. Positions past the end of `b` count as 0 too.
            const auto j = i - delay;
            const auto reference = j >= 0 && j < b.getNumSamples() ? b.getSample (ch, j) : 0.0;
            worst = std::max (worst, std::abs (a.getSample (ch, i) - reference));
        }
    return worst;
}
} // namespace testsupport
