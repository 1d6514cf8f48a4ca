#pragma once

#include "dsp/HammerPost.h"
#include "dsp/SaturationCell.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// The voicing's two-cell core: a cubic cell B, then a sine cell A, then a trim that takes back the level the
// cells add. From the bottom of the range to 0 the cells open linearly from their floor to the drive
// constants; above 0 the core stays at its full setting.
class VoicingCore
{
public:
    explicit VoicingCore (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec, float rangeLow);
    void setOversamplingFactor (int factor) noexcept;

    void setDriveConstants (float k1a, float k1b, float k0a, float k0b) noexcept;
    void setVoicing (float x) noexcept;
    void setCutoff (double cutoffHz) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void processBlock (juce::dsp::AudioBlock<double>& block) noexcept;

    N_735& cellA() noexcept { return *sineCell; }
    N_735& cellB() noexcept { return *cubicCell; }

    float trimDb = 0.0f;
    float K1a = 0.0f, K1b = 0.0f, K0a = 0.0f, K0b = 0.0f;
    float cutoff = 15.0f;
    std::atomic<float> voicing{ 0.0f };
    float rangeLow = -100.0f, rangeHigh = 100.0f;
    bool mode = true; // true in VoicingStage, false in VoicingTwin

    // The trim as a gain (0 at -100 dB and below).
    float trimGain() const noexcept;

private:
    SampleRateContext* context = nullptr;
    std::unique_ptr<N_735> sineCell, cubicCell;
};

// Two cubic cells in series; a drive above 1 spills into the second cell.
class DrivePair
{
public:
    explicit DrivePair (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void setOversamplingFactor (int factor) noexcept;

    void setDrive (double x) noexcept;
    void setCutoff (double cutoffHz) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void processBlock (juce::dsp::AudioBlock<double>& block) noexcept;

    N_735& cell1() noexcept { return *first; }
    N_735& cell2() noexcept { return *second; }

    float cutoff = 15.0f;

private:
    SampleRateContext* context = nullptr;
    std::unique_ptr<N_735> first, second;
};

// The voicing stage that runs in the engine's first oversampled stage: 18 dB down into the core and the
// drive pair, and 18 dB back up, so the stage colours without moving the level.
class VoicingStage
{
public:
    explicit VoicingStage (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec, float rangeLow);

    // The stage runs at factor x the host rate (1 at the base rate, 2 or 4 inside the oversampled stage):
    // every cell's DC tracker and glide follow. Cheap and allocation-free; a no-op when unchanged.
    void setOversamplingFactor (int factor) noexcept;

    void process (juce::AudioBuffer<double>& buffer) noexcept;
    void processBlock (juce::dsp::AudioBlock<double>& block) noexcept;

    SampleRateContext* context = nullptr;
    VoicingCore core;
    DrivePair drivePair;
    float driveDb = 0.0f;
};

// A faint parallel layer after the EQ bands: a copy 23 dB down through its own core, difference stage and
// drive pair, added back 65 dB below the signal.
class VoicingTwin
{
public:
    explicit VoicingTwin (SampleRateContext* context);

    void prepare (const juce::dsp::ProcessSpec& spec, float rangeLow);

    void process (juce::AudioBuffer<double>& buffer) noexcept;

    SampleRateContext* context = nullptr;
    VoicingCore core;
    DrivePair drivePair;
    DifferenceSaturator difference;

private:
    juce::AudioBuffer<double> scratch;
};
