/*
 * Drives a whole KVBankBrowser through its layout, painting, opening and closing, key dispatch,
 * panels and timer. The fixture supplies the parent component, a processor, a clock that moves
 * only when a test moves it, and a focused pointer recording where the browser sends the keyboard
 * focus. Tests usually open the browser, send it a key or a click, then read its members directly.
 * Timer callbacks are called by hand after setting the clock, so the timing checks are exact to
 * the millisecond. View, search text, panels and the outside catcher influence one another, which
 * is why many checks look at several of them after one action.
 */
#include "BrowserTestSupport.h"

#include "editor/InlineMenu.h"
#include "presets/Favourites.h"
#include "support/MouseEvents.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::pixel;
using R = juce::Rectangle<int>;

// Pairs a rectangle with a label, so that a failed layout check says which part is out of place.
struct Placement
{
    const char* name;
    R bounds;
};

// Collects the bounds in a fixed order that the expected lists must follow: nine single parts,
// then the bottom row from left to right. A part added here needs a rectangle at the same position
// in both lists.
std::vector<Placement> framePlacements (KVBankBrowser& b)
{
    std::vector<Placement> out{ { "searchBox", b.searchBox.getBounds() },
                                { "tagsButton", b.tagsButton.getBounds() },
                                { "starButton", b.starButton.getBounds() },
                                { "matchCountLabel", b.matchCountLabel.getBounds() },
                                { "folderList", b.folderList.getBounds() },
                                { "presetList", b.presetList.getBounds() },
                                { "strip", b.statusStripBounds() },
                                { "savePanel", b.savePanel.getBounds() },
                                { "warningPanel", b.warningPanel.getBounds() } };
    const char* names[] = { "NEW FOLDER", "SAVE", "SAVE AS", "RENAME", "DELETE", "CLOSE" };
    // The labels are matched to the buttons by position, so names needs an entry for each button
    // that bottomRowButtons returns, in the same order.
    int i = 0;
    for (auto* button : b.bottomRowButtons())
        out.push_back ({ names[i++], button->getBounds() });
    return out;
}

void expectPlacements (KVBankBrowser& b, const std::vector<R>& expected)
{
    const auto actual = framePlacements (b);
    // The sizes must agree before the loop, since it indexes both vectors with the same i. A
    // failing ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i].bounds, expected[i]) << actual[i].name << " at width " << b.getWidth();
}

TEST_F (BrowserFixture, LayoutAtDesignSizeAndDouble)
{
    // The search box takes what the other parts of the top row leave: 700 - 90 - 22 - 90 - 3 gaps
    // of 8 = 474. Bottom buttons are (700 - 5 x 6) / 6 = 111.67, cut to 111, so six buttons and
    // five gaps cover 696 of 700.
    expectPlacements (*browser, { { 10, 10, 474, 22 },
                                  { 492, 10, 90, 22 },
                                  { 590, 10, 22, 22 },
                                  { 620, 10, 90, 22 },
                                  { 10, 38, 190, 246 },
                                  { 208, 38, 502, 246 },
                                  { 10, 290, 700, 38 },
                                  { 120, 46, 480, 276 },
                                  { 72, 110, 576, 147 },
                                  // The bottom row ends 4 pixels short: the remainder is not spread.
                                  { 10, 334, 111, 24 },
                                  { 127, 334, 111, 24 },
                                  { 244, 334, 111, 24 },
                                  { 361, 334, 111, 24 },
                                  { 478, 334, 111, 24 },
                                  { 595, 334, 111, 24 } });
    EXPECT_EQ (browser->presetList.getRowHeight(), 24);

    browser->setSize (1440, 736);
    // Not simply twice the first list, because the sizes are cut to whole pixels after scaling. A
    // bottom button is (1400 - 5 x 12) / 6 = 223.33, so 223 and not 222. The warning panel is
    // centred: (736 - 294) / 2 = 221, where the design size had (368 - 147) / 2 = 110.5, cut to
    // 110.
    expectPlacements (*browser, { { 20, 20, 948, 44 },
                                  { 984, 20, 180, 44 },
                                  { 1180, 20, 44, 44 },
                                  { 1240, 20, 180, 44 },
                                  { 20, 76, 380, 492 },
                                  { 416, 76, 1004, 492 },
                                  { 20, 580, 1400, 76 },
                                  { 240, 92, 960, 552 },
                                  { 144, 221, 1152, 294 },
                                  { 20, 668, 223, 48 },
                                  { 255, 668, 223, 48 },
                                  { 490, 668, 223, 48 },
                                  { 725, 668, 223, 48 },
                                  { 960, 668, 223, 48 },
                                  { 1195, 668, 223, 48 } });
    EXPECT_EQ (browser->presetList.getRowHeight(), 48);
}

