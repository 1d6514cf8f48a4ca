#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class AnalyserFifo;

// The twelve input and output level meters, in dB:
//   0..3   RMS, peak-hold (input ch 0, input ch 1, output ch 0, output ch 1), fall 1 s (hidden; their
//          rises restart the holds)
//   4..7   peak by minimum and maximum, peak-hold, same channel order, fall 2 s (displayed)
//   8..11  RMS, fast, same channel order, fall 0.2 s (displayed)
//
// Threads: the audio thread only measures and publishes each chunk's levels through atomics; the
// message thread's 50 ms meter timer alone applies the rise, hold and fall rules and moves the ramps,
// so no ramp state is ever shared between threads. Readers get the published current values.
class Meters
{
public:
    static constexpr int numMeters = 12;
    static constexpr float meterFloorDb = -60.0f; // rest value of the peak-hold meters
    static constexpr float silenceDb = -100.0f; // level of silence, and of a missing channel on a fast meter
    static constexpr uint32_t holdTimeMs = 1000;

    Meters();

    //==================================================================================================
    // Audio thread, once per chunk of the processed block, on the double-precision chunk.
    // `mainBusChannels` is the main input bus's channel count, `totalInputChannels` the processor's
    // total input channel count. A chunk without samples changes nothing.
    void measureInput (const juce::AudioBuffer<double>& chunk, int mainBusChannels,
                       int totalInputChannels) noexcept;
    void measureOutput (const juce::AudioBuffer<double>& chunk, int mainBusChannels,
                        int totalInputChannels) noexcept;

    //==================================================================================================
    // Any thread (prepareToPlay): the rate the ramp lengths follow; the meters are reset for it at
    // the next timer tick.
    void setMeterRate (double sampleRate) noexcept;
    double getMeterRate() const noexcept { return meterRate.load (std::memory_order_relaxed); }

    //==================================================================================================
    // Meter timer (every 50 ms, message thread), and the constructor. Not thread-safe against each other.
    void timerTick() noexcept;
    void resetMeters() noexcept;

    //==================================================================================================
    // Any thread, lock-free: the current value of a meter in dB (meterFloorDb for an invalid index).
    double getMeterDb (int index) const noexcept;

    // The level in dB of a linear measure: 20 log10 (p) limited below to -100, -100 for p <= 0 or NaN.
    static float levelDb (double measure) noexcept;

private:
    enum class Rule
    {
        peakHold,
        fast
    };

    struct Ramp
    {
        juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> value;
        Rule rule = Rule::peakHold;
        int side = 0;
        double lengthSeconds = 0.0;
    };

    void measure (const juce::AudioBuffer<double>& chunk, int mainBusChannels, int totalInputChannels,
                  int rmsHoldMeter, int peakHoldMeter, int fastMeter) noexcept;
    void publish (int meter, float levelDb) noexcept;
    void discardPublished() noexcept;
    void publishCurrentValues() noexcept;

    // Levels measured since the last tick, per meter: the largest and the latest, packed as two float
    // bit patterns in one word so the pair is written and taken whole.
    std::array<std::atomic<uint64_t>, numMeters> published;

    // Message-thread state.
    std::array<Ramp, numMeters> ramps;
    std::array<bool, 2> holdReleased{ false, false };
    std::array<bool, 2> holdRequested{ false, false };
    std::array<bool, 2> holdRunning{ false, false };
    std::array<uint32_t, 2> holdStartMs{ 0, 0 };

    // Cross-thread values.
    std::atomic<double> meterRate{ 44100.0 };
    std::atomic<int> resetPending{ 0 };
    std::array<std::atomic<double>, numMeters> currentDb;

    JUCE_DECLARE_NON_COPYABLE (Meters)
};

// Mono mix-down for the analyser: `destination` becomes 1 channel x the source's samples (memory kept
// when large enough), each sample channel 0 for a mono source, else (channel 0 + channel 1) x 0.5;
// further channels are ignored. A source without channels gives silence.
void mixDownToMono (const juce::AudioBuffer<double>& source, juce::AudioBuffer<float>& destination) noexcept;

// One analyser feed: the chunk's mono mix-down (silence while `silent`, i.e. bypassed) into the fifo.
// `monoScratch` must have been sized for the largest chunk (prepareToPlay), so nothing allocates.
void feedAnalyser (const juce::AudioBuffer<double>& chunk, juce::AudioBuffer<float>& monoScratch,
                   AnalyserFifo& fifo, bool silent) noexcept;
