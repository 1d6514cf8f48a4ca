/*
 * Builds the preset browser's controls, lays them out and paints them, and routes keys, mouse
 * events and timer ticks to actions on the lists and panels. handleKey is the meeting point for
 * keys: the lists and the search field offer theirs first, and an open panel takes precedence over
 * the views. viewMode chooses between folder, favorites and search behaviour, while
 * folderClickedLast remembers whether rename and delete mean the folder or the preset. Showing or
 * hiding the browser also drives a sibling component that catches clicks outside it, with a short
 * guard period after such a click closes the browser. Deadlines are wrapping 32-bit millisecond
 * values in which 0 means none is set.
 */
#include "browser/KVBankBrowser.h"

#include "editor/ColourPalette.h"
#include "editor/InlineMenu.h"
#include "editor/TooltipGate.h"
#include "platform/Clock.h"
#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// The palette is built while the library loads, so the first browser does not pay for it.
const ColourPalette* const browserPalette = &ColourPalette::instance();

const ColourPalette& palette()
{
    return *browserPalette;
}

// The two escaped bytes are the UTF-8 form of the middle dot, with two spaces on each side. The
// CharPointer_UTF8 wrapper is needed because a juce::String made from a plain char pointer expects
// ASCII.
const juce::String middleDotSeparator (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

// Weighted root mean square of the channels. The weights add up to 1, so black gives 0 and white
// gives 1, and green counts far more than blue at the same level. Alpha plays no part.
double perceivedBrightness (juce::Colour c)
{
    const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    return std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
}

// Whichever of the light and the dark text differs more in brightness from the button; the lighter on a tie.
juce::Colour contrastingText (juce::Colour button, juce::Colour light, juce::Colour dark)
{
    const auto base = perceivedBrightness (button);
    const auto lightDistance = std::abs (perceivedBrightness (light) - base);
    const auto darkDistance = std::abs (perceivedBrightness (dark) - base);
    return darkDistance > lightDistance ? dark : light;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// Compares the whole set of held modifiers, so extra ones make it fail: Ctrl+Shift+S does not
// match ctrlModifier alone. That lets save and save-as share a letter. On macOS Command has a flag
// of its own and is not taken for Ctrl; elsewhere JUCE gives both the same flag.
bool exactlyModifiers (const juce::KeyPress& key, int flags)
{
    const auto mods = key.getModifiers().withoutMouseButtons().getRawFlags() &
                      (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                       juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier);
    return mods == flags;
}

// The letter must be passed in lower case, since only the key's side is folded. Shift may turn the
// key code into a capital, and Ctrl+Shift+S still has to be recognised.
bool isKeyCodeIgnoringCase (const juce::KeyPress& key, juce::juce_wchar letter)
{
    return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar)key.getKeyCode()) == letter;
}
} // namespace

namespace browsertime
{
uint32_t now()
{
    return platform::millisecondCounter();
}

// The signed difference keeps the comparison right when the counter wraps: a deadline of
// 0xFFFFFFF0 seen at 0x10 gives 32, so it has passed. A deadline equal to the current time has not
// passed yet. Both times must lie less than 2^31 ms apart, about 24 days.
bool hasPassed (uint32_t time, uint32_t current)
{
    return (int32_t)(current - time) > 0;
}

// A deadline that lands exactly on 0 after wrapping becomes 1, because statusUntil and guardUntil
// use 0 for "no deadline". For example 0xFFFFFE00 + 512 wraps to 0 and is returned as 1, one
// millisecond late but still recognised as set.
uint32_t after (uint32_t current, uint32_t milliseconds)
{
    const auto t = current + milliseconds;
    return t == 0 ? 1u : t;
}
} // namespace browsertime