TEST_F (BrowserFixture, TinyBrowsersClampEveryTake)
{
    // The sizes run out of room in different ways: nothing at all, too small both ways, too narrow
    // but tall, and wide but too low.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (30, 20), juce::Point<int> (90, 400),
                       juce::Point<int> (700, 40) })
    {
        browser->setSize (size.x, size.y);
        for (const auto& placement : framePlacements (*browser))
        {
            // Rectangles are cut off a shrinking area one after another, so a take larger than the
            // rest must give zero and not a negative size.
            EXPECT_GE (placement.bounds.getWidth(), 0) << placement.name << " " << size.toString();
            EXPECT_GE (placement.bounds.getHeight(), 0) << placement.name << " " << size.toString();
        }
        // The row height stops at 1 even when the browser has no height.
        EXPECT_GE (browser->presetList.getRowHeight(), 1);
        EXPECT_GE (browser->searchBox.getTopIndent(), 0);
        // Painting the strip and the panels at such sizes must not fail either.
        browser->createComponentSnapshot (
            browser->getLocalBounds().withSize (juce::jmax (1, size.x), juce::jmax (1, size.y)));
    }
}

TEST_F (BrowserFixture, SearchBoxTextSitsCentredInAShortBox)
{
    // 22 high with a 15-pixel font: 4 pixels do not fit above the text, so the text is centred.
    const auto border = browser->searchBox.getBorder();
    // Rounded up so that a fractional font height still counts as a full pixel row. With a border
    // of 2, for example, 2 + 4 + 15 = 21 exceeds 22 - 2 = 20, and the indent becomes (22 - 4 - 15)
    // / 2 = 1 after integer division.
    const auto fontHeight = (int)std::ceil (browser->searchBox.getFont().getHeight());
    const auto expected = border.getTop() + 4 + fontHeight <= 22 - border.getBottom()
                              ? 4
                              : juce::jmax (0, (22 - border.getTop() - border.getBottom() - fontHeight) / 2);
    EXPECT_EQ (browser->searchBox.getTopIndent(), expected);
    EXPECT_NEAR (browser->searchBox.getFont().getHeight(), 15.0f, 0.01f);
}

TEST_F (BrowserFixture, ColoursAndOkTextByBrightness)
{
    // Dark text, because the OK fill checked next is bright.
    EXPECT_EQ (browser->savePanel.okButton.findColour (juce::TextButton::textColourOffId).getARGB(),
               0xff282828u);
    EXPECT_EQ (browser->warningPanel.okButton.findColour (juce::TextButton::buttonColourId).getARGB(),
               0xff04c5edu);
    EXPECT_EQ (browser->savePanel.cancelButton.findColour (juce::TextButton::buttonColourId).getARGB(),
               0xff8c8c8cu);
    // Same blue as the general highlight colour but with alpha 0x38 in place of 0x66, so the
    // search box sets its own.
    EXPECT_EQ (browser->searchBox.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x3802637au);
    EXPECT_EQ (browser->starButton.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff02637au);
    EXPECT_EQ (browser->saveButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff3a3a3au);
    EXPECT_EQ (browser->savePanel.tagsEditor.findColour (juce::TextEditor::backgroundColourId).getARGB(),
               0x0fffffffu);
    EXPECT_EQ (browser->matchCountLabel.findColour (juce::Label::textColourId).getARGB(), 0xff8c8c8cu);
    // With an empty panel the tag counter shows used and maximum, while the description counter
    // shows a single number that starts at 200.
    EXPECT_EQ (browser->savePanel.tagCounter.getText(), "0 / 12");
    EXPECT_EQ (browser->savePanel.descriptionCounter.getText(), "200");
}

