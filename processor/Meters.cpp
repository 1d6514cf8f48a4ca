/*
 * Turns audio chunks into twelve falling meter values and feeds the analyser with a mono mix.
 * measure computes levels on the audio thread and publish merges them into one atomic word per
 * meter. timerTick empties those words, applies the hold and fall rules to the ramps and stores
 * the results for getMeterDb. A new rate only raises a flag, so that the ramps are rebuilt by the
 * tick that owns them.
 */
#include "processor/Meters.h"

#include "platform/Clock.h"
#include "processor/AnalyserFifo.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Both halves a NaN pattern; measured levels are always finite.
constexpr uint64_t nothingPublished = ~uint64_t{ 0 };

// The bits are copied unchanged, largest in the high half and latest in the low: -6 and -20 give
// 0xC0C00000C1A00000.
uint64_t packLevels (float largest, float latest) noexcept
{
    uint32_t a = 0, b = 0;
    std::memcpy (&a, &largest, sizeof (a));
    std::memcpy (&b, &latest, sizeof (b));
    return ((uint64_t)a << 32) | (uint64_t)b;
}

// Callers test for nothingPublished first, as unpacking that word would give NaN.
float largestOf (uint64_t packed) noexcept
{
    const auto bits = (uint32_t)(packed >> 32);
    float f = 0.0f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

float latestOf (uint64_t packed) noexcept
{
    const auto bits = (uint32_t)(packed & 0xffffffffu);
    float f = 0.0f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

// Single-precision 0.4 widened to double: the fast meters' fall time in seconds.
const double fastFallSeconds = (double)0.4f;
} // namespace

Meters::Meters()
{
    // Before C++20 a default-constructed std::atomic has no usable value, so both arrays are
    // filled before anything reads them.
    for (auto& p : published)
        p.store (nothingPublished, std::memory_order_relaxed);
    for (auto& c : currentDb)
        c.store (0.0, std::memory_order_relaxed);

    // Lengths are twice the real fall time, because each 50 ms tick skips 0.1 s of steps. At 44100
    // Hz, 2.0 s is 88200 steps; at 4410 per tick that takes 20 ticks, or 1 s.
    for (int i = 0; i < numMeters; ++i)
    {
        auto& r = ramps[(size_t)i];
        if (i < 4)
        {
            r.rule = Rule::peakHold;
            r.lengthSeconds = 2.0;
        }
        else if (i < 8)
        {
            r.rule = Rule::peakHold;
            r.lengthSeconds = 4.0;
        }
        else
        {
            r.rule = Rule::fast;
            r.lengthSeconds = fastFallSeconds;
        }
        // Even meters belong to side 0 and odd ones to side 1, so input and output meters of the
        // same channel share one hold.
        r.side = i % 2;
    }

    resetMeters();
}

//======================================================================================================
float Meters::levelDb (double measure) noexcept
{
    // Written as a negation so that NaN, which fails every ordering comparison, also lands here.
    // Of the other values, 0.5 gives about -6.02 dB, and 0.000001 would give -120 but is raised to
    // -100.
    if (!(measure > 0.0))
        return silenceDb;

    // An overflowing (infinite) measure reads as the largest float, so the ramps stay finite.
    const auto db = juce::jmax (20.0 * std::log10 (measure), (double)silenceDb);
    if (!(db < (double)std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::max();
    return (float)db;
}

void Meters::measureInput (const juce::AudioBuffer<double>& chunk, int mainBusChannels,
                           int totalInputChannels) noexcept
{
    // The last three arguments are the channel 0 meters of each group; measure adds the channel
    // number. For the output's 2, 6 and 10, channel 1 therefore lands on 3, 7 and 11.
    measure (chunk, mainBusChannels, totalInputChannels, 0, 4, 8);
}

void Meters::measureOutput (const juce::AudioBuffer<double>& chunk, int mainBusChannels,
                            int totalInputChannels) noexcept
{
    measure (chunk, mainBusChannels, totalInputChannels, 2, 6, 10);
}

void Meters::measure (const juce::AudioBuffer<double>& chunk, int mainBusChannels, int totalInputChannels,
                      int rmsHoldMeter, int peakHoldMeter, int fastMeter) noexcept
{
    const auto n = chunk.getNumSamples();
    if (n <= 0)
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        // Side 0 needs channel 0 among the inputs; side 1 more than one main-bus channel for the
        // peak-hold meters and exactly two for the fast one.
        const bool inBuffer = ch < chunk.getNumChannels();
        const bool holdPresent = inBuffer && (ch == 0 ? totalInputChannels > 0 : mainBusChannels > 1);
        const bool fastPresent = inBuffer && (ch == 0 ? totalInputChannels > 0 : mainBusChannels == 2);

        float rmsDb = silenceDb;
        if (holdPresent || fastPresent)
            rmsDb = levelDb (chunk.getRMSLevel (ch, 0, n));

        if (holdPresent)
        {
            const auto range = chunk.findMinMax (ch, 0, n);
            // The peak may lie on either side of zero: a minimum of -0.8 and a maximum of 0.5 give
            // 0.8, about -1.9 dB.
            const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
            publish (rmsHoldMeter + ch, rmsDb);
            publish (peakHoldMeter + ch, levelDb (peak));
        }
        else if (ch == 0)
        {
            // The floor never counts as a rise, so it starts no hold, yet it gives timerTick a
            // level to act on; a meter with nothing published is skipped there and could not begin
            // its fall.
            publish (rmsHoldMeter, meterFloorDb);
            publish (peakHoldMeter, meterFloorDb);
        }
        // A missing second channel leaves its peak-hold meters alone.

        publish (fastMeter + ch, fastPresent ? rmsDb : silenceDb);
    }
}

void Meters::publish (int meter, float level) noexcept
{
    auto& slot = published[(size_t)meter];
    auto old = slot.load (std::memory_order_relaxed);

    // Repeats when timerTick empties the slot in between or the weak exchange fails without cause;
    // a failure reloads old, so the merge starts from the present content. Chunks of -12, -6 and
    // -20 within one tick leave -6 as largest and -20 as latest.
    for (;;)
    {
        const auto largest = old == nothingPublished ? level : juce::jmax (largestOf (old), level);
        if (slot.compare_exchange_weak (old, packLevels (largest, level), std::memory_order_release,
                                        std::memory_order_relaxed))
            return;
    }
}

//======================================================================================================
void Meters::setMeterRate (double sampleRate) noexcept
{
    // An unusable rate keeps the former one, but the reset is still requested.
    if (sampleRate > 0.0)
        meterRate.store (sampleRate, std::memory_order_relaxed);
    // Stored after the rate with release order; the acquiring exchange in timerTick then
    // guarantees that the reset sees the new rate.
    resetPending.store (1, std::memory_order_release);
}

void Meters::resetMeters() noexcept
{
    const auto rate = meterRate.load (std::memory_order_relaxed);

    for (auto& r : ramps)
    {
        // reset sets how many steps later falls take; the next call puts the ramp at rest on the
        // floor.
        r.value.reset ((int)std::floor (r.lengthSeconds * rate));
        r.value.setCurrentAndTargetValue ((double)meterFloorDb);
    }

    // Levels measured before the reset belong to the old ramps.
    discardPublished();
    publishCurrentValues();
}

void Meters::discardPublished() noexcept
{
    for (auto& p : published)
        p.store (nothingPublished, std::memory_order_relaxed);
}

void Meters::timerTick() noexcept
{
    // Comes before the levels are taken, since a reset throws away what has been published so far.
    if (resetPending.exchange (0, std::memory_order_acq_rel) != 0)
        resetMeters();

    const auto now = platform::millisecondCounter();

    // A hold ends holdTimeMs after the tick that saw the side's last rise.
    for (size_t s = 0; s < 2; ++s)
    {
        // Unsigned subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x00000300 it gives
        // 1024 ms, which ends the hold.
        if (holdRunning[s] && (uint32_t)(now - holdStartMs[s]) >= holdTimeMs)
        {
            holdRunning[s] = false;
            holdReleased[s] = true;
        }
    }

    std::array<uint64_t, numMeters> levels{};
    // Reading and emptying in one step loses no chunk that arrives meanwhile, and the local copy
    // gives both passes below the same levels.
    for (size_t i = 0; i < (size_t)numMeters; ++i)
        levels[i] = published[i].exchange (nothingPublished, std::memory_order_acquire);

    // A rise of any peak-hold meter restarts its side's hold before any meter of that side may fall.
    for (size_t i = 0; i < (size_t)numMeters; ++i)
    {
        auto& r = ramps[i];
        if (r.rule != Rule::peakHold || levels[i] == nothingPublished)
            continue;

        if ((double)largestOf (levels[i]) > r.value.getCurrentValue())
        {
            // Also withdraws a release granted earlier in this same tick.
            holdReleased[(size_t)r.side] = false;
            holdRequested[(size_t)r.side] = true;
        }
    }

    for (size_t i = 0; i < (size_t)numMeters; ++i)
    {
        if (levels[i] == nothingPublished)
            continue;

        auto& r = ramps[i];
        const auto largest = (double)largestOf (levels[i]);

        // Once released, the floor is set as target on each tick with a level; SmoothedValue
        // ignores a target equal to its present one, so this does not restart the fall.
        if (r.rule == Rule::peakHold)
        {
            if (largest > r.value.getCurrentValue())
                r.value.setCurrentAndTargetValue (largest);
            else if (holdReleased[(size_t)r.side])
                r.value.setTargetValue ((double)meterFloorDb);
        }
        else
        {
            // Rises are instant; a lower level restarts the fall towards it from the current value.
            if (largest >= r.value.getCurrentValue())
                r.value.setCurrentAndTargetValue (largest);

            // Showing the largest first keeps a short peak visible. From -30, with -6 as largest
            // and -20 as latest, the meter jumps to -6 and heads for -20; at 44100 Hz the skip
            // below covers a quarter of the way, to -9.5.
            const auto latest = (double)latestOf (levels[i]);
            if (r.value.getCurrentValue() > latest)
                r.value.setTargetValue (latest);
            else
                r.value.setCurrentAndTargetValue (latest);
        }
    }

    // Each 50 ms tick moves the ramps by a tenth of a second of samples.
    const auto skipSamples = (int)((float)meterRate.load (std::memory_order_relaxed) * 0.1f);
    for (auto& r : ramps)
        r.value.skip (skipSamples);

    for (size_t s = 0; s < 2; ++s)
    {
        // Every rise restarts the full time: rises at 0 and 600 ms put the release at the first
        // tick from 1600 ms on.
        if (holdRequested[s])
        {
            holdRequested[s] = false;
            holdRunning[s] = true;
            holdStartMs[s] = now;
        }
    }

    publishCurrentValues();
}

void Meters::publishCurrentValues() noexcept
{
    for (size_t i = 0; i < (size_t)numMeters; ++i)
        currentDb[i].store (ramps[i].value.getCurrentValue(), std::memory_order_relaxed);
}

double Meters::getMeterDb (int index) const noexcept
{
    if (!juce::isPositiveAndBelow (index, numMeters))
        return (double)meterFloorDb;
    return currentDb[(size_t)index].load (std::memory_order_relaxed);
}

//======================================================================================================
void mixDownToMono (const juce::AudioBuffer<double>& source, juce::AudioBuffer<float>& destination) noexcept
{
    const auto n = source.getNumSamples();
    // Old content is not cleared here, so each path below has to write all n samples.
    destination.setSize (1, n, false, false, true);
    auto* out = destination.getWritePointer (0);

    if (source.getNumChannels() < 1)
    {
        juce::FloatVectorOperations::clear (out, n);
        return;
    }

    const auto* left = source.getReadPointer (0);
    if (source.getNumChannels() < 2)
    {
        for (int i = 0; i < n; ++i)
            out[i] = (float)left[i];
        return;
    }

    // Halving the sum keeps two equal channels at their own level; 0.8 and 0.4 give 0.6.
    const auto* right = source.getReadPointer (1);
    for (int i = 0; i < n; ++i)
        out[i] = (float)((left[i] + right[i]) * 0.5);
}

void feedAnalyser (const juce::AudioBuffer<double>& chunk, juce::AudioBuffer<float>& monoScratch,
                   AnalyserFifo& fifo, bool silent) noexcept
{
    // Mixing first gives the scratch the chunk's length, so silence also sends the full number of
    // samples and the analyser's frames keep coming.
    mixDownToMono (chunk, monoScratch);
    if (silent)
        monoScratch.clear();
    fifo.push (monoScratch);
}
