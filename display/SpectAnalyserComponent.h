#pragma once

#include "display/AnalyserLevels.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class AnalyserFifo;
class PluginProcessor;

// One level ramp of a spectrum bin: an instant rise, then a linear fall to the floor.
struct BinDecay
{
    float current = -90.0f;
    float target = -90.0f;
    int countdown = 0;
    float step = 0.0f;
    int rampLength = 0;
};

// Windowed FFT of the newest N samples: levels in dB with the tilt pivoting at 1 kHz, floored.
class SpectrumDataMaker
{
public:
    static constexpr int queueSize = 16;

    SpectrumDataMaker();
    void setFftOrder (int order);
    int getFftOrder() const noexcept { return fftOrder; }
    int getFftSize() const noexcept { return 1 << fftOrder; }

    void makeSpectrum (const juce::AudioBuffer<float>& window, float rate);

    // Moves the oldest finished spectrum into `out` (2N floats); false when none waits.
    bool pullSpectrum (std::vector<float>& out);
    void clearQueue();

    float tilt = 4.5f; // dB per octave around 1 kHz
    float lastRate = 44100.0f;
    const std::vector<float>& getWork() const noexcept { return work; }

private:
    int fftOrder = 12;
    std::vector<float> work;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::array<std::vector<float>, queueSize> slots;
    juce::AbstractFifo queue{ queueSize };
};

// A spectrum (dB per bin) to the drawn trace: smoothing across bins, the per-bin decay, the level-to-y
// mapping and the log frequency axis.
class SpectrumPathMaker
{
public:
    static constexpr int queueSize = 16;

    void makePath (std::vector<float>& levels, juce::Rectangle<float> bounds, int fftSize, float binWidth,
                   int rate);
    void updateDecay (const std::vector<float>& levels);
    bool pullPath (juce::Path& out);

    // Whole decay steps a tick consumes at `rate` and `speed`: the real ratio rate / 44100, so the fall
    // takes the same time at every rate.
    static int stepsPerTick (int rate, float speed) noexcept;

    float decaySpeed = 500.0f;
    float floorDb = -90.0f;
    std::vector<BinDecay> decay;
    int sampleRate = 44100;
    int decayRate = 22050;
    float minFrequency = 10.0f;

private:
    std::vector<float> shown;
    std::array<juce::Path, queueSize> slots;
    juce::AbstractFifo queue{ queueSize };
};

// One analysed signal: its window buffer, spectrum maker, path maker and latest trace.
class AnalyserChannel
{
public:
    explicit AnalyserChannel (AnalyserFifo& fifo);

    void update (juce::Rectangle<float> bounds, double sampleRate, bool stopped);
    void setFftOrder (int order);
    int getFftOrder() const noexcept { return dataMaker.getFftOrder(); }
    void discardPending();

    // Reads and clears the changed mark.
    bool takePathChanged() noexcept
    {
        const auto was = pathChanged;
        pathChanged = false;
        return was;
    }

    juce::AudioBuffer<float> windowBuffer;
    SpectrumDataMaker dataMaker;
    AnalyserFifo& source;
    SpectrumPathMaker pathMaker;
    juce::Path latestPath;
    juce::Path shownPath;
    bool pathChanged = true;
    int spectraMade = 0; // FFTs since construction (tests and benchmarks)

private:
    void makeOneSpectrum (juce::Rectangle<float> bounds, double sampleRate);
    juce::AudioBuffer<float> frame;
    std::vector<float> spectrum;
};

// The input and output spectra behind the EQ curve: a transparent child of the curve view over its plot
// area. Every 33 ms its timer drains the processor's two analyser feeds (at most one FFT per signal per
// tick) and marks a changed trace; the view repaints it. Message thread only.
class SpectAnalyserComponent : public juce::Component,
                               public juce::AudioProcessorParameter::Listener,
                               public juce::Timer
{
public:
    static constexpr int tickIntervalMs = 33;

    explicit SpectAnalyserComponent (PluginProcessor& processor);
    ~SpectAnalyserComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;

    void setSpeedIndex (int index);
    void setTilt (float dbPerOctave);
    void setInputHidden (bool hidden) { inputHidden = hidden; }
    void setOutputHidden (bool hidden) { outputHidden = hidden; }
    bool isInputHidden() const noexcept { return inputHidden; }
    bool isOutputHidden() const noexcept { return outputHidden; }

    // The level at a y position of this component (the shared level mapping).
    float dbAtY (float y) const noexcept;
    float yForDb (float db) const noexcept;

    // The output trace when shown, else the input's when shown, else none.
    const juce::Path* peakSourcePath() const noexcept;

    // The highest clear local top (>= 3 dB above both neighbouring valleys) within `tolerance` of x.
    bool findPeakNear (float x, float tolerance, float& peakX, float& peakY, float& peakDb) const;

    void fillSpectrum (juce::Graphics& g, const juce::Path& path, juce::Colour colour) const;

    // The analyser FFT order in use: the Resolution setting, else the processor's.
    int chosenOrder() const noexcept;

    bool running = true;
    juce::Colour inputColour{ 0x1affffffu };
    juce::Colour outputColour{ 0x2a8fb4d6u };
    PluginProcessor& processor;
    bool inputHidden = true;
    bool outputHidden = true;
    bool frozen = false;
    int resolutionOrder = 0;
    AnalyserChannel input;
    AnalyserChannel output;

    int paintCount = 0; // tests and benchmarks

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectAnalyserComponent)
};
