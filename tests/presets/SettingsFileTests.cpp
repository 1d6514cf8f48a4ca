/*
 * Checks how the static members of GlobalUiSettings are filled from an XML settings file and how
 * single values are written back to it. The read tests write the XML by hand through
 * writeSettings, load it and look at the members; the write tests call the write functions and
 * look at the file through storedValue, which opens it afresh. The members and the load guard are
 * shared by the whole process, so the fixture wipes the folder and resets both around each test.
 * Tests that loop over several cases wipe the folder themselves, because SetUp runs once per test
 * and not per row.
 */
#include "SettingsTestsSupport.h"

#include "presets/BankFolder.h"
#include "presets/Favourites.h"

#include <functional>
#include <thread>

using namespace settingstest;

namespace
{
using SettingsFile = SettingsFixture;

// One row of the load table: the text stored under a key and what one member must hold after the
// load. The member is reached through a function because some members are atomic ints and others
// atomic floats; widening both to double lets one comparison serve them all.
struct MemberCase
{
    const char* key;
    juce::String stored;
    std::function<double()> member;
    double expected;
};

// The rows pin a different rule for each kind of key. tooltip_on, iir_in_on and iir_out_on turn a
// nonzero number into 1, so tooltip_on "-1" loads as 1, while iir_piano_on refuses "5" and falls
// back to 0. iir_range "1.5" loads as the default 26 and not as the lowest accepted 2, which shows
// that values outside the range are refused rather than clamped.
std::vector<MemberCase> memberCases()
{
    using S = GlobalUiSettings;
    // The closures hold references to static members, so they stay valid after the table is
    // returned, and they read the value when called, which is after the load and not while the
    // table is built.
    auto i = [] (std::atomic<int>& a) { return [&a] { return (double)a.load(); }; };
    auto f = [] (std::atomic<float>& a) { return [&a] { return (double)a.load(); }; };
    return {
        { "tooltip_on", "0", i (S::tooltipsOn), 0 },
        { "tooltip_on", "5", i (S::tooltipsOn), 1 },
        { "tooltip_on", "-1", i (S::tooltipsOn), 1 },
        { "labels_on", "0", i (S::labelsOn), 0 },
        { "labels_on", "abc", i (S::labelsOn), 0 }, // no digits parses as 0, which is accepted
        { "iir_in_on", "0", i (S::showInputSpectrum), 0 },
        { "iir_in_on", "2", i (S::showInputSpectrum), 1 },
        { "iir_out_on", "0", i (S::showOutputSpectrum), 0 },
        { "iir_out_on", "-7", i (S::showOutputSpectrum), 1 },
        { "iir_piano_on", "1", i (S::showPiano), 1 },
        { "iir_piano_on", "5", i (S::showPiano), 0 },
        { "iir_range", "12.5", f (S::curveRangeDb), 12.5 },
        { "iir_range", "2", f (S::curveRangeDb), 2 },
        { "iir_range", "26", f (S::curveRangeDb), 26 },
        { "iir_range", "1.5", f (S::curveRangeDb), 26 },
        { "iir_range", "30", f (S::curveRangeDb), 26 },
        { "iir_range", "nan", f (S::curveRangeDb), 26 },
        { "iir_range", "inf", f (S::curveRangeDb), 26 },
        { "iir_analyser_open", "0", i (S::analyserOpen), 0 },
        { "iir_analyser_open", "1", i (S::analyserOpen), 1 },
        { "iir_analyser_open", "2", i (S::analyserOpen), -1 },
        { "iir_spec_range", "60", i (S::analyserRangeDb), 60 },
        { "iir_spec_range", "120", i (S::analyserRangeDb), 120 },
        { "iir_spec_range", "100", i (S::analyserRangeDb), 90 },
        { "iir_spec_res", "12", i (S::analyserResolution), 12 },
        { "iir_spec_res", "14", i (S::analyserResolution), 0 },
        { "iir_spec_res", "10", i (S::analyserResolution), 0 },
        { "iir_spec_speed", "0", i (S::analyserSpeed), 0 },
        { "iir_spec_speed", "4", i (S::analyserSpeed), 4 },
        { "iir_spec_speed", "5", i (S::analyserSpeed), 2 },
        { "iir_spec_tilt", "60", i (S::analyserTiltTenths), 60 },
        { "iir_spec_tilt", "0", i (S::analyserTiltTenths), 0 },
        { "iir_spec_tilt", "44", i (S::analyserTiltTenths), 45 },
    };
}

void expectAllDefaults()
{
    using S = GlobalUiSettings;
    EXPECT_EQ (S::tooltipsOn.load(), 1);
    EXPECT_EQ (S::labelsOn.load(), 1);
    EXPECT_EQ (S::showInputSpectrum.load(), 1);
    EXPECT_EQ (S::showOutputSpectrum.load(), 1);
    EXPECT_EQ (S::curveRangeDb.load(), 26.0f);
    EXPECT_EQ (S::showPiano.load(), 0);
    EXPECT_EQ (S::analyserOpen.load(), -1);
    EXPECT_EQ (S::analyserRangeDb.load(), 90);
    EXPECT_EQ (S::analyserResolution.load(), 0);
    EXPECT_EQ (S::analyserSpeed.load(), 2);
    EXPECT_EQ (S::analyserTiltTenths.load(), 45);
    const uint32_t colours[]{ 0xffde6a8f, 0xffa86ede, 0xff6fd5a0, 0xffe5d176,
                              0xff41f2d6, 0xff41f2d6, 0xff34c4fd, 0xff34c4fd };
    for (size_t band = 0; band < 8; ++band)
        EXPECT_EQ (S::bandColours[band].load(), colours[band]) << "band " << band;
}

// Sets every member away from its default, so that a load that leaves it alone is caught.
void scrambleMembers()
{
    using S = GlobalUiSettings;
    S::tooltipsOn = 0;
    S::labelsOn = 0;
    S::showInputSpectrum = 0;
    S::showOutputSpectrum = 0;
    S::curveRangeDb = 3.0f;
    S::showPiano = 1;
    S::analyserOpen = 1;
    S::analyserRangeDb = 60;
    S::analyserResolution = 13;
    S::analyserSpeed = 0;
    S::analyserTiltTenths = 0;
    for (auto& colour : S::bandColours)
        colour = 0xff000000;
}
} // namespace

