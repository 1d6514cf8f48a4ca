/*
 * Builds the plug-in window, sizes it in two layouts of one design (the control page alone, or
 * with the curve display's width beside it) and keeps it in step with the processor. A change of
 * panel or browser goes through applyLayout(), whose setBounds() calls lead to resized(), where
 * the children are placed inside pageArea(). Several timers look for restored state, hover help,
 * display changes and sizes the host did not grant. Window height and panel are kept in the
 * processor's stored extras, so they outlast the editor. Preset loads, restores and A/B switches
 * can replace the baseline behind the modified mark.
 */
#include "PluginEditor.h"

#include "display/DisplayMenus.h"
#include "editor/HelpRegistry.h"
#include "editor/MainMenu.h"
#include "editor/TooltipGate.h"
#include "presets/BankFolder.h"
#include "presets/GlobalSettings.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace
{
// Design units. Both layouts share the height 689, so the width-to-height ratio tells them apart;
// at a window height of 1378 the scale is 2 and the compact page is 744 pixels wide.
constexpr float compactWidth = 372.0f;
constexpr float wideWidth = 1092.0f;
constexpr float designHeight = 689.0f;
const juce::String extraTag{ "EXTRA" };

bool anyMouseButtonDown()
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

// The equality test is needed because isParentOf() is false for the component itself. Null on
// either side gives false, so callers may pass a browser or bar that does not exist yet.
bool isInside (const juce::Component* c, const juce::Component* container)
{
    return c != nullptr && container != nullptr && (c == container || container->isParentOf (c));
}
} // namespace

// Returns a reference to one shared function object, so assigning to it replaces the host test for
// all editors made afterwards.
std::function<bool (const juce::AudioProcessor&)>& PluginEditor::isAaxHost()
{
    static std::function<bool (const juce::AudioProcessor&)> test = [] (const juce::AudioProcessor& p) {
        return p.wrapperType == juce::AudioProcessor::wrapperType_AAX;
    };
    return test;
}

// Recurses through the whole tree, buttons nested in buttons included. Children added later are
// not reached, which is why the constructor calls this near its end.
void clearButtonFocus (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setWantsKeyboardFocus (false);
        clearButtonFocus (*child);
    }
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , controlPage (p)
    , aboutPage (p)
    , processorRef (p)
    , curveDisplay (p,
                    [&p] {
                        // The lock is held until the return value has been formed.
                        const juce::ScopedLock lock (p.irLock);
                        return p.irProcessor.getMagnitudes();
                    })
{
    {
        // Must be read before the layout stores a window width and before the version stamp is
        // written below; either of these makes the instance count as not fresh.
        const juce::ScopedLock lock (p.stateLock);
        freshInstance = ! p.parameterTree.state.hasProperty (ids::windowWidth)
                        && p.getStoredExtra (ids::windowWidth).isEmpty()
                        && p.getStoredExtra (ids::versionStamp).isEmpty();
    }
    fontLookAndFeel = getSharedFontLookAndFeel();

    hpfPositionButton.setName (ids::hpfPosition);
    analyserButton.setName (ids::analyserPanel);
    hpfPositionAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        p.parameterTree, ids::hpfPosition, hpfPositionButton);

    // Later steps win over earlier ones: the default preset, then the default height and panel,
    // then the last analyser state kept in the global settings. The panel is stored as 1 (closed)
    // or 2 (open), which leaves 0 to mean that nothing is stored.
    if (freshInstance)
    {
        if (isAaxHost() (p))
        {
            p.loadDefaultPresetOnce();
            controlPage.syncSteppedKnobs();
            controlPage.setMeterModeToggles (sessionInt (ids::meterMode) - 1);
        }
        if (const auto h = readDefaultWindowHeight(); h > 0)
            setSessionInt (ids::windowHeight, h);
        if (const auto s = readDefaultPanelSwitch (0); s >= 0)
            setSessionInt (ids::analyserPanel, s == 1 ? 2 : 1);
        if (const auto open = GlobalUiSettings::analyserOpen.load(); open >= 0)
            setSessionInt (ids::analyserPanel, open == 1 ? 2 : 1);
    }

    if (&juce::LookAndFeel::getDefaultLookAndFeel() != fontLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (fontLookAndFeel.get());
    // Cached typefaces may come from the former default look; clearing them makes the next lookups
    // go to the new one.
    juce::Typeface::clearTypefaceCache();
    stripFont = juce::Font (fontLookAndFeel->getMediumTypeface());
    stripFontHeight = messageStripFontHeight (p);
    messageStrip.setFontHeight (stripFontHeight);
    messageStrip.huntingActive = [this] { return controlPage.isHunting(); };
    messageStrip.aboutPageRequested = [this] { return aboutPage.showRequested != 0; };

    // Calls resized() while the browser and the preset bar are still null, hence the null checks
    // there. The children made below get their places from the second layout near the end.
    applyLayout (true);

    analyserButton.setClickingTogglesState (true);
    prepareButton (analyserButton, analyserButtonLook);
    addAndMakeVisible (curveDisplay);
    // The opener is installed once and shared by all editors, so it captures none of them and
    // finds its editor from the anchor. False tells the caller that the anchor is in no editor.
    if (! editorMenuOpener())
        editorMenuOpener() = [] (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                                 std::function<void (int)> onChoice) {
            auto* editor = anchor.findParentComponentOfClass<PluginEditor>();
            if (editor == nullptr)
                return false;
            editor->showInlineMenuPages (anchor, point, std::move (pages), std::move (onChoice));
            return true;
        };
    curveDisplay.setSampleRate ((float) p.editorSampleRate.load());
    // Timer ids: 0 state sync (100 ms), 6 hover help and pending resizes (30 ms), 8 repaints after
    // a panel change, 12 display check (500 ms), 13 strip fade (10 ms, while a fade runs).
    startTimer (6, 30);

    // The momentary buttons toggle on with the click, so their on frame shows; the look turns them off
    // again 300 ms after the release, without a notification.
    menuButton.setClickingTogglesState (true);
    prepareButton (menuButton, menuButtonLook);
    abButton.setName ("kAB");
    abButton.setClickingTogglesState (false);
    prepareButton (abButton, abButtonLook);
    abCopyButton.setName ("kABCopy");
    abCopyButton.setClickingTogglesState (true);
    prepareButton (abCopyButton, abCopyButtonLook);
    showCompareSlot (p.compareSlots.current);
    hpfPositionButton.setClickingTogglesState (true);
    hpfPositionButton.setLookAndFeel (&hpfPositionButtonLook);
    addAndMakeVisible (hpfPositionButton);

    tooltipGate() = [] { return GlobalUiSettings::tooltipsOn.load() != 0; };

    // Made before the bar, which is handed a raw pointer to it; the destructor therefore releases
    // the bar first.
    browser = std::make_unique<KVBankBrowser> (p);
    addChildComponent (*browser);
    bankBar = std::make_unique<KVBankBar> (p, browser.get());
    addAndMakeVisible (*bankBar);
    // The bar and the top row keep working while the browser is open.
    browser->outsideCatcher.clickThrough = { bankBar.get(), &abButton, &abCopyButton, &menuButton };

    {
        juce::String name;
        {
            // The compare slot's name goes first, because the destructor of an earlier editor put
            // the shown name there; the loaded preset's name is the fallback.
            const juce::ScopedLock lock (p.stateLock);
            name = p.compareSlots.names[(size_t) CompareSlots::clampIndex (p.compareSlots.current)];
        }
        if (name.isEmpty())
            name = p.getLoadedPresetName();
        if (name.isNotEmpty())
        {
            bankBar->setPresetName (name);
            browser->loadedPresetName = name;
        }
    }

    bankBar->onToggleBrowser = [this] {
        if (browser == nullptr)
            return;
        browser->setOpen (! browser->isVisible());
        // Changes the width at once instead of at the next 100 ms tick, which picks up the
        // closings that do not come through here.
        updateBrowserWide();
    };
    bankBar->onStepPreset = [this] (int delta) {
        if (browser != nullptr)
            browser->stepLoadedPreset (delta);
    };
    browser->onPresetLoaded = [this] (const juce::String& name) { presetLoaded (name); };
    browser->onLoadedPresetRenamed = [this] (const juce::String& name) {
        if (bankBar != nullptr)
            bankBar->setPresetName (name);
        if (browser != nullptr)
            browser->loadedPresetName = name;
    };
    bankBar->onGoBack = [this] { showToast ("The undo of a load is not offered.", 4000); };
    bankBar->onMessage = [this] (const juce::String& text) { showToast (text, 4000); };
    browser->onMessage = [this] (const juce::String& text) { showToast (text, 4000); };
    browser->fitsMessageStrip = [this] (const juce::String& text) {
        return messageStrip.fitsText (text, (float) getHeight());
    };

    addChildComponent (aboutPage);
    aboutPage.onMessage = [this] (const juce::String& text) { showToast (text, 4000); };
    // Added after the browser, the bar and the about page, so the strip lies in front of them.
    addAndMakeVisible (messageStrip);
    startTimer (0, 100);
    startTimer (12, 500);

    // From here on the instance no longer counts as fresh, so reopening the editor does not apply
    // the defaults again.
    p.setStoredExtra (juce::String ("3.1.5"), ids::versionStamp, extraTag);

    // With true, presses on nested children reach mouseDown() too. A press on the editor itself
    // then arrives twice, once directly and once through this listener, and mouseDown() has to
    // allow for that.
    addMouseListener (this, true);
    repaintStrip();

    juce::String pending;
    {
        // Swapped out under the lock, so the message is shown once and the toast is started
        // without holding the lock.
        const juce::ScopedLock lock (p.stateLock);
        std::swap (pending, p.pendingMessage);
    }
    if (pending.isNotEmpty())
        showToast (pending, 8000);

    clearButtonFocus (*this);
    storeHeightAndRelayout();

    stateGeneration = p.stateRestoreCount.load();
    // Three sources in order: the processor's own baseline, the current slot's values, then the
    // live parameter values. With the last one the mark starts out as unmodified.
    baselineValues = p.copyPresetBaseline();
    if (baselineValues.empty())
    {
        const auto& slotValues = p.compareSlots.slotValues (p.compareSlots.current);
        if (! slotValues.empty())
            baselineValues = slotValues;
        else
            captureBaseline();
    }
    updateModifiedMark();
}

