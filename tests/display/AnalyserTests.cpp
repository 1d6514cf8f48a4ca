#include "DisplayTestSupport.h"

#include "display/SpectAnalyserComponent.h"
#include "processor/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>

using displaytest::ViewFixture;

namespace
{
juce::AudioBuffer<float> sine (int n, double hz, double rate, float amplitude = 1.0f, int offset = 0)
{
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i,
                     amplitude *
                         (float)std::sin (2.0 * juce::MathConstants<double>::pi * hz * (i + offset) / rate));
    return b;
}

// The level in a bin of the last spectrum (its queue is drained).
float binLevel (SpectrumDataMaker& maker, int bin)
{
    std::vector<float> spectrum;
    std::vector<float> last;
    while (maker.pullSpectrum (spectrum))
        last = spectrum;
    return last.empty() ? -1000.0f : last[(size_t)bin];
}

// Every y of a path.
std::vector<float> pathYs (const juce::Path& path)
{
    std::vector<float> ys;
    for (juce::Path::Iterator it (path); it.next();)
        ys.push_back (it.y1);
    return ys;
}

// Plays a stereo signal through the processor (feeds both analyser fifos and marks audio as running).
void play (testsupport::TestHost& host, int samples, double hz, float amplitude = 0.5f, double hz2 = 0.0)
{
    juce::AudioBuffer<float> block (2, 512);
    static int position = 0;
    for (int done = 0; done < samples; done += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                const auto t = (double)(position + i) / 48000.0;
                auto v = amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t);
                if (hz2 > 0.0)
                    v += amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz2 * t);
                block.setSample (c, i, (float)v);
            }
        position += 512;
        host.process (block);
    }
}
} // namespace

TEST (SpectrumData, SineOnABinCentreReadsZeroDbAndTheTiltPivotsAtOneKilohertz)
{
    // 40960 Hz and 4096 points: bins every 10 Hz, so 500 Hz, 1 kHz and 2 kHz are bin centres.
    const double rate = 40960.0;
    struct Case
    {
        int bin;
        float tiltDb; // expected change at 4.5 dB per octave
    };
    for (const auto& c :
         { Case{ 50, -4.5f }, Case{ 100, 0.0f }, Case{ 200, 4.5f }, Case{ 333, 4.5f * std::log2 (3.33f) } })
    {
        SpectrumDataMaker maker;
        ASSERT_EQ (maker.getFftSize(), 4096);
        const auto signal = sine (4096, c.bin * rate / 4096.0, rate);
        maker.tilt = 0.0f;
        maker.makeSpectrum (signal, (float)rate);
        const auto flat = binLevel (maker, c.bin);
        EXPECT_NEAR (flat, 0.0f, 0.05f) << c.bin;
        maker.tilt = 4.5f;
        maker.makeSpectrum (signal, (float)rate);
        EXPECT_NEAR (binLevel (maker, c.bin) - flat, c.tiltDb, 1.0e-3f) << c.bin;
    }

    // Silence and a signal that is not finite read as the floor.
    SpectrumDataMaker maker;
    juce::AudioBuffer<float> silent (1, 4096);
    silent.clear();
    maker.makeSpectrum (silent, (float)rate);
    EXPECT_EQ (binLevel (maker, 10), analyserFloorDb);
    silent.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    maker.makeSpectrum (silent, (float)rate);
    EXPECT_EQ (binLevel (maker, 10), analyserFloorDb);
}

TEST (SpectrumPath, FallTakesTheSameNumberOfTicksAtEveryRateAndRisesAtOnce)
{
    // A flat spectrum (smoothing across bins keeps it flat) at 0 dB for one tick, then silence: ticks
    // until the trace shows the floor, at speed 500 ("Medium").
    const int fftSize = 4096;
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 600.0f, 400.0f);
    auto tick = [&] (SpectrumPathMaker& maker, float level, int rate)
    {
        std::vector<float> levels ((size_t)fftSize / 2, level);
        maker.makePath (levels, bounds, fftSize, (float)rate / fftSize, rate);
        return maker.decay[100].current;
    };
    auto ticksToFall = [&] (int rate)
    {
        SpectrumPathMaker maker;
        EXPECT_EQ (tick (maker, 0.0f, rate), 0.0f) << rate; // an instant rise
        int ticks = 0;
        while (tick (maker, analyserFloorDb, rate) > analyserFloorDb && ticks < 10000)
            ++ticks;
        return ticks + 1;
    };
    const auto reference = ticksToFall (44100);
    EXPECT_EQ (reference, 19); // about 0.6 s of 33 ms ticks: one tick starts the ramp, 18 run it
    for (int rate : { 32000, 48000, 96000, 192000 })
        EXPECT_EQ (ticksToFall (rate), reference) << rate;
    EXPECT_EQ (SpectrumPathMaker::stepsPerTick (32000, 500.0f), 362); // the integer ratio would give 0
    EXPECT_EQ (SpectrumPathMaker::stepsPerTick (44100, 500.0f), 500);

    // A rise in the middle of a fall shows at once; a lower level never speeds the fall up.
    SpectrumPathMaker maker;
    tick (maker, -10.0f, 48000);
    const auto first = tick (maker, -60.0f, 48000);
    EXPECT_LT (first, -10.0f);
    const auto second = tick (maker, -85.0f, 48000);
    // One tick consumes int (48000 / 44100 x 500) = 544 steps of the ramp plus the step of the tick itself.
    EXPECT_NEAR (first - second, 545.0f * (-10.0f - first), 0.01f);
    EXPECT_LT (second, -12.0f);
    EXPECT_EQ (tick (maker, -12.0f, 48000), -12.0f);
}

