/*
 * Checks how settings from older places reach the current settings file: whole files moved from
 * the maker's and the product's folder, favourites taken from a legacy list of absolute paths, and
 * switches and a curve range taken from the bank's Default preset. A test plants its sources by
 * hand, runs migrateLegacySettingsFiles(), migrateGlobalSettings() or loadGlobalSettings(), and
 * reads the outcome back from disk through a fresh PropertiesFile. The tests share one
 * configuration folder and one Default preset, so the fixture clears both around each test.
 * Sources must be in place before the import, because the stored kvbank_migrated marker stops a
 * second one.
 */
#include "SettingsTestsSupport.h"

#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/SettingsMigration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace settingstest;

namespace
{
juce::File makerFolder()
{
    return makerConfigFolder();
}
juce::File productFolder()
{
    return makerConfigFolder().getChildFile ("Z517 Daviro");
}
juce::File settingsFolder()
{
    return productFolder().getChildFile ("Settings");
}

// Creates the parent folders first, so a test can name a path in a folder that does not exist yet.
// The check is an EXPECT because gtest's ASSERT macros only compile in functions that return void.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

// The legacy favourites file: absolute paths, one per line, under "favoritePresets".
juce::File writeLegacyFavourites (const juce::File& folder, const juce::StringArray& lines)
{
    auto file = folder.getChildFile ("Z517 Daviro_Presets.settings");
    writeSettingsFile (file, { { "favoritePresets", lines.joinIntoString ("\n") } });
    return file;
}

// Keeps whatever Default the bank holds and puts it back afterwards; presets of a test live in
// MigrationTests/ of the bank.
struct SettingsMigration : SettingsFixture
{
    // The Default is an import source, so one left in the bank would feed values into tests that
    // write none. Its bytes go into memory before the file is deleted.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        auto defaultFile = getDefaultPresetFile();
        hadDefault = defaultFile.existsAsFile();
        if (hadDefault)
            defaultFile.loadFileAsData (savedDefault);
        defaultFile.deleteFile();
        presets().deleteRecursively();
    }

    // Undoes SetUp: the test's Default goes first, then the saved bytes return. Without a saved
    // Default the bank is left with none, as it was found.
    void TearDown() override
    {
        presets().deleteRecursively();
        auto defaultFile = getDefaultPresetFile();
        defaultFile.deleteFile();
        if (hadDefault)
            defaultFile.replaceWithData (savedDefault.getData(), savedDefault.getSize());
        SettingsFixture::TearDown();
    }

    static juce::File presets() { return getBankRoot().getChildFile ("MigrationTests"); }

    // The content is plain text and no valid preset, so the tests that import favourites show that
    // a line needs an existing file, not a loadable one.
    static juce::File preset (const juce::String& name)
    {
        return writeText (presets().getChildFile (name), "preset");
    }

    // Writes the Default in the preset file's binary XML form with the given legacy extras.
    static void writeDefault (const std::vector<std::pair<juce::String, juce::String>>& extras,
                              const juce::String& rootTag = "Z517")
    {
        juce::XmlElement root (rootTag);
        root.setAttribute ("fmt", 1);
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", "kv_z517_mix_sldr");
        param->setAttribute ("value", "100");
        for (auto& [id, value] : extras)
        {
            auto* extra = root.createNewChildElement ("EXTRA");
            extra->setAttribute ("id", id);
            extra->setAttribute ("value", value);
        }
        juce::MemoryBlock data;
        // JUCE puts a binary header in front of the XML text here. DefaultOfAnotherKindIsSkipped
        // relies on that: the same XML written as plain text is not imported.
        juce::AudioProcessor::copyXmlToBinary (root, data);
        // A failed ASSERT leaves this helper only; the calling test carries on without its
        // Default.
        ASSERT_TRUE (getDefaultPresetFile().replaceWithData (data.getData(), data.getSize()));
    }

    bool hadDefault = false;
    juce::MemoryBlock savedDefault;
};
} // namespace

