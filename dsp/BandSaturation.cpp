#include "dsp/BandSaturation.h"

#include <algorithm>
#include <cmath>

float bandSaturationAmount (double gainDb) noexcept
{
    // In single precision, as the band model computes the amount it publishes.
    const float t = (float)gainDb;
    return (t >= 0.0f ? 1.0f : 0.3f) * std::clamp (std::abs (t) / 12.0f, 0.0f, 1.0f);
}

double bandSaturationWeight (double a) noexcept
{
    return 2.0 * a / (2.0 * a + 1.0);
}

void processBandSaturation (juce::dsp::AudioBlock<double>& block,
                            const std::array<float, 4>& bandAmounts) noexcept
{
    double a = 0.0;
    for (auto amount : bandAmounts)
        a += (double)amount;

    const double w = bandSaturationWeight (a);
    if (!(w > 0.0) || block.getNumChannels() == 0)
        return;

    const int n = (int)block.getNumSamples();
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double x = data[i];
            data[i] = x + w * (std::tanh (1.1 * (0.2 * (x * x) + x)) / 1.1 - x);
        }
    }
}
