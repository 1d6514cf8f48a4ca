#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>
#include <functional>
#include <vector>

// Measures the response of whatever `render` runs (the curve engine) by sending an impulse through it
// and taking an 8192-point FFT, scaled so that a transparent engine gives 1.0 in every bin. Never shown: it
// is a component only so the display code can treat it like its other parts. Every call happens under the
// owner's IR lock.
class IRProcessor : public juce::Component
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;

    IRProcessor();
    ~IRProcessor() override;

    void prepare (const juce::dsp::ProcessSpec& newSpec);
    bool isReady() const;

    // Height of the measuring impulse: low enough for the engine's saturation stages to be transparent.
    static constexpr double probeLevel = 1.0e-2;

    // Impulse in every channel, render, FFT of channel 0 (scaled by 1 / probeLevel).
    void computeResponse();

    // Linear magnitudes of bins 0 .. N/2 - 1.
    std::vector<double> getMagnitudes();

    std::function<void (juce::AudioBuffer<double>&)> render;
    juce::AudioBuffer<double> impulseBuffer;
    std::vector<std::complex<float>> timeDomain;
    std::vector<std::complex<float>> frequencyDomain;
    juce::dsp::FFT fft{ fftOrder };
    juce::dsp::ProcessSpec spec{ 44100.0, 256, 1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRProcessor)
};