TEST_F (BrowserFixture, PaintsBodyOutlineAndStrip)
{
    // The sample points are given in design pixels and multiplied by the scale, so both passes
    // probe the same spots.
    for (auto scale : { 1.0f, 2.0f })
    {
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), true, scale);
        const auto s = [scale] (int v) { return juce::roundToInt ((float)v * scale); };
        // x 5 lies in the left margin, which ends at 10 where the lists begin, so only the body
        // colour can show here.
        EXPECT_EQ (pixel (image, s (5), s (150)), 0xff222222u);
        EXPECT_EQ (pixel (image, s (700), s (296)), 0xff0a0a0au); // the strip, right of its text
        EXPECT_EQ (pixel (image, s (5), s (287)), 0xff222222u);   // the gap above the strip
    }
}

//======================================================================================================
// Opening and closing

void expectClosed (BrowserFixture& f, const char* how)
{
    auto& b = *f.browser;
    EXPECT_FALSE (b.isVisible()) << how;
    EXPECT_FALSE (b.isTimerRunning()) << how;
    EXPECT_TRUE (b.searchBox.getText().isEmpty()) << how;
    EXPECT_NE (b.viewMode, (int)KVBankBrowser::search) << how;
    EXPECT_FALSE (b.savePanel.isVisible()) << how;
    EXPECT_FALSE (b.warningPanel.isVisible()) << how;
    EXPECT_EQ (f.focused, nullptr) << how;
}

TEST_F (BrowserFixture, OpeningShowsCatcherBehindAndStartsTimer)
{
    EXPECT_EQ (browser->outsideCatcher.getParentComponent(), nullptr); // unattached until first shown
    EXPECT_FALSE (browser->isTimerRunning());
    // Added before opening, so the catcher has to be placed above a component that is already
    // there.
    juce::Component sibling;
    parent.addAndMakeVisible (sibling);

    open();
    EXPECT_TRUE (browser->isVisible());
    EXPECT_TRUE (browser->isTimerRunning());
    EXPECT_EQ (browser->getTimerInterval(), 250);
    EXPECT_EQ (focused, &browser->presetList);
    auto& catcher = browser->outsideCatcher;
    ASSERT_EQ (catcher.getParentComponent(), &parent);
    EXPECT_TRUE (catcher.isVisible());
    EXPECT_EQ (catcher.getBounds(), parent.getLocalBounds());
    // Directly behind the browser: clicks on the browser reach it first, while clicks beside it
    // land on the catcher and not on the siblings below.
    EXPECT_EQ (parent.getIndexOfChildComponent (&catcher) + 1,
               parent.getIndexOfChildComponent (browser.get()));
    EXPECT_GT (parent.getIndexOfChildComponent (&catcher), parent.getIndexOfChildComponent (&sibling));
    // Otherwise a click on the catcher could take the keyboard focus away.
    EXPECT_FALSE (catcher.getWantsKeyboardFocus());
}

TEST_F (BrowserFixture, EveryWayOfClosingLeavesTheSameState)
{
    struct Way
    {
        const char* name;
        std::function<void (BrowserFixture&)> close;
    };
    const std::vector<Way> ways{
        { "CLOSE", [] (BrowserFixture& f) { f.browser->closeButton.onClick(); } },
        { "Escape", [] (BrowserFixture& f) { f.key (juce::KeyPress::escapeKey); } },
        { "Escape in presetList",
          [] (BrowserFixture& f) { f.key (juce::KeyPress::escapeKey, {}, &f.browser->presetList); } },
        { "outside click",
          [] (BrowserFixture& f)
          {
              f.browser->outsideCatcher.mouseDown (
                  testsupport::mouseEventAt (f.browser->outsideCatcher, { 3.0f, 3.0f }));
          } },
    };
    for (const auto& way : ways)
    {
        // The same browser is reopened for each way, so anything one way leaves behind would show
        // up in the next pass.
        open();
        // The text is set without a change message, so the search view has to be set by hand.
        browser->searchBox.setText ("pad", false);
        browser->viewMode = KVBankBrowser::search;
        way.close (*this);
        expectClosed (*this, way.name);
    }
}

