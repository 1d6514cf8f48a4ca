#pragma once

#include "browser/BankLists.h"
#include "editor/InlineMenu.h"
#include "presets/PresetFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class PluginProcessor;

// The browser's file actions other than saving: deleting presets and folders to the trash, renaming
// presets and folders, creating folders, moving by drag and drop, and the three context menus. Each
// action checks in a fixed order, makes at most one change on disk (never replacing anything), then
// repairs the favourites, the processor's loaded preset and go-back point, the removal marks and the
// selection, and ends with exactly one message. The inline panels and the editor's menu belong to the
// browser frame; the actions reach them, and the processor, through the small interfaces below.
// Message thread only.

// The message for a path that can no longer be used: "Could not read that file." while it is still a
// file, else "Moved or vanished; " + consequence + ".".
juce::String describeFileProblem (const juce::String& path, const juce::String& consequence);

// The processor's loaded preset and go-back point, as the actions use them.
class LoadedPresetAccess
{
public:
    virtual ~LoadedPresetAccess() = default;
    virtual juce::String getLoadedPresetPath() = 0;
    virtual juce::String getLoadedPresetName() = 0;
    virtual int64_t getLoadedPresetTime() = 0;
    // Records the loaded preset with the given stored time. Moves and renames keep the time stored at
    // the load, so that a change by another program since then is still caught by SAVE.
    virtual void setLoadedPresetWithTime (const juce::String& path, const juce::String& name,
                                          int64_t timeMs) = 0;
    virtual void clearLoadedPreset() = 0; // path and time; the name stays; the go-back point goes
    virtual void setRescueSlot (const juce::String& path, const juce::String& name) = 0;
    virtual void clearGoBackPointIfUnder (const juce::File& removed) = 0;
    virtual void retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem) = 0;
};

// The access over a PluginProcessor.
class ProcessorPresetAccess : public LoadedPresetAccess
{
public:
    explicit ProcessorPresetAccess (PluginProcessor& p)
        : processor (p)
    {
    }
    juce::String getLoadedPresetPath() override;
    juce::String getLoadedPresetName() override;
    int64_t getLoadedPresetTime() override;
    void setLoadedPresetWithTime (const juce::String& path, const juce::String& name,
                                  int64_t timeMs) override;
    void clearLoadedPreset() override;
    void setRescueSlot (const juce::String& path, const juce::String& name) override;
    void clearGoBackPointIfUnder (const juce::File& removed) override;
    void retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem) override;

private:
    PluginProcessor& processor;
};

// What the actions need of the browser frame besides the lists.
class BankActionsHost
{
public:
    virtual ~BankActionsHost() = default;
    virtual void showStatus (const juce::String& text) = 0;
    virtual juce::String getLoadedPresetName() = 0; // the browser's copy of the name the user knows
    virtual void setLoadedPresetName (const juce::String& name) = 0;  // and tell the bank bar
    virtual void refreshBankBars() = 0;                               // run every bank bar's timer now
    virtual bool checkDescriptionText (const juce::String& text) = 0; // shows its own refusal
    virtual bool checkTagsText (const juce::String& text) = 0;
    // A question in the warning panel; the action runs on OK, nothing on CANCEL.
    virtual void askToConfirm (const juce::String& question, std::function<void()> action) = 0;
};

// The editor's one inline menu, as the browser's menus reach it.
class BankMenuHost
{
public:
    virtual ~BankMenuHost() = default;
    // Opens the menu with its anchor at a point of the anchor component; false, opening nothing, when
    // there is no editor above the browser.
    virtual bool showInlineMenu (juce::Component& anchor, juce::Point<int> point,
                                 std::vector<InlineMenu::Item> items, std::function<void (int)> onChoice) = 0;
    // The editor's menu component (its parent is the editor), or null.
    virtual InlineMenu* findEditorMenu() = 0;
};

// What the folder list does as a drop target (its list box class forwards JUCE's calls here).
namespace folderdrops
{
// The row under a point of the list (-1 outside its width or below the last row).
int rowAt (juce::ListBox& list, juce::Point<int> position);
bool isInterested (const juce::DragAndDropTarget::SourceDetails& details);
void dragMoved (juce::ListBox& list, const juce::DragAndDropTarget::SourceDetails& details,
                const std::function<void (int)>& onHighlight);
void dragExited (const std::function<void (int)>& onHighlight);
// Clears the highlight first, then hands over the payload and the row.
void dropped (juce::ListBox& list, const juce::DragAndDropTarget::SourceDetails& details,
              const std::function<void (int)>& onHighlight,
              const std::function<void (const juce::String&, int)>& onItemDropped);
} // namespace folderdrops

class BankActions
{
public:
    BankActions (BankLists& lists, LoadedPresetAccess& loaded, BankActionsHost& host);

    // Where the menus open; without it (or without an editor) no menu opens.
    BankMenuHost* menuHost = nullptr;

    //==============================================================================================
    // Delete.
    void deleteSelected();
    void confirmDeleteFolder (const juce::String& folder);
    // How much of a folder could be listed for its delete question.
    enum class Readable
    {
        all,
        partly, // some folders below it cannot be read
        none    // the folder itself cannot be read
    };
    static juce::String folderQuestion (const juce::String& lastComponent, int presets, int others,
                                        Readable readable = Readable::all);
    void deletePresetToTrash (const juce::String& path);
    void deleteFolderToTrash (const juce::String& folder);
    void forgetRemovedLoadedPreset (const juce::String& path, const juce::String& name);

