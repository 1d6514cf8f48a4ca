/*
 * Exercises the single step back that a preset load leaves behind, and the record of which preset
 * file is loaded. saveGoBackPoint keeps the current values, name, path and time. Applying a preset
 * then changes them, and goBack restores the kept set and uses the point up. Clearing the loaded
 * preset, restoring state or removing a folder that held a file involved drops the point, while a
 * move rewrites its path. The tests hold stateLock whenever they touch the loadedPreset fields or
 * goBackPoint directly. The last test covers the fallback paint hook.
 */
#include "PresetTestsProcessor.h"

#include "platform/FileServices.h"
#include "processor/PresetAccessors.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using presettests::HostRecorder;
using presettests::Processor;

namespace
{
// Turns bypass on, unlike a fresh instance, so the tests can see that a load from the browser does
// change bypass and that going back restores it.
PresetRecord presetA()
{
    PresetRecord r;
    r.values[ids::lbGain] = 9.0f;
    r.values[ids::hpFreq] = 7.0f;
    r.values[ids::bypass] = 1.0f;
    return r;
}

// What a preset load from the browser does: go-back point, apply, record the file.
void load (Processor& p, const PresetRecord& record, const juce::String& name, const juce::String& path)
{
    // Must come first. The point keeps what is current at the time of the call, so after
    // applyPreset it would hold the new sound and going back would change nothing.
    p.session.saveGoBackPoint();
    p.session.applyPreset (record, name);
    p.session.setLoadedPreset (path, name);
}
} // namespace

TEST (PresetGoBack, UndoesTheLastLoadOnceWithBypassNameAndFile)
{
    Processor p (false);
    p.set (ids::voicing, 25.0f);
    p.set (ids::mix, 40.0f);
    {
        // Written directly instead of through setLoadedPreset, which takes the time from the file
        // on disk. No such file is needed this way, and 1234 is a time the test can recognise
        // later.
        const juce::ScopedLock lock (p.stateLock);
        p.loadedPresetPath = "/bank/Old.Z517Preset";
        p.loadedPresetTime = 1234;
        p.loadedPresetName = "Old";
    }
    const auto before = p.values();

    load (p, presetA(), "A", "/bank/A.Z517Preset");
    // Confirms that the load changed both bypass and the values. Without that, the checks after
    // goBack could pass with nothing restored.
    ASSERT_EQ (p.get (ids::bypass), 1.0f);
    ASSERT_NE (p.values(), before);

    // Created after the load, so it records just the notifications that goBack causes.
    HostRecorder host (p);
    EXPECT_TRUE (p.session.goBack());
    EXPECT_EQ (p.values(), before);
    EXPECT_EQ (p.get (ids::bypass), 0.0f);
    EXPECT_EQ (p.session.getLoadedPresetPath(), "/bank/Old.Z517Preset");
    EXPECT_EQ (p.session.getLoadedPresetTime(), 1234);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Old");
    // Both compare slots get the old name, not just the first.
    EXPECT_EQ (p.compareSlots.names[0], "Old");
    EXPECT_EQ (p.compareSlots.names[1], "Old");
    EXPECT_EQ (p.session.copyPresetBaseline(), before);
    // Parameter changes must reach the host after stateLock is released. A host that calls back
    // into the processor from a notification could otherwise meet a held lock.
    EXPECT_EQ (host.notificationsUnderLock, 0);
    EXPECT_FALSE (host.changed.empty());

    const auto after = p.values();
    // The first goBack used the point up, so the second returns false and leaves the values as
    // they are.
    EXPECT_FALSE (p.session.goBack());
    EXPECT_EQ (p.values(), after);
}

