/*
 * Checks the panels that open over the browser: the save form, the confirmation question and the
 * dark layer behind them. Opening the form in a mode fills its fields and moves the focus, and
 * some modes set flags on the browser; reset and close clear those flags, while a question hides
 * the form and keeps them. Geometry is given in design units for a browser of 720 by 368 and
 * compared again at double size. Buttons are worked by calling their onClick directly.
 */
#include "BrowserTestSupport.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::pixel;
using R = juce::Rectangle<int>;

// Collects the places of the form's parts in a fixed order. The expected vectors list their
// rectangles in the same order, so a part added or moved here must be added or moved there as
// well.
std::vector<R> savePanelRows (SavePanel& p)
{
    return { p.nameLabel.getBounds(),
             p.lockArea,
             p.nameEditor.getBounds(),
             p.descriptionCounter.getBounds(),
             p.descriptionLabel.getBounds(),
             p.descriptionEditor.getBounds(),
             p.tagCounter.getBounds(),
             p.tagsLabel.getBounds(),
             p.tagsEditor.getBounds(),
             p.okButton.getBounds(),
             p.cancelButton.getBounds(),
             p.helpArea(),
             p.hintLineArea() };
}

TEST_F (BrowserFixture, SavePanelRowsAtBothSizes)
{
    // The right edges line up at 468: the name field ends at 442 where the padlock area of 26
    // begins, the counters are 412 plus 56, and the cancel button is 378 plus 90.
    const std::vector<R> designSize{ { 12, 10, 456, 14 },  { 442, 24, 26, 22 },  { 12, 24, 430, 22 },
                                     { 412, 52, 56, 14 },  { 12, 52, 400, 14 },  { 12, 66, 456, 86 },
                                     { 412, 158, 56, 14 }, { 12, 158, 400, 14 }, { 12, 172, 456, 22 },
                                     { 280, 242, 90, 24 }, { 378, 242, 90, 24 }, { 12, 198, 456, 24 },
                                     { 12, 224, 456, 16 } };
    EXPECT_EQ (savePanelRows (browser->savePanel), designSize);

    // Twice the design size in both directions, so each rectangle must double exactly; a rounding
    // step or a fixed margin in the layout would show.
    browser->setSize (1440, 736);
    auto doubled = designSize;
    for (auto& r : doubled)
        r = { r.getX() * 2, r.getY() * 2, r.getWidth() * 2, r.getHeight() * 2 };
    EXPECT_EQ (savePanelRows (browser->savePanel), doubled);

    EXPECT_EQ (browser->warningPanel.okButton.getBounds(), R (744, 222, 180, 48));
    EXPECT_EQ (browser->warningPanel.cancelButton.getBounds(), R (940, 222, 180, 48));
    // Going back to the first size shows that the layout is worked out from the current size and
    // does not build on the previous one.
    browser->setSize (720, 368);
    EXPECT_EQ (browser->warningPanel.okButton.getBounds(), R (372, 111, 90, 24));
    EXPECT_EQ (browser->warningPanel.cancelButton.getBounds(), R (470, 111, 90, 24));
}

TEST_F (BrowserFixture, PanelButtonsShareANarrowRow)
{
    juce::Component ok, cancel;
    // Cancel takes its 90 from the right end of the row, from 20 to 110. After the gap of 8 the
    // other button keeps what lies between 10 and 12, a width of 2.
    layoutPanelButtons ({ 10, 0, 100, 20 }, ok, cancel, 90, 8);
    EXPECT_EQ (cancel.getBounds(), R (20, 0, 90, 20));
    EXPECT_EQ (ok.getBounds(), R (10, 0, 2, 20));
    // A row of 50 is narrower than one button: cancel shrinks to fill it and the other button gets
    // width 0, not a negative one.
    layoutPanelButtons ({ 0, 0, 50, 20 }, ok, cancel, 90, 8);
    EXPECT_EQ (cancel.getBounds(), R (0, 0, 50, 20));
    EXPECT_EQ (ok.getWidth(), 0);
}

