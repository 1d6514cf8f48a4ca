/*
 * Checks the plot view's state without looking at pixels: layout, axis mapping, dots, total curve,
 * solo and the work done per timer tick. Tests set parameters or global settings and then call
 * syncFromParameters, requestSync or a timer callback by hand, so no real time passes. A fake
 * curve provider supplies magnitudes and counts its calls, while rebuild, measure and render
 * counters show whether work was repeated. Two tests use the real provider instead, to tie the
 * view to the processor's own measurement and to the rule that nothing is measured while no view
 * shows. Many expectations compare with a counter read earlier, so the order of steps inside a
 * test matters.
 */
#include "DisplayTestSupport.h"

#include "processor/Identifiers.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using displaytest::FakeCurve;
using displaytest::ViewFixture;

namespace
{
int countVertices (const juce::Path& path)
{
    // Counts start points and line ends only. For a curve drawn as one line this equals the number
    // of magnitudes that were plotted.
    int n = 0;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath ||
            it.elementType == juce::Path::Iterator::lineTo)
            ++n;
    return n;
}
} // namespace

TEST (CurveView, ChildrenNamesAndFocus)
{
    ViewFixture f;
    auto& v = *f.view;
    EXPECT_EQ (v.getName(), "kPlot");
    // The child index is also the paint order: the analyser lies at the back, the overlay above
    // it, then the card, with the chips from index 3 on top.
    EXPECT_EQ (v.getIndexOfChildComponent (&v.analyser), 0);
    EXPECT_EQ (v.getIndexOfChildComponent (&v.overlay), 1);
    EXPECT_EQ (v.getIndexOfChildComponent (&v.card), 2);
    EXPECT_FALSE (v.card.isVisible());
    EXPECT_EQ (v.card.getName(), "kPlotBubble");
    const juce::StringArray chipNames{ "kPlotIn", "kPlotOut", "kPlotRange", "kPlotAnalyser", "kPlotPiano" };
    for (int i = 0; i < chipNames.size(); ++i)
    {
        auto* child = v.getChildComponent (3 + i);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getName(), chipNames[i]);
        EXPECT_TRUE (child->isVisible());
    }

    // Both start as true, so a false afterwards must have come from the call.
    bool self = true, children = true;
    v.overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    v.analyser.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (v.getWantsKeyboardFocus());
    EXPECT_FALSE (v.getMouseClickGrabsKeyboardFocus());
    // A click anywhere over the plot reaches the view itself, never the overlay.
    EXPECT_EQ (v.getComponentAt (v.plotArea.getCentre()), &v);
}

TEST (CurveView, LayoutAtDesignSizeAndDouble)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> chips, plot, piano, in, out, range, analyser, pianoChip;
    };
    // The second size is exactly double, yet some numbers are not: the plot's width goes from 680
    // to 1361 and the piano's height from 21 to 41. The layout has to scale first and round
    // afterwards, so doubling rounded values would fail here.
    const Case cases[]{
        { 720,
          689,
          { 0, 0, 720, 38 },
          { 11, 41, 680, 620 },
          { 11, 663, 680, 21 },
          { 593, 7, 46, 24 },
          { 645, 7, 46, 24 },
          { 509, 7, 78, 24 },
          { 403, 7, 100, 24 },
          { 11, 7, 34, 24 } },
        { 1440,
          1378,
          { 0, 0, 1440, 76 },
          { 22, 82, 1361, 1240 },
          { 22, 1326, 1361, 41 },
          { 1187, 14, 92, 48 },
          { 1291, 14, 92, 48 },
          { 1019, 14, 156, 48 },
          { 807, 14, 200, 48 },
          { 22, 14, 68, 48 } },
    };
    for (const auto& c : cases)
    {
        ViewFixture f;
        auto& v = *f.view;
        v.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (v.chipStrip, c.chips);
        EXPECT_EQ (v.plotArea, c.plot);
        EXPECT_EQ (v.pianoStrip, c.piano);
        EXPECT_EQ (v.analyser.getBounds(), c.plot);
        EXPECT_EQ (v.overlay.getBounds(), v.getLocalBounds());
        EXPECT_EQ (v.inChip.getBounds(), c.in);
        EXPECT_EQ (v.outChip.getBounds(), c.out);
        EXPECT_EQ (v.rangeChip.getBounds(), c.range);
        EXPECT_EQ (v.analyserChip.getBounds(), c.analyser);
        EXPECT_EQ (v.pianoChip.getBounds(), c.pianoChip);
        // The scale is the view's height over the design height of 689, which gives 1378 / 689 = 2
        // for the second case.
        EXPECT_FLOAT_EQ (v.inChip.scale, (float)c.h / 689.0f);
        EXPECT_FLOAT_EQ (v.card.getScale(), (float)c.h / 689.0f);
    }
}