//======================================================================================================
KVBankBrowser::KVBankBrowser (PluginProcessor& owningProcessor)
    : processor (owningProcessor)
{
    // 1
    setLookAndFeel (&browserLaf);

    // 2: the lists made themselves the models; a long press re-sends itself as a right press to them.
    presetList.addMouseListener (&presetListHold, true);
    folderList.addMouseListener (&folderListHold, true);
    presetListHold.onHold = [this] (const juce::MouseEvent& press) { lists.holdOnPresetList (press); };
    folderListHold.onHold = [this] (const juce::MouseEvent& press) { lists.holdOnFolderList (press); };

    // 3
    folderList.onKey = [this] (const juce::KeyPress& k) { return handleKey (k, &folderList); };
    // The second argument tells handleKey which control the key came from, since the same key
    // means different things there: Return in the search field moves to the results, but in this
    // list it loads the preset.
    presetList.onKey = [this] (const juce::KeyPress& k) { return handleKey (k, &presetList); };
    searchBox.onKey = [this] (const juce::KeyPress& k) { return handleKey (k, &searchBox); };
    presetList.onKeySelection = [this] (int row)
    {
        showInfoLine (row);
        loadPreset (row, false);
    };
    folderList.onKeySelection = [this] (int row)
    {
        // Row 0 is the favorites, row 1 stands for the search, and folders begin at row 2, so row
        // 5 is folder 3. Arrowing onto row 1 changes no view and only marks the folder list as the
        // side last used.
        folderClickedLast = true;
        if (row == 0)
            showFavorites();
        else if (row >= 2)
        {
            selectFolderRow (row - 2);
            endSearch();
        }
    };

    // 4
    setWantsKeyboardFocus (true);
    // A click on the browser's own background leaves the keyboard focus where it was. Focus is
    // moved deliberately through giveFocusTo.
    setMouseClickGrabsKeyboardFocus (false);

    // 5
    folderList.setOutlineThickness (1);
    presetList.setOutlineThickness (1);
    addAndMakeVisible (folderList);
    addAndMakeVisible (presetList);
    for (auto* b : bottomRowButtons())
        addAndMakeVisible (b);

    // 6
    addAndMakeVisible (searchBox);
    searchBox.setTextToShowWhenEmpty ("search names, folders, descriptions and #tags", palette()[24]);
    searchBox.onTextChange = [this] { runSearch(); };

    // 7
    addAndMakeVisible (tagsButton);
    addAndMakeVisible (starButton);
    starButton.setLookAndFeel (&glyphFitLaf);
    // JUCE flips the toggle before it calls onClick, so the handler below already reads the new
    // state.
    starButton.setClickingTogglesState (true);

    // 8
    matchCountLabel.setJustificationType (juce::Justification::centredRight);
    matchCountLabel.setFont (makeInterFont (10.0f));
    matchCountLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (matchCountLabel);

    // 9
    newFolderButton.onClick = [this] { createFolder(); };
    saveButton.onClick = [this] { beginSave (0); };
    saveAsButton.onClick = [this] { beginSave (1); };
    renameButton.onClick = [this] { beginRename(); };
    deleteButton.onClick = [this] { deleteSelected(); };
    closeButton.onClick = [this] { closeBrowser(); };
    tagsButton.onClick = [this] { showTagsMenu(); };
    starButton.onClick = [this]
    {
        favoritesOnly = starButton.getToggleState();
        // The star narrows search results only, so the other views need no new list, just a
        // repaint.
        if (viewMode == search)
        {
            runSearch();
            presetList.updateContent();
        }
        repaint();
    };

    // 10
    addChildComponent (saveScrim);
    saveScrim.setInterceptsMouseClicks (true, true);
    savePanel.onVisibilityChanged = [this] (bool visible)
    {
        // Tabbing to a panel button makes it accept the focus (see handleKey). Undoing that on
        // hiding means the next opening starts again with buttons that a click does not focus.
        if (!visible)
        {
            savePanel.okButton.setWantsKeyboardFocus (false);
            savePanel.cancelButton.setWantsKeyboardFocus (false);
        }
        updateScrim (topInlinePanel() != nullptr);
    };
    warningPanel.onVisibilityChanged = [this] (bool visible)
    {
        if (!visible)
        {
            warningPanel.okButton.setWantsKeyboardFocus (false);
            warningPanel.cancelButton.setWantsKeyboardFocus (false);
        }
        updateScrim (topInlinePanel() != nullptr);
    };
    // When one panel is raised, the veil moves to directly behind whichever is on top, so the
    // other panel ends up covered as well. The lambda captures only this, so both panels can hold
    // their own copy.
    auto keepScrimBehindTop = [this]
    {
        if (saveScrim.isVisible())
            if (auto* top = topInlinePanel())
                saveScrim.toBehind (top);
    };
    savePanel.onBroughtToFront = keepScrimBehindTop;
    warningPanel.onBroughtToFront = keepScrimBehindTop;
    savePanel.cancelButton.onClick = [this] { closeSavePanel(); };
    savePanel.descriptionEditor.onTextChange = [this] { savePanel.updateDescriptionCounter(); };
    savePanel.tagsEditor.onTextChange = [this] { savePanel.updateTagCounter(); };
    addChildComponent (savePanel);
    // The panels are added after the veil, hence above it, and stay hidden until something opens
    // them.
    addChildComponent (warningPanel);

    // 11: the browser hears the pointer over its controls for the hover help and the info line.
    for (auto* c : std::initializer_list<juce::Component*>{
             &folderList, &presetList, &newFolderButton, &saveButton, &saveAsButton, &renameButton,
             &deleteButton, &closeButton, &searchBox, &tagsButton, &starButton, &savePanel.nameEditor,
             &savePanel.descriptionEditor, &savePanel.tagsEditor })
        c->addMouseListener (this, true);

    // The file actions, their menus and the folder list's drops.
    wireActions();

    // 12, 13, 14
    applyColours();
    // Restores the favorites view that the destructor of an earlier browser left in the processor.
    // It must come before rebuildPresetList, which would otherwise fill the list for the default
    // view.
    if (processor.browserModeFlag)
        viewMode = favorites;
    rebuildPresetList();
}