PluginEditor::~PluginEditor()
{
    removeMouseListener (this);
    if (bankBar != nullptr)
    {
        // Keeps the shown name for the next editor, whose constructor reads it from the slot.
        const auto index = (size_t) CompareSlots::clampIndex (processorRef.compareSlots.current);
        processorRef.compareSlots.names[index] = bankBar->presetName;
    }
    setSessionInt (ids::analyserPanel, analyserButton.getToggleState() ? 2 : 1);
    for (auto id : { 0, 6, 8, 12, 13 })
        stopTimer (id);
    hpfPositionAttachment.reset();
    // The looks are members of this editor, so the buttons have to let go of them before either
    // side is destroyed.
    for (auto* b : std::initializer_list<juce::Button*>{ &menuButton, &abButton, &abCopyButton, &hpfPositionButton,
                                                         &analyserButton })
        b->setLookAndFeel (nullptr);
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (nullptr);
    inlineMenu.close();
    bankBar.reset();
    browser.reset();
    // A use count of 1 means that this editor holds the shared look alone and will delete it, so
    // the global default must not keep pointing to it. With a second editor open the count is
    // higher and the default stays.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == fontLookAndFeel.get() && fontLookAndFeel.use_count() == 1)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Text that is not a number reads as 0, so callers must treat 0 as nothing stored.
int PluginEditor::sessionInt (const juce::String& id) const
{
    return processorRef.getStoredExtraValue (id, extraTag).toString().getIntValue();
}

void PluginEditor::setSessionInt (const juce::String& id, int value)
{
    processorRef.setStoredExtra (value, id, extraTag);
}

void PluginEditor::prepareButton (juce::Button& button, juce::LookAndFeel& look)
{
    button.setLookAndFeel (&look);
    button.addListener (this);
    addAndMakeVisible (button);
}

// Works because a control's component name is its parameter id; -1 tells the host that no
// parameter belongs to the component.
int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    if (auto* parameter = processorRef.parameterTree.getParameter (component.getName()))
        return parameter->getParameterIndex();
    return -1;
}

//======================================================================================================
// Layout and window size

