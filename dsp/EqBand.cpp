/*
 * Runs one equaliser band: a main section followed in series by a dip section that is heard only
 * for the Punch shapes. updateBandFilters turns the band's fields into frequency, Q and gain for
 * both sections. process cuts each buffer into pieces that end where the model or the sections are
 * next due for an update, and fades the dip in or out after a shape change. prepare has to run
 * first, since it sizes the fade buffer and resets the counters that process carries from one
 * buffer to the next.
 */
#include "dsp/EqBand.h"

#include <cmath>

EqBand::EqBand (int bandKind, const juce::String& bandName)
    : kind (bandKind)
    , mainSection (bandKind)
    , spareSection (bandKind)
    , dipSection (bandKind)
    , name (bandName)
{
}

EqBand::~EqBand() = default;

void EqBand::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    blockSize = (int)spec.maximumBlockSize;
    channelCount = (int)spec.numChannels;

    mainSection.prepare (spec);
    spareSection.prepare (spec);
    dipSection.prepare (spec);

    // The sections come out of prepare at their defaults; the band's own values apply at once instead of
    // sweeping there over the first 20 ms of audio.
    const auto mainSmoothing = mainSection.smoothing;
    const auto dipSmoothing = dipSection.smoothing;
    mainSection.smoothing = dipSection.smoothing = false;
    updateBandFilters();
    mainSection.smoothing = mainSmoothing;
    dipSection.smoothing = dipSmoothing;

    // As large as the cap that process puts on the period, so with drift on the first grid point
    // refreshes whatever the period is.
    samplesSinceRefresh = 1.0e12;
    sampleCounter = 0;

    // At least one sample long, so that the pieces in runDip cannot have zero length and stall its
    // loop.
    dipDry.setSize (2, juce::jmax (1, blockSize), false, false, true);
    dipFollowed = dipWanted();
    dipMix = dipFollowed ? 1.0 : 0.0;
    dipMixCountdown = 0;
    hasProcessed = false;
}

// Starts a fade of the dip weight when the band enters or leaves the Punch shapes. A change
// between the two Punch shapes leaves dipWanted as it was and starts no fade.
void EqBand::followShapeSwitch() noexcept
{
    if (dipWanted() == dipFollowed)
        return;

    dipFollowed = dipWanted();
    const auto target = dipFollowed ? 1.0 : 0.0;

    // Before any audio the sections are as prepared and the shape simply applies.
    if (hasProcessed && dipFollowed && dipMix <= 0.0 && dipMixCountdown <= 0)
    {
        // The dip has not run since the band left the Punch shapes: its states and ramps are stale.
        dipSection.restart();
    }

    const auto steps = dipSection.getRampSteps();
    if (!hasProcessed || !dipSection.smoothing || steps <= 0 || dipDry.getNumSamples() == 0)
    {
        dipMix = target;
        dipMixCountdown = 0;
        return;
    }

    dipMixCountdown = steps;
    // The ramp starts from the current weight, so a switch back in mid-fade does not jump. From
    // 0.25 towards 0 in 100 steps the step is -0.0025 and the next weight is 0.2475.
    dipMixStep = (target - dipMix) / (double)steps;
}

