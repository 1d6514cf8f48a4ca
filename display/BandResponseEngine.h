#pragma once

#include "dsp/DriftSvf.h"
#include "dsp/EqBand.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

// Sections of the curve display, in the order of every per-section array of the view.
enum BandResponseRow
{
    lbRow = 0,
    lmbRow = 1,
    hmbRow = 2,
    hbRow = 3,
    highPassRow = 4,
    lowPassRow = 5,
    lowShelfRow = 6,
    highShelfRow = 7,
    numBandRows = 8
};

// The band state the section curves are computed from (frequencies in Hz, band gains in dB, shelf gains
// as the raw shelf value x whose far-side level is 1 + 2x).
struct BandResponseParams
{
    std::array<float, 4> bandFrequency{ 100.0f, 300.0f, 2000.0f, 8000.0f };
    std::array<float, 4> bandGain{ 0.0f, 0.0f, 0.0f, 0.0f };
    std::array<int, 4> bandShape{ 2, 2, 2, 2 };
    int hpPosition = 0;
    int lpPosition = 8;
    float lsFrequency = 100.0f;
    float lsGain = 0.0f;
    float hsFrequency = 8000.0f;
    float hsGain = 0.0f;
};

// Shelf value x to the far-side level in dB (never below -100) and back.
float shelfGainToDb (float x) noexcept;
float dbToShelfGain (float db) noexcept;

// The own response of each EQ section, measured by impulse and FFT from private copies of the audio
// engine's stage objects (drift, ramps and the off switch disabled) and resampled onto a logarithmic grid
// of 256 points from 10 Hz to half the rate. A row is measured again only when its inputs change.
// Message thread only; measuring allocates nothing.
class BandResponseEngine
{
public:
    static constexpr int gridSize = 256;
    using Stage = std::function<void (juce::AudioBuffer<double>&)>;

    BandResponseEngine();
    ~BandResponseEngine();

    BandResponseEngine (const BandResponseEngine&) = delete;
    BandResponseEngine& operator= (const BandResponseEngine&) = delete;

    // Ignores rates that are not finite and positive. Every row becomes stale.
    void prepare (double newSampleRate);

    // Recomputes the rows whose inputs changed; true when any did. False while unprepared.
    bool update (const BandResponseParams& newParams);

    void computeRow (int row);
    void measureRow (int row, const Stage& stage);
    float responseAt (int row, float frequencyHz) const noexcept;

    // Non-finite inputs are compared as given: a NaN never equals (the view keeps NaN out of its snapshot).
    static bool rowInputsEqual (const BandResponseParams& a, const BandResponseParams& b, int row) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fft->getSize(); }
    const std::vector<float>& getFrequencyGrid() const noexcept { return frequencyGrid; }
    const std::vector<float>& getRow (int row) const noexcept
    {
        return rows[(size_t)juce::jlimit (0, 7, row)];
    }
    const BandResponseParams& getParams() const noexcept { return params; }
    bool isRowValid (int row) const noexcept
    {
        return row >= 0 && row < numBandRows && rowValid[(size_t)row];
    }

    // Rows measured since construction (tests and benchmarks).
    int getMeasureCount() const noexcept { return measureCount; }

private:
    static void copyRowInputs (BandResponseParams& to, const BandResponseParams& from, int row) noexcept;
    void fillFlat (int row) noexcept;
    void setFilter (juce::dsp::StateVariableTPTFilter<double>& filter, double cutoff, double resonance);

    double sampleRate = 44100.0;
    bool prepared = false;
    BandResponseParams params;
    std::array<bool, numBandRows> rowValid{};
    std::vector<float> frequencyGrid;
    std::array<std::vector<float>, numBandRows> rows;
    std::unique_ptr<juce::dsp::FFT> fft;
    juce::AudioBuffer<double> impulseBuffer;
    std::vector<float> spectrumBuffer;

    // The real transform of N points as a complex one of N / 2 (even samples real, odd imaginary) and a
    // split: half the work of a plain complex transform of the zero-padded signal.
    void realMagnitudes (const double* samples) noexcept;
    std::unique_ptr<juce::dsp::FFT> halfFft;
    std::vector<std::complex<float>> packed, packedSpectrum, twiddles;
    std::array<std::unique_ptr<EqBand>, 4> bands;
    DriftSvf<double> lowShelf{ "plotLS" };
    DriftSvf<double> highShelf{ "plotHS" };
    juce::dsp::StateVariableTPTFilter<double> highPass, lowPass;
    std::array<Stage, numBandRows> stages;
    int measureCount = 0;
};
