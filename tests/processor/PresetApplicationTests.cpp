/*
 * Checks how a processor's sound is captured into a preset record and how a record is applied back
 * to parameters, compare slots and stored extras. Each test builds its own processor, sets a
 * starting state, runs one operation through the application or session object and then reads the
 * state back. Recorders attached before the operation observe what listeners hear and in which
 * order. Extras live as children of the parameter tree's state, beside the parameters, and follow
 * rules of their own.
 */
#include "PresetTestsProcessor.h"

#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using presettests::HostRecorder;
using presettests::Processor;

namespace
{
// Gives the default in the same plain units that get and values report. The parameter pointer is
// dereferenced unchecked, so the id must exist.
float defaultOf (Processor& p, const juce::String& id)
{
    return PresetApplication::defaultPlainValue (*p.parameterTree.getParameter (id));
}

// Moves a set of parameters away from their defaults.
void detune (Processor& p)
{
    p.set (ids::lbGain, 6.0f);
    p.set (ids::voicing, -40.0f);
    p.set (ids::hpFreq, 5.0f);
    p.set (ids::polarity, 1.0f);
    p.set (ids::mix, 25.0f);
}
} // namespace

TEST (PresetCapture, HoldsEveryParameterButDumpInfoAndOnlyStoredExtras)
{
    Processor p (false);
    p.set (ids::bypass, 1.0f);
    p.application.setStoredExtra (2, ids::meterMode, ids::extraElement);
    p.application.setStoredExtra (700, ids::windowWidth, ids::extraElement);
    // An extra with an unknown id. It is stored like the others but must not turn up in the
    // captured record.
    p.application.setStoredExtra ("x", "kv_z517_notakey", ids::extraElement);

    // The role is stripped from both arguments: the name loses the separator and "MID", and the
    // note loses its leading sentence about the mode, which leaves "Lead" and "Warm".
    const auto record =
        p.application.capturePreset ("Lead" + ids::roleSeparator + "MID", "Saved in MID mode. Warm");
    EXPECT_EQ (record.values.size(), (size_t)numParameters - 1);
    EXPECT_EQ (record.values.count (ids::infoDump), 0u);
    EXPECT_EQ (record.values.at (ids::bypass), 1.0f);
    // Numbers set as 700 and 2 are captured as text. The map sorts by key, so the order of storing
    // has no influence.
    EXPECT_EQ (record.extras, (std::map<juce::String, juce::String>{ { ids::windowWidth, "700" },
                                                                     { ids::meterMode, "2" } }));
    EXPECT_EQ (record.name, "Lead");
    EXPECT_EQ (record.note, "Warm");
    EXPECT_FALSE (record.hasRole);

    const auto slotForm = p.application.captureParameterState();
    // One fewer than in the preset above, because the slot form leaves out the bypass as well as
    // the dump info.
    EXPECT_EQ (slotForm.values.size(), (size_t)numParameters - 2);
    EXPECT_EQ (slotForm.values.count (ids::bypass), 0u);
    EXPECT_TRUE (slotForm.extras.empty());
    EXPECT_TRUE (slotForm.name.isEmpty());
}

TEST (PresetApply, MissingParametersReturnToDefaultsButBypassAndDumpInfoStay)
{
    Processor p (false);
    // Needed before the load: parameters still at their defaults would pass the checks below even
    // if nothing reset them.
    detune (p);
    p.set (ids::bypass, 1.0f);
    p.set (ids::infoDump, 1.0f);

    PresetRecord record;
    record.values[ids::hmbGain] = -3.0f;
    record.values[ids::lpFreq] = 2.0f;
    p.session.applyPreset (record, "Two");

    for (const auto& [id, value] : p.values())
    {
        SCOPED_TRACE (id);
        // The record has no entry for either, so the 1 set beforehand must survive the load.
        if (id == ids::bypass || id == ids::infoDump)
            EXPECT_EQ (value, 1.0f);
        else if (id == ids::hmbGain)
            EXPECT_NEAR (value, -3.0f, 1e-4f);
        else if (id == ids::lpFreq)
            EXPECT_EQ (value, 2.0f);
        else
            EXPECT_NEAR (value, defaultOf (p, id), 1e-4f);
    }

    // Both slots and the baseline now hold the loaded sound.
    EXPECT_EQ (p.compareSlots.names[0], "Two");
    EXPECT_EQ (p.compareSlots.names[1], "Two");
    // Compared with the live values rather than the record, since the record names only two
    // parameters and the baseline has to cover them all.
    EXPECT_EQ (p.session.copyPresetBaseline(), p.values());
    EXPECT_EQ (p.compareSlots.slotValues (1), p.values());
}

