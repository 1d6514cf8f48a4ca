#pragma once

#include "dsp/PeakingBiquad.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

// One second-order section with its own left and right parameter sets (so each side can drift on its
// own). Every parameter glides over 20 ms; while anything glides the coefficients follow on a grid of 16
// samples, never per sample, and one last update lands exactly on the targets.
class FilterStage
{
public:
    enum Mode
    {
        lowPass = 0,
        highPass = 1,
        peak = 2,           // bilinear peak (JUCE's peak formula)
        prescribedPeak = 3, // PeakingBiquad, optionally cascaded to fourth order
    };

    explicit FilterStage (int mode);
    ~FilterStage();

    FilterStage (const FilterStage&) = delete;
    FilterStage& operator= (const FilterStage&) = delete;

    void prepare (const juce::dsp::ProcessSpec& spec);

    // A right value <= 0 means "same as left" (callers pass -1). A left frequency <= 0 becomes 5 Hz.
    // Gains are linear. With `smoothing` each value becomes its ramp's target, else it applies at once.
    void setFrequency (float left, float right);
    void setQ (float left, float right);
    void setGain (float left, float right);

    // Filters channels 0 and 1 of [startSample, startSample + numSamples) in place; other channels are
    // left untouched.
    void process (double* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void process (juce::AudioBuffer<double>& buffer) noexcept;

    void resetRamps() noexcept;
    void updateCoefficients() noexcept;

    // Two stages that run over the same samples (a band's main and dip sections): when both are at a
    // grid point with ramps moving past it, the update their next ranges begin with, computed for both at
    // once (their designs in pairs); samplesToNextUpdateOfBoth is then the length of the range up to the
    // nearer next grid point (the largest int when either stage is not gliding).
    static void updateDueTogether (FilterStage& a, FilterStage& b) noexcept;
    static int samplesToNextUpdateOfBoth (const FilterStage& a, const FilterStage& b) noexcept;
    // a.process, then b.process over the same range; in one loop over both (so that their recursions
    // overlap) where each runs the range on one set of coefficients and both have a stereo pair.
    static void processTogether (FilterStage& a, FilterStage& b, double* const* channels, int numChannels,
                                 int startSample, int numSamples) noexcept;

    // Starts a section that has not been running (its owner skipped it) from where its settings are now:
    // the filter states are cleared and every ramp jumps to its target, so nothing stale from its last
    // run reaches the output.
    void restart() noexcept;

    // Set after a block in which no ramp moved; cleared after one that ramped.
    bool settled = true;
    // Prescribed-peak mode only: also run the second biquad of each side (fourth order). Once audio has
    // run, switching it crossfades the second biquad in or out over the ramp time (with smoothing on).
    bool cascade = false;
    // Setters glide through the ramps; when false they apply at once. Takes effect at the next setter.
    bool smoothing = true;
    // Off recomputes every design even when its inputs are unchanged (to compare against in tests; the
    // output is the same either way).
    bool reuseDesigns = true;

    int getMode() const noexcept { return mode; }
    int getRampSteps() const noexcept { return ramps[0].steps; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Live values (what the coefficients were last computed from), side 0 left, 1 right.
    float getFrequency (int side) const noexcept { return frequency[side != 0 ? 1 : 0]; }
    float getQ (int side) const noexcept { return q[side != 0 ? 1 : 0]; }
    float getGain (int side) const noexcept { return gain[side != 0 ? 1 : 0]; }

    // Ramp targets (equal to the live values once settled).
    float getTargetFrequency (int side) const noexcept { return ramps[rampIndex (0, side)].target; }
    float getTargetQ (int side) const noexcept { return ramps[rampIndex (1, side)].target; }
    float getTargetGain (int side) const noexcept { return ramps[rampIndex (2, side)].target; }

    // How many times the coefficients have been computed since construction (for tests of the grid).
    uint64_t getCoefficientUpdateCount() const noexcept { return coefficientUpdates; }

    static constexpr int updateInterval = 16;

private:
    // A single-precision linear ramp with juce::SmoothedValue's target rule.
    struct Ramp
    {
        float current = 0.0f, target = 0.0f;
        int countdown = 0;
        float step = 0.0f;
        int steps = 0;

        void setTarget (float newTarget) noexcept;
        void jumpTo (float value) noexcept;
        void advance (int numSamples) noexcept;
    };

    static int rampIndex (int parameter, int side) noexcept { return parameter * 2 + (side != 0 ? 1 : 0); }
    bool anyRampMoving() const noexcept;
    void setPair (int parameter, float* live, float left, float right) noexcept;
    void filterRange (double* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void followCascadeSwitch() noexcept;
    void advanceCascadeMix (int numSamples) noexcept;
    void syncSecondBiquads() noexcept;
    struct PendingDesigns
    {
        bool designFirst[2]{ false, false }, followSecond[2]{ false, false };
        bool copyLeft = false; // the right side takes the left design
        bool secondIdle = false;
    };
    // The live values from the ramps and every design but the prescribed peaks' first biquads, which are
    // left to the caller (designFirst), their second biquads after them (followSecondBiquads).
    PendingDesigns collectDesigns() noexcept;
    void followSecondBiquads (const PendingDesigns& pending) noexcept;
    // Brings the second biquad of a side after the first one's design (or marks it stale when idle).
    void followSecondBiquad (int side, bool secondIdle) noexcept;
    bool secondBiquadsRun() const noexcept
    {
        return cascadeFollowed || cascadeMix > 0.0 || cascadeMixCountdown > 0;
    }
    void processRanges (double* const* channels, int numChannels, int startSample, int numSamples) noexcept;
    void runCascadeFading (int side, double* data, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int blockSize = 512, channelCount = 1;
    float frequency[2]{ 100.0f, 100.0f };
    float q[2]{ 0.707f, 0.707f };
    float gain[2]{ 1.0f, 1.0f };
    const int mode;

    // Modes 0 to 2: a transposed direct form II biquad per side (the left serves channel 0, the right
    // channel 1), normalised as juce::dsp::IIR::Coefficients normalises; both sides run in one loop.
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double c1 = 0.0, c2 = 0.0; // b1 - a1 b0, b2 - a2 b0
        double s1 = 0.0, s2 = 0.0;

        void setCoefficients (const std::array<double, 6>& values) noexcept;
        void reset() noexcept { s1 = s2 = 0.0; }
    };
    Section sections[2];
    void runSections (double* left, double* right, int numSamples) noexcept;
    static void runSectionsTogether (FilterStage& a, FilterStage& b, double* left, double* right,
                                     int numSamples) noexcept;
    // Mode 3: A left, A right, B left, B right.
    PeakingBiquad biquads[4];

    Ramp ramps[6]; // frequency L/R, Q L/R, gain L/R
    double rampTime = 0.02;
    int samplesToNextUpdate = 0;
    bool rampActive = false;
    uint64_t coefficientUpdates = 0;

    // Inputs of each side's current design, so an unchanged one is not computed again.
    struct DesignInputs
    {
        float f = 0.0f, q = 0.0f, g = 0.0f;
        bool valid = false;
    };
    DesignInputs designed[2];
    std::array<double, 6> designedValues[2]{}; // modes 0 to 2
    // Mode 2: the trigonometry of each side's last peak design (frequency -1: none yet).
    struct PeakTrig
    {
        double frequency = -1.0, sine = 0.0, cosine = 1.0, q = -1.0, alpha = 0.0;
    };
    PeakTrig peakTrig[2];
    std::array<double, 6> makePeak (int side, double f, double Q, double gainFactor) noexcept;

    // Weight of the second biquad (mode 3): 1 while cascaded, 0 when not, in between while crossfading.
    bool cascadeFollowed = false; // the value of `cascade` the weight heads for
    double cascadeMix = 0.0, cascadeMixStep = 0.0;
    int cascadeMixCountdown = 0;
    bool hasProcessed = false;
    bool secondStale[2]{ false, false }; // an idle second biquad's design lags the first one's
};