TEST_F (BrowserFixture, OutsideClickGuardSwallowsForFourHundredMilliseconds)
{
    open();
    auto& catcher = browser->outsideCatcher;
    EXPECT_TRUE (catcher.hitTest (2, 2)); // behind the browser: everywhere
    catcher.mouseDown (testsupport::mouseEventAt (catcher, { 2.0f, 2.0f }));
    EXPECT_FALSE (browser->isVisible());
    // The click that closes the browser also starts the guard. The catcher stays visible after the
    // browser is gone and needs its own timer to go away later.
    EXPECT_EQ (catcher.guardUntil, clock.now() + 400);
    EXPECT_TRUE (catcher.isVisible());
    EXPECT_TRUE (catcher.isTimerRunning());

    // A second click (the rest of a double click, or the bar's name) is swallowed and opens nothing.
    clock.advance (399);
    EXPECT_TRUE (catcher.hitTest (600, 400));
    catcher.mouseDown (testsupport::mouseEventAt (catcher, { 600.0f, 400.0f }));
    EXPECT_FALSE (browser->isVisible());
    clock.advance (1);
    // The guard time itself still counts as guarded: 400 ms after the click is blocked, 401 ms is
    // let through.
    EXPECT_TRUE (catcher.hitTest (600, 400)); // not passed at exactly the guard time
    clock.advance (1);
    EXPECT_FALSE (catcher.hitTest (600, 400));
    // The callback clears up after the guard: it hides the catcher and sets guardUntil back to 0,
    // which means no guard.
    catcher.timerCallback();
    EXPECT_FALSE (catcher.isVisible());
    EXPECT_EQ (catcher.guardUntil, 0u);

    // Closing any other way takes the catcher down at once.
    open();
    browser->closeButton.onClick();
    EXPECT_FALSE (catcher.isVisible());
}

TEST_F (BrowserFixture, GuardTimesSurviveTheCounterWrap)
{
    // The start is 0xfffffe70, and adding 400 gives exactly 2 to the power 32, which wraps to 0.
    // As 0 means no guard, 1 is stored instead.
    clock.set (0xffffffffu - 399u); // now + 400 wraps to 0, stored as 1
    open();
    auto& catcher = browser->outsideCatcher;
    catcher.mouseDown (testsupport::mouseEventAt (catcher, { 2.0f, 2.0f }));
    EXPECT_EQ (catcher.guardUntil, 1u);
    // Here the clock reads far above guardUntil although 17 ms remain: 1 - 0xfffffff0 wraps to 17.
    // A plain less-than would end the guard too early, so the comparison has to go by the wrapped
    // difference.
    clock.set (0xfffffff0u);
    EXPECT_TRUE (catcher.hitTest (2, 2));
    // One past the stored 1, so the guard is over on the far side of the wrap as well.
    clock.set (2);
    EXPECT_FALSE (catcher.hitTest (2, 2));
}

TEST_F (BrowserFixture, OutsideClickWithPanelOrMenuDoesNothing)
{
    open();
    auto& catcher = browser->outsideCatcher;
    // Moved in front of the browser, the catcher takes only points outside it.
    catcher.toFront (false);
    // 100, 100 falls inside the browser and 10, 10 outside it. In front, the catcher must leave
    // the inner points alone or it would cover the browser's own controls.
    EXPECT_FALSE (catcher.hitTest (100, 100));
    EXPECT_TRUE (catcher.hitTest (10, 10));
    catcher.toBehind (browser.get());

    for (auto* panel : std::initializer_list<juce::Component*>{ &browser->savePanel, &browser->warningPanel })
    {
        panel->setVisible (true);
        // While a panel waits for an answer, an outside click neither closes the browser nor
        // starts a guard, so unfinished input is not lost.
        catcher.mouseDown (testsupport::mouseEventAt (catcher, { 2.0f, 2.0f }));
        EXPECT_TRUE (browser->isVisible());
        EXPECT_EQ (catcher.guardUntil, 0u);
        panel->setVisible (false);
    }

    InlineMenu menu;
    parent.addAndMakeVisible (menu);
    // The catcher refuses the hit altogether while a visible menu shares its parent; hiding the
    // menu is enough to bring it back.
    EXPECT_FALSE (catcher.hitTest (2, 2)); // the menu takes its clicks
    menu.setVisible (false);
    EXPECT_TRUE (catcher.hitTest (2, 2));
    parent.removeChildComponent (&menu);
}

//======================================================================================================
// Keys

struct KeyCase
{
    const char* name;
    std::function<void (BrowserFixture&)> setUp;
    int keyCode;
    int mods;
    int origin; // 0 none, 1 folderList, 2 presetList, 3 searchBox
    bool used;
    std::function<void (BrowserFixture&)> check;
};

juce::Component* originOf (KVBankBrowser& b, int origin)
{
    // Kept in step with the numbers listed in KeyCase; 0 falls to the default and means that no
    // control sent the key.
    switch (origin)
    {
        case 1:
            return &b.folderList;
        case 2:
            return &b.presetList;
        case 3:
            return &b.searchBox;
        default:
            return nullptr;
    }
}