KVBankBrowser::~KVBankBrowser()
{
    // The scan is stopped before anything else is taken down, as the thread holds a reference to
    // its receiver. JUCE waits up to the given 4000 ms for the pass to notice the request, and
    // ends the thread by force after that.
    scanThread.stopThread (bankscan::stopTimeoutMs);
    processor.browserModeFlag = (viewMode == favorites);

    // The lists lose their model while it still exists, so no later callback of a list can reach
    // it. With no model, updateContent leaves a list with zero rows.
    for (auto* list : std::initializer_list<juce::ListBox*>{ &folderList, &presetList })
        if (list->getModel() != nullptr)
        {
            list->setModel (nullptr);
            list->repaint();
            list->updateContent();
        }

    presetList.removeMouseListener (&presetListHold);
    folderList.removeMouseListener (&folderListHold);
    // JUCE needs a look-and-feel to be detached before it is destroyed, and both of these are
    // members of the browser.
    starButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The order is the left-to-right order on screen, since resized places them in this sequence. The
// count of six is also built into the width calculation there, so a change here needs one there.
std::array<juce::TextButton*, 6> KVBankBrowser::bottomRowButtons()
{
    return { &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton };
}

void KVBankBrowser::applyColours()
{
    const auto& p = palette();

    searchBox.setColour (juce::TextEditor::backgroundColourId, p[5]);
    searchBox.setColour (juce::TextEditor::textColourId, p[21]);
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, p[21]);
    searchBox.setColour (juce::TextEditor::highlightColourId, p[49]);
    searchBox.setColour (juce::TextEditor::outlineColourId, p[65]);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, p[44]);
    searchBox.setColour (juce::CaretComponent::caretColourId, p[46]);
    // The text editor keeps the placeholder's colour together with its text, so the same text is
    // set again just to change the colour.
    searchBox.setTextToShowWhenEmpty (searchBox.getTextToShowWhenEmpty(), p[24]);

    for (auto* list : std::initializer_list<juce::ListBox*>{ &folderList, &presetList })
    {
        list->setColour (juce::ListBox::backgroundColourId, p[5]);
        list->setColour (juce::ListBox::outlineColourId, p[65]);
    }

    for (auto* b : bottomRowButtons())
    {
        b->setColour (juce::TextButton::buttonColourId, p[7]);
        b->setColour (juce::TextButton::textColourOffId, p[21]);
    }
    for (auto* b : { &tagsButton, &starButton })
    {
        b->setColour (juce::TextButton::buttonColourId, p[7]);
        b->setColour (juce::TextButton::textColourOffId, p[21]);
        b->setColour (juce::TextButton::textColourOnId, p[44]);
    }

    for (auto* label :
         { &matchCountLabel, &savePanel.nameLabel, &savePanel.descriptionLabel, &savePanel.tagsLabel })
        label->setColour (juce::Label::textColourId, p[22]);

    for (auto* field : { &savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor })
    {
        field->setColour (juce::TextEditor::backgroundColourId, p[10]);
        field->setColour (juce::TextEditor::outlineColourId, p[65]);
        field->setColour (juce::TextEditor::focusedOutlineColourId, p[44]);
        field->setColour (juce::CaretComponent::caretColourId, p[46]);
    }

    // The OK button is filled with the accent colour p[46], so its text is picked by contrast
    // instead of being fixed. If the accent is bright, the dark p[3] is further away and wins over
    // p[21].
    const auto okText = contrastingText (p[46], p[21], p[3]);
    for (auto* ok : std::initializer_list<juce::Button*>{ &savePanel.okButton, &warningPanel.okButton })
    {
        ok->setColour (juce::TextButton::buttonColourId, p[46]);
        ok->setColour (juce::TextButton::textColourOffId, okText);
    }
    for (auto* cancel :
         std::initializer_list<juce::Button*>{ &savePanel.cancelButton, &warningPanel.cancelButton })
    {
        cancel->setColour (juce::TextButton::buttonColourId, p[22]);
        cancel->setColour (juce::TextButton::textColourOffId, p[21]);
    }

    browserLaf.applyPalette();
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
}

//======================================================================================================
// Layout and painting

void KVBankBrowser::resized()
{
    const auto u = unit();
    auto area = getLocalBounds().reduced (r (10));

    auto top = area.removeFromTop (r (22));
    area.removeFromTop (r (6));
    matchCountLabel.setBounds (top.removeFromRight (r (90)));
    top.removeFromRight (r (8));
    // The star button takes the row's height as its width too, which keeps it square at every
    // scale.
    starButton.setBounds (top.removeFromRight (top.getHeight()));
    top.removeFromRight (r (8));
    tagsButton.setBounds (top.removeFromRight (r (90)));
    top.removeFromRight (r (8));
    searchBox.setBounds (top);

    const auto searchFont = makeInterFont (15.0f * u);
    searchBox.setFont (searchFont);
    // setFont affects only text entered from now on; what is already in the field has to be given
    // the new size separately.
    searchBox.applyFontToAllText (searchFont);
    const auto border = searchBox.getBorder();
    const auto fontHeight = (int)std::ceil (searchFont.getHeight());
    const auto h = searchBox.getHeight();
    // Uses the usual indent of 4 while the line still fits, and otherwise centres what room is
    // left. With 1-pixel borders and a 15-pixel font, a height of 22 fits (1 + 4 + 15 = 20, limit
    // 21) and keeps 4. A height of 18 does not (20 against 17), and gives (18 - 2 - 15) / 2 = 0.
    const auto topIndent = border.getTop() + 4 + fontHeight <= h - border.getBottom()
                               ? 4
                               : juce::jmax (0, (h - border.getTop() - border.getBottom() - fontHeight) / 2);
    searchBox.setIndents (searchBox.getLeftIndent(), topIndent);

    matchCountLabel.setFont (makeInterFont (10.0f * u));

    auto bottom = area.removeFromBottom (r (24));
    area.removeFromBottom (r (6));
    area.removeFromBottom (r (38)); // the status strip (painted)
    area.removeFromBottom (r (6));

    folderList.setBounds (area.removeFromLeft (r (190)));
    area.removeFromLeft (r (8));
    presetList.setBounds (area);
    // At very small sizes the scaled height could round to 0, and the list needs at least one
    // pixel per row to work out its rows.
    folderList.setRowHeight (juce::jmax (1, r (24)));
    presetList.setRowHeight (juce::jmax (1, r (24)));

    const auto g = r (6);
    // Six buttons share the width left by five gaps. With a width of 620 and gaps of 6 that is 590
    // / 6 = 98 each, and the 2 spare pixels stay empty at the right edge. The jmax keeps a very
    // narrow browser from producing negative widths.
    const auto buttonWidth = juce::jmax (0, (bottom.getWidth() - 5 * g) / 6);
    for (auto* b : bottomRowButtons())
    {
        b->setBounds (bottom.removeFromLeft (buttonWidth));
        bottom.removeFromLeft (g);
    }

    savePanel.setBounds (getLocalBounds().reduced (getWidth() / 6, getHeight() / 8));
    const auto w = (float)getWidth(), hh = (float)getHeight();
    warningPanel.setBounds (juce::roundToInt (0.1f * w), juce::roundToInt (0.3f * hh),
                            juce::roundToInt (0.8f * w), juce::roundToInt (0.4f * hh));
    // After both panels are placed, so the shadow follows whichever of them is on top.
    if (saveScrim.isVisible())
        updateScrim (true);
}