TEST (CurveView, MappingFollowsRateAndRange)
{
    ViewFixture f (44100.0);
    auto& v = *f.view;
    const auto& p = v.plotArea;
    // The axis runs from 10 Hz to half the sample rate, here 22050 Hz. Frequencies beyond either
    // end are held at the plot's edge.
    EXPECT_FLOAT_EQ (v.freqToX (10.0f), (float)p.getX());
    EXPECT_FLOAT_EQ (v.freqToX (1.0f), (float)p.getX());
    EXPECT_FLOAT_EQ (v.freqToX (22050.0f), (float)p.getRight());
    EXPECT_FLOAT_EQ (v.freqToX (40000.0f), (float)p.getRight());
    EXPECT_NEAR (v.xToFreq (v.freqToX (1234.0f)), 1234.0f, 0.05f);
    EXPECT_FLOAT_EQ (v.dbToY (26.0f), (float)p.getY());
    EXPECT_FLOAT_EQ (v.dbToY (-26.0f), (float)p.getBottom());
    EXPECT_NEAR (v.yToDb (v.dbToY (-7.5f)), -7.5f, 1.0e-4f);

    // Doubling the rate moves the right edge from 22050 Hz to 44100 Hz, so 20 kHz has to move
    // left.
    const auto x20k = v.freqToX (20000.0f);
    v.setSampleRate (88200.0f);
    EXPECT_LT (v.freqToX (20000.0f), x20k);
    EXPECT_FLOAT_EQ (v.freqToX (44100.0f), (float)p.getRight());

    struct Range
    {
        float asked, applied;
        const char* chip;
    };
    // A range that cannot be used becomes 26 dB and not the nearest limit: 1, 40 and a value that
    // is not a number all end there. 2.5 is accepted as it is, and only the chip's text rounds it
    // to 3.
    for (const auto& r : { Range{ 1.0f, 26.0f, "26" }, Range{ 40.0f, 26.0f, "26" }, Range{ 6.0f, 6.0f, "6" },
                           Range{ 9.0f, 9.0f, "9" }, Range{ 2.5f, 2.5f, "3" },
                           Range{ std::numeric_limits<float>::quiet_NaN(), 26.0f, "26" } })
    {
        v.setCurveRange (r.asked);
        EXPECT_EQ (v.currentRange, r.applied) << r.asked;
        EXPECT_EQ (v.minDb, -r.applied);
        EXPECT_EQ (v.maxDb, r.applied);
        EXPECT_EQ (v.rangeChip.text, juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + r.chip + " dB");
    }
}

