/*
 * Checks how a new processor gets its starting sound from the Default preset file: the file is
 * created when none exists, applied at most once per instance, and not rewritten by construction
 * once it is there. Each test declares NoDefaultOnDisk before it puts anything at the Default's
 * path, and builds its Processor after that, since the constructor already looks for the file.
 * Processor (false) holds that step back, so a test can set parameters first and then call
 * loadDefaultPresetOnce itself. The last test saves over the Default, which joins the instance's
 * sound with the old file's window state.
 */
#include "PresetTestsProcessor.h"

#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

using presettests::NoDefaultOnDisk;
using presettests::Processor;

namespace
{
// Sets the wrapper type that the next processors on this thread are constructed with, as a plug-in
// client does.
struct WrapperTypeOverride
{
    explicit WrapperTypeOverride (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    }
    ~WrapperTypeOverride()
    {
        // Back to undefined, so that a processor built after this scope does not take the
        // overridden type as well.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};

// Holds four parameters and one extra. A parameter that is missing here, such as mix, goes back to
// its own default on load. The stored bypass of 1 must not reach an instance that is not bypassed.
PresetRecord startingSound()
{
    PresetRecord r;
    r.values[ids::lbGain] = 6.0f;
    r.values[ids::voicing] = -25.0f;
    r.values[ids::hpFreq] = 4.0f;
    r.values[ids::bypass] = 1.0f;
    r.extras[ids::meterMode] = "2";
    r.name = "Default";
    return r;
}
} // namespace

TEST (PresetDefault, AnEmptyBankGetsTheDefaultWrittenAndApplied)
{
    NoDefaultOnDisk clean;
    Processor p;
    EXPECT_TRUE (p.pendingMessage.isEmpty());
    EXPECT_TRUE (p.defaultApplied);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Default");
    // The Default is known by its name, but no path is recorded for it.
    EXPECT_TRUE (p.session.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (p.compareSlots.names[0], "Default");

    PresetRecord written;
    ASSERT_TRUE (readPresetRecord (getDefaultPresetFile(), written));
    EXPECT_EQ (written.name, "Default");
    EXPECT_EQ (written.note, defaultpreset::creationNote);
    EXPECT_EQ (written.values.size(), (size_t)numParameters - 1); // "Dump Info" is never stored
    for (const auto& [id, value] : written.values)
    {
        SCOPED_TRACE (id);
        EXPECT_NEAR (value, PresetApplication::defaultPlainValue (*p.parameterTree.getParameter (id)), 1e-4f);
    }

    // A second processor finds it and leaves it alone.
    const auto time = platform::modificationTimeMs (getDefaultPresetFile());
    // Five seconds into the past, so that a rewrite by the second processor would show as a newer
    // time even if it came right after the first write.
    platform::setModificationTimeMs (getDefaultPresetFile(), time - 5000);
    Processor second;
    EXPECT_EQ (platform::modificationTimeMs (getDefaultPresetFile()), time - 5000);
}

TEST (PresetDefault, TheDefaultIsAppliedOnceAndKeepsTheBypass)
{
    NoDefaultOnDisk clean;
    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), startingSound(), nullptr));

    Processor p (false);
    // File and instance agree on bypass here, so this case cannot tell keeping from loading. The
    // fresh processor at the end does, with 0 against the file's 1.
    p.set (ids::bypass, 1.0f);
    p.set (ids::mix, 60.0f); // not in the Default: back to its default
    p.session.loadDefaultPresetOnce();
    EXPECT_NEAR (p.get (ids::lbGain), 6.0f, 1e-4f);
    EXPECT_NEAR (p.get (ids::voicing), -25.0f, 1e-4f);
    EXPECT_EQ (p.get (ids::hpFreq), 4.0f);
    EXPECT_EQ (p.get (ids::mix),
               PresetApplication::defaultPlainValue (*p.parameterTree.getParameter (ids::mix)));
    EXPECT_EQ (p.get (ids::bypass), 1.0f);
    EXPECT_EQ (p.application.getStoredExtra (ids::meterMode), "2");
    EXPECT_EQ (p.session.getLoadedPresetName(), "Default");
    // The baseline is the full set of values after the load, including mix, which the file does
    // not mention.
    EXPECT_EQ (p.session.copyPresetBaseline(), p.values());

    // Not again in this instance, whatever the file now says.
    p.set (ids::lbGain, -1.0f);
    // The gain was moved to -1 after the first load. A second load would bring back the file's 6.
    p.session.loadDefaultPresetOnce();
    EXPECT_NEAR (p.get (ids::lbGain), -1.0f, 1e-4f);

    // A fresh, not bypassed instance stays not bypassed although the file holds bypass on.
    Processor fresh;
    EXPECT_EQ (fresh.get (ids::bypass), 0.0f);
    EXPECT_NEAR (fresh.get (ids::lbGain), 6.0f, 1e-4f);
}