juce::Rectangle<int> PluginEditor::displayAreaForEditor() const
{
    if (displayAreaOverride)
        return displayAreaOverride();

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return { 0, 0, 1920, 1080 };

    const juce::Displays::Display* chosen = nullptr;
    if (isShowing() && getWidth() > 0 && getHeight() > 0)
    {
        const auto screen = getScreenBounds();
        // Starts at -1 so that an overlap of 0 still selects a display. A window with 300 of its
        // 372 columns on the first screen and 72 on the second belongs to the first. The mouse
        // position decides just when the editor is not showing.
        int best = -1;
        for (const auto& d : displays.displays)
        {
            const auto overlap = d.userArea.getIntersection (screen);
            const auto area = overlap.getWidth() * overlap.getHeight();
            if (area > best)
            {
                best = area;
                chosen = &d;
            }
        }
    }
    if (chosen == nullptr)
        chosen = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (chosen == nullptr)
        chosen = displays.getPrimaryDisplay();
    if (chosen == nullptr)
        chosen = &displays.displays.getReference (0);
    return chosen->userArea;
}

// Limits the window to 90 percent of the display's user area, so 1920 x 1080 gives at most 1728 x
// 972. The smallest size is half the compact design, rounded down.
void PluginEditor::applySizeLimits()
{
    setResizable (true, true);
    const auto area = displayAreaForEditor();
    displayArea = area;
    const auto maxW = std::max (0, (int) (0.9 * area.getWidth()));
    const auto maxH = std::max (0, (int) (0.9 * area.getHeight()));
    // Capped by the maximum, since on a very small display the minimum would otherwise exceed it.
    const auto minW = std::max (0, std::min (186, maxW));
    const auto minH = std::max (0, std::min (344, maxH));
    setResizeLimits (minW, minH, maxW, maxH);
    // Reached first from the constructor's first layout, which puts the control page behind the
    // controls added after it; for a child already added, the order stays as it is.
    addAndMakeVisible (controlPage);
}

// The height to remember for the window without the browser's extra width. Widening for the
// browser can force a lower window, so the compact height is kept aside and returned as long as
// the window still has the height noted in compactHeightMark. A different height means the window
// was resized meanwhile, and then the height on screen counts.
int PluginEditor::ownHeight() const
{
    if (browserWide && compactHeight >= 1 && (compactHeightMark == 0 || compactHeightMark == getHeight()))
        return compactHeight;
    return pageArea().getHeight();
}

juce::Rectangle<int> PluginEditor::pageArea() const
{
    // What the host shows: the window, or less where the host's frame around it is smaller (an LV2
    // host that restores its frame makes the wrapper size the editor by its aspect ratio, past the frame).
    auto shown = getLocalBounds();
    if (auto* parent = getParentComponent())
        shown = shown.getIntersection (getLocalArea (parent, parent->getLocalBounds()));
    const auto w = shown.getWidth(), h = shown.getHeight();
    const auto d = processorRef.editorDesignWidth;
    if (w < 1 || h < 1 || d <= 0.0f)
        return {};
    // The smaller scale wins, so the whole design fits and the rest becomes a margin. A compact
    // window of 1000 x 689 has scale 1 and a 372 x 689 page starting at x = 314.
    const auto scale = std::min ((float) w / d, (float) h / designHeight);
    const auto pw = std::min (w, juce::roundToInt (d * scale));
    const auto ph = std::min (h, juce::roundToInt (designHeight * scale));
    return { shown.getX() + (w - pw) / 2, shown.getY() + (h - ph) / 2, pw, ph };
}

// The visible part can change while the editor's own bounds stay the same, in which case nothing
// else would call resized().
void PluginEditor::parentSizeChanged()
{
    if (pageArea() != laidOutPage)
        resized();
}

// The width is computed from the height and the analyser button, not taken from the window, so a
// window widened just for the browser is stored as compact: height 1378 with the panel closed
// stores 744.
void PluginEditor::writeWindowExtras (int height)
{
    const auto own = analyserButton.getToggleState() ? wideWidth : compactWidth;
    setSessionInt (ids::windowWidth, juce::roundToInt ((float) height * own / designHeight));
    setSessionInt (ids::windowHeight, height);
}

// Works out panel, browser width, design width and height in that order, as each step uses the
// ones before it, then stores the size and sets the bounds. Calling it again with the same inputs
// gives the same size.
void PluginEditor::applyPanelAndSize (bool useStoredRatio)
{
    auto panel = sessionInt (ids::analyserPanel) - 1;
    if (panel != 0 && panel != 1)
        panel = analyserButton.getToggleState() ? 1 : 0;

    // A stored size overrides the stored panel: the nearer of the two design ratios, about 0.54
    // and 1.58, decides. 744 x 1378 is 0.54 and closes the panel; 1541 x 972 is 1.59 and opens it.
    if (useStoredRatio)
    {
        const auto w0 = processorRef.getStoredExtraValue (ids::windowWidth, extraTag).toString().getDoubleValue();
        const auto h0 = processorRef.getStoredExtraValue (ids::windowHeight, extraTag).toString().getDoubleValue();
        if (w0 > 1.0 && h0 > 1.0)
        {
            const auto ratio = (float) (w0 / h0);
            const auto compactRatio = compactWidth / designHeight, wideRatio = wideWidth / designHeight;
            panel = std::abs (ratio - compactRatio) > std::abs (ratio - wideRatio) ? 1 : 0;
        }
    }

    setSessionInt (ids::analyserPanel, panel + 1);
    analyserButton.setToggleState (panel == 1, juce::dontSendNotification);

    // The open panel already gives the browser its width, so this is true just while the panel is
    // closed. A browser hidden by the about page counts as open, which keeps the window from
    // changing size behind the page.
    const auto wide = browser != nullptr && (browser->isVisible() || browserHiddenByPage)
                      && ! analyserButton.getToggleState();
    if (wide != browserWide)
    {
        if (wide)
        {
            // Remembered here, before the height is limited for the wider layout below.
            const auto stored = sessionInt (ids::windowHeight);
            compactHeight = stored > 1 ? stored : getHeight();
        }
        else
            compactHeight = 0;
        compactHeightMark = 0;
        browserWide = wide;
    }

    // While the window is wide for the browser alone, the display is visible but neither it nor
    // its children take clicks.
    curveDisplay.setInterceptsMouseClicks (! browserWide, ! browserWide);

    const auto live = analyserButton.getToggleState() || browserWide;
    if (live != curveDisplay.isActive())
        curveDisplay.setActive (live);

    processorRef.editorDesignWidth = (browserWide || analyserButton.getToggleState()) ? wideWidth : compactWidth;

    const auto stored = sessionInt (ids::windowHeight);
    const auto h = stored > 1 ? stored : (int) designHeight;

    const auto area = displayAreaForEditor();
    const auto aspect = processorRef.editorDesignWidth / designHeight;
    // Both sides must stay within 90 percent of the display. On 1920 x 1080 the wide layout may be
    // 1090 high by its width and 972 by its height, so 972 holds and the width becomes 1541.
    const auto maxH = (int) std::min ((float) area.getWidth() * 0.9f / aspect, (float) area.getHeight() * 0.9f);
    // The lower limit is itself capped by maxH, as jlimit() needs its lower bound not to exceed
    // the upper one.
    const auto height = juce::jlimit (std::min (344, maxH), maxH, h);
    const auto width = juce::roundToInt ((float) height * aspect);

    // Stores the compact height while the browser widens the window, so a height lowered to fit
    // the display is not carried back into the compact layout.
    const auto g = (browserWide && compactHeight >= 1) ? compactHeight : height;
    writeWindowExtras (g);

    // Goes before setBounds(), because resized() checks sizes against this constrainer and would
    // otherwise apply the former ratio.
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (aspect);

    // Also set before setBounds(): resized() compares the bounds it finds with this request to see
    // whether the host granted it.
    requestedBounds = { 0, 0, width, height };
    setBounds (getX(), getY(), width, height);
    repaint();
}