TEST (PresetGoBack, WithNoPresetLoadedTheNameBecomesInit)
{
    Processor p (false);
    load (p, presetA(), "A", "/bank/A.Z517Preset");
    EXPECT_TRUE (p.session.goBack());
    // The name was empty when the point was saved, and going back shows INIT in its place. Path
    // and time return to empty and 0.
    EXPECT_EQ (p.session.getLoadedPresetName(), "INIT");
    EXPECT_TRUE (p.session.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (p.session.getLoadedPresetTime(), 0);
}

TEST (PresetGoBack, RestoresOnlyTheExtrasTheLoadChanged)
{
    struct Case
    {
        const char* name;
        int sessionMeterMode;    // 0 = none stored
        const char* presetMode;  // nullptr = the preset has no meter mode
        int expectedAfterGoBack; // -1 = none stored
    };
    // In the second case nothing was stored before the load set mode 2, and going back yields 1
    // instead of removing the entry. In the last case the load did not touch the mode, so it stays
    // absent and reads as -1.
    const Case cases[] = {
        { "stored mode comes back", 3, "2", 3 },
        { "no stored mode goes back to 1", 0, "2", 1 },
        { "a preset without a mode leaves it", 3, nullptr, 3 },
        { "neither stored nor loaded stays absent", 0, nullptr, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p (false);
        if (c.sessionMeterMode != 0)
            p.application.setStoredExtra (c.sessionMeterMode, ids::meterMode, ids::extraElement);
        // No preset here carries this extra, so the load leaves it at 1.
        p.application.setStoredExtra (1, ids::analyserPanel, ids::extraElement);

        auto record = presetA();
        if (c.presetMode != nullptr)
            record.extras[ids::meterMode] = c.presetMode;
        load (p, record, "A", "/bank/A.Z517Preset");
        if (c.presetMode != nullptr)
        {
            EXPECT_EQ ((int)p.application.getStoredExtraValue (ids::meterMode, ids::extraElement), 2);
        }

        // Changed after the load, by the user: not the load's doing, so going back keeps it.
        p.application.setStoredExtra (2, ids::analyserPanel, ids::extraElement);

        ASSERT_TRUE (p.session.goBack());
        EXPECT_EQ ((int)p.application.getStoredExtraValue (ids::meterMode, ids::extraElement),
                   c.expectedAfterGoBack);
        EXPECT_EQ (p.application.getStoredExtra (ids::analyserPanel), "2");
    }
}

TEST (PresetGoBack, SequencesOfLoadsGoBacksAndClears)
{
    // Each step acts, then the go-back point is valid or not.
    enum class Step
    {
        load,
        goBack,
        clear,
        clearLoaded,
        restoreChunk
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool validAfter;
    };
    // After two loads and one goBack the point is invalid, which shows that the second save
    // replaced the first point instead of stacking on it.
    const Case cases[] = {
        { "load", { Step::load }, true },
        { "load, back", { Step::load, Step::goBack }, false },
        { "load, load, back", { Step::load, Step::load, Step::goBack }, false },
        { "load, clear", { Step::load, Step::clear }, false },
        { "load, clear loaded preset", { Step::load, Step::clearLoaded }, false },
        { "load, state restore", { Step::load, Step::restoreChunk }, false },
        { "back without a load", { Step::goBack }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p (false);
        // Taken before the steps run, so a restore puts back the state of a fresh instance. The
        // restore has to drop the point even though the chunk itself is valid.
        const auto chunk = p.state();
        int loads = 0;
        for (auto step : c.steps)
        {
            switch (step)
            {
                case Step::load:
                    load (p, presetA(), "A" + juce::String (++loads), "/bank/A.Z517Preset");
                    break;
                case Step::goBack:
                    p.session.goBack();
                    break;
                case Step::clear:
                    p.session.clearGoBackPoint();
                    break;
                case Step::clearLoaded:
                    p.session.clearLoadedPreset();
                    break;
                case Step::restoreChunk:
                    p.restore (chunk);
                    break;
            }
        }
        const juce::ScopedLock lock (p.stateLock);
        EXPECT_EQ (p.goBackPoint.valid, c.validAfter);
    }

    // Two loads then back: the second load is undone (to the first), not both.
    Processor p (false);
    // Gain goes to 9 with A and to -9 with B. One goBack must give 9 and the name A. Undoing both
    // would give the starting gain.
    load (p, presetA(), "A", "/bank/A.Z517Preset");
    PresetRecord b;
    b.values[ids::lbGain] = -9.0f;
    load (p, b, "B", "/bank/B.Z517Preset");
    ASSERT_TRUE (p.session.goBack());
    EXPECT_EQ (p.session.getLoadedPresetName(), "A");
    EXPECT_NEAR (p.get (ids::lbGain), 9.0f, 1e-4f);
}

//======================================================================================================
TEST (PresetLoadedFile, RecordsTheFileTimeAndClearsOnlyPathAndTime)
{
    testsupport::ScratchFolder scratch ("loaded");
    auto file = scratch.folder.getChildFile ("Lead.Z517Preset");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // A fixed time in milliseconds, so the check below shows that setLoadedPreset read it from the
    // file and kept its last digits.
    ASSERT_TRUE (platform::setModificationTimeMs (file, 1700000000123ull));

    Processor p (false);
    p.session.setLoadedPreset (file.getFullPathName(), "Lead");
    EXPECT_EQ (p.session.getLoadedPresetTime(), 1700000000123ll);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Lead");

    // A path with no file behind it is still recorded along with its name, but its time becomes 0.
    p.session.setLoadedPreset (scratch.folder.getChildFile ("Gone.Z517Preset").getFullPathName(), "Gone");
    EXPECT_EQ (p.session.getLoadedPresetTime(), 0);

    p.session.saveGoBackPoint();
    // Path and time are cleared and the go-back point is dropped, but the name stays, so the
    // display can go on showing it.
    p.session.clearLoadedPreset();
    EXPECT_TRUE (p.session.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (p.session.getLoadedPresetTime(), 0);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Gone");
    const juce::ScopedLock lock (p.stateLock);
    EXPECT_FALSE (p.goBackPoint.valid);
}

TEST (PresetLoadedFile, RescuePathOnlyWhileItsNameIsLoaded)
{
    Processor p (false);
    // The path stays empty throughout, so the name alone decides whether the rescue path is given
    // out.
    p.session.setLoadedPreset ({}, "Lead");
    p.session.setRescueSlot ("/bank/Lead.Z517Preset", "Lead");
    EXPECT_EQ (p.session.getRescuePath(), "/bank/Lead.Z517Preset");
    p.session.setLoadedPreset ({}, "Pad");
    EXPECT_TRUE (p.session.getRescuePath().isEmpty());
    p.session.setLoadedPreset ({}, "lead"); // exact comparison
    EXPECT_TRUE (p.session.getRescuePath().isEmpty());
}

TEST (PresetLoadedFile, BaselineIsStoredOnlyForTheCurrentGeneration)
{
    Processor p (false);
    const std::map<juce::String, float> values{ { ids::lbGain, 3.0f } };
    // A count other than the current stateRestoreCount marks values from another generation. They
    // are refused, so a late result cannot replace the baseline of a newer state.
    p.session.storeBaselineIfCurrent (values, p.stateRestoreCount.load() + 1);
    EXPECT_TRUE (p.session.copyPresetBaseline().empty());
    p.session.storeBaselineIfCurrent ({}, p.stateRestoreCount.load());
    EXPECT_TRUE (p.session.copyPresetBaseline().empty());
    p.session.storeBaselineIfCurrent (values, p.stateRestoreCount.load());
    EXPECT_EQ (p.session.copyPresetBaseline(), values);
}

//======================================================================================================
TEST (PresetAccessors, FileMovesClearOrRetargetTheGoBackPoint)
{
    const juce::File bank ("/bank");
    struct Case
    {
        const char* name;
        const char* goBackPath;
        const char* loadedPath;
        const char* removed;
        bool cleared;
    };
    // Paths match at folder boundaries and without regard to letter case: /bank/Strings covers
    // /bank/Strings/Lead/X but not /bank/Strings2/X. The point is also dropped when the loaded
    // preset, not the kept one, lies under the removed folder.
    const Case clears[] = {
        { "folder holding it", "/bank/Strings/Lead/X.Z517Preset", "", "/bank/Strings", true },
        { "another folder", "/bank/Strings/Lead/X.Z517Preset", "", "/bank/Pads", false },
        { "the file itself, other case", "/bank/Strings/X.Z517Preset", "", "/bank/strings/x.z517preset",
          true },
        { "the loaded preset's folder", "/bank/Other/Y.Z517Preset", "/bank/Strings/Z.Z517Preset",
          "/bank/Strings", true },
        { "a sibling with a common prefix", "/bank/Strings2/X.Z517Preset", "", "/bank/Strings", false },
        { "an empty path", "/bank/Strings/X.Z517Preset", "", "", false },
    };
    for (const auto& c : clears)
    {
        SCOPED_TRACE (c.name);
        Processor p (false);
        // Recorded as loaded first, because saveGoBackPoint takes its path from there. The loaded
        // path is then replaced, so that the two can differ.
        p.session.setLoadedPreset (c.goBackPath, "X");
        p.session.saveGoBackPoint();
        {
            const juce::ScopedLock lock (p.stateLock);
            p.loadedPresetPath = c.loadedPath;
        }
        // The empty case passes a File without a path, which must not count as the parent of
        // everything.
        p.session.clearGoBackPointIfUnder (juce::String (c.removed).isEmpty() ? juce::File()
                                                                              : juce::File (c.removed));
        const juce::ScopedLock lock (p.stateLock);
        EXPECT_EQ (!p.goBackPoint.valid, c.cleared);
        if (c.cleared)
        {
            // Clearing also empties the stored path and values, not just the valid flag.
            EXPECT_TRUE (p.goBackPoint.path.isEmpty() && p.goBackPoint.snapshot.values.empty());
        }
    }

    struct Move
    {
        const char* name;
        const char* goBackPath;
        const char* from;
        const char* to;
        const char* expected;
    };
    // The part below the moved folder is kept: /Lead/X.Z517Preset moves from /bank/Strings to
    // /bank/Pads. The "~" case matters because JUCE's getChildFile takes a leading "~" as an
    // absolute path on macOS and Linux, which would lose the new folder.
    const Move moves[] = {
        { "renamed folder", "/bank/Strings/Lead/X.Z517Preset", "/bank/Strings", "/bank/Pads",
          "/bank/Pads/Lead/X.Z517Preset" },
        { "renamed file, other case", "/bank/Strings/X.Z517Preset", "/bank/strings/x.Z517Preset",
          "/bank/Strings/Y.Z517Preset", "/bank/Strings/Y.Z517Preset" },
        { "a folder named like home inside it", "/bank/Strings/~/X.Z517Preset", "/bank/Strings", "/bank/Pads",
          "/bank/Pads/~/X.Z517Preset" },
        { "unrelated move", "/bank/Strings/X.Z517Preset", "/bank/Pads", "/bank/Keys",
          "/bank/Strings/X.Z517Preset" },
    };
    for (const auto& c : moves)
    {
        SCOPED_TRACE (c.name);
        Processor p (false);
        p.session.setLoadedPreset (c.goBackPath, "X");
        p.session.saveGoBackPoint();
        p.session.retargetGoBackPoint (juce::File (c.from), juce::File (c.to));
        const juce::ScopedLock lock (p.stateLock);
        EXPECT_TRUE (p.goBackPoint.valid);
        EXPECT_EQ (p.goBackPoint.path, c.expected);
    }
}

TEST (PresetAccessors, PaintHooksStartEmptyAndTheFallbackRunsOnlyWhenSet)
{
    EXPECT_TRUE (paintHookRegistry().empty());
    runDefaultPaintHook(); // nothing set: nothing happens

    int runs = 0;
    defaultPaintHook() = [&runs] { ++runs; };
    runDefaultPaintHook();
    // The hook holds a reference to the local runs, so it has to be reset before this test
    // returns. The call after the reset must not count, which leaves runs at 1.
    defaultPaintHook() = nullptr;
    runDefaultPaintHook();
    EXPECT_EQ (runs, 1);
}
