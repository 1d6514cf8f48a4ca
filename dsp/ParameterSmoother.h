#pragma once

#include "dsp/EngineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

// One smoothed continuous setting. Positions are in the parameter's normalised (0..1) domain, values
// (raw, applied, blend start) in its plain domain; the two gain slots blend linear gains instead.
struct SmoothedSlot
{
    static constexpr int maxGains = 16;

    const std::atomic<float>* source = nullptr; // the engine's setting, written by parameterChanged
    double current = 0.0;                       // slewed position
    double target = 0.0;                        // position of the setting read at the last block start
    double rate = 0.0;                          // fraction of the remaining distance moved per sample
    double maximumStep = 0.0;
    double minimumStep = 0.0;
    float raw = 0.0f;     // setting read at the last block start
    float applied = 0.0f; // value last handed to the stage; NaN: re-apply at the next boundary
    double blendStart = 0.0;
    int32_t blendCounter = 1; // samples of the snap blend done, up to controlStep
    double lastGain = 1.0;    // gain slots: linear gain in effect
    bool gainsValid = false;  // gain slots: `gains` holds the current sub-block's per-sample gains
    std::array<double, maxGains> gains{ 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
                                        1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
};

// The "main" engine's smoothing of its seventeen continuous settings. Each slot slews in the
// parameter's normalised domain: proportionally (the remaining distance over 5 ms), but never faster
// than the whole range in 80 ms nor slower than the whole range in 1 s, so large jumps travel at a
// constant rate, the approach decelerates, and the last stretch lands exactly on the target.
//
// Stages are re-tuned only on a global 16-sample grid: while anything moves, the engine's blocks are
// cut into sub-blocks that end on it (runSubBlocks). Main Out and Trim Out are the exception: while they
// move, they are applied per sample from the slot's gain array. A snap request (preset or state load)
// makes every slot jump to its setting and blends the effect linearly over one control step (5 ms).
//
// Threads: snapRequest is the one member other threads touch (requestSnap). bind runs before prepare
// (prepareToPlay); everything else is audio-thread work and never allocates.
class ParameterSmoother
{
public:
    enum Slot
    {
        lbFrequency = 0,
        lmbFrequency,
        hmbFrequency,
        hbFrequency,
        lbGain,
        lmbGain,
        hmbGain,
        hbGain,
        voicing,
        tremorGain,
        mainOut,
        trimOut,
        lsFrequency,
        lsGain,
        hsFrequency,
        hsGain,
        mix,
        numSlots
    };

    static constexpr int gridSize = 16;
    static constexpr int32_t snapRequested = 2;

    using SlotRanges = std::array<juce::NormalisableRange<float>, numSlots>;

    ParameterSmoother();

    //==================================================================================================
    // Tables.

    // The parameter identifier of a slot (empty for an index out of range).
    static const juce::String& slotIdentifier (int slot) noexcept;

    // The host parameters' ranges of the seventeen slots, read from the parameter layout's range table.
    static const SlotRanges& defaultRanges();

    static bool isGainSlot (int slot) noexcept { return slot == mainOut || slot == trimOut; }
    static bool isBandFrequencySlot (int slot) noexcept { return slot >= lbFrequency && slot <= hbFrequency; }
    static bool isBandGainSlot (int slot) noexcept { return slot >= lbGain && slot <= hbGain; }

    // 10^(dB/20), and 0 at or below -100 dB.
    static double gainFromDb (double db) noexcept;

    //==================================================================================================
    // Binding (before prepare; may allocate).

    // Points every slot at its setting in `settings` and copies the ranges. Returns whether all seventeen
    // settings were found; the smoother stays unbound otherwise. `settings` must outlive the binding.
    bool bind (const EngineSettings& settings, const SlotRanges& ranges = defaultRanges());
    void unbind() noexcept;
    bool isBound() const noexcept { return bound; }

    //==================================================================================================
    // Any thread: asks the next block to snap. Succeeds only when no snap is pending (0 -> 2).
    bool requestSnap() noexcept;

    //==================================================================================================
    // Audio thread (and prepare).

    // Control step (5 ms), slew rates, no pending snap, phase 0, and a snap of every slot (when bound).
    void prepare (double sampleRate) noexcept;

    // Every slot takes its setting at once, with nothing to blend.
    void snapAllSlots() noexcept;

    // Start of every bound block, after the dirty flags are consumed: takes a pending snap request and
    // reads every setting into its slot's target.
    void beginBlockSmoothing() noexcept;