TEST (PresetApply, ARecordThatHoldsTheBypassSetsIt)
{
    Processor p (false);
    PresetRecord record;
    // An absent bypass is left as it is, as the previous test shows; a present one is applied like
    // another value.
    record.values[ids::bypass] = 1.0f;
    p.session.applyPreset (record, "Bypassed");
    EXPECT_EQ (p.get (ids::bypass), 1.0f);
}

TEST (PresetApply, NotifiesOnlyChangesInAscendingOrderInsideGesturesWithoutTheStateLock)
{
    Processor p (false);
    HostRecorder host (p);

    PresetRecord record;
    record.values[ids::voicing] = 30.0f;
    record.values[ids::lbGain] = 2.5f;
    record.values[ids::mix] = defaultOf (p, ids::mix); // already there
    record.values[ids::infoDump] = 1.0f;               // never applied
    record.values["kv_z517_unknown"] = 3.0f;           // ignored
    record.values[ids::polarity] = std::numeric_limits<float>::quiet_NaN();
    p.application.applyParameterValues (record);

    // The record was filled with voicing first, yet lbGain is announced first: the order follows
    // the ids, not the insertion. The other entries cause no notification at all.
    const std::vector<juce::String> expected{ ids::lbGain, ids::voicing };
    EXPECT_EQ (host.changed, expected);
    EXPECT_EQ (host.gestureBegins, expected);
    // One end for each of the two begins. A gesture left open would make a host believe the
    // control is still being held.
    EXPECT_EQ (host.gestureEnds, 2);
    EXPECT_EQ (host.notificationsUnderLock, 0);
    EXPECT_EQ (p.get (ids::infoDump), 0.0f);
    // NaN is treated like a missing value, so polarity keeps its default of 0 and no listener is
    // called.
    EXPECT_EQ (p.get (ids::polarity), 0.0f);

    // The same values again, and a full preset of the current sound: nobody hears of it.
    host.clear();
    p.application.applyParameterValues (record);
    // Goes through capture and a full load, so parameters the first record did not name are
    // compared with their current values too.
    p.session.applyPreset (p.application.capturePreset ("Same", {}), "Same");
    EXPECT_TRUE (host.changed.empty());
    EXPECT_TRUE (host.gestureBegins.empty());
}

TEST (PresetApply, ValuesAreSnappedToTheParameterSteps)
{
    Processor p (false);
    PresetRecord record;
    // The three entries cover rounding to a whole position (3.4 to 3), clamping to the upper end
    // (7 to 2) and a fractional step (12.34 to 12.3). The last needs a tolerance, as 12.3 has no
    // exact float form.
    record.values[ids::hpFreq] = 3.4f; // positions are whole
    record.values[ids::lbType] = 7.0f; // beyond the range
    record.values[ids::voicing] = 12.34f;
    p.application.applyParameterValues (record);
    EXPECT_EQ (p.get (ids::hpFreq), 3.0f);
    EXPECT_EQ (p.get (ids::lbType), 2.0f);
    EXPECT_NEAR (p.get (ids::voicing), 12.3f, 1e-4f);
}

TEST (PresetApply, AsksTheEngineToSnapAndLeavesAPendingRequestAlone)
{
    Processor p (false);
    PresetRecord record;
    record.values[ids::lbGain] = 4.0f;

    // Starts with no request pending, so the 2 read afterwards can only come from the call.
    p.snapRequest = 0;
    p.application.applyParameterValues (record);
    EXPECT_EQ (p.snapRequest.load(), 2);

    // A request the engine has not consumed yet (1) is not overwritten.
    p.snapRequest = 1;
    // Differs from the 4 applied before, so the second call really changes a parameter and still
    // leaves the request at 1.
    record.values[ids::lbGain] = -4.0f;
    p.application.applyParameterValues (record);
    EXPECT_EQ (p.snapRequest.load(), 1);
}

TEST (PresetApply, ParameterChangesReachTheListenersBetweenTheTwoSnapRequests)
{
    // The engine consumes a snap request at its next block; a listener that plays the engine and
    // consumes it during the changes sees that a second request follows them.
    Processor p (false);
    PresetRecord record;
    record.values[ids::lbGain] = 4.0f;
    // Stays at -1 if the listener is never reached, which would fail the check below.
    int seenDuringChange = -1;
    {
        presettests::SnapConsumer engine (p, ids::lbGain);
        p.application.applyParameterValues (record);
        seenDuringChange = engine.seenDuringChange;
    }

    // The first 2 shows that a request was already posted when the change arrived. The consumer
    // then takes it, so finding 2 again afterwards proves that another one followed the changes.
    EXPECT_EQ (seenDuringChange, 2);
    EXPECT_EQ (p.snapRequest.load(), 2);
}