TEST (SpectrumPath, LevelsMapLikeTheScaleBesideThePlot)
{
    ViewFixture f;
    auto& v = *f.view;
    for (int range : { 60, 90, 120 })
    {
        GlobalUiSettings::analyserRangeDb.store (range);
        v.timerCallback (IRGraph::settingsTimerId);
        ASSERT_EQ (analyserFloorDb, (float)-range);
        for (float level : { 0.0f, -10.0f, -30.0f, (float)-range })
        {
            SpectrumPathMaker maker;
            std::vector<float> levels (2048, level);
            const auto bounds = v.analyser.getLocalBounds().toFloat();
            maker.makePath (levels, bounds, 4096, 48000.0f / 4096, 48000);
            juce::Path path;
            ASSERT_TRUE (maker.pullPath (path));
            // Smoothing across bins keeps a constant spectrum constant; each point lies where the label of
            // that level sits.
            for (auto y : pathYs (path))
                ASSERT_NEAR (y + (float)v.plotArea.getY(), v.analyserLevelY (level), 1.0e-3f) << level;
            EXPECT_NEAR (v.analyser.dbAtY (v.analyserLevelY (level) - (float)v.plotArea.getY()), level,
                         1.0e-3f);
        }
        // The floor is the bottom edge, 0 dB the top.
        EXPECT_FLOAT_EQ (v.analyserLevelY ((float)-range), (float)v.plotArea.getBottom());
        EXPECT_FLOAT_EQ (v.analyserLevelY (0.0f), (float)v.plotArea.getY());
    }
}

TEST (Analyser, FollowsAudioFreezesAndSinksToTheFloorWhenBypassed)
{
    ViewFixture f;
    auto& a = f.view->analyser;
    a.resolutionOrder = 12;
    a.timerCallback(); // the first tick sets the order
    play (f.host, 8192, 1000.0);
    a.timerCallback();
    EXPECT_EQ (a.output.getFftOrder(), 12);
    EXPECT_EQ (f.processor().outputFifo.getNumReady(), 0);
    ASSERT_FALSE (a.output.latestPath.isEmpty());
    EXPECT_TRUE (a.output.takePathChanged());
    float px = 0, py = 0, peakDb = 0;
    const auto x1k = (float)((std::log10 (1000.0) - 1.0) / (std::log10 (24000.0) - 1.0) * a.getWidth());
    ASSERT_TRUE (a.findPeakNear (x1k, 10.0f, px, py, peakDb));
    EXPECT_NEAR (peakDb, -6.0f, 3.0f); // a sine of 0.5 (the smoothing across bins takes a little)

    // A hidden trace is still analysed, but not painted.
    a.setOutputHidden (true);
    const auto made = a.output.spectraMade;
    play (f.host, 1024, 1000.0);
    a.timerCallback();
    EXPECT_EQ (a.output.spectraMade, made + 1);
    a.setOutputHidden (false);

    // Frozen: frames are thrown away and the trace stays.
    const auto before = a.output.latestPath;
    a.frozen = true;
    play (f.host, 4096, 3000.0);
    a.timerCallback();
    EXPECT_EQ (f.processor().outputFifo.getNumReady(), 0);
    EXPECT_EQ (f.processor().inputFifo.getNumReady(), 0);
    EXPECT_TRUE (a.output.latestPath == before);
    a.frozen = false;

    // Bypassed: every tick feeds silence, both traces fall to the bottom edge within the ramp.
    f.host.setParameter (ids::bypass, 1.0f);
    for (int tick = 0; tick < 20; ++tick)
    {
        play (f.host, 1536, 1000.0);
        a.timerCallback();
    }
    for (auto* channel : { &a.input, &a.output })
        for (auto y : pathYs (channel->latestPath))
            ASSERT_NEAR (y, (float)a.getHeight(), 1.0e-3f);
}

