#pragma once

#include "browser/BankIndex.h"
#include "browser/BrowserControls.h"
#include "browser/InlinePanels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

class PluginProcessor;

// The preset bank browser: a panel laid over its parent (the editor) while the user works with the
// bank. It lays itself out in units of width / 720, closes on CLOSE, Escape or a click outside,
// routes every key through one dispatch, reports every outcome through showStatus, and asks for input
// in two inline panels over a blurred picture of itself. Message thread only, except the scan thread.
//
// Members are public: the lists, the actions and the tests work on them directly.
class KVBankBrowser : public juce::Component,
                      public juce::DragAndDropContainer,
                      public juce::Timer,
                      public juce::ListBoxModel
{
public:
    enum ViewMode
    {
        folder = 0,
        favorites = 1,
        search = 2
    };

    using BrowserLAF = ::BrowserLAF;
    using GlyphFitLAF = ::GlyphFitLAF;
    using EdgeButtonLAF = ::EdgeButtonLAF;
    using SavePanel = ::SavePanel;
    using WarningInlinePanel = ::WarningInlinePanel;
    using SaveScrim = ::SaveScrim;

    // The model of the folder list: Favorites, Search, then the bank root and its folders.
    class CatModel : public juce::ListBoxModel
    {
    public:
        ~CatModel() override = default;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void backgroundClicked (const juce::MouseEvent&) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

        KVBankBrowser* owner = nullptr;
    };

    // Covers the parent directly behind the browser while it shows, so a click outside the browser
    // closes it instead of reaching the control underneath; keeps swallowing clicks for 400 ms after.
    class OutsideCatcher : public juce::Component, public juce::Timer
    {
    public:
        explicit OutsideCatcher (KVBankBrowser& browser);
        ~OutsideCatcher() override;
        void mouseDown (const juce::MouseEvent&) override;
        void visibilityChanged() override;
        bool hitTest (int x, int y) override;
        void timerCallback() override;

        KVBankBrowser* owner;
        uint32_t guardUntil = 0;
    };

    explicit KVBankBrowser (PluginProcessor& processor);
    ~KVBankBrowser() override;

    //==================================================================================================
    // Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void parentSizeChanged() override;

    // Timer: every 250 ms while open.
    void timerCallback() override;

    // ListBoxModel of presetList.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void backgroundClicked (const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    //==================================================================================================
    // Frame
    void setOpen (bool open);
    void closeBrowser(); // hide, then the five close steps
    void applyColours();
    bool handleKey (const juce::KeyPress& key, juce::Component* origin);
    juce::Component* nextPanelFocusTarget (juce::Component* focused, bool forward);
    void focusPresetList (bool showInfo);
    void updateOutsideCatcher();
    std::array<juce::TextButton*, 6> bottomRowButtons();
    float unit() const noexcept { return (float)getWidth() / 720.0f; }
    int r (float n) const noexcept { return juce::roundToInt (n * unit()); }
    juce::Rectangle<int> statusStripBounds() const;
    // The scan restart: copies the index into the scan thread and starts it when it is idle. The scan
    // itself lives with the bank index code; until it is there this does nothing.
    void startScanIfIdle();
    // Where the keyboard focus lies, and giving it (null gives it away). Both follow JUCE's focus unless
    // replaced through focusProbe / focusSink, for runs without a window (a component off screen
    // cannot take the focus).
    juce::Component* focusedComponent() const;
    void giveFocusTo (juce::Component* target);

    // Status strip and hover help
    void showStatus (const juce::String& text);
    juce::String stripText() const;
    juce::String searchStatusText() const;
    void updateHoverHelp();
    juce::String hoverTextAt (juce::Point<int> position);
    juce::String presetHoverLine (const juce::String& path);
    static juce::String describePresetLine (const juce::StringArray& tags, const juce::String& description);
    bool isOverClickableInfo (juce::Point<int> position) const;

    // Inline panels
    void resetSavePanel();
    void closeSavePanel();
    void askToConfirm (const juce::String& text, std::function<void()> action);
    juce::Component* topInlinePanel();
    void updateScrim (bool show);
    void bringPanelToFront (juce::Component& panel);
    void updatePanelHelp();
    bool anyPanelVisible() const { return savePanel.isVisible() || warningPanel.isVisible(); }
    // The six configurations: each fills the panel for its mode, sets the OK action and shows it.
    void openSavePanelForSave (const juce::String& loadedPath, std::function<void()> commit);
    void openSavePanelForSaveAs (std::function<void()> commit);
    void openSavePanelForRename (const juce::String& presetPath, std::function<void()> commit);
    void openSavePanelForMetadata (const juce::String& presetPath, std::function<void()> commit);
    void openSavePanelForNewFolder (std::function<void()> commit);
    void openSavePanelForFolderRename (const juce::String& folderPath, std::function<void()> commit);
    void fillPanelFromFile (const juce::String& presetPath);
    void showSavePanelWithFocus (juce::Component& field);

    //==================================================================================================
    // Lists, views and search (the lists' code fills these in).
    void rebuildPresetList();
    void selectFolderRow (int folderIndex);
    void showFavorites();
    void runSearch();
    void endSearch();
    void reloadFavouriteKeys();
    void toggleFavorite (int row);
    void showInfoLine (int row);
    bool selectPresetByPath (const juce::String& path);
    void postViewRefresh();
    juce::String folderRowLabel (int folderIndex) const;
    void folderRowClicked (int row, const juce::MouseEvent&);

    // Loading and stepping.
    void loadPreset (int row, bool closeAfter);
    void stepLoadedPreset (int delta);
    bool selectLoadedPresetFolder (const juce::String& path);
    void rememberNeighbours (int row);

    // Saving and metadata.
    void beginSave (int mode);
    void commitSave (bool saveAs);
    void saveStartupDefault();
    void beginEditDescriptionAndTags();
    void updateDescriptionAndTags (const juce::String& path);
    void toggleTag (const juce::String& path, const juce::String& tag);

    // Deleting, renaming, folders, menus (filled in by their own code).
    void createFolder();
    void beginRename();
    void beginRenameFolder();
    void deleteSelected();
    void showTagsMenu();

    //==================================================================================================
    // Members, in construction order.
    std::function<void (const juce::String&)> onPresetLoaded;
    std::function<void (const juce::String&)> onLoadedPresetRenamed;
    std::function<void (const juce::String&)> onMessage;
    std::function<bool (const juce::String&)> fitsMessageStrip;
    BrowserLAF browserLaf;
    PluginProcessor& processor;
    CatListBox folderList{ "cats" };
    BrowserListBox presetList{ "files" };
    CatModel catModel;
    HoldToMenu presetListHold;
    HoldToMenu folderListHold;
    juce::TextButton newFolderButton{ "NEW FOLDER" }, saveButton{ "SAVE" }, saveAsButton{ "SAVE AS" },
        renameButton{ "RENAME" }, deleteButton{ "DELETE" }, closeButton{ "CLOSE" };
    juce::StringArray folderPaths, presetPaths;
    int currentFolder = 0;
    int viewMode = folder;
    juce::StringArray favouriteKeys;
    juce::String loadedPresetName{ "INIT" };
    juce::String infoLine, statusText;
    uint32_t statusUntil = 0;
    juce::String hoverText;
    std::map<juce::String, std::pair<int64_t, juce::String>> hoverCache;
    int timerTicks = 0;
    BankIndexPtr bankIndex;
    std::set<juce::String> removedPaths;
    juce::StringArray removedFolderPrefixes;
    int removalGeneration = 0;
    SearchEditor searchBox;
    juce::TextButton tagsButton{ "TAGS" };
    GlyphFitLAF glyphFitLaf;
    juce::TextButton starButton{ juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) };
    juce::Label matchCountLabel;
    bool favoritesOnly = false;
    int matchCount = 0;
    SavePanel savePanel;
    uint32_t panelMessageUntil = 0;
    SaveScrim saveScrim;
    OutsideCatcher outsideCatcher{ *this };
    WarningInlinePanel warningPanel;
    bool folderClickedLast = false;
    int64_t storedFingerprint = 0;
    // The save panel's mode flags and the folder paths of the folder modes.
    bool renamingPreset = false, editingMetadata = false, folderMode = false;
    juce::String folderToRename, newFolderParent;
    // Stepping: the neighbours of the last load and the context they were taken in.
    juce::String previousNeighbour, nextNeighbour, walkKey;
    const juce::StringArray* walkOverride = nullptr;
    // The press on the status strip that may start a rename (it must begin and end there, undragged).
    bool infoPressArmed = false;
    // The bank scan thread (the bank index code creates it); stopped by the destructor.
    std::unique_ptr<juce::Thread> scanThread;
    std::function<juce::Component*()> focusProbe;
    std::function<void (juce::Component*)> focusSink;

    static constexpr int statusMs = 4000;
    static constexpr int timerMs = 250;
    static constexpr int guardMs = 400;
    static constexpr int searchRowLimit = 500;

private:
    JUCE_DECLARE_NON_COPYABLE (KVBankBrowser)
};

// Time helpers of the browser: millisecond-counter times compared by signed 32-bit difference; 0 means none.
namespace browsertime
{
uint32_t now();
bool hasPassed (uint32_t time, uint32_t current);
uint32_t after (uint32_t current, uint32_t milliseconds); // never 0
} // namespace browsertime