// Repeats by arithmetic the space that resized leaves free for the strip, so the two must change
// together. At a scale of 1 and a height of 500: H1 = 480, less 30 for the button row and its gap
// gives H2 = 450, and the strip starts at 10 + 450 - 38 = 422. The jmin and jmax calls keep a tiny
// browser from getting a negative size.
juce::Rectangle<int> KVBankBrowser::statusStripBounds() const
{
    const auto H1 = juce::jmax (0, getHeight() - 2 * r (10));
    const auto H2 = H1 - juce::jmin (H1, r (30));
    const auto S = juce::jmin (H2, r (38));
    return { r (10), r (10) + H2 - S, juce::jmax (0, getWidth() - 2 * r (10)), S };
}

void KVBankBrowser::paint (juce::Graphics& g)
{
    const auto u = unit();
    const auto& p = palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (p[4]);
    g.fillRoundedRectangle (bounds, 8.0f * u);
    g.setColour (p[65]);
    g.drawRoundedRectangle (bounds, 8.0f * u, 1.4f * u);

    const auto strip = statusStripBounds();
    g.setColour (p[8]);
    g.fillRoundedRectangle (strip.toFloat(), 4.0f * u);

    g.setColour (p[25]);
    g.setFont (makeInterFont (15.0f * u));
    g.drawFittedText (stripText(), strip.reduced (r (10), r (4)), juce::Justification::centredLeft, 2);
}

// The outside catcher is a child of the parent and covers all of it, so it has to follow the
// parent's size as well as the browser's own visibility.
void KVBankBrowser::parentSizeChanged()
{
    updateOutsideCatcher();
}

// Also reached when the browser is taken out of its parent. The catcher then finds no parent and
// is hidden; under a new parent it is moved there.
void KVBankBrowser::parentHierarchyChanged()
{
    updateOutsideCatcher();
}

void KVBankBrowser::visibilityChanged()
{
    updateOutsideCatcher();
}

//======================================================================================================
// Opening and closing

void KVBankBrowser::setOpen (bool open)
{
    // Triggers visibilityChanged at once, so the catcher is already raised or dropped before the
    // rest runs. It also decides where showStatus sends messages, since a hidden browser passes
    // them to onMessage.
    setVisible (open);
    if (!open)
    {
        stopTimer();
        endSearch();
        savePanel.setVisible (false);
        warningPanel.setVisible (false);
        giveFocusTo (nullptr);
        return;
    }

    rebuildPresetList();
    toFront (false);
    giveFocusTo (this);

    const auto path = processor.getLoadedPresetPath();
    // An empty path counts as missing. A preset deleted since it was loaded, or a path that is now
    // a folder, is skipped too, and the list opens without looking for it.
    const auto kind = path.isEmpty() ? platform::PathKind::missing : platform::pathKind (juce::File (path));
    if (kind != platform::PathKind::missing && kind != platform::PathKind::folder)
    {
        // Only the folder view switches to the preset's own folder. Favorites and search keep
        // their contents, and the preset is selected there only if it is listed.
        if (viewMode == folder)
            selectLoadedPresetFolder (path);
        if (selectPresetByPath (path))
            rememberNeighbours (presetList.getSelectedRow());
    }

    giveFocusTo (&presetList);
    folderClickedLast = false;
    if (presetList.getSelectedRow() >= 0)
        showInfoLine (presetList.getSelectedRow());

    startTimer (timerMs);
    startScanIfIdle();
}

void KVBankBrowser::closeBrowser()
{
    setOpen (false);
}

// focusProbe, when set, replaces JUCE's real focus query, and focusSink does the same for setting
// it in giveFocusTo. This lets the key handling run without a window on screen.
juce::Component* KVBankBrowser::focusedComponent() const
{
    return focusProbe ? focusProbe() : juce::Component::getCurrentlyFocusedComponent();
}

void KVBankBrowser::giveFocusTo (juce::Component* target)
{
    if (focusSink)
    {
        focusSink (target);
        return;
    }
    // Gives the focus up only if the browser or something inside it has it, so closing never takes
    // the focus from another component.
    if (target == nullptr)
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
            if (focused == this || isParentOf (focused))
                focused->giveAwayKeyboardFocus();
        return;
    }
    // JUCE expects a component to be showing, or on the desktop, when it grabs the focus. A hidden
    // target is therefore ignored.
    if (target->isShowing() || target->isOnDesktop())
        target->grabKeyboardFocus();
}

void KVBankBrowser::startScanIfIdle()
{
    lists.startScan();
}

// Brings the catcher in line with the browser's present state, and may be called at any time.
// While the browser is shown, the catcher covers the parent just below it. Once the browser is
// hidden, the catcher stays only until guardUntil has passed, and is then hidden too.
void KVBankBrowser::updateOutsideCatcher()
{
    auto* parent = getParentComponent();
    auto& catcher = outsideCatcher;
    if (parent != nullptr && isVisible())
    {
        catcher.stopTimer();
        catcher.guardUntil = 0;
        const auto wasUpHere = catcher.getParentComponent() == parent && catcher.isVisible();
        if (catcher.getParentComponent() != parent)
        {
            catcher.setVisible (false);
            parent->addChildComponent (catcher);
        }
        catcher.setBounds (parent->getLocalBounds());
        catcher.setVisible (true);
        // A catcher that was already up in this parent gets new bounds but keeps its place in the
        // stack. A mere resize must not lift the browser over something opened above it, such as a
        // menu.
        if (wasUpHere)
            return;
        // The catcher goes up first and the browser after it, which leaves the browser directly on
        // top.
        catcher.toFront (false);
        toFront (false);
        return;
    }

    const auto now = browsertime::now();
    if (parent != nullptr && catcher.guardUntil != 0 && !browsertime::hasPassed (catcher.guardUntil, now))
    {
        // The extra millisecond is needed because hasPassed is false at the deadline itself. With
        // the deadline 200 ms away the timer is set to 201, and finds the guard over when it
        // fires.
        catcher.startTimer ((int)(catcher.guardUntil - now + 1));
        return;
    }
    catcher.stopTimer();
    catcher.guardUntil = 0;
    catcher.setVisible (false);
}

