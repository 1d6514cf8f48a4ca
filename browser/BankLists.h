#pragma once

#include "browser/BankScan.h"
#include "presets/BankFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// The browser's two lists: the folder list (Favorites, Search, the bank root and every folder below
// it, indented) and the preset list (one folder read from disk, the favourites, or the search matches
// over the bank index), with the stars, the info line, the search and the rebuild that every bank
// change ends with. The browser frame owns one BankLists, its two list boxes and the scan thread's
// start; it reaches the frame's own controls through BankListsHost. Message thread only.

// What the lists need of the browser frame.
class BankListsHost
{
public:
    virtual ~BankListsHost() = default;

    virtual juce::String getSearchText() = 0;
    virtual void setSearchTextSilently (const juce::String& text) = 0;     // no change notification
    virtual void setMatchCountTextSilently (const juce::String& text) = 0; // the match count label
    virtual void focusSearchBox() = 0;
    virtual void showStatus (const juce::String& text) = 0;
    virtual bool isBrowserShowing() = 0;   // the browser is visible
    virtual bool isSavePanelShowing() = 0; // the save panel is visible
    virtual void repaintBrowser() = 0;
    virtual void clearHoverCache() = 0;
    virtual void loadPreset (int row, bool closeAfter) = 0;
    virtual void showPresetMenu (int row, const juce::MouseEvent& event) = 0; // row -1: no row
    virtual void showFolderMenu (int row, const juce::MouseEvent& event) = 0; // row -1: no row
    // True when the long-press helper of that list already opened the menu for this press.
    virtual bool holdOpenedMenuFor (bool presetList, const juce::MouseEvent& event) = 0;
};

// Folder rows below a folder: every folder that is not a link and whose name does not start with ".",
// each parent before its children (unsorted: the caller sorts with sortPresetPaths).
void listBankFolders (const juce::File& folder, juce::StringArray& folders);

// The preset files directly in a folder (".Z517Preset" in any case; "._" names, links and anything
// that is not a regular file left out), sorted by comparePresetPaths, with the first "Default" after
// the first element moved to the front.
juce::StringArray listPresetsInFolder (const juce::File& folder);

// Rounds to the nearest integer, halves to even.
int roundHalfEven (double value);

class BankLists : public juce::ListBoxModel, public BankIndexReceiver
{
public:
    enum ViewMode
    {
        folderView = 0,
        favoritesView = 1,
        searchView = 2
    };

    static constexpr int maxSearchRows = 500;

    // The list boxes must outlive this object (declare them before it); their models are set here.
    BankLists (BankListsHost& host, juce::ListBox& presetList, juce::ListBox& folderList);
    ~BankLists() override;

    // The folder list's model.
    class CatModel : public juce::ListBoxModel
    {
    public:
        explicit CatModel (BankLists* ownerLists)
            : owner (ownerLists)
        {
        }
        ~CatModel() override = default;
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
        void backgroundClicked (const juce::MouseEvent& event) override;
        juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

        BankLists* owner = nullptr;
    };

    // Posted by a star toggle in the Favorites and Search views: the view is re-run after the click.
    class ViewRefreshMessage : public juce::MessageManager::MessageBase
    {
    public:
        explicit ViewRefreshMessage (BankLists& lists)
            : target (&lists)
        {
        }
        void messageCallback() override;
        juce::WeakReference<BankLists> target;
    };

    // The preset list's model.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& event) override;
    void backgroundClicked (const juce::MouseEvent& event) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // Views and lists.
    void rebuildPresetList();
    void selectFolderRow (int folderIndex);
    void showFavorites();
    void runSearch();
    void endSearch();
    void reloadFavouriteKeys();
    void toggleFavorite (int row);
    void showInfoLine (int row);
    bool isPresetRowStarred (int row) const;
    bool isInStarSquare (int row, const juce::MouseEvent& event) const;
    bool selectPresetByPath (const juce::String& path);
    int folderIndexOfPath (const juce::String& path) const;
    int folderDepth (int folderIndex) const;
    juce::String folderRowLabel (int folderIndex) const;
    void postViewRefresh();
    void setFavoritesOnly (bool on); // the star button next to the search box
    void keySelectedPresetRow (int row);
    void keySelectedFolderRow (int row);
    // A long press re-sent as a right-button press (in any component's coordinates).
    void holdOnPresetList (const juce::MouseEvent& press);
    void holdOnFolderList (const juce::MouseEvent& press);

    // The scan.
    bool startScan(); // one pass unless one is running; false when it was running
    void onBankIndexArrived (int64_t fingerprint, BankIndexPtr index, int generation,
                             int ownChangeGeneration) override;
    void markPathRemoved (const juce::String& path);
    void markFolderRemoved (const juce::String& folderPath);
    bool isPathRemoved (const juce::String& path) const { return removals.isPathRemoved (path); }
    // Every change the browser itself makes on disk (save, rename, move, delete, new folder, tag or
    // description write) calls this after it: a pass that started before it is adopted silently.
    // Changes that re-read the lists afterwards take the bank as it now is. A change that leaves the
    // lists as they are passes the fingerprint taken just before it: only the change's own share is
    // taken in, so a difference it does not explain (another program's preset) is still reported.
    void noteOwnChange();
    void noteOwnChange (int64_t fingerprintBefore);
    int64_t currentFingerprint() const; // the fingerprint walk over the bank root (0 when missing)

    juce::File getRoot() const { return getBankRoot(); }
    juce::ListBox& getPresetList() noexcept { return presetList; }
    juce::ListBox& getFolderList() noexcept { return folderList; }
    void selectFolderListRow (int row); // scrolled into view, other rows deselected
    // The preset row of a path: the exact path first, else (only where the file system ignores case)
    // one equal ignoring case; -1 for none.
    int presetRowOfPath (const juce::String& path) const;

    // State (message thread).
    juce::StringArray folderPaths; // element 0: the bank root
    int currentFolder = 0;
    juce::StringArray presetPaths;
    int viewMode = folderView;
    juce::StringArray favouriteKeys;
    juce::String infoLine;
    int matchCount = 0;
    bool favoritesOnly = false;
    bool bankHasEntries = false;
    int dropHighlightRow = -1;
    bool folderClickedLast = false;
    int previousPresetRow = -1;
    int currentPresetRow = -1;
    bool presetRowChangedByMouse = false;
    BankIndexPtr bankIndex;
    int64_t storedFingerprint = 0;
    BankRemovals removals;
    int ownChangeGeneration = 0;

    CatModel catModel{ this };
    BankFingerprintThread scanThread{ *this };

private:
    void updatePresetRows (bool deselect);
    void restoreSelectionAfterStar (int clickedRow, int rememberedPrevious);
    bool selectPresetRowMatching (const juce::String& path);

    BankListsHost& host;
    juce::ListBox& presetList;
    juce::ListBox& folderList;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BankLists)
    JUCE_DECLARE_NON_COPYABLE (BankLists)
};