TEST (CurveView, IgnoresRatesThatAreNotPositiveAndFinite)
{
    ViewFixture f;
    auto& v = *f.view;
    // A refused rate must leave both the view and its response calculator at the earlier 48000,
    // since dots and curves would disagree if only one of them changed.
    for (auto bad :
         { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        v.setSampleRate (bad);
        EXPECT_EQ (v.sampleRate, 48000.0f) << bad;
        EXPECT_EQ (v.responses.getSampleRate(), 48000.0);
    }
}

TEST (CurveView, DotsFollowTheBandModel)
{
    ViewFixture f;
    auto& v = *f.view;
    auto& host = f.host;
    const auto& p = v.plotArea;
    // A parameter change alone does not reach the dots, so each group of changes is followed by a
    // sync before anything is read.
    auto sync = [&] { v.syncFromParameters(); };

    // Shelf gains: "lsfgain" is the low shelf, "lsgain" the high shelf.
    EXPECT_EQ (v.gainIds[lowShelfRow], "kv_z517_lsfgain_sldr");
    EXPECT_EQ (v.gainIds[highShelfRow], "kv_z517_lsgain_sldr");
    EXPECT_TRUE (v.gainIds[highPassRow].isEmpty() && v.gainIds[lowPassRow].isEmpty());
    host.setParameter ("kv_z517_lsfgain_sldr", 1.0f);
    host.setParameter ("kv_z517_lsgain_sldr", -0.25f);
    host.setParameter (ids::lsFreq, 150.0f);
    host.setParameter (ids::hsFreq, 7000.0f);
    sync();
    // Shelf values map to dB through a factor: 1 gives 9.54 dB, a factor of 3, and -0.25 gives
    // -6.02 dB, a factor of 0.5.
    EXPECT_NEAR (v.dots[lowShelfRow].gainDb, 9.5424f, 1.0e-3f);
    EXPECT_NEAR (v.dots[highShelfRow].gainDb, -6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (v.dots[lowShelfRow].frequency, 150.0f);
    EXPECT_FLOAT_EQ (v.dots[highShelfRow].frequency, 7000.0f);

    // Off positions show at the first and last real positions, marked off.
    host.setParameter (ids::hpActive, 1.0f);
    host.setParameter (ids::lpActive, 1.0f);
    // Position 0 of the high pass and position 8 of the low pass mean off, even with the section
    // active. The dots then borrow the nearest real position: 20 Hz, and entry 7 of the table.
    host.setParameter (ids::hpFreq, 0.0f);
    host.setParameter (ids::lpFreq, 8.0f);
    sync();
    EXPECT_FLOAT_EQ (v.dots[highPassRow].frequency, 20.0f);
    EXPECT_FALSE (v.dots[highPassRow].on);
    EXPECT_FLOAT_EQ (v.dots[lowPassRow].frequency, lpfStepHz[7]);
    EXPECT_FALSE (v.dots[lowPassRow].on);
    host.setParameter (ids::hpFreq, 5.0f);
    host.setParameter (ids::lpFreq, 3.0f);
    sync();
    EXPECT_FLOAT_EQ (v.dots[highPassRow].frequency, 70.0f);
    EXPECT_TRUE (v.dots[highPassRow].on);
    EXPECT_FLOAT_EQ (v.dots[lowPassRow].frequency, lpfStepHz[3]);
    // The pass filters have no gain parameter, so their dots take their height from the section's
    // own response at the dot's frequency.
    EXPECT_NEAR (v.dots[highPassRow].gainDb, v.responses.responseAt (highPassRow, 70.0f), 1.0e-6f);
    // The position is still a real one, so this shows that the section's switch alone also marks
    // the dot off.
    host.setParameter (ids::hpActive, 0.0f);
    sync();
    EXPECT_FALSE (v.dots[highPassRow].on);

    // The LP dot never passes 0.95 x Nyquist.
    host.setParameter (ids::lpFreq, 8.0f);
    v.setSampleRate (32000.0f);
    // At 32 kHz the limit is 0.95 x 16000 = 15200 Hz. setSampleRate updates the dots itself, so no
    // sync comes before this check.
    EXPECT_FLOAT_EQ (v.dots[lowPassRow].frequency, 0.95f * 16000.0f);
    v.setSampleRate (48000.0f);

    // Hunting forces the hunted band's dot to +12 or -12 dB.
    host.setParameter (ids::lmbGain, 3.0f);
    // Band number 2 here is the row lmbRow. The parameter stays at 3 dB while the hunt runs, so
    // the dot can return to it once the hunt stops.
    f.processor().startFrequencyHunting (2, SubProcessor::huntForceMinus12);
    sync();
    EXPECT_FLOAT_EQ (v.dots[lmbRow].gainDb, -12.0f);
    f.processor().startFrequencyHunting (2, SubProcessor::huntForcePlus12);
    sync();
    EXPECT_FLOAT_EQ (v.dots[lmbRow].gainDb, 12.0f);
    f.processor().stopFrequencyHunting();
    sync();
    EXPECT_FLOAT_EQ (v.dots[lmbRow].gainDb, 3.0f);

    // A dot beyond the range sits on the plot's edge.
    v.setCurveRange (6.0f);
    host.setParameter (ids::lbGain, 12.0f);
    host.setParameter (ids::hbGain, -12.0f);
    sync();
    // The range is 6 dB and the gains are 12 dB either way, so only the drawn height is held at
    // the edge.
    EXPECT_EQ (v.dots[lbRow].y, (float)p.getY());
    EXPECT_EQ (v.dots[hbRow].y, (float)p.getBottom());
    host.setParameter (ids::lbActive, 0.0f);
    sync();
    EXPECT_FALSE (v.dots[lbRow].on);
}

TEST (CurveView, TotalCurveRebuildsOnlyOnChangedInputs)
{
    FakeCurve curve;
    ViewFixture f (48000.0, true, curve.provider());
    auto& v = *f.view;
    // A reference, so the checks after setBounds below use the new plot and not the one from the
    // start.
    const auto& p = v.plotArea;

    // No magnitudes yet: no curve.
    v.syncFromParameters();
    EXPECT_TRUE (v.totalCurve.isEmpty());

    curve.magnitudes.assign (4096, 1.0);
    v.syncFromParameters();
    const auto rebuilds = v.curveRebuilds;
    // 4096 magnitudes cover half of an 8192 point transform, so at 48 kHz the bins are 5.86 Hz
    // apart and bin 1 is the first one drawn.
    EXPECT_EQ (countVertices (v.totalCurve), 4095); // bin 0 (0 Hz) lies below 5 Hz
    EXPECT_NEAR (v.totalCurve.getBounds().getY(), v.dbToY (0.0f), 1.0e-3f);

    // The same measurement again: nothing is rebuilt and the curve layer stays clean.
    v.overlayDirty = false;
    v.syncFromParameters();
    v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.curveRebuilds, rebuilds);
    EXPECT_FALSE (v.overlayDirty);

    // A new plot size, range or rate rebuilds.
    v.setBounds (0, 0, 700, 600);
    // Each of the three setters rebuilds at once and exactly once, without a sync or a tick from
    // the test.
    EXPECT_EQ (v.curveRebuilds, rebuilds + 1);
    v.setCurveRange (12.0f);
    EXPECT_EQ (v.curveRebuilds, rebuilds + 2);
    v.setSampleRate (44100.0f);
    EXPECT_EQ (v.curveRebuilds, rebuilds + 3);

    // Silence lies 2 px below the plot, a huge gain 2 px above it.
    curve.magnitudes.assign (4096, 0.0);
    v.syncFromParameters();
    EXPECT_NEAR (v.totalCurve.getBounds().getBottom(), p.getBottom() + 2.0f, 1.0e-3f);
    curve.magnitudes.assign (4096, 1.0e6);
    v.syncFromParameters();
    EXPECT_NEAR (v.totalCurve.getBounds().getY(), p.getY() - 2.0f, 1.0e-3f);
}

TEST (CurveView, NonFiniteMagnitudesDrawAtZeroDbAndRebuildOnce)
{
    FakeCurve curve;
    ViewFixture f (48000.0, true, curve.provider());
    auto& v = *f.view;
    curve.magnitudes.assign (4096, 2.0);
    // A value that is not a number differs even from itself. If the view compared raw magnitudes
    // with its stored copy, it would see a change on every tick, which the unchanged rebuild count
    // below rules out.
    for (size_t j = 100; j < 200; ++j)
        curve.magnitudes[j] = std::numeric_limits<double>::quiet_NaN();
    curve.magnitudes[300] = std::numeric_limits<double>::infinity();
    v.syncFromParameters();
    const auto rebuilds = v.curveRebuilds;
    for (int tick = 0; tick < 5; ++tick)
        v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.curveRebuilds, rebuilds);
    // Bin 150 is about 879 Hz, bin 300 about 1758 Hz and bin 1000 about 5859 Hz. The first two
    // hold bad values, while the third holds 2.0, which is 6.02 dB.
    const auto binHz = [] (int j) { return (float)(48000.0 * j / 8192.0); };
    EXPECT_NEAR (v.totalCurveDbAt (binHz (150)), 0.0f, 1.0e-4f);
    EXPECT_NEAR (v.totalCurveDbAt (binHz (300)), 0.0f, 1.0e-4f);
    EXPECT_NEAR (v.totalCurveDbAt (binHz (1000)), 6.0206f, 1.0e-3f);
}

