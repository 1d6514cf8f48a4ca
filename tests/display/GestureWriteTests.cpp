// What the view writes for nudges, typed values, the card's buttons and added bands, and that every write
// reaches the host inside a gesture.
#include "GestureTestSupport.h"

#include "display/BandResponseEngine.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using gesturetest::GestureView;
using gesturetest::HostRecorder;

namespace
{
// One parameter write made before a case acts. The value is in the parameter's own unit: hertz for
// lbFreq, dB for lbGain, a position number for hpFreq and lpFreq, and the shelf scale for lsGain
// and hsGain, which dbToShelfGain converts to.
struct Setting
{
    juce::String id;
    float value;
};

// A parameter value wanted after the action. The default tolerance suits values that land exactly;
// cases with a computed or rounded target pass their own.
struct Expect
{
    juce::String id;
    float value;
    float tolerance = 1.0e-4f;
};

// Sets the parameters through the host, then syncs the view at once, so its dots already match the
// parameters when the test acts instead of waiting for a refresh.
void apply (GestureView& f, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
        f.host.setParameter (s.id, s.value);
    f.view->syncFromParameters();
}

// About -54 dB: a tenth of a dB there is a fifth of the parameter's 0.0001 interval.
const float deepCut = -0.499f;
} // namespace

// Each case sets parameters, nudges once and compares the parameters themselves. Range ends are
// covered as well: a nudge past the first label, the gain floor or the last HP position must leave
// the value where it is.
TEST (GestureWrites, NudgesStepLabelsFiltersAndFineSteps)
{
    struct Case
    {
        const char* name;
        std::vector<Setting> setup;
        // Right and Up are passed as 1, Left and Down as -1, and 0 leaves that axis alone. Bands 0
        // to 3 are LB, LMB, HMB and HB; 4 and 5 are HP and LP; 6 and 7 are LS and HS.
        int band, fs, gs;
        bool coarse;
        std::vector<Expect> expected;
    };
    // A semitone above 100 Hz is 100 * 2^(1/12), about 105.95 Hz, so the rounded 105.9 needs the
    // half hertz of tolerance.
    const auto peakOf = [] (float hz) { return Expect{ ids::lbFreq, hz, 0.5f }; };
    // The fine frequency step depends on where the band stands: 1000 Hz goes to 1010, but 30 Hz
    // moves a whole hertz to 31. HP parks at position 0, below its first, and LP at 8, above its
    // last. The two deep cut cases tighten the tolerance to 0.00002, because the default of 0.0001
    // is as large as the expected move and could let an unmoved value pass.
    const Case cases[]{
        { "stepped LB Right: next label",
          { { ids::lbStep, 1 }, { ids::lbFreq, 100 } },
          0,
          1,
          0,
          false,
          { { ids::lbFreq, 120 } } },
        { "stepped LB Left at the first label",
          { { ids::lbStep, 1 }, { ids::lbFreq, 20 } },
          0,
          -1,
          0,
          false,
          { { ids::lbFreq, 20 } } },
        { "stepped LB Up: half a dB",
          { { ids::lbStep, 1 }, { ids::lbGain, 2.0f } },
          0,
          0,
          1,
          false,
          { { ids::lbGain, 2.5f } } },
        { "stepped LB Shift+Up: one dB",
          { { ids::lbStep, 1 }, { ids::lbGain, 2.0f } },
          0,
          0,
          1,
          true,
          { { ids::lbGain, 3.0f } } },
        { "LB Up: a tenth",
          { { ids::lbStep, 0 }, { ids::lbGain, 3.0f } },
          0,
          0,
          1,
          false,
          { { ids::lbGain, 3.1f } } },
        { "LB Down at the floor",
          { { ids::lbStep, 0 }, { ids::lbGain, -12.0f } },
          0,
          0,
          -1,
          false,
          { { ids::lbGain, -12.0f } } },
        { "LB Shift+Right: a semitone",
          { { ids::lbStep, 0 }, { ids::lbFreq, 100 } },
          0,
          1,
          0,
          true,
          { peakOf (105.9f) } },
        { "LB fine Right at 30 Hz moves one hertz",
          { { ids::lbStep, 0 }, { ids::lbFreq, 30 } },
          0,
          1,
          0,
          false,
          { { ids::lbFreq, 31 } } },
        { "LB fine Left at 30 Hz moves one hertz",
          { { ids::lbStep, 0 }, { ids::lbFreq, 30 } },
          0,
          -1,
          0,
          false,
          { { ids::lbFreq, 29 } } },
        { "LB fine Left at the range start",
          { { ids::lbStep, 0 }, { ids::lbFreq, 20 } },
          0,
          -1,
          0,
          false,
          { { ids::lbFreq, 20 } } },
        { "HMB fine Right at 1 kHz",
          { { ids::hmbStep, 0 }, { ids::hmbFreq, 1000 } },
          2,
          1,
          0,
          false,
          { { ids::hmbFreq, 1010 } } },
        { "HP Left at position 1 parks it", { { ids::hpFreq, 1 } }, 4, -1, 0, false, { { ids::hpFreq, 0 } } },
        { "HP Right at the last position", { { ids::hpFreq, 12 } }, 4, 1, 0, false, { { ids::hpFreq, 12 } } },
        { "LP Right at position 7 parks it", { { ids::lpFreq, 7 } }, 5, 1, 0, false, { { ids::lpFreq, 8 } } },
        { "HP Up does nothing", { { ids::hpFreq, 3 } }, 4, 0, 1, false, { { ids::hpFreq, 3 } } },
        { "deep LS cut fine Down moves one interval",
          { { ids::lsGain, deepCut } },
          6,
          0,
          -1,
          false,
          { { ids::lsGain, deepCut - 0.0001f, 2.0e-5f } } },
        { "deep LS cut fine Up moves one interval",
          { { ids::lsGain, deepCut } },
          6,
          0,
          1,
          false,
          { { ids::lsGain, deepCut + 0.0001f, 2.0e-5f } } },
        { "HS Shift+Up from 0 dB",
          { { ids::hsGain, 0.0f } },
          7,
          0,
          1,
          true,
          { { ids::hsGain, dbToShelfGain (1.0f), 1.0e-4f } } },
    };
    for (const auto& c : cases)
    {
        // A new view for each case, so values and gestures left by one case can't affect the next.
        GestureView f;
        for (const auto& s : c.setup)
            f.host.setParameter (s.id, s.value);
        f.v().syncFromParameters();
        // Made after the setup writes, so the recorder judges just the nudge.
        HostRecorder recorder (f.processor());
        f.v().nudgeBand (c.band, c.fs, c.gs, c.coarse);
        for (const auto& e : c.expected)
            EXPECT_NEAR (f.get (e.id), e.value, e.tolerance) << c.name;
        EXPECT_EQ (recorder.fault(), "") << c.name;
    }
}

