#pragma once

#include "dsp/FilterStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

// One band of the four-band equaliser. Its Q is a function of the gain (a different law per kind), the
// two Punch shapes scale the gain up and add a dip one golden ratio below the centre, and the band re-runs
// its own model on a 16-sample grid so that drift deviations written by its owner reach the sound.
//
// Owners set the fields and then call updateBandFilters(). When `type` changes the owner also sets
// `cascade` of mainSection and dipSection to (type != 2).
class EqBand
{
public:
    EqBand (int kind, const juce::String& name);
    ~EqBand();

    EqBand (const EqBand&) = delete;
    EqBand& operator= (const EqBand&) = delete;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void updateBandFilters();

    // All channels in place (the sections touch channels 0 and 1); marks the buffer as not clear.
    void process (juce::AudioBuffer<double>& buffer);

    const juce::String& getName() const noexcept { return name; }
    double getSampleRate() const noexcept { return sampleRate; }

    static constexpr double phi = 1.618033988749895;
    static constexpr int refreshGrid = 16;
    // Limit of the kind-3 bandwidth ratio as the gain approaches 0 dB.
    static constexpr double unityBandwidthRatio = 1.553773974030037;

    // 2: sections of mode `peak`; 3: prescribed-Nyquist sections (mode `prescribedPeak`).
    const int kind;
    FilterStage mainSection, spareSection, dipSection;

    double samplesSinceRefresh = 1.0e12;
    int64_t sampleCounter = 0;

    int type = 2;                  // 0 "Punchx1", 1 "Punchx2", 2 "Peak"
    float saturationAmount = 0.0f; // read by the engine's band saturation
    bool perSide = true;           // left and right take their own deviations
    bool driftOn = true;           // process() re-runs the model on its own schedule
    bool flat = false;             // band switched off: unity gain, drift still applies

    float frequency = 10.0f;      // Hz
    float frequencyOffset = 0.0f; // Hz, added to frequency
    float gainDb = -2.0f;
    float qOffset = 0.0f;      // added to the computed Q
    float gainOffsetDb = 0.0f; // added to gainDb before the shape scaling only
    float freqDrift[2]{ 0.0f, -1.0f };
    float qDrift[2]{ 0.0f, -1.0f };
    float gainDrift[2]{ 0.0f, -1.0f };
    float driftJitter = 0.0f; // the refresh period is multiplied by 1 + driftJitter
    float driftPeriodMs = 46.97f;

private:
    bool dipWanted() const noexcept { return type == 0 || type == 1; }
    void followShapeSwitch() noexcept;
    void runDip (double* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // Weight of the dip section: 1 while a Punch shape runs, 0 for "Peak", in between for the ramp time
    // after a shape change while audio runs (the dip is mixed with its input, so it fades in or out).
    bool dipFollowed = false; // the shape the weight heads for: true for a Punch shape
    double dipMix = 0.0, dipMixStep = 0.0;
    int dipMixCountdown = 0;
    bool hasProcessed = false;
    juce::AudioBuffer<double> dipDry; // the dip's input while it fades

    double sampleRate = 44100.0;
    int blockSize = 512;
    int channelCount = 2;
    juce::String name;
};
