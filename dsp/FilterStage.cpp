/*
 * Runs one biquad filter stage on up to two channels, with frequency, Q and gain that can glide.
 * The setters move ramps; while a glide runs, processing stops at grid points, copies the ramp
 * values into the live fields and redesigns the filters whose inputs changed. Low-pass, high-pass
 * and peak modes run through two plain sections, prescribed peaks through four biquads, where 0
 * and 1 are the first of left and right and 2 and 3 the optional second pass. Filter state is kept
 * through a redesign, so glides continue without a restart. The static methods run or update two
 * stages at once with the result of running them in turn.
 */
#include "dsp/FilterStage.h"

#include "dsp/GlideTarget.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Coefficient inputs that the formulas cannot take (zero Q, zero or non-finite gain) are kept in a range
// where every mode stays finite and stable.
float safeQ (float q) noexcept
{
    // NaN fails the comparison and lands on the lower limit too, which keeps 1 / Q at 1000 or
    // less.
    return q >= 1.0e-3f ? q : 1.0e-3f;
}

float safeGain (float g) noexcept
{
    // The negated test catches zero, negative values and NaN together. NaN becomes unity gain, the
    // others the floor of 1e-5, whose square root still divides cleanly in makePeak.
    if (!(g >= 1.0e-5f))
        return std::isnan (g) ? 1.0f : 1.0e-5f;
    return g <= 1.0e5f ? g : 1.0e5f;
}
} // namespace

// Starts a linear glide from wherever the ramp stands, so a new target in mid-glide causes no
// jump; the full ramp time begins again. A target that counts as the same is ignored, or repeated
// calls with one value would keep restarting the countdown and the glide would never finish.
void FilterStage::Ramp::setTarget (float newTarget) noexcept
{
    if (isSameGlideTarget (newTarget, target))
        return;

    // Without steps there is nothing to divide by below, so the value is taken at once.
    if (steps <= 0)
    {
        jumpTo (newTarget);
        return;
    }

    target = newTarget;
    countdown = steps;
    step = (target - current) / (float)steps;
}

void FilterStage::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    countdown = 0;
}

void FilterStage::Ramp::advance (int numSamples) noexcept
{
    if (countdown > numSamples)
    {
        // From the steps left, not added up: the value after n samples is the same however the n are cut
        // into calls, so a stage run over several sub-blocks at once glides as one call per sub-block.
        countdown -= numSamples;
        // Example: a glide from 0 to 1 in 100 steps has step 0.01; after 30 samples the countdown
        // is 70 and the value 1 - 70 x 0.01 = 0.3, whether the 30 came in one call or in three.
        current = target - (float)countdown * step;
    }
    else
    {
        // The end is assigned, not computed, so the ramp rests exactly on its target without
        // rounding error.
        current = target;
        countdown = 0;
    }
}

FilterStage::FilterStage (int stageMode)
    : mode (juce::jlimit ((int)lowPass, (int)prescribedPeak, stageMode))
{
    // The ramps must hold the live values before the first updateCoefficients, which copies them
    // back into the live fields when smoothing is on.
    resetRamps();

    // Give the filters their biquad shape now, so that nothing is resized later on the audio thread.
    const juce::dsp::ProcessSpec defaultSpec{ sampleRate, (juce::uint32)blockSize,
                                              (juce::uint32)channelCount };
    for (auto& b : biquads)
        b.prepare (defaultSpec);
    updateCoefficients();
    for (auto& section : sections)
        section.reset();
}

FilterStage::~FilterStage() = default;

// Sets the stage up for a rate and channel count, ends running glides at the live values and
// clears the filter memory. It also forgets that audio has run, so the next cascade change takes
// effect at once.
void FilterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    blockSize = (int)spec.maximumBlockSize;
    channelCount = (int)spec.numChannels;

    const juce::dsp::ProcessSpec stageSpec{ sampleRate, spec.maximumBlockSize, spec.numChannels };
    for (auto& b : biquads)
        b.prepare (stageSpec);

    resetRamps();

    // The stored inputs do not include the sample rate. Without this, a design or a sine and
    // cosine made for the old rate would be taken as current.
    designed[0].valid = designed[1].valid = false;
    peakTrig[0] = peakTrig[1] = PeakTrig{};
    updateCoefficients();
    for (auto& section : sections)
        section.reset();

    samplesToNextUpdate = 0;
    rampActive = false;
    settled = true;
    hasProcessed = false;
    cascadeFollowed = cascade;
    cascadeMix = cascade ? 1.0 : 0.0;
    // A cascade fade in progress is dropped in favour of its end state. The coefficient update
    // above may have marked the second biquads stale as idle, so they are brought up to date here
    // if they are going to run.
    cascadeMixCountdown = 0;
    if (cascade)
        syncSecondBiquads();
}

