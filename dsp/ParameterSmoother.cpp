/*
 * Moves each bound setting toward its latest value sample by sample, so that a stage is fed small
 * changes instead of jumps. bind connects slots to the engine's atomics, prepare derives the rates
 * and puts every slot at rest, and beginBlockSmoothing then reads the atomics once per block into
 * raw and target. Within the block, advanceSmoothing moves the slots while slotCurrentValue turns
 * a position back into a plain value for applyDueSlots. The two gain slots bypass that hand-over
 * and produce linear gains per sample. The slots are plain shared state without locks, so only the
 * snap request may come from another thread.
 */
#include "dsp/ParameterSmoother.h"

#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Indexed by slot number, so the order must match the Slot enum; a swapped entry would bind a slot
// to another slot's setting and range.
const juce::String* const slotIds[ParameterSmoother::numSlots] = {
    &ids::lbFreq,  &ids::lmbFreq, &ids::hmbFreq, &ids::hbFreq,     &ids::lbGain,  &ids::lmbGain,
    &ids::hmbGain, &ids::hbGain,  &ids::voicing, &ids::tremorGain, &ids::mainOut, &ids::trimOut,
    &ids::lsFreq,  &ids::lsGain,  &ids::hsFreq,  &ids::hsGain,     &ids::mix,
};

void slewStep (SmoothedSlot& s) noexcept
{
    const auto delta = s.target - s.current;
    const auto distance = std::abs (delta);
    // The proportional part governs only between distances 0.005 and 0.0625 of the range, at any
    // sample rate. At 48 kHz rate is 1/240 and the limits are 1/3840 and 1/48000: a distance of
    // 0.5 is cut to 1/3840, and one of 0.001 is raised to 1/48000.
    const auto step = std::max (std::min (distance * s.rate, s.maximumStep), s.minimumStep);
    // Assigning the target avoids overshoot and makes the two exactly equal, which the equality
    // tests elsewhere rely on to see that a slot has arrived.
    if (distance <= step)
        s.current = s.target;
    else
        s.current += delta > 0.0 ? step : -step;
}

// A slot rests only when the slew has landed and any snap blend has run its full length; after a
// snap the position is already on target while the blend still runs.
bool atRest (const SmoothedSlot& s, int32_t controlStep) noexcept
{
    return s.current == s.target && s.blendCounter >= controlStep;
}
} // namespace

ParameterSmoother::ParameterSmoother() = default;

const juce::String& ParameterSmoother::slotIdentifier (int slot) noexcept
{
    static const juce::String none;
    return juce::isPositiveAndBelow (slot, (int)numSlots) ? *slotIds[slot] : none;
}

const ParameterSmoother::SlotRanges& ParameterSmoother::defaultRanges()
{
    // The parameter layout's own range table, with the limits the engine holds.
    static const SlotRanges table = []
    {
        SlotRanges r;
        for (int j = 0; j < numSlots; ++j)
        {
            const auto range = floatParameterRange (*slotIds[j], engineParameterLimits());
            jassert (range.has_value());
            if (range.has_value())
                r[(size_t)j] = makeSnappingRange (*range);
        }
        return r;
    }();
    return table;
}

double ParameterSmoother::gainFromDb (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

bool ParameterSmoother::sameBits (float a, float b) noexcept
{
    // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, which is why needsApplying
    // tests for NaN separately.
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}

bool ParameterSmoother::needsApplying (const SmoothedSlot& s, float value) noexcept
{
    return std::isnan (s.applied) || !sameBits (s.applied, value);
}

float ParameterSmoother::normalise (int slot, float value) const noexcept
{
    // Clamped first: the conversion would clamp its result anyway, but asserts on values out of range.
    const auto& range = ranges[(size_t)slot];
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, value));
}

float ParameterSmoother::denormalise (int slot, double position) const noexcept
{
    return ranges[(size_t)slot].convertFrom0to1 ((float)juce::jlimit (0.0, 1.0, position));
}

//======================================================================================================
bool ParameterSmoother::bind (const EngineSettings& settings, const SlotRanges& newRanges)
{
    unbind();

    // Collected locally first, so a missing setting leaves every source null and the old ranges in
    // place instead of a half-bound smoother.
    std::array<const std::atomic<float>*, numSlots> sources{};
    for (int j = 0; j < numSlots; ++j)
    {
        sources[(size_t)j] = settings.findValue (*slotIds[j]);
        if (sources[(size_t)j] == nullptr)
            return false;
    }

    ranges = newRanges;
    for (int j = 0; j < numSlots; ++j)
        slots[(size_t)j].source = sources[(size_t)j];
    bound = true;
    return true;
}

void ParameterSmoother::unbind() noexcept
{
    bound = false;
    for (auto& s : slots)
        s.source = nullptr;
}

