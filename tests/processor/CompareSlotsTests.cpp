/*
 * Exercises two slots that each keep a version of the sound: switching stores what is live in the
 * slot being left and then loads the other one. A slot that holds nothing yet is filled from the
 * live sound instead, so the first switch to it is inaudible. Sequences of edits, copies and
 * selects check both the returned code and the gain heard after each step. A recorder of host
 * notifications then shows that a switch reports just the parameter it alters and leaves bypass
 * alone.
 */
#include "PresetTestsProcessor.h"

#include <gtest/gtest.h>

using presettests::HostRecorder;
using presettests::Processor;

TEST (CompareSlots, FreshSlotsAreEmptyNamedInitWithALive)
{
    Processor p (false);
    EXPECT_EQ (p.compareSlots.current, 0);
    EXPECT_FALSE (p.compareSlots.holds[0] || p.compareSlots.holds[1]);
    EXPECT_EQ (p.compareSlots.names[0], "INIT");
    EXPECT_EQ (p.compareSlots.names[1], "INIT");
    // slotValues() clamps its index, so -3 reads slot 0 and 7 reads slot 1, whereas select()
    // ignores an index other than 0 or 1.
    EXPECT_EQ (&p.compareSlots.slotValues (-3), &p.compareSlots.values[0]);
    EXPECT_EQ (&p.compareSlots.slotValues (7), &p.compareSlots.values[1]);
}

TEST (CompareSlots, SelectSequences)
{
    // Each step is a select (0, 1 or an out-of-range index) or an edit of the live sound; the
    // expected result, and the "LB Gain" heard afterwards.
    struct Step
    {
        enum Kind
        {
            select,
            edit,
            copy
        } kind;
        int arg;       // slot, or the gain to set
        // 0 when nothing was done, 1 when an empty slot was seeded from the live sound, 2 when a
        // stored sound was applied. Edit and copy steps do not check it.
        int result;    // for select
        float heardDb; // LB Gain afterwards
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the last row the copy puts 4 into B, so B is no longer empty and selecting it returns 2,
    // not 1. The edit to -2 belongs to A: it is stored when A is left and heard again once A is
    // selected.
    const Case cases[] = {
        { "fresh B copies A", { { Step::edit, 3, 0, 3 }, { Step::select, 1, 1, 3 } } },
        { "B seeded, then A applies A's stored sound",
          { { Step::edit, 3, 0, 3 },
            { Step::select, 1, 1, 3 },
            { Step::edit, -5, 0, -5 },
            { Step::select, 0, 2, 3 } } },
        { "and back to B gives B's edit",
          { { Step::edit, 3, 0, 3 },
            { Step::select, 1, 1, 3 },
            { Step::edit, -5, 0, -5 },
            { Step::select, 0, 2, 3 },
            { Step::select, 1, 2, -5 } } },
        { "the live slot or no slot does nothing",
          { { Step::edit, 3, 0, 3 },
            { Step::select, 0, 0, 3 },
            { Step::select, 2, 0, 3 },
            { Step::select, -1, 0, 3 } } },
        { "copy to other then switch hears the copy",
          { { Step::edit, 4, 0, 4 },
            { Step::copy, 0, 0, 4 },
            { Step::edit, -2, 0, -2 },
            { Step::select, 1, 2, 4 },
            { Step::select, 0, 2, -2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each sequence needs its own processor, because a B filled by an earlier row would return
        // 2 where 1 is expected.
        Processor p (false);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE ("step " + std::to_string (i));
            const auto& s = c.steps[i];
            if (s.kind == Step::edit)
                p.set (ids::lbGain, (float)s.arg);
            else if (s.kind == Step::copy)
                p.compareSlots.copyToOther();
            else
                EXPECT_EQ (p.compareSlots.select (s.arg), s.result);
            EXPECT_NEAR (p.get (ids::lbGain), s.heardDb, 1e-4f);
        }
    }
}

TEST (CompareSlots, SeedingCarriesNameAndBaselineAndSwitchingNeverTouchesBypass)
{
    Processor p (false);
    PresetRecord preset;
    preset.values[ids::voicing] = 50.0f;
    p.session.applyPreset (preset, "Lead");

    // After a load both slots carry the preset: switching changes nothing audible.
    HostRecorder host (p);
    EXPECT_EQ (p.compareSlots.select (1), CompareSlots::appliedStored);
    EXPECT_TRUE (host.changed.empty());
    EXPECT_EQ (p.compareSlots.names[1], "Lead");
    EXPECT_EQ (p.compareSlots.slotValues (1), p.session.copyPresetBaseline());

    // Bypass is no part of a slot.
    p.set (ids::bypass, 1.0f);
    p.set (ids::voicing, -20.0f);
    // Empties the recorder so that the edits above cannot appear in the list checked after the
    // switch.
    host.clear();
    EXPECT_EQ (p.compareSlots.select (0), CompareSlots::appliedStored);
    EXPECT_EQ (p.get (ids::bypass), 1.0f);
    EXPECT_NEAR (p.get (ids::voicing), 50.0f, 1e-4f);
    // Exactly one entry: voicing goes from -20 back to 50, and parameters that are equal in both
    // slots are not reported.
    EXPECT_EQ (host.changed, std::vector<juce::String>{ ids::voicing });
    EXPECT_EQ (host.notificationsUnderLock, 0);

    // A fresh B takes A's name and baseline with the sound.
    Processor q (false);
    // A name other than "INIT" is needed here, since a fresh B already has that one and the copy
    // would not show.
    q.compareSlots.names[0] = "Mine";
    q.compareSlots.values[0] = { { ids::lbGain, 1.0f } };
    EXPECT_EQ (q.compareSlots.select (1), CompareSlots::seededFromLive);
    EXPECT_EQ (q.compareSlots.names[1], "Mine");
    EXPECT_EQ (q.compareSlots.values[1], q.compareSlots.values[0]);
    // `values` holds the baseline, `records` the sound itself. The record has no entry for bypass,
    // so applying it leaves bypass as it is.
    EXPECT_EQ (q.compareSlots.records[1].values, q.compareSlots.records[0].values);
    EXPECT_EQ (q.compareSlots.records[1].values.count (ids::bypass), 0u);
}