// Applies the layout twice with a size one pixel larger in between, so the bounds change and
// resized() runs even when the wanted size equals the present one.
void PluginEditor::applyLayout (bool useStoredRatio)
{
    const auto oldDesignWidth = processorRef.editorDesignWidth;
    // The size before the change, by which resized() recognises a host that puts the old size
    // back. It is empty on the first layout, and that turns the check off.
    resizeTarget = getWidth() < 1 ? juce::Rectangle<int>() : juce::Rectangle<int> (0, 0, getWidth(), getHeight());
    resizeRetries = 0;
    resizeInProgress = true;

    applyPanelAndSize (useStoredRatio);
    // The one-pixel step below makes resized() store its own size, 690 for 689, say. These two
    // values are put back afterwards, so the second pass reads the intended height.
    const auto keptWidth = processorRef.getStoredExtraValue (ids::windowWidth, extraTag);
    const auto keptHeight = processorRef.getStoredExtraValue (ids::windowHeight, extraTag);
    applySizeLimits();
    requestedBounds = { 0, 0, getWidth() + 1, getHeight() + 1 };
    setBounds (getX(), getY(), getWidth() + 1, getHeight() + 1);
    processorRef.setStoredExtra (keptWidth, ids::windowWidth, extraTag);
    processorRef.setStoredExtra (keptHeight, ids::windowHeight, extraTag);
    applyPanelAndSize (false);
    resizeInProgress = false;

    // Concerns a change from wide to compact. If the size reached is not the one requested, timer
    // 6 asks for it again; if it is, there is nothing left to watch for.
    if (oldDesignWidth > processorRef.editorDesignWidth)
    {
        if (requestedBounds != juce::Rectangle<int> (0, 0, getWidth(), getHeight()))
            resizePending = true;
        else
            resizeTarget = {};
    }
}

void PluginEditor::storeHeightAndRelayout()
{
    // The window was resized while it was wide, so the remembered compact height no longer applies
    // and ownHeight() falls back to the page on screen.
    if (browserWide && compactHeightMark > 0 && compactHeightMark != getHeight())
        compactHeight = 0;
    setSessionInt (ids::windowHeight, ownHeight());
    applyLayout (false);
    // Noted after the layout, so that a later resize can be told from the height chosen here.
    if (browserWide)
        compactHeightMark = getHeight();
    repaint();
}

// Brings the width in line with the browser after it opened, closed or was hidden. To widen,
// browserWide is left for applyPanelAndSize() to change, since it records the compact height at
// that moment.
void PluginEditor::updateBrowserWide()
{
    const auto wide = browser != nullptr && (browser->isVisible() || browserHiddenByPage)
                      && ! analyserButton.getToggleState();
    if (wide == browserWide)
        return;
    if (wide)
    {
        storeHeightAndRelayout();
        return;
    }
    // Read before browserWide and the compact height are cleared, as ownHeight() depends on both.
    const auto h = ownHeight();
    browserWide = false;
    compactHeight = compactHeightMark = 0;
    setSessionInt (ids::windowHeight, h);
    applyLayout (false);
    repaint();
}

// Takes coordinates in half design units, measured from the page's corner. On a 372 x 689 page, x
// = 684 and width 46 become 342 and 23; on a page twice that size they stay as given. Fractions
// are cut off.
void PluginEditor::placeComponent (juce::Component& c, float x, float y, float w, float h)
{
    const auto page = pageArea();
    const auto sx = 0.5f * (float) page.getWidth() / processorRef.editorDesignWidth;
    const auto sy = 0.5f * (float) page.getHeight() / designHeight;
    c.setBounds (page.getX() + (int) (x * sx), page.getY() + (int) (y * sy), (int) (w * sx), (int) (h * sy));
}