    // Cuts `numSamples` into sub-blocks: for each, d is limited to the grid while any slot moves, then by
    // `limit` (int d) -> int (the engine's own ramp limits), the due slots are handed to
    // `apply` (int slot, float value) at grid boundaries, the slots advance, and `process` (int offset,
    // int count) runs the sub-block. A block of zero samples runs nothing.
    template <typename LimitFn, typename ApplyFn, typename ProcessFn>
    void runSubBlocks (int numSamples, LimitFn&& limit, ApplyFn&& apply, ProcessFn&& process);

    // The pieces runSubBlocks is made of, for an engine that runs its own loop.
    bool anySlotMoving() const noexcept;
    bool isMoving (int slot) const noexcept;
    // Something moves, and every slot that moves is a band frequency (a setting only the bands read).
    bool onlyBandFrequenciesMoving() const noexcept;
    int limitToGrid (int samplesLeft) const noexcept;
    template <typename ApplyFn> void applyDueSlots (ApplyFn&& apply);
    void advanceSmoothing (int count) noexcept;

    // The value a stage should run with now: the slewed value, blended during a snap.
    float slotCurrentValue (int slot) const noexcept;

    // The value the chain and drift read: unbound -> the setting itself; gain slots -> the setting read at
    // the block start; others -> the value last applied (or that setting while a re-apply is pending).
    float readSmoothedSetting (int slot, const std::atomic<float>& setting) const noexcept;

    // Records that the stage now runs with `value` (the engine's own applying, e.g. from prepare).
    void markApplied (int slot, float value) noexcept;

    // Has the slot re-applied at the next grid boundary (a dirty flag was consumed).
    void requestReapply (int slot) noexcept;

    //==================================================================================================
    // Per-sample gains of Main Out and Trim Out.

    // True when advanceSmoothing filled the slot's gains for the current sub-block.
    bool gainsValid (int slot) const noexcept;
    double lastGain (int slot) const noexcept;

    // Multiplies each channel's first min(samples, 16) samples by the slot's gains.
    void applyGainArray (juce::AudioBuffer<double>& buffer, int slot) const noexcept;

    // Sample k of each channel (k < n) is multiplied by g0 + k (g1 - g0) / n; g1 itself is where the next
    // sub-block starts. A buffer marked clear is left alone.
    static void applyLinearGainRamp (juce::AudioBuffer<double>& buffer, int numSamples, double g0,
                                     double g1) noexcept;

    //==================================================================================================
    const SmoothedSlot& slot (int index) const noexcept { return slots[(size_t)index]; }

    std::atomic<int32_t> snapRequest{ 0 };
    int32_t controlStep = 1; // samples of a snap blend (5 ms)
    int32_t blockPhase = 0;  // position on the global 16-sample grid

private:
    static bool sameBits (float a, float b) noexcept;
    static bool needsApplying (const SmoothedSlot& s, float value) noexcept;
    float normalise (int slot, float value) const noexcept;
    float denormalise (int slot, double position) const noexcept;
    void advanceGainSlot (int slot, int count) noexcept;

    std::array<SmoothedSlot, numSlots> slots;
    SlotRanges ranges;
    bool bound = false;
};

//======================================================================================================
template <typename ApplyFn> void ParameterSmoother::applyDueSlots (ApplyFn&& apply)
{
    for (int j = 0; j < numSlots; ++j)
    {
        if (isGainSlot (j))
            continue;

        auto& s = slots[(size_t)j];
        // A slot at rest runs with its setting: nothing to hand on once that is applied.
        if (s.current == s.target && s.blendCounter >= controlStep && !needsApplying (s, s.raw))
            continue;
        const auto v = slotCurrentValue (j);
        if (needsApplying (s, v))
        {
            apply (j, v);
            s.applied = v;
        }
    }
}

template <typename LimitFn, typename ApplyFn, typename ProcessFn>
void ParameterSmoother::runSubBlocks (int numSamples, LimitFn&& limit, ApplyFn&& apply, ProcessFn&& process)
{
    int offset = 0;
    while (offset < numSamples)
    {
        const auto left = numSamples - offset;
        const auto moving = anySlotMoving();
        const auto d = limit (moving ? std::min (left, gridSize - blockPhase) : left);
        const auto count = std::min (left, std::max (1, (int)d));

        if (moving && blockPhase == 0)
            applyDueSlots (apply);

        advanceSmoothing (count);
        process (offset, count);
        offset += count;
    }
}
