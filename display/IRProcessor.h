#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <complex>
#include <functional>
#include <vector>

// Measures the response of whatever `render` runs (the curve engine) by sending a unit impulse through
// it and taking an unnormalised 8192-point FFT. Never shown: it is a component only so the display code
// can treat it like its other parts. Every call happens under the owner's IR lock.
class IRProcessor : public juce::Component
{
public:
    static constexpr int fftOrder = 13;
    static constexpr int fftSize = 1 << fftOrder;

    IRProcessor();
    ~IRProcessor() override;

    void prepare (const juce::dsp::ProcessSpec& newSpec);
    bool isReady() const;

    // Impulse in every channel, render, FFT of channel 0. Does nothing while `hold` is set.
    void computeResponse();

    // Linear magnitudes of bins 0 .. N/2 - 1; clears `hold`.
    std::vector<double> getMagnitudes();

    std::function<void (juce::AudioBuffer<double>&)> render;
    bool hold = false;
    juce::AudioBuffer<double> impulseBuffer;
    std::vector<std::complex<float>> timeDomain;
    std::vector<std::complex<float>> frequencyDomain;
    juce::dsp::FFT fft{ fftOrder };
    juce::dsp::ProcessSpec spec{ 44100.0, 256, 1 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRProcessor)
};