void PluginEditor::placeButton (juce::Button& b, float x, float y, float w, float h)
{
    placeComponent (b, x, y, w, h);
    // The face takes its size from the button's new bounds, so this follows the placement; looks
    // of another type are skipped.
    if (auto* look = dynamic_cast<LAFs::ButtonLAF*> (&b.getLookAndFeel()))
        look->setFaceLayout ((float) b.getWidth(), (float) b.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

// First decides whether the host granted the requested size, then places every child from the page
// area. The early return leaves all children where they were until the retry.
void PluginEditor::resized()
{
    if (resizeTarget.getWidth() > 0 && resizeTarget.getHeight() > 0
        && getLocalBounds() != requestedBounds.withZeroOrigin())
    {
        // The former size, adjusted by the constrainer to the present limits and ratio, is what a
        // host that refuses the change would be expected to give back.
        auto r = resizeTarget;
        if (auto* constrainer = getConstrainer())
        {
            const auto stretchBottom = resizeTarget.getHeight() != requestedBounds.getHeight();
            const auto stretchRight = resizeTarget.getWidth() != requestedBounds.getWidth();
            constrainer->checkBounds (r, requestedBounds, {}, false, false, stretchBottom, stretchRight);
        }
        // Within 4 pixels of the former size counts as put back, and timer 6 repeats the request,
        // at most 20 times per layout change so that a host that insists cannot keep it going. Any
        // other size is accepted and laid out.
        if (std::abs (getWidth() - r.getWidth()) <= 4 && std::abs (getHeight() - r.getHeight()) <= 4
            && resizeRetries < 20)
        {
            ++resizeRetries;
            resizePending = true;
            return;
        }
        // During applyLayout() the target must last for the setBounds() calls still to come.
        if (! resizeInProgress)
            resizeTarget = {};
    }

    processorRef.editorDesignWidth
        = (browserWide || analyserButton.getToggleState()) ? wideWidth : compactWidth;
    const auto page = pageArea();
    scaleFactor = (float) page.getHeight() / designHeight;

    // An open menu is drawn in design units under a transform, so the menu and its backdrop both
    // need the new scale.
    if (inlineMenu.isVisible())
    {
        const auto t = juce::AffineTransform::scale (scaleFactor);
        inlineMenu.setTransform (t);
        inlineMenu.getBackdrop().setTransform (t);
    }

    {
        const juce::ScopedLock lock (processorRef.stateLock);
        // The state holds the page's width on screen, while the extra written next holds the width
        // that belongs to the panel; the two differ while the browser widens the window.
        processorRef.parameterTree.state.setProperty (ids::windowWidth, page.getWidth(), nullptr);
    }
    writeWindowExtras (ownHeight());

    const auto w = page.getWidth(), h = page.getHeight();
    // The control page keeps its 372 design units in both layouts: all of a compact page, 372 of
    // 1092 in a wide one.
    controlPage.setBounds (page.getX(), page.getY(),
                           (int) ((float) w * compactWidth / processorRef.editorDesignWidth), h);
    if (w > h)
        aboutPage.setBounds (page.getX() + w / 4, page.getY() + h / 4, w / 2, h / 2);
    else
        aboutPage.setBounds (page.getX(), page.getY() + h / 4, w, h / 2);
    placeButton (menuButton, 684, 7, 46, 38);
    placeButton (abCopyButton, 609, 7, 56, 38);
    placeButton (abButton, 524, 7, 80, 38);
    placeButton (hpfPositionButton, 168, 791, 56, 84);
    placeButton (analyserButton, 692, 607, 26, 82);
    // 744 half units are 372 design units, the right edge of the compact page, so in the compact
    // layout the display starts outside the page.
    placeComponent (curveDisplay, 744, 0, 1440, 1378);
    // In the compact layout the display lies right of the page; a margin there must not show it.
    if (! page.contains (curveDisplay.getBounds()))
        curveDisplay.setTopLeftPosition (std::max (getWidth(), page.getRight()), curveDisplay.getY());
    if (bankBar != nullptr)
        placeComponent (*bankBar, 110, 7, 406, 38);
    if (browser != nullptr)
        placeComponent (*browser, 110, 47, 1440, 736);
    messageStrip.layoutInWindow (w, h, processorRef.editorDesignWidth);
    // The strip lays itself out as if the page began at 0, 0; this adds the margin.
    messageStrip.setTopLeftPosition (messageStrip.getPosition() + page.getPosition());
    stripBounds = MessageStrip::stripRectangle ((float) w, (float) h, processorRef.editorDesignWidth)
                  + page.getPosition().toFloat();
    // The resize grip keeps clear of the strip's box (the corner is made anew whenever the limits change).
    resizeCornerLook.setClearArea (stripBounds, { getWidth(), getHeight() });
    if (resizableCorner != nullptr && &resizableCorner->getLookAndFeel() != &resizeCornerLook)
        resizableCorner->setLookAndFeel (&resizeCornerLook);
    // Set at the very end, so after an early return parentSizeChanged() still sees a page that has
    // not been laid out.
    laidOutPage = page;
}

// A press begun before the window appeared must not act on a control that comes up under the
// mouse; hits are refused until timer 6 sees the button released.
bool PluginEditor::hitTest (int x, int y)
{
    return ! pressBeforeWindow && juce::AudioProcessorEditor::hitTest (x, y);
}

void PluginEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    watchPeer();
}

void PluginEditor::watchPeer()
{
    auto* peer = getPeer();
    const auto id = peer != nullptr ? peer->getUniqueID() : 0u;
    // The hierarchy can change without a new native window; the button is looked at once per
    // window, and id 0 stands for none.
    if (id == watchedPeerId)
        return;
    watchedPeerId = id;
    // Asked of the display server: the toolkit's own button state knows nothing of a press made in the
    // host's window.
    pressBeforeWindow = peer != nullptr && juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown();
}

// A window moved to another display needs the limits of that display. Timer 12 makes the same
// check, since an editor inside a host's window keeps its relative position when that window is
// dragged.
void PluginEditor::moved()
{
    if (displayAreaForEditor() != displayArea)
        applySizeLimits();
}

//======================================================================================================
// Timers, state sync and hover help

void PluginEditor::timerCallback (int timerID)
{
    switch (timerID)
    {
        case 0:
        {
            // Before the modified mark, so the mark is worked out against the baseline of the
            // restored state.
            if (processorRef.stateRestoreCount.load() != stateGeneration)
                syncAfterRestore();
            updateModifiedMark();
            // Waits for the release, so the window does not change width in the middle of a drag.
            if (! anyMouseButtonDown())
                updateBrowserWide();
            messageStrip.toastEndTick();
            if (aboutPage.applyRequest ([this] (bool show) { showControls (show); }))
                repaint();
            break;
        }
        case 6:
        {
            if (pressBeforeWindow && ! juce::ComponentPeer::getCurrentModifiersRealtime().isAnyMouseButtonDown())
                pressBeforeWindow = false;
            if (resizePending)
            {
                // Cleared before setBounds(), because resized() may set it again when the host
                // refuses once more.
                resizePending = false;
                setBounds (getX(), getY(), requestedBounds.getWidth(), requestedBounds.getHeight());
            }
            const auto rate = processorRef.editorSampleRate.load();
            // Compared in whole hertz, so a fraction lost in the conversion to float does not set
            // the rate again on each tick.
            if ((int) curveDisplay.sampleRate != (int) rate)
                curveDisplay.setSampleRate ((float) rate);

            const auto mouse = getMouseXYRelative();
            auto* under = contains (mouse) ? getComponentAt (mouse) : nullptr;
            // The catcher lies over the controls outside the browser; the help should be that of
            // the control behind it.
            if (browser != nullptr && under == &browser->outsideCatcher)
                under = browser->outsideCatcher.componentBehind (mouse);
            updateHoverText (anyMouseButtonDown() ? juce::String() : hoverKeyFor (under));
            // While a button is held the help belongs to the control where the press began, even
            // when the mouse has left it.
            if (anyMouseButtonDown())
                updateHoverText (pressedKey);
            messageStrip.setHoverText (hoverText, hoverTextRefreshed);
            messageStrip.updateStrip();
            // Not restarted while running, as a restart every 30 ms would upset its 10 ms steps.
            if (messageStrip.isFadeRunning() && ! isTimerRunning (13))
                startTimer (13, 10);
            break;
        }
        case 8:
        {
            repaint();
            // Read before the timer stops. The interval doubles as the counter: it grows from 100
            // to 126 ms, which makes 27 repaints in about three seconds, and then the timer stays
            // off.
            const auto interval = getTimerInterval (8);
            stopTimer (8);
            if (interval <= 125)
                startTimer (8, interval + 1);
            break;
        }
        case 12:
            if (displayAreaForEditor() != displayArea)
                applySizeLimits();
            break;
        case 13:
            messageStrip.fadeTick();
            if (! messageStrip.isFadeRunning())
                stopTimer (13);
            break;
        default:
            break;
    }
}

void PluginEditor::syncAfterRestore()
{
    auto& p = processorRef;
    // Read first, so a restore that arrives during this method differs from the recorded count and
    // is handled on the next tick.
    stateGeneration = p.stateRestoreCount.load();
    baselineValues = p.copyPresetBaseline();
    if (baselineValues.empty())
        baselineValues = p.compareSlots.slotValues (p.compareSlots.current);

    auto name = p.getLoadedPresetName();
    if (name.isEmpty())
        name = "INIT";
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    if (browser != nullptr)
    {
        browser->loadedPresetName = name;
        browser->closeSavePanel();
    }

    showCompareSlot (p.compareSlots.current);
    controlPage.syncSteppedKnobs();
    // Quietly: a restore must not store the extra again nor toggle the refresh parameter, which the
    // host would take as a change to the restored session.
    controlPage.setMeterModeTogglesQuietly (sessionInt (ids::meterMode) - 1);

    // The window keeps its present panel and height; the restored extras are overwritten to match
    // what is on screen.
    setSessionInt (ids::analyserPanel, analyserButton.getToggleState() ? 2 : 1);
    writeWindowExtras (ownHeight());
    const juce::ScopedLock lock (p.stateLock);
    p.parameterTree.state.setProperty (ids::windowWidth, pageArea().getWidth(), nullptr);
}

// Parts of the bar, the browser and the menu share one key per container, so these tests come
// before the component's own name, which for a control is its parameter id.
juce::String PluginEditor::hoverKeyFor (juce::Component* component) const
{
    if (component == nullptr)
        return {};
    if (isInside (component, bankBar.get()))
        return "kPreset";
    if (isInside (component, browser.get()))
        return "kPresetBrowser";
    if (isInside (component, &inlineMenu) || component == &const_cast<InlineMenu&> (inlineMenu).getBackdrop())
        return "kMenu";
    return component->getName();
}

void PluginEditor::updateHoverText (juce::String key)
{
    if (key == "kPlot")
    {
        // A dragged band goes before a hovered one, and that before the band of an open card.
        // Elements outside 0..7 have no help. A drag that works on gain shows the gain's help,
        // except for elements 4 and 5; all else shows the frequency's.
        const auto& view = curveDisplay;
        const auto element = view.draggedBand >= 0 ? view.draggedBand
                                                   : (view.hoveredBand >= 0 ? view.hoveredBand
                                                                            : (view.card.isVisible() ? view.cardBand : -1));
        if (element < 0 || element > 7)
            key = {};
        else if (view.draggedBand >= 0 && element != 4 && element != 5 && view.dragWorksOnGain())
            key = view.gainIds[(size_t) element];
        else
            key = view.frequencyIds[(size_t) element];
    }
    // The stepped knobs stand for the same parameter as the plain frequency knobs, so they borrow
    // its help.
    for (int band = 0; band < 4; ++band)
        if (key == ids::bands[(size_t) band].stepFreqKnob)
            key = ids::bands[(size_t) band].freq;

    juce::String text;
    if (key.isNotEmpty())
        text = hoverTextFor (key);

    // Compared before hoverKey and hoverText are overwritten: the same control with a new text,
    // such as a knob whose value moved, lets the strip change its text without a fade.
    hoverTextRefreshed = key.isNotEmpty() && key == hoverKey && text != hoverText;
    hoverKey = key;
    if (text != hoverText)
    {
        hoverText = text;
        repaintStrip();
    }
}

// Fixed texts go first. For a parameter the values are read anew on each call, so the text follows
// a knob as it turns.
juce::String PluginEditor::hoverTextFor (const juce::String& key) const
{
    if (auto fixed = tooltipForComponentKey (key); fixed.isNotEmpty())
        return fixed;
    if (const auto ordinal = helpIndexForParameter (key); ordinal >= 0)
    {
        ParameterSnapshot snapshot;
        snapshotParameterValues (processorRef, snapshot);
        return joinTooltip (hintTextFor (snapshot, ordinal));
    }
    return {};
}

// Records the live values in the parameters' own units, the form updateModifiedMark() compares.
// Parameters without an id are left out.
void PluginEditor::captureBaseline()
{
    baselineValues.clear();
    for (auto* parameter : processorRef.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || withId->paramID.isEmpty())
            continue;
        if (auto* ranged = processorRef.parameterTree.getParameter (withId->paramID))
            baselineValues[withId->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    }
    if (! baselineValues.empty())
        processorRef.storeBaselineIfCurrent (baselineValues, stateGeneration);
}

void PluginEditor::updateModifiedMark()
{
    processorRef.storeBaselineIfCurrent (baselineValues, stateGeneration);
    if (bankBar == nullptr || baselineValues.empty())
        return;
    bool modified = false;
    for (const auto& [id, stored] : baselineValues)
    {
        // These two do not count as edits of the preset.
        if (id == ids::bypass || id == ids::infoDump)
            continue;
        auto* parameter = processorRef.parameterTree.getParameter (id);
        if (parameter == nullptr)
            continue;
        const auto current = parameter->convertFrom0to1 (parameter->getValue());
        // An exact comparison without tolerance, written so that a value that is not a number also
        // counts as modified.
        if (! (current == stored))
        {
            modified = true;
            break;
        }
    }
    if (modified != bankBar->modified)
        bankBar->setModified (modified);
}

void PluginEditor::toggleTooltips()
{
    const auto on = GlobalUiSettings::tooltipsOn.load() != 0 ? 0 : 1;
    GlobalUiSettings::tooltipsOn.store (on);
    writeGlobalIntSetting ("tooltip_on", on);
    repaintStrip();
}

void PluginEditor::closeBrowserFromOutside()
{
    browser->setOpen (false);
    // Keeps the same press from switching the tooltips as well, should it arrive a second time
    // with the browser already closed.
    lastCloseClickMs = juce::Time::getMillisecondCounter();
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;
    if (pressed != nullptr)
        pressedKey = pressed->getName();

    // Taken before anything is closed, so a press that closes the page or the browser is not also
    // treated as a press on a bare window.
    const auto aboutRequested = aboutPage.showRequested != 0;
    const auto browserShown = browser != nullptr && browser->isVisible();

    if (aboutRequested && ! aboutPage.linkButton.isMouseOver (true))
    {
        aboutPage.requestClose();
        lastCloseClickMs = juce::Time::getMillisecondCounter();
    }

    // A press closes the browser unless a panel in it is open, or the press is in the browser, on
    // a control that works beside it, in the menu or on the resize corner.
    if (browserShown && ! browser->savePanel.isVisible() && ! browser->warningPanel.isVisible()
        && ! isInside (pressed, browser.get()) && ! browser->outsideCatcher.letsClickThrough (pressed)
        && ! isInside (pressed, &inlineMenu) && pressed != &inlineMenu.getBackdrop()
        && dynamic_cast<juce::ResizableCornerComponent*> (pressed) == nullptr)
        closeBrowserFromOutside();

    const auto now = juce::Time::getMillisecondCounter();
    const auto mods = e.mods;
    // A left press on the bare strip switches the tooltips, provided that no page, browser or menu
    // is up and at least 61 ms have passed since the last press that closed or switched something.
    if (mods.isLeftButtonDown() && ! mods.isRightButtonDown() && (pressed == this || pressed == &controlPage)
        && ! aboutRequested && ! browserShown && ! inlineMenu.isVisible() && now - lastCloseClickMs > 60
        && stripBounds.contains (e.getEventRelativeTo (this).position))
    {
        // Makes the second delivery of the same press fail the time test; without it the tooltips
        // would switch on and off again at once.
        lastCloseClickMs = now;
        toggleTooltips();
    }
}

//======================================================================================================
// Buttons, menus, toasts and painting

void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button == &menuButton)
    {
        showMainMenu();
        return;
    }
    if (button == &abButton)
    {
        // The button does not toggle itself: the slot decides what it shows.
        switchToSlot (CompareSlots::clampIndex (processorRef.compareSlots.current) == 1 ? 0 : 1);
        return;
    }
    if (button == &abCopyButton)
    {
        copyToOtherSlot();
        return;
    }
    if (button == &analyserButton)
    {
        startAnalyserFade();
        // applyPanelAndSize() takes the panel from this number and uses the button's state just
        // when the number is neither 1 nor 2.
        setSessionInt (ids::analyserPanel, analyserButton.getToggleState() ? 2 : 1);
        const auto open = analyserButton.getToggleState() ? 1 : 0;
        GlobalUiSettings::analyserOpen.store (open);
        writeGlobalIntSetting ("iir_analyser_open", open);
        processorRef.controlPageRefresh.store (1);
    }
}