bool ParameterSmoother::requestSnap() noexcept
{
    auto expected = 0;
    return snapRequest.compare_exchange_strong (expected, snapRequested, std::memory_order_acq_rel);
}

//======================================================================================================
void ParameterSmoother::prepare (double sampleRate) noexcept
{
    // A zero, negative or NaN rate falls back to 44100, keeping the divisions below finite.
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const auto step = std::floor (0.005 * rate);
    // The bounds keep the cast within int32 and the blend at least one sample long, as it is used
    // as a divisor. 44100 Hz gives 220.5, floored to 220.
    controlStep = step >= 1.0 && step < 1.0e9 ? (int32_t)step : 1;

    for (auto& s : slots)
    {
        s.rate = 1.0 / (0.005 * rate);
        s.maximumStep = 1.0 / (0.08 * rate);
        s.minimumStep = 1.0 / rate;
        s.gainsValid = false;
    }

    snapRequest.store (0, std::memory_order_release);
    blockPhase = 0;
    // Must follow the controlStep calculation, because a slot is marked as done blending by
    // setting its counter to controlStep.
    snapAllSlots();
}

void ParameterSmoother::snapAllSlots() noexcept
{
    if (!bound)
        return;

    for (int j = 0; j < numSlots; ++j)
    {
        auto& s = slots[(size_t)j];
        const auto value = s.source->load (std::memory_order_relaxed);
        if (std::isfinite (value))
            s.raw = value;
        s.current = s.target = normalise (j, s.raw);
        // Counts the setting as already applied, so applyDueSlots hands nothing on until the
        // setting changes or a re-apply is requested.
        s.applied = s.raw;
        s.blendCounter = controlStep;
        s.lastGain = gainFromDb (s.raw);
    }
}

void ParameterSmoother::beginBlockSmoothing() noexcept
{
    // Taken before the bound check, so a request that arrives while unbound is consumed too and
    // does not fire after a later bind.
    const auto request = snapRequest.exchange (0, std::memory_order_acq_rel);
    if (!bound)
        return;

    for (int j = 0; j < numSlots; ++j)
    {
        auto& s = slots[(size_t)j];
        // Captured before raw and target change, since slotCurrentValue depends on both. A snap
        // that interrupts a slew or an earlier blend therefore starts from what is in effect.
        const auto inEffect =
            isGainSlot (j) ? s.lastGain : (double)(std::isnan (s.applied) ? slotCurrentValue (j) : s.applied);

        // A non-finite setting would keep the slot moving for ever; the slot holds its last value instead.
        const auto value = s.source->load (std::memory_order_relaxed);
        if (std::isfinite (value))
            s.raw = value;
        s.target = normalise (j, s.raw);

        if (request == snapRequested)
        {
            s.current = s.target;
            s.blendCounter = 0;
            s.blendStart = inEffect;
        }

        // advanceSmoothing skips resting slots, so the gain is refreshed here. This matters when
        // raw changes but its clamped position does not.
        if (isGainSlot (j) && atRest (s, controlStep))
            s.lastGain = gainFromDb (s.raw);
    }
}

bool ParameterSmoother::isMoving (int slot) const noexcept
{
    if (!bound || !juce::isPositiveAndBelow (slot, (int)numSlots))
        return false;

    const auto& s = slots[(size_t)slot];
    if (!atRest (s, controlStep))
        return true;
    // A slot that has landed still counts as moving until its final value is applied; otherwise
    // runSubBlocks would stop calling applyDueSlots and the stage would keep the previous value.
    return !isGainSlot (slot) && needsApplying (s, s.raw);
}

bool ParameterSmoother::anySlotMoving() const noexcept
{
    for (int j = 0; j < numSlots; ++j)
        if (isMoving (j))
            return true;
    return false;
}

bool ParameterSmoother::onlyBandFrequenciesMoving() const noexcept
{
    auto any = false;
    for (int j = 0; j < numSlots; ++j)
        if (isMoving (j))
        {
            if (!isBandFrequencySlot (j))
                return false;
            any = true;
        }
    return any;
}

int ParameterSmoother::limitToGrid (int samplesLeft) const noexcept
{
    // With blockPhase at 10, at most 6 samples are allowed. The phase stays below 16, so the grid
    // limit is at least 1.
    return anySlotMoving() ? std::min (samplesLeft, gridSize - blockPhase) : samplesLeft;
}