// Finishes glides at their targets and clears the filter memory while keeping the prepared format.
// Unlike prepare, it leaves hasProcessed alone, so a later cascade change can still fade.
void FilterStage::restart() noexcept
{
    for (auto& r : ramps)
        r.jumpTo (r.target);
    updateCoefficients();

    for (auto& section : sections)
        section.reset();
    for (auto& b : biquads)
        b.reset (0.0);

    samplesToNextUpdate = 0;
    rampActive = false;
    settled = true;
    cascadeFollowed = cascade;
    cascadeMix = cascade ? 1.0 : 0.0;
    cascadeMixCountdown = 0;
    if (cascade)
        syncSecondBiquads();
}

void FilterStage::resetRamps() noexcept
{
    // The ramp length in whole samples; it depends on the rate, so it is worked out again on each
    // prepare.
    const auto steps = (int)std::floor (sampleRate * rampTime);
    // The order frequency, Q, gain is the parameter number 0, 1, 2 that setPair and collectDesigns
    // pass to rampIndex; the three places must agree.
    const float* live[3] = { frequency, q, gain };

    for (int p = 0; p < 3; ++p)
    {
        for (int side = 0; side < 2; ++side)
        {
            auto& r = ramps[rampIndex (p, side)];
            r.steps = steps;
            r.jumpTo (live[p][side]);
        }
    }
}

// Common path of the three setters. With smoothing on, only the ramp targets change here and the
// live fields follow at the next coefficient updates; with it off, the live fields change at once.
void FilterStage::setPair (int parameter, float* live, float left, float right) noexcept
{
    // A right value that is zero, negative or NaN means "same as left": a gain of (2, 0) gives
    // both sides 2.
    if (!(right > 0.0f))
        right = left;

    auto& l = ramps[rampIndex (parameter, 0)];
    auto& r = ramps[rampIndex (parameter, 1)];

    if (smoothing)
    {
        l.setTarget (left);
        r.setTarget (right);
    }
    else
    {
        live[0] = left;
        live[1] = right;
        // Keep the ramps on the live values, so that switching smoothing back on glides from here.
        l.jumpTo (left);
        r.jumpTo (right);
    }

    // During a glide this designs from the ramps' present position, which has not moved yet, so
    // the new target is not heard before the ramps advance.
    updateCoefficients();
}

void FilterStage::setFrequency (float left, float right)
{
    // Zero, negative and NaN become 5 Hz, the same fallback collectDesigns uses. This happens
    // before setPair, so a missing right value inherits the corrected left one.
    if (!(left > 0.0f))
        left = 5.0f;
    setPair (0, frequency, left, right);
}

void FilterStage::setQ (float left, float right)
{
    // Q and gain are stored as given; safeQ and safeGain limit them when a design is made, so the
    // live fields may hold values outside those limits.
    setPair (1, q, left, right);
}

void FilterStage::setGain (float left, float right)
{
    setPair (2, gain, left, right);
}

bool FilterStage::anyRampMoving() const noexcept
{
    for (const auto& r : ramps)
        if (r.countdown > 0)
            return true;
    return false;
}

void FilterStage::updateCoefficients() noexcept
{
    // Three steps in a fixed order: collect what changed, design the first biquads, then let the
    // copies follow. Copying earlier would hand on the previous design. The plain sections are
    // already finished by the first step.
    const auto pending = collectDesigns();
    if (pending.designFirst[0] && pending.designFirst[1])
        PeakingBiquad::updateCoefficientsPair (biquads[0], biquads[1]);
    else
        for (int side = 0; side < 2; ++side)
            if (pending.designFirst[side])
                biquads[side].updateCoefficients();
    followSecondBiquads (pending);
}

void FilterStage::followSecondBiquads (const PendingDesigns& pending) noexcept
{
    // The right side asked for exactly the left side's values. The left design is complete by now,
    // even if it was made in an earlier update.
    if (pending.copyLeft)
    {
        biquads[1].copyDesignFrom (biquads[0]);
        if (pending.secondIdle)
            secondStale[1] = true;
        else
            biquads[3].copyDesignFrom (biquads[0]);
    }
    for (int side = 0; side < 2; ++side)
        if (pending.followSecond[side])
            followSecondBiquad (side, pending.secondIdle);
}