void PluginEditor::showMainMenu()
{
    const juce::Point<int> anchor (menuButton.getX(), menuButton.getBottom());
    // The choice may come after the editor has gone, so the callbacks hold a safe pointer and test
    // it before each use.
    showInlineMenuPages (*this, anchor, mainMenu::buildPages(), [safe = juce::Component::SafePointer<PluginEditor> (this)] (int id) {
        if (safe == nullptr)
            return;
        mainMenu::Actions actions;
        actions.openAboutPage = [safe] {
            if (safe != nullptr)
                safe->openAboutPage();
        };
        actions.showToast = [safe] (const juce::String& text, int ms) {
            if (safe != nullptr)
                safe->showToast (text, ms);
        };
        actions.storeDefaultSize = [safe] { return safe != nullptr && safe->storeDefaultSize(); };
        actions.defaultSizeStored = [safe] {
            if (safe != nullptr)
                safe->processorRef.controlPageRefresh.store (1);
        };
        actions.updateValueLabels = [safe] {
            if (safe != nullptr)
                safe->controlPage.updateValueLabels();
        };
        actions.repaintStrip = [safe] {
            if (safe != nullptr)
                safe->repaintStrip();
        };
        mainMenu::handleChoice (id, actions);
    });
}

bool PluginEditor::storeDefaultSize()
{
    auto& p = processorRef;
    {
        const juce::ScopedLock lock (p.stateLock);
        p.parameterTree.state.setProperty (ids::windowWidth, pageArea().getWidth(), nullptr);
    }
    // The compact height while the browser is open, so its extra width does not end up in the
    // Default.
    const auto height = ownHeight();
    writeWindowExtras (height);
    const auto ok = storeDefaultWindowState (height, { analyserButton.getToggleState() });
    if (ok)
    {
        // The Default's file time changed under a loaded Default: record it again, so the new time does
        // not count as a change made by another program.
        const auto loaded = p.getLoadedPresetPath();
        if (loaded.isNotEmpty() && loaded.equalsIgnoreCase (getDefaultPresetFile().getFullPathName()))
            p.setLoadedPreset (loaded, p.getLoadedPresetName());
        if (browser != nullptr && browser->isVisible() && ! browser->savePanel.isVisible()
            && ! browser->warningPanel.isVisible())
            browser->rebuildPresetList();
    }
    // Sent on failure too, as the stored window size was written either way.
    p.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    return ok;
}

