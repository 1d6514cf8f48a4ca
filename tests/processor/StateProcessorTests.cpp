// The preset side wired into the real processor: construction with the Default, the state chunk
// through the AudioProcessor interface, A/B and go-back on the real parameter tree and engine.

#include "PresetTestsProcessor.h"

#include "platform/FileServices.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using presettests::HostRecorder;
using presettests::NoDefaultOnDisk;

namespace
{
// Takes the plain value, such as 30.0f, turns it into the 0 to 1 value a host works with and sends
// it with notification, so listeners run as they do for a real parameter change. The id must exist
// in the tree, since the returned pointer is used at once.
void set (PluginProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.parameterTree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

float get (const PluginProcessor& p, const juce::String& id)
{
    return p.getRawValue (id);
}

juce::MemoryBlock stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

// With no Default on disk, construction alone has to write the file and apply it. The baseline
// matching the live values means the new instance does not count as edited.
TEST (StateProcessor, AFreshInstanceWritesAndAppliesTheDefault)
{
    NoDefaultOnDisk clean;
    PluginProcessor p;
    EXPECT_TRUE (p.pendingMessage.isEmpty());
    EXPECT_TRUE (getDefaultPresetFile().existsAsFile());
    EXPECT_EQ (p.getLoadedPresetName(), "Default");
    EXPECT_EQ (p.compareSlots.names[0], "Default");
    EXPECT_EQ (p.copyPresetBaseline(), p.collectRawParameterValues());

    // The file is read back because its existence alone says nothing of its content.
    PresetRecord written;
    ASSERT_TRUE (readPresetRecord (getDefaultPresetFile(), written));
    EXPECT_EQ (written.values, p.capturePreset ({}, {}).values);
}

// The inner scope destroys the first instance before the second is built, so the saved file is the
// only thing that can carry the sound across.
TEST (StateProcessor, ASavedDefaultIsTheStartingSoundOfTheNextInstance)
{
    NoDefaultOnDisk clean;
    {
        PluginProcessor first;
        set (first, ids::voicing, 30.0f);
        set (first, ids::hpFreq, 3.0f);
        ASSERT_TRUE (
            writePresetRecord (getDefaultPresetFile(), first.capturePreset ("Default", "Mine"), &first));
    }
    PluginProcessor next;
    // The voicing goes through the 0 to 1 range and back, hence the tolerance; the stepped value 3
    // must come back exactly.
    EXPECT_NEAR (get (next, ids::voicing), 30.0f, 1e-4f);
    EXPECT_EQ (get (next, ids::hpFreq), 3.0f);
    EXPECT_EQ (get (next, ids::bypass), 0.0f);
    EXPECT_EQ (next.mainEngine.settings.hpPosition.load(), 3.0f); // the engine heard it
}

// A directory blocks the path where the file belongs, so nothing can be read or written there.
// Construction must still finish, keep the message and leave no preset name.
TEST (StateProcessor, AFolderInTheDefaultsPlaceLeavesTheMessageForTheEditor)
{
    NoDefaultOnDisk clean;
    ASSERT_TRUE (getDefaultPresetFile().createDirectory());
    PluginProcessor p;
    EXPECT_EQ (p.pendingMessage, "The Default is a folder. Remove it.");
    EXPECT_TRUE (p.getLoadedPresetName().isEmpty());
}

TEST (StateProcessor, HostRoundTripReproducesTheSession)
{
    NoDefaultOnDisk clean;
    // The content is only a stub; the test needs the path and the time. The 789 milliseconds at
    // the end of the time would expose rounding to whole seconds.
    auto file = fileForBankKey ("Round/Trip.Z517Preset");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("x");
    platform::setModificationTimeMs (file, 1660000000789ull);

    PluginProcessor a;
    PresetRecord preset;
    preset.values[ids::lmbGain] = -6.5f;
    preset.values[ids::lsGain] = 0.25f;
    // This point exists in the first processor only, and the second must not gain one from the
    // chunk.
    a.saveGoBackPoint();
    a.applyPreset (preset, "Trip");
    a.setLoadedPreset (file.getFullPathName(), "Trip");
    a.setStoredExtra (2, ids::meterMode, ids::extraElement);
    a.setStoredExtra (1111, ids::windowWidth, ids::extraElement);
    // These two edits come after the preset, so live values and baseline differ and the chunk has
    // to carry both.
    set (a, ids::mix, 35.0f);
    set (a, ids::oversampling, 1.0f);
    const auto chunk = stateOf (a);

    PluginProcessor b;
    // The recorder is attached before the restore, so that it can count notifications sent while
    // the state lock is held.
    HostRecorder host (b, b.stateLock);
    // Cleared so that the 2 expected below can only come from the restore.
    b.mainEngine.snapRequest = 0;
    b.setStateInformation (chunk.getData(), (int)chunk.getSize());

    EXPECT_EQ (b.collectRawParameterValues(), a.collectRawParameterValues());
    EXPECT_EQ (b.getStoredExtra (ids::meterMode), "2");
    EXPECT_EQ (b.getStoredExtra (ids::windowWidth), "1111");
    EXPECT_EQ (b.getLoadedPresetName(), "Trip");
    EXPECT_EQ (b.getLoadedPresetPath(), file.getFullPathName());
    EXPECT_EQ (b.getLoadedPresetTime(), 1660000000789ll);
    EXPECT_EQ (b.copyPresetBaseline(), a.copyPresetBaseline());
    EXPECT_EQ (b.stateRestoreCount.load(), 1);
    EXPECT_EQ (b.mainEngine.snapRequest.load(), 2);
    EXPECT_EQ (b.mainEngine.settings.mix.load(), get (a, ids::mix));
    EXPECT_FALSE (b.goBack()); // a restore leaves no go-back point
    EXPECT_EQ (host.notificationsUnderLock, 0);
    // Saving the restored state again must give the same bytes, which also covers content not
    // compared one by one above.
    EXPECT_EQ (stateOf (b), chunk);
    file.getParentDirectory().deleteRecursively();
}

TEST (StateProcessor, ARestoreOnAHostThreadIsSeededByTheSlotSeeder)
{
    NoDefaultOnDisk clean;
    PluginProcessor a;
    a.applyPreset ({}, "Seeded");
    a.setLoadedPreset ({}, "Seeded");
    const auto chunk = stateOf (a);

    PluginProcessor b;
    std::thread host ([&] { b.setStateInformation (chunk.getData(), (int)chunk.getSize()); });
    // Joining first means the restore has ended, yet the slot still shows the old name: seeding
    // waits for the message thread, whose loop runs just below.
    host.join();
    EXPECT_EQ (b.compareSlots.names[0], "Default");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (b.compareSlots.names[0], "Seeded");
    EXPECT_EQ (b.compareSlots.names[1], "Seeded");
}

TEST (StateProcessor, CompareSlotsAndGoBackDriveTheEngine)
{
    NoDefaultOnDisk clean;
    PluginProcessor p;
    // The Default seeded both slots: B plays the Default's sound, A keeps the edit.
    set (p, ids::lbGain, 5.0f);
    EXPECT_EQ (p.compareSlots.select (1), CompareSlots::appliedStored);
    EXPECT_NEAR (p.mainEngine.settings.bandGain[0].load(), 0.0f, 1e-4f);
    // This edit belongs to B. Returning to A must bring back its 5, not the -5 set here.
    set (p, ids::lbGain, -5.0f);
    p.mainEngine.snapRequest = 0;
    EXPECT_EQ (p.compareSlots.select (0), CompareSlots::appliedStored);
    EXPECT_NEAR (p.mainEngine.settings.bandGain[0].load(), 5.0f, 1e-4f);
    EXPECT_EQ (p.mainEngine.snapRequest.load(), 2);

    PresetRecord preset;
    preset.values[ids::lbGain] = 11.0f;
    // The point must be saved before the preset replaces the sound: the gain goes from 5 to 11 and
    // back to 5, and the name returns with it.
    p.saveGoBackPoint();
    p.applyPreset (preset, "Loud");
    EXPECT_NEAR (p.mainEngine.settings.bandGain[0].load(), 11.0f, 1e-4f);
    EXPECT_TRUE (p.goBack());
    EXPECT_NEAR (p.mainEngine.settings.bandGain[0].load(), 5.0f, 1e-4f);
    EXPECT_EQ (p.getLoadedPresetName(), "Default");
}
