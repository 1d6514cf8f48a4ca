#include "dsp/OpAmpClipper.h"

#include "dsp/PairMath.h"

#include <algorithm>

double softClipAbove (double a, double rail) noexcept
{
    const double knee = (1.0 - opAmp::kneeFraction) * rail;
    if (a <= knee)
        return a;
    const double span = rail - knee;
    return knee + span * std::tanh ((a - knee) / span);
}

namespace
{
// One sample of one channel at drive d (f = d x): past either knee, clipped and its overshoot noted.
inline void clipSample (double& x, double d, double f, double& largest) noexcept
{
    const double h = opAmp::scale;
    if (f > opAmp::positiveThreshold)
    {
        x = softClipAbove (h * f, opAmp::positiveRail) / h / d;
        largest = std::max (largest, f / opAmp::positiveThreshold);
    }
    else if (f < -opAmp::negativeThreshold)
    {
        x = -softClipAbove (-h * f, opAmp::negativeRail) / h / d;
        largest = std::max (largest, -f / opAmp::negativeThreshold);
    }
}
} // namespace

void processOpAmpClipper (double* const* channels, int numChannels, int numSamples, double previousDriveDb,
                          double currentDriveDb, std::atomic<float>& overshootDb) noexcept
{
    using pairmath::D2;
    const double ratio =
        numSamples <= 0 ? 1.0
                        : std::pow (10.0, (currentDriveDb - previousDriveDb) / ((double)numSamples * 20.0));
    const double startGain = std::pow (10.0, previousDriveDb / 20.0);
    const double tPos = opAmp::positiveThreshold;
    const double tNeg = opAmp::negativeThreshold;

    // Per sample the drive is startGain times ratio once more, the same sequence on every channel, so a
    // pair of channels shares it. Nearly every sample stays below both knees: two samples of the pair are
    // tested at once and only a pair with one past a knee goes sample by sample. A steady drive (ratio 1)
    // keeps d at startGain exactly, so it needs no per-sample product.
    double largest = 1.0;
    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        double* l = channels[ch];
        double* r = channels[ch + 1];
        double d = startGain;
        int i = 0;
        if (ratio == 1.0)
        {
            const D2 gain = D2::broadcast (d);
            for (; i + 2 <= numSamples; i += 2)
            {
                const D2 fl = gain * D2::load (l + i), fr = gain * D2::load (r + i);
                if (D2::anyBeyond (fl, fr, -tNeg, tPos))
                    for (int k = i; k < i + 2; ++k)
                    {
                        clipSample (l[k], d, d * l[k], largest);
                        clipSample (r[k], d, d * r[k], largest);
                    }
            }
        }
        for (; i + 2 <= numSamples; i += 2)
        {
            const double d0 = d * ratio, d1 = d0 * ratio;
            d = d1;
            const D2 gain = D2::of (d0, d1);
            const D2 fl = gain * D2::load (l + i), fr = gain * D2::load (r + i);
            if (D2::anyBeyond (fl, fr, -tNeg, tPos))
            {
                clipSample (l[i], d0, d0 * l[i], largest);
                clipSample (r[i], d0, d0 * r[i], largest);
                clipSample (l[i + 1], d1, d1 * l[i + 1], largest);
                clipSample (r[i + 1], d1, d1 * r[i + 1], largest);
            }
        }
        for (; i < numSamples; ++i)
        {
            d *= ratio;
            clipSample (l[i], d, d * l[i], largest);
            clipSample (r[i], d, d * r[i], largest);
        }
    }
    for (; ch < numChannels; ++ch)
    {
        auto* data = channels[ch];
        double d = startGain;
        for (int i = 0; i < numSamples; ++i)
        {
            d *= ratio;
            clipSample (data[i], d, d * data[i], largest);
        }
    }

    if (largest > 1.0)
    {
        const float v = 20.0f * std::log10 ((float)largest);
        float seen = overshootDb.load();
        while (v > seen && !overshootDb.compare_exchange_weak (seen, v))
        {
        }
    }
}

void processOpAmpClipper (juce::dsp::AudioBlock<double>& block, double previousDriveDb, double currentDriveDb,
                          std::atomic<float>& overshootDb) noexcept
{
    constexpr size_t maxChannels = 16;
    double* channels[maxChannels]{};
    const auto count = std::min (maxChannels, block.getNumChannels());
    for (size_t ch = 0; ch < count; ++ch)
        channels[ch] = block.getChannelPointer (ch);
    processOpAmpClipper (channels, (int)count, (int)block.getNumSamples(), previousDriveDb, currentDriveDb,
                         overshootDb);
}
