#pragma once

#include <juce_core/juce_core.h>

// Switched positions and component tolerances of the modelled hardware. Values are the nearest 32-bit
// floats of the decimal constants. Built at load time (inline, so usable from other static
// initialisers), never written afterwards: any thread may read them.
//
// Band step tables: position i of a band's stepped knob is labelled with the nominal frequency i
// (...StepLabelHz) and stands for the actual frequency i (...StepHz).

inline const juce::Array<float> lbStepLabelHz{ 20.0f,  30.0f,  40.0f,  50.0f,  60.0f,  70.0f,  80.0f,
                                               100.0f, 120.0f, 150.0f, 180.0f, 200.0f, 300.0f, 400.0f };
inline const juce::Array<float> lbStepHz{ 21.213f, 30.0f,    42.0f,  49.0f,    59.113f, 69.0f,  81.457f,
                                          99.0f,   117.015f, 144.0f, 173.601f, 191.0f,  298.0f, 420.0f };

inline const juce::Array<float> lmbStepLabelHz{ 70.0f,  80.0f,  90.0f,  125.0f, 150.0f, 180.0f, 200.0f,
                                                240.0f, 250.0f, 290.0f, 400.0f, 500.0f, 700.0f, 1000.0f };
inline const juce::Array<float> lmbStepHz{ 71.0f,    81.01f,   91.601f,  124.0f,   145.0f, 182.0f, 196.726f,
                                           239.601f, 245.601f, 290.601f, 382.651f, 510.0f, 690.0f, 990.0f };

inline const juce::Array<float> hmbStepLabelHz{ 800.0f,  1000.0f, 1500.0f, 2000.0f, 2500.0f,
                                                3000.0f, 5000.0f, 8000.0f, 9500.0f, 11500.0f };
inline const juce::Array<float> hmbStepHz{ 800.0f,  1100.0f, 1600.0f, 1956.528f, 2460.0f,
                                           3150.0f, 4980.0f, 8200.0f, 9500.0f,   11500.0f };

inline const juce::Array<float> hbStepLabelHz{ 2500.0f, 4000.0f,  5000.0f,  6000.0f, 7000.0f,
                                               9000.0f, 12000.0f, 15000.0f, 18000.0f };
inline const juce::Array<float> hbStepHz{ 2520.0f, 3770.0f,  5020.0f,  6240.0f, 6693.0f,
                                          8924.0f, 11898.0f, 14950.0f, 18500.0f };

// High-pass positions 0..12 (the value of the HP Freq parameter); position 0 is off.
inline const juce::StringArray hpfStepLabels{ "OFF", "20",  "30",  "40",  "50",  "70", "80",
                                              "90",  "125", "160", "190", "250", "400" };
inline const juce::Array<float> hpfStepHz{ 0.0f,  20.0f,  32.0f,    41.0f,    51.0f,    70.0f, 79.03f,
                                           92.5f, 124.0f, 157.181f, 187.793f, 248.725f, 392.0f };
inline const juce::Array<float> hpfStepQ{ 0.707f,  1.016f, 1.01f,   0.97f,  0.86f,  0.82f,  0.82f,
                                          0.8025f, 0.78f,  0.7275f, 0.715f, 0.715f, 0.7077f };
inline const juce::Array<float> hpfStepQDrift{ 0.0f,  1.99f, 1.99f, 1.55f,  1.55f,  1.55f, 1.55f,
                                               1.55f, 0.99f, 0.99f, 0.901f, 0.901f, 0.901f };

// Low-pass positions 0..8 (the value of the LP Freq parameter); position 8 is off.
inline const juce::StringArray lpfStepLabels{ "800", "3.5K", "5K", "6K", "8K", "10K", "15K", "20K", "OFF" };
inline const juce::Array<float> lpfStepHz{ 815.803f,  3547.531f,  5040.357f, 5972.597f, 7850.0f,
                                           9849.112f, 15100.415f, 19850.21f, 20000.0f };
inline const juce::Array<float> lpfStepQ{ 0.7114f, 0.7135f, 0.71f,   0.7077f, 0.7077f,
                                          0.709f,  0.709f,  0.6965f, 0.707f };
inline const juce::Array<float> lpfStepQDrift{
    1.99f, 1.99f, 1.99f, 1.99f, 1.55f, 1.55f, 0.99f, 0.99f, 0.99f
};

// Band tolerance by gain: (low, high) dB pairs, a gain g lies in a range when low <= g < high, and one
// tolerance in percent per range.
inline const juce::Array<float> lbDriftGainRanges{ -100.0f, 3.0f, 3.0f, 6.0f, 6.0f, 9.0f, 9.0f, 100.0f };
inline const juce::Array<float> lbDriftAmounts{ 0.1f, 0.15f, 0.25f, 0.35f };

inline const juce::Array<float> lmbDriftGainRanges{ -100.0f, 6.0f, 6.0f, 9.0f, 9.0f, 100.0f };
inline const juce::Array<float> lmbDriftAmounts{ 0.25f, 0.35f, 0.4f };

inline const juce::Array<float> hmbDriftGainRanges{ -100.0f, 9.0f, 9.0f, 11.0f, 11.0f, 100.0f };
inline const juce::Array<float> hmbDriftAmounts{ 0.4f, 0.5f, 0.65f };

inline const juce::Array<float> hbDriftGainRanges{ -100.0f, 3.0f, 3.0f,  4.0f,  4.0f,  7.0f,  7.0f,
                                                   9.0f,    9.0f, 10.0f, 10.0f, 11.0f, 11.0f, 100.0f };
inline const juce::Array<float> hbDriftAmounts{ 0.63f, 2.0f, 4.5f, 4.8f, 6.0f, 7.0f, 8.0f };

// Tolerance used when no range contains the gain (also for a gain that is not a number).
constexpr float driftAmountOutsideRanges = 30.0f;

// Tolerance in percent for a gain in dB: the first range (counted by the tolerances) that contains
// the gain gives its tolerance; none gives driftAmountOutsideRanges.
float driftAmountForGain (const juce::Array<float>& gainRanges, const juce::Array<float>& amounts,
                          float gainDb) noexcept;

// The same for band 0..3 (LB, LMB, HMB, HB) with its own tables.
float driftAmountForBand (int band, float gainDb) noexcept;

// Per-band table access (band 0..3, clamped).
const juce::Array<float>& bandStepLabelHz (int band) noexcept;
const juce::Array<float>& bandStepHz (int band) noexcept;
const juce::Array<float>& bandDriftGainRanges (int band) noexcept;
const juce::Array<float>& bandDriftAmounts (int band) noexcept;
