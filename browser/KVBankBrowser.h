#pragma once

#include "browser/BankActions.h"
#include "browser/BankIndex.h"
#include "browser/BankLists.h"
#include "browser/BrowserControls.h"
#include "browser/InlinePanels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class PluginProcessor;

// The preset bank browser: a panel laid over its parent (the editor) while the user works with the
// bank. It lays itself out in units of width / 720, closes on CLOSE, Escape or a click outside,
// routes every key through one dispatch, reports every outcome through showStatus, and asks for input
// in two inline panels over a blurred picture of itself. Message thread only, except the scan thread.
//
// Members are public: the lists, the actions and the tests work on them directly.
class KVBankBrowser : public juce::Component, public juce::DragAndDropContainer, public juce::Timer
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

    // The lists (and the models of both list boxes) are BankLists'; the browser is their host.
    using CatModel = BankLists::CatModel;

    // What the lists ask of the frame.
    class ListsHost : public BankListsHost
    {
    public:
        explicit ListsHost (KVBankBrowser& b)
            : browser (b)
        {
        }
        juce::String getSearchText() override;
        void setSearchTextSilently (const juce::String& text) override;
        void setMatchCountTextSilently (const juce::String& text) override;
        void focusSearchBox() override;
        void showStatus (const juce::String& text) override;
        bool isBrowserShowing() override;
        bool isSavePanelShowing() override;
        void repaintBrowser() override;
        void clearHoverCache() override;
        void loadPreset (int row, bool closeAfter) override;
        void showPresetMenu (int row, const juce::MouseEvent& event) override;
        void showFolderMenu (int row, const juce::MouseEvent& event) override;
        bool holdOpenedMenuFor (bool presetList, const juce::MouseEvent& event) override;

        KVBankBrowser& browser;
    };

    // What the file actions ask of the frame: messages, the loaded name, the bars and the warning panel.
    class ActionsHost : public BankActionsHost
    {
    public:
        explicit ActionsHost (KVBankBrowser& b)
            : browser (b)
        {
        }
        void showStatus (const juce::String& text) override;
        juce::String getLoadedPresetName() override;
        void setLoadedPresetName (const juce::String& name) override;
        void refreshBankBars() override;
        bool checkDescriptionText (const juce::String& text) override;
        bool checkTagsText (const juce::String& text) override;
        void askToConfirm (const juce::String& question, std::function<void()> action) override;

        KVBankBrowser& browser;
    };

    // The menus open in the inline menu of the window above the browser (a BrowserMenuWindow: the
    // editor); without one, nothing opens.
    class EditorMenuHost : public BankMenuHost
    {
    public:
        explicit EditorMenuHost (KVBankBrowser& b)
            : browser (b)
        {
        }
        bool showInlineMenu (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Item> items,
                             std::function<void (int)> onChoice) override;
        InlineMenu* findEditorMenu() override;

        KVBankBrowser& browser;
    };

    // Covers the parent directly behind the browser while it shows, so a click outside the browser
    // closes it instead of reaching the control underneath; keeps swallowing clicks for 400 ms after.
    // The parent names the controls that keep working beside an open browser (the bar, its own top
    // row): clicks on them go through.
    class OutsideCatcher : public juce::Component, public juce::Timer
    {
    public:
        explicit OutsideCatcher (KVBankBrowser& browser);
        ~OutsideCatcher() override;
        void mouseDown (const juce::MouseEvent&) override;
        void visibilityChanged() override;
        bool hitTest (int x, int y) override;
        void timerCallback() override;

        // Whether the component is, or lies inside, one of the controls that take their own clicks.
        bool letsClickThrough (const juce::Component* component) const;
        // The component that a point of the parent reaches without the catcher (for hover help).
        juce::Component* componentBehind (juce::Point<int> pointInParent) const;

        KVBankBrowser* owner;
        uint32_t guardUntil = 0;
        std::vector<juce::Component::SafePointer<juce::Component>> clickThrough;
    };

    explicit KVBankBrowser (PluginProcessor& processor);
    ~KVBankBrowser() override;

    //==================================================================================================
    // Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // Whether a press moved far enough to count as a drag rather than a click.
    // By distance only (JUCE's 4 px), and once moved always moved: JUCE's mouseWasDraggedSinceMouseDown
    // is also true for any press held over 300 ms, which would turn every slow click into a drag.
    static bool movedPastDragThreshold (const juce::MouseEvent& e)
    {
        return e.source.hasMovedSignificantlySincePressed() || e.getDistanceFromDragStart() >= 4;
    }
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void parentSizeChanged() override;

    // Timer: every 250 ms while open.
    void timerCallback() override;

    int getNumRows() { return presetPaths.size(); }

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
    // The scan restart: starts a pass with the current index and removal generation unless one runs.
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
    void markPathRemoved (const juce::String& path);
    // A load asked for by the lists: a click's load waits for the release of its press (mouseUp),
    // so that dragging a row away loads nothing; keys and double clicks load at once.
    void loadFromList (int row, bool closeAfter);

    // Loading and stepping.
    void loadPreset (int row, bool closeAfter);
    void stepLoadedPreset (int delta);
    void stepPreset (int delta);
    // The row a step lands on: from the current row, else from the remembered neighbours; wraps.
    int stepTarget (int current, int delta, const juce::StringArray& rows) const;
    juce::StringArray buildWalkList() const;
    juce::String currentWalkKey() const;
    bool selectLoadedPresetFolder (const juce::String& path);
    void rememberNeighbours (int row);

    // Saving and metadata.
    void beginSave (int mode);
    void commitSave (bool saveAs);
    void writePresetFile (const juce::String& name, const juce::String& description,
                          const juce::String& tagsText, bool saveAs);
    bool checkDescriptionText (const juce::String& text);
    bool checkTagsText (const juce::String& text);
    // After the browser rewrote a file in place: when it is the loaded preset and its stored time was
    // still the file's time just before the write, the new time is stored; otherwise the stored time
    // stays, so a change made elsewhere before the write is still noticed by SAVE.
    void noteOwnWrite (const juce::String& path, int64_t fileTimeBefore, int64_t storedTimeBefore);
    void saveStartupDefault();
    void beginEditDescriptionAndTags();
    void updateDescriptionAndTags (const juce::String& path);
    void toggleTag (const juce::String& path, const juce::String& tag);

    // Deleting, renaming, folders, menus: the frame's side of BankActions. The panels are filled from
    // what the actions captured when they opened, and their OK runs the action on that capture.
    void createFolder();
    void beginRename();
    void beginRenameFolder(); // the current folder
    void beginRenameFolder (const juce::String& folder);
    void openFolderPanel (const BankActions::FolderStart& start);
    void deleteSelected();
    void showTagsMenu();
    void wireActions();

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
    ListsHost listsHost{ *this };
    BankLists lists{ listsHost, presetList, folderList };
    CatModel& catModel = lists.catModel;
    ActionsHost actionsHost{ *this };
    EditorMenuHost menuHost{ *this };
    ProcessorPresetAccess presetAccess{ processor };
    BankActions actions{ lists, presetAccess, actionsHost };
    HoldToMenu presetListHold;
    HoldToMenu folderListHold;
    juce::TextButton newFolderButton{ "NEW FOLDER" }, saveButton{ "SAVE" }, saveAsButton{ "SAVE AS" },
        renameButton{ "RENAME" }, deleteButton{ "DELETE" }, closeButton{ "CLOSE" };
    // The lists' state, under the names the frame and its actions use.
    juce::StringArray& folderPaths = lists.folderPaths;
    juce::StringArray& presetPaths = lists.presetPaths;
    int& currentFolder = lists.currentFolder;
    int& viewMode = lists.viewMode;
    juce::StringArray& favouriteKeys = lists.favouriteKeys;
    juce::String loadedPresetName{ "INIT" };
    juce::String& infoLine = lists.infoLine;
    juce::String statusText;
    uint32_t statusUntil = 0;
    juce::String hoverText;
    std::map<juce::String, std::pair<int64_t, juce::String>> hoverCache;
    int timerTicks = 0;
    BankIndexPtr& bankIndex = lists.bankIndex;
    std::unordered_set<juce::String, BankIndex::PathHash>& removedPaths = lists.removals.removedPaths;
    std::vector<juce::String>& removedFolderPrefixes = lists.removals.removedFolderPrefixes;
    int& removalGeneration = lists.removals.removalGeneration;
    SearchEditor searchBox;
    juce::TextButton tagsButton{ "TAGS" };
    GlyphFitLAF glyphFitLaf;
    juce::TextButton starButton{ juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) };
    juce::Label matchCountLabel;
    bool& favoritesOnly = lists.favoritesOnly;
    int& matchCount = lists.matchCount;
    SavePanel savePanel;
    uint32_t panelMessageUntil = 0;
    SaveScrim saveScrim;
    OutsideCatcher outsideCatcher{ *this };
    WarningInlinePanel warningPanel;
    bool& folderClickedLast = lists.folderClickedLast;
    int64_t& storedFingerprint = lists.storedFingerprint;
    // The save panel's mode flags and the folder paths of the folder modes.
    bool renamingPreset = false, editingMetadata = false, folderMode = false;
    juce::String folderToRename, newFolderParent;
    // Stepping: the neighbours of the last load and the context they were taken in.
    juce::String previousNeighbour, nextNeighbour, walkKey;
    const juce::StringArray* walkOverride = nullptr;
    // A click on a preset row loads on its release, and only when no drag started.
    int pendingLoadRow = -1;
    // Called between a save's plan and its write (a seam for checking what happens when the disk
    // changes in between).
    std::function<void()> onSavePlanned;
    // Every message as it is reported, shown in the strip or sent on while closed (a seam for tests).
    std::function<void (const juce::String&)> onStatusReported;
    // The press on the status strip that may start a rename (it must begin and end there, undragged).
    bool infoPressArmed = false;
    // The bank scan thread (the lists own it); stopped first by the destructor.
    BankFingerprintThread& scanThread = lists.scanThread;
    std::function<juce::Component*()> focusProbe;
    std::function<void (juce::Component*)> focusSink;

    static constexpr int statusMs = 4000;
    static constexpr int timerMs = 250;
    static constexpr int guardMs = 400;
    static constexpr int searchRowLimit = 500;

private:
    JUCE_DECLARE_NON_COPYABLE (KVBankBrowser)
};

// The longest run of whole sentences, else of whole words (without a trailing ",", ";" or ":"), that
// the fit test accepts; the first word when not even that fits. The text itself when it fits or there
// is no test.
juce::String fitTextToStrip (const juce::String& text, const std::function<bool (const juce::String&)>& fits);

// Whether the file's name without extension, sanitised, equals the wanted (sanitised) name exactly.
bool presetNameMatches (const juce::String& wantedName, const juce::String& path);

// Time helpers of the browser: millisecond-counter times compared by signed 32-bit difference; 0 means none.
namespace browsertime
{
uint32_t now();
bool hasPassed (uint32_t time, uint32_t current);
uint32_t after (uint32_t current, uint32_t milliseconds); // never 0
} // namespace browsertime