TEST_F (BrowserFixture, KeyDispatchTable)
{
    // Two presets on disk, so that the folder view has rows for the cases that need a filled list.
    writePreset ("Keys A.Z517Preset");
    writePreset ("Keys B.Z517Preset");
    const int ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier,
              alt = juce::ModifierKeys::altModifier;
    auto nothing = [] (BrowserFixture&) {};
    // Only looks like a search: the text is set without a change message, so no real search is set
    // off and the rows stay as they were.
    auto searching = [] (BrowserFixture& f)
    {
        f.browser->searchBox.setText ("pad", false);
        f.browser->viewMode = KVBankBrowser::search;
    };
    auto withSavePanel = [] (BrowserFixture& f) { f.browser->savePanel.setVisible (true); };
    auto isOpen = [] (BrowserFixture& f) { EXPECT_TRUE (f.browser->isVisible()); };
    auto isClosed = [] (BrowserFixture& f) { EXPECT_FALSE (f.browser->isVisible()); };

    // An open panel goes first and uses up even plain letters, so nothing reaches the lists behind
    // it. The search box and the two lists then have rules of their own. Both s and S count as the
    // save key, but adding Alt turns it off. Delete and Backspace show their target through
    // folderClickedLast.
    const std::vector<KeyCase> cases{
        { "panel: any key used", withSavePanel, 'a', 0, 2, true, isOpen },
        { "panel: Escape closes it", withSavePanel, juce::KeyPress::escapeKey, 0, 0, true,
          [] (BrowserFixture& f)
          {
              EXPECT_FALSE (f.browser->savePanel.isVisible());
              EXPECT_TRUE (f.browser->isVisible());
          } },
        { "search: Return focuses the list", searching, juce::KeyPress::returnKey, 0, 3, true,
          [] (BrowserFixture& f)
          {
              EXPECT_EQ (f.focused, &f.browser->presetList);
              EXPECT_FALSE (f.browser->folderClickedLast);
          } },
        { "search: Down focuses the list", searching, juce::KeyPress::downKey, 0, 3, true,
          [] (BrowserFixture& f) { EXPECT_EQ (f.focused, &f.browser->presetList); } },
        { "search: Escape with text ends the search", searching, juce::KeyPress::escapeKey, 0, 3, true,
          [] (BrowserFixture& f)
          {
              // The first Escape only ends the search and keeps the browser open; with an empty
              // box, as in the next case, Escape closes it.
              EXPECT_TRUE (f.browser->isVisible());
              EXPECT_TRUE (f.browser->searchBox.getText().isEmpty());
          } },
        { "search: Escape when empty closes", nothing, juce::KeyPress::escapeKey, 0, 3, true, isClosed },
        { "search: letters type", nothing, 'a', 0, 3, false, isOpen },
        { "Escape closes", nothing, juce::KeyPress::escapeKey, 0, 1, true, isClosed },
        { "Ctrl+S", nothing, 's', ctrl, 2, true, isOpen },
        { "Ctrl+Shift+S", nothing, 'S', ctrl | shift, 0, true, isOpen },
        { "Ctrl+Alt+S is not a save", nothing, 's', ctrl | alt, 0, false, isOpen },
        { "plain S is not a save", nothing, 's', 0, 0, false, isOpen },
        { "Delete in the folder list acts on the folder", nothing, juce::KeyPress::deleteKey, 0, 1, true,
          [] (BrowserFixture& f) { EXPECT_TRUE (f.browser->folderClickedLast); } },
        { "Backspace in a filled preset list acts on the preset",
          [] (BrowserFixture& f) { f.browser->folderClickedLast = true; }, juce::KeyPress::backspaceKey, 0, 2,
          true, [] (BrowserFixture& f) { EXPECT_FALSE (f.browser->folderClickedLast); } },
        { "Delete in an empty preset list acts on the folder",
          [] (BrowserFixture& f) { f.browser->presetPaths.clear(); }, juce::KeyPress::deleteKey, 0, 2, true,
          [] (BrowserFixture& f) { EXPECT_TRUE (f.browser->folderClickedLast); } },
        { "Delete with no origin keeps the last click",
          [] (BrowserFixture& f) { f.browser->folderClickedLast = true; }, juce::KeyPress::deleteKey, 0, 0,
          true, [] (BrowserFixture& f) { EXPECT_TRUE (f.browser->folderClickedLast); } },
        { "Up on the first search row goes to the search box",
          [searching] (BrowserFixture& f)
          {
              // On row 0 there is no row left to go up to, so the key moves the focus to the
              // search box. From a lower row it stays unused and the list moves its own selection.
              searching (f);
              f.browser->presetList.selectRow (0);
          },
          juce::KeyPress::upKey, 0, 2, true,
          [] (BrowserFixture& f) { EXPECT_EQ (f.focused, &f.browser->searchBox); } },
        { "Up on a second search row moves the selection",
          [searching] (BrowserFixture& f)
          {
              searching (f);
              f.browser->presetPaths = { "/a", "/b" };
              // The list has to learn of the two made-up paths before row 1 can be selected.
              f.browser->presetList.updateContent();
              f.browser->presetList.selectRow (1);
          },
          juce::KeyPress::upKey, 0, 2, false, nothing },
        { "Up in a folder view moves the selection",
          [] (BrowserFixture& f) { f.browser->presetList.selectRow (0); }, juce::KeyPress::upKey, 0, 2, false,
          nothing },
        { "Left selects the folder row of a folder view",
          [] (BrowserFixture& f) { f.browser->folderList.deselectAllRows(); }, juce::KeyPress::leftKey, 0, 2,
          true,
          [] (BrowserFixture& f)
          {
              // Rows 0 and 1 are Favorites and Search, so the folders start at row 2: folder 0 is
              // row 2.
              EXPECT_EQ (f.browser->folderList.getSelectedRow(), f.browser->currentFolder + 2);
              EXPECT_EQ (f.focused, &f.browser->folderList);
              // Moving left also turns the target of Delete to the folder and clears the preset
              // selection, so the two lists never disagree about what is meant.
              EXPECT_TRUE (f.browser->folderClickedLast);
              EXPECT_EQ (f.browser->presetList.getNumSelectedRows(), 0);
          } },
        { "Left selects Favorites in the Favorites view",
          [] (BrowserFixture& f)
          {
              f.browser->viewMode = KVBankBrowser::favorites;
              f.browser->folderList.deselectAllRows();
          },
          juce::KeyPress::leftKey, 0, 2, true,
          [] (BrowserFixture& f) { EXPECT_EQ (f.browser->folderList.getSelectedRow(), 0); } },
        { "Left selects Search in the Search view",
          [searching] (BrowserFixture& f)
          {
              searching (f);
              f.browser->folderList.deselectAllRows();
          },
          juce::KeyPress::leftKey, 0, 2, true,
          [] (BrowserFixture& f) { EXPECT_EQ (f.browser->folderList.getSelectedRow(), 1); } },
        { "Return in the preset list is used", nothing, juce::KeyPress::returnKey, 0, 2, true, nothing },
        { "other keys in the preset list move it", nothing, juce::KeyPress::homeKey, 0, 2, false, nothing },
        { "Right in the folder list focuses the presets",
          [] (BrowserFixture& f) { f.browser->presetList.deselectAllRows(); }, juce::KeyPress::rightKey, 0, 1,
          true,
          [] (BrowserFixture& f)
          {
              EXPECT_EQ (f.focused, &f.browser->presetList);
              // With nothing selected, moving right picks the first preset, giving the arrow keys
              // a place to start from.
              EXPECT_EQ (f.browser->presetList.getSelectedRow(), 0);
          } },
        { "other keys in the folder list move it", nothing, juce::KeyPress::downKey, 0, 1, false, nothing },
        { "no origin: other keys are not used", nothing, 'x', 0, 0, false, nothing },
    };

    for (const auto& c : cases)
    {
        open();
        // Runs after open(), so it can replace what opening has put in place.
        c.setUp (*this);
        const auto used = key (c.keyCode, juce::ModifierKeys (c.mods), originOf (*browser, c.origin));
        EXPECT_EQ (used, c.used) << c.name;
        c.check (*this);
        // Some cases leave the panel or the browser open; both are closed so that the next case
        // begins from a closed browser.
        browser->savePanel.setVisible (false);
        browser->setOpen (false);
    }

    // A hidden browser uses no key.
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser->keyStateChanged (true));
    open();
    EXPECT_FALSE (browser->keyStateChanged (true));
    browser->warningPanel.setVisible (true);
    // An open panel claims key state changes too, whichever way the key went; without a panel they
    // are passed on.
    EXPECT_TRUE (browser->keyStateChanged (false));
}