TEST (CurveView, RowsRecomputeOnlyOnChangedParametersEvenWhenATreeValueIsNotANumber)
{
    ViewFixture f;
    auto& v = *f.view;
    v.syncFromParameters();
    const auto count = v.responses.getMeasureCount();
    for (int tick = 0; tick < 3; ++tick)
        v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.responses.getMeasureCount(), count);

    f.host.setParameter (ids::hmbGain, 4.0f);
    v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.responses.getMeasureCount(), count + 1);

    // A raw value that is not a number enters the snapshot as the parameter's default.
    f.processor()
        .parameterTree.getRawParameterValue (ids::lsFreq)
        ->store (std::numeric_limits<float>::quiet_NaN());
    v.timerCallback (IRGraph::refreshTimerId);
    // Read after the first tick, since that one may recompute once for the changed value. Only
    // repeated work on the ticks after it would be an error.
    const auto afterNaN = v.responses.getMeasureCount();
    for (int tick = 0; tick < 3; ++tick)
        v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_EQ (v.responses.getMeasureCount(), afterNaN);
    EXPECT_TRUE (std::isfinite (v.bandParams.lsFrequency));
    EXPECT_TRUE (std::isfinite (v.dots[lowShelfRow].x));
}

TEST (CurveView, EditsMoveTheDotsAtOnceAndRefreshOncePerTick)
{
    FakeCurve curve;
    curve.magnitudes.assign (4096, 1.0);
    ViewFixture f (48000.0, true, curve.provider());
    auto& v = *f.view;
    v.syncFromParameters();
    // Both counters are read after the first sync, so what follows counts only the work caused by
    // the edits.
    const auto calls = curve.calls;
    const auto measures = v.responses.getMeasureCount();

    for (int i = 0; i < 10; ++i)
    {
        f.host.setParameter (ids::hmbGain, (float)i);
        // A request moves the dots at once but leaves the response calculation and the provider
        // call to the next tick. Ten edits between two ticks therefore cost one refresh.
        v.requestSync();
        EXPECT_FLOAT_EQ (v.dots[hmbRow].gainDb, (float)i);
    }
    EXPECT_TRUE (v.isSyncPending());
    EXPECT_EQ (curve.calls, calls);
    EXPECT_EQ (v.responses.getMeasureCount(), measures);

    v.timerCallback (IRGraph::refreshTimerId);
    EXPECT_FALSE (v.isSyncPending());
    EXPECT_EQ (curve.calls, calls + 1);
    EXPECT_EQ (v.responses.getMeasureCount(), measures + 1);

    // While inactive there is no tick: an edit refreshes at once.
    v.setActive (false);
    // With the refresh timer stopped, a pending request would wait for a tick that does not come,
    // so the view has to refresh inside the call.
    f.host.setParameter (ids::hmbGain, -3.0f);
    v.requestSync();
    EXPECT_FALSE (v.isSyncPending());
    EXPECT_EQ (curve.calls, calls + 2);
}