void FilterStage::updateDueTogether (FilterStage& a, FilterStage& b) noexcept
{
    // Exactly what each stage's next range would begin with (the update at its grid point), for two
    // stages whose ramps both keep moving past it, so that neither settles here.
    auto due = [] (const FilterStage& s)
    { return s.smoothing && s.samplesToNextUpdate <= 0 && s.anyRampMoving(); };
    if (!due (a) || !due (b))
        return;

    FilterStage* stages[2] = { &a, &b };
    PendingDesigns pending[2];
    PeakingBiquad* first[4];
    int count = 0;
    for (int k = 0; k < 2; ++k)
    {
        auto& s = *stages[k];
        // The cascade switch comes before collecting, because whether the second biquads count as
        // idle depends on it; process would follow it in the same order.
        s.followCascadeSwitch();
        s.rampActive = true;
        pending[k] = s.collectDesigns();
        for (int side = 0; side < 2; ++side)
            if (pending[k].designFirst[side])
                first[count++] = &s.biquads[side];
    }
    // Pairs may span the two stages. With both sides of a and the left side of b pending, count is
    // 3: a's sides are designed as a pair and b's left alone.
    int i = 0;
    for (; i + 1 < count; i += 2)
        PeakingBiquad::updateCoefficientsPair (*first[i], *first[i + 1]);
    if (i < count)
        first[i]->updateCoefficients();
    for (int k = 0; k < 2; ++k)
    {
        stages[k]->followSecondBiquads (pending[k]);
        // Restarting the count tells the next process call that the update at this grid point is
        // done; otherwise it would be made twice.
        stages[k]->samplesToNextUpdate = updateInterval;
    }
}

// The number of samples both stages can run before either needs new coefficients. The largest int
// means no common limit: one of them is not in a glide, or its update is due right away.
int FilterStage::samplesToNextUpdateOfBoth (const FilterStage& a, const FilterStage& b) noexcept
{
    auto gliding = [] (const FilterStage& s)
    { return s.smoothing && s.rampActive && s.samplesToNextUpdate > 0; };
    if (!gliding (a) || !gliding (b))
        return std::numeric_limits<int>::max();
    return std::min (a.samplesToNextUpdate, b.samplesToNextUpdate);
}

// Brings the live fields up to date and works out which filters need a design. Plain sections
// receive their coefficients here; for prescribed peaks it only writes the inputs and returns
// flags, so that callers can design two biquads at once.
FilterStage::PendingDesigns FilterStage::collectDesigns() noexcept
{
    ++coefficientUpdates;

    if (smoothing)
    {
        for (int side = 0; side < 2; ++side)
        {
            frequency[side] = ramps[rampIndex (0, side)].current;
            q[side] = ramps[rampIndex (1, side)].current;
            gain[side] = ramps[rampIndex (2, side)].current;
        }
    }

    // Keeps the frequency below half the rate: at 44.1 kHz the limit is 20991.6 Hz. The ramps keep
    // the requested value, so a glide above the limit holds here and moves again once it drops
    // below.
    const auto limit = (float)(0.476 * sampleRate);
    for (auto& f : frequency)
        if (f >= limit)
            f = limit;

    // Prescribed peaks: first biquads whose inputs changed are designed by the caller, both sides at
    // once when both changed; their second biquads follow them then.
    PendingDesigns pending;
    auto& designFirst = pending.designFirst;
    auto& followSecond = pending.followSecond;
    // An idle second biquad is brought up to date when it starts running.
    pending.secondIdle = reuseDesigns && !secondBiquadsRun();

    for (int side = 0; side < 2; ++side)
    {
        const auto f = frequency[side] > 0.0f ? frequency[side] : 5.0f;
        const auto qs = safeQ (q[side]);
        const auto g = safeGain (gain[side]);

        // A design is a function of these inputs (and the rate) alone: an unchanged one is kept, and a
        // right side equal to the left one takes the left design instead of computing it again.
        auto& inputs = designed[side];
        if (reuseDesigns && inputs.valid && inputs.f == f && inputs.q == qs && inputs.g == g)
            continue;
        // The left side was handled in the previous pass of this loop, so this compares with its
        // new inputs, not its former ones.
        const bool sameAsLeft = reuseDesigns && side == 1 && designed[0].valid && designed[0].f == f &&
                                designed[0].q == qs && designed[0].g == g;
        inputs = { f, qs, g, true };

        if (mode == prescribedPeak)
        {
            // The second biquad of a side always has the first one's inputs, hence its design.
            auto& first = biquads[side];

            if (sameAsLeft)
            {
                // After the left design: this side takes it (followSecondBiquads).
                pending.copyLeft = true;
                continue;
            }

            const auto bf = juce::jlimit (first.getFrequencyLow(), first.getFrequencyHigh(), (double)f);
            const auto bw = 1.0 / (double)qs;
            const auto bg = (double)g;

            // Different requests can be limited to the same frequency, in which case the biquad
            // already holds the wanted values and the design is skipped.
            if (bf != first.frequency || bw != first.bandwidthFactor || bg != first.gain || !reuseDesigns)
            {
                first.frequency = bf;
                first.bandwidthFactor = bw;
                first.gain = bg;
                designFirst[side] = true;
            }
            followSecond[side] = true;
            continue;
        }

        auto& values = designedValues[side];
        if (sameAsLeft)
        {
            values = designedValues[0];
        }
        else
        {
            using Array = juce::dsp::IIR::ArrayCoefficients<double>;
            const auto fd = (double)f, qd = (double)qs;
            // Any mode other than the two passes is the peak here, as prescribed peaks have left
            // the loop body above. Gain matters to the peak alone.
            values = mode == lowPass    ? Array::makeLowPass (sampleRate, fd, qd)
                     : mode == highPass ? Array::makeHighPass (sampleRate, fd, qd)
                                        : makePeak (side, fd, qd, (double)g);
        }
        sections[side].setCoefficients (values);
    }

    return pending;
}