TEST_F (BrowserFixture, FolderModesHideRowsButKeepTheirPlaceAndHintGrowsUpward)
{
    open();
    browser->resetSavePanel();
    browser->openSavePanelForNewFolder ([] {});
    auto& p = browser->savePanel;
    EXPECT_TRUE (browser->folderMode);
    EXPECT_EQ (p.nameLabel.getText(), "FOLDER NAME");
    EXPECT_FALSE (p.tagsEditor.isVisible());
    EXPECT_FALSE (p.descriptionCounter.isVisible());
    // Hidden rows keep their places (the two-line hint below shortens the description by 15).
    EXPECT_EQ (p.tagsEditor.getBounds(), R (12, 172 - 15, 456, 22));
    // The help area starts 4 units below the tags field, so it moves up with it: 157 plus 22 plus
    // 4 is 183 instead of the usual 198.
    EXPECT_EQ (p.helpArea().getY(), 172 - 15 + 22 + 4);
    EXPECT_EQ (p.hintLine,
               "The new folder goes inside the top of the bank. Right-click a folder to create one inside "
               "that folder instead.");
    // Too wide for one line at 12 units: two lines, 15 units higher.
    EXPECT_EQ (p.hintLineArea(), R (12, 224 - 15, 456, 31));
    // In folder mode the name is the one field to fill in, so it has the focus.
    EXPECT_EQ (focused, &p.nameEditor);

    // Opened straight from the other folder mode, without a reset; title, name and hint must still
    // be replaced. The field shows the last part of the path while the full path is kept for the
    // rename.
    browser->openSavePanelForFolderRename (getBankRoot().getChildFile ("Drums").getFullPathName(), [] {});
    EXPECT_EQ (p.nameLabel.getText(), "RENAME FOLDER");
    EXPECT_EQ (p.nameEditor.getText(), "Drums");
    EXPECT_EQ (p.hintLineArea(), R (12, 224, 456, 16)); // fits on one line
    EXPECT_EQ (browser->folderToRename, getBankRoot().getChildFile ("Drums").getFullPathName());
}