TEST_F (SettingsMigration, LegacyFilesAreMovedIntoTheSettingsFolder)
{
    writeText (makerFolder().getChildFile ("Z517 Daviro_Globals.settings"), "maker globals");
    // Prefix and extension are both spelled in another case: the match ignores case, and the moved
    // file keeps its own spelling. Other_Globals.settings fails on the prefix and Extra.txt on the
    // extension, so both must stay where they are.
    writeText (makerFolder().getChildFile ("z517 daviro_Presets.SETTINGS"), "maker presets");
    writeText (makerFolder().getChildFile ("Other_Globals.settings"), "someone else's");
    writeText (productFolder().getChildFile ("Z517 Daviro_Extra.settings"), "product extra");
    writeText (productFolder().getChildFile ("Z517 Daviro_Extra.txt"), "not settings");

    migrateLegacySettingsFiles();

    EXPECT_EQ (settingsFolder().getChildFile ("Z517 Daviro_Globals.settings").loadFileAsString(),
               "maker globals");
    EXPECT_EQ (settingsFolder().getChildFile ("z517 daviro_Presets.SETTINGS").loadFileAsString(),
               "maker presets");
    EXPECT_EQ (settingsFolder().getChildFile ("Z517 Daviro_Extra.settings").loadFileAsString(),
               "product extra");
    // The sources have to be gone: a copy left behind would satisfy the content checks above but
    // would not be a move.
    EXPECT_FALSE (makerFolder().getChildFile ("Z517 Daviro_Globals.settings").exists());
    EXPECT_FALSE (makerFolder().getChildFile ("z517 daviro_Presets.SETTINGS").exists());
    EXPECT_FALSE (productFolder().getChildFile ("Z517 Daviro_Extra.settings").exists());
    EXPECT_TRUE (makerFolder().getChildFile ("Other_Globals.settings").existsAsFile());
    EXPECT_TRUE (productFolder().getChildFile ("Z517 Daviro_Extra.txt").existsAsFile());
}

TEST_F (SettingsMigration, FileAlreadyInTheSettingsFolderWins)
{
    // The product folder is tried before the maker's: its file moves, the maker's of the same name stays.
    writeText (settingsFolder().getChildFile ("Z517 Daviro_Globals.settings"), "current");
    writeText (makerFolder().getChildFile ("Z517 Daviro_Globals.settings"), "maker");
    writeText (productFolder().getChildFile ("Z517 Daviro_Presets.settings"), "product");
    writeText (makerFolder().getChildFile ("Z517 Daviro_Presets.settings"), "maker presets");
    // A folder that occupies the target name blocks the move just as a file does, so the maker's
    // file stays where it is.
    settingsFolder().getChildFile ("Z517 Daviro_Folder.settings").createDirectory();
    writeText (makerFolder().getChildFile ("Z517 Daviro_Folder.settings"), "maker folder clash");

    migrateLegacySettingsFiles();

    EXPECT_EQ (settingsFolder().getChildFile ("Z517 Daviro_Globals.settings").loadFileAsString(), "current");
    EXPECT_EQ (makerFolder().getChildFile ("Z517 Daviro_Globals.settings").loadFileAsString(), "maker");
    EXPECT_EQ (settingsFolder().getChildFile ("Z517 Daviro_Presets.settings").loadFileAsString(), "product");
    EXPECT_EQ (makerFolder().getChildFile ("Z517 Daviro_Presets.settings").loadFileAsString(),
               "maker presets");
    EXPECT_TRUE (settingsFolder().getChildFile ("Z517 Daviro_Folder.settings").isDirectory());
    EXPECT_TRUE (makerFolder().getChildFile ("Z517 Daviro_Folder.settings").existsAsFile());
}

TEST_F (SettingsMigration, MovedGlobalsFileIsTheOneThatLoads)
{
    // The value lies only in the maker's folder, while storedValue() reads globalSettingsFile().
    // The 4 can be found there only if the file is moved before the settings are loaded, and the
    // marker is then added beside it.
    writeSettingsFile (makerFolder().getChildFile ("Z517 Daviro_Globals.settings"),
                       { { "iir_spec_speed", "4" } });
    loadGlobalSettings();
    EXPECT_EQ (GlobalUiSettings::analyserSpeed.load(), 4);
    EXPECT_EQ (storedValue ("iir_spec_speed"), "4");
    EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
}