TEST (PresetDefault, AnUnusableDefaultLeavesTheParametersAlone)
{
    struct Case
    {
        const char* name;
        // Run inside the loop, after that round's NoDefaultOnDisk exists. An ASSERT in such a
        // lambda leaves the lambda, not the test.
        std::function<void()> makeDefault;
    };
    const Case cases[] = {
        { "window-only Default", [] { ASSERT_TRUE (storeDefaultWindowState (900, { true })); } },
        { "not a preset", [] { ASSERT_TRUE (getDefaultPresetFile().replaceWithText ("hello")); } },
        { "a folder", [] { ASSERT_TRUE (getDefaultPresetFile().createDirectory()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoDefaultOnDisk clean;
        c.makeDefault();
        Processor p (false);
        p.set (ids::voicing, 9.0f);
        const auto before = p.values();
        p.session.loadDefaultPresetOnce();
        EXPECT_EQ (p.values(), before);
        // An attempt that finds nothing usable still uses up the one load of this instance, while
        // the preset name stays empty.
        EXPECT_TRUE (p.defaultApplied);
        EXPECT_TRUE (p.session.getLoadedPresetName().isEmpty());
    }
}

TEST (PresetDefault, AFolderAtTheDefaultsPathLeavesAMessage)
{
    NoDefaultOnDisk clean;
    ASSERT_TRUE (getDefaultPresetFile().createDirectory());
    Processor p;
    EXPECT_EQ (p.pendingMessage, "The Default is a folder. Remove it.");
    EXPECT_TRUE (getDefaultPresetFile().isDirectory());
    // Compared with an instance that never tried to load, so the test holds no list of default
    // values.
    EXPECT_EQ (p.values(), Processor (false).values()); // layout defaults
}

TEST (PresetDefault, AnExistingFileIsNeverRewrittenAndALockedOneExplainsItself)
{
    NoDefaultOnDisk clean;
    const auto file = getDefaultPresetFile();
    ASSERT_TRUE (writePresetRecord (file, startingSound(), nullptr));
    ASSERT_TRUE (platform::setLocked (file, true).wasOk());
    const auto time = platform::modificationTimeMs (file);

    Processor p;
    // A locked file is no error for construction, because nothing has to be written when the
    // Default already exists.
    EXPECT_TRUE (p.pendingMessage.isEmpty());
    EXPECT_EQ (platform::modificationTimeMs (file), time);
    EXPECT_NEAR (p.get (ids::lbGain), 6.0f, 1e-4f); // still read and applied
    EXPECT_EQ (whyDefaultNotWritable (file), "The Default is locked. Unlock it.");
    EXPECT_FALSE (writePresetRecord (file, startingSound(), nullptr));
    // Unlocked before clean goes out of scope and before later tests need to write at the same
    // path.
    platform::setLocked (file, false);
}

TEST (PresetDefault, UnderAaxTheConstructorWritesButDoesNotApply)
{
    EXPECT_FALSE (appliesDefaultAtConstruction (juce::AudioProcessor::wrapperType_AAX));
    for (auto type :
         { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
           juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined })
        EXPECT_TRUE (appliesDefaultAtConstruction (type));

    NoDefaultOnDisk clean;
    {
        auto sound = startingSound();
        ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), sound, nullptr));
    }
    // Lives outside the block, so the processor outlasts the override. The wrapper type is taken
    // at construction, and the checks below still see AAX after the reset.
    std::unique_ptr<Processor> made;
    {
        WrapperTypeOverride aax (juce::AudioProcessor::wrapperType_AAX);
        made = std::make_unique<Processor>();
    }
    auto& p = *made;
    EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_AAX);
    EXPECT_FALSE (p.defaultApplied);
    EXPECT_TRUE (p.session.getLoadedPresetName().isEmpty());
    EXPECT_EQ (p.values(), Processor (false).values());

    // The first editor applies it.
    p.session.loadDefaultPresetOnce();
    EXPECT_NEAR (p.get (ids::lbGain), 6.0f, 1e-4f);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Default");
}

TEST (PresetDefault, ASaveOverTheDefaultKeepsItsWindowState)
{
    struct Case
    {
        int storedHeight;
        const char* expectedHeight; // nullptr = dropped
    };
    // A stored height of 900 survives the save. One of 3000 is left out of the new file, and the
    // instance's 400 does not take its place.
    for (const auto& c : { Case{ 900, "900" }, Case{ 3000, nullptr } })
    {
        SCOPED_TRACE (c.storedHeight);
        NoDefaultOnDisk clean;
        const auto file = getDefaultPresetFile();
        ASSERT_TRUE (writePresetRecord (file, startingSound(), nullptr));
        auto tree = loadXmlFile (file);
        ASSERT_NE (tree, nullptr);
        // Set directly in the XML tree, so the file really holds the height under test, 3000
        // included.
        setExtraValueInXml (*tree, ids::windowHeight, c.storedHeight);
        setExtraValueInXml (*tree, ids::analyserPanel, 2);
        setExtraValueInXml (*tree, ids::windowWidth, 1200);
        ASSERT_TRUE (writeXmlAtomically (file, *tree));

        // The user saves a new sound over it from an instance with another window.
        Processor p (false);
        p.set (ids::voicing, 44.0f);
        // These differ from the file on all three window extras: width 500 against 1200, height
        // 400 against the case's value, panel 1 against 2. The result shows which side won.
        p.application.setStoredExtra (500, ids::windowWidth, ids::extraElement);
        p.application.setStoredExtra (400, ids::windowHeight, ids::extraElement);
        p.application.setStoredExtra (1, ids::analyserPanel, ids::extraElement);
        p.application.setStoredExtra (2, ids::meterMode, ids::extraElement);
        // The old file must still be in place at this point, because its window extras are carried
        // into the new one.
        ASSERT_TRUE (writePresetRecord (file, p.application.capturePreset ("Default", "Mine"), &p));

        PresetRecord saved;
        ASSERT_TRUE (readPresetRecord (file, saved));
        EXPECT_NEAR (saved.values.at (ids::voicing), 44.0f, 1e-4f);
        EXPECT_EQ (saved.extras.at (ids::windowWidth), "1200");
        EXPECT_EQ (saved.extras.at (ids::analyserPanel), "2");
        EXPECT_EQ (saved.extras.at (ids::meterMode), "2");
        if (c.expectedHeight != nullptr)
            EXPECT_EQ (saved.extras.at (ids::windowHeight), c.expectedHeight);
        else
            EXPECT_EQ (saved.extras.count (ids::windowHeight), 0u);
    }
}