TEST_F (BrowserFixture, ModesFillTheFormAndMarkFixedNames)
{
    const auto file = writePreset ("Sub/Warm Pad.Z517Preset", "Soft and wide.", { "warm", "pad" });
    open();
    auto& p = browser->savePanel;

    // One way of opening the form and what it must show. A fixed name means a read-only field, a
    // padlock, a dimmer text colour and the focus on the description.
    struct Case
    {
        const char* name;
        std::function<void()> openMode;
        const char* title;
        bool fixed;
        juce::Component* focus;
        const char* nameText;
        const char* description;
        const char* tags;
    };
    const auto path = file.getFullPathName();
    const std::vector<Case> cases{
        { "save", [&] { browser->openSavePanelForSave (path, [] {}); },
          "NAME (fixed - a different name is SAVE AS or RENAME)", true, &p.descriptionEditor, "Warm Pad",
          "Soft and wide.", "warm, pad" },
        { "save as", [&] { browser->openSavePanelForSaveAs ([] {}); }, "NAME", false, &p.nameEditor, "", "",
          "" },
        { "rename", [&] { browser->openSavePanelForRename (path, [] {}); }, "NAME", false, &p.nameEditor,
          "Warm Pad", "Soft and wide.", "warm, pad" },
        { "metadata", [&] { browser->openSavePanelForMetadata (path, [] {}); },
          "NAME (fixed - this edits the description and tags only)", true, &p.descriptionEditor, "Warm Pad",
          "Soft and wide.", "warm, pad" },
    };
    for (const auto& c : cases)
    {
        // Without the reset, flags and texts of the previous mode would carry over into this one.
        browser->resetSavePanel();
        c.openMode();
        EXPECT_TRUE (p.isVisible()) << c.name;
        EXPECT_EQ (p.nameLabel.getText(), c.title) << c.name;
        EXPECT_EQ (p.nameEditor.isReadOnly(), c.fixed) << c.name;
        EXPECT_EQ (p.showsPadlock(), c.fixed) << c.name;
        EXPECT_EQ (focused, c.focus) << c.name;
        EXPECT_EQ (p.nameEditor.getText(), c.nameText) << c.name;
        EXPECT_EQ (p.descriptionEditor.getText(), c.description) << c.name;
        EXPECT_EQ (p.tagsEditor.getText(), c.tags) << c.name;
        // The preset on disk has two tags, so a case expects either those two or none.
        EXPECT_EQ (p.tagCounter.getText(), c.tags[0] != 0 ? "2 / 12" : "0 / 12") << c.name;
        EXPECT_EQ (p.nameEditor.findColour (juce::TextEditor::textColourId).getARGB(),
                   c.fixed ? 0x8cffffffu : 0xffe6e6e6u)
            << c.name;

        // The padlock is painted exactly in the fixed-name modes.
        const auto image = p.createComponentSnapshot (p.getLocalBounds());
        // The point 3 units below the centre of the lock area falls on the padlock when there is
        // one. Without it the panel's background colour shows there.
        const auto lock = p.lockArea.getCentre();
        EXPECT_EQ (pixel (image, lock.x, lock.y + 3) == 0xff282828u, !c.fixed) << c.name;
    }
    EXPECT_TRUE (browser->editingMetadata);
    EXPECT_FALSE (browser->renamingPreset); // the reset before the metadata mode cleared it

    // An unreadable file leaves description and tags empty.
    browser->resetSavePanel();
    // The file does not exist, so its name can come from the path alone.
    browser->openSavePanelForSave (getBankRoot().getChildFile ("gone.Z517Preset").getFullPathName(), [] {});
    EXPECT_TRUE (p.descriptionEditor.getText().isEmpty());
    EXPECT_EQ (p.nameEditor.getText(), "gone");
}

TEST_F (BrowserFixture, ResetAndCloseClearAllThreeFlags)
{
    open();
    auto& p = browser->savePanel;
    browser->openSavePanelForNewFolder ([] {});
    // Both flags are set by hand beside the folder mode, so that clearing just the flag of the
    // current mode would not pass.
    browser->renamingPreset = browser->editingMetadata = true;
    browser->closeSavePanel();
    EXPECT_FALSE (p.isVisible());
    EXPECT_FALSE (browser->renamingPreset || browser->editingMetadata || browser->folderMode);

    // The folder does not exist; opening this mode needs no more than the path.
    browser->openSavePanelForFolderRename ("/x/Old", [] {});
    browser->renamingPreset = browser->editingMetadata = true;
    p.tagsEditor.setText ("a, b", false);
    // A reset has to take away a waiting question too, not just the form.
    browser->warningPanel.setVisible (true);
    browser->resetSavePanel();
    EXPECT_FALSE (browser->renamingPreset || browser->editingMetadata || browser->folderMode);
    EXPECT_TRUE (browser->folderToRename.isEmpty() && browser->newFolderParent.isEmpty());
    EXPECT_FALSE (browser->warningPanel.isVisible());
    EXPECT_EQ (p.nameLabel.getText(), "NAME");
    EXPECT_TRUE (p.tagsEditor.isVisible() && p.descriptionCounter.isVisible());
    EXPECT_TRUE (p.tagsEditor.getText().isEmpty());
    EXPECT_EQ (p.tagCounter.getText(), "0 / 12");
    EXPECT_TRUE (p.hintLine.isEmpty());
    // The action of the previous mode is dropped, so a later press on the button cannot run it.
    EXPECT_EQ (p.okButton.onClick, nullptr);
}