// Three coarse diagonal nudges with no sync between them must add up to 3 dB and three semitones.
// Starting from the stale dots, each would begin again at 0 dB and 100 Hz and the result would
// stay at 1 dB and about 105.9 Hz.
TEST (GestureWrites, StepsAddUpBetweenTwoRefreshes)
{
    // Nudges read the tree, not dots that wait for the next tick.
    GestureView f;
    apply (f, { { ids::lbStep, 0 }, { ids::lbGain, 0.0f }, { ids::lbFreq, 100 } });
    for (int i = 0; i < 3; ++i)
        f.v().nudgeBand (0, 1, 1, true);
    EXPECT_NEAR (f.get (ids::lbGain), 3.0f, 1.0e-4f);
    // 100 * 2^(3/12) is about 118.9 Hz. Two semitones would give about 112.2, well outside the 1
    // Hz tolerance.
    EXPECT_NEAR (f.get (ids::lbFreq), 100.0f * std::pow (2.0f, 3.0f / 12.0f), 1.0f);
    // The sync is still pending, which shows that no refresh helped the steps add up.
    EXPECT_TRUE (f.v().isSyncPending());
}

// Both setters run in every case, including those named after one of them; the other then gets a
// plain value such as 0 dB, and the expectations list the parameters that matter.
TEST (GestureWrites, FrequencyAndGainWrites)
{
    struct Case
    {
        const char* name;
        std::vector<Setting> setup;
        int band;
        float hz, db;
        std::vector<Expect> expected;
    };
    // Values that aren't finite must be dropped, not clamped. A clamped infinity would put HMB at
    // a range end, as 40 dB ends at 12, whereas these cases expect the 3000 Hz and 4 dB from the
    // setup to survive.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // The 25.5 and 26.5 Hz cases sit on either side of the border between HP positions 1 and 2.
    // Frequencies beyond the filters' ends stop at a real position, 1 for HP and 7 for LP, never
    // at the parked 0 or 8. For stepped gain, 2.25 dB is 4.5 half steps, which rounds away from
    // zero to 5 and gives 2.5; -2.25 mirrors it.
    const Case cases[]{
        { "HP takes the nearest real position, never OFF",
          { { ids::hpFreq, 5 } },
          4,
          1.0f,
          0,
          { { ids::hpFreq, 1 } } },
        { "HP halves go away from zero", { { ids::hpFreq, 5 } }, 4, 26.5f, 0, { { ids::hpFreq, 2 } } },
        { "HP ties go to the first", { { ids::hpFreq, 5 } }, 4, 25.5f, 0, { { ids::hpFreq, 1 } } },
        { "LP never OFF", { { ids::lpFreq, 2 } }, 5, 30000.0f, 0, { { ids::lpFreq, 7 } } },
        { "LB clamped to its range", { { ids::lbStep, 0 } }, 0, 5000.0f, 0, { { ids::lbFreq, 420 } } },
        { "stepped LB snaps to a label", { { ids::lbStep, 1 } }, 0, 130.0f, 0, { { ids::lbFreq, 120 } } },
        { "stepped LB gain in half dBs, halves away",
          { { ids::lbStep, 1 } },
          0,
          100.0f,
          2.25f,
          { { ids::lbGain, 2.5f } } },
        { "stepped LB negative half", { { ids::lbStep, 1 } }, 0, 100.0f, -2.25f, { { ids::lbGain, -2.5f } } },
        { "LS gain through the shelf scale",
          {},
          6,
          150.0f,
          6.0f,
          { { ids::lsGain, dbToShelfGain (6.0f), 1.0e-4f }, { ids::lsFreq, 150 } } },
        { "HS at -100 dB and below is the floor", {}, 7, 8000.0f, -200.0f, { { ids::hsGain, -0.5f } } },
        { "gain limited to the range",
          { { ids::hmbGain, 0 } },
          2,
          2000.0f,
          40.0f,
          { { ids::hmbGain, 12.0f } } },
        { "not a number writes nothing",
          { { ids::hmbFreq, 3000 }, { ids::hmbGain, 4 } },
          2,
          nan,
          nan,
          { { ids::hmbFreq, 3000 }, { ids::hmbGain, 4 } } },
        { "infinity writes nothing",
          { { ids::hmbFreq, 3000 }, { ids::hmbGain, 4 } },
          2,
          inf,
          -inf,
          { { ids::hmbFreq, 3000 }, { ids::hmbGain, 4 } } },
    };
    for (const auto& c : cases)
    {
        GestureView f;
        for (const auto& s : c.setup)
            f.host.setParameter (s.id, s.value);
        HostRecorder recorder (f.processor());
        f.v().setBandFrequency (c.band, c.hz);
        f.v().setBandGainDb (c.band, c.db);
        for (const auto& e : c.expected)
            EXPECT_NEAR (f.get (e.id), e.value, e.tolerance) << c.name;
        EXPECT_EQ (recorder.fault(), "") << c.name;
        // Each write is a gesture of its own.
        EXPECT_EQ (recorder.count (HostRecorder::begin), recorder.count (HostRecorder::change)) << c.name;
    }

    // An id that matches no parameter reads as 0, and neither writing it nor beginning a gesture
    // on it may leave an open gesture or reach the host.
    GestureView f;
    HostRecorder recorder (f.processor());
    f.v().setParameterValue ("kv_z517_nothing", 1.0f);
    f.v().beginParameterGesture ("kv_z517_nothing");
    EXPECT_EQ (f.v().getParameterValue ("kv_z517_nothing"), 0.0f);
    EXPECT_TRUE (f.v().openGestures.empty());
    EXPECT_TRUE (recorder.events.empty());
}