// The path from globalSettingsFile and the JUCE options are checked separately and have to
// describe the same file: "Z517 Daviro_Globals" plus the suffix "settings" gives the file name,
// and folderName gives the directories above it.
TEST_F (SettingsFile, LivesInTheSettingsFolderOfTheUserDataRoot)
{
    auto expected = testsupport::configRoot()
                        .getChildFile ("Korvane")
                        .getChildFile ("Z517 Daviro")
                        .getChildFile ("Settings")
                        .getChildFile ("Z517 Daviro_Globals.settings");
    EXPECT_EQ (globalSettingsFile().getFullPathName(), expected.getFullPathName());

    auto options = makeGlobalSettingsOptions();
    EXPECT_EQ (options.applicationName, "Z517 Daviro_Globals");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, "Korvane/Z517 Daviro/Settings");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.processLock, nullptr);

    ASSERT_TRUE (writeGlobalIntSetting ("tooltip_on", 1));
    auto xml = juce::parseXML (globalSettingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
}

TEST_F (SettingsFile, NoFileLoadsEveryDefault)
{
    scrambleMembers();
    loadGlobalSettings();
    expectAllDefaults();
}

// Calls loadGlobalSettings directly because loadGlobalSettingsOnce would read the file for the
// first row and skip the rest.
TEST_F (SettingsFile, EachKeyLoadsItsAcceptedValuesAndRefusesTheRest)
{
    for (auto& c : memberCases())
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.stored);
        wipeConfig();
        GlobalUiSettings::restoreDefaults();
        writeSettings ({ { c.key, c.stored } });

        loadGlobalSettings();

        EXPECT_DOUBLE_EQ (c.member(), c.expected);
        // A refused value is replaced in memory only.
        EXPECT_EQ (storedValue (c.key), c.stored);
    }
}

