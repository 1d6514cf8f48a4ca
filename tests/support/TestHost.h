#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport
{
// Drives a PluginProcessor the way a plug-in host does: bus layout and rate first, then prepareToPlay,
// then blocks of whatever size the host likes, with parameter changes arriving through the parameters
// themselves (so the processor's listener sees them exactly as host automation).
class TestHost
{
public:
    explicit TestHost (int numChannels = 2);
    ~TestHost();

    PluginProcessor& processor() noexcept { return *plugin; }
    int numChannels() const noexcept { return channels; }

    // Layout, rate and block size as a host sets them, then prepareToPlay.
    void prepare (double sampleRate, int maximumBlockSize);

    void process (juce::AudioBuffer<float>& block);
    void process (juce::AudioBuffer<double>& block);
    void processBypassed (juce::AudioBuffer<float>& block);

    // Runs the whole signal through in consecutive blocks, cycling through `blockSizes`, and returns the
    // output (the signal is not changed).
    template <typename Sample>
    juce::AudioBuffer<Sample> run (const juce::AudioBuffer<Sample>& signal,
                                   const std::vector<int>& blockSizes);

    // Host automation: the plain value is normalised by the parameter's range and set with notification.
    void setParameter (const juce::String& id, float plainValue);
    float getParameter (const juce::String& id) const;

    // Runs one tick of a processor timer (the test drives time; no message loop needed).
    void tick (int timerId) { plugin->timerCallback (timerId); }

    // Runs timer 6 once and timer 7 until it stops (at most `limit` ticks); returns timer-7 ticks run.
    int settleCurve (int limit = 100);

    // The host stands in for one curve view from the start, so that its timers measure; this takes it
    // away (once).
    void hideCurve()
    {
        if (std::exchange (curveShown, false))
            plugin->curveViewHidden();
    }

    int reportedLatency() const { return plugin->getLatencySamples(); }

private:
    std::unique_ptr<PluginProcessor> plugin;
    int channels;
    juce::MidiBuffer midi;
    bool curveShown = true;
};

// Moves parameters from its own thread, as a host's automation or a control surface would, until
// stopped. Values are drawn across each parameter's whole range; the sequence is seeded.
class ParameterMover
{
public:
    ParameterMover (PluginProcessor& processor, std::vector<juce::String> ids, int64_t seed = 1);
    ~ParameterMover();

    void start();
    void stop();
    int64_t changesMade() const noexcept { return changes.load(); }

    // Waits (by yielding) until at least `n` more changes were made, so a test knows the mover is live.
    void waitForChanges (int64_t n) const;

private:
    void run();

    PluginProcessor& processor;
    std::vector<juce::String> ids;
    int64_t seed;
    std::atomic<bool> running{ false };
    std::atomic<int64_t> changes{ 0 };
    std::thread thread;
};

// Makes the engine's tolerance draws repeatable: the millisecond clock stands still (the wall-clock draws
// of the HP, LP and DC high-pass happen once, at the first block) and the calling thread's generator
// restarts from the seed at every reseed(). Two processors run with a reseed before each give the same
// audio for the same blocks.
class FrozenDrift
{
public:
    explicit FrozenDrift (int64_t seed = 1);
    ~FrozenDrift();

    void reseed() const;

    FrozenDrift (const FrozenDrift&) = delete;
    FrozenDrift& operator= (const FrozenDrift&) = delete;

private:
    int64_t seed;
};

// Signals.
juce::AudioBuffer<double> impulseSignal (int numChannels, int numSamples, int at = 0, double value = 1.0);
juce::AudioBuffer<double> sineSignal (int numChannels, int numSamples, double frequency, double rate,
                                      double amplitude = 0.5);
juce::AudioBuffer<double> noiseSignal (int numChannels, int numSamples, int64_t seed, double amplitude = 0.5);
juce::AudioBuffer<float> toFloat (const juce::AudioBuffer<double>& b);
juce::AudioBuffer<double> toDouble (const juce::AudioBuffer<float>& b);

// Largest |a - b| over the overlap of the two buffers, with `b` read `delay` samples earlier (samples
// before its start count as 0), from sample `from` on.
double maxDifferenceDelayed (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b,
                             int delay, int from = 0);
} // namespace testsupport