void FilterStage::followSecondBiquad (int side, bool secondIdle) noexcept
{
    auto& first = biquads[side];
    auto& second = biquads[side + 2];
    if (secondIdle)
    {
        secondStale[side] = true;
    }
    else if (!reuseDesigns)
    {
        second.frequency = first.frequency;
        second.bandwidthFactor = first.bandwidthFactor;
        second.gain = first.gain;
        second.updateCoefficients();
    }
    else if (secondStale[side] || first.frequency != second.frequency ||
             first.bandwidthFactor != second.bandwidthFactor || first.gain != second.gain)
    {
        second.copyDesignFrom (first);
        secondStale[side] = false;
    }
}

std::array<double, 6> FilterStage::makePeak (int side, double f, double Q, double gainFactor) noexcept
{
    // juce::dsp::IIR::ArrayCoefficients::makePeakFilter, operation for operation, with the sine and cosine
    // of the centre (and alpha) kept while only the gain glides.
    auto& t = peakTrig[side];
    if (!(t.frequency == f))
    {
        const auto omega = (2 * juce::MathConstants<double>::pi * juce::jmax (f, 2.0)) / sampleRate;
        t.frequency = f;
        t.sine = std::sin (omega);
        t.cosine = std::cos (omega);
        // Alpha contains the sine, so a new frequency must renew it even at the same Q. No Q from
        // safeQ is negative, so -1 forces the next test.
        t.q = -1.0;
    }
    if (!(t.q == Q))
    {
        t.q = Q;
        t.alpha = t.sine / (Q * 2);
    }
    const auto A = juce::jmax (0.0, std::sqrt (gainFactor));
    const auto c2 = -2 * t.cosine;
    const auto alphaTimesA = t.alpha * A;
    const auto alphaOverA = t.alpha / A;
    return { { 1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA } };
}

// Takes b0, b1, b2, a0, a1, a2 and divides by a0; an a0 of 0 gives zero coefficients instead of a
// division by zero. c1 and c2 are derived here once per design so the sample loop needs fewer
// operations. The states s1 and s2 are untouched, which lets a glide run on.
void FilterStage::Section::setCoefficients (const std::array<double, 6>& values) noexcept
{
    const auto a0 = values[3];
    const auto a0Inverse = a0 != 0.0 ? 1.0 / a0 : 0.0;
    b0 = values[0] * a0Inverse;
    b1 = values[1] * a0Inverse;
    b2 = values[2] * a0Inverse;
    a1 = values[4] * a0Inverse;
    a2 = values[5] * a0Inverse;
    c1 = b1 - a1 * b0;
    c2 = b2 - a2 * b0;
}

