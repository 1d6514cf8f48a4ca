#include "dsp/BandSaturation.h"

#include "dsp/FastMath.h"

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
    // tanh (...) / 1.1 as a product: within one rounding of the quotient, far inside the stated bound,
    // and a division per sample less.
    const double inverse = 1.0 / 1.1;
    constexpr int chunk = 64;
    alignas (16) float arguments[chunk], shapes[chunk];
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* data = block.getChannelPointer (ch);
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            double* x = data + start;
            for (int j = 0; j < m; ++j)
                arguments[j] = (float)(1.1 * (0.2 * (x[j] * x[j]) + x[j]));
            for (int j = m; j < ((m + 3) & ~3); ++j)
                arguments[j] = 0.0f;
            for (int j = 0; j < m; j += 4)
                fastmath::tanh4 (fastmath::F4::load (arguments + j)).store (shapes + j);
            for (int j = 0; j < m; ++j)
                x[j] = x[j] + w * ((double)shapes[j] * inverse - x[j]);
        }
    }
}
