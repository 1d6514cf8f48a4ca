/*
 * Follows the main menu from its rows to their effects. buildPages makes the rows with their
 * enabled and ticked states, and handleChoice turns a row's id into a callback, a flipped global
 * switch or the start of an external program. The fixture's callbacks just count and record, and a
 * small script stands in for the desktop opener and logs its arguments. The opener programs, the
 * documents variable and the switches belong to the whole process, so tests that change them put
 * them back. The last cases check where the editor places a menu and write pictures of both pages.
 */
#include "editor/InlineMenu.h"
#include "editor/MainMenu.h"
#include "editor/PluginEditor.h"
#include "platform/FileServices.h"
#include "presets/BankFolder.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "support/Snapshots.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
using Item = InlineMenu::Item;

// A program standing in for xdg-open: records how many arguments it got and each of them.
struct RecordingOpener
{
    // Has to stay the first member, because the two files below are initialised from its folder.
    testsupport::ScratchFolder scratch{ "opener" };
    juce::File log = scratch.folder.getChildFile ("arguments.log");
    juce::File program = scratch.folder.getChildFile ("record-opener");

    RecordingOpener()
    {
        // The log gets the argument count and then one line per argument. A path "/a b" passed
        // whole gives "1" and "/a b"; split by a shell it would give "2" and two lines. The line
        // ending is fixed to "\n" since a carriage return after /bin/sh would keep the script from
        // starting.
        program.replaceWithText (
            "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" +
                log.getFullPathName() + "'\n",
            false, false, "\n");
        program.setExecutePermission (true);
        platform::setDocumentOpenerProgram (program.getFullPathName());
        platform::setAddressOpenerProgram (program.getFullPathName());
    }

    // The opener settings outlive this object, and its script must not be used after the scratch
    // folder is gone.
    ~RecordingOpener()
    {
        platform::setDocumentOpenerProgram ({});
        platform::setAddressOpenerProgram ({});
    }

    // The arguments of the first call (waits for the program to have run).
    juce::StringArray firstCall() const
    {
        // Waits up to five seconds. The redirect creates the log before anything is written to it,
        // hence the short extra pause after the file appears.
        for (int i = 0; i < 500 && !log.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::Thread::sleep (20);
        auto lines = juce::StringArray::fromLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        if (lines.isEmpty())
            return {};
        // The script appends, so later calls may follow in the same log; the count tells where the
        // first one ends.
        const auto count = lines[0].getIntValue();
        juce::StringArray arguments;
        for (int i = 1; i <= count && i < lines.size(); ++i)
            arguments.add (lines[i]);
        // Fails if the log was read half written. It would also fail for an empty argument,
        // because blank lines were removed above.
        EXPECT_EQ (arguments.size(), count);
        return arguments;
    }

    // The opener runs as a separate process, so it gets 200 ms to show up before its absence is
    // believed.
    bool called() const
    {
        juce::Thread::sleep (200);
        return log.existsAsFile();
    }
};

struct MainMenuFixture : ::testing::Test
{
    int labelsBefore = GlobalUiSettings::labelsOn.load();
    int tooltipsBefore = GlobalUiSettings::tooltipsOn.load();
    // Fixed when the fixture is built, so the cleanup still clears this folder after a test has
    // pointed the documents root elsewhere.
    juce::File guides = mainMenu::manualPath ("EN").getParentDirectory();
    juce::StringArray toasts;
    int aboutOpened = 0, stored = 0, labelsUpdated = 0, stripRepainted = 0;
    // Read when the callback runs, so a test can change the outcome between two choices.
    bool storeResult = true;
    mainMenu::Actions actions;

    MainMenuFixture()
    {
        // Removes guides left by an interrupted run, which would make rows appear enabled.
        guides.deleteRecursively();
        actions.openAboutPage = [this] { ++aboutOpened; };
        actions.showToast = [this] (const juce::String& text, int ms)
        {
            EXPECT_EQ (ms, 4000);
            toasts.add (text);
        };
        actions.storeDefaultSize = [this] { return storeResult; };
        actions.defaultSizeStored = [this] { ++stored; };
        actions.updateValueLabels = [this] { ++labelsUpdated; };
        actions.repaintStrip = [this] { ++stripRepainted; };
    }

