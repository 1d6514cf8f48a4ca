#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace hostkit
{
// Reads a WAV (or AIFF) file into floats. FLAC and Ogg are not built in (Debian's JUCE strips the codecs).
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate);

// Writes PCM (16 or 24 bits) or 32-bit float WAV through a temporary file next to the target, so an
// interrupted write never leaves half a file under the target's name.
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample = 24);

// Converts the sample rate with a windowed-sinc interpolator (low-passed first when going down); the
// result keeps the timing of the source (the interpolator's delay is removed).
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate);
} // namespace hostkit
