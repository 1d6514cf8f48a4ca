/*
 * Replaces the buffer's first two channels with a filtered version of themselves, crossfaded
 * against the dry signal. For each block, process asks targetFor for a kind, frequency and
 * bandwidth, moves the glide and the fade towards them, lets computeCoefficients build one
 * coefficient set and runs two cascaded biquads sample by sample. The kind, glide, fade and biquad
 * states persist between blocks, so a deselected section rings on until its fade ends. Call
 * prepare again when the sample rate changes, because both ramp lengths and the coefficients
 * depend on it.
 */
#include "dsp/ListenFilter.h"

#include "processor/StepTables.h"

#include <cmath>

namespace
{
// Butterworth fourth order as two sections: 2 Q for Q = 0.5412 and Q = 1.3066.
constexpr double twoQFirst = 1.0824;
constexpr double twoQSecond = 2.6132;
constexpr double fadeSeconds = 0.02;
constexpr double glideSeconds = 0.02;

// Filter states this small are flushed after each block, as everywhere in the chain.
constexpr double stateFloor = 1.0e-8;
} // namespace

ListenFilter::ListenFilter()
{
    prepare (48000.0);
}

void ListenFilter::prepare (double sampleRate) noexcept
{
    // A zero, negative or NaN rate keeps the previous one, since computeCoefficients divides by
    // it.
    if (sampleRate > 0.0)
        rate = sampleRate;

    // 960 samples at 48 kHz; a rate below 50 Hz gives 0, which process handles by jumping straight
    // to the target.
    glideLength = (int)std::floor (rate * glideSeconds);
    glideCurrent = glideTarget = 1000.0;
    glideStep = 1.0;
    glideRemaining = 0;

    // Silent until a section is selected again, so a re-prepare never pops the filter in.
    fade.reset ((int)std::floor (rate * fadeSeconds));
    fade.setCurrentAndTargetValue (0.0);

    kind = off;
    clearStates();
}

double ListenFilter::bandwidthForType (int type) noexcept
{
    switch (type)
    {
        case 0:
            return 1.5;
        case 1:
            return 2.0;
        default:
            return 1.0;
    }
}

ListenFilter::Target ListenFilter::targetFor (const ListenSelection& s) const noexcept
{
    // Stays off for an unknown section, or for a filter position that is OFF or outside its table;
    // process then fades out.
    Target t;

    switch (s.section)
    {
        case 0:
        case 1:
        case 2:
        case 3:
            t.kind = bandPass;
            t.frequency = (double)s.bandFrequencyHz[(size_t)s.section];
            t.bandwidth = bandwidthForType (s.bandType[(size_t)s.section]);
            break;

        case 4:
            // What the high-pass removes.
            if (s.highPassPosition > 0 && s.highPassPosition < hpfStepHz.size())
            {
                t.kind = lowPass;
                t.frequency = (double)hpfStepHz.getUnchecked (s.highPassPosition);
            }
            break;

        case 5:
            // What the low-pass removes; the last position is "OFF".
            if (s.lowPassPosition >= 0 && s.lowPassPosition < lpfStepHz.size() - 1)
            {
                t.kind = highPass;
                t.frequency = (double)lpfStepHz.getUnchecked (s.lowPassPosition);
            }
            break;

        case 6:
            t.kind = lowPass;
            t.frequency = (double)s.lowShelfFrequencyHz;
            break;

        case 7:
            t.kind = highPass;
            t.frequency = (double)s.highShelfFrequencyHz;
            break;

        default:
            break;
    }

    // Below 10 Hz (or not a number) becomes 10 Hz; above 0.45 x rate is limited there.
    if (!(t.frequency >= 10.0))
        t.frequency = 10.0;
    else
        t.frequency = std::min (t.frequency, 0.45 * rate);

    return t;
}

void ListenFilter::clearStates() noexcept
{
    for (auto& section : states)
        for (auto& channel : section)
            channel = { 0.0, 0.0 };
}