// A dot can stand somewhere other than its parameter, because the plot range clips it or hunting
// moves it. Reading and nudging the gain must use the parameter in both situations.
TEST (GestureWrites, GainReadsTheParameterNotTheClampedDot)
{
    GestureView f;
    // Narrows the plot to 3 dB so that LB at 10 dB lies outside it and its dot is pinned to the
    // top edge, which the first check confirms.
    f.v().setCurveRange (3.0f);
    apply (f, { { ids::lbStep, 0 }, { ids::lbGain, 10.0f }, { ids::lsGain, dbToShelfGain (-9.0f) } });
    EXPECT_FLOAT_EQ (f.v().dots[0].y, (float)f.v().plotArea.getY());
    EXPECT_NEAR (f.v().getBandGainDb (0), 10.0f, 1.0e-4f);
    EXPECT_NEAR (f.v().getBandGainDb (6), -9.0f, 0.01f);
    // HP and LP have no gain parameter: the dot's gain.
    EXPECT_NEAR (f.v().getBandGainDb (4), f.v().yToDb (f.v().dots[4].y), 1.0e-4f);

    // The key press must step from 10 to 10.1 dB. A step taken from the pinned dot would end near
    // 3.1.
    f.arm (0);
    EXPECT_TRUE (f.key (juce::KeyPress::upKey));
    EXPECT_NEAR (f.get (ids::lbGain), 10.1f, 1.0e-4f);

    // While hunting forces a band's dot to -12 dB, its gain is still the parameter's.
    f.host.setParameter (ids::lmbStep, 0.0f);
    f.host.setParameter (ids::lmbGain, 2.0f);
    // The 2 given here corresponds to the view's band 1, LMB, as the check of dots[1] below shows;
    // hunting and the view number the bands differently.
    f.processor().startFrequencyHunting (2, SubProcessor::huntForceMinus12);
    f.v().syncFromParameters();
    EXPECT_FLOAT_EQ (f.v().dots[1].gainDb, -12.0f);
    EXPECT_NEAR (f.v().getBandGainDb (1), 2.0f, 1.0e-4f);
    // Goes from the parameter's 2.0 to 2.1, not from the forced -12 to -11.9, so nudging during a
    // hunt keeps the user's gain.
    f.v().nudgeBand (1, 0, 1, false);
    EXPECT_NEAR (f.get (ids::lmbGain), 2.1f, 1.0e-4f);
    f.processor().stopFrequencyHunting();
}