namespace
{
// The flush threshold is the single-precision 1e-8 of juce's snapToZero.
inline void snapToZero (double& v) noexcept
{
    // NaN fails both comparisons and becomes 0 as well, so a NaN state does not outlast the range
    // that produced it.
    if (!(v < -(double)1.0e-8f || v > (double)1.0e-8f))
        v = 0.0;
}
} // namespace

void FilterStage::runSections (double* left, double* right, int numSamples) noexcept
{
    // The transposed direct form II with the output substituted into the state updates:
    //   y = b0 x + s1,  s1' = c1 x + s2 - a1 s1,  s2' = c2 x - a2 s1  (c1 = b1 - a1 b0, c2 = b2 - a2 b0),
    // so that each state waits on one product and one sum of the previous sample, not on the output.
    // The sides are independent recursions: one loop lets them overlap.
    auto& l = sections[0];
    auto& r = sections[1];
    if (left != nullptr && right != nullptr)
    {
#if defined(__SSE2__)
        // Both sides in the two lanes of SSE2 registers, each lane with the operations below.
        const auto b0 = _mm_set_pd (r.b0, l.b0), c1 = _mm_set_pd (r.c1, l.c1), c2 = _mm_set_pd (r.c2, l.c2);
        const auto a1 = _mm_set_pd (r.a1, l.a1), a2 = _mm_set_pd (r.a2, l.a2);
        auto v1 = _mm_set_pd (r.s1, l.s1), v2 = _mm_set_pd (r.s2, l.s2);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = _mm_set_pd (right[i], left[i]);
            const auto out = _mm_add_pd (_mm_mul_pd (x, b0), v1);
            // _mm_set_pd takes the high lane first, so the low lane is left and the high lane
            // right.
            _mm_storel_pd (left + i, out);
            _mm_storeh_pd (right + i, out);
            const auto next = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (x, c1), v2), _mm_mul_pd (v1, a1));
            // This needs v1 from before the sample, hence the detour through next; assigning v1
            // first would change the filter.
            v2 = _mm_sub_pd (_mm_mul_pd (x, c2), _mm_mul_pd (v1, a2));
            v1 = next;
        }
        _mm_storel_pd (&l.s1, v1);
        _mm_storeh_pd (&r.s1, v1);
        _mm_storel_pd (&l.s2, v2);
        _mm_storeh_pd (&r.s2, v2);
#else
        auto l1 = l.s1, l2 = l.s2, r1 = r.s1, r2 = r.s2;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = left[i], y = right[i];
            left[i] = (x * l.b0) + l1;
            right[i] = (y * r.b0) + r1;
            const auto nextL = ((x * l.c1) + l2) - (l1 * l.a1);
            const auto nextR = ((y * r.c1) + r2) - (r1 * r.a1);
            // Like nextL, this uses the old l1, so l1 is overwritten last.
            l2 = (x * l.c2) - (l1 * l.a2);
            r2 = (y * r.c2) - (r1 * r.a2);
            l1 = nextL;
            r1 = nextR;
        }
        l.s1 = l1;
        l.s2 = l2;
        r.s1 = r1;
        r.s2 = r2;
#endif
    }
    else
    {
        // With one side missing, the other runs alone and the missing side's state is kept, apart
        // from the flush below.
        for (int side = 0; side < 2; ++side)
        {
            auto* data = side == 0 ? left : right;
            if (data == nullptr)
                continue;
            auto& f = sections[side];
            auto s1 = f.s1, s2 = f.s2;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = data[i];
                data[i] = (x * f.b0) + s1;
                const auto next = ((x * f.c1) + s2) - (s1 * f.a1);
                s2 = (x * f.c2) - (s1 * f.a2);
                s1 = next;
            }
            f.s1 = s1;
            f.s2 = s2;
        }
    }
    for (auto& f : sections)
    {
        snapToZero (f.s1);
        snapToZero (f.s2);
    }
}