TEST_F (BrowserFixture, PanelKeysAndReturnOnFocusedCancel)
{
    open();
    int commits = 0, confirms = 0, cancels = 0;

    // SavePanel: Return commits, unless CANCEL holds the focus: then it cancels.
    browser->resetSavePanel();
    // resetSavePanel comes first, since it clears the mode and the action that an earlier use has
    // left.
    browser->openSavePanelForSaveAs ([&] { ++commits; });
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (commits, 1);
    focused = &browser->savePanel.cancelButton;
    // Set by hand to show that cancelling ends a rename as well as hiding the panel.
    browser->renamingPreset = true;
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (commits, 1);
    EXPECT_FALSE (browser->savePanel.isVisible());
    EXPECT_FALSE (browser->renamingPreset);

    // An OK without an action (after a reset) does nothing.
    browser->resetSavePanel();
    browser->savePanel.setVisible (true);
    focused = nullptr;
    // The key still counts as used, and the panel stays open because there was nothing to carry
    // out.
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_TRUE (browser->savePanel.isVisible());

    // Warning panel: Return confirms, unless CANCEL holds the focus; Escape cancels.
    browser->askToConfirm ("Delete?", [&] { ++confirms; });
    // A replaced onCancel takes over the hiding as well, so it has to hide the panel itself.
    browser->warningPanel.onCancel = [&]
    {
        ++cancels;
        browser->warningPanel.setVisible (false);
    };
    focused = &browser->warningPanel.cancelButton;
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (confirms, 0);
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (browser->warningPanel.isVisible());

    browser->askToConfirm ("Delete?", [&] { ++confirms; });
    focused = &browser->warningPanel.okButton;
    // An unrelated key is swallowed without answering the question.
    EXPECT_TRUE (key ('q'));
    EXPECT_TRUE (browser->warningPanel.isVisible());
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (confirms, 1);
    EXPECT_FALSE (browser->warningPanel.isVisible());

    browser->askToConfirm ("Delete?", [&] { ++confirms; });
    browser->warningPanel.onCancel = nullptr; // an empty cancel hides the panel
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser->warningPanel.isVisible());
    EXPECT_EQ (confirms, 1);
}