// Outside a fade the dip either processes in place at full weight or is skipped altogether. During
// a fade its output is blended with a copy of its input.
void EqBand::runDip (double* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (dipMixCountdown <= 0)
    {
        if (dipMix >= 1.0)
            dipSection.process (channels, numChannels, startSample, numSamples);
        return;
    }

    const auto target = dipFollowed ? 1.0 : 0.0;
    const auto fadeChannels = juce::jmin (2, numChannels, dipDry.getNumChannels());

    for (int done = 0; done < numSamples;)
    {
        const auto len = juce::jmin (numSamples - done, dipDry.getNumSamples());
        const auto start = startSample + done;

        for (int ch = 0; ch < fadeChannels; ++ch)
            if (channels[ch] != nullptr)
                std::copy (channels[ch] + start, channels[ch] + start + len, dipDry.getWritePointer (ch));

        dipSection.process (channels, numChannels, start, len);

        for (int ch = 0; ch < fadeChannels; ++ch)
        {
            if (channels[ch] == nullptr)
                continue;
            const auto* dry = dipDry.getReadPointer (ch);
            auto* wet = channels[ch] + start;
            // Each channel counts down its own copy, so both get the same weights; the shared
            // countdown moves on only after the last channel.
            auto countdown = dipMixCountdown;
            for (int i = 0; i < len; ++i)
            {
                if (countdown > 0)
                    --countdown;
                // Counting back from the target makes the last step land on it exactly: from 0 to
                // 1 in 4 steps the weights are 0.25, 0.5, 0.75 and 1.
                const auto mix = target - (double)countdown * dipMixStep;
                wet[i] = dry[i] + mix * (wet[i] - dry[i]);
            }
        }

        dipMixCountdown = juce::jmax (0, dipMixCountdown - len);
        dipMix = dipMixCountdown > 0 ? target - (double)dipMixCountdown * dipMixStep : target;
        done += len;

        if (dipMixCountdown <= 0)
        {
            // The rest of the range at the settled weight.
            if (dipMix >= 1.0 && done < numSamples)
                dipSection.process (channels, numChannels, startSample + done, numSamples - done);
            return;
        }
    }
}

void EqBand::updateBandFilters()
{
    const float t = gainDb;

    // Follows the set gain without its offset; cuts count 0.3 as much as boosts, so -6 dB gives
    // 0.3 * 0.5 = 0.15.
    saturationAmount = (t >= 0.0f ? 1.0f : 0.3f) * juce::jlimit (0.0f, 1.0f, std::abs (t) / 12.0f);

    float v = t + gainOffsetDb;
    float q;

    if (kind == 3)
    {
        q = 1.0f;
        if (type == 0)
            v *= 0.8f;
        else if (type == 1)
            v *= 1.2f;
    }
    else
    {
        // The two branches meet at 0.28 at 0 dB. Q rises to 0.667 at +12 dB and to 1.095 at -12
        // dB.
        q = t > 0.0f ? 0.28f + 0.387f * t / 12.0f : 1.095f - 0.815000057f * (t + 12.0f) / 12.0f;
        if (type == 0)
            v *= 1.6f;
        else if (type == 1)
            v *= 2.3f;
    }

    const float a = flat ? 1.0f : (v > -100.0f ? std::pow (10.0f, 0.05f * v) : 0.0f);
    const float h = type == 2 ? 1.0f : 0.5f;

    if (kind == 3)
    {
        // Q from the gain: the bandwidth ratio of the prescribed-Nyquist design at this gain, scaled so
        // that the law is continuous through 0 dB.
        const double G = t > -100.0f ? std::pow (10.0, (double)t / 20.0) : 0.0;
        auto B = std::max (G, 1.0e-6);
        // A cut takes the ratio of the boost of the same size, so Q is symmetrical around 0 dB for
        // this kind.
        if (B < 1.0)
            B = 1.0 / B;

        // At unity gain the ratio below would be 0 / 0, so its limit is used instead.
        if (std::abs (B - 1.0) < 1.0e-9)
        {
            q = (float)((double)q / unityBandwidthRatio);
        }
        else
        {
            const double inverseRootTwo = 1.0 / std::sqrt (2.0);
            const double A = std::pow (std::pow (B, inverseRootTwo), 2.0);
            const double W = B * B;
            const double Z = std::pow (std::sqrt (B), 2.0);

            // Very close to unity, rounding can make a difference zero or negative, which would
            // spoil the division or the root.
            if (A - 1.0 <= 0.0 || W - A <= 0.0 || Z - 1.0 <= 0.0 || W - Z <= 0.0)
            {
                q = (float)((double)q / unityBandwidthRatio);
            }
            else
            {
                // At +12 dB, B is about 3.98 and r about 1.656, so a base Q of 1 becomes about
                // 0.604, against 0.644 at 0 dB.
                const double r = std::sqrt ((A - 1.0) / (W - A)) / std::sqrt ((Z - 1.0) / (W - Z));
                q = (float)((double)q / std::max (r, 1.0e-6));
            }
        }
    }

    const float F = frequency + frequencyOffset;
    const float Q = q + qOffset;

    // Right-hand values: -1 ("same as left") when the band does not drift per side, or when the right
    // deviation is the "no right value" default of -1 or below.
    const auto right = [this] (float deviation, float depth, float value)
    { return perSide && deviation > -1.0f ? (1.0f + depth * deviation) * value : -1.0f; };

    const float mainFreqLeft = (1.0f + freqDrift[0]) * F;
    const float mainFreqRight = right (freqDrift[1], 1.0f, F);
    const float dipFreqLeft = (float)((double)mainFreqLeft / phi);
    const float dipFreqRight = perSide ? (float)((double)mainFreqRight / phi) : -1.0f;

    const float qLeft = (1.0f + qDrift[0]) * Q;
    const float qRight = right (qDrift[1], 1.0f, Q);

    const float mainGainLeft = (1.0f + h * gainDrift[0]) * a;
    const float mainGainRight = right (gainDrift[1], h, a);

    float dipGainLeft, dipGainRight;
    if (flat)
    {
        dipGainLeft = 1.0f + h * gainDrift[0];
        dipGainRight = right (gainDrift[1], h, 1.0f);
    }
    else
    {
        // The dip goes against the shaped gain: v = 9.6 dB gives about -7.1 dB, a factor of 0.44,
        // while a cut turns it into a lift.
        const double E = -1.2 * (double)v / phi;
        const float d = E > -100.0 ? (float)std::pow (10.0, E / 20.0) : 0.0f;
        dipGainLeft = (1.0f + gainDrift[0]) * d;
        dipGainRight = right (gainDrift[1], 1.0f, d);
    }

    mainSection.setFrequency (mainFreqLeft, mainFreqRight);
    dipSection.setFrequency (dipFreqLeft, dipFreqRight);
    mainSection.setQ (qLeft, qRight);
    dipSection.setQ (qLeft, qRight);
    mainSection.setGain (mainGainLeft, mainGainRight);
    dipSection.setGain (dipGainLeft, dipGainRight);
}

