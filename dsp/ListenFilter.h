#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// What the listen filter auditions: the section the curve display selected without soloing it, and the
// engine's current values for the sections' frequencies. Sections: -1 none, 0 LB, 1 LMB, 2 MHB, 3 HB,
// 4 HP, 5 LP, 6 LS, 7 HS.
struct ListenSelection
{
    int section = -1;
    std::array<float, 4> bandFrequencyHz{ 1000.0f, 1000.0f, 1000.0f, 1000.0f }; // smoothed band frequencies
    std::array<int, 4> bandType{ 2, 2, 2, 2 }; // 0 "Punchx1", 1 "Punchx2", 2 "Peak"
    int highPassPosition = 0;                  // 0 is "OFF"
    int lowPassPosition = 8;                   // 8 is "OFF"
    float lowShelfFrequencyHz = 100.0f;        // smoothed
    float highShelfFrequencyHz = 10000.0f;     // smoothed
};

// Fourth-order audition filter after trim: a band-pass around a band (its width follows the band's
// shape), a low-pass at a high-pass filter's or low shelf's frequency (what they cut or shape), a
// high-pass at a low-pass filter's or high shelf's frequency. It fades in and out over 20 ms and glides
// exponentially over 20 ms to a new frequency. Audio thread only; processes the first two channels.
class ListenFilter
{
public:
    enum Kind
    {
        off = -1,
        bandPass = 0,
        lowPass = 1,
        highPass = 2
    };

    ListenFilter();

    void prepare (double sampleRate) noexcept;
    void process (juce::AudioBuffer<double>& buffer, const ListenSelection& selection) noexcept;

    Kind getKind() const noexcept { return kind; }
    double getFrequency() const noexcept { return glideCurrent; }
    double getBandwidthOctaves() const noexcept { return bandwidthExponent; }
    double getFadeGain() const noexcept { return fade.getCurrentValue(); }

    // Octaves of the band-pass for a band shape: 1 "Peak", 2 "Punchx2", 1.5 "Punchx1".
    static double bandwidthForType (int type) noexcept;

private:
    struct Target
    {
        Kind kind = off;
        double frequency = 1000.0;
        double bandwidth = 1.0;
    };

    Target targetFor (const ListenSelection& selection) const noexcept;
    void computeCoefficients (double frequency) noexcept;
    void clearStates() noexcept;

    // b0, b1, b2, a1, a2 (normalised by a0) for the two cascaded sections.
    std::array<std::array<double, 5>, 2> coefficients{};
    // [section][channel][s1, s2], transposed direct form II.
    std::array<std::array<std::array<double, 2>, 2>, 2> states{};

    Kind kind = off;
    double glideCurrent = 1000.0;
    double glideTarget = 1000.0;
    double glideStep = 1.0;
    int glideRemaining = 0;
    int glideLength = 0;
    double rate = 48000.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> fade{ 0.0 };
    double bandwidthExponent = 1.0;
};