KVBankBrowser::OutsideCatcher::OutsideCatcher (KVBankBrowser& browser)
    : owner (&browser)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
    setVisible (false);
}

KVBankBrowser::OutsideCatcher::~OutsideCatcher()
{
    stopTimer();
}

// Decides for each point whether the catcher takes the click or lets it fall to what lies beneath.
// Cases are tried in order: an open inline menu wins over everything, then a hidden browser
// catches only during the guard period, then the listed click-through components are left free,
// and last comes the browser's own area.
bool KVBankBrowser::OutsideCatcher::hitTest (int x, int y)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return false;
    for (auto* child : parent->getChildren())
        if (child->isVisible() && dynamic_cast<InlineMenu*> (child) != nullptr)
            return false;
    if (!owner->isVisible())
        return guardUntil != 0 && !browsertime::hasPassed (guardUntil, browsertime::now());
    const juce::Point<int> point (x, y);
    for (const auto& c : clickThrough)
        if (c != nullptr && c->isShowing() && c->getLocalBounds().contains (c->getLocalPoint (this, point)))
            return false;
    // If the catcher lies below the browser, a point that gets this far has already missed the
    // browser and can be taken. Above the browser, the catcher would cover it, so it has to leave
    // out the browser's area itself.
    const auto mine = parent->getIndexOfChildComponent (this);
    const auto browsers = parent->getIndexOfChildComponent (owner);
    if (browsers >= 0 && mine < browsers)
        return true;
    return !owner->getLocalBounds().contains (owner->getLocalPoint (this, point));
}

// True for a listed component or anything nested inside one. A listed component that has since
// been deleted reads as null and is skipped.
bool KVBankBrowser::OutsideCatcher::letsClickThrough (const juce::Component* component) const
{
    for (const auto& c : clickThrough)
        if (c != nullptr && component != nullptr &&
            (component == c.getComponent() || c->isParentOf (component)))
            return true;
    return false;
}

// Searches the siblings below the catcher from the nearest downwards, so the first hit is what the
// pointer would meet if the catcher were not there. Where no sibling is hit, the answer is the
// parent.
juce::Component* KVBankBrowser::OutsideCatcher::componentBehind (juce::Point<int> pointInParent) const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return nullptr;
    for (auto i = parent->getIndexOfChildComponent (this) - 1; i >= 0; --i)
    {
        auto* child = parent->getChildComponent (i);
        if (auto* hit = child->getComponentAt (child->getLocalPoint (parent, pointInParent)))
            return hit;
    }
    return parent;
}

void KVBankBrowser::OutsideCatcher::mouseDown (const juce::MouseEvent&)
{
    if (!owner->isVisible() || owner->anyPanelVisible())
        return; // an open panel must be answered first
    // Must be set before closing: closeBrowser hides the browser, which runs updateOutsideCatcher
    // straight away, and without a deadline the catcher would vanish at once. Staying up for
    // guardMs, it also swallows the second press of a double click outside.
    guardUntil = browsertime::after (browsertime::now(), guardMs);
    owner->closeBrowser();
}

// If the catcher is made visible while the browser is hidden and no guard is running, it has
// itself hidden again. That second change finds isVisible false, so the calls end there.
void KVBankBrowser::OutsideCatcher::visibilityChanged()
{
    if (isVisible() && !owner->isVisible() &&
        (guardUntil == 0 || browsertime::hasPassed (guardUntil, browsertime::now())))
        owner->updateOutsideCatcher();
}

void KVBankBrowser::OutsideCatcher::timerCallback()
{
    stopTimer();
    guardUntil = 0;
    owner->updateOutsideCatcher();
}

//======================================================================================================
// Keys

bool KVBankBrowser::keyPressed (const juce::KeyPress& key)
{
    // A key a child did not use climbs up to the browser and arrives here. Without an origin, only
    // the panel rules and the shortcuts common to the whole browser apply, not the rules of one
    // list or of the search field.
    return handleKey (key, nullptr);
}

// Claims key-down and key-up changes while a panel is open, so they do not travel on to the
// components around the browser.
bool KVBankBrowser::keyStateChanged (bool)
{
    return isVisible() && anyPanelVisible();
}

// Finds the next stop for Tab, or the previous one for Shift+Tab, among the usable fields and
// buttons of the open panel. The warning panel wins if both are visible. Returns null when no
// panel is open or nothing in it can be used.
juce::Component* KVBankBrowser::nextPanelFocusTarget (juce::Component* focused, bool forward)
{
    if (!anyPanelVisible())
        return nullptr;

    std::vector<juce::Component*> candidates;
    auto addButtons = [&candidates] (juce::Button& a, juce::Button& b)
    {
        auto* first = &a;
        auto* second = &b;
        // Buttons are ordered by their position on screen, so Tab moves left to right whichever of
        // them is OK.
        if (second->getX() < first->getX())
            std::swap (first, second);
        for (auto* button : { first, second })
            if (button->isVisible() && button->isEnabled())
                candidates.push_back (button);
    };

    if (warningPanel.isVisible())
        addButtons (warningPanel.okButton, warningPanel.cancelButton);
    else
    {
        for (auto* field : { &savePanel.nameEditor, &savePanel.descriptionEditor, &savePanel.tagsEditor })
            if (field->isVisible() && field->isEnabled() && !field->isReadOnly())
                candidates.push_back (field);
        addButtons (savePanel.okButton, savePanel.cancelButton);
    }

    const auto n = (int)candidates.size();
    if (n == 0)
        return nullptr;
    int match = -1;
    for (int i = 0; i < n; ++i)
        if (focused != nullptr &&
            (focused == candidates[(size_t)i] || candidates[(size_t)i]->isParentOf (focused)))
            match = i;
    if (match < 0)
        return forward ? candidates.front() : candidates.back();
    // Wraps at both ends. With three fields and two buttons n is 5: forward from 4 gives 5 % 5 =
    // 0, and back from 0 gives (0 + 4) % 5 = 4. Adding n - 1 instead of subtracting 1 keeps the
    // remainder from going negative.
    return candidates[(size_t)(forward ? (match + 1) % n : (match + n - 1) % n)];
}

