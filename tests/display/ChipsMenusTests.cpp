/*
 * Drives the graph view's chips and menus through mouse handlers and direct timer callbacks, and
 * checks the result in three places: the atomics in GlobalUiSettings, the stored key, and the
 * view's own state, which a second view updates on its next settings pass. Menus are not drawn; a
 * recorder installed in openMenu keeps each request, and the test answers it later with an item
 * id. Colour changes add a deferred write, completed by a timer, by a change to another band or by
 * the view's destruction.
 */
#include "DisplayTestSupport.h"

#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using displaytest::ViewFixture;

namespace
{
// The menu seam's stand-in: keeps what the view asked to show; the test answers later.
struct MenuRecorder
{
    // The anchor is a borrowed pointer and dangles once the view is gone; after that a test may
    // still call onChoice but must not use anchor.
    struct Request
    {
        juce::Component* anchor = nullptr;
        juce::Point<int> point;
        std::vector<InlineMenu::Page> pages;
        std::function<void (int)> onChoice;
    };

    // The lambda captures this, so the recorder has to stay alive and in place for as long as the
    // view may open a menu.
    void attach (IRGraph& view)
    {
        view.openMenu = [this] (juce::Component& anchor, juce::Point<int> point,
                                std::vector<InlineMenu::Page> pages, std::function<void (int)> onChoice) {
            requests.push_back ({ &anchor, point, std::move (pages), std::move (onChoice) });
        };
    }

