#include "processor/AnalyserFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A chunk whose samples count up from `first`, so frames can be checked for order and continuity.
juce::AudioBuffer<float> ramp (int samples, int first)
{
    juce::AudioBuffer<float> b (1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample (0, i, (float)(first + i));
    return b;
}
} // namespace

TEST (MeterAnalyserFifo, FftOrderFollowsBlockSize)
{
    struct Case
    {
        int blockSize, order;
    };
    const Case cases[] = {
        { 0, 9 },     { 64, 9 },    { 512, 9 },   { 513, 10 },  { 1024, 10 }, { 1025, 11 },
        { 2048, 11 }, { 2049, 12 }, { 4096, 12 }, { 4097, 13 }, { 8192, 13 }, { 65536, 13 }
    };
    for (const auto& c : cases)
        EXPECT_EQ (fftOrderForBlockSize (c.blockSize), c.order) << c.blockSize;
}

TEST (MeterAnalyserFifo, AssemblesFramesAcrossUnevenChunks)
{
    AnalyserFifo fifo;
    fifo.reset();

    // 100-sample chunks: frames complete inside chunks, and a partial frame does not count.
    for (int k = 0; k < 6; ++k)
        fifo.push (ramp (100, k * 100));
    EXPECT_EQ (fifo.getNumReady(), 2); // 600 samples = 2 frames + 88

    juce::AudioBuffer<float> frame;
    for (int f = 0; f < 2; ++f)
    {
        ASSERT_TRUE (fifo.pull (frame));
        ASSERT_EQ (frame.getNumChannels(), 1);
        ASSERT_EQ (frame.getNumSamples(), AnalyserFifo::frameLength);
        for (int i = 0; i < AnalyserFifo::frameLength; ++i)
            ASSERT_EQ (frame.getSample (0, i), (float)(f * 256 + i)) << "frame " << f << " sample " << i;
    }
    EXPECT_FALSE (fifo.pull (frame));
}

TEST (MeterAnalyserFifo, FullFifoQueues255FramesAndDropsTheRest)
{
    AnalyserFifo fifo;
    fifo.reset();

    for (int k = 0; k < 300; ++k)
        fifo.push (ramp (256, k * 256));
    EXPECT_EQ (fifo.getNumReady(), 255);

    // The oldest frames are kept; the writer dropped the newest.
    juce::AudioBuffer<float> frame;
    int pulled = 0;
    while (fifo.pull (frame))
    {
        ASSERT_EQ (frame.getSample (0, 0), (float)(pulled * 256));
        ++pulled;
    }
    EXPECT_EQ (pulled, 255);

    // Room again: the next frame goes in.
    fifo.push (ramp (256, 0));
    EXPECT_EQ (fifo.getNumReady(), 1);
}

TEST (MeterAnalyserFifo, ResetSilencesWaitingFramesAndRestartsTheFrame)
{
    AnalyserFifo fifo;
    fifo.reset();

    fifo.push (ramp (256 * 3 + 10, 1));
    ASSERT_EQ (fifo.getNumReady(), 3);

    fifo.reset();
    EXPECT_EQ (fifo.getNumReady(), 3); // still waiting, now silent

    fifo.push (ramp (256, 5000)); // the 10 samples before the reset are gone
    ASSERT_EQ (fifo.getNumReady(), 4);

    juce::AudioBuffer<float> frame;
    for (int f = 0; f < 3; ++f)
    {
        ASSERT_TRUE (fifo.pull (frame));
        EXPECT_EQ (frame.getMagnitude (0, 0, AnalyserFifo::frameLength), 0.0f) << "frame " << f;
    }
    ASSERT_TRUE (fifo.pull (frame));
    EXPECT_EQ (frame.getSample (0, 0), 5000.0f);
    EXPECT_EQ (frame.getSample (0, 255), 5255.0f);
}

TEST (MeterAnalyserFifo, ReadsTheConfiguredChannelAndIgnoresMissingOnes)
{
    AnalyserFifo fifo;
    fifo.reset();
    fifo.channel = 1;

    juce::AudioBuffer<float> stereo (2, 256);
    stereo.clear();
    stereo.setSample (1, 7, 0.5f);
    fifo.push (stereo);
    fifo.push (ramp (256, 0)); // one channel only: nothing to take

    ASSERT_EQ (fifo.getNumReady(), 1);
    juce::AudioBuffer<float> frame;
    ASSERT_TRUE (fifo.pull (frame));
    EXPECT_EQ (frame.getSample (0, 7), 0.5f);
}

// A reader draining while the writer pushes and resets (prepareToPlay on another thread): every frame
// that comes out is either a whole frame of one push or silence, never a mixture.
TEST (MeterAnalyserFifo, ReaderSeesWholeFramesWhileWriterResets)
{
    AnalyserFifo fifo;
    fifo.reset();
    std::atomic<bool> done{ false };
    std::atomic<int> badFrames{ 0 };
    std::atomic<int> framesRead{ 0 };

    std::thread reader (
        [&]
        {
            juce::AudioBuffer<float> frame;
            while (!done.load() || fifo.getNumReady() > 0)
            {
                if (!fifo.pull (frame))
                    continue;
                ++framesRead;
                const auto first = frame.getSample (0, 0);
                for (int i = 1; i < AnalyserFifo::frameLength; ++i)
                    if (frame.getSample (0, i) != first)
                    {
                        ++badFrames;
                        break;
                    }
            }
        });

    juce::AudioBuffer<float> chunk (1, 256);
    for (int k = 0; k < 20000; ++k)
    {
        chunk.clear();
        juce::FloatVectorOperations::fill (chunk.getWritePointer (0), (float)(1 + k % 1000), 256);
        fifo.push (chunk);
        if (k % 97 == 0)
            fifo.reset();
    }
    done = true;
    reader.join();

    EXPECT_EQ (badFrames.load(), 0);
    EXPECT_GT (framesRead.load(), 0);
}
