#pragma once

#include "browser/BrowserMenuWindow.h"
#include "browser/KVBankBar.h"
#include "browser/KVBankBrowser.h"
#include "display/IRGraph.h"
#include "editor/ButtonLAF.h"
#include "editor/Controls.h"
#include "editor/FontLookAndFeel.h"
#include "editor/HostEditReport.h"
#include "editor/InlineMenu.h"
#include "editor/MessageStrip.h"
#include "editor/PluginGUI.h"
#include "editor/TransitionComponent.h"
#include "editor/VersionWindowGui.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

// The plug-in's window: the control page, the curve display with its analyser, the preset browser and
// bar, the about page, the inline menu, the editor's own buttons and the message strip along the
// bottom. Everything it needs again later (size, panel switch, meter mode, slot names, baseline) lives
// in the processor, so a new editor starts where the last one stopped. Message thread only.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::MultiTimer,
                     public BrowserMenuWindow
{
public:
    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    bool hitTest (int x, int y) override;
    void parentHierarchyChanged() override;
    void parentSizeChanged() override;
    int getControlParameterIndex (juce::Component&) override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int timerID) override;

    // Menus inside the window. The anchor point is in the anchor component's coordinates; the callback
    // receives the chosen id and is never called for a menu closed without a choice.
    void showInlineMenu (juce::Component& anchor, juce::Point<int> point, InlineMenu::Page items,
                         std::function<void (int)> callback) override;
    void showInlineMenuPages (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                              std::function<void (int)> callback);

    // Toasts in the message strip (4000 ms unless told otherwise).
    void showToast (const juce::String& text, int durationMs = 4000) { messageStrip.showToast (text, durationMs); }
    bool toastIsShowing() const { return messageStrip.toastIsShowing(); }

    // The height of the window's own layout (the compact height while the browser widened the window).
    int ownHeight() const;
    // Where the page is drawn: the design scaled by one factor to fit the window, centred. A host that
    // gives the window another shape than the layout's leaves a margin of the window's background.
    juce::Rectangle<int> pageArea() const;
    float currentDesignWidth() const { return processorRef.editorDesignWidth; }

    // Where the editor sizes itself; tests replace it with a fake display area.
    std::function<juce::Rectangle<int>()> displayAreaOverride;
    // Whether the host is AAX (never on Linux; tests switch it).
    static std::function<bool (const juce::AudioProcessor&)>& isAaxHost();

    // Members the tests and the other parts of the window read.
    PluginProcessor& getProcessor() noexcept { return processorRef; }
    PluginGUI& getControlPage() noexcept { return controlPage; }
    IRGraph& getCurveDisplay() noexcept { return curveDisplay; }
    KVBankBrowser* getBrowser() noexcept { return browser.get(); }
    KVBankBar* getBankBar() noexcept { return bankBar.get(); }
    InlineMenu& getInlineMenu() noexcept override { return inlineMenu; }
    TransitionComponent& getTransition() noexcept { return transition; }
    juce::Button& getAnalyserButton() noexcept { return analyserButton; }
    juce::Button& getMenuButton() noexcept { return menuButton; }
    const juce::String& getHoverText() const noexcept { return hoverText; }
    const juce::String& getHoverKey() const noexcept { return hoverKey; }
    float getStripFontHeight() const noexcept { return stripFontHeight; }
    bool isFreshInstance() const noexcept { return freshInstance; }
    bool isBrowserWide() const noexcept { return browserWide; }
    const std::map<juce::String, float>& getBaselineValues() const noexcept { return baselineValues; }
    juce::Rectangle<float> getStripBounds() const noexcept { return stripBounds; }
    MessageStrip& getMessageStrip() noexcept { return messageStrip; }
    VersionWindowGui& getAboutPage() noexcept { return aboutPage; }
    const juce::Image& getAboutBackdrop() const noexcept { return snapshot; }
    void openAboutPage();
    void showMainMenu();
    bool storeDefaultSize();
    juce::Rectangle<int> getRequestedBounds() const noexcept { return requestedBounds; }
    int getResizeRetries() const noexcept { return resizeRetries; }
    bool isResizePending() const noexcept { return resizePending; }

    void switchToSlot (int target);
    void copyToOtherSlot();
    juce::Button& getAbButton() noexcept { return abButton; }
    juce::Button& getAbCopyButton() noexcept { return abCopyButton; }
    const juce::String& getToastText() const noexcept { return messageStrip.getToastText(); }
    void updateHoverText (juce::String key);
    void updateModifiedMark();
    void captureBaseline();
    void toggleTooltips();
    void updateBrowserWide();
    void storeHeightAndRelayout();
    void applyLayout (bool useStoredRatio);
    juce::String hoverKeyFor (juce::Component* component) const;

    // Timer bodies, callable from tests without waiting.
    void runTimer (int timerID) { timerCallback (timerID); }