void ParameterSmoother::advanceSmoothing (int count) noexcept
{
    count = std::max (0, count);

    for (int j = 0; j < numSlots; ++j)
    {
        auto& s = slots[(size_t)j];
        s.gainsValid = false;
        if (!bound || atRest (s, controlStep))
            continue;

        if (isGainSlot (j))
        {
            advanceGainSlot (j, count);
            continue;
        }

        for (int i = 0; i < count && s.current != s.target; ++i)
            slewStep (s);
        // Summed in 64 bits so a large count cannot overflow before the limit applies.
        s.blendCounter = (int32_t)std::min ((std::int64_t)s.blendCounter + count, (std::int64_t)controlStep);
    }

    // Advances even when nothing moves or the smoother is unbound, keeping the grid continuous
    // across blocks: phase 5 plus 100 samples gives 9.
    blockPhase = (int32_t)((blockPhase + (std::int64_t)count) % gridSize);
}

void ParameterSmoother::advanceGainSlot (int slot, int count) noexcept
{
    auto& s = slots[(size_t)slot];
    s.gainsValid = true;
    jassert (count <= SmoothedSlot::maxGains); // sub-blocks with moving gains end on the grid

    // Computed from raw, not from the position, so the landing sample gets the exact gain of the
    // setting without a round trip through the range.
    const auto restingGain = gainFromDb (s.raw);
    for (int i = 0; i < count; ++i)
    {
        auto e = restingGain;
        if (s.current != s.target)
            slewStep (s);
        if (s.current != s.target)
            e = gainFromDb (denormalise (slot, s.current));

        if (s.blendCounter < controlStep)
        {
            // Counted before use, so with a controlStep of 240 the first sample is already 1/240
            // of the way, and the 240th takes e unblended.
            ++s.blendCounter;
            if (s.blendCounter < controlStep)
                e = s.blendStart + (e - s.blendStart) * (double)s.blendCounter / (double)controlStep;
        }

        if (i < SmoothedSlot::maxGains)
            s.gains[(size_t)i] = e;
        s.lastGain = e;
    }
}

//======================================================================================================
float ParameterSmoother::slotCurrentValue (int slot) const noexcept
{
    if (!juce::isPositiveAndBelow (slot, (int)numSlots))
        return 0.0f;

    const auto& s = slots[(size_t)slot];
    // At the target, raw is returned as it stands; a converted position could differ in its last
    // bits and keep needsApplying true.
    auto v = s.current != s.target ? (double)denormalise (slot, s.current) : (double)s.raw;

    // The gain slots blend linear gains (advanceSmoothing), not their decibel values.
    if (s.blendCounter < controlStep && !isGainSlot (slot))
        v = s.blendStart + (v - s.blendStart) * (double)s.blendCounter / (double)controlStep;
    return (float)v;
}

float ParameterSmoother::readSmoothedSetting (int slot, const std::atomic<float>& setting) const noexcept
{
    if (!bound || !juce::isPositiveAndBelow (slot, (int)numSlots))
        return setting.load (std::memory_order_relaxed);

    const auto& s = slots[(size_t)slot];
    // applyDueSlots skips gain slots, so their applied value does not follow the setting and raw
    // is returned instead.
    if (isGainSlot (slot) || std::isnan (s.applied))
        return s.raw;
    return s.applied;
}

void ParameterSmoother::markApplied (int slot, float value) noexcept
{
    if (juce::isPositiveAndBelow (slot, (int)numSlots))
        slots[(size_t)slot].applied = value;
}

void ParameterSmoother::requestReapply (int slot) noexcept
{
    markApplied (slot, std::numeric_limits<float>::quiet_NaN());
}

//======================================================================================================
bool ParameterSmoother::gainsValid (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, (int)numSlots) && slots[(size_t)slot].gainsValid;
}

double ParameterSmoother::lastGain (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, (int)numSlots) ? slots[(size_t)slot].lastGain : 1.0;
}

void ParameterSmoother::applyGainArray (juce::AudioBuffer<double>& buffer, int slot) const noexcept
{
    if (!juce::isPositiveAndBelow (slot, (int)numSlots))
        return;

    const auto& gains = slots[(size_t)slot].gains;
    // Only the entries written by the latest advance are current, so check gainsValid first and
    // pass a buffer no longer than that sub-block.
    const auto n = std::min (buffer.getNumSamples(), SmoothedSlot::maxGains);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            x[k] *= gains[(size_t)k];
    }
}

void ParameterSmoother::applyLinearGainRamp (juce::AudioBuffer<double>& buffer, int numSamples, double g0,
                                             double g1) noexcept
{
    const auto n = std::min (numSamples, buffer.getNumSamples());
    if (n <= 0 || buffer.hasBeenCleared() || (g0 == 1.0 && g1 == 1.0))
        return;

    // Dividing by n leaves g1 for the next sub-block: from 0 to 1 over 4 samples gives 0, 0.25,
    // 0.5, 0.75.
    const auto slope = (g1 - g0) / (double)n;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            x[k] *= g0 + (double)k * slope;
    }
}
