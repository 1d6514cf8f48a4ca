#include "dsp/OpAmpClipper.h"

#include <algorithm>

double softClipAbove (double a, double rail) noexcept
{
    const double knee = (1.0 - opAmp::kneeFraction) * rail;
    if (a <= knee)
        return a;
    const double span = rail - knee;
    return knee + span * std::tanh ((a - knee) / span);
}

void processOpAmpClipper (double* const* channels, int numChannels, int numSamples, double previousDriveDb,
                          double currentDriveDb, std::atomic<float>& overshootDb) noexcept
{
    const double ratio =
        numSamples <= 0 ? 1.0
                        : std::pow (10.0, (currentDriveDb - previousDriveDb) / ((double)numSamples * 20.0));
    const double startGain = std::pow (10.0, previousDriveDb / 20.0);
    const double h = opAmp::scale;
    const double tPos = opAmp::positiveThreshold;
    const double tNeg = opAmp::negativeThreshold;

    double largest = 1.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = channels[ch];
        double d = startGain;
        for (int i = 0; i < numSamples; ++i)
        {
            d *= ratio;
            const double f = d * data[i];
            if (f > tPos)
            {
                data[i] = softClipAbove (h * f, opAmp::positiveRail) / h / d;
                largest = std::max (largest, f / tPos);
            }
            else if (f < -tNeg)
            {
                data[i] = -softClipAbove (-h * f, opAmp::negativeRail) / h / d;
                largest = std::max (largest, -f / tNeg);
            }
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