void PluginEditor::openAboutPage()
{
    inlineMenu.close();
    aboutPage.requestOpen (*this, snapshot);
}

// Hides or shows the controls around the about page. A request to show them is ignored when the
// page has been asked for again in the meantime.
void PluginEditor::showControls (bool shouldShow)
{
    if (! shouldShow)
        inlineMenu.close();
    else if (aboutPage.showRequested != 0)
        return;
    if (browser != nullptr)
    {
        // The flag brings back just a browser that the page itself had hidden; one that was closed
        // before stays closed.
        if (shouldShow && browserHiddenByPage)
        {
            browserHiddenByPage = false;
            browser->setVisible (true);
        }
        else if (! shouldShow && browser->isVisible())
        {
            browserHiddenByPage = true;
            browser->setVisible (false);
        }
    }
    for (auto* c : std::initializer_list<juce::Component*>{ &menuButton, &abButton, &abCopyButton, &controlPage,
                                                            &curveDisplay, &analyserButton, &hpfPositionButton })
        c->setVisible (shouldShow);
    if (bankBar != nullptr)
        bankBar->setVisible (shouldShow);
}

// The new layout waits for the callback given to the transition. The page height is kept and the
// width follows the panel, so at 689 high the window goes from 372 to 1092 wide or back.
void PluginEditor::startAnalyserFade()
{
    inlineMenu.close();
    transition.start (*this, [this] {
        setSessionInt (ids::windowHeight, pageArea().getHeight());
        applyLayout (false);
        startTimer (8, 100);
    });
}