TEST_F (SettingsMigration, LegacyFavouritesImportOnlyExistingPresetsInTheBank)
{
    auto pad = preset ("Pad.Z517Preset");
    auto lead = preset ("Lead.Z517Preset");
    testsupport::ScratchFolder outside ("migration-outside");
    auto foreign = writeText (outside.folder.getChildFile ("Foreign.Z517Preset"), "x");

    // Eight lines, two results. Pad is kept; the same path between spaces is trimmed and dropped
    // as a duplicate. The relative path, the file outside the bank, the missing preset, the folder
    // and the empty line all fall out. Lead is kept. The survivors keep their order and are stored
    // relative to the bank root, one per line.
    writeLegacyFavourites (settingsFolder(),
                           { pad.getFullPathName(), "  " + pad.getFullPathName() + "  ",
                             "MigrationTests/Pad.Z517Preset", foreign.getFullPathName(),
                             presets().getChildFile ("Missing.Z517Preset").getFullPathName(),
                             presets().getFullPathName(), "", lead.getFullPathName() });
    auto legacyBefore = bytesOf (settingsFolder().getChildFile ("Z517 Daviro_Presets.settings"));

    migrateGlobalSettings();

    EXPECT_EQ (storedValue ("favourites"), "MigrationTests/Pad.Z517Preset\nMigrationTests/Lead.Z517Preset");
    EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
    EXPECT_EQ (bytesOf (settingsFolder().getChildFile ("Z517 Daviro_Presets.settings")),
               legacyBefore); // read only
}

TEST_F (SettingsMigration, LegacyFavouritesTakeOnlyRootedPaths)
{
    // With the home folder at the bank root, "~/..." would name a real preset of the bank if it were
    // taken as a path: it is not one of the legacy file's absolute paths.
    auto pad = preset ("Pad.Z517Preset");
    const auto* home = std::getenv ("HOME");
    // The value is copied because the pointer from getenv may no longer hold after setenv. The
    // optional keeps an unset HOME apart from an empty one, so that the first is restored with
    // unsetenv.
    const std::optional<std::string> previousHome =
        home != nullptr ? std::optional<std::string> (home) : std::nullopt;
    ::setenv ("HOME", getBankRoot().getFullPathName().toRawUTF8(), 1);

    writeLegacyFavourites (settingsFolder(),
                           { "~/MigrationTests/Pad.Z517Preset", "\\MigrationTests\\Pad.Z517Preset",
                             "C:\\MigrationTests\\Pad.Z517Preset" });
    migrateGlobalSettings();
    if (previousHome)
        ::setenv ("HOME", previousHome->c_str(), 1);
    else
        ::unsetenv ("HOME");

    // Asks for the key itself, since an empty favourites value would already count as a list of
    // the user's own. The marker is still set: refused lines are not tried again.
    EXPECT_FALSE (
        juce::PropertiesFile (globalSettingsFile(), makeGlobalSettingsOptions()).containsKey ("favourites"));
    EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
    // The preset the three lines point at does exist, so they were refused for their form and not
    // for a missing file.
    EXPECT_TRUE (pad.existsAsFile());
}

TEST_F (SettingsMigration, LegacyFavouritesAreFoundInTheMakersFolderToo)
{
    auto pad = preset ("Pad.Z517Preset");
    writeLegacyFavourites (makerFolder(), { pad.getFullPathName() });
    migrateGlobalSettings(); // without the file move first: the old place is looked at as well
    EXPECT_EQ (storedValue ("favourites"), "MigrationTests/Pad.Z517Preset");
}

