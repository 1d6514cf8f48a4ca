// The engine's short cuts against the plain chain they stand in for: bands-only stretches (while only
// band frequencies move, the stages other than the bands run once per stretch instead of once per
// 16-sample sub-block; the drift draws, the input transformer, the bands and the filter redraws still
// happen at every sub-block start) and stages left out while they are exact identities (the settled,
// fully wet mix). Both render the same settings with the same drift seed and the same clock readings,
// and must give the same output bit for bit: each stage computes every sample the same way, its glides
// count from the steps left, and a stretch only merges sub-blocks whose calls start on the cells' lane
// groups.

#include "DriftTestSupport.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int channels = 2;

// A clock that moves by a millisecond at every reading, so the wall-clock redraws (HP, LP, DC high-pass)
// fall on sub-blocks inside a block, not only on its first one.
uint32_t tickingNowMs = 0;
uint32_t tickingClock()
{
    return tickingNowMs++;
}

struct Case
{
    std::string name;
    int blockSize;    // samples per processBlock call
    int maximumBlock; // prepared block size
    int blocks;
    // Settings before prepare (plain values) and, per block before it runs, the automation.
    std::function<void (PluginProcessor&)> setUp;
    std::function<void (PluginProcessor&, int block)> automate;
    double rate = 48000.0;
    bool tone = false; // a steady 997 Hz sine at -6 dBFS on both channels in place of noise
};

// gtest names a failing case by its name, not its bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

void setPlain (PluginProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void setNormalised (PluginProcessor& p, const juce::String& id, float value)
{
    p.parameterTree.getParameter (id)->setValueNotifyingHost (value);
}

void heavy (PluginProcessor& p)
{
    setPlain (p, ids::oversampling, 1.0f);
    setPlain (p, ids::hammer, 1.0f);
    for (int b = 0; b < 4; ++b)
    {
        setPlain (p, ids::bands[(size_t)b].gain, b % 2 == 0 ? 12.0f : -12.0f);
        setPlain (p, ids::bands[(size_t)b].type, b % 2 == 0 ? 0.0f : 1.0f);
    }
}

// Every filter section on, off-unity levels and mix, polarity inverted, each side drifting on its own.
void everySection (PluginProcessor& p)
{
    setPlain (p, ids::hpActive, 1.0f);
    setPlain (p, ids::hpFreq, 3.0f);
    setPlain (p, ids::lpActive, 1.0f);
    setPlain (p, ids::lpFreq, 2.0f);
    setPlain (p, ids::lsActive, 1.0f);
    setPlain (p, ids::lsGain, 4.0f);
    setPlain (p, ids::hsActive, 1.0f);
    setPlain (p, ids::hsGain, -3.0f);
    setPlain (p, ids::mix, 35.0f);
    setPlain (p, ids::mainOut, 3.0f);
    setPlain (p, ids::trimOut, -2.0f);
    setPlain (p, ids::polarity, 1.0f);
    setPlain (p, ids::dualMono, 1.0f);
    setPlain (p, ids::tremorGain, 0.6f);
    for (int b = 0; b < 4; ++b)
        setPlain (p, ids::bands[(size_t)b].gain, b % 2 == 0 ? 7.0f : -5.0f);
}

void sweep (PluginProcessor& p, const juce::String& id, int block, double speed)
{
    setNormalised (p, id, 0.5f + 0.4f * (float)std::sin (speed * (block + 1)));
}

struct Render
{
    std::vector<double> output;
    uint64_t stretches = 0;
};

Render render (const Case& c, bool shortCuts)
{
    const auto rate = c.rate;
    drift::seedThisThread (41);
    tickingNowMs = 5000;
    platform::setMillisecondSource (&tickingClock);

    auto processor = std::make_unique<PluginProcessor>();
    c.setUp (*processor);
    processor->setRateAndBufferSizeDetails (rate, c.maximumBlock);
    processor->prepareToPlay (rate, c.maximumBlock);
    processor->mainEngine.bandsOnlyBlocks = shortCuts;
    processor->mainEngine.identityStagesLeftOut = shortCuts;

    juce::Random random (11);
    int64_t position = 0;
    juce::AudioBuffer<double> buffer (channels, c.blockSize);
    // Past the voicing drive's two-second glide first: while drives move, every block takes sub-blocks.
    const auto warmUpBlocks = (int)std::ceil (2.1 * rate / c.blockSize);
    std::vector<double> out;
    out.reserve ((size_t)((warmUpBlocks + c.blocks) * c.blockSize * channels));
    for (int k = 0; k < warmUpBlocks + c.blocks; ++k)
    {
        const auto block = k - warmUpBlocks;
        if (block >= 0)
            c.automate (*processor, block);
        for (int i = 0; i < c.blockSize; ++i, ++position)
        {
            const auto tone =
                0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * (double)position / rate);
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, c.tone ? tone : 0.5 * (2.0 * random.nextDouble() - 1.0));
        }
        processor->mainEngine.processBlock (buffer);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
                out.push_back (buffer.getSample (ch, i));
    }
    platform::setMillisecondSource (nullptr);
    return { out, processor->mainEngine.bandsOnlyStretchCount };
}

