#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>

// The always-on op-amp stage: an asymmetric soft clipper whose drive moves the knee without changing the
// level below it, and which reports how far it was driven past the knee (in dB) for the op-amp LED.
namespace opAmp
{
inline constexpr double positiveRail = 35.0;
inline constexpr double negativeRail = 52.37;
inline constexpr double kneeFraction = 0.04;
// 10^1.2 x sqrt (1.2): the internal scale between the signal and the rails.
inline const double scale = std::pow (10.0, 1.2) * 1.0954451146688233;
// Driven-signal levels at which each side starts to compress.
inline const double positiveThreshold = (1.0 - kneeFraction) * positiveRail / scale;
inline const double negativeThreshold = (1.0 - kneeFraction) * negativeRail / scale;
// What the control page's read leaves behind: no overshoot since the last read.
inline constexpr float noOvershootDb = -100.0f;
} // namespace opAmp

// a below the knee K = 0.96 R passes; above it, K + (R - K) tanh ((a - K) / (R - K)): approaches R, never
// exceeds it.
double softClipAbove (double a, double rail) noexcept;

// In place over `numChannels` channels of `numSamples` samples. The drive ramps exponentially, per sample,
// from previousDriveDb to currentDriveDb across the call (the engine's per-block drive pair); the largest
// overshoot of the call raises `overshootDb` (an atomic maximum, reset by the reader's exchange with
// opAmp::noOvershootDb).
void processOpAmpClipper (double* const* channels, int numChannels, int numSamples, double previousDriveDb,
                          double currentDriveDb, std::atomic<float>& overshootDb) noexcept;

// The same on an audio block (the oversampled op-amp stage's block); at most 16 channels take part.
void processOpAmpClipper (juce::dsp::AudioBlock<double>& block, double previousDriveDb, double currentDriveDb,
                          std::atomic<float>& overshootDb) noexcept;