void EqBand::process (juce::AudioBuffer<double>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    followShapeSwitch();

    int done = 0;
    while (done < n)
    {
        int piece = n - done;

        if (driftOn)
        {
            auto P = (double)((1.0f + driftJitter) * driftPeriodMs) * 0.001 * sampleRate;
            // Written as a negated comparison so that NaN becomes 0 as well as a negative period.
            if (!(P >= 0.0))
                P = 0.0;
            // The cap keeps the conversion to int64_t below in range.
            P = std::min (P, 1.0e12);

            if (sampleCounter % refreshGrid == 0 && samplesSinceRefresh >= P)
            {
                updateBandFilters();
                samplesSinceRefresh = 0.0;
            }

            // Next point on the grid at which the period will have passed.
            auto next = (int64_t)std::ceil (std::max (P - samplesSinceRefresh, 0.0)) - 1 + sampleCounter +
                        refreshGrid;
            // Rounds up to the grid: just after a refresh at count 0, a period of 2071.4 samples
            // gives 2087 and then 2080.
            next = (next / refreshGrid) * refreshGrid - sampleCounter;
            // A period of 0 gives next = 0 right after a refresh; the minimum of one sample keeps
            // the loop moving.
            piece = next < 1 ? 1 : (int)std::min ((int64_t)piece, next);
        }

        // While the main and dip sections both glide, their grid points are taken together, so that their
        // designs are computed in pairs.
        if (dipMixCountdown > 0 || dipMix >= 1.0)
        {
            FilterStage::updateDueTogether (mainSection, dipSection);
            piece = std::min (piece, FilterStage::samplesToNextUpdateOfBoth (mainSection, dipSection));
        }

        if (dipMixCountdown <= 0 && dipMix >= 1.0)
        {
            FilterStage::processTogether (mainSection, dipSection, channels, numChannels, done, piece);
        }
        else
        {
            mainSection.process (channels, numChannels, done, piece);
            runDip (channels, numChannels, done, piece);
        }

        // All three advance with drift off too, so the grid keeps its phase across buffers of any
        // length.
        sampleCounter += piece;
        done += piece;
        samplesSinceRefresh += piece;
    }

    // An empty buffer does not count as audio, so a shape change after it still applies without a
    // fade.
    if (n > 0)
        hasProcessed = true;
    buffer.setNotClear();
}
