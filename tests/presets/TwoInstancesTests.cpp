// Two processes of ours on one settings file and one preset: nothing either of them reports as done
// is undone by the other. The second process is a fork of the test, doing the same work at once.
#include "SettingsTestsSupport.h"

#include "platform/FileServices.h"
#include "platform/InterProcessLock.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/PresetFile.h"
#include "presets/SavePlanning.h"

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace settingstest;

namespace
{
// Runs work (given 0 in the parent, 1 in the child) in two processes at once; true when both
// returned true.
bool inTwoProcesses (const std::function<bool (int)>& work)
{
    const auto child = ::fork();
    if (child == 0)
        ::_exit (work (1) ? 0 : 1);
    if (child < 0)
        return false;
    const auto parentOk = work (0);
    int status = 0;
    ::waitpid (child, &status, 0);
    return parentOk && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

struct TwoInstances : SettingsFixture
{
    void SetUp() override
    {
        SettingsFixture::SetUp();
        base().deleteRecursively();
        base().createDirectory();
    }
    void TearDown() override
    {
        base().deleteRecursively();
        SettingsFixture::TearDown();
    }
    static juce::File base() { return getBankRoot().getChildFile ("TwoInstances"); }
};

TEST_F (TwoInstances, StarsSetAtOnceAreAllKept)
{
    constexpr int starsEach = 60;
    const auto ok = inTwoProcesses (
        [] (int who)
        {
            for (int i = 0; i < starsEach; ++i)
            {
                juce::String message;
                const auto preset =
                    base().getChildFile ("P" + juce::String (who) + " " + juce::String (i) + ".Z517Preset");
                if (!toggleFavouriteStar (preset, message) || message.isNotEmpty())
                    return false;
            }
            return true;
        });
    EXPECT_TRUE (ok) << "every star reported as set";
    EXPECT_EQ (readFavourites().size(), 2 * starsEach) << "and every one of them is stored";
}

// Each process saves over one preset in a loop as the browser's SAVE does: under the folder's lock it
// plans (the "changed on disk" check), writes, and remembers the file's time; refused, it reloads.
// Every save that succeeds must build on the one before it: the chain of notes has no gap.
TEST_F (TwoInstances, SavesOverOnePresetAreRefusedNeverLost)
{
    const auto file = base().getChildFile ("Shared.Z517Preset");
    PresetRecord first;
    first.note = "start";
    ASSERT_TRUE (writePresetRecord (file, first, nullptr));
    const auto log = base().getChildFile ("saves.log");

    constexpr int savesEach = 40;
    const auto ok = inTwoProcesses (
        [&] (int who)
        {
            auto stored = platform::modificationTimeMs (file);
            juce::String base = "start";
            int saved = 0;
            for (int i = 0; i < savesEach; ++i)
            {
                const platform::InterProcessLock lock (file.getParentDirectory(),
                                                       platform::InterProcessLock::Target::folder);
                if (!lock.isHeld())
                    return false;
                const auto plan = planPresetSave (file, stored, {}, false, "Shared");
                if (plan.error.isNotEmpty())
                {
                    if (!plan.error.startsWith ("Changed on disk"))
                        return false;
                    PresetRecord current;
                    if (!readPresetRecord (file, current))
                        return false;
                    base = current.note;
                    stored = platform::modificationTimeMs (file);
                    continue;
                }
                PresetRecord record;
                record.note = juce::String (who) + "-" + juce::String (i);
                if (!writePresetRecord (plan.target, record, nullptr))
                    return false;
                stored = platform::modificationTimeMs (file);
                log.appendText (base + " " + record.note + "\n");
                base = record.note;
                ++saved;
            }
            return saved > 0;
        });
    EXPECT_TRUE (ok);

    juce::StringArray lines;
    lines.addLines (log.loadFileAsString().trim());
    EXPECT_GT (lines.size(), savesEach / 2);
    juce::String previous = "start";
    for (const auto& line : lines)
    {
        EXPECT_EQ (line.upToFirstOccurrenceOf (" ", false, false), previous)
            << "a reported save was overwritten by one that never saw it";
        previous = line.fromFirstOccurrenceOf (" ", false, false);
    }
    PresetRecord last;
    ASSERT_TRUE (readPresetRecord (file, last));
    EXPECT_EQ (last.note, previous);
}

TEST_F (TwoInstances, SettingsLockIsReentrantAndKeepsOthersOut)
{
    const GlobalSettingsLock outer;
    ASSERT_TRUE (outer.isHeld());
    {
        GlobalSettingsAccess access; // takes it again on this thread without waiting
        EXPECT_TRUE (access.canWrite());
    }
    // Another process (an independent holder) cannot have it meanwhile.
    const auto lockFile = globalSettingsFile().getSiblingFile (globalSettingsFile().getFileName() + ".lock");
    const auto child = ::fork();
    if (child == 0)
    {
        const platform::InterProcessLock other (lockFile, platform::InterProcessLock::Target::lockFile, 50);
        ::_exit (other.isHeld() ? 1 : 0);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
} // namespace