// Selects the first row if none is selected, so that the arrow keys and Return have a starting
// point. An empty list gets the focus without a selection.
void KVBankBrowser::focusPresetList (bool showInfo)
{
    if (presetList.getSelectedRow() < 0 && getNumRows() > 0)
        presetList.selectRow (0);
    giveFocusTo (&presetList);
    folderClickedLast = false;
    if (showInfo && presetList.getSelectedRow() >= 0)
        showInfoLine (presetList.getSelectedRow());
}

// True means the key is used up; false lets the control it came from, or its parents, go on with
// it. The order of the checks matters: an open panel first, then the search field, then the shared
// shortcuts, and last the keys of the two lists.
bool KVBankBrowser::handleKey (const juce::KeyPress& key, juce::Component* origin)
{
    if (!isVisible())
        return false;

    const auto isEscape = key.isKeyCode (juce::KeyPress::escapeKey);
    const auto isReturn = key.isKeyCode (juce::KeyPress::returnKey);

    // While a panel is open, each path through this block returns true. A key the panel has no use
    // for is dropped here, so Delete, for example, cannot remove a preset behind an open question.
    if (anyPanelVisible())
    {
        auto* focused = focusedComponent();
        if (key.isKeyCode (juce::KeyPress::tabKey))
        {
            if (auto* target = nextPanelFocusTarget (focused, !key.getModifiers().isShiftDown()))
            {
                // The panel buttons normally refuse the focus, so this one has to be allowed it
                // just before it is given. Hiding the panel takes the permission back.
                if (dynamic_cast<juce::Button*> (target) != nullptr)
                    target->setWantsKeyboardFocus (true);
                giveFocusTo (target);
            }
            return true;
        }

        if (warningPanel.isVisible())
        {
            // Return answers for the focused button: on CANCEL it cancels, never confirms.
            const auto cancelFocused = focused != nullptr && focused == &warningPanel.cancelButton;
            if (isEscape || (isReturn && cancelFocused))
            {
                // A copy is called, not the member, so the callback may replace or clear onCancel
                // while it is still running. onConfirm and the save button's onClick are treated
                // the same way below.
                auto cancel = warningPanel.onCancel;
                if (cancel)
                    cancel();
                else
                    warningPanel.setVisible (false);
            }
            else if (isReturn)
            {
                auto confirm = warningPanel.onConfirm;
                if (confirm)
                    confirm();
            }
            return true;
        }

        const auto cancelFocused = focused != nullptr && focused == &savePanel.cancelButton;
        if (isEscape || (isReturn && cancelFocused))
            closeSavePanel();
        else if (isReturn)
        {
            auto commit = savePanel.okButton.onClick;
            if (commit)
                commit();
        }
        return true;
    }

    if (origin == &searchBox)
    {
        if (isReturn || key.isKeyCode (juce::KeyPress::downKey))
        {
            focusPresetList (true);
            return true;
        }
        if (isEscape)
        {
            // The first Escape ends a search that has text in it, and only an Escape in an empty
            // field closes the browser.
            if (searchBox.getText().isNotEmpty())
                endSearch();
            else
                closeBrowser();
            return true;
        }
        // Returning here keeps typing out of the shortcuts below: Backspace in the search field
        // must remove a character, not delete a preset.
        return false;
    }

    if (isEscape)
    {
        closeBrowser();
        return true;
    }
    if (isKeyCodeIgnoringCase (key, 's'))
    {
        if (exactlyModifiers (key, juce::ModifierKeys::ctrlModifier))
        {
            beginSave (0);
            return true;
        }
        if (exactlyModifiers (key, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier))
        {
            beginSave (1);
            return true;
        }
    }
    // What gets deleted depends on folderClickedLast, so it is set from the list that had the key
    // just before deleteSelected runs. A key without an origin keeps the value from the last click
    // or move.
    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        if (origin == &folderList)
            folderClickedLast = true;
        else if (origin == &presetList)
            folderClickedLast = presetPaths.isEmpty(); // an empty folder's list deletes the folder
        deleteSelected();
        return true;
    }

    if (origin == &presetList)
    {
        if (key.isKeyCode (juce::KeyPress::upKey))
        {
            // Up on the first result, or in an empty result list, goes back to the search field.
            // In other cases false is returned and the list moves its own selection.
            if (viewMode == search && (presetList.getSelectedRow() == 0 || getNumRows() == 0))
            {
                giveFocusTo (&searchBox);
                return true;
            }
            return false;
        }
        if (isReturn)
        {
            loadPreset (presetList.getSelectedRow(), true);
            return true;
        }
        if (key.isKeyCode (juce::KeyPress::leftKey))
        {
            // The inverse of the row mapping in folderList.onKeySelection: favorites is row 0,
            // search row 1, and folder 3 is row 5.
            if (folderList.getSelectedRow() < 0)
                folderList.selectRow (viewMode == favorites ? 0 : viewMode == search ? 1 : currentFolder + 2);
            giveFocusTo (&folderList);
            folderClickedLast = true;
            presetList.deselectAllRows();
            return true;
        }
        return false;
    }

    if (origin == &folderList)
    {
        if (key.isKeyCode (juce::KeyPress::rightKey) || isReturn)
        {
            // Comes before the load because it selects the first row when there was no selection,
            // and the next line reads that row.
            focusPresetList (true);
            loadPreset (presetList.getSelectedRow(), false);
            return true;
        }
        return false;
    }

    return false;
}

