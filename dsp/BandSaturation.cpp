#include "dsp/BandSaturation.h"

#include <algorithm>
#include <cmath>

float bandSaturationAmount (double gainDb) noexcept
{
    const double weight = gainDb >= 0.0 ? 1.0 : 0.3;
    return (float)(weight * std::clamp (std::abs (gainDb) / 12.0, 0.0, 1.0));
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
