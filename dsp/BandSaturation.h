#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// A gentle asymmetric tanh saturation ahead of the EQ bands whose amount grows with how far the four band
// gains are turned (cuts count 0.3 of boosts). Transparent at small levels (slope 1 at 0).

// One band's share: (1 for a gain >= 0, else 0.3) x clamp (|gain| / 12, 0, 1). The same rule the band
// model publishes as its saturation amount.
float bandSaturationAmount (double gainDb) noexcept;

// The blend weight for a summed amount a (0..4): 2a / (2a + 1), 0 to 8/9.
double bandSaturationWeight (double amountSum) noexcept;

// In place. Every one of the four amounts counts, whether or not its band is switched on. Does nothing
// when the sum is 0. The tanh is fastmath::tanh4 of the single-precision argument: each sample lies
// within bandSaturationBound (plus the rounding of the sum at the sample's own magnitude) of the plain
// law, x + w (tanh (1.1 (0.2 x^2 + x)) / 1.1 - x) in double.
void processBandSaturation (juce::dsp::AudioBlock<double>& block,
                            const std::array<float, 4>& bandAmounts) noexcept;

constexpr double bandSaturationBound = 3.0e-7;