void FilterStage::runSectionsTogether (FilterStage& a, FilterStage& b, double* left, double* right,
                                       int numSamples) noexcept
{
#if defined(__SSE2__)
    // a's sections, then b's, on both sides in the lanes of SSE2 registers: per lane the operations of
    // runSections, so that the result is that of running a and then b.
    auto& al = a.sections[0];
    auto& ar = a.sections[1];
    auto& bl = b.sections[0];
    auto& br = b.sections[1];
    const auto ab0 = _mm_set_pd (ar.b0, al.b0), ac1 = _mm_set_pd (ar.c1, al.c1);
    const auto ac2 = _mm_set_pd (ar.c2, al.c2);
    const auto aa1 = _mm_set_pd (ar.a1, al.a1), aa2 = _mm_set_pd (ar.a2, al.a2);
    const auto bb0 = _mm_set_pd (br.b0, bl.b0), bc1 = _mm_set_pd (br.c1, bl.c1);
    const auto bc2 = _mm_set_pd (br.c2, bl.c2);
    const auto ba1 = _mm_set_pd (br.a1, bl.a1), ba2 = _mm_set_pd (br.a2, bl.a2);
    auto av1 = _mm_set_pd (ar.s1, al.s1), av2 = _mm_set_pd (ar.s2, al.s2);
    auto bv1 = _mm_set_pd (br.s1, bl.s1), bv2 = _mm_set_pd (br.s2, bl.s2);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = _mm_set_pd (right[i], left[i]);
        // The output of a goes straight into b within the same sample, so one pass over the buffer
        // does the work of two. Both channel pointers must be valid, and a and b must be different
        // stages, since their states are loaded and stored separately.
        const auto mid = _mm_add_pd (_mm_mul_pd (x, ab0), av1);
        const auto aNext = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (x, ac1), av2), _mm_mul_pd (av1, aa1));
        av2 = _mm_sub_pd (_mm_mul_pd (x, ac2), _mm_mul_pd (av1, aa2));
        av1 = aNext;
        const auto out = _mm_add_pd (_mm_mul_pd (mid, bb0), bv1);
        const auto bNext = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (mid, bc1), bv2), _mm_mul_pd (bv1, ba1));
        bv2 = _mm_sub_pd (_mm_mul_pd (mid, bc2), _mm_mul_pd (bv1, ba2));
        bv1 = bNext;
        _mm_storel_pd (left + i, out);
        _mm_storeh_pd (right + i, out);
    }
    _mm_storel_pd (&al.s1, av1);
    _mm_storeh_pd (&ar.s1, av1);
    _mm_storel_pd (&al.s2, av2);
    _mm_storeh_pd (&ar.s2, av2);
    _mm_storel_pd (&bl.s1, bv1);
    _mm_storeh_pd (&br.s1, bv1);
    _mm_storel_pd (&bl.s2, bv2);
    _mm_storeh_pd (&br.s2, bv2);
    for (auto* f : { &al, &ar, &bl, &br })
    {
        snapToZero (f->s1);
        snapToZero (f->s2);
    }
#else
    a.runSections (left, right, numSamples);
    b.runSections (left, right, numSamples);
#endif
}