//======================================================================================================
// Timer

void KVBankBrowser::timerCallback()
{
    if (savePanel.isVisible())
        updatePanelHelp();
    else
    {
        updateHoverHelp();
        panelMessageUntil = 0;
        if (savePanel.helpText.isNotEmpty())
            savePanel.helpText.clear();
    }

    // The timer is what ends a status message. Until it clears the text, the message also hides
    // the hover help and info line in stripText.
    if (statusUntil != 0 && browsertime::hasPassed (statusUntil, browsertime::now()))
    {
        statusUntil = 0;
        statusText.clear();
        repaint();
    }

    // Hover help and message expiry run on every tick, while the favorites check and the bank scan
    // below run on every sixth one, as they have to read more.
    if (++timerTicks % 6 != 0)
        return;

    if (viewMode == favorites)
    {
        if (savePanel.isVisible())
            return;
        const auto before = favouriteKeys;
        reloadFavouriteKeys();
        if (before != favouriteKeys)
        {
            const auto selected = presetList.getSelectedRow();
            // Row numbers shift when a favorite is added or removed, so the selection is
            // remembered by path and looked up again in the new list. If that preset is no longer
            // a favorite, no row is selected for it.
            const auto keptPath = juce::isPositiveAndBelow (selected, presetPaths.size())
                                      ? presetPaths[selected]
                                      : juce::String();
            showFavorites();
            presetList.updateContent();
            if (keptPath.isNotEmpty())
                for (int row = 0; row < presetPaths.size(); ++row)
                    if (platform::fileNamesEqual (presetPaths[row], keptPath))
                        presetList.selectRow (row, false, false);
            folderList.repaint();
        }
    }

    // No new pass is started while the save form is open. Otherwise a pass starts here unless one
    // is still running.
    if (!savePanel.isVisible())
        startScanIfIdle();
}

//======================================================================================================
// Status strip and hover help

void KVBankBrowser::showStatus (const juce::String& text)
{
    if (onStatusReported)
        onStatusReported (text);
    // A hidden browser has no strip to write on, so the text goes to onMessage and no deadline is
    // set.
    if (!isVisible())
    {
        if (onMessage)
            onMessage (text);
        return;
    }
    const auto now = browsertime::now();
    statusText = text;
    statusUntil = browsertime::after (now, statusMs);
    repaint();
    if (savePanel.isVisible())
    {
        // The form covers the strip, so the message is shown in its help line as well. It gets its
        // own deadline, which the timer clears once the form is closed.
        panelMessageUntil = browsertime::after (now, statusMs);
        if (savePanel.helpText != text)
        {
            savePanel.helpText = text;
            savePanel.repaint();
        }
    }
}

// The order is the priority: a running status message, then help for what is under the pointer,
// then the selected preset's info line, and last the general text. isOverClickableInfo relies on
// the same order.
juce::String KVBankBrowser::stripText() const
{
    if (statusUntil != 0 && statusText.isNotEmpty())
        return statusText;
    if (hoverText.isNotEmpty())
        return hoverText;
    if (infoLine.isNotEmpty())
        return infoLine;
    return searchStatusText();
}

// The general text for the current view. In a search, an empty result is reported as final only
// when no preset is left unread. With 120 of 900 unread, no matches gives "no match yet ... still
// reading 120 of 900 presets."
juce::String KVBankBrowser::searchStatusText() const
{
    if (viewMode != search && bankIndex != nullptr && bankIndex->unusableNames > 0)
        return platform::unusableNameMessage (bankIndex->unusableNames);
    if (viewMode != search)
        return "hover a preset to read what it does. Click loads; double-click loads and closes.";

    const auto q = quoted (searchBox.getText().trim());
    if (bankIndex == nullptr)
        return "still reading the bank - " + q + " will be answered as soon as the first pass finishes.";
    const auto unread = bankIndex->unreadCount;
    const auto total = (int)bankIndex->entries.size();
    const auto n = matchCount;
    if (n == 0 && unread > 0)
        return "no match yet for " + q + " - still reading " + juce::String (unread) + " of " +
               juce::String (total) + " presets.";
    if (n == 0)
        return "nothing matches " + q +
               ". Descriptions and tags are searched too; type #tag to search tags only." +
               (favoritesOnly ? " The star is lit, so only favorites were considered." : "");
    if (n <= searchRowLimit)
        return juce::String (n) + " match" + (n == 1 ? "" : "es") + " for " + q +
               " - the folder each one lives in is on the right." +
               (unread > 0 ? " Still reading " + juce::String (unread) + " presets." : juce::String());
    return "showing the first " + juce::String (searchRowLimit) + " of " + juce::String (n) +
           " matches - type another word.";
}

// Begins with a separator or spaces because callers put the preset's name in front. Tags bass and
// dark with no description give "  ·  bass, dark  (no description)".
juce::String KVBankBrowser::describePresetLine (const juce::StringArray& tags,
                                                const juce::String& description)
{
    juce::String line;
    if (!tags.isEmpty())
        line << middleDotSeparator << tags.joinIntoString (", ");
    if (description.isNotEmpty())
        line << middleDotSeparator << description;
    else
        line << "  (no description)";
    return line;
}

// Takes the text from the bank index while the file's modification time still matches. If not, it
// reads the file once and keeps the line with that time. The timer asks again on each tick while
// the pointer rests on a row, so without the cache the file would be reopened every time.
juce::String KVBankBrowser::presetHoverLine (const juce::String& path)
{
    const juce::File file (path);
    const auto mtime = (int64_t)platform::modificationTimeMs (file);
    if (bankIndex != nullptr)
        if (const auto* entry = bankIndex->find (path);
            entry != nullptr && entry->metadataRead && entry->modTime == mtime)
            return entry->readable ? describePresetLine (entry->tags, entry->description)
                                   : juce::String ("  (unreadable preset)");

    auto it = hoverCache.find (path);
    if (it == hoverCache.end() || it->second.first != mtime)
    {
        PresetRecord record;
        const auto line = readPresetRecord (file, record) ? describePresetLine (record.tags, record.note)
                                                          : juce::String ("  (unreadable preset)");
        // insert_or_assign also replaces a line kept for an older modification time, which a plain
        // insert would leave in place. Unreadable presets are remembered too, and tried again only
        // when their time changes.
        it = hoverCache.insert_or_assign (path, std::make_pair (mtime, line)).first;
    }
    return it->second.second;
}