// Bands are tried in the order LB, LMB, HMB, HB, and one counts as free by its gain, not its on
// switch: 0.04 dB is still free, 0.06 dB is not. If none fits, the message tells a full set from
// free bands that don't reach, and for the latter names the closest range end.
TEST (GestureWrites, AddBandClaimsTheFirstFreeBandWhoseRangeHoldsTheFrequency)
{
    struct Case
    {
        const char* name;
        std::array<float, 4> gains;
        float hz, db;
        int claimed; // -1: the message
        // Compared in the refused cases; a claimed case expects no message at all.
        const char* message = "";
    };
    const char* const allInUse = "All four bands are in use. Delete returns a band's gain to 0 and frees it.";
    const Case cases[]{
        { "500 Hz skips LB's range", { 0, 0, 0, 0 }, 500.0f, 4.0f, 1 },
        { "500 Hz with LO-MID used: free bands, none reaches",
          { 0, 3, 0, 0 },
          500.0f,
          4.0f,
          -1,
          "No free band reaches 500 Hz; the nearest a free band goes is 420 Hz." },
        { "100 Hz to LB", { 0, 0, 0, 0 }, 100.0f, -3.0f, 0 },
        { "0.04 dB counts as free", { 0.04f, 0, 0, 0 }, 100.0f, 2.0f, 0 },
        { "0.06 dB does not", { 0.06f, 0, 0, 0 }, 100.0f, 2.0f, 1 },
        { "the range end is inside", { 0, 0, 0, 0 }, 420.0f, 2.0f, 0 },
        { "18.5 kHz to HB", { 0, 0, 0, 0 }, 18500.0f, 2.0f, 3 },
        { "above every range",
          { 0, 0, 0, 0 },
          19000.0f,
          2.0f,
          -1,
          "No free band reaches 19.00 kHz; the nearest a free band goes is 18.50 kHz." },
        { "all four in use", { 1, -2, 3, 0.5f }, 1000.0f, 2.0f, -1, allInUse },
        { "only LB free, below its range",
          { 0, 2, 2, 2 },
          12.0f,
          2.0f,
          -1,
          "No free band reaches 12 Hz; the nearest a free band goes is 20 Hz." },
    };
    // These three arrays share one order, so a case's claimed index and its gains index pick the
    // same band.
    const juce::String onIds[]{ ids::lbActive, ids::lmbActive, ids::hmbActive, ids::hbActive };
    const juce::String gainIds[]{ ids::lbGain, ids::lmbGain, ids::hmbGain, ids::hbGain };
    const juce::String freqIds[]{ ids::lbFreq, ids::lmbFreq, ids::hmbFreq, ids::hbFreq };
    for (const auto& c : cases)
    {
        GestureView f;
        for (int i = 0; i < 4; ++i)
        {
            f.host.setParameter (gainIds[i], c.gains[(size_t)i]);
            // All four bands start switched off, so the later check that the claimed band is on
            // proves that adding it turned it on.
            f.host.setParameter (onIds[i], 0.0f);
            f.host.setParameter (juce::String (f.v().steppedIds[(size_t)i]), 0.0f);
        }
        f.v().syncFromParameters();
        // Created after the setup so that a refused add can be checked for an empty event list.
        HostRecorder recorder (f.processor());
        f.v().addBandAt (c.hz, c.db);
        // A refusal shows its message, starts the timer that clears it and writes no parameter.
        if (c.claimed < 0)
        {
            EXPECT_EQ (f.v().transientMessage, c.message) << c.name;
            EXPECT_TRUE (f.v().isTimerRunning (IRGraph::messageTimerId)) << c.name;
            EXPECT_TRUE (recorder.events.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE (f.v().transientMessage.isEmpty()) << c.name;
        EXPECT_NEAR (f.get (freqIds[c.claimed]), c.hz, 0.5f) << c.name;
        EXPECT_NEAR (f.get (gainIds[c.claimed]), c.db, 1.0e-4f) << c.name;
        EXPECT_EQ (f.get (onIds[c.claimed]), 1.0f) << c.name;
        // A claimed band also becomes the focused one, takes the arrow keys and opens its card, so
        // the user can go on editing it directly.
        EXPECT_EQ (f.v().focusedBand, c.claimed) << c.name;
        EXPECT_TRUE (f.v().keyboardArmed) << c.name;
        EXPECT_EQ (f.v().cardBand, c.claimed) << c.name;
        EXPECT_TRUE (f.v().card.isVisible()) << c.name;
        EXPECT_EQ (recorder.fault(), "") << c.name;
    }

    // The message timer may also fire when no message is up, and must then leave the text empty.
    GestureView f;
    f.v().timerCallback (IRGraph::messageTimerId);
    EXPECT_TRUE (f.v().transientMessage.isEmpty());
}

// A filter is in effect when its switch is on and its position is not the parked one. Toggling an
// on but parked HP therefore counts as switching on: the switch stays 1 and position 0 becomes 1.
// Switching off keeps the position, so HP at 3 is still at 3 when it comes back.
TEST (GestureWrites, OnOffParksAndUnparksTheFilters)
{
    struct Case
    {
        const char* name;
        int band;
        float on, position;
        float onAfter, positionAfter;
    };
    const Case cases[]{
        { "HP on at 3 switches off", 4, 1, 3, 0, 3 },
        { "HP on but parked: position 1", 4, 1, 0, 1, 1 },
        { "HP off and parked: on at position 1", 4, 0, 0, 1, 1 },
        { "HP off at 4: on", 4, 0, 4, 1, 4 },
        { "LP on but parked: position 7", 5, 1, 8, 1, 7 },
        { "LP on at 2 switches off", 5, 1, 2, 0, 2 },
    };
    for (const auto& c : cases)
    {
        GestureView f;
        // Taking the ids from the view's own tables lets one loop serve both HP and LP.
        const auto& onId = f.v().onIds[(size_t)c.band];
        const auto& positionId = f.v().frequencyIds[(size_t)c.band];
        apply (f, { { onId, c.on }, { positionId, c.position } });
        HostRecorder recorder (f.processor());
        f.v().toggleBandOn (c.band);
        EXPECT_EQ (f.get (onId), c.onAfter) << c.name;
        EXPECT_EQ (f.get (positionId), c.positionAfter) << c.name;
        EXPECT_EQ (recorder.fault(), "") << c.name;
    }

    // LB has no parked position, so its toggle just flips the switch and flips it back.
    GestureView f;
    apply (f, { { ids::lbActive, 1 } });
    f.v().toggleBandOn (0);
    EXPECT_EQ (f.get (ids::lbActive), 0.0f);
    f.v().toggleBandOn (0);
    EXPECT_EQ (f.get (ids::lbActive), 1.0f);
}

// The steps share one view and build on each other's values, so their order matters.
TEST (GestureWrites, TypedValuesShapeStepAndSolo)
{
    GestureView f;
    apply (f, { { ids::hmbStep, 0 },
                { ids::hpFreq, 4 },
                { ids::lpFreq, 3 },
                { ids::lbStep, 1 },
                { ids::hmbGain, 1 } });
    HostRecorder recorder (f.processor());
    auto& v = f.v();

    // The k both multiplies by a thousand and marks the decimal point, so 1k5 is 1500 Hz.
    v.applyTypedFrequency (2, "1k5");
    EXPECT_NEAR (f.get (ids::hmbFreq), 1500.0f, 0.5f);
    // A lone k and a negative frequency are ignored. The -5 is not clamped to the start of the
    // range, so 1500 Hz stays.
    v.applyTypedFrequency (2, "k");
    v.applyTypedFrequency (2, "-5");
    EXPECT_NEAR (f.get (ids::hmbFreq), 1500.0f, 0.5f);
    // The word is matched without regard to case or surrounding spaces, and gives each filter its
    // own parked value: 0 for HP, 8 for LP.
    v.applyTypedFrequency (4, " Off ");
    EXPECT_EQ (f.get (ids::hpFreq), 0.0f);
    v.applyTypedFrequency (5, "OFF");
    EXPECT_EQ (f.get (ids::lpFreq), 8.0f);
    v.applyTypedFrequency (0, "off"); // only the filters park
    // The unit is accepted, and since LB is stepped here the 130 snaps to the label 120.
    v.applyTypedFrequency (0, "130 Hz");
    EXPECT_EQ (f.get (ids::lbFreq), 120.0f);

    v.applyTypedGain (2, "-3 dB");
    EXPECT_NEAR (f.get (ids::hmbGain), -3.0f, 1.0e-4f);
    v.applyTypedGain (2, "+2.5");
    EXPECT_NEAR (f.get (ids::hmbGain), 2.5f, 1.0e-4f);
    // Text that isn't wholly a gain is rejected; 3x is not read as 3, so the 2.5 dB remains.
    for (const char* ignored : { "3x", "dB", "" })
        v.applyTypedGain (2, ignored);
    EXPECT_NEAR (f.get (ids::hmbGain), 2.5f, 1.0e-4f);
    const auto hpBefore = f.get (ids::hpFreq);
    v.applyTypedGain (4, "3");
    EXPECT_EQ (f.get (ids::hpFreq), hpBefore);

    v.setBandShape (1, 0);
    EXPECT_EQ (f.get (ids::lmbType), 0.0f);
    v.setBandShape (4, 1); // not a peaking band
    // Reads the current value instead of assuming a default, so the check holds whichever way HB
    // starts.
    const auto stepped = f.get (ids::hbStep);
    v.toggleBandStepped (3);
    EXPECT_EQ (f.get (ids::hbStep), 1.0f - stepped);
    v.toggleBandStepped (3);
    EXPECT_EQ (f.get (ids::hbStep), stepped);
    EXPECT_EQ (recorder.fault(), "");

    // Solo follows the edited band, keeping its mode; the card's solo toggles with its flag.
    v.setSoloBand (1, false);
    v.applyTypedGain (2, "1");
    EXPECT_EQ (v.soloBand, 2);
    EXPECT_FALSE (v.soloFlag);
    // The same band with a different flag changes the mode and keeps the solo; repeating the call
    // with the same flag ends it, which shows as -1.
    v.toggleSoloFromCard (2, true);
    EXPECT_EQ (v.soloBand, 2);
    EXPECT_TRUE (v.soloFlag);
    v.toggleSoloFromCard (2, true);
    EXPECT_EQ (v.soloBand, -1);
    v.toggleSoloFromCard (6, false);
    EXPECT_EQ (v.soloBand, 6);
    EXPECT_FALSE (v.soloFlag);
    // The view's solo must also reach the engine, which here uses the view's own band number.
    EXPECT_EQ (f.processor().mainEngine.soloSection.load(), 6);
}

// Freeing a band sets its gain to 0 and leaves its on switch alone. Called on a selected band it
// frees the whole selection; called on one outside, it leaves the selected bands as they are.
TEST (GestureWrites, FreeingABandAndItsSelection)
{
    GestureView f;
    auto& v = f.v();
    apply (f, { { ids::lbGain, 3 },
                { ids::lmbGain, -4 },
                { ids::hbGain, 5 },
                { ids::lsGain, 0.3f },
                { ids::lbActive, 1 } });

    v.freeBand (0);
    EXPECT_EQ (f.get (ids::lbGain), 0.0f);
    EXPECT_EQ (f.get (ids::lmbGain), -4.0f);
    EXPECT_EQ (f.get (ids::lbActive), 1.0f); // the on switch stays

    v.selected[1] = v.selected[3] = v.selected[6] = true;
    HostRecorder recorder (f.processor());
    v.freeBand (4); // HP has no gain: only the selection would change, and HP is not selected
    EXPECT_EQ (f.get (ids::lmbGain), -4.0f);
    // With HP now part of the selection, the same call clears LMB, HB and LS, although HP itself
    // has no gain to clear.
    v.selected[4] = true;
    v.freeBand (4);
    EXPECT_EQ (f.get (ids::lmbGain), 0.0f);
    EXPECT_EQ (f.get (ids::hbGain), 0.0f);
    EXPECT_NEAR (f.get (ids::lsGain), 0.0f, 1.0e-6f);
    EXPECT_EQ (recorder.fault(), "");
    // The card is on the band the call named, not on one of the others freed with it.
    EXPECT_EQ (v.cardBand, 4);
}