const Case cases[] = {
    { "HeavyWithLmbSwept", 512, 512, 60, heavy,
      [] (PluginProcessor& p, int block) { sweep (p, ids::lmbFreq, block, 0.05); } },
    // Blocks off the grid, every band moving, every section on, the redraws inside blocks.
    { "EverySectionAllBandsSwept", 300, 512, 80, everySection,
      [] (PluginProcessor& p, int block)
      {
          for (int b = 0; b < 4; ++b)
              sweep (p, ids::bands[(size_t)b].freq, block, 0.07 + 0.02 * b);
      } },
    // Stretches longer than the plan holds (more than 64 sub-blocks per block), HP after the Hammer,
    // step switches on, one band switched off.
    { "LongBlocksHighPassAfterHammer", 2048, 2048, 24,
      [] (PluginProcessor& p)
      {
          everySection (p);
          setPlain (p, ids::hammer, 1.0f);
          setPlain (p, ids::hpfPosition, 1.0f);
          setPlain (p, ids::bands[0].step, 1.0f);
          setPlain (p, ids::bands[2].active, 0.0f);
      },
      [] (PluginProcessor& p, int block)
      {
          sweep (p, ids::lbFreq, block, 0.3);
          sweep (p, ids::hmbFreq, block, 0.2);
      } },
    // A jump that settles inside a block (the last sub-block runs to the block's end), and the paths
    // taking turns while bypass, polarity, the HP position and Main Out change under the sweep.
    { "SettlingJumpsAndSwitches", 512, 512, 90, heavy,
      [] (PluginProcessor& p, int block)
      {
          if (block % 15 == 0)
              setNormalised (p, ids::hmbFreq, block % 30 == 0 ? 0.2f : 0.7f);
          if (block >= 40)
              sweep (p, ids::hbFreq, block, 0.1);
          if (block == 20 || block == 28)
              setPlain (p, ids::bypass, block == 20 ? 1.0f : 0.0f);
          if (block == 50)
              setPlain (p, ids::polarity, 1.0f);
          if (block == 60)
              setPlain (p, ids::hpfPosition, 1.0f);
          if (block == 70)
              setPlain (p, ids::mainOut, -4.0f);
      } },
    // The mix leaving and reaching fully wet while a band moves: the mixer comes back before its
    // volumes move and is left out only once they have settled.
    { "MixAwayFromFullWetAndBack", 512, 512, 50, heavy,
      [] (PluginProcessor& p, int block)
      {
          sweep (p, ids::lmbFreq, block, 0.05);
          if (block == 5 || block == 9 || block == 20 || block == 22 || block == 35)
              setPlain (p, ids::mix, block == 5 || block == 20 ? 40.0f : 0.0f);
      } },
    // The linear EQ alone (colour flags off), a soloed band.
    { "LinearEqSoloedBand", 512, 512, 40,
      [] (PluginProcessor& p)
      {
          for (int b = 0; b < 4; ++b)
          {
              setPlain (p, ids::bands[(size_t)b].gain, b % 2 == 0 ? 6.0f : -6.0f);
              setPlain (p, ids::bands[(size_t)b].type, 2.0f);
          }
          p.mainEngine.setControlEnabled (ids::voicing, false);
          p.mainEngine.setControlEnabled (ids::tremorGain, false);
          p.mainEngine.soloSection.store (SubProcessor::lmbSection);
          p.mainEngine.soloEnabled.store (1);
      },
      [] (PluginProcessor& p, int block) { sweep (p, ids::lmbFreq, block, 0.09); } },
    // The oversampled Hammer with every section on, a steady tone: short blocks off the grid at 44.1 kHz
    // and long ones at 96 kHz, every band moving.
    { "OversampledHammerShortBlocks", 30, 512, 441,
      [] (PluginProcessor& p)
      {
          everySection (p);
          setPlain (p, ids::oversampling, 1.0f);
          setPlain (p, ids::hammer, 1.0f);
      },
      [] (PluginProcessor& p, int block)
      {
          for (int b = 0; b < 4; ++b)
              sweep (p, ids::bands[(size_t)b].freq, block, (0.03 + 0.01 * b) * 30.0 / 512.0);
      },
      44100.0, true },
    { "OversampledHammerLongBlocks", 1000, 1000, 29,
      [] (PluginProcessor& p)
      {
          everySection (p);
          setPlain (p, ids::oversampling, 1.0f);
          setPlain (p, ids::hammer, 1.0f);
      },
      [] (PluginProcessor& p, int block)
      {
          for (int b = 0; b < 4; ++b)
              sweep (p, ids::bands[(size_t)b].freq, block, (0.03 + 0.01 * b) * 1000.0 / 512.0);
      },
      96000.0, true },
};