    //==============================================================================================
    // Rename a preset. The request is captured when the panel opens.
    struct RenameRequest
    {
        PresetRecord record;
        juce::String path;
        juce::String shownName;
        int64_t modTime = 0;
    };

    // What RENAME opens: nothing (refused, the message shown), the folder panel, or the preset panel
    // filled with the request's name, description and tags.
    struct RenameStart
    {
        enum Kind
        {
            refused,
            folder,
            preset
        } kind = refused;
        juce::String folderPath;
        RenameRequest request;
        juce::String description; // the panel's fields
        juce::String tags;
    };
    RenameStart beginRename();

    // The panel's OK: true when the rename is done (the panel closes), false when refused (it stays).
    bool renamePreset (const RenameRequest& request, const juce::String& nameText,
                       const juce::String& descriptionText, const juce::String& tagsText);

    //==============================================================================================
    // Folders. createFolder gives the parent and the hint for the folder panel (empty parent: refused).
    struct FolderStart
    {
        bool opened = false;
        juce::String parent; // where a new folder goes
        juce::String folderToRename;
        juce::String name; // the panel's name field
        juce::String hint;
        juce::String title; // "FOLDER NAME" or "RENAME FOLDER"
    };
    FolderStart createFolder();
    FolderStart beginRenameFolder (const juce::String& folder);

    // The folder panel's OK: true when the panel closes.
    bool createOrRenameFolder (const juce::String& nameText, const juce::String& folderToRename,
                               const juce::String& newFolderParent);

    //==============================================================================================
    // Drag and drop.
    static bool isAcceptedDragDescription (const juce::var& description);
    void dropOnFolderList (const juce::String& description, int row);
    void movePresetToFolder (const juce::String& path, int folderIndex);
    void moveFolderToFolder (const juce::String& path, int folderIndex);
    // Highlight during a drag: stores the row and repaints the folder list when it changed.
    void setDropHighlight (int row);

    //==============================================================================================
    // Menus: item tables, the tag statistics and the choices.
    std::vector<InlineMenu::Item> buildPresetMenuItems (int row) const;
    std::vector<InlineMenu::Item> buildFolderMenuItems (int folderListRow) const;
    struct TagCount
    {
        juce::String key;
        int count = 0;
        juce::String displayName;
    };
    std::vector<TagCount> collectBankTags() const;
    void buildTagMenu (const juce::String& presetPath, std::vector<InlineMenu::Item>& items,
                       juce::StringArray& tagList) const;

    // What a preset menu choice works on, captured when the menu opened.
    struct PresetMenuContext
    {
        juce::String presetPath;
        juce::String folderPath;
        bool hit = false;
    };
    PresetMenuContext capturePresetMenu (int row) const;

    // What the menus start outside this class (loading, saving, tags: other parts of the browser).
    struct MenuActions
    {
        std::function<void (int row, bool closeAfter)> loadPreset;
        std::function<void()> beginSaveAs;
        std::function<void()> beginRename;
        std::function<void()> deleteSelected;
        std::function<void()> saveStartupDefault;
        std::function<void()> beginEditDescriptionAndTags;
        std::function<void (const juce::String& path)> showTagsMenuAt; // when empty, the tag menu opens here
        std::function<void (const juce::String& path, const juce::String& tag)> toggleTag;
        std::function<void()> createFolder;
        std::function<void (const juce::String& folder)> beginRenameFolder;
        std::function<void (const juce::String& folder)> confirmDeleteFolder;
    };
    MenuActions menuActions;

    // Opening the menus (message thread): the preset menu for a row (-1: none) at a press, the folder
    // menu for a folder-list row (-1: none), the tag menu below the TAGS button or at a press.
    void showPresetMenu (int row, const juce::MouseEvent& event);
    void showFolderMenu (int folderListRow, const juce::MouseEvent& event);
    void showTagsMenu (juce::Component& tagsButton);
    void showTagsMenuAt (const juce::String& presetPath, const juce::MouseEvent& event);
    // Where the editor's menu last had an item chosen, in the event's component (else the event's position).
    juce::Point<float> menuAnchorForEvent (const juce::MouseEvent& event) const;

    // openingEvent: the press that opened the menu ("Tags" opens the tag menu where it was chosen).
    void handlePresetMenuChoice (const PresetMenuContext& context, int id,
                                 const juce::MouseEvent* openingEvent = nullptr);
    void handleFolderMenuChoice (const juce::String& folderPath, bool real, bool viewRow, int id);
    void handleTagMenuChoice (const juce::String& presetPath, const juce::StringArray& tagList, int id);

    // Shows the file manager at a folder, or at the folder holding a file; says so when it cannot start.
    void showInFileManager (const juce::String& path);

private:
    juce::String viewName() const;
    juce::String selectedPresetPath() const;
    void relocateLoaded (const juce::String& path, const juce::String& name);
    void showMenuAt (const juce::MouseEvent& event, std::vector<InlineMenu::Item> items,
                     std::function<void (int)> onChoice);

    BankLists& lists;
    LoadedPresetAccess& loaded;
    BankActionsHost& host;
};
