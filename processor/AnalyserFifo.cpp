/*
 * Cuts incoming blocks into 256-sample frames and passes them between two threads through a ring
 * of preallocated slots. push gathers samples in current and copies each full frame into a slot;
 * pull copies it out and frees the slot. The generation number kept with each slot tells pull
 * whether a reset came after the frame was written.
 */
#include "processor/AnalyserFifo.h"

AnalyserFifo::AnalyserFifo()
{
    // Sized once here, so reset and push never allocate and reset never reshapes a frame in use.
    for (auto& frame : frames)
    {
        frame.setSize (1, frameLength);
        frame.clear();
    }
    current.setSize (1, frameLength);
    current.clear();
}

void AnalyserFifo::reset() noexcept
{
    // Moving the number on makes the waiting frames fail the comparison in pull; fill = 0 drops a
    // half-built frame.
    generation.fetch_add (1, std::memory_order_acq_rel);
    current.clear();
    fill = 0;
}

void AnalyserFifo::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (channel < 0 || channel >= buffer.getNumChannels())
        return;

    const auto* source = buffer.getReadPointer (channel);
    auto remaining = buffer.getNumSamples();

    while (remaining > 0)
    {
        // With fill at 200, a 100-sample block first adds 56 samples, completes the frame, then
        // starts the next with 44.
        const auto n = juce::jmin (remaining, frameLength - fill);
        current.copyFrom (0, fill, source, n);
        source += n;
        remaining -= n;
        fill += n;

        if (fill == frameLength)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToWrite (1, start1, size1, start2, size2);

            if (size1 > 0)
            {
                frames[(size_t)start1].copyFrom (0, 0, current, 0, 0, frameLength);
                // Must be stored before finishedWrite shows the slot to the reader, or pull could
                // compare an outdated number.
                slotGeneration[(size_t)start1] = generation.load (std::memory_order_acquire);
            }

            // Full: the frame is dropped.
            fifo.finishedWrite (size1 + size2);
            fill = 0;
        }
    }
}

bool AnalyserFifo::pull (juce::AudioBuffer<float>& destination)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (1, start1, size1, start2, size2);

    if (size1 <= 0)
        return false;

    destination.setSize (1, frameLength, false, false, true);

    const auto slot = (size_t)start1;
    if (slotGeneration[slot] == generation.load (std::memory_order_acquire))
        destination.copyFrom (0, 0, frames[slot], 0, 0, frameLength);
    else
        destination.clear();

    // Given back only after the copy, since push may overwrite the slot from then on.
    fifo.finishedRead (size1);
    return true;
}

int fftOrderForBlockSize (int blockSize) noexcept
{
    // Zero and negative sizes also end here; 513 already gives 10.
    if (blockSize <= 512)
        return 9;
    if (blockSize <= 1024)
        return 10;
    if (blockSize <= 2048)
        return 11;
    if (blockSize <= 4096)
        return 12;
    return 13;
}