// Renders the case with and without the short cuts and compares them sample by sample.
void expectSameOutput (const Case& c, bool shortCutMayRun = true)
{
    const auto plainRender = render (c, false);
    const auto fastRender = render (c, true);
    const auto& plain = plainRender.output;
    const auto& fast = fastRender.output;
    ASSERT_EQ (plain.size(), fast.size());
    EXPECT_EQ (plainRender.stretches, 0u);
    if (shortCutMayRun)
        EXPECT_GT (fastRender.stretches, 0u) << c.name << ": the bands-only path never ran";

    double level = 0.0, residual = 0.0, largest = 0.0;
    size_t first = plain.size();
    for (size_t i = 0; i < plain.size(); ++i)
    {
        const auto d = fast[i] - plain[i];
        level += plain[i] * plain[i];
        residual += d * d;
        largest = std::max (largest, std::abs (d));
        if (d != 0.0 && first == plain.size())
            first = i;
    }
    ASSERT_GT (level, 0.0);
    const auto belowDb = 10.0 * std::log10 (level / std::max (residual, 1.0e-300));
    ::testing::Test::RecordProperty ("residual_db", std::to_string (belowDb));
    if (residual == 0.0)
        std::printf ("%s: %llu stretches, identical output\n", c.name.c_str(),
                     (unsigned long long)fastRender.stretches);
    else
        std::printf ("%s: %llu stretches, largest difference %g, residual %.1f dB below the output, first in "
                     "block %zu channel %zu sample %zu\n",
                     c.name.c_str(), (unsigned long long)fastRender.stretches, largest, belowDb,
                     first / (size_t)(c.blockSize * channels),
                     first % (size_t)(c.blockSize * channels) / (size_t)c.blockSize,
                     first % (size_t)c.blockSize);
    EXPECT_EQ (largest, 0.0) << c.name << ": residual " << belowDb << " dB below the output";
}

class ChainShortCuts : public ::testing::TestWithParam<Case>
{
};

TEST_P (ChainShortCuts, GiveThePlainChainOutput)
{
    expectSameOutput (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Settings, ChainShortCuts, ::testing::ValuesIn (cases),
                          [] (const auto& p) { return p.param.name; });

// A steady tone through the heavy chain while LMB's frequency moves, at every rate the engine runs at,
// with blocks on and off the smoother's grid, oversampling on and off.
std::vector<Case> rateCases()
{
    std::vector<Case> list;
    for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const auto blockSize : { 64, 333, 512 })
            for (const auto oversampling : { true, false })
            {
                Case c;
                c.name = std::to_string ((int)rate) + "Hz_" + std::to_string (blockSize) +
                         (oversampling ? "_Oversampled" : "_NotOversampled");
                c.blockSize = blockSize;
                c.maximumBlock = 512;
                c.blocks = (int)std::ceil (0.35 * rate / blockSize);
                c.setUp = [oversampling] (PluginProcessor& p)
                {
                    heavy (p);
                    setPlain (p, ids::oversampling, oversampling ? 1.0f : 0.0f);
                };
                c.automate = [blockSize, rate] (PluginProcessor& p, int block)
                { sweep (p, ids::lmbFreq, block, 0.05 * blockSize / 512.0 * 48000.0 / rate); };
                c.rate = rate;
                c.tone = true;
                list.push_back (std::move (c));
            }
    return list;
}

class ChainShortCutsAtRates : public ::testing::TestWithParam<Case>
{
};

// Above 96 kHz the engine never takes the bands-only path; the plain chain must still match itself.
TEST_P (ChainShortCutsAtRates, GiveThePlainChainOutput)
{
    expectSameOutput (GetParam(), GetParam().rate <= 96000.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, ChainShortCutsAtRates, ::testing::ValuesIn (rateCases()),
                          [] (const auto& p) { return p.param.name; });
} // namespace
