#pragma once

#include "dsp/TremorStage.h"

#include <array>
#include <cstdint>

// Component tolerances re-drawn like ageing parts: the four band gains (amount by band gain range),
// the input transformer's drive, the HP and LP resonances (amount by filter position) and the DC
// high-pass frequency. The engine calls update() once per chain call before any stage runs and applies
// what it returns; the shelves' and Hammer filters' DriftSvf stages draw on their own timers.
//
// Timing: bands refresh on their own (periods written here, counted in audio samples by the band);
// the input transformer every (1 + r) x 160 ms of audio (r < 0.0001); HP and LP resonance every
// (1 + r) x 90 ms of wall-clock time (r < 0.0015); the DC high-pass every 30.368 ms of wall-clock time.
//
// A steady engine (the curve engine "iir") makes every draw a live one would, so the random sequence is
// the same, but stores 0 for every deviation: its curve never wobbles.

// The input transformer's four values, by the stage's own law (TremorStage::targetsForTremorGain).
using InputTransformerTargets = TremorStage::Targets;
InputTransformerTargets inputTransformerTargets (float tremorGain, double drift) noexcept;

struct AnalogDriftInputs
{
    double sampleRate = 44100.0;
    int numSamples = 0;                // the chain call's length
    std::array<float, 4> bandGainDb{}; // LB, LMB, MHB, HB: the smoothed band gain settings (not hunted)
    float tremorGain = 0.0f;           // the smoothed "Tremor Gain" setting
    int highPassPosition = 0;          // HP position setting, truncated
    int lowPassPosition = 8;           // LP position setting, truncated
    double dcHighPassFrequencyHz = 4.92;
};

struct AnalogDriftDraws
{
    struct Band
    {
        float gainDriftLeft = 0.0f;
        float gainDriftRight = 0.0f;
        float driftJitter = 0.0f;
        float driftPeriodMs = 0.0f;
    };

    // Written into every band at every update (gainDrift, driftJitter, driftPeriodMs).
    std::array<Band, 4> bands;

    // When set, the input transformer's ramp targets are to be set to these values.
    bool inputTransformerRedrawn = false;
    InputTransformerTargets inputTransformer;

    // When set, the filter's coefficients are to be recomputed with Q = (1 + deviation) x step Q.
    bool highPassRedrawn = false;
    double highPassQDeviation = 0.0;
    bool lowPassRedrawn = false;
    double lowPassQDeviation = 0.0;

    // When set, the DC high-pass is to run at this frequency (both sides).
    bool dcHighPassRedrawn = false;
    double dcHighPassFrequencyHz = 4.92;
};

class AnalogDrift
{
public:
    static constexpr std::array<float, 4> bandPeriodsMs{ 39.0f, 22.0f, 16.0f, 7.0f };
    static constexpr double inputTransformerPeriodSeconds = 0.160;
    static constexpr double resonancePeriodMs = 90.0;
    static constexpr double dcHighPassPeriodMs = 30.368;

    explicit AnalogDrift (bool steadyEngine = false) noexcept
        : steady (steadyEngine)
    {
    }

    // The curve engine's drift: every deviation stored as 0.
    void setSteady (bool shouldBeSteady) noexcept { steady = shouldBeSteady; }
    bool isSteady() const noexcept { return steady; }

    // Engine prepare: the next update draws the input transformer at once.
    void prepare() noexcept { inputDriftSamples = 1.0e12; }

    // Audio thread (for the curve engine: the thread holding the IR lock). Draws from the calling
    // thread's generator and reads the millisecond counter.
    const AnalogDriftDraws& update (const AnalogDriftInputs& inputs) noexcept;

    const AnalogDriftDraws& lastDraws() const noexcept { return draws; }

    // Samples since the input transformer's last drift, and the millisecond-counter times of the last
    // HP, LP and DC draws (the first update draws all three, whatever the counter reads).
    double inputDriftSamples = 1.0e12;
    uint32_t hpDriftLastMs = 0;
    uint32_t lpDriftLastMs = 0;
    uint32_t dcDriftLastMs = 0;

private:
    bool steady = false;
    bool wallClockStarted = false;
    AnalogDriftDraws draws;
};