TEST_F (BrowserFixture, CountersCountCodePointsAfterTrimming)
{
    auto& p = browser->savePanel;
    struct DescriptionCase
    {
        juce::String text;
        const char* shown;
        juce::uint32 colour;
    };
    // One character that takes two bytes in UTF-8. Two hundred of them leave 0, while counting
    // bytes would give -200.
    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9"));
    for (const auto& c :
         { DescriptionCase{ juce::String::repeatedString ("a", 200), "0", 0xff8c8c8c },
           DescriptionCase{ juce::String::repeatedString ("a", 201), "-1", 0xff02637a },
           DescriptionCase{ "   " + juce::String::repeatedString ("a", 200) + "\n\t ", "0", 0xff8c8c8c },
           DescriptionCase{ juce::String::repeatedString (e, 200), "0", 0xff8c8c8c },
           DescriptionCase{ {}, "200", 0xff8c8c8c } })
    {
        // The text is set without a notification, so the counter has to be updated by hand.
        p.descriptionEditor.setText (c.text, false);
        p.updateDescriptionCounter();
        EXPECT_EQ (p.descriptionCounter.getText(), c.shown);
        EXPECT_EQ (p.descriptionCounter.findColour (juce::Label::textColourId).getARGB(), c.colour);
    }

    struct TagCase
    {
        const char* text;
        const char* shown;
        juce::uint32 colour;
    };
    // Empty pieces between commas are not counted, so "warm, pad,, ," gives 2. Twelve tags are
    // still within the limit; the colour changes at the thirteenth.
    for (auto c : { TagCase{ "warm, pad,, ,", "2 / 12", 0xff8c8c8c }, TagCase{ "", "0 / 12", 0xff8c8c8c },
                    TagCase{ "a,b,c,d,e,f,g,h,i,j,k,l", "12 / 12", 0xff8c8c8c },
                    TagCase{ "a,b,c,d,e,f,g,h,i,j,k,l,m", "13 / 12", 0xff02637a } })
    {
        p.tagsEditor.setText (c.text, false);
        p.updateTagCounter();
        EXPECT_EQ (p.tagCounter.getText(), c.shown);
        EXPECT_EQ (p.tagCounter.findColour (juce::Label::textColourId).getARGB(), c.colour);
    }
}

TEST_F (BrowserFixture, ConfirmingHidesTheQuestionBeforeTheAction)
{
    open();
    browser->openSavePanelForSaveAs ([] {});
    // Set by hand to show that asking a question hides the form but leaves its mode alone, so the
    // confirmed action can still tell what it is for.
    browser->renamingPreset = true;
    bool ranWithPanelHidden = false;
    browser->askToConfirm ("Move \"Pad\" to the Trash?",
                           [&]
                           {
                               // The panel must be hidden before the action runs. Hiding it
                               // afterwards would also take away a question that the action itself
                               // has just asked.
                               ranWithPanelHidden = !browser->warningPanel.isVisible();
                               browser->askToConfirm (
                                   "again?", {}); // an action may ask anew while its own closure runs
                           });
    EXPECT_FALSE (browser->savePanel.isVisible());
    EXPECT_TRUE (browser->renamingPreset); // the save-panel flags stay
    EXPECT_EQ (browser->warningPanel.message, "Move \"Pad\" to the Trash?");
    EXPECT_EQ (focused, &browser->warningPanel);
    browser->warningPanel.okButton.onClick();
    EXPECT_TRUE (ranWithPanelHidden);
    // Visible again because of the second question, which took the place of the first.
    EXPECT_TRUE (browser->warningPanel.isVisible());
    EXPECT_FALSE (browser->savePanel.isVisible());
    browser->warningPanel.cancelButton.onClick();
    EXPECT_FALSE (browser->warningPanel.isVisible());
}