// Sets the buttons without a notification, so showing a slot does not count as a click.
void PluginEditor::showCompareSlot (int slot)
{
    const auto onB = CompareSlots::clampIndex (slot) == 1;
    abButton.setToggleState (onB, juce::dontSendNotification);
    abCopyButtonLook.selectFramePair (onB);
    abButton.repaint();
    abCopyButton.repaint();
}

// Puts the shown name and the baseline into the current slot; the live parameter values are not
// read here. The bar must exist, which both callers check first.
void PluginEditor::saveCurrentSlot()
{
    auto& slots = processorRef.compareSlots;
    const auto current = (size_t) CompareSlots::clampIndex (slots.current);
    slots.names[current] = bankBar->presetName;
    slots.values[current] = baselineValues;
}

namespace
{
juce::String slotLetter (int slot)
{
    return slot == 0 ? "A" : "B";
}
} // namespace

// Slot 0 is A and slot 1 is B. A slot with stored values brings its own name and baseline; a slot
// seeded from the live values leaves both as they are, since the sound has not changed.
void PluginEditor::switchToSlot (int target)
{
    auto& slots = processorRef.compareSlots;
    if (bankBar == nullptr || target == CompareSlots::clampIndex (slots.current))
    {
        showCompareSlot (slots.current);
        return;
    }
    // Has to run before select(), while the current index still names the slot being left.
    saveCurrentSlot();
    const auto result = slots.select (target);
    const auto t = (size_t) target;
    if (result == CompareSlots::appliedStored)
    {
        bankBar->setPresetName (slots.names[t]);
        baselineValues = slots.values[t];
        controlPage.syncSteppedKnobs();
        showToast ("A/B - now on " + slotLetter (target) + ": " + slots.names[t] + ".", 4000);
    }
    else if (result == CompareSlots::seededFromLive)
        showToast ("A/B - " + slotLetter (target) + " started from " + slotLetter (1 - target)
                       + "; change something, then compare.",
                   4000);
    showCompareSlot (slots.current);
    updateModifiedMark();
}

// The current slot is brought up to date first, so the copy takes its latest name and baseline
// along.
void PluginEditor::copyToOtherSlot()
{
    if (bankBar == nullptr)
        return;
    saveCurrentSlot();
    auto& slots = processorRef.compareSlots;
    const auto current = CompareSlots::clampIndex (slots.current);
    slots.copyToOther();
    showToast ("A/B - copied " + slotLetter (current) + " over " + slotLetter (1 - current)
                   + "; both slots now match.",
               4000);
}

// The order matters: the controls and the window take up the loaded settings first, then the live
// values become the baseline and the current slot's values, and the mark is cleared without
// waiting for the timer.
void PluginEditor::presetLoaded (const juce::String& name)
{
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    if (browser != nullptr)
        browser->loadedPresetName = name;
    controlPage.syncSteppedKnobs();
    controlPage.setMeterModeToggles (sessionInt (ids::meterMode) == 2 ? 1 : 0);
    storeHeightAndRelayout();
    captureBaseline();
    processorRef.compareSlots.slotValues (processorRef.compareSlots.current) = baselineValues;
    if (bankBar != nullptr && bankBar->modified)
        bankBar->setModified (false);
    hostEditReport.editFinished();
}

void PluginEditor::showInlineMenu (juce::Component& anchor, juce::Point<int> point, InlineMenu::Page items,
                                   std::function<void (int)> callback)
{
    std::vector<InlineMenu::Page> pages;
    pages.push_back (std::move (items));
    showInlineMenuPages (anchor, point, std::move (pages), std::move (callback));
}

// The menu works in unscaled units and is enlarged by its transform, so the anchor goes from the
// caller's coordinates to the editor's and is then divided by the scale: at scale 2, 100, 60
// becomes 50, 30. Before a first layout the scale may be 0, and 1 is used.
void PluginEditor::showInlineMenuPages (juce::Component& anchor, juce::Point<int> point,
                                        std::vector<InlineMenu::Page> pages, std::function<void (int)> callback)
{
    const auto scale = scaleFactor > 0.0f ? scaleFactor : 1.0f;
    const auto transform = juce::AffineTransform::scale (scale);
    inlineMenu.setTransform (transform);
    inlineMenu.getBackdrop().setTransform (transform);

    const auto area =
        mainMenu::inlineMenuArea (getWidth(), getHeight(), processorRef.editorDesignWidth, scale);
    const auto unscaled = mainMenu::inlineMenuAnchor (getLocalPoint (&anchor, point), scale, area);
    inlineMenu.show (*this, unscaled, area, std::move (pages), std::move (callback));
}

void PluginEditor::repaintStrip()
{
    messageStrip.repaint();
}

void PluginEditor::paint (juce::Graphics& g)
{
    // Also fills the margin around a page that is smaller than the window.
    g.fillAll (juce::Colours::black);
    if (aboutPage.showRequested != 0)
        VersionWindowGui::paintBackdrop (g, getLocalBounds(), snapshot, snapshotTint);
}

void PluginEditor::paintOverChildren (juce::Graphics&)
{
}

// The caller takes ownership of the new editor.
juce::AudioProcessorEditor* createPluginEditor (PluginProcessor& processor)
{
    return new PluginEditor (processor);
}
