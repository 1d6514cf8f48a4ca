#include "dsp/FilterStage.h"

#include "dsp/GlideTarget.h"

#include <cmath>
#include <limits>

namespace
{
// Coefficient inputs that the formulas cannot take (zero Q, zero or non-finite gain) are kept in a range
// where every mode stays finite and stable.
float safeQ (float q) noexcept
{
    return q >= 1.0e-3f ? q : 1.0e-3f;
}

float safeGain (float g) noexcept
{
    if (!(g >= 1.0e-5f))
        return std::isnan (g) ? 1.0f : 1.0e-5f;
    return g <= 1.0e5f ? g : 1.0e5f;
}
} // namespace

void FilterStage::Ramp::setTarget (float newTarget) noexcept
{
    if (isSameGlideTarget (newTarget, target))
        return;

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
        current += (float)numSamples * step;
        countdown -= numSamples;
    }
    else
    {
        current = target;
        countdown = 0;
    }
}

FilterStage::FilterStage (int stageMode)
    : mode (juce::jlimit ((int)lowPass, (int)prescribedPeak, stageMode))
{
    resetRamps();

    // Give the filters their biquad shape now, so that nothing is resized later on the audio thread.
    const juce::dsp::ProcessSpec defaultSpec{ sampleRate, (juce::uint32)blockSize,
                                              (juce::uint32)channelCount };
    for (auto& b : biquads)
        b.prepare (defaultSpec);
    updateCoefficients();
    leftFilter.reset();
    rightFilter.reset();
}

FilterStage::~FilterStage() = default;

void FilterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    blockSize = (int)spec.maximumBlockSize;
    channelCount = (int)spec.numChannels;

    const juce::dsp::ProcessSpec stageSpec{ sampleRate, spec.maximumBlockSize, spec.numChannels };
    for (auto& b : biquads)
        b.prepare (stageSpec);

    resetRamps();

    const juce::dsp::ProcessSpec monoSpec{ sampleRate, spec.maximumBlockSize, 1 };
    leftFilter.prepare (monoSpec);
    rightFilter.prepare (monoSpec);
    updateCoefficients();
    leftFilter.reset();
    rightFilter.reset();

    samplesToNextUpdate = 0;
    rampActive = false;
    settled = true;
}

void FilterStage::resetRamps() noexcept
{
    const auto steps = (int)std::floor (sampleRate * rampTime);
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

void FilterStage::setPair (int parameter, float* live, float left, float right) noexcept
{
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

    updateCoefficients();
}

void FilterStage::setFrequency (float left, float right)
{
    if (!(left > 0.0f))
        left = 5.0f;
    setPair (0, frequency, left, right);
}

void FilterStage::setQ (float left, float right)
{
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

    const auto limit = (float)(0.476 * sampleRate);
    for (auto& f : frequency)
        if (f >= limit)
            f = limit;

    for (int side = 0; side < 2; ++side)
    {
        const auto f = frequency[side] > 0.0f ? frequency[side] : 5.0f;
        const auto qs = safeQ (q[side]);
        const auto g = safeGain (gain[side]);

        if (mode == prescribedPeak)
        {
            for (auto* b : { &biquads[side], &biquads[side + 2] })
            {
                const auto bf = juce::jlimit (b->getFrequencyLow(), b->getFrequencyHigh(), (double)f);
                const auto bw = 1.0 / (double)qs;
                const auto bg = (double)g;

                if (bf != b->frequency || bw != b->bandwidthFactor || bg != b->gain)
                {
                    b->frequency = bf;
                    b->bandwidthFactor = bw;
                    b->gain = bg;
                    b->updateCoefficients();
                }
            }
            continue;
        }

        using Array = juce::dsp::IIR::ArrayCoefficients<double>;
        const auto fd = (double)f, qd = (double)qs;
        const auto values = mode == lowPass    ? Array::makeLowPass (sampleRate, fd, qd)
                            : mode == highPass ? Array::makeHighPass (sampleRate, fd, qd)
                                               : Array::makePeakFilter (sampleRate, fd, qd, (double)g);

        auto& filter = side == 0 ? leftFilter : rightFilter;
        *filter.coefficients = values;
    }
}

void FilterStage::filterRange (double* const* channels, int numChannels, int startSample,
                               int numSamples) noexcept
{
    if (numSamples <= 0 || channels == nullptr)
        return;

    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
    {
        auto* data = channels[ch];
        if (data == nullptr)
            continue;
        data += startSample;

        if (mode == prescribedPeak)
        {
            biquads[ch].processSamples (0, data, numSamples);
            if (cascade)
            {
                juce::dsp::AudioBlock<double> block (&data, 1, (size_t)numSamples);
                biquads[ch + 2].processBlock (juce::dsp::ProcessContextReplacing<double> (block));
            }
        }
        else
        {
            auto& filter = ch == 0 ? leftFilter : rightFilter;
            juce::dsp::AudioBlock<double> block (&data, 1, (size_t)numSamples);
            filter.process (juce::dsp::ProcessContextReplacing<double> (block));
            filter.snapToZero();
        }
    }
}

void FilterStage::process (double* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (anyRampMoving())
        rampActive = true;

    if (!smoothing || !rampActive)
    {
        filterRange (channels, numChannels, startSample, numSamples);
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
            if (!anyRampMoving())
                rampActive = false;
            samplesToNextUpdate = updateInterval;
        }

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
