#include "display/IRProcessor.h"

#include <cmath>

IRProcessor::IRProcessor() = default;

IRProcessor::~IRProcessor() = default;

void IRProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    impulseBuffer.setSize ((int)spec.numChannels, fftSize, false, false, false);
    timeDomain.resize ((size_t)fftSize);
    frequencyDomain.resize ((size_t)fftSize);
}

bool IRProcessor::isReady() const
{
    return spec.numChannels != 0 && spec.sampleRate != 0.0 && spec.maximumBlockSize != 0 &&
           impulseBuffer.getNumSamples() != 0 && impulseBuffer.getNumChannels() != 0;
}

void IRProcessor::computeResponse()
{
    // A unit sample would drive the engine's saturation stages (band saturation, voicing) far into their
    // curves and the drawn EQ would sag by up to 2 dB; a quiet impulse sees the small-signal response,
    // which is scaled back so that a transparent engine still reads 1.0 in every bin.
    impulseBuffer.clear();
    for (int ch = 0; ch < impulseBuffer.getNumChannels(); ++ch)
        impulseBuffer.setSample (ch, 0, probeLevel);

    if (render)
        render (impulseBuffer);

    const auto n = std::min ((int)timeDomain.size(), impulseBuffer.getNumSamples());
    if (impulseBuffer.getNumChannels() == 0 || n < fftSize || (int)frequencyDomain.size() < fftSize)
        return;

    const auto* response = impulseBuffer.getReadPointer (0);
    for (int i = 0; i < fftSize; ++i)
        timeDomain[(size_t)i] = { (float)(response[i] / probeLevel), 0.0f };

    fft.perform (timeDomain.data(), frequencyDomain.data(), false);
}

std::vector<double> IRProcessor::getMagnitudes()
{
    std::vector<double> magnitudes;
    if (frequencyDomain.size() < (size_t)fftSize)
        return magnitudes;

    magnitudes.resize ((size_t)fftSize / 2);
    for (size_t k = 0; k < magnitudes.size(); ++k)
        magnitudes[k] = std::hypot ((double)frequencyDomain[k].real(), (double)frequencyDomain[k].imag());
    return magnitudes;
}