//======================================================================================================
TEST (PresetExtras, AppliesOnlyPanelAndMeterModeAsLeadingIntegers)
{
    struct Case
    {
        const char* stored;
        int expected;
    };
    // Leading blanks and a sign are accepted and reading stops at the first other character, so "
    // 3x" gives 3. Text without digits gives 0, not the -1 that marks an absent extra.
    const Case cases[] = { { "2", 2 }, { " 3x", 3 }, { "abc", 0 }, { "-1", -1 }, { "", 0 }, { "+4", 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // A new processor for each case, so that no extra stored by an earlier case can satisfy
        // the checks.
        Processor p (false);
        PresetRecord record;
        record.extras[ids::meterMode] = c.stored;
        record.extras[ids::analyserPanel] = "2";
        record.extras[ids::windowWidth] = "900";
        record.extras[ids::windowHeight] = "700";
        record.extras[ids::versionStamp] = "3.1.5";

        const auto applied = p.application.applyPresetExtras (record);
        // The comparison includes the order, so the panel must be reported before the meter mode.
        // The window size and the version are neither reported nor stored.
        EXPECT_EQ (applied, juce::StringArray (ids::analyserPanel, ids::meterMode));
        EXPECT_EQ ((int)p.application.getStoredExtraValue (ids::meterMode, ids::extraElement), c.expected);
        EXPECT_EQ (p.application.getStoredExtra (ids::analyserPanel), "2");
        EXPECT_TRUE (p.application.getStoredExtra (ids::windowWidth).isEmpty());
        EXPECT_TRUE (p.application.getStoredExtra (ids::versionStamp).isEmpty());
    }
}

TEST (PresetExtras, StoredValuesAreFoundIgnoringCaseAndAbsentOnesReadMinusOne)
{
    Processor p (false);
    // The two getters report absence differently: this one gives -1, the text one an empty string.
    // A caller must test for the form that belongs to its getter.
    EXPECT_EQ (p.application.getStoredExtraValue (ids::meterMode, ids::extraElement).toString(), "-1");
    EXPECT_TRUE (p.application.getStoredExtra (ids::meterMode).isEmpty());

    // An extra written in another letter case is updated in place, not duplicated.
    juce::ValueTree odd ("EXTRA");
    odd.setProperty ("id", "KV_Z517_IOMETERMODE_BTN", nullptr);
    odd.setProperty ("value", 1, nullptr);
    p.parameterTree.state.appendChild (odd, nullptr);
    p.application.setStoredExtra (3, ids::meterMode, ids::extraElement);

    int extras = 0;
    for (const auto& child : p.parameterTree.state)
        extras += child.hasType ("EXTRA") ? 1 : 0;
    // A lookup that respected letter case would miss the capitalised id and append a second child.
    EXPECT_EQ (extras, 1);
    EXPECT_EQ (p.application.getStoredExtra (ids::meterMode), "3");

    // getStoredExtra considers only children of type "EXTRA" exactly.
    juce::ValueTree lower ("extra");
    lower.setProperty ("id", ids::versionStamp, nullptr);
    lower.setProperty ("value", "3.1.5", nullptr);
    p.parameterTree.state.appendChild (lower, nullptr);
    EXPECT_TRUE (p.application.getStoredExtra (ids::versionStamp).isEmpty());
    // getStoredExtraValue also ignores case in the element type, so it finds the child that
    // getStoredExtra has just passed over.
    EXPECT_EQ (p.application.getStoredExtraValue (ids::versionStamp, ids::extraElement).toString(), "3.1.5");
}

TEST (PresetExtras, SwitchStateOfParametersAndStoredSwitches)
{
    Processor p (false);
    p.set (ids::hammer, 1.0f);
    EXPECT_TRUE (p.application.getSwitchState (ids::hammer));
    EXPECT_FALSE (p.application.getSwitchState (ids::polarity));

    EXPECT_FALSE (p.application.getSwitchState (ids::analyserPanel)); // absent ("-1")
    // For a stored switch only 2 means on. The values 1 and 3 below are both off, so a test for
    // non-zero would not do.
    p.application.setStoredExtra (2, ids::analyserPanel, ids::extraElement);
    EXPECT_TRUE (p.application.getSwitchState (ids::analyserPanel));
    p.application.setStoredExtra (1, ids::analyserPanel, ids::extraElement);
    EXPECT_FALSE (p.application.getSwitchState (ids::analyserPanel));
    p.application.setStoredExtra (3, ids::analyserPanel, ids::extraElement);
    EXPECT_FALSE (p.application.getSwitchState (ids::analyserPanel));

    // An id without a parameter reads as 0 instead of failing, so the result alone does not tell
    // it from a parameter at 0.
    EXPECT_EQ (p.application.getRawValue ("kv_z517_none"), 0.0f);
    EXPECT_EQ (p.application.getRawValue (ids::hammer), 1.0f);
}