TEST (CurveView, SoloWritesBothEnginesAndIsReleased)
{
    struct Case
    {
        int band;
        bool flag;
        int storedBand, storedFlag;
    };
    ViewFixture f;
    auto& p = f.processor();
    auto& v = *f.view;
    // Section -1 means no solo, and the flag is then stored as 0 whatever was asked, as the last
    // case shows.
    for (const auto& c : { Case{ 2, true, 2, 1 }, Case{ 5, false, 5, 0 }, Case{ -1, true, -1, 0 } })
    {
        // Cleared for each case, so that a set flag proves this very call asked for a new
        // measurement.
        p.curveDirty.store (false);
        v.setSoloBand (c.band, c.flag);
        for (auto* engine : { &p.mainEngine, &p.iirEngine })
        {
            EXPECT_EQ (engine->soloSection.load(), c.storedBand);
            EXPECT_EQ (engine->soloEnabled.load(), c.storedFlag);
        }
        EXPECT_EQ (v.soloFlag, c.storedFlag == 1);
        EXPECT_TRUE (p.curveDirty.load());
    }

    // Going inactive has to release the solo in both engines, or the sound would stay soloed with
    // no view to end it. The settings timer keeps running, while the refresh and analyser timers
    // stop.
    v.setSoloBand (3, true);
    v.setActive (false);
    EXPECT_EQ (p.mainEngine.soloSection.load(), -1);
    EXPECT_EQ (p.iirEngine.soloEnabled.load(), 0);
    EXPECT_FALSE (v.isTimerRunning (IRGraph::refreshTimerId));
    EXPECT_FALSE (v.analyser.isTimerRunning());
    EXPECT_TRUE (v.isTimerRunning (IRGraph::settingsTimerId));
    v.setActive (true);
    EXPECT_TRUE (v.isTimerRunning (IRGraph::refreshTimerId));
    EXPECT_TRUE (v.analyser.isTimerRunning());

    v.setSoloBand (6, false);
    // Destroying the view must release the solo too. The processor belongs to the fixture and is
    // still there to be read.
    f.view.reset();
    EXPECT_EQ (p.mainEngine.soloSection.load(), -1);
    EXPECT_EQ (p.iirEngine.soloSection.load(), -1);
}