TEST_F (SettingsMigration, ExistingFavouritesEvenEmptyWin)
{
    auto pad = preset ("Pad.Z517Preset");
    writeLegacyFavourites (settingsFolder(), { pad.getFullPathName() });
    // An empty value is a user's emptied list. The presence of the key decides, not its content;
    // otherwise removed favourites would come back from the legacy file.
    writeSettings ({ { "favourites", "" } });
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("favourites"), "");

    // Legacy lines that all fail leave the key absent.
    wipeConfig();
    // The wipe also removed the marker of the first import. With it still there no second import
    // would run, and the absent key would prove nothing.
    writeLegacyFavourites (settingsFolder(), { "relative/Pad.Z517Preset" });
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("favourites"), "<absent>");
}

TEST_F (SettingsMigration, UnwritableSettingsFileIsLeftAloneAndNothingIsMarked)
{
    auto pad = preset ("Pad.Z517Preset");
    writeLegacyFavourites (settingsFolder(), { pad.getFullPathName() });
    // This text is no XML, so the settings cannot be read. Writing the marker or the favourites
    // now would replace what the user might still repair, hence the comparison of all bytes.
    auto file = writeText (globalSettingsFile(), "corrupt <<<");
    auto before = bytesOf (file);

    migrateGlobalSettings();
    EXPECT_EQ (bytesOf (file), before);

    // Once the user fixes the file, the import still happens.
    file.deleteFile();
    // The legacy file is not written again, so this also shows that the failed attempt left its
    // source in place.
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("favourites"), "MigrationTests/Pad.Z517Preset");
}

TEST_F (SettingsMigration, FindExtraValueMatchesTagIgnoringCaseAndIdExactly)
{
    auto tree = juce::parseXML (
        "<Z517><PARAM id=\"kv_z517_tooltip_b\" value=\"9\"/>"
        "<EXTRA id=\"KV_Z517_TOOLTIP_B\" value=\"8\"/><extra id=\"kv_z517_tooltip_b\" value=\"2\"/>"
        "<EXTRA id=\"kv_z517_tooltip_b\" value=\"1\"/><EXTRA id=\"kv_z612_inplot_btn\"/></Z517>");
    ASSERT_NE (tree, nullptr);
    // The PARAM is passed over for its tag and the first EXTRA for its upper-case id. The
    // lower-case extra tag matches and gives "2"; the later "1" loses, as the first match in
    // document order counts.
    EXPECT_EQ (findExtraValueInXml (*tree, "kv_z517_tooltip_b"), "2");
    EXPECT_EQ (findExtraValueInXml (*tree, "kv_z612_inplot_btn"), "");
    // An extra without a value and a missing extra both read as empty text, so a caller cannot
    // tell them apart.
    EXPECT_EQ (findExtraValueInXml (*tree, "kv_z612_outplot_btn"), "");
}

TEST_F (SettingsMigration, DefaultExtrasFillOnlyKeysTheUserHasNotSet)
{
    // Legacy switches count from one: "1" is stored as 0 and " 2 ", once trimmed, as 1. The inplot
    // value would become 0 in the same way, so the user's 1 below shows which of the two won.
    writeDefault ({ { "kv_z517_tooltip_b", "1" },
                    { "kv_z517_glbl_btn", " 2 " },
                    { "kv_z612_inplot_btn", "1" },
                    { "kv_z612_outplot_btn", "3" },
                    { "kv_z517_iirrange_sldr", "12" } });
    writeSettings ({ { "iir_in_on", "1" } });

    loadGlobalSettings();

    EXPECT_EQ (storedValue ("tooltip_on"), "0");
    EXPECT_EQ (storedValue ("labels_on"), "1");
    EXPECT_EQ (storedValue ("iir_in_on"), "1");         // the user's own value wins
    EXPECT_EQ (storedValue ("iir_out_on"), "<absent>"); // "3" is no switch value
    // Compared as a number, so the test does not depend on whether the file says 12 or 12.0.
    EXPECT_EQ (storedValue ("iir_range").getDoubleValue(), 12.0);
    // One call does both steps: the import has to be stored before the values are loaded, or the
    // members would still hold their defaults.
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 0);
    EXPECT_EQ (GlobalUiSettings::curveRangeDb.load(), 12.0f);
}

