#pragma once

#include <array>

// The spectrum analyser's level axis, shared by every analyser of the process: the curve view writes the
// floor (minus the Range setting), the analyser, its scale labels and its readouts read it.
inline float analyserFloorDb = -90.0f;

// Decay speeds of the Speed setting's indices 0..4.
inline constexpr std::array<float, 5> analyserSpeedSteps{ 100.0f, 250.0f, 500.0f, 1000.0f, 2500.0f };

// The one level mapping of the analyser: 0 dB on the top edge, the floor on the bottom edge (top +
// height). Traces, scale labels, peak search and readouts all use it, so they agree.
inline float analyserLevelToY (float db, float top, float height, float floorDb) noexcept
{
    const auto span = floorDb < 0.0f ? -floorDb : 1.0f;
    return top + height * (0.0f - db) / span;
}

inline float analyserYToLevel (float y, float top, float height, float floorDb) noexcept
{
    const auto span = floorDb < 0.0f ? -floorDb : 1.0f;
    return height > 0.0f ? -(y - top) * span / height : 0.0f;
}