private:
    void applyPanelAndSize (bool useStoredRatio);
    void applySizeLimits();
    juce::Rectangle<int> displayAreaForEditor() const;
    void placeComponent (juce::Component& c, float x, float y, float w, float h);
    void placeButton (juce::Button& b, float x, float y, float w, float h);
    void presetLoaded (const juce::String& name);
    void syncAfterRestore();
    void writeWindowExtras (int height);
    void prepareButton (juce::Button& button, juce::LookAndFeel& look);
    void startAnalyserFade();
    int sessionInt (const juce::String& id) const;
    void setSessionInt (const juce::String& id, int value);
    void showCompareSlot (int slot);
    void saveCurrentSlot();
    void closeBrowserFromOutside();
    void repaintStrip();
    void showControls (bool shouldShow);
    juce::String hoverTextFor (const juce::String& key) const;

    bool freshInstance = false;
    std::shared_ptr<Z517FontLookAndFeel> fontLookAndFeel;
    juce::Font stripFont;
    float stripFontHeight = 15.0f;
    std::unique_ptr<KVBankBrowser> browser;
    std::unique_ptr<KVBankBar> bankBar;
    InlineMenu inlineMenu;
    std::map<juce::String, float> baselineValues;
    float scaleFactor = 1.0f;
    int stateGeneration = 0;
    bool browserWide = false, browserHiddenByPage = false;
    int compactHeight = 0, compactHeightMark = 0;
    juce::Rectangle<int> resizeTarget, requestedBounds, laidOutPage;
    bool resizePending = false, resizeInProgress = false;
    int resizeRetries = 0;
    juce::uint32 lastCloseClickMs = 0;
    juce::Rectangle<float> stripBounds;
    juce::String pressedKey, hoverText, hoverKey;
    bool hoverTextRefreshed = false;
    // A press that began before the window existed (a host's click that opened it) is no click of ours:
    // until every button is up, the window takes no mouse events.
    juce::uint32 watchedPeerId = 0;
    bool pressBeforeWindow = false;
    void watchPeer();

    LAFs::ResizeCornerLAF resizeCornerLook;
    LAFs::ButtonLAF menuButtonLook{ 18, true };
    juce::ToggleButton menuButton{ "kMenu" };
    LAFs::ButtonLAF abButtonLook{ 16, false };
    MToggleButton abButton;
    LAFs::ButtonLAF abCopyButtonLook{ 17, true };
    MToggleButton abCopyButton;
    LAFs::ButtonLAF hpfPositionButtonLook{ 26, false };
    juce::ToggleButton hpfPositionButton;
    juce::Rectangle<int> displayArea;
    PluginGUI controlPage;
    juce::Image snapshot;
    juce::Colour snapshotTint{ 0xff232323 };
    VersionWindowGui aboutPage;
    PluginProcessor& processorRef; // the base class already has a member named processor
    HostEditReport hostEditReport{ processorRef };
    TransitionComponent transition;
    LAFs::ButtonLAF analyserButtonLook{ 27, false };
    juce::ToggleButton analyserButton;
    IRGraph curveDisplay;
    MessageStrip messageStrip;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> hpfPositionAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

// Switches off keyboard focus for every button below the component, so no button takes the keys.
void clearButtonFocus (juce::Component& component);