void ListenFilter::computeCoefficients (double frequency) noexcept
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    const auto c = std::cos (w);
    const auto s = std::sin (w);

    if (kind == bandPass)
    {
        // Both sections get the same band-pass with unity gain at its centre. One octave gives v =
        // 2 and q = 0.6423 * 1.414 / 1, about 0.91; two octaves give v = 4 and q about 0.43, hence
        // wider. A bandwidth of 0 would divide by zero.
        const auto v = std::pow (2.0, bandwidthExponent);
        const auto q = 0.6423 * std::sqrt (v) / (v - 1.0);
        const auto alpha = s / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        const std::array<double, 5> bp{ alpha / a0, 0.0, -alpha / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
        coefficients[0] = bp;
        coefficients[1] = bp;
        return;
    }

    const auto isLowPass = kind == lowPass;
    const auto b0 = isLowPass ? (1.0 - c) * 0.5 : (1.0 + c) * 0.5;
    const auto b1 = isLowPass ? 1.0 - c : -(1.0 + c);

    // The sections share their numerator and differ only in damping, as alpha = sin(w) / (2 Q).
    const std::array<double, 2> alphas{ s / twoQFirst, s / twoQSecond };
    for (size_t i = 0; i < 2; ++i)
    {
        const auto a0 = 1.0 + alphas[i];
        coefficients[i] = { b0 / a0, b1 / a0, b0 / a0, -2.0 * c / a0, (1.0 - alphas[i]) / a0 };
    }
}

void ListenFilter::process (juce::AudioBuffer<double>& buffer, const ListenSelection& selection) noexcept
{
    const auto target = targetFor (selection);

    if (target.kind == off)
    {
        fade.setTargetValue (0.0);
        if (kind == off)
            return;
        // Reached in the block after the fade has ended, so the filter runs until its gain is
        // exactly zero.
        if (!fade.isSmoothing() && fade.getCurrentValue() <= 0.0)
        {
            kind = off;
            return;
        }
        // Otherwise keep filtering as before while the fade runs out.
    }
    else
    {
        if (kind == off)
        {
            // Coming from silence there is nothing to glide from, and old states would ring into
            // the new sound. This must run before kind is overwritten below.
            glideCurrent = glideTarget = target.frequency;
            glideRemaining = 0;
            clearStates();
        }

        bandwidthExponent = target.bandwidth;
        kind = target.kind;

        // Compared with the glide's target rather than its current value, so an unchanged
        // selection doesn't restart the glide each block.
        if (!juce::approximatelyEqual (target.frequency, glideTarget))
        {
            glideTarget = target.frequency;
            if (glideLength > 0)
            {
                glideRemaining = glideLength;
                // Ratio per sample: 1000 to 2000 Hz over 960 samples gives about 1.00072, passing
                // 1414 Hz halfway. The logarithms need positive frequencies, which the limits in
                // targetFor ensure.
                glideStep =
                    std::exp ((std::log (glideTarget) - std::log (glideCurrent)) / (double)glideLength);
            }
            else
            {
                glideCurrent = glideTarget;
            }
        }
        // Repeating the same target each block leaves a running fade undisturbed.
        fade.setTargetValue (1.0);
    }

    const auto n = buffer.getNumSamples();
    if (n < glideRemaining)
    {
        glideRemaining -= n;
        glideCurrent *= std::pow (glideStep, (double)n);
    }
    else
    {
        // Landing on the target itself removes the rounding error built up by the repeated
        // multiplications.
        glideCurrent = glideTarget;
        glideRemaining = 0;
    }

    // The frequency reached at the block's end serves the whole block, so the glide moves in
    // block-sized steps.
    computeCoefficients (glideCurrent);

    const auto channels = std::min (2, buffer.getNumChannels());
    std::array<double*, 2> data{ nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
        data[(size_t)ch] = buffer.getWritePointer (ch);

    const auto& k1 = coefficients[0];
    const auto& k2 = coefficients[1];

    for (int i = 0; i < n; ++i)
    {
        // Taken once per sample, outside the channel loop, so both channels share one gain and the
        // fade keeps its length.
        const auto g = fade.getNextValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& s1 = states[0][(size_t)ch];
            auto& s2 = states[1][(size_t)ch];
            const auto x = data[(size_t)ch][i];

            const auto y1 = k1[0] * x + s1[0];
            // Needs the old s1[1], so it must come before the line that overwrites it.
            s1[0] = k1[1] * x - k1[3] * y1 + s1[1];
            s1[1] = k1[2] * x - k1[4] * y1;

            const auto y2 = k2[0] * y1 + s2[0];
            s2[0] = k2[1] * y1 - k2[3] * y2 + s2[1];
            s2[1] = k2[2] * y1 - k2[4] * y2;

            // A gain of 0 returns the dry sample, 1 the filtered one.
            data[(size_t)ch][i] = x + (y2 - x) * g;
        }
    }

    for (auto& section : states)
        for (auto& channel : section)
            for (auto& s : channel)
                if (std::abs (s) <= stateFloor)
                    s = 0.0;
}