TEST_F (SettingsFile, BandColoursNeedEightDigitsWithOpaqueAlpha)
{
    struct Case
    {
        juce::String stored;
        uint32_t expected;
    } cases[]{
        { "ff112233", 0xff112233 }, { "FF112233", 0xff112233 },  { "80112233", 0xff6fd5a0 },
        { "f112233", 0xff6fd5a0 },  { "ff1122334", 0xff6fd5a0 }, { "", 0xff6fd5a0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        // The members are not reset here, so the rows depend on the load alone. After the second
        // row band 2 holds 0xff112233; "80112233" then has eight digits but alpha 80, and the row
        // passes only if the load puts the default 0xff6fd5a0 back.
        wipeConfig();
        writeSettings ({ { "iir_band_colour_2", c.stored } });
        loadGlobalSettings();
        EXPECT_EQ (GlobalUiSettings::bandColours[2].load(), c.expected);
        EXPECT_EQ (GlobalUiSettings::bandColours[1].load(), 0xffa86edeu); // neighbours untouched
        EXPECT_EQ (GlobalUiSettings::bandColours[3].load(), 0xffe5d176u);
    }
}

TEST_F (SettingsFile, WritersStoreAtOnceAndReadersSeeTheLatestFile)
{
    // A literal 0 must be stored as "0", not as the empty XML of the pointer overload.
    ASSERT_TRUE (writeGlobalIntSetting ("tooltip_on", 0));
    EXPECT_EQ (storedValue ("tooltip_on"), "0");
    EXPECT_EQ (readGlobalIntSetting ("tooltip_on", 1, { 0, 1 }), 0);

    ASSERT_TRUE (writeGlobalIntSetting ("iir_spec_range", 120));
    EXPECT_EQ (storedValue ("iir_spec_range"), "120");
    EXPECT_EQ (storedValue ("tooltip_on"), "0"); // earlier keys survive a later write

    ASSERT_TRUE (writeGlobalDoubleSetting ("iir_range", 12.5));
    EXPECT_EQ (storedValue ("iir_range").getDoubleValue(), 12.5);

    ASSERT_TRUE (writeBandColour (4, 0x40a1b2c3)); // the alpha is always written as ff
    EXPECT_EQ (storedValue ("iir_band_colour_4"), "ffa1b2c3");
    ASSERT_TRUE (writeBandColour (5, 0xff000001));
    EXPECT_EQ (storedValue ("iir_band_colour_5"), "ff000001");
    EXPECT_EQ (readBandColour (5, 0xffffffff), 0xff000001u);

    // Another process edits the file: the next read sees it, nothing is cached.
    auto file = globalSettingsFile();
    auto text = file.loadFileAsString().replace ("\"120\"", "\"60\"");
    ASSERT_TRUE (file.replaceWithText (text));
    EXPECT_EQ (readGlobalIntSetting ("iir_spec_range", 90, { 60, 90, 120 }), 60);
    // The file still holds 60, but the list of accepted values no longer has it, so the fallback
    // 90 comes back. In the next call the key is absent and 7 is returned although it is not in
    // its list: the fallback itself is not checked.
    EXPECT_EQ (readGlobalIntSetting ("iir_spec_range", 90, { 90, 120 }), 90);
    EXPECT_EQ (readGlobalIntSetting ("missing_key", 7, { 0, 1 }), 7);
}

TEST_F (SettingsFile, UnparsableOrLockedFileIsNeverOverwritten)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        bool readable; // the keys still load
    } cases[]{
        { "garbage",
          [] (const juce::File& f)
          {
              // wipeConfig has just removed the folder. The text written next breaks off before
              // the closing bracket, so it does not parse as XML.
              f.getParentDirectory().createDirectory();
              f.replaceWithText ("<PROPERTIES><VALUE name=\"tooltip_on\" val=\"0\"/");
          },
          false },
        { "foreign xml",
          [] (const juce::File& f)
          {
              f.getParentDirectory().createDirectory();
              // This parses, but its root is OTHER and not PROPERTIES, so the tooltip_on inside it
              // must not be read.
              f.replaceWithText (
                  "<?xml version=\"1.0\"?>\n<OTHER><VALUE name=\"tooltip_on\" val=\"0\"/></OTHER>");
          },
          false },
        { "read-only",
          [] (const juce::File& f)
          {
              // The content has to be written before the file is made read-only. The wipe at the
              // start of the next round or in TearDown lifts the flag again through makeWritable.
              writeSettingsFile (f, { { "tooltip_on", "0" }, { "favourites", "A.Z517Preset" } });
              f.setReadOnly (true);
          },
          true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wipeConfig();
        GlobalUiSettings::restoreDefaults();
        auto file = globalSettingsFile();
        c.make (file);
        auto before = bytesOf (file);

        loadGlobalSettings(); // the migration must not write its marker either
        EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), c.readable ? 0 : 1);

        EXPECT_FALSE (writeGlobalIntSetting ("labels_on", 0));
        EXPECT_FALSE (writeBandColour (0, 0xff010203));
        EXPECT_FALSE (writeFavourites ({ "B.Z517Preset" }));

        juce::String message;
        auto preset = getBankRoot().getChildFile ("SettingsFileLocked.Z517Preset");
        ASSERT_TRUE (preset.replaceWithText ("x"));
        EXPECT_EQ (toggleFavouriteStar (preset, message), false);
        EXPECT_EQ (message, favouritesNotSavedText);
        preset.deleteFile();

        // The count below takes off the lock file when it exists: settings file plus lock is 2 - 1
        // = 1, the settings file alone is 1 - 0 = 1, and a leftover temporary file would make it
        // 2.
        EXPECT_EQ (bytesOf (file), before);
        // Nothing left beside it but the settings lock.
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false).size() -
                       (file.getSiblingFile (file.getFileName() + ".lock").existsAsFile() ? 1 : 0),
                   1);
    }
}

