// Cost of each colour stage per sample at 48 kHz stereo, run at the base rate (factor 1) and as inside a 4x
// oversampled stage (factor 4: four times the samples per base-rate block). The "per_sample" counter is the
// time per base-rate stereo sample frame, the figure the chain's budget is made of.

#include "dsp/BandSaturation.h"
#include "dsp/HammerPost.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingSetup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int baseBlock = 512;
constexpr int channels = 2;

juce::dsp::ProcessSpec specFor (int factor)
{
    return { hostRate * factor, (juce::uint32) (baseBlock * factor), (juce::uint32)channels };
}

// A -12 dBFS programme-like signal: two sines and a little noise.
juce::AudioBuffer<double> makeSource (int factor)
{
    juce::AudioBuffer<double> source (channels, baseBlock * factor);
    juce::Random random (1);
    const double rate = hostRate * factor;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i,
                              0.15 * std::sin (2.0 * 3.141592653589793 * 110.0 * i / rate) +
                                  0.08 * std::sin (2.0 * 3.141592653589793 * 2300.0 * i / rate) +
                                  0.01 * (random.nextDouble() - 0.5));
    return source;
}

void measure (benchmark::State& state, const std::function<void (juce::AudioBuffer<double>&)>& process)
{
    const int factor = (int)state.range (0);
    const auto source = makeSource (factor);
    juce::AudioBuffer<double> buffer (channels, source.getNumSamples());
    for (int warm = 0; warm < 50; ++warm)
    {
        buffer.makeCopyOf (source, true);
        process (buffer);
    }
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter (
        baseBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

SampleRateContext& context()
{
    static SampleRateContext c = []
    {
        SampleRateContext ctx;
        ctx.setSampleRate (hostRate);
        return ctx;
    }();
    return c;
}

void copyOfTheBlock (benchmark::State& state)
{
    measure (state, [] (juce::AudioBuffer<double>&) {});
}

void tremorStage (benchmark::State& state, double tremorGain)
{
    TremorStage stage;
    stage.prepare (specFor ((int)state.range (0)));
    stage.setTargets (TremorStage::targetsForTremorGain (tremorGain, 0.0));
    measure (state, [&] (auto& b) { stage.process (b); });
}

void txEmuCore (benchmark::State& state, bool approximateTanh)
{
    TxEmuCore core;
    core.prepare (specFor ((int)state.range (0)));
    core.approximateTanh = approximateTanh;
    measure (state, [&] (auto& b) { core.process (b); });
}

void voicingStage (benchmark::State& state, float voicing)
{
    VoicingStage stage (&context());
    VoicingTwin twin (&context());
    colour::prepareVoicingStages (specFor ((int)state.range (0)), -100.0f, voicing, stage, twin);
    measure (state, [&] (auto& b) { stage.process (b); });
}

void voicingTwin (benchmark::State& state)
{
    VoicingStage stage (&context());
    VoicingTwin twin (&context());
    colour::prepareVoicingStages (specFor ((int)state.range (0)), -100.0f, 0.0f, stage, twin);
    measure (state, [&] (auto& b) { twin.process (b); });
}

// The Hammer post as the chain runs it: drive in, shaper cell, post pair, difference stage, drive out.
void hammerPost (benchmark::State& state)
{
    HammerPostPair post (&context());
    DifferenceSaturator filter (&context());
    auto shaper = N_735::create (&context());
    VoicingStage stage (&context());
    VoicingTwin twin (&context());
    colour::prepareHammerPost (specFor ((int)state.range (0)), post, filter, *shaper);
    const auto targets = colour::applyVoicing (0.0f, stage, twin, *shaper);
    const double drive = std::pow (10.0, targets.voicingDriveDb / 20.0);
    measure (state,
             [&] (auto& b)
             {
                 b.applyGain (drive);
                 for (int i = 0; i < b.getNumSamples(); ++i)
                     for (int ch = 0; ch < b.getNumChannels(); ++ch)
                         shaper->process (b.getWritePointer (ch)[i], ch);
                 post.process (b);
                 filter.process (b);
                 b.applyGain (1.0 / drive);
             });
}

// The difference stage alone, at the Hammer post's setting (settled).
void differenceStage (benchmark::State& state)
{
    HammerPostPair post (&context());
    DifferenceSaturator filter (&context());
    auto shaper = N_735::create (&context());
    colour::prepareHammerPost (specFor ((int)state.range (0)), post, filter, *shaper);
    measure (state, [&] (auto& b) { filter.process (b); });
}

void opAmpClipper (benchmark::State& state)
{
    std::atomic<float> overshoot{ opAmp::noOvershootDb };
    measure (state,
             [&] (auto& b)
             {
                 processOpAmpClipper (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples(),
                                      12.0, 12.0, overshoot);
             });
}

void bandSaturation (benchmark::State& state)
{
    measure (state,
             [] (auto& b)
             {
                 juce::dsp::AudioBlock<double> block (b);
                 processBandSaturation (block, { 0.5f, 0.5f, 0.0f, 0.3f });
             });
}

// The engine's oversampler (factor index range (1): 2 is 4x) up and straight down again, a base-rate block
// of 512 cut into sub-blocks of range (2) samples (16: the chain's sub-blocks while a parameter is
// automated). Range (0), measure's rate factor, is 1: the oversampler takes the base-rate block.
void oversampler (benchmark::State& state)
{
    PolyphaseOversampler o ((size_t)channels, (int)state.range (1));
    o.initProcessing ((size_t)baseBlock);
    const auto piece = (int)state.range (2);
    measure (state,
             [&] (auto& b)
             {
                 juce::dsp::AudioBlock<double> whole (b);
                 for (int start = 0; start < baseBlock; start += piece)
                 {
                     auto part =
                         whole.getSubBlock ((size_t)start, (size_t)std::min (piece, baseBlock - start));
                     o.processSamplesUp (part);
                     o.processSamplesDown (part);
                 }
             });
}

// One cell at amount 0.5, through its per-sample slot (as the engine runs the Hammer post shaper) or a
// channel block at a time (as the stages run their cells).
void saturationCell (benchmark::State& state, int shaper, bool blockWise)
{
    N_735 cell (&context());
    cell.prepare (specFor ((int)state.range (0)));
    cell.setShaper (shaper);
    cell.setAmount (0.5);
    measure (state,
             [&] (auto& b)
             {
                 for (int ch = 0; ch < b.getNumChannels(); ++ch)
                 {
                     auto* p = b.getWritePointer (ch);
                     if (blockWise)
                         cell.processChannel (p, b.getNumSamples(), ch);
                     else
                         for (int i = 0; i < b.getNumSamples(); ++i)
                             cell.process (p[i], ch);
                 }
             });
}

// One cell at amount 0.5 over the stereo pair in one call, as the stages and the Hammer post run a settled
// cell (both channels in the lanes of one pass).
void saturationCellPair (benchmark::State& state, int shaper, double amount)
{
    N_735 cell (&context());
    cell.prepare (specFor ((int)state.range (0)));
    cell.setShaper (shaper);
    cell.setAmount (amount);
    measure (state, [&] (auto& b)
             { cell.processChannels (b.getArrayOfWritePointers(), b.getNumChannels(), b.getNumSamples()); });
}
} // namespace

BENCHMARK (copyOfTheBlock)->Name ("Colour/BlockCopyBaseline")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (tremorStage, full, 1.0)->Name ("Colour/TremorStage")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (tremorStage, rest, 0.0)->Name ("Colour/TremorStage/tremorGain0")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (txEmuCore, exact, false)->Name ("Colour/TxEmuCore")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (txEmuCore, approximate, true)->Name ("Colour/TxEmuCore/approximateTanh")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (voicingStage, voicing0, 0.0f)->Name ("Colour/VoicingStage/voicing0")->Arg (1)->Arg (4);
BENCHMARK_CAPTURE (voicingStage, voicingMinus100, -100.0f)
    ->Name ("Colour/VoicingStage/voicing-100")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (voicingStage, voicing100, 100.0f)
    ->Name ("Colour/VoicingStage/voicing100")
    ->Arg (1)
    ->Arg (4);
BENCHMARK (voicingTwin)->Name ("Colour/VoicingTwin")->Arg (1)->Arg (4);
BENCHMARK (hammerPost)->Name ("Colour/HammerPost")->Arg (1)->Arg (4);
BENCHMARK (differenceStage)->Name ("Colour/DifferenceStage")->Arg (1)->Arg (4);
BENCHMARK (opAmpClipper)->Name ("Colour/OpAmpClipper")->Arg (1)->Arg (4);
BENCHMARK (bandSaturation)->Name ("Colour/BandSaturation")->Arg (1)->Arg (4);
BENCHMARK (oversampler)
    ->Name ("Colour/Oversampler")
    ->Args ({ 1, 2, 512 })
    ->Args ({ 1, 2, 16 })
    ->Args ({ 1, 1, 512 });
BENCHMARK_CAPTURE (saturationCell, cubic, (int)N_735::cubic, false)
    ->Name ("Colour/N_735/cubic")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCell, sine, (int)N_735::sine, false)
    ->Name ("Colour/N_735/sine")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCell, cubicBlock, (int)N_735::cubic, true)
    ->Name ("Colour/N_735/cubic/channelBlock")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCell, sineBlock, (int)N_735::sine, true)
    ->Name ("Colour/N_735/sine/channelBlock")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCellPair, cubic, (int)N_735::cubic, 0.5)
    ->Name ("Colour/N_735/cubic/stereoPair")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCellPair, sine, (int)N_735::sine, 0.5)
    ->Name ("Colour/N_735/sine/stereoPair")
    ->Arg (1)
    ->Arg (4);
BENCHMARK_CAPTURE (saturationCellPair, sineNearSilence, (int)N_735::sine, 0.1)
    ->Name ("Colour/N_735/sine/stereoPair/amount0.1")
    ->Arg (1)
    ->Arg (4);