// Runs a and then b in place, in one pass where possible. That needs two channels, both stages of
// the same filter family, and a stretch in which neither needs new coefficients after its start.
// Otherwise the stages run one after the other.
void FilterStage::processTogether (FilterStage& a, FilterStage& b, double* const* channels, int numChannels,
                                   int startSample, int numSamples) noexcept
{
    a.followCascadeSwitch();
    b.followCascadeSwitch();

    const auto used = juce::jmin (2, numChannels);
    const bool stereo = channels != nullptr && used > 1 && channels[0] != nullptr && channels[1] != nullptr;
    double* left = stereo ? channels[0] + startSample : nullptr;
    double* right = stereo ? channels[1] + startSample : nullptr;

    // Samples a stage's next range runs on one set of coefficients (after the update due at its start).
    auto span = [] (const FilterStage& s) noexcept
    {
        // A stage that does not glide keeps its coefficients for any length. Example: with 5
        // samples to a's next update and a call of 8, the joint pass is refused and a.process
        // splits the call itself.
        if (!(s.smoothing && (s.rampActive || s.anyRampMoving())))
            return std::numeric_limits<int>::max();
        return s.samplesToNextUpdate <= 0 ? (int)updateInterval : s.samplesToNextUpdate;
    };
    auto pairs = [] (const FilterStage& s) noexcept
    {
        // A cascade fade mixes sample by sample and cannot join the chain. With no fade running, a
        // weight below 1 means the second biquads are off and need no check.
        return s.mode != prescribedPeak ||
               (s.cascadeMixCountdown <= 0 && PeakingBiquad::canRunTogether (s.biquads[0], s.biquads[1]) &&
                (s.cascadeMix < 1.0 || PeakingBiquad::canRunTogether (s.biquads[2], s.biquads[3])));
    };
    const bool together = numSamples > 0 && left != nullptr && right != nullptr &&
                          (a.mode == prescribedPeak) == (b.mode == prescribedPeak) && pairs (a) &&
                          pairs (b) && numSamples <= span (a) && numSamples <= span (b);
    if (!together)
    {
        a.process (channels, numChannels, startSample, numSamples);
        b.process (channels, numChannels, startSample, numSamples);
        return;
    }

    // What processRanges does around its one range.
    bool gridded[2];
    FilterStage* stages[2] = { &a, &b };
    for (int k = 0; k < 2; ++k)
    {
        auto& s = *stages[k];
        if (s.anyRampMoving())
            s.rampActive = true;
        // Noted before the update, which may clear rampActive: this range still has to be counted
        // on the grid afterwards.
        gridded[k] = s.smoothing && s.rampActive;
        if (gridded[k] && s.samplesToNextUpdate <= 0)
        {
            s.updateCoefficients();
            if (!s.anyRampMoving())
                s.rampActive = false;
            s.samplesToNextUpdate = updateInterval;
        }
    }

    if (a.mode != prescribedPeak)
    {
        runSectionsTogether (a, b, left, right, numSamples);
    }
    else
    {
        // Up to four links in the order of the signal: a's first biquad, its second if it runs,
        // then the same for b.
        PeakingBiquad* lefts[4];
        PeakingBiquad* rights[4];
        int count = 0;
        for (auto* s : stages)
        {
            lefts[count] = &s->biquads[0];
            rights[count++] = &s->biquads[1];
            if (s->cascadeMix >= 1.0)
            {
                lefts[count] = &s->biquads[2];
                rights[count++] = &s->biquads[3];
            }
        }
        PeakingBiquad::processChainOfPairs (lefts, rights, count, left, right, numSamples);
    }

    for (int k = 0; k < 2; ++k)
    {
        auto& s = *stages[k];
        s.advanceCascadeMix (numSamples);
        if (gridded[k])
        {
            for (auto& r : s.ramps)
                r.advance (numSamples);
            s.samplesToNextUpdate -= numSamples;
            s.settled = !s.anyRampMoving();
        }
        else
        {
            s.samplesToNextUpdate = 0;
            s.settled = true;
        }
        s.hasProcessed = true;
    }
}

// Filters a stretch with one set of coefficients; the caller makes sure no update falls inside it.
// Channels past the second are left alone, and a null channel is skipped.
void FilterStage::filterRange (double* const* channels, int numChannels, int startSample,
                               int numSamples) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    const auto used = juce::jmin (2, numChannels);
    double* left = used > 0 && channels[0] != nullptr ? channels[0] + startSample : nullptr;
    double* right = used > 1 && channels[1] != nullptr ? channels[1] + startSample : nullptr;

    if (mode != prescribedPeak)
    {
        runSections (left, right, numSamples);
        advanceCascadeMix (numSamples);
        return;
    }

    // The joint path for stereo. Mono, a missing channel or a cascade fade takes the loop below,
    // where the channel number is also the side.
    if (left != nullptr && right != nullptr && cascadeMixCountdown <= 0 &&
        PeakingBiquad::canRunTogether (biquads[0], biquads[1]))
    {
        if (cascadeMix >= 1.0)
            PeakingBiquad::processCascadedPair (biquads[0], biquads[2], biquads[1], biquads[3], left, right,
                                                numSamples);
        else
            PeakingBiquad::processPair (biquads[0], biquads[1], left, right, numSamples);
        advanceCascadeMix (numSamples);
        return;
    }

    for (int ch = 0; ch < used; ++ch)
    {
        auto* data = ch == 0 ? left : right;
        if (data == nullptr)
            continue;

        biquads[ch].processSamples (0, data, numSamples);
        if (cascadeMixCountdown > 0)
        {
            runCascadeFading (ch, data, numSamples);
        }
        else if (cascadeMix >= 1.0)
        {
            juce::dsp::AudioBlock<double> block (&data, 1, (size_t)numSamples);
            biquads[ch + 2].processBlock (juce::dsp::ProcessContextReplacing<double> (block));
        }
    }

    advanceCascadeMix (numSamples);
}