TEST (CurveView, SoloRaisesNoCurveDirtyBeforeTheMeasurerIsReady)
{
    // The second argument leaves the measurer not ready, which the assertion on irReady confirms.
    // The solo still reaches the engine, and only the request for a measurement is held back.
    ViewFixture f (48000.0, false);
    auto& p = f.processor();
    ASSERT_EQ (p.irReady.load(), 0);
    p.curveDirty.store (false);
    f.view->setSoloBand (1, true);
    EXPECT_FALSE (p.curveDirty.load());
    EXPECT_EQ (p.iirEngine.soloSection.load(), 1);
}

TEST (CurveView, BandRegions)
{
    ViewFixture f;
    auto& v = *f.view;
    f.host.setParameter (ids::lmbFreq, 400.0f);
    f.host.setParameter (ids::lmbType, 1.0f);
    f.host.setParameter (ids::hbType, 0.0f);
    f.host.setParameter (ids::hbFreq, 8000.0f);
    v.syncFromParameters();
    struct Case
    {
        int band;
        float low, high;
    };
    // Type 1 reaches one octave each way, so 400 Hz gives 200 to 800 Hz. Type 0 reaches three
    // quarters of an octave, so 8000 Hz gives about 4757 to 13454 Hz. A shelf's region is open on
    // its outer side, with 0 and 1.0e9 as the ends.
    for (const auto& c : { Case{ lmbRow, 200.0f, 800.0f },
                           Case{ hbRow, 8000.0f / std::pow (2.0f, 0.75f), 8000.0f * std::pow (2.0f, 0.75f) },
                           Case{ lowShelfRow, 0.0f, v.dots[lowShelfRow].frequency },
                           Case{ highShelfRow, v.dots[highShelfRow].frequency, 1.0e9f } })
    {
        const auto [low, high] = v.bandRegion (c.band);
        EXPECT_NEAR (low, c.low, c.low * 1.0e-5f) << c.band;
        EXPECT_NEAR (high, c.high, c.high * 1.0e-5f) << c.band;
    }
}

TEST (CurveView, ProcessorProviderGivesTheMeasurement)
{
    testsupport::TestHost host;
    auto provider = IRGraph::processorCurveProvider (host.processor());
    EXPECT_TRUE (provider().empty()); // not prepared yet: the view shows the waiting text
    host.prepare (44100.0, 256);
    host.settleCurve();
    const auto m = provider();
    EXPECT_EQ (m.size(), 4096u);
    // Bin 200 at 44.1 kHz is about 1077 Hz. With default settings the level there should be close
    // to 0 dB.
    EXPECT_NEAR (20.0 * std::log10 (m[200]), 0.0, 0.5);
}