TEST_F (BrowserFixture, TabWalksEditableFieldsThenButtonsByX)
{
    open();
    auto& p = browser->savePanel;
    auto tabFrom = [this] (juce::Component* from, bool forward)
    {
        // Sets the starting focus, sends Tab and returns where the browser moved it. Shift walks
        // backwards.
        focused = from;
        key (juce::KeyPress::tabKey, forward ? juce::ModifierKeys() : juce::ModifierKeys::shiftModifier);
        return focused;
    };
    EXPECT_EQ (browser->nextPanelFocusTarget (nullptr, true), nullptr); // no panel

    // The save mode's name is read-only: skipped.
    browser->resetSavePanel();
    browser->openSavePanelForSave (writePreset ("Tab.Z517Preset").getFullPathName(), [] {});
    // The order in save mode is description, tags, OK, CANCEL, and it wraps at both ends. With no
    // focus at all, going forward starts at the first and going back at the last.
    EXPECT_EQ (tabFrom (&p.descriptionEditor, true), &p.tagsEditor);
    EXPECT_EQ (tabFrom (&p.tagsEditor, true), &p.okButton);
    EXPECT_TRUE (p.okButton.getWantsKeyboardFocus());
    EXPECT_EQ (tabFrom (&p.okButton, true), &p.cancelButton);
    EXPECT_EQ (tabFrom (&p.cancelButton, true), &p.descriptionEditor);
    EXPECT_EQ (tabFrom (&p.descriptionEditor, false), &p.cancelButton);
    EXPECT_EQ (tabFrom (nullptr, true), &p.descriptionEditor);
    EXPECT_EQ (tabFrom (nullptr, false), &p.cancelButton);

    // Folder mode: hidden fields are skipped; buttons go by x even when declared the other way round.
    browser->resetSavePanel();
    EXPECT_FALSE (p.okButton.getWantsKeyboardFocus()); // hiding the panel drops the buttons' focus wish
    browser->openSavePanelForNewFolder ([] {});
    // Description and tags are hidden here, so the name is followed directly by OK.
    EXPECT_EQ (tabFrom (&p.nameEditor, true), &p.okButton);
    // A disabled button is skipped in the same way as a hidden field.
    p.okButton.setEnabled (false);
    EXPECT_EQ (tabFrom (&p.nameEditor, true), &p.cancelButton);
    p.okButton.setEnabled (true);

    browser->askToConfirm ("Sure?", [] {});
    // Nothing above closes the save panel, yet Tab now stays within the two buttons of the warning
    // panel.
    EXPECT_EQ (tabFrom (nullptr, true), &browser->warningPanel.okButton);
    EXPECT_EQ (tabFrom (&browser->warningPanel.okButton, true), &browser->warningPanel.cancelButton);
    EXPECT_EQ (tabFrom (&browser->warningPanel.cancelButton, true), &browser->warningPanel.okButton);
}