void FilterStage::runCascadeFading (int side, double* data, int numSamples) noexcept
{
    // The second biquad's output is mixed with its input (the first biquad's output) by a weight that
    // moves linearly to 0 or 1, so switching the fourth order on or off while audio runs does not click.
    auto& second = biquads[side + 2];
    const auto target = cascadeFollowed ? 1.0 : 0.0;
    // A local copy, because both sides must fade from the same point; advanceCascadeMix moves the
    // member once after both have run.
    auto countdown = cascadeMixCountdown;

    for (int i = 0; i < numSamples; ++i)
    {
        if (countdown > 0)
            --countdown;
        // A fade-in over 4 samples has step 0.25, and the countdown 3, 2, 1, 0 gives weights 0.25,
        // 0.5, 0.75 and 1. Once the countdown is 0 the weight stays on the target for the rest of
        // the range.
        const auto mix = target - (double)countdown * cascadeMixStep;
        const auto x = data[i];
        data[i] = x + mix * (second.processSample (0, x) - x);
    }
    second.flushState();
}

void FilterStage::advanceCascadeMix (int numSamples) noexcept
{
    if (cascadeMixCountdown <= 0)
        return;
    cascadeMixCountdown = std::max (0, cascadeMixCountdown - numSamples);
    const auto target = cascadeFollowed ? 1.0 : 0.0;
    // Same formula as in runCascadeFading, so the stored weight is the one last heard, and a
    // switch in mid-fade can turn back from it.
    cascadeMix = cascadeMixCountdown > 0 ? target - (double)cascadeMixCountdown * cascadeMixStep : target;
}

void FilterStage::syncSecondBiquads() noexcept
{
    for (int side = 0; side < 2; ++side)
    {
        if (secondStale[side])
        {
            biquads[side + 2].copyDesignFrom (biquads[side]);
            secondStale[side] = false;
        }
    }
}

// Notices that the owner changed cascade since the last call. It runs at the start of processing,
// so the change takes effect between calls and not inside a range.
void FilterStage::followCascadeSwitch() noexcept
{
    if (mode != prescribedPeak || cascade == cascadeFollowed)
        return;

    cascadeFollowed = cascade;
    if (cascade)
        syncSecondBiquads();
    const auto target = cascade ? 1.0 : 0.0;
    // Read before the weight and countdown change below. A second biquad that is still fading out
    // has live state, which must not be cleared when the fade turns round.
    const auto secondIdle = cascadeMix <= 0.0 && cascadeMixCountdown <= 0;
    if (cascade && secondIdle)
    {
        // The second biquad has not run since it was switched off: its state is stale.
        biquads[2].reset (0.0);
        biquads[3].reset (0.0);
    }

    const auto steps = ramps[0].steps;
    if (!hasProcessed || !smoothing || steps <= 0)
    {
        // Nothing has run yet, or nothing glides: switch at once.
        cascadeMix = target;
        cascadeMixCountdown = 0;
        return;
    }

    // The fade starts from the present weight. Switching off at 0.5 with 4 steps gives step -0.125
    // and a first weight of 0 - 3 x -0.125 = 0.375, with no jump.
    cascadeMixCountdown = steps;
    cascadeMixStep = (target - cascadeMix) / (double)steps;
}

void FilterStage::process (double* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    followCascadeSwitch();
    processRanges (channels, numChannels, startSample, numSamples);
    if (numSamples > 0)
        hasProcessed = true;
}

// Cuts the call at the grid points of a glide. The count to the next update carries over between
// calls, so the spacing of updates does not depend on how the audio is divided into blocks.
void FilterStage::processRanges (double* const* channels, int numChannels, int startSample,
                                 int numSamples) noexcept
{
    if (anyRampMoving())
        rampActive = true;

    if (!smoothing || !rampActive)
    {
        filterRange (channels, numChannels, startSample, numSamples);
        // The next glide then starts with an update on its first sample.
        samplesToNextUpdate = 0;
        settled = true;
        return;
    }

    int done = 0;
    while (done < numSamples)
    {
        if (samplesToNextUpdate <= 0)
        {
            updateCoefficients();
            // Ramps can land between grid points, so rampActive outlives them until an update has
            // picked up their final values. Clearing it as soon as the countdowns reach 0 would
            // leave the filters short of the target.
            if (!anyRampMoving())
                rampActive = false;
            samplesToNextUpdate = updateInterval;
        }

        // With 10 samples to the next update and a call of 25, the first piece is 10 samples; the
        // rest follows after new coefficients, cut again if it is longer than the interval.
        const auto piece = juce::jmin (numSamples - done, samplesToNextUpdate);
        filterRange (channels, numChannels, startSample + done, piece);
        for (auto& r : ramps)
            r.advance (piece);
        samplesToNextUpdate -= piece;
        done += piece;
    }

    settled = !anyRampMoving();
}

void FilterStage::process (juce::AudioBuffer<double>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples());
}