    ~MainMenuFixture() override
    {
        guides.deleteRecursively();
        GlobalUiSettings::labelsOn = labelsBefore;
        GlobalUiSettings::tooltipsOn = tooltipsBefore;
    }

    // Creates the folder as well, because the constructor has deleted it. The contents matter only
    // to the test that passes its own script.
    juce::File install (const juce::String& code, const juce::String& contents = "%PDF-1.4\n")
    {
        const auto file = mainMenu::manualPath (code);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (contents, false, false, "\n");
        return file;
    }
};

struct Expected
{
    int id;
    const char* text;
    bool enabled, ticked, separator, header;
};

// An ASSERT leaves just this helper and not the calling test. It still protects the indexing below
// from a page that is too short.
void expectPage (const InlineMenu::Page& page, std::initializer_list<Expected> expected)
{
    ASSERT_EQ (page.size(), expected.size());
    size_t i = 0;
    for (const auto& e : expected)
    {
        const auto& item = page[i++];
        EXPECT_EQ (item.id, e.id) << e.text;
        // The Back row contains bytes outside ASCII, so the text must be read explicitly as UTF-8.
        EXPECT_EQ (item.text, juce::String (juce::CharPointer_UTF8 (e.text))) << e.text;
        EXPECT_EQ (item.enabled, e.enabled) << e.text;
        EXPECT_EQ (item.ticked, e.ticked) << e.text;
        EXPECT_EQ (item.isSeparator, e.separator) << e.text;
        EXPECT_EQ (item.isHeader, e.header) << e.text;
    }
}

TEST_F (MainMenuFixture, MainPageFollowsTheSwitches)
{
    const auto on = mainMenu::buildPages (true, true);
    ASSERT_EQ (on.size(), 2u);
    // Negative ids sit on the rows that move between pages, and handleChoice ignores them. The
    // positive ones are the ids it acts on.
    expectPage (on[0], { { 1, "About", true, false, false, false },
                         { -101, "Manuals", true, false, false, false },
                         { 11, "Labels are ON", true, true, false, false },
                         { 12, "Tooltip is ON", true, true, false, false },
                         { 17, "Open Preset Folder", true, false, false, false },
                         { 10, "Set Default Size", true, false, false, false } });
    const auto off = mainMenu::buildPages (false, false);
    EXPECT_EQ (off[0][2].text, "Labels are OFF");
    EXPECT_FALSE (off[0][2].ticked);
    EXPECT_EQ (off[0][3].text, "Tooltip is OFF");
    EXPECT_FALSE (off[0][3].ticked);

    // The overload without arguments reads the switches when it is called. Opposite values show
    // that the two are not mixed up.
    GlobalUiSettings::labelsOn = 0;
    GlobalUiSettings::tooltipsOn = 1;
    const auto fromSettings = mainMenu::buildPages();
    EXPECT_EQ (fromSettings[0][2].text, "Labels are OFF");
    EXPECT_EQ (fromSettings[0][3].text, "Tooltip is ON");
}

TEST_F (MainMenuFixture, ManualsPageEnablesInstalledRegularFilesOnly)
{
    // Nothing installed: every manual is disabled.
    expectPage (mainMenu::buildPages (true, true)[1],
                { { -100, "\xe2\x80\xb9  Back", true, false, false, false },
                  { 0, "Manuals", false, false, false, true },
                  { 9, "Quick Guides", true, false, false, false },
                  { 0, "", false, false, true, false },
                  { 6, "EN - Dark", false, false, false, false },
                  { 3, "EN - Print", false, false, false, false },
                  { 7, "DE - Dark", false, false, false, false },
                  { 4, "DE - Print", false, false, false, false },
                  { 8, "JA - Dark", false, false, false, false },
                  { 5, "JA - Print", false, false, false, false } });

    // The dark English manual as a file, the German print one as a folder, the Japanese dark one as a FIFO.
    install ("EN_D");
    // Both entries exist on disk, so a plain existence test would enable them. Opening a FIFO for
    // reading can block until someone writes to it.
    mainMenu::manualPath ("DE").createDirectory();
    ASSERT_EQ (::mkfifo (mainMenu::manualPath ("JA_D").getFullPathName().toRawUTF8(), 0644), 0);
    // The enabled state is worked out while the pages are built, so they have to be built again
    // after the files change.
    const auto page = mainMenu::buildPages (true, true)[1];
    const std::pair<int, bool> enabled[] = { { 6, true },  { 3, false }, { 7, false },
                                             { 4, false }, { 8, false }, { 5, false } };
    for (const auto& [id, on] : enabled)
    {
        // Searching by id keeps the check independent of row order. The capture is written as id =
        // id because C++17 lambdas cannot capture a structured binding directly.
        const auto item =
            std::find_if (page.begin(), page.end(), [id = id] (const Item& i) { return i.id == id; });
        ASSERT_NE (item, page.end());
        EXPECT_EQ (item->enabled, on) << id;
    }
}

TEST_F (MainMenuFixture, ManualPathsLieUnderTheDocumentsRoot)
{
    const auto root = testsupport::documentsRoot();
    EXPECT_EQ (mainMenu::manualPath ("DE_D").getFullPathName(),
               root.getFullPathName() + "/Korvane/Z517 Daviro/User Guides/Z517 Daviro User Guide-DE_D.pdf");
    EXPECT_FALSE (mainMenu::manualInstalled ({}));
}

// Covers three ways of not being a usable file: the English guide is missing, the German one is a
// folder and the Japanese one a FIFO. The recording opener is in place to show that none of them
// is launched.
TEST_F (MainMenuFixture, ManualsThatAreNotRegularFilesGiveTheNotInstalledToast)
{
    RecordingOpener opener;
    mainMenu::manualPath ("DE").getParentDirectory().createDirectory();
    mainMenu::manualPath ("DE").createDirectory();
    ASSERT_EQ (::mkfifo (mainMenu::manualPath ("JA").getFullPathName().toRawUTF8(), 0644), 0);
    // These rows would be disabled in the menu, so handleChoice has to check the file itself. That
    // also covers a guide that disappears while the menu is open.
    for (const auto id : { mainMenu::manualEn, mainMenu::manualDe, mainMenu::manualJa })
        mainMenu::handleChoice (id, actions);
    EXPECT_EQ (toasts, juce::StringArray ({ "MANUAL - that guide is not installed on this computer.",
                                            "MANUAL - that guide is not installed on this computer.",
                                            "MANUAL - that guide is not installed on this computer." }));
    EXPECT_FALSE (opener.called());
}

TEST_F (MainMenuFixture, EachManualIdOpensItsOwnFile)
{
    const std::pair<int, const char*> cases[] = { { 3, "EN" },   { 4, "DE" },   { 5, "JA" },
                                                  { 6, "EN_D" }, { 7, "DE_D" }, { 8, "JA_D" } };
    for (const auto& [id, code] : cases)
    {
        // A new opener per round starts with an empty log, so firstCall cannot return the path
        // from the round before.
        RecordingOpener opener;
        const auto file = install (code);
        mainMenu::handleChoice (id, actions);
        EXPECT_EQ (opener.firstCall(), juce::StringArray (file.getFullPathName())) << code;
        // With just one guide present at a time, an id that pointed to another guide's file would
        // find nothing and show a toast.
        file.deleteFile();
    }
    EXPECT_TRUE (toasts.isEmpty());
}

TEST_F (MainMenuFixture, ManualPathsReachTheOpenerAsOneArgumentWithoutAShell)
{
    RecordingOpener opener;
    // If a shell expanded the folder name below, its touch command would create this file in the
    // working directory. A leftover from an earlier run is removed first.
    const auto cwdMarker = juce::File::getCurrentWorkingDirectory().getChildFile ("z517-shell-ran");
    cwdMarker.deleteFile();
    const auto runMarker = opener.scratch.folder.getChildFile ("manual-ran");

    // A documents root whose name a shell would expand, split and unquote.
    const auto oddRoot =
        opener.scratch.folder.getChildFile ("Docs $(touch z517-shell-ran) 'single' \"double\" `x`");
    ASSERT_TRUE (oddRoot.createDirectory());
    const auto previousRoot = testsupport::documentsRoot().getFullPathName();
    // Set before the manual is installed, so the odd folder name becomes part of the path handed
    // to the opener.
    setenv ("Z517_DOCUMENTS_DIR", oddRoot.getFullPathName().toRawUTF8(), 1);

    // The manual is executable: it must be handed to the opener, never run.
    const auto manual = install ("EN_D", "#!/bin/sh\ntouch '" + runMarker.getFullPathName() + "'\n");
    manual.setExecutePermission (true);
    // Row 4 of the manuals page is "EN - Dark", the guide just installed.
    EXPECT_TRUE (mainMenu::buildPages (true, true)[1][4].enabled);
    mainMenu::handleChoice (mainMenu::manualEnDark, actions);
    // Waiting for the opener also gives the marker checks their meaning: before it has run,
    // missing markers would prove nothing.
    const auto arguments = opener.firstCall();
    setenv ("Z517_DOCUMENTS_DIR", previousRoot.toRawUTF8(), 1);

    EXPECT_EQ (arguments, juce::StringArray (manual.getFullPathName()));
    EXPECT_FALSE (cwdMarker.exists());
    EXPECT_FALSE (runMarker.exists());
    EXPECT_TRUE (toasts.isEmpty());
}

TEST_F (MainMenuFixture, AnOpenerThatCannotStartGivesAManualToast)
{
    install ("EN");
    // The guide is installed, so the failure comes from the launch alone and must give a different
    // message from a missing guide.
    platform::setDocumentOpenerProgram ("/nonexistent/z517-opener");
    mainMenu::handleChoice (mainMenu::manualEn, actions);
    // Reset before the ASSERT, which may leave the test early.
    platform::setDocumentOpenerProgram ({});
    ASSERT_EQ (toasts.size(), 1);
    EXPECT_TRUE (toasts[0].startsWith ("MANUAL - ")) << toasts[0];
    EXPECT_NE (toasts[0], mainMenu::manualNotInstalledText);
}

TEST_F (MainMenuFixture, SwitchesFlipAndAreStored)
{
    GlobalUiSettings::labelsOn = 1;
    GlobalUiSettings::tooltipsOn = 1;
    mainMenu::handleChoice (mainMenu::labels, actions);
    EXPECT_EQ (GlobalUiSettings::labelsOn.load(), 0);
    // The 7 is not a value a switch is stored with, so an entry that was not written cannot pass
    // for 0 or 1.
    EXPECT_EQ (readGlobalIntSetting (settingsKeys::labelsOn, 7, { 0, 1 }), 0);
    EXPECT_EQ (labelsUpdated, 1);
    EXPECT_EQ (mainMenu::buildPages()[0][2].text, "Labels are OFF");

    mainMenu::handleChoice (mainMenu::tooltips, actions);
    EXPECT_EQ (GlobalUiSettings::tooltipsOn.load(), 0);
    EXPECT_EQ (readGlobalIntSetting (settingsKeys::tooltipOn, 7, { 0, 1 }), 0);
    EXPECT_EQ (stripRepainted, 1);

    mainMenu::handleChoice (mainMenu::labels, actions);
    mainMenu::handleChoice (mainMenu::tooltips, actions);
    EXPECT_EQ (readGlobalIntSetting (settingsKeys::labelsOn, 7, { 0, 1 }), 1);
    EXPECT_EQ (readGlobalIntSetting (settingsKeys::tooltipOn, 7, { 0, 1 }), 1);
    EXPECT_EQ (mainMenu::buildPages()[0][3].text, "Tooltip is ON");
    EXPECT_TRUE (toasts.isEmpty());
}

// Choosing with empty actions must be harmless: calling an empty std::function throws, so
// handleChoice has to test a callback before using it.
TEST_F (MainMenuFixture, OtherChoices)
{
    mainMenu::handleChoice (mainMenu::about, actions);
    EXPECT_EQ (aboutOpened, 1);

    storeResult = true;
    mainMenu::handleChoice (mainMenu::setDefaultSize, actions);
    EXPECT_EQ (stored, 1);
    EXPECT_TRUE (toasts.isEmpty());
    // The result of storeDefaultSize decides what follows: defaultSizeStored on success, a toast
    // on failure. The count therefore stays at 1.
    storeResult = false;
    mainMenu::handleChoice (mainMenu::setDefaultSize, actions);
    EXPECT_EQ (stored, 1);
    EXPECT_EQ (toasts, juce::StringArray (
                           "SIZE - could not write the Default preset. The default size was NOT changed."));

    // No quick-guide address yet: the choice says so.
    toasts.clear();
    mainMenu::handleChoice (mainMenu::quickGuides, actions);
    EXPECT_EQ (toasts, juce::StringArray (mainMenu::quickGuidesMissingText));

    // Back, headers and unknown ids do nothing.
    toasts.clear();
    for (const auto id : { -100, -101, 0, 2, 13, 99 })
        mainMenu::handleChoice (id, actions);
    EXPECT_TRUE (toasts.isEmpty());
    EXPECT_EQ (aboutOpened, 1);

    // Empty actions are allowed.
    mainMenu::handleChoice (mainMenu::about, {});
}

// A folder goes through the same document opener as the manuals, again as a single argument.
TEST_F (MainMenuFixture, PresetFolderOpensWithTheDesktopProgram)
{
    RecordingOpener opener;
    const auto root = getBankRoot();
    ASSERT_TRUE (root.isDirectory());
    mainMenu::handleChoice (mainMenu::openPresetFolder, actions);
    EXPECT_EQ (opener.firstCall(), juce::StringArray (root.getFullPathName()));
    EXPECT_TRUE (toasts.isEmpty());
}

TEST (AddressOpener, OnlyWebAddressesAsOneArgument)
{
    // An accepted address needs http or https in either case, a host and no white space. The
    // triple slash fails because its host is empty, and a leading dash could be read as an option
    // by the opener. Shell characters may stay, since the address is passed on as one argument.
    const std::pair<const char*, bool> cases[] = {
        { "https://www.example.com/", true },
        { "http://example.com/guide?a=$(id)&b='c'&d=`id`;e", true },
        { "HTTPS://EXAMPLE.COM", true },
        { "", false },
        { "https://", false },
        { "https:///etc/passwd", false },
        { "file:///etc/passwd", false },
        { "-h", false },
        { "--help https://example.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/\n", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
    };
    for (const auto& [address, accepted] : cases)
        EXPECT_EQ (platform::isWebAddress (address), accepted) << address;

    {
        // The blocks limit each opener's life, so the second one starts without a log and called()
        // sees just its own case.
        RecordingOpener opener;
        const juce::String address ("http://example.com/guide?a=$(id)&b='c'&d=`id`;e");
        EXPECT_TRUE (platform::openAddress (address).wasOk());
        EXPECT_EQ (opener.firstCall(), juce::StringArray (address));
    }
    {
        RecordingOpener opener;
        EXPECT_TRUE (platform::openAddress ("-h").failed());
        EXPECT_FALSE (opener.called());
    }
    platform::setAddressOpenerProgram ("/nonexistent/z517-browser");
    EXPECT_TRUE (platform::openAddress ("https://www.example.com/").failed());
    platform::setAddressOpenerProgram ({});
}

// Menus opened through the editor are laid out in design units inside an area that ends at the message
// strip's top; an anchor below it is lifted to it (the one-row menu then opens upwards from there).
TEST (InlineMenuPlacement, AreaEndsAtTheStripTop)
{
    // The point is in window pixels, while area and menuAt are in design units.
    struct Case
    {
        bool wide;
        float scale;
        juce::Point<int> point;
        juce::Rectangle<int> area;
        juce::Point<int> menuAt;
    };
    // In row two, 680 lies below the area's end at 648, so the 30 high menu starts at 648 - 30 =
    // 618. Row three divides by 1034 / 689: 31 becomes 20.7 and then 21. In row five, 1000 + 150
    // would pass the right edge at 1092, so the menu moves left to 938, which leaves 4 units free.
    const Case cases[] = {
        { false, 1.0f, { 20, 40 }, { 0, 0, 372, 648 }, { 20, 40 } },
        { false, 1.0f, { 20, 680 }, { 0, 0, 372, 648 }, { 20, 618 } },
        { false, 1.5f, { 31, 61 }, { 0, 0, 372, 647 }, { 21, 41 } }, // 1034 / 689 is a little above 1.5
        { true, 2.0f, { 700, 1350 }, { 0, 0, 1092, 648 }, { 350, 618 } },
        { true, 1.0f, { 1000, 600 }, { 0, 0, 1092, 648 }, { 938, 600 } },
    };
    for (const auto& c : cases)
    {
        PluginProcessor processor;
        // Declared after the processor it is built on, so it is destroyed first at the end of each
        // round.
        PluginEditor editor (processor);
        editor.displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
        processor.setStoredExtra (c.wide ? 2 : 1, ids::analyserPanel, "EXTRA");
        processor.setStoredExtra (juce::roundToInt (689.0f * c.scale), ids::windowHeight, "EXTRA");
        editor.applyLayout (false);
        ASSERT_EQ (editor.getHeight(), juce::roundToInt (689.0f * c.scale));
        InlineMenu::Page page;
        page.push_back ({ 1, "Item", true });
        editor.showInlineMenu (editor, c.point, std::move (page), [] (int) {});
        auto& menu = editor.getInlineMenu();
        const auto name = juce::String (editor.getWidth()) + "x" + juce::String (editor.getHeight());
        EXPECT_EQ (menu.getBackdrop().getBounds(), c.area) << name;
        EXPECT_EQ (menu.getBounds(), juce::Rectangle<int> (c.menuAt.x, c.menuAt.y, 150, 30)) << name;
    }
}

// Both pages as the inline menu draws them, into the build folder.
TEST_F (MainMenuFixture, SnapshotsOfBothPages)
{
    // Two of the six guides are installed, so the manuals picture shows enabled and disabled rows
    // side by side.
    install ("EN_D");
    install ("EN");
    // One flat colour fills the background, so a pixel that differs from it must come from the
    // menu. The check below repeats the same colour value.
    struct Window : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff5a5a5a)); }
    } window;
    window.setBounds (0, 0, 372, 689);
    InlineMenu menu;
    int chosen = 0;
    menu.show (window, { 20, 40 }, { 0, 0, 372, 646 }, mainMenu::buildPages (true, false),
               [&chosen] (int id) { chosen = id; });
    ASSERT_TRUE (menu.isOpen());

    for (const auto page : { 0, 1 })
    {
        menu.showPage (page);
        EXPECT_EQ (menu.getPageIndex(), page);
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, scale);
            // The menu covers its rows with its own fill.
            const auto inside = menu.getBounds().getCentre() * scale;
            // The menu's bounds are in window units but the picture is enlarged by the scale, so
            // the centre was multiplied by it to hit the same spot.
            EXPECT_NE (image.getPixelAt ((int)inside.x, (int)inside.y), juce::Colour (0xff5a5a5a));
            testsupport::writeSnapshot (image, "main_menu_page" + juce::String (page) + "_" +
                                                   juce::String ((int)scale) + "x.png");
        }
    }
    menu.close();
    // Neither turning the pages nor closing the menu may report a row as chosen.
    EXPECT_EQ (chosen, 0);
}
} // namespace