juce::String KVBankBrowser::hoverTextAt (juce::Point<int> position)
{
    if (presetList.isVisible() && presetList.getBounds().contains (position))
    {
        const auto local = position - presetList.getPosition();
        const auto row = presetList.getRowContainingPosition (local.x, local.y);
        // The row can be -1 or beyond the last preset when the pointer is over an empty part of
        // the list; such positions fall through to the general help.
        if (juce::isPositiveAndBelow (row, presetPaths.size()))
        {
            const auto& path = presetPaths[row];
            return juce::File (path).getFileNameWithoutExtension() + presetHoverLine (path);
        }
    }

    // Only the help for controls depends on the tooltip setting. A preset's tags and description
    // are returned above and show even when tooltips are off.
    if (!tooltipsAllowed())
        return {};

    auto over = [position] (const juce::Component& c)
    { return c.isVisible() && c.getBounds().contains (position); };
    if (over (folderList))
        return "Click a folder to show its presets. Drag a preset onto a folder to move it. Right-click to "
               "add, "
               "rename, or delete.";
    if (over (presetList))
    {
        if (viewMode == favorites)
            return "Starred presets from across the bank. Click a preset's star to unstar it.";
        if (viewMode == search)
            return "Presets matching every word you typed. Click to load; double-click to load and close.";
        return "Click to load; double-click to load and close. Click the star to add a favorite. Right-click "
               "for "
               "more.";
    }
    if (over (newFolderButton))
        return "Creates a folder inside the selected folder.";
    if (over (saveButton))
        return "Overwrites the preset you loaded, in its own folder, keeping its name and description. "
               "Nothing "
               "loaded? Use SAVE AS.";
    if (over (saveAsButton))
        return "Names a new preset.";
    if (over (renameButton))
        return folderClickedLast
                   ? "Renames the FOLDER highlighted on the left, because that is what you clicked "
                     "last. The presets inside keep their own names untouched."
                   : "Renames the selected preset and re-edits its description. Click a folder on "
                     "the left first if you mean to rename the folder.";
    if (over (deleteButton))
        return folderClickedLast ? "Moves the selected folder and everything in it to the Trash."
                                 : "Moves the selected preset to the Trash.";
    if (over (closeButton))
        return "Closes the browser. Nothing is saved or discarded by closing.";
    if (over (searchBox))
        return "Search names, folders, descriptions, and tags. Start a word with # to search tags only.";
    if (over (tagsButton))
        return "Add or remove tags for this preset. Choose New tag... to create one.";
    if (over (starButton))
        return "While lit, search results are restricted to favorites. It stacks with the search box; "
               "nothing else "
               "does.";
    return {};
}

void KVBankBrowser::updateHoverHelp()
{
    const auto text = hoverTextAt (getMouseXYRelative());
    if (text != hoverText)
    {
        hoverText = text;
        repaint();
    }
}

// True only while the strip really shows the selected preset's info line: no panel open, no status
// message or hover text in front of it, and a valid row. A click on any other text must not start
// a rename.
bool KVBankBrowser::isOverClickableInfo (juce::Point<int> position) const
{
    const auto row = presetList.getSelectedRow();
    return statusStripBounds().contains (position) && !savePanel.isVisible() && !warningPanel.isVisible() &&
           (statusUntil == 0 || statusText.isEmpty()) && hoverText.isEmpty() &&
           juce::isPositiveAndBelow (row, presetPaths.size());
}

void KVBankBrowser::mouseMove (const juce::MouseEvent& e)
{
    // Moves over the child controls arrive here too, with positions relative to the child, so they
    // are converted to the browser's coordinates first.
    const auto position = e.getEventRelativeTo (this).position.toInt();
    setMouseCursor (isOverClickableInfo (position) ? juce::MouseCursor::PointingHandCursor
                                                   : juce::MouseCursor::NormalCursor);
}

void KVBankBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Only a press on the strip itself may rename; presses on the children (heard as their listener) never
    // do.
    infoPressArmed = e.eventComponent == this && isOverClickableInfo (e.getPosition());
}

void KVBankBrowser::mouseUp (const juce::MouseEvent& e)
{
    if (pendingLoadRow >= 0 && e.eventComponent != nullptr &&
        (e.eventComponent == &presetList || presetList.isParentOf (e.eventComponent)))
    {
        const auto row = pendingLoadRow;
        // Cleared before the checks, so a release that is refused, for example after a drag,
        // cannot leave a row behind for a later release to load.
        pendingLoadRow = -1;
        // A drag started from the row loads nothing, nor does a long press that opened the menu; the
        // second release of a double click leaves the load to the double click that follows it.
        if (isVisible() && !movedPastDragThreshold (e) && !presetListHold.openedMenuFor (e) &&
            e.getNumberOfClicks() < 2)
        {
            showInfoLine (row);
            loadPreset (row, false);
        }
    }

    const auto armed = infoPressArmed;
    infoPressArmed = false;
    // The strip is checked again on release because its text may have changed since the press, for
    // instance when a status message arrived in between.
    if (armed && e.eventComponent == this && !movedPastDragThreshold (e) &&
        isOverClickableInfo (e.getPosition()))
    {
        // The strip describes a preset, so the rename must apply to it even if a folder was the
        // last thing clicked.
        folderClickedLast = false;
        beginRename();
    }
}