// Automation with no curve on screen measures nothing; the first view to show is measured on the next
// tick and, once the owed repeats ran, shows what a view open all along shows.
TEST (CurveView, MeasuresOnlyWhileAViewShows)
{
    // Both hosts get the same changes, but only the first has its curve hidden. The second
    // supplies the result that the late view must match.
    testsupport::TestHost host, openAllAlong;
    host.hideCurve();
    int renders = 0;
    for (auto* h : { &host, &openAllAlong })
        h->prepare (48000.0, 512);
    auto& p = host.processor();
    const auto original = p.irProcessor.render;
    // Wraps the render function to count measurements and still calls the first one, so the
    // results stay real.
    p.irProcessor.render = [&renders, original] (juce::AudioBuffer<double>& b)
    {
        ++renders;
        original (b);
    };
    const auto automate = [&] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            for (auto* h : { &host, &openAllAlong })
            {
                h->setParameter (ids::lmbGain, (float)(i % 7) - 3.0f);
                // The latency tick comes first and the remeasure tick second, for both hosts
                // alike, so that neither gets more chances to measure than the other.
                h->tick (PluginProcessor::latencyTimerId);
                h->tick (PluginProcessor::remeasureTimerId);
            }
    };
    automate (50);
    for (auto* h : { &host, &openAllAlong })
    {
        // Ends on a value the sweep does not use, as that stays between -3 and 3 dB. A curve left
        // over from the sweep would then show in the final comparison.
        h->setParameter (ids::lmbGain, 9.0f);
        h->tick (PluginProcessor::latencyTimerId);
    }
    EXPECT_EQ (renders, 0);
    EXPECT_FALSE (p.isTimerRunning (PluginProcessor::remeasureTimerId));

    auto view = std::make_unique<IRGraph> (p, IRGraph::processorCurveProvider (p));
    // This view is built without the fixture, so the test gives it a rate and a size itself.
    view->setSampleRate ((float)p.editorSampleRate.load());
    view->setBounds (0, 0, 720, 689);
    host.tick (PluginProcessor::latencyTimerId);
    EXPECT_EQ (renders, 1);
    // The first tick gives one measurement, and the repeats that follow have to be run before the
    // two curves can be expected to agree.
    EXPECT_EQ (host.settleCurve(), PluginProcessor::remeasureTicks) << "the repeats one change owes";
    openAllAlong.settleCurve();
    view->syncFromParameters();
    const auto expected = IRGraph::processorCurveProvider (openAllAlong.processor())();
    ASSERT_EQ (view->lastMagnitudes.size(), expected.size());
    for (size_t k = 4; k < expected.size(); ++k) // 23 Hz and up
        ASSERT_NEAR (20.0 * std::log10 (view->lastMagnitudes[k]), 20.0 * std::log10 (expected[k]), 0.05)
            << "bin " << k;

    // An inactive view (the compact window) and a closed one count as no view.
    const auto measured = renders;
    view->setActive (false);
    automate (10);
    // Showing the view again and closing it at once, with no tick between, must not cause a
    // measurement either.
    view->setActive (true);
    view.reset();
    automate (10);
    EXPECT_EQ (renders, measured);
}

TEST (CurveView, SettingsPassAppliesDifferencesOnly)
{
    ViewFixture f;
    auto& v = *f.view;
    juce::Image canvas (juce::Image::ARGB, 720, 689, true);
    auto paint = [&]
    {
        juce::Graphics g (canvas);
        v.paintEntireComponent (g, false);
    };
    // The first paint clears both dirty flags. Without it the checks after the five idle passes
    // would see flags left from set-up.
    paint();
    const auto rebuilds = v.curveRebuilds;
    for (int pass = 0; pass < 5; ++pass)
        v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_FALSE (v.backgroundDirty);
    EXPECT_FALSE (v.overlayDirty);
    EXPECT_EQ (v.curveRebuilds, rebuilds);

    GlobalUiSettings::analyserRangeDb.store (120);
    GlobalUiSettings::analyserSpeed.store (0);
    GlobalUiSettings::analyserTiltTenths.store (15);
    GlobalUiSettings::analyserResolution.store (13);
    GlobalUiSettings::curveRangeDb.store (12.0f);
    GlobalUiSettings::bandColours[3].store (0xff102030u);
    // One pass has to carry all six changes over. Stored units differ from applied ones: a tilt of
    // 15 tenths becomes 1.5, and speed setting 0 becomes a decay speed of 100.
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_EQ (analyserFloorDb, -120.0f);
    EXPECT_EQ (v.analyser.input.pathMaker.decaySpeed, 100.0f);
    EXPECT_FLOAT_EQ (v.analyser.output.dataMaker.tilt, 1.5f);
    EXPECT_EQ (v.analyser.resolutionOrder, 13);
    EXPECT_EQ (v.currentRange, 12.0f);
    EXPECT_EQ (v.sectionColours[3], juce::Colour (0xff102030u));
    EXPECT_TRUE (v.backgroundDirty);
    EXPECT_TRUE (v.overlayDirty);

    paint();
    const auto backgrounds = v.backgroundRenders;
    v.timerCallback (IRGraph::settingsTimerId);
    paint();
    EXPECT_EQ (v.backgroundRenders, backgrounds);

    // A stored range the axis cannot take applies once, as 26 dB, and then stays applied.
    GlobalUiSettings::curveRangeDb.store (1.0f);
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_EQ (v.currentRange, 26.0f);
    const auto afterRange = v.curveRebuilds;
    for (int pass = 0; pass < 3; ++pass)
        v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_EQ (v.curveRebuilds, afterRange);

    // A hidden view skips the pass.
    v.setVisible (false);
    // The setting changes while the view is hidden. It is not lost, since the next pass after the
    // view shows again finds the difference and applies it.
    GlobalUiSettings::showPiano.store (1);
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_FALSE (v.pianoShown);
    v.setVisible (true);
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_TRUE (v.pianoShown);
}