TEST (Analyser, OrderFollowsTheResolutionElseTheBlockSize)
{
    struct Case
    {
        int block, resolution, order;
    };
    for (const auto& c :
         { Case{ 512, 0, 9 }, Case{ 4096, 0, 12 }, Case{ 512, 13, 13 }, Case{ 8192, 11, 11 } })
    {
        GlobalUiSettings::restoreDefaults();
        testsupport::TestHost host;
        host.prepare (48000.0, c.block);
        IRGraph view (host.processor(), displaytest::processorProvider (host.processor()));
        view.setBounds (0, 0, 720, 689);
        view.setVisible (true);
        GlobalUiSettings::analyserResolution.store (c.resolution);
        view.timerCallback (IRGraph::settingsTimerId);
        view.analyser.timerCallback();
        EXPECT_EQ (view.analyser.input.getFftOrder(), c.order) << c.block << " " << c.resolution;
        EXPECT_EQ (view.analyser.output.getFftOrder(), c.order);
        EXPECT_EQ (view.analyser.output.windowBuffer.getNumSamples(), 1 << c.order);
    }
    GlobalUiSettings::restoreDefaults();
}

TEST (Analyser, FindPeakNear)
{
    ViewFixture f;
    auto& a = f.view->analyser;
    const auto y = [&] (float db) { return a.yForDb (db); };
    auto trace = [&] (std::initializer_list<std::pair<float, float>> points)
    {
        // The search sees the end points of the trace's segments, so its first point never counts.
        juce::Path p;
        p.startNewSubPath (-10.0f, y (-60.0f));
        bool first = false;
        for (auto [x, db] : points)
        {
            if (first)
                p.startNewSubPath (x, y (db));
            else
                p.lineTo (x, y (db));
            first = false;
        }
        return p;
    };
    struct Case
    {
        const char* what;
        juce::Path output, input;
        bool outputShown, inputShown;
        float x, tolerance;
        bool found;
        float peakX;
    };
    const auto twoPeaks =
        trace ({ { 0, -60 }, { 10, -50 }, { 20, -60 }, { 30, -40 }, { 40, -60 }, { 50, -70 } });
    const auto shallow = trace ({ { 0, -60 }, { 10, -58 }, { 20, -60 }, { 30, -59 } });
    const auto tied = trace ({ { 0, -60 }, { 10, -40 }, { 20, -60 }, { 30, -40 }, { 40, -60 } });
    const std::vector<Case> cases{
        { "the highest top within the tolerance wins", twoPeaks, {}, true, false, 20.0f, 12.0f, true, 30.0f },
        { "only the near one in a tight window", twoPeaks, {}, true, false, 12.0f, 3.0f, true, 10.0f },
        { "nothing near", twoPeaks, {}, true, false, 45.0f, 2.0f, false, 0.0f },
        { "less than 3 dB of prominence", shallow, {}, true, false, 10.0f, 30.0f, false, 0.0f },
        { "the first of two equal tops", tied, {}, true, false, 20.0f, 15.0f, true, 10.0f },
        { "output hidden: the input is searched", shallow, twoPeaks, false, true, 30.0f, 2.0f, true, 30.0f },
        { "both hidden", twoPeaks, twoPeaks, false, false, 30.0f, 20.0f, false, 0.0f },
        { "an empty trace", {}, twoPeaks, true, true, 30.0f, 20.0f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        a.output.latestPath = c.output;
        a.input.latestPath = c.input;
        a.setOutputHidden (!c.outputShown);
        a.setInputHidden (!c.inputShown);
        float px = -1, py = -1, db = 0;
        const auto found = a.findPeakNear (c.x, c.tolerance, px, py, db);
        EXPECT_EQ (found, c.found) << c.what;
        if (found && c.found)
        {
            EXPECT_FLOAT_EQ (px, c.peakX) << c.what;
            EXPECT_NEAR (db, a.dbAtY (py), 1.0e-4f) << c.what;
        }
    }
}

TEST (AnalyserPaint, TwoToneSnapshotThenTheFloor)
{
    ViewFixture f;
    auto& v = *f.view;
    v.analyser.resolutionOrder = 13;
    v.analyser.timerCallback();
    for (int tick = 0; tick < 4; ++tick)
    {
        play (f.host, 1536, 200.0, 0.25f, 5000.0);
        v.analyser.timerCallback();
    }
    v.timerCallback (IRGraph::settingsTimerId);
    displaytest::writeSnapshot (displaytest::snapshot (v), "analyser_two_tone");
    displaytest::writeSnapshot (displaytest::snapshot (v, 2.0f), "analyser_two_tone_2x");

    f.host.setParameter (ids::bypass, 1.0f);
    for (int tick = 0; tick < 20; ++tick)
        v.analyser.timerCallback();
    displaytest::writeSnapshot (displaytest::snapshot (v), "analyser_floor");
    for (auto y : pathYs (v.analyser.output.latestPath))
        ASSERT_NEAR (y, (float)v.analyser.getHeight(), 1.0e-3f);
}