//======================================================================================================
// Timer

TEST_F (BrowserFixture, TransientMessageLivesFourToFourAndAQuarterSeconds)
{
    open();
    struct Case
    {
        uint32_t setAfterTick; // ms after the tick before the message
        uint32_t expectedLife;
    };
    // A message lasts 4000 ms but is removed only on a tick. Shown 1 ms after a tick it expires at
    // 4001, and tick 17 at 4250 clears it: 4249 ms. Shown at 249 it expires at 4249, and the same
    // tick clears it after 4001 ms.
    for (auto c : { Case{ 1, 4249 }, Case{ 249, 4001 } })
    {
        const auto tick0 = clock.now();
        clock.set (tick0 + c.setAfterTick);
        browser->showStatus ("Saved Pad");
        const auto shownAt = clock.now();
        uint32_t goneAt = 0;
        // Twenty ticks cover 5000 ms, more than the longest life. If the message never goes,
        // goneAt stays 0 and the comparison below fails.
        for (int k = 1; k <= 20 && goneAt == 0; ++k)
        {
            clock.set (tick0 + (uint32_t)k * 250);
            browser->timerCallback();
            if (browser->statusText.isEmpty())
                goneAt = clock.now();
        }
        EXPECT_EQ (goneAt - shownAt, c.expectedLife) << c.setAfterTick;
        EXPECT_EQ (browser->statusUntil, 0u);
    }
}

TEST_F (BrowserFixture, TimerRunsOnlyWhileOpenAndRereadsFavouritesEverySixthTick)
{
    const auto file = writePreset ("Starred.Z517Preset");
    browser->showFavorites();
    open();
    EXPECT_TRUE (browser->presetPaths.isEmpty());
    juce::String error;
    // Returns true when the call has starred the file and false when it has removed the star. It
    // goes past the browser, which can only find out by rereading.
    ASSERT_TRUE (toggleFavouriteStar (file, error));

    for (int tick = 1; tick <= 5; ++tick)
        browser->timerCallback();
    EXPECT_TRUE (browser->presetPaths.isEmpty());
    // Six ticks of 250 ms make 1.5 seconds, the longest an outside change stays unseen.
    browser->timerCallback();
    ASSERT_EQ (browser->presetPaths.size(), 1);
    EXPECT_EQ (browser->presetPaths[0], file.getFullPathName());

    // While the SavePanel shows, the sixth tick leaves the Favorites alone.
    ASSERT_FALSE (toggleFavouriteStar (file, error));
    browser->savePanel.setVisible (true);
    // Six ticks in a row include one sixth tick wherever the count stands, so the old row
    // surviving shows that the panel held the reread back.
    for (int tick = 0; tick < 6; ++tick)
        browser->timerCallback();
    EXPECT_EQ (browser->presetPaths.size(), 1);

    browser->setOpen (false);
    EXPECT_FALSE (browser->isTimerRunning());
}

TEST_F (BrowserFixture, NextBrowserStartsInTheViewTheLastOneShowed)
{
    browser->showFavorites();
    // The browser is destroyed before its successor is made, so the view can only be carried over
    // by the flag in the processor.
    browser.reset();
    EXPECT_TRUE (processor.browserModeFlag);
    browser = std::make_unique<KVBankBrowser> (processor);
    EXPECT_EQ (browser->viewMode, (int)KVBankBrowser::favorites);
    // The argument counts folders and not list rows, as row 0 of the list is Favorites. Choosing a
    // folder takes the remembered view back from Favorites.
    browser->selectFolderRow (0);
    browser.reset();
    browser = std::make_unique<KVBankBrowser> (processor);
    EXPECT_EQ (browser->viewMode, (int)KVBankBrowser::folder);
}
} // namespace
