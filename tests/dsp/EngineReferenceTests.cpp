// The whole "main" engine against renders kept in tests/dsp/reference: the cost work on the engine may
// reorder arithmetic, vectorise and approximate, but the sound must stay where it was, within a residual
// 110 dB below the output. Each setting is rendered twice over: the first blocks (ramps, glides and the
// first drift draws) and a stretch after two seconds, where the benchmark measures.
//
// Z517_RECORD_ENGINE_REFERENCE=1 writes the renders instead of comparing (only after a deliberate change
// of the sound).

#include "DriftTestSupport.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;
constexpr int headBlocks = 8;
constexpr int skippedBlocks = 192;
constexpr int tailBlocks = 16;
constexpr double boundDb = 110.0;

struct Setting
{
    const char* name;
    bool heavy;         // OS on, Hammer on, all bands +-12 dB in Punch shapes
    bool moving;        // LMB's frequency automated every block
    bool linearEqAlone; // four bells at +-6 dB with the colour controls' flags off
};

const Setting settings[] = {
    { "defaults", false, false, false },
    { "heavy", true, false, false },
    { "heavy_moving", true, true, false },
    { "linear_eq", false, false, true },
};

juce::File referenceFile (const Setting& s)
{
    return juce::File (Z517_TEST_SOURCE_DIR)
        .getChildFile ("dsp/reference")
        .getChildFile (juce::String ("engine_") + s.name + ".f32");
}

// Interleaved stereo output of the head and tail stretches, with the drift generator seeded and the wall
// clock moving with the audio.
std::vector<float> render (const Setting& s)
{
    drift::seedThisThread (25);
    drifttest::fakeNowMs = 1000;
    platform::setMillisecondSource (&drifttest::fakeClock);

    auto processor = std::make_unique<PluginProcessor>();
    auto set = [&processor] (const juce::String& id, float plain)
    {
        auto* p = processor->parameterTree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    if (s.heavy)
    {
        set (ids::oversampling, 1.0f);
        set (ids::hammer, 1.0f);
        for (int b = 0; b < 4; ++b)
        {
            set (ids::bands[(size_t)b].gain, b % 2 == 0 ? 12.0f : -12.0f);
            set (ids::bands[(size_t)b].type, b % 2 == 0 ? 0.0f : 1.0f);
        }
    }
    if (s.linearEqAlone)
    {
        for (int b = 0; b < 4; ++b)
        {
            set (ids::bands[(size_t)b].gain, b % 2 == 0 ? 6.0f : -6.0f);
            set (ids::bands[(size_t)b].type, 2.0f);
        }
        processor->mainEngine.setControlEnabled (ids::voicing, false);
        processor->mainEngine.setControlEnabled (ids::tremorGain, false);
    }
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    auto* moving = processor->parameterTree.getParameter (ids::lmbFreq);

    juce::Random random (7);
    juce::AudioBuffer<double> buffer (channels, blockSize);
    std::vector<float> out;
    out.reserve ((size_t)((headBlocks + tailBlocks) * blockSize * channels));
    double phase = 0.0, clockMs = 1000.0;
    for (int block = 0; block < headBlocks + skippedBlocks + tailBlocks; ++block)
    {
        if (s.moving)
        {
            phase += 0.05;
            moving->setValueNotifyingHost (0.5f + 0.4f * (float)std::sin (phase));
        }
        // White noise peaking at -6 dBFS.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5 * (2.0 * random.nextDouble() - 1.0));
        processor->mainEngine.processBlock (buffer);
        clockMs += 1000.0 * blockSize / rate;
        drifttest::fakeNowMs = (uint32_t)clockMs;

        if (block < headBlocks || block >= headBlocks + skippedBlocks)
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    out.push_back ((float)buffer.getSample (ch, i));
    }
    platform::setMillisecondSource (nullptr);
    return out;
}

class EngineReference : public ::testing::TestWithParam<Setting>
{
};

TEST_P (EngineReference, OutputStaysWithin110dBOfTheRender)
{
    const auto& s = GetParam();
    const auto output = render (s);
    const auto file = referenceFile (s);

    if (std::getenv ("Z517_RECORD_ENGINE_REFERENCE") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (output.data(), output.size() * sizeof (float)));
        GTEST_SKIP() << "recorded " << file.getFullPathName();
    }

    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored)) << file.getFullPathName();
    ASSERT_EQ (stored.getSize(), output.size() * sizeof (float));
    const auto* reference = static_cast<const float*> (stored.getData());

    // Per channel and stretch, so a fault confined to one side or to the start still shows.
    const int stretchFrames[] = { headBlocks * blockSize, tailBlocks * blockSize };
    size_t start = 0;
    for (int stretch = 0; stretch < 2; ++stretch)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            double level = 0.0, residual = 0.0;
            for (int i = 0; i < stretchFrames[stretch]; ++i)
            {
                const auto k = start + (size_t)(i * channels + ch);
                const double r = reference[k], y = output[k];
                level += r * r;
                residual += (y - r) * (y - r);
            }
            ASSERT_GT (level, 0.0);
            const auto belowDb = 10.0 * std::log10 (level / std::max (residual, 1.0e-300));
            std::printf ("%s %s channel %d: residual %.1f dB below the output\n", s.name,
                         stretch == 0 ? "head" : "tail", ch, belowDb);
            EXPECT_GE (belowDb, boundDb) << s.name << (stretch == 0 ? " head" : " tail") << " channel " << ch;
        }
        start += (size_t)(stretchFrames[stretch] * channels);
    }
}

INSTANTIATE_TEST_SUITE_P (BenchSettings, EngineReference, ::testing::ValuesIn (settings),
                          [] (const auto& p) { return std::string (p.param.name); });
} // namespace
