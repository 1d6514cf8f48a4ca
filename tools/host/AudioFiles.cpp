/*
 * Moves audio between files and float buffers and changes its sample rate. Reading and writing
 * report failure through juce::Result with a message that can be shown as it is, and reading sets
 * the caller's rate only once the samples are in. resample() works on whole buffers, one channel
 * at a time, and has no failure path: rates it cannot use return the source unchanged.
 */
#include "AudioFiles.h"

#include <algorithm>
#include <cmath>

namespace hostkit
{
juce::Result readAudioFile (const juce::File& file, juce::AudioBuffer<float>& samples, double& sampleRate)
{
    if (!file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());

    juce::AudioFormatManager formats;
    // The format manager takes ownership of the formats registered with it.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return juce::Result::fail ("not a WAV or AIFF file: " + file.getFullPathName());
    if (reader->numChannels <= 0 || reader->lengthInSamples <= 0)
        return juce::Result::fail ("no audio in " + file.getFullPathName());
    // AudioBuffer counts samples in int while the reader counts in 64 bits, so the length must be
    // checked before the cast below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail ("too long: " + file.getFullPathName());

    samples.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    if (!reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
        return juce::Result::fail ("cannot read " + file.getFullPathName());
    sampleRate = reader->sampleRate;
    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return juce::Result::fail ("bits per sample must be 16, 24 or 32");
    if (!file.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create " + file.getParentDirectory().getFullPathName());

    // On every early return below, the destructor of this object deletes the temporary file and
    // the target stays as it was.
    juce::TemporaryFile temporary (file);
    {
        // The inner scope destroys the writer before the target is replaced. That completes the
        // WAV header and closes the stream; moving the file earlier could leave it incomplete.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return juce::Result::fail ("cannot write " + temporary.getFile().getFullPathName());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int)samples.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("cannot write WAV at " + juce::String (sampleRate) + " Hz");
        // Released only once a writer exists: if createWriterFor() fails, the unique_ptr must
        // still delete the stream.
        stream.release(); // the writer owns it now

        if (!writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    if (!temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& source, double fromRate, double toRate)
{
    if (fromRate <= 0.0 || toRate <= 0.0 || fromRate == toRate)
        return source;

    const double ratio = fromRate / toRate; // source samples per output sample
    const int delay = (int)std::ceil (juce::WindowedSincInterpolator::getBaseLatency());
    // The delay is counted in source samples, so `skip` divides it by the ratio. From 96000 to
    // 48000 Hz the ratio is 2: 1000 samples become 500, and a delay of 100 means dropping the
    // first 50 outputs.
    const int outputLength = (int)std::lround (source.getNumSamples() / ratio);
    const int skip = (int)std::lround (juce::WindowedSincInterpolator::getBaseLatency() / ratio);
    // Zeros after the source feed the interpolator while it makes the `skip` extra outputs. In the
    // same example it consumes (500 + 50) * 2 = 1100 samples of the 1408 provided.
    const int padded = source.getNumSamples() + 4 * delay + (int)std::ceil (ratio) * 4;

    juce::AudioBuffer<float> result (source.getNumChannels(), outputLength);
    std::vector<float> in ((size_t)padded), out ((size_t)(outputLength + skip));

    for (int ch = 0; ch < source.getNumChannels(); ++ch)
    {
        std::fill (in.begin(), in.end(), 0.0f);
        std::copy (source.getReadPointer (ch), source.getReadPointer (ch) + source.getNumSamples(),
                   in.begin());

        // Only going down needs the filter, because content above the new Nyquist frequency would
        // otherwise alias. Going up adds no such content.
        if (toRate < fromRate)
        {
            // An eighth-order Butterworth low-pass at 0.42 of the new rate, run forwards and backwards:
            // no phase shift, and about 65 dB down where the new Nyquist frequency folds the band back.
            for (int pass = 0; pass < 2; ++pass)
            {
                for (double q : { 0.5098, 0.6013, 0.9000, 2.5629 })
                {
                    // A new filter for each section and pass starts with clear state, so nothing
                    // carries over from another pass or channel.
                    juce::IIRFilter filter;
                    filter.setCoefficients (juce::IIRCoefficients::makeLowPass (fromRate, 0.42 * toRate, q));
                    filter.processSamples (in.data(), padded);
                }
                // Runs after both passes: the first reversal sets up the backward run, the second
                // restores the time order.
                std::reverse (in.begin(), in.end());
            }
        }

        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, in.data(), out.data(), outputLength + skip);
        result.copyFrom (ch, 0, out.data() + skip, outputLength);
    }
    return result;
}
} // namespace hostkit
