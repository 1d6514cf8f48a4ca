#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// Mono frames for the spectrum analyser: the audio thread writes, the message thread reads, with the
// lock-free fifo indices as the only synchronisation. A full fifo drops frames on the writer side, so
// the audio thread never waits.
class AnalyserFifo
{
public:
    static constexpr int frameCount = 256;
    static constexpr int frameLength = 256;

    AnalyserFifo();

    // Writer side (prepareToPlay, never during processing). Frames already waiting stay waiting but
    // read as silence; the frames' memory is left alone, so a reader copying one at that moment is safe.
    void reset() noexcept;

    // Writer side (audio thread). Takes channel `channel` of the buffer; never allocates.
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    // Reader side (message thread): the number of whole frames waiting.
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    // Reader side: moves the oldest waiting frame into `destination` (1 x frameLength, sized here) and
    // returns true, or returns false when nothing waits. A frame written before the last reset reads
    // as silence.
    bool pull (juce::AudioBuffer<float>& destination);

    int channel = 0;

private:
    int fill = 0;
    std::array<juce::AudioBuffer<float>, frameCount> frames;
    juce::AbstractFifo fifo{ frameCount };
    juce::AudioBuffer<float> current;

    // Each slot remembers the generation it was written in; reset only moves the generation on, so it
    // never has to touch a slot the reader may be holding.
    std::array<uint32_t, frameCount> slotGeneration{};
    std::atomic<uint32_t> generation{ 0 };

    JUCE_DECLARE_NON_COPYABLE (AnalyserFifo)
};

// Analyser FFT order for a host block size: 9 up to 512 samples, then one more per doubling, at most 13.
int fftOrderForBlockSize (int blockSize) noexcept;