TEST_F (SettingsMigration, LegacyCurveRangeOutsideItsLimitsIsNotImported)
{
    // 30 is too high and 1.5 too low, while 12 is accepted further down. NaN compares false with
    // every limit, so a plain range test on its own could let it through. The last two are no
    // numbers at all.
    for (auto* text : { "30", "1.5", "nan", "", "abc" })
    {
        SCOPED_TRACE (text);
        wipeConfig();
        writeDefault ({ { "kv_z517_iirrange_sldr", text } });
        migrateGlobalSettings();
        EXPECT_EQ (storedValue ("iir_range"), "<absent>");
        // The import counts as done although nothing was taken. Each round therefore wipes the
        // configuration, or the marker of the previous one would skip it.
        EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
    }

    wipeConfig();
    writeDefault ({ { "kv_z517_iirrange_sldr", "12" } });
    writeSettings ({ { "iir_range", "20" } });
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("iir_range"), "20");
}

TEST_F (SettingsMigration, DefaultOfAnotherKindIsSkipped)
{
    writeDefault ({ { "kv_z517_tooltip_b", "1" } }, "z517"); // root compared ignoring case: imported
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("tooltip_on"), "0");

    wipeConfig();
    writeDefault ({ { "kv_z517_tooltip_b", "1" } }, "OTHER");
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("tooltip_on"), "<absent>");

    wipeConfig();
    writeText (getDefaultPresetFile(),
               "<Z517><EXTRA id=\"kv_z517_tooltip_b\" value=\"1\"/></Z517>"); // not binary
    migrateGlobalSettings();
    EXPECT_EQ (storedValue ("tooltip_on"), "<absent>");
    // An unreadable Default does not hold the marker back. Only a settings file that cannot be
    // used does, as in UnwritableSettingsFileIsLeftAloneAndNothingIsMarked.
    EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
}

TEST_F (SettingsMigration, ImportRunsOnceAndOnlyOnce)
{
    auto pad = preset ("Pad.Z517Preset");
    auto lead = preset ("Lead.Z517Preset");
    writeLegacyFavourites (settingsFolder(), { pad.getFullPathName() });
    writeDefault ({ { "kv_z517_tooltip_b", "1" } });
    loadGlobalSettings();
    ASSERT_EQ (storedValue ("favourites"), "MigrationTests/Pad.Z517Preset");
    ASSERT_EQ (storedValue ("tooltip_on"), "0");

    // The user changes things, the legacy sources change too, and the plug-in starts again.
    ASSERT_TRUE (writeGlobalIntSetting ("tooltip_on", 1));
    juce::String message;
    // The import has starred Pad, so this toggle takes it out and returns false, leaving an empty
    // favourites value.
    ASSERT_FALSE (toggleFavouriteStar (pad, message));
    writeLegacyFavourites (settingsFolder(), { lead.getFullPathName() });
    // The range is new in the legacy source and the user has no value for it, so the marker is
    // what keeps the 8 out.
    writeDefault ({ { "kv_z517_tooltip_b", "1" }, { "kv_z517_iirrange_sldr", "8" } });

    loadGlobalSettings();

    EXPECT_EQ (storedValue ("kvbank_migrated"), "1");
    EXPECT_EQ (storedValue ("favourites"), "");
    EXPECT_EQ (storedValue ("tooltip_on"), "1");
    EXPECT_EQ (storedValue ("iir_range"), "<absent>");
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 1);

    // Even with the user's keys gone, the marker alone keeps the import from running again.
    settingstest::writeSettingsFile (globalSettingsFile(), { { "kvbank_migrated", "1" } });
    loadGlobalSettings();
    // Lead and the tooltip switch are still waiting in the legacy sources, and no user key stands
    // in their way.
    EXPECT_EQ (storedValue ("favourites"), "<absent>");
    EXPECT_EQ (storedValue ("tooltip_on"), "<absent>");
}