    // Answers the last request through the message loop, as the editor's menu does.
    void answer (int id)
    {
        ASSERT_FALSE (requests.empty());
        // Copied out of the list first: a choice that opens another menu appends to requests, and
        // the vector may then move its elements while this callback runs.
        auto callback = requests.back().onChoice;
        juce::MessageManager::callAsync ([callback, id] { callback (id); });
        // Pumps messages for 20 ms, so that the posted callback can run before the test checks its
        // effect.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    std::vector<Request> requests;
};

// Reads the settings store and not the atomics, so tests can tell a written value from one that is
// only live. Numbers come back as text.
juce::String stored (const juce::String& key)
{
    GlobalSettingsAccess access;
    return access->getValue (key);
}

// One item as "id|text|enabled ticked separator header".
juce::String describe (const InlineMenu::Item& item)
{
    return juce::String (item.id) + "|" + item.text + "|" + (item.enabled ? "E" : "-") +
           (item.ticked ? "T" : "-") + (item.isSeparator ? "S" : "-") + (item.isHeader ? "H" : "-");
}

juce::StringArray describe (const InlineMenu::Page& page)
{
    juce::StringArray out;
    for (const auto& item : page)
        out.add (describe (item));
    return out;
}

// First line of each analyser submenu. The text holds bytes above 127, which juce::String should
// be given through an explicit UTF-8 pointer.
const juce::String back (juce::CharPointer_UTF8 ("-100|\xe2\x80\xb9  Back|E---"));
} // namespace

TEST (Chips, AClickStoresTheSettingAndTheOnStateFollowsTheSettings)
{
    ViewFixture a;
    ViewFixture b;
    struct Case
    {
        IRGraph::Chip IRGraph::*chip;
        const char* key;
        std::atomic<int>* setting;
        int initial;
    };
    for (const auto& c :
         { Case{ &IRGraph::inChip, settingsKeys::inputSpectrumOn, &GlobalUiSettings::showInputSpectrum, 1 },
           Case{ &IRGraph::outChip, settingsKeys::outputSpectrumOn, &GlobalUiSettings::showOutputSpectrum,
                 1 },
           Case{ &IRGraph::pianoChip, settingsKeys::pianoOn, &GlobalUiSettings::showPiano, 0 } })
    {
        auto& chipA = (*a.view).*(c.chip);
        auto& chipB = (*b.view).*(c.chip);
        ASSERT_EQ (chipA.on, c.initial == 1) << c.key;
        // Any button clicks.
        chipA.mouseDown (
            testsupport::mouseEventAt (chipA, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (c.setting->load(), 1 - c.initial) << c.key;
        EXPECT_EQ (stored (c.key), juce::String (1 - c.initial)) << c.key;
        EXPECT_EQ (chipA.on, c.initial == 0);
        // The other view follows on its next settings pass.
        EXPECT_EQ (chipB.on, c.initial == 1);
        b.view->timerCallback (IRGraph::settingsTimerId);
        EXPECT_EQ (chipB.on, c.initial == 0) << c.key;

        // The second click restores the initial value, so the cases do not affect each other. View
        // b has had no pass since and still holds the flipped state.
        chipA.mouseDown (testsupport::mouseEventAt (chipA, { 5, 5 }));
        EXPECT_EQ (stored (c.key), juce::String (c.initial));
        EXPECT_EQ (chipA.on, c.initial == 1);
    }
    // The traces follow IN and OUT.
    a.view->inChip.mouseDown (testsupport::mouseEventAt (a.view->inChip, { 5, 5 }));
    EXPECT_TRUE (a.view->analyser.isInputHidden());
    EXPECT_FALSE (a.view->analyser.isOutputHidden());
    b.view->timerCallback (IRGraph::settingsTimerId);
    EXPECT_TRUE (b.view->analyser.isInputHidden());
    // In the piano case b switched its piano on and a then switched the setting back off, so this
    // pass also has to clear it in b.
    EXPECT_TRUE (b.view->pianoShown == false);
}

TEST (Chips, SnapshotsOnOffAndHovered)
{
    ViewFixture f;
    auto& chip = f.view->inChip;
    const auto at = juce::Point<int> (3, chip.getHeight() / 2);
    struct Case
    {
        const char* name;
        bool on, hovered;
        juce::uint8 alpha;
    };
    for (const auto& c :
         { Case{ "chip_in_on", true, false, 87 }, Case{ "chip_in_on_hovered", true, true, 107 },
           Case{ "chip_in_off", false, false, 0x1e }, Case{ "chip_in_off_hovered", false, true, 0x33 } })
    {
        chip.on = c.on;
        chip.hovered = c.hovered;
        const auto image = displaytest::snapshot (chip, 2.0f);
        displaytest::writeSnapshot (image, c.name);
        // The image is drawn at twice the size, so the logical point (3, height / 2) lies at
        // doubled pixel coordinates. Alpha tells the four states apart: hovering raises it from 87
        // to 107 when on and from 30 to 51 when off.
        const auto pixel = image.getPixelAt (at.x * 2, at.y * 2);
        EXPECT_NEAR (pixel.getAlpha(), c.alpha, 1) << c.name;
        if (c.on)
        {
            EXPECT_NEAR (pixel.getRed(), 0xe8, 2) << c.name;
        }
    }
    for (auto* other : { &f.view->analyserChip, &f.view->rangeChip, &f.view->pianoChip })
        displaytest::writeSnapshot (displaytest::snapshot (*other, 2.0f), "chip_" + other->getName());
    f.view->pianoChip.on = true;
    displaytest::writeSnapshot (displaytest::snapshot (f.view->pianoChip, 2.0f), "chip_kPlotPiano_on");
    displaytest::writeSnapshot (displaytest::snapshot (*f.view).getClippedImage (f.view->chipStrip),
                                "chip_strip");
}

TEST (Menus, PagesIdsTextsAndTicks)
{
    struct Case
    {
        float range;
        int specRange, resolution, speed, tilt;
        bool frozen;
        juce::StringArray rangePage, page0, page1, page2, page3, page4;
    };
    // Each analyser page adds its own base to the setting's value: 100 for range in dB (190 is 90
    // dB), 300 for resolution as a power of two (312 is 2^12 = 4096, 300 is auto), 400 for the
    // speed step, 500 for tilt in tenths (545 is 4.5 dB per octave). The range chip uses the
    // decibels themselves, and the second case's 9 dB matches no entry, so nothing is ticked
    // there.
    const std::vector<Case> cases{
        { 26.0f,
          90,
          0,
          2,
          45,
          false,
          { "3|3 dB|E---", "6|6 dB|E---", "12|12 dB|E---", "26|26 dB|ET--" },
          { "1|Freeze|E---", "0||--S-", "-101|Range|E---", "-102|Resolution|E---", "-103|Speed|E---",
            "-104|Tilt|E---" },
          { back, "0|Range|---H", "160|60 dB|E---", "190|90 dB|ET--", "220|120 dB|E---" },
          { back, "0|Resolution|---H", "300|Auto (follows the block size)|ET--", "311|2048|E---",
            "312|4096|E---", "313|8192|E---" },
          { back, "0|Speed|---H", "400|Very slow|E---", "401|Slow|E---", "402|Medium|ET--", "403|Fast|E---",
            "404|Very fast|E---" },
          { back, "0|Tilt|---H", "500|Off|E---", "515|1.5 dB per octave|E---", "530|3.0 dB per octave|E---",
            "545|4.5 dB per octave|ET--", "560|6.0 dB per octave|E---" } },
        { 9.0f,
          120,
          13,
          0,
          0,
          true,
          { "3|3 dB|E---", "6|6 dB|E---", "12|12 dB|E---", "26|26 dB|E---" },
          { "1|Freeze|ET--", "0||--S-", "-101|Range|E---", "-102|Resolution|E---", "-103|Speed|E---",
            "-104|Tilt|E---" },
          { back, "0|Range|---H", "160|60 dB|E---", "190|90 dB|E---", "220|120 dB|ET--" },
          { back, "0|Resolution|---H", "300|Auto (follows the block size)|E---", "311|2048|E---",
            "312|4096|E---", "313|8192|ET--" },
          { back, "0|Speed|---H", "400|Very slow|ET--", "401|Slow|E---", "402|Medium|E---", "403|Fast|E---",
            "404|Very fast|E---" },
          { back, "0|Tilt|---H", "500|Off|ET--", "515|1.5 dB per octave|E---", "530|3.0 dB per octave|E---",
            "545|4.5 dB per octave|E---", "560|6.0 dB per octave|E---" } },
    };
    for (const auto& c : cases)
    {
        ViewFixture f;
        auto& v = *f.view;
        // The atomics are written directly and then taken into the view by one settings pass.
        // Freezing has no atomic here and is set on the view itself.
        GlobalUiSettings::curveRangeDb.store (c.range);
        GlobalUiSettings::analyserRangeDb.store (c.specRange);
        GlobalUiSettings::analyserResolution.store (c.resolution);
        GlobalUiSettings::analyserSpeed.store (c.speed);
        GlobalUiSettings::analyserTiltTenths.store (c.tilt);
        v.timerCallback (IRGraph::settingsTimerId);
        v.setAnalyserFrozen (c.frozen);
        MenuRecorder menus;
        menus.attach (v);

        v.rangeChip.mouseDown (testsupport::mouseEventAt (v.rangeChip, { 4, 4 }));
        ASSERT_EQ (menus.requests.size(), 1u);
        EXPECT_EQ (menus.requests[0].anchor, &v.rangeChip);
        EXPECT_EQ (menus.requests[0].point, juce::Point<int> (0, v.rangeChip.getHeight()));
        ASSERT_EQ (menus.requests[0].pages.size(), 1u);
        EXPECT_EQ (describe (menus.requests[0].pages[0]), c.rangePage);

        v.analyserChip.mouseDown (testsupport::mouseEventAt (v.analyserChip, { 4, 4 }));
        ASSERT_EQ (menus.requests.size(), 2u);
        EXPECT_EQ (menus.requests[1].anchor, &v.analyserChip);
        EXPECT_EQ (menus.requests[1].point, juce::Point<int> (0, v.analyserChip.getHeight()));
        const auto& pages = menus.requests[1].pages;
        // Page 0 is the root; its ids -101 to -104 stand for pages 1 to 4 in order.
        ASSERT_EQ (pages.size(), 5u);
        EXPECT_EQ (describe (pages[0]), c.page0);
        EXPECT_EQ (describe (pages[1]), c.page1);
        EXPECT_EQ (describe (pages[2]), c.page2);
        EXPECT_EQ (describe (pages[3]), c.page3);
        EXPECT_EQ (describe (pages[4]), c.page4);
        EXPECT_EQ (v.analyserChip.text, c.frozen ? "FROZEN" : "ANALYZER");
        EXPECT_EQ (v.analyserChip.colour, juce::Colour (c.frozen ? 0xff8fb4d6u : 0xfff2b134u));
    }
}

TEST (Menus, ChoicesWriteTheirKeysAndValues)
{
    ViewFixture f;
    auto& v = *f.view;
    MenuRecorder menus;
    menus.attach (v);

    struct Case
    {
        int id;
        const char* key;
        std::atomic<int>* setting;
        int value;
    };
    // An id minus its page's base gives the stored value, such as 312 - 300 = 12. The last case
    // for each setting decides what the checks after the loop see: 120 dB, auto, speed 4 and 3.0
    // dB per octave.
    for (const auto& c :
         { Case{ 160, settingsKeys::analyserRange, &GlobalUiSettings::analyserRangeDb, 60 },
           Case{ 220, settingsKeys::analyserRange, &GlobalUiSettings::analyserRangeDb, 120 },
           Case{ 312, settingsKeys::analyserResolution, &GlobalUiSettings::analyserResolution, 12 },
           Case{ 300, settingsKeys::analyserResolution, &GlobalUiSettings::analyserResolution, 0 },
           Case{ 404, settingsKeys::analyserSpeed, &GlobalUiSettings::analyserSpeed, 4 },
           Case{ 530, settingsKeys::analyserTilt, &GlobalUiSettings::analyserTiltTenths, 30 } })
    {
        v.showAnalyserMenu();
        menus.answer (c.id);
        EXPECT_EQ (c.setting->load(), c.value) << c.id;
        EXPECT_EQ (stored (c.key), juce::String (c.value)) << c.id;
    }
    EXPECT_EQ (analyserFloorDb, -120.0f);
    EXPECT_EQ (v.analyser.resolutionOrder, 0);
    EXPECT_EQ (v.analyser.output.pathMaker.decaySpeed, 2500.0f);
    EXPECT_FLOAT_EQ (v.analyser.input.dataMaker.tilt, 3.0f);

    // Freeze toggles and is never stored.
    const auto before = juce::File (globalSettingsFile()).loadFileAsString();
    v.showAnalyserMenu();
    menus.answer (1);
    EXPECT_TRUE (v.analyser.frozen);
    EXPECT_EQ (v.analyserChip.text, "FROZEN");
    v.showAnalyserMenu();
    menus.answer (1);
    EXPECT_FALSE (v.analyser.frozen);
    // Comparing the whole file catches a write under any key, not just an expected one.
    EXPECT_EQ (juce::File (globalSettingsFile()).loadFileAsString(), before);

    // Ids of 0 and below do nothing.
    for (int id : { 0, -101, -100 })
    {
        // 0 is the id of separators and headings, -101 leads to the range page and -100 goes back,
        // so none of them may be taken for a choice.
        v.showAnalyserMenu();
        menus.answer (id);
    }
    EXPECT_FALSE (v.analyser.frozen);
    EXPECT_EQ (juce::File (globalSettingsFile()).loadFileAsString(), before);

    // The range is stored as a floating-point value and clamped to 2..26.
    v.showRangeMenu();
    menus.answer (3);
    EXPECT_EQ (GlobalUiSettings::curveRangeDb.load(), 3.0f);
    EXPECT_EQ (stored (settingsKeys::curveRange).getDoubleValue(), 3.0);
    EXPECT_EQ (v.minDb, -3.0f);
    EXPECT_EQ (v.maxDb, 3.0f);
    // 1 is raised to 2, 40 is lowered to 26, and 7.5 passes through although the menu has no such
    // entry. The atomic, the file and the view all get the clamped value.
    for (auto [asked, applied] :
         { std::pair{ 1.0f, 2.0f }, std::pair{ 40.0f, 26.0f }, std::pair{ 7.5f, 7.5f } })
    {
        v.setCurveRangeAndSave (asked);
        EXPECT_EQ (GlobalUiSettings::curveRangeDb.load(), applied);
        EXPECT_EQ (stored (settingsKeys::curveRange).getDoubleValue(), (double)applied);
        EXPECT_EQ (v.currentRange, applied);
    }
}

TEST (Menus, ACallbackAfterTheViewIsGoneDoesNothing)
{
    MenuRecorder menus;
    {
        ViewFixture f;
        menus.attach (*f.view);
        f.view->showRangeMenu();
        f.view->showAnalyserMenu();
        f.view->showTraceColourMenu (2);
    }
    // Read after the view is gone, so anything written during its destruction is already in the
    // text.
    const auto before = juce::File (globalSettingsFile()).loadFileAsString();
    ASSERT_EQ (menus.requests.size(), 3u);
    // Ids 6, 160 and 2 would each store something in a live view, so an unchanged file shows that
    // the callbacks noticed the view was gone.
    menus.requests[0].onChoice (6);
    menus.requests[1].onChoice (160);
    menus.requests[2].onChoice (2);
    EXPECT_EQ (juce::File (globalSettingsFile()).loadFileAsString(), before);
}

TEST (Menus, DefaultSeamOpensNothingWithoutAnEditorAndUsesTheInstalledOpener)
{
    ViewFixture f;
    f.view->showRangeMenu(); // nothing installed: no menu, no crash

    int opened = 0;
    juce::Component* anchor = nullptr;
    // The opener outlasts this test, while the lambda refers to the test's locals, so it is
    // cleared again below before they go out of scope.
    editorMenuOpener() = [&] (juce::Component& a, juce::Point<int>, std::vector<InlineMenu::Page> pages,
                              std::function<void (int)>)
    {
        ++opened;
        anchor = &a;
        return !pages.empty();
    };
    f.view->showRangeMenu();
    editorMenuOpener() = nullptr;
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (anchor, &f.view->rangeChip);
}

TEST (ColourMenu, ResetDeferralAndTheDestructorsFlush)
{
    MenuRecorder menus;
    // Held by pointer so the test can destroy the view midway and inspect what the destructor
    // wrote. The recorder is declared first and so outlives it.
    auto f = std::make_unique<ViewFixture>();
    auto& v = *f->view;
    menus.attach (v);

    v.showTraceColourMenu (lmbRow);
    ASSERT_EQ (menus.requests.size(), 1u);
    EXPECT_EQ (menus.requests[0].anchor, &v);
    // Unlike the chip menus, this one is anchored to the view itself, at the band's dot with the
    // coordinates cut to whole pixels.
    EXPECT_EQ (menus.requests[0].point, juce::Point<int> ((int)v.dots[lmbRow].x, (int)v.dots[lmbRow].y));
    EXPECT_EQ (describe (menus.requests[0].pages[0]),
               (juce::StringArray{ "1|Color of LO-MID...|E---", "2|Reset color|E---" }));

    // Reset writes the default in the file's colour format.
    GlobalUiSettings::bandColours[highPassRow].store (0xff123456u);
    // Gives the band a colour other than its default, so that the reset has something to change.
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_EQ (v.sectionColours[highPassRow], juce::Colour (0xff123456u));
    v.showTraceColourMenu (highPassRow);
    menus.answer (2);
    EXPECT_EQ (stored (settingsKeys::bandColour (highPassRow)), "ff41f2d6");
    EXPECT_EQ (GlobalUiSettings::bandColours[highPassRow].load(), 0xff41f2d6u);
    EXPECT_EQ (v.sectionColours[highPassRow], juce::Colour (0xff41f2d6u));

    // "Color of ..." opens a selector in a call-out box on the top-level component.
    juce::Component top;
    top.setSize (1092, 689);
    top.addAndMakeVisible (v);
    // The box refers to the content without owning it, so the content is declared first and
    // destroyed last.
    std::unique_ptr<juce::Component> pickerContent;
    std::unique_ptr<juce::CallOutBox> picker;
    v.launchCallOut = [&] (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                           juce::Component* parent) -> juce::CallOutBox&
    {
        pickerContent = std::move (content);
        picker = std::make_unique<juce::CallOutBox> (*pickerContent, area, parent);
        return *picker;
    };
    v.showTraceColourMenu (lbRow);
    menus.answer (1);
    ASSERT_NE (v.colourSelector.getComponent(), nullptr);
    ASSERT_NE (v.colourPickerBox.getComponent(), nullptr);
    EXPECT_EQ (v.colourPickerBox->getParentComponent(), &top);
    EXPECT_EQ (v.colourSelector->getName(), "LO");
    EXPECT_EQ (v.colourSelector->getCurrentColour(), v.sectionColours[lbRow]);
    EXPECT_EQ (v.colourSelector->getWidth(), 230);
    EXPECT_EQ (v.colourSelector->getHeight(), 250);

    // Live changes set the atomic at once and wait 400 ms to be written.
    v.colourSelector->setCurrentColour (juce::Colour (0x80aabbccu), juce::dontSendNotification);
    // The selector's own notification is suppressed and the listener called by hand, which makes
    // the change take effect at this line instead of through a later message.
    v.changeListenerCallback (v.colourSelector.getComponent());
    // The alpha is forced to opaque: 0x80aabbcc arrives as 0xffaabbcc.
    EXPECT_EQ (GlobalUiSettings::bandColours[lbRow].load(), 0xffaabbccu);
    EXPECT_EQ (v.sectionColours[lbRow], juce::Colour (0xffaabbccu));
    EXPECT_TRUE (v.isTimerRunning (IRGraph::colourStoreTimerId));
    EXPECT_EQ (stored (settingsKeys::bandColour (lbRow)), "");
    // Calling the timer callback stands for the 400 ms running out; it writes the colour and stops
    // its timer.
    v.timerCallback (IRGraph::colourStoreTimerId);
    EXPECT_FALSE (v.isTimerRunning (IRGraph::colourStoreTimerId));
    EXPECT_EQ (stored (settingsKeys::bandColour (lbRow)), "ffaabbcc");

    // Another band's change writes the waiting one at once.
    v.colourSelector->setCurrentColour (juce::Colour (0xff010203u), juce::dontSendNotification);
    v.changeListenerCallback (v.colourSelector.getComponent());
    // Moves the open selector to another band without going through the menu. Only one band's
    // colour can wait at a time, so the change below has to write the LO colour before it can hold
    // the new one.
    v.colourMenuBand = hbRow;
    v.colourSelector->setCurrentColour (juce::Colour (0xff040506u), juce::dontSendNotification);
    v.changeListenerCallback (v.colourSelector.getComponent());
    EXPECT_EQ (stored (settingsKeys::bandColour (lbRow)), "ff010203");
    EXPECT_EQ (stored (settingsKeys::bandColour (hbRow)), "");
    EXPECT_EQ (v.pendingColourBand, hbRow);

    // The destructor writes the pending one and closes the picker.
    top.removeChildComponent (&v);
    // The hbRow colour is still waiting here, so the key checked next can only have been filled by
    // the destructor. From now on v refers to a deleted view.
    f.reset();
    EXPECT_EQ (stored (settingsKeys::bandColour (hbRow)), "ff040506");
    // Messages posted while the view went away get to run while the box still exists; only then is
    // it deleted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    picker.reset();
}