TEST_F (BrowserFixture, ScrimFollowsPanelsAndSize)
{
    open();
    auto& scrim = browser->saveScrim;
    EXPECT_FALSE (scrim.isVisible());
    browser->openSavePanelForSaveAs ([] {});
    ASSERT_TRUE (scrim.isVisible());

    // The picture is kept at a quarter of the browser's size: 720 by 368 gives 180 by 92.
    EXPECT_EQ (scrim.snapshot.getWidth(), 180);
    EXPECT_EQ (scrim.snapshot.getHeight(), 92);
    EXPECT_EQ (scrim.panelBounds, browser->savePanel.getBounds());
    EXPECT_EQ (browser->getIndexOfChildComponent (&scrim) + 1,
               browser->getIndexOfChildComponent (&browser->savePanel));

    // The warning panel over the SavePanel: the scrim moves directly behind it.
    browser->savePanel.setVisible (true);
    browser->warningPanel.setVisible (true);
    browser->warningPanel.toFront (false);
    // In JUCE, toFront without the focus does not send this callback to a child component, so the
    // test calls it to let the layer follow.
    browser->warningPanel.broughtToFront(); // what toFront with the focus sends
    EXPECT_EQ (browser->getIndexOfChildComponent (&scrim) + 1,
               browser->getIndexOfChildComponent (&browser->warningPanel));
    EXPECT_EQ (scrim.panelBounds, browser->warningPanel.getBounds());
    // With the question gone the layer goes back to the form that is still open, instead of
    // disappearing.
    browser->warningPanel.setVisible (false);
    EXPECT_EQ (scrim.panelBounds, browser->savePanel.getBounds());

    browser->setSize (1440, 736);
    EXPECT_EQ (scrim.snapshot.getWidth(), 360);
    EXPECT_EQ (scrim.getBounds(), browser->getLocalBounds());

    // Painted: the body outside the panel is darkened; the panel itself keeps its colour.
    const auto image = browser->createComponentSnapshot (browser->getLocalBounds());
    const auto veiled = image.getPixelAt (6, 300);
    EXPECT_LT (veiled.getRed(), 0x20);
    EXPECT_EQ (veiled.getAlpha(), 0xff);
    // This point lies inside the form, which is in front of the layer and therefore keeps its
    // exact background colour.
    EXPECT_EQ (pixel (image, browser->savePanel.getX() + 300, browser->savePanel.getY() + 330), 0xff282828u);

    // A resize with the question on top: the shadow follows the question's new place.
    browser->askToConfirm ("Sure?", [] {});
    browser->setSize (720, 368);
    EXPECT_EQ (scrim.panelBounds, browser->warningPanel.getBounds());
    EXPECT_EQ (scrim.snapshot.getWidth(), 180);
    // The question had hidden the form, so no panel is showing once it is gone.
    browser->warningPanel.setVisible (false);

    browser->closeSavePanel();
    EXPECT_FALSE (scrim.isVisible());
    // The picture is released with the layer, and the next opening takes a new one.
    EXPECT_FALSE (scrim.snapshot.isValid());

    // A zero-sized browser still gets a one-pixel picture.
    browser->setSize (0, 0);
    browser->openSavePanelForSaveAs ([] {});
    // A quarter of 0 would be 0, and an image without pixels is not valid, so the size is held at
    // 1 or more.
    EXPECT_EQ (scrim.snapshot.getWidth(), 1);
}

// The limits named in these texts, 200 characters and 12 tags, are the ones the counters work
// with, so a change to either has to be made in both places. A number without a text gives an
// empty string.
TEST_F (BrowserFixture, PanelHelpTexts)
{
    EXPECT_EQ (panelHelpText (3), "Up to 200 characters, read in the browser before loading.");
    EXPECT_EQ (panelHelpText (5),
               "Up to 12 tags, 24 characters each, comma separated. Search #warm to find them.");
    EXPECT_EQ (panelHelpText (1), "The folder is created inside whichever folder is selected on the left.");
    EXPECT_TRUE (panelHelpText (4).isEmpty());
}
} // namespace