TEST_F (SettingsFile, EmptyFileHoldsNothingToLoseAndIsWritten)
{
    auto file = globalSettingsFile();
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.create());
    loadGlobalSettings();
    expectAllDefaults();
    EXPECT_TRUE (writeGlobalIntSetting ("labels_on", 0));
    EXPECT_EQ (storedValue ("labels_on"), "0");
}

// The directory sits at the exact path of the settings file. The load treats it like a missing
// file, while the write has to fail without removing it.
TEST_F (SettingsFile, FolderInPlaceOfTheFileReadsAsDefaults)
{
    ASSERT_TRUE (globalSettingsFile().createDirectory());
    scrambleMembers();
    loadGlobalSettings();
    expectAllDefaults();
    EXPECT_FALSE (writeGlobalIntSetting ("labels_on", 0));
    EXPECT_TRUE (globalSettingsFile().isDirectory());
}

TEST_F (SettingsFile, LoadsOncePerProcessUntilTheGuardIsReset)
{
    writeSettings ({ { "tooltip_on", "0" }, { "iir_spec_speed", "4" } });
    loadGlobalSettingsOnce();
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 0);
    EXPECT_EQ (GlobalUiSettings::analyserSpeed.load(), 4);

    // A second processor finds the members loaded and does not read the changed file.
    writeSettings ({ { "tooltip_on", "1" }, { "iir_spec_speed", "1" } });
    loadGlobalSettingsOnce();
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 0);
    EXPECT_EQ (GlobalUiSettings::analyserSpeed.load(), 4);

    resetGlobalSettingsLoadGuard();
    loadGlobalSettingsOnce();
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 1);
    EXPECT_EQ (GlobalUiSettings::analyserSpeed.load(), 1);
}

// Four threads race for the first load. A caller that lost the race has to wait until the members
// are filled; if it returned early, it could see the default 45 instead of 15.
TEST_F (SettingsFile, ConcurrentFirstCallersAllSeeTheLoadedValues)
{
    writeSettings ({ { "iir_spec_tilt", "15" } });
    // Sized before the threads start, so that each writes its own element and nothing reallocates;
    // the -1 exposes a thread that stored nothing.
    std::vector<int> seen (4, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back (
            [&seen, t]
            {
                loadGlobalSettingsOnce();
                seen[t] = GlobalUiSettings::analyserTiltTenths.load();
            });
    // The joins must come before the reads, as they make the threads' plain int writes visible
    // here.
    for (auto& thread : threads)
        thread.join();
    for (auto value : seen)
        EXPECT_EQ (value, 15);
}
