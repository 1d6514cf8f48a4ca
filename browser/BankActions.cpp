/*
 * Carries out what a user asks of items in the preset bank: moving them to the Trash, renaming,
 * creating folders, dragging between folders, starring, and the context and tag menus that lead
 * there. Deletes, renames and moves change the disk first, then bring the loaded-preset path, the
 * go-back point, the favourites and BankLists into line, rebuild the list and report through the
 * host. BankLists holds the shared paths and selection, so rows are looked up afresh after a
 * rebuild. Menus capture paths when they open, and most choices run through the menuActions
 * callbacks.
 */
#include "browser/BankActions.h"

#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/NameRules.h"
#include "presets/SearchFolding.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace
{
// Marks a drag payload as a folder; a preset's payload is its bare absolute path. The prefix has
// to come off before confinedBankPath sees the text, because that function refuses anything that
// does not start with a slash.
const juce::String folderPayloadPrefix{ "Z517FOLDER:" };
const char* const notInBankText = "That is not in the preset bank. Nothing was moved.";

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
// Text without a slash comes back whole, and text ending in a slash gives an empty name.
juce::String lastComponentOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
juce::String nameOf (const juce::String& path)
{
    return bankscan::presetNameOf (lastComponentOf (path));
}

// Kind "other" counts as well as regular files. The empty juce::File is never taken as existing,
// which lets callers pass on a target that could not be formed.
bool existsAsFile (const juce::File& f)
{
    const auto kind = platform::pathKind (f);
    return f != juce::File() &&
           (kind == platform::PathKind::regularFile || kind == platform::PathKind::other);
}
bool existsAsFolder (const juce::File& f)
{
    return f != juce::File() && platform::pathKind (f) == platform::PathKind::folder;
}
bool existsAtAll (const juce::File& f)
{
    // The link test covers a symbolic link whose target is gone: even where pathKind calls such a
    // path missing, the directory entry still occupies the name.
    return f != juce::File() && (platform::pathKind (f) != platform::PathKind::missing || f.isSymbolicLink());
}

// Linux compares paths exactly; the Default's protection ignores case, as the storage layer does.
bool samePath (const juce::String& a, const juce::String& b)
{
    // Two empty paths must not match, or "nothing loaded" would equal an item without a path.
    // Testing one side is enough: if only b is empty, the two files differ anyway.
    return a.isNotEmpty() && juce::File (a) == juce::File (b);
}
bool isDefaultPreset (const juce::String& path)
{
    return path.isNotEmpty() && path.equalsIgnoreCase (getDefaultPresetFile().getFullPathName());
}

// A path taken from a drag payload: absolute, without "~", "." or ".." pieces, strictly inside the
// bank. Anything else gives an empty file (and no juce::File is ever made from a relative text).
juce::File confinedBankPath (const juce::String& text)
{
    // These tests come before the juce::File below is built, so a relative text is turned away
    // while it is still plain text.
    if (!text.startsWithChar ('/') || text.containsChar ('\0'))
        return {};
    juce::StringArray pieces;
    // No quote characters are given, so a quotation mark in a folder name does not swallow the
    // slashes after it. Whole pieces are compared: "/bank/../x" is refused, while "/bank/..x" gets
    // past this test because "..x" is an ordinary name.
    pieces.addTokens (text, "/", {});
    for (const auto& piece : pieces)
        if (piece == "." || piece == "..")
            return {};
    const juce::File file (text);
    // juce::File may rewrite the text it is given. Any difference beyond trailing slashes refuses
    // the payload, so the file acted on is exactly the one that was named.
    if (file.getFullPathName() != text.trimCharactersAtEnd ("/") || !isInsideBank (file))
        return {};
    return file;
}

// The item at the same place below `newBase` as `path` lies below `oldBase`, joined as text.
juce::String rebased (const juce::String& path, const juce::String& oldBase, const juce::String& newBase)
{
    // With path "/bank/A/sub/p", oldBase "/bank/A" and newBase "/bank/B" the relative part is
    // "sub/p" and the result "/bank/B/sub/p". The path must lie below oldBase, otherwise the
    // relative part would climb with ".."; callers test isAChildOf first.
    return newBase + "/" + juce::File (path).getRelativePathFrom (juce::File (oldBase));
}
// The system's reason in a failed result ("Cannot write to the trash: No space left on device" gives
// "No space left on device"), for messages that must say what really went wrong.
juce::String reasonOf (const juce::Result& result)
{
    auto reason = result.getErrorMessage();
    if (reason.contains (": "))
        reason = reason.fromLastOccurrenceOf (": ", false, false);
    // The callers put the reason in brackets and add their own full stop after it, so the one at
    // the end of the system's text is dropped. A message without ": " is used whole.
    return reason.trimCharactersAtEnd (".");
}
} // namespace

// Explains why a listed preset could not be used. The consequence is a fragment without a full
// stop: "nothing renamed" becomes "Moved or vanished; nothing renamed." A file that is still on
// disk gets the other message, since it is there but could not be used.
juce::String describeFileProblem (const juce::String& path, const juce::String& consequence)
{
    if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && existsAsFile (juce::File (path)))
        return "Could not read that file.";
    return "Moved or vanished; " + consequence + ".";
}

//==============================================================================
juce::String ProcessorPresetAccess::getLoadedPresetPath()
{
    return processor.getLoadedPresetPath();
}
juce::String ProcessorPresetAccess::getLoadedPresetName()
{
    return processor.getLoadedPresetName();
}
int64_t ProcessorPresetAccess::getLoadedPresetTime()
{
    return processor.getLoadedPresetTime();
}

void ProcessorPresetAccess::setLoadedPresetWithTime (const juce::String& path, const juce::String& name,
                                                     int64_t timeMs)
{
    // One step under the processor's lock: the path, name and time never disagree in between.
    processor.setLoadedPresetWithTime (path, name, timeMs);
}

void ProcessorPresetAccess::clearLoadedPreset()
{
    processor.clearLoadedPreset();
}
void ProcessorPresetAccess::setRescueSlot (const juce::String& path, const juce::String& name)
{
    processor.setRescueSlot (path, name);
}
void ProcessorPresetAccess::clearGoBackPointIfUnder (const juce::File& removed)
{
    processor.clearGoBackPointIfUnder (removed);
}
void ProcessorPresetAccess::retargetGoBackPoint (const juce::File& oldItem, const juce::File& newItem)
{
    processor.retargetGoBackPoint (oldItem, newItem);
}

//==============================================================================
BankActions::BankActions (BankLists& l, LoadedPresetAccess& a, BankActionsHost& h)
    : lists (l)
    , loaded (a)
    , host (h)
{
}

// Knows two views only: whatever is not Favorites is called Search. It therefore makes sense only
// when viewMode is not folderView, which callers check before they ask.
juce::String BankActions::viewName() const
{
    return lists.viewMode == BankLists::favoritesView ? "Favorites" : "Search";
}

juce::String BankActions::selectedPresetPath() const
{
    // List rows and presetPaths run in parallel. With no selection the row is -1, and a row past
    // the end can remain from a longer list; both give an empty string, which callers read as "no
    // preset selected".
    const auto row = lists.getPresetList().getSelectedRow();
    return juce::isPositiveAndBelow (row, lists.presetPaths.size()) ? lists.presetPaths[row] : juce::String();
}

//==============================================================================
void BankActions::deleteSelected()
{
    // The last click decides what is deleted: after a click on a folder, that folder is the target
    // even if a preset row is still selected.
    if (lists.folderClickedLast)
    {
        // Favorites and Search are refused first, as currentFolder says nothing about them. Index
        // 0 is the bank itself, so only indices from 1 up can be deleted.
        if (lists.viewMode != BankLists::folderView)
            host.showStatus (
                viewName() +
                " is a view, not a folder. Click a preset to delete it, or pick a folder on the left.");
        else if (lists.currentFolder > 0 && lists.currentFolder < lists.folderPaths.size())
            confirmDeleteFolder (lists.folderPaths[lists.currentFolder]);
        else
            host.showStatus ("That is the preset bank itself, not a folder. Select a folder to delete it.");
        return;
    }

    const auto path = selectedPresetPath();
    if (path.isEmpty())
    {
        host.showStatus ("Select a preset to delete, or pick a folder on the left.");
        return;
    }
    if (isDefaultPreset (path))
    {
        host.showStatus (quoted ("Default") +
                         " is the startup preset and cannot be deleted here. Save over it to "
                         "change what a new instance starts with.");
        return;
    }
    // The path is captured by value because the selection may change while the question is open.
    // deletePresetToTrash checks the file again when the answer comes. The callback also holds
    // this, so the object has to outlive the open question.
    host.askToConfirm ("Delete " + quoted (nameOf (path)) + "?",
                       [this, path] { deletePresetToTrash (path); });
}

// Builds the question from the counts. One preset and two other files give "It contains 1 preset
// and 2 other files, which go with it. You can put them back from the Trash." The ending follows
// the sum, here 3; a single item in total gives "which goes with it".
juce::String BankActions::folderQuestion (const juce::String& lastComponent, int presets, int others,
                                          Readable readable)
{
    auto text = "Move the folder " + quoted (lastComponent) + " to the Trash?\n\n";
    // With nothing readable the counts mean nothing, so they are left out; saying "It is empty"
    // here could talk the user into losing presets.
    if (readable == Readable::none)
        return text + "It cannot be read (no permission), so what it holds is not known. Everything in it "
                      "goes with it; you can put it back from the Trash.";
    const auto unreadPart = readable == Readable::partly
                                ? juce::String (" Some folders in it cannot be read (no permission); "
                                                "whatever they hold goes too.")
                                : juce::String();
    // Zero counts prove an empty folder only if everything could be read. With unreadable
    // subfolders the text says that no readable file was found and adds the warning about the
    // rest.
    if (presets == 0 && others == 0)
        return text + (unreadPart.isEmpty() ? juce::String ("It is empty.")
                                            : "It holds no file that can be read." + unreadPart);
    text += "It contains " + juce::String (presets) + " preset" + (presets == 1 ? "" : "s");
    if (others > 0)
        text += " and " + juce::String (others) + " other file" + (others == 1 ? "" : "s");
    text += presets + others == 1 ? ", which goes with it." : ", which go with it.";
    return text + unreadPart + " You can put them back from the Trash.";
}

void BankActions::confirmDeleteFolder (const juce::String& folder)
{
    const juce::File dir (folder);
    // The folder may have gone since the list was built. It is then marked as removed and the list
    // rebuilt, so that the stale row does not invite a second try.
    if (!existsAsFolder (dir))
    {
        host.showStatus ("The folder " + quoted (lastComponentOf (folder)) +
                         " is gone (renamed, moved or deleted outside Z517). Nothing was deleted.");
        lists.markFolderRemoved (folder);
        lists.rebuildPresetList();
        return;
    }
    int presets = 0, others = 0;
    auto readable = Readable::all;
    // A failed count says only that something could not be read. Listing the folder itself then
    // tells the cases apart: if that works, the trouble lies deeper and the counts are partial; if
    // not, nothing in it is known.
    if (!countFolderContents (dir, presets, others))
        readable = platform::listFolder (dir).readable ? Readable::partly : Readable::none;
    host.askToConfirm (folderQuestion (lastComponentOf (folder), presets, others, readable),
                       [this, folder] { deleteFolderToTrash (folder); });
}

void BankActions::deletePresetToTrash (const juce::String& path)
{
    const juce::File file (path);
    // Checked again although the preset was listed when the question was asked: time has passed
    // and another program may have removed the file. The message says it did not go to the Trash,
    // so nobody looks for it there.
    if (!existsAsFile (file))
    {
        host.showStatus (quoted (nameOf (path)) +
                         " is already gone (deleted or moved outside Z517). It was NOT moved to the Trash.");
        lists.markPathRemoved (path);
        lists.rebuildPresetList();
        return;
    }
    if (!isInsideBank (file))
    {
        host.showStatus ("That preset lies outside the preset bank. It was NOT deleted.");
        return;
    }
    // Nothing that refers to the preset is touched until this has succeeded. On failure the loaded
    // preset, go-back point, star and list all stay as they were.
    if (const auto trashed = platform::moveToTrash (file); trashed.failed())
    {
        host.showStatus ("Could not move that preset to the Trash (" + reasonOf (trashed) +
                         "). It was NOT deleted.");
        return;
    }
    lists.noteOwnChange();

    if (samePath (loaded.getLoadedPresetPath(), path))
        forgetRemovedLoadedPreset (path, loaded.getLoadedPresetName());
    loaded.clearGoBackPointIfUnder (file);
    juce::String error;
    // A favourites list that cannot be saved does not undo the delete. The error only adds a
    // sentence to the closing message, since the preset is already in the Trash.
    removeFavouritesUnder (file, error);
    lists.markPathRemoved (path);
    lists.rebuildPresetList();
    host.showStatus (
        juce::String ("Deleted (moved to the Trash).") +
        (error.isNotEmpty() ? " Its star is still listed: the favorites list could not be saved." : ""));
}

void BankActions::deleteFolderToTrash (const juce::String& folder)
{
    const juce::File dir (folder);
    // Used after markFolderRemoved. The parent is looked up by path and not by a remembered index,
    // because indices shift when a folder leaves the list. A parent that is not listed gives a
    // negative index, which jmax turns into 0, the bank itself.
    const auto selectParent = [this, &dir]
    {
        lists.currentFolder =
            juce::jmax (0, lists.folderIndexOfPath (dir.getParentDirectory().getFullPathName()));
        // If this stayed set, pressing delete again would ask about the parent folder that has
        // just become current.
        lists.folderClickedLast = false;
    };
    if (!existsAsFolder (dir))
    {
        host.showStatus (
            "The folder " + quoted (lastComponentOf (folder)) +
            " is gone (renamed, moved or deleted outside Z517). It was NOT moved to the Trash, and no "
            "stars were changed.");
        lists.markFolderRemoved (folder);
        selectParent();
        lists.rebuildPresetList();
        return;
    }
    if (!isInsideBank (dir))
    {
        host.showStatus ("That folder lies outside the preset bank. It was NOT deleted.");
        return;
    }
    if (const auto trashed = platform::moveToTrash (dir); trashed.failed())
    {
        host.showStatus ("Could not move that folder to the Trash (" + reasonOf (trashed) +
                         "). It was NOT deleted.");
        return;
    }
    lists.noteOwnChange();

    const auto loadedPath = loaded.getLoadedPresetPath();
    // isAChildOf covers every depth, so a loaded preset in a subfolder of the deleted folder is
    // caught too.
    if (loadedPath.isNotEmpty() && juce::File (loadedPath).isAChildOf (dir))
        forgetRemovedLoadedPreset (loadedPath, loaded.getLoadedPresetName());
    loaded.clearGoBackPointIfUnder (dir);
    juce::String error;
    removeFavouritesUnder (dir, error);
    lists.markFolderRemoved (folder);
    selectParent();
    lists.rebuildPresetList();
    host.showStatus (
        "Folder " + quoted (lastComponentOf (folder)) + " moved to the Trash." +
        (error.isNotEmpty() ? " Its stars are still listed: the favorites list could not be saved." : ""));
}

// The path and name must be read before the call, as both callers do: the loaded preset is cleared
// first, and the rescue slot is then filled with what it used to be.
void BankActions::forgetRemovedLoadedPreset (const juce::String& path, const juce::String& name)
{
    loaded.clearLoadedPreset();
    loaded.setRescueSlot (path, name);
    host.refreshBankBars();
}

//==============================================================================
BankActions::RenameStart BankActions::beginRename()
{
    // A refusal shows its reason and returns with kind untouched. Kind is set only when a folder
    // has been picked or a preset's record has been read, so it tells the caller whether there is
    // something to rename.
    RenameStart start;
    const auto path = selectedPresetPath();
    // A selected preset takes precedence over the clicked folder here, whereas deleteSelected goes
    // by the last click alone.
    if (lists.folderClickedLast && path.isEmpty())
    {
        if (lists.viewMode != BankLists::folderView)
            host.showStatus (
                viewName() +
                " is a view, not a folder. Click a preset to rename it, or pick a folder on the left.");
        else if (lists.currentFolder > 0 && lists.currentFolder < lists.folderPaths.size())
        {
            start.kind = RenameStart::folder;
            start.folderPath = lists.folderPaths[lists.currentFolder];
        }
        else
            host.showStatus ("That is the preset bank itself, not a folder. Select a folder to rename it.");
        return start;
    }
    if (path.isEmpty())
    {
        host.showStatus ("Select a preset to rename, or pick a folder on the left.");
        return start;
    }
    if (isDefaultPreset (path))
    {
        host.showStatus (
            quoted ("Default") +
            " is the startup preset and cannot be renamed. Every new instance looks for it by that name.");
        return start;
    }

    const juce::File file (path);
    // The time is read before the contents on purpose. If the file is rewritten between the two
    // reads, the request holds an older time than the file, and renamePreset refuses. In the other
    // order the newer time would vouch for old contents.
    start.request.modTime = (int64_t)platform::modificationTimeMs (file);
    if (!readPresetRecord (file, start.request.record))
    {
        host.showStatus (describeFileProblem (path, "nothing renamed"));
        return start;
    }
    start.kind = RenameStart::preset;
    start.request.path = path;
    start.request.shownName = nameOf (path);
    // The note is prepared for editing with no role; renamePreset applies the record's own role
    // again before it writes. The tags are split and rejoined with ", " so that the field shows an
    // even list that splitTags can take apart again.
    start.description = decorateNoteWithRole (start.request.record.note, false, 0);
    start.tags = splitTags (start.request.record.tags.joinIntoString (",")).joinIntoString (", ");
    return start;
}

// Checks the typed texts, then the state of the file, then the new name, and only then renames and
// writes the record. False means that nothing was renamed. True means the file has its new name,
// even if the description, the tags or the star could not follow; the message tells which.
bool BankActions::renamePreset (const RenameRequest& request, const juce::String& nameText,
                                const juce::String& descriptionText, const juce::String& tagsText)
{
    const auto typed = nameText.trim();
    if (const auto error = validatePresetName (typed); error.isNotEmpty())
    {
        host.showStatus (capitaliseFirstLetter (error));
        return false;
    }
    if (!host.checkDescriptionText (descriptionText) || !host.checkTagsText (tagsText))
        return false;

    const juce::File file (request.path);
    const auto shown = quoted (request.shownName);
    if (!existsAsFile (file))
    {
        // Three cases need different advice: the whole folder has gone, only the file has gone, or
        // a folder now stands where the preset was. The parent is tested first because its loss
        // explains the missing file.
        if (!existsAsFolder (file.getParentDirectory()))
            host.showStatus (
                "The folder that held " + shown +
                " was renamed, moved or deleted outside Z517. Z517 does not guess which folder it became. "
                "Nothing was renamed - close this, find the preset in the browser and rename it there.");
        else if (!existsAsFolder (file))
            host.showStatus (shown + " is gone (moved or deleted outside Z517). Nothing was renamed.");
        else
            host.showStatus ("A folder now has the name " + shown +
                             ". The preset file is gone. Nothing was renamed.");
        return false;
    }
    // The request carries the contents read when the panel opened, and writing them back would
    // wipe out a later change by someone else. Negative times are raised to 0 first, as the cast
    // to unsigned would turn them into huge ones.
    if (presetChangedOnDisk (file, (uint64_t)juce::jmax<int64_t> (0, request.modTime)))
    {
        host.showStatus (
            shown + " changed on disk since you opened RENAME (another instance, or another program). "
                    "Nothing was renamed - close this and reopen RENAME to work from the current contents.");
        return false;
    }

    auto record = request.record;
    record.name = decorateNameWithRole (typed, record.hasRole, record.role);
    record.note = decorateNoteWithRole (descriptionText, record.hasRole, record.role);
    record.tags = splitTags (tagsText);
    // The typed name passed this check already, but the role may have altered it, and it is the
    // decorated name that becomes the file name.
    if (const auto error = validatePresetName (record.name); error.isNotEmpty())
    {
        host.showStatus (capitaliseFirstLetter (error));
        return false;
    }

    const auto target = presetFileForName (file.getParentDirectory(), record.name);
    // On Linux a name in another letter case is another file: renaming onto it is refused here.
    if (target != file && existsAsFile (target))
    {
        host.showStatus (quoted (record.name) + " already exists there. Nothing was renamed.");
        return false;
    }
    // The test above gives the clear message for the usual clash. This call covers the gap after
    // it, when another program can take the name, because it refuses to overwrite.
    if (target == juce::File() || !renameWithoutOverwrite (file, target))
    {
        host.showStatus (
            "Could not rename that file to " + quoted (record.name) +
            ". Something took that name just now, or the folder refused the write. Nothing was renamed.");
        return false;
    }

    juce::String favouritesError;
    moveFavourites (file, target, favouritesError);
    lists.markPathRemoved (request.path);

    // Loaded path, loaded time and file time are all taken before the metadata is written, since
    // that write gives the file a new time and the comparison below needs the old one.
    const auto loadedPath = loaded.getLoadedPresetPath();
    const auto wasLoaded = samePath (loadedPath, request.path);
    const auto haveLoaded = loadedPath.isNotEmpty();
    const auto storedTime = loaded.getLoadedPresetTime();
    const auto timeBeforeWrite = (int64_t)platform::modificationTimeMs (target); // a rename keeps it
    const auto written = writePresetMetadata (target, record);
    lists.noteOwnChange();

    loaded.clearGoBackPointIfUnder (file);
    // Say the preset was loaded at file time 1000 and our write makes it 2000. If the file still
    // stood at 1000 before the write, 2000 is stored. If someone had saved it at 1500, the stored
    // time stays 1000 and still differs from the file's.
    if (wasLoaded)
    {
        // Our own write counts as loaded content only when nothing else had changed the file since the
        // load; otherwise the old time stays, so that SAVE still warns.
        const auto newTime =
            storedTime == timeBeforeWrite ? (int64_t)platform::modificationTimeMs (target) : storedTime;
        loaded.setLoadedPresetWithTime (target.getFullPathName(), record.name, newTime);
    }
    // With a loaded path, that path alone decides whether the shown name changes. Without one
    // there is only the name to go by, so the host's name is compared with the one the preset had
    // before.
    if (haveLoaded ? wasLoaded : host.getLoadedPresetName() == request.shownName)
        host.setLoadedPresetName (record.name);

    // The rebuild must come first: selecting goes by path, and the new path is not in the list
    // until then.
    lists.rebuildPresetList();
    lists.selectPresetByPath (target.getFullPathName());
    host.showStatus ("Renamed to " + record.name +
                     (written ? ""
                              : ", but could not update the file's contents - its description and tags are "
                                "still the old ones.") +
                     (favouritesError.isNotEmpty()
                          ? " Its star DID NOT FOLLOW: the favorites list could not be saved."
                          : ""));
    return true;
}

void BankActions::relocateLoaded (const juce::String& path, const juce::String& name)
{
    // Keeps the stored time. Moving a file does not alter its modification time, so the old value
    // still tells whether the contents have changed since the load.
    loaded.setLoadedPresetWithTime (path, name, loaded.getLoadedPresetTime());
}

//==============================================================================
BankActions::FolderStart BankActions::createFolder()
{
    // Creates nothing on disk. It gathers what the name panel needs, and createOrRenameFolder does
    // the work once a name has been entered. The parent is stored as a path, so a later change of
    // selection does not redirect the new folder.
    FolderStart start;
    if (lists.viewMode != BankLists::folderView)
    {
        host.showStatus ("Pick a folder on the left first; " + viewName() +
                         " is a view, not a place a folder can go inside.");
        return start;
    }
    start.opened = true;
    if (juce::isPositiveAndBelow (lists.currentFolder, lists.folderPaths.size()))
        start.parent = lists.folderPaths[lists.currentFolder];
    const auto where = lists.currentFolder != 0 ? quoted (lists.folderRowLabel (lists.currentFolder))
                                                : juce::String ("the top of the bank");
    start.hint = "The new folder goes inside " + where +
                 ". Right-click a folder to create one inside that folder instead.";
    start.title = "FOLDER NAME";
    return start;
}

BankActions::FolderStart BankActions::beginRenameFolder (const juce::String& folder)
{
    // Borrows the view check and the opened flag from createFolder, then replaces the texts. A
    // non-empty folderToRename is what makes createOrRenameFolder rename instead of create.
    auto start = createFolder();
    if (!start.opened)
        return start;
    start.folderToRename = folder;
    start.name = lastComponentOf (folder);
    start.hint = "Rename the folder. The presets inside keep their own names untouched.";
    start.title = "RENAME FOLDER";
    return start;
}

// Serves both panels: an empty folderToRename means create, and newFolderParent matters only then.
// False leaves the bank unchanged; true means that the folder now has the name, including when it
// had it before.
bool BankActions::createOrRenameFolder (const juce::String& nameText, const juce::String& folderToRename,
                                        const juce::String& newFolderParent)
{
    const auto name = nameText.trim();
    // Read now because the rebuild further down changes the rows. The old path is needed
    // afterwards to find the same preset inside the renamed folder.
    const auto selected = selectedPresetPath();
    if (const auto error = validatePresetName (name); error.isNotEmpty())
    {
        host.showStatus (capitaliseFirstLetter (error));
        return false;
    }

    const auto parent = folderToRename.isNotEmpty()
                            ? juce::File (folderToRename).getParentDirectory()
                            : (newFolderParent.isNotEmpty() ? juce::File (newFolderParent) : juce::File());
    const auto target = folderForName (parent, name);
    // To be called after rebuildPresetList, when the folder is in the list. The folder list shows
    // Favorites and Search above the folders, so folder index 3 sits in row 5.
    const auto selectTarget = [this, &target]
    {
        const auto index = lists.folderIndexOfPath (target.getFullPathName());
        if (index >= 0)
        {
            lists.selectFolderRow (index);
            lists.selectFolderListRow (index + 2);
        }
    };

    if (folderToRename.isNotEmpty())
    {
        const juce::File old (folderToRename);
        if (name == lastComponentOf (folderToRename))
            return true; // unchanged: the panel closes without a message
        // A target equal to the folder itself is not a clash. Everything else that holds the name
        // counts, files and dangling links included, not just folders.
        if (target != old && existsAtAll (target))
        {
            host.showStatus (quoted (name) + " already exists.");
            return false;
        }
        if (target == juce::File() || !renameWithoutOverwrite (old, target))
        {
            host.showStatus ("Could not rename that folder to " + quoted (name) +
                             ". Something took that name just now, or the bank refused the write.");
            return false;
        }
        lists.noteOwnChange();
        juce::String favouritesError;
        moveFavourites (old, target, favouritesError);
        lists.markFolderRemoved (folderToRename);
        // The folder is gone from its old place by now, but isAChildOf works on the path text and
        // so still recognises what used to lie inside.
        const auto loadedPath = loaded.getLoadedPresetPath();
        if (loadedPath.isNotEmpty() && juce::File (loadedPath).isAChildOf (old))
            relocateLoaded (rebased (loadedPath, folderToRename, target.getFullPathName()),
                            loaded.getLoadedPresetName());
        loaded.retargetGoBackPoint (old, target);

        lists.rebuildPresetList();
        selectTarget();
        // The selected preset moved along with its folder, so it is looked up under its new path;
        // the old one no longer appears in the list.
        if (selected.isNotEmpty() && juce::File (selected).isAChildOf (old))
            lists.selectPresetByPath (rebased (selected, folderToRename, target.getFullPathName()));
        host.showStatus ("Folder renamed to " + quoted (name) + "." +
                         (favouritesError.isNotEmpty()
                              ? " The stars inside DID NOT FOLLOW: the favorites list could not be saved."
                              : ""));
        return true;
    }

    if (existsAsFolder (target))
    {
        host.showStatus ("Folder " + quoted (name) + " already exists.");
        return false;
    }
    if (target == juce::File())
    {
        host.showStatus ("Could not create that folder.");
        return false;
    }
    // An existing folder and an empty target have been dealt with above, so what is left here is
    // another kind of entry under that name, or a link that leads nowhere.
    if (platform::pathKind (target) != platform::PathKind::missing || target.isSymbolicLink())
    {
        host.showStatus ("Could not create that folder: a file named " + quoted (name) + " is there.");
        return false;
    }
    if (const auto created = createBankFolder (target); created.failed())
    {
        host.showStatus ("Could not create that folder (" + reasonOf (created) + ").");
        return false;
    }
    lists.noteOwnChange();
    lists.rebuildPresetList();
    selectTarget();
    host.showStatus ("Folder " + quoted (name) + " ready; Save will put presets in it.");
    return true;
}

//==============================================================================
bool BankActions::isAcceptedDragDescription (const juce::var& description)
{
    // Looks only at the form of the payload, which is enough while the mouse is moving. Whether
    // the path lies in the bank and still exists is settled on the drop.
    if (!description.isString())
        return false;
    const auto text = description.toString();
    return text.endsWith (ids::presetExtension) || text.startsWith (folderPayloadPrefix);
}

void BankActions::setDropHighlight (int row)
{
    // A drag reports the same row many times over; without this test every small mouse movement
    // would repaint the folder list.
    if (row == lists.dropHighlightRow)
        return;
    lists.dropHighlightRow = row;
    lists.getFolderList().repaint();
}

// The row decides the meaning of the drop: 0 stars a preset, 1 is Search and takes nothing, and
// from 2 on the folder index is row - 2, so row 2 is the top of the bank.
void BankActions::dropOnFolderList (const juce::String& description, int row)
{
    const auto isFolder = description.startsWith (folderPayloadPrefix);
    if (row == 0)
    {
        if (isFolder)
        {
            host.showStatus ("Folders cannot be favorites. Star the presets inside it instead.");
            return;
        }
        const auto file = confinedBankPath (description);
        if (file == juce::File())
        {
            host.showStatus (notInBankText);
            return;
        }
        const auto name = quoted (nameOf (description));
        if (!existsAsFile (file))
        {
            host.showStatus (name + " is gone (deleted or moved outside Z517). It was not starred.");
            lists.markPathRemoved (file.getFullPathName());
            lists.rebuildPresetList();
            return;
        }
        // The call below toggles, so dropping a preset that has a star would take the star away.
        // An empty key skips this test and leaves the outcome to toggleFavouriteStar.
        const auto key = bankKeyForFile (file);
        if (key.isNotEmpty() && readFavourites().contains (key, true))
        {
            host.showStatus (name + " is already a favorite. Click its star to remove it.");
            return;
        }
        juce::String error;
        toggleFavouriteStar (file, error);
        if (error.isNotEmpty())
        {
            host.showStatus (error);
            return;
        }
        lists.reloadFavouriteKeys();
        if (lists.viewMode != BankLists::folderView)
            lists.postViewRefresh();
        lists.getFolderList().repaint();
        lists.getPresetList().repaint();
        host.showStatus (name + " is now a favorite; the file did not move.");
        return;
    }
    if (row == 1)
    {
        host.showStatus ("Search is a view, not a place. Drop it on a folder, or on Favorites to star it.");
        return;
    }
    // A drop beside the rows arrives as row -1 and becomes folder index -3. The range check in
    // both move functions turns it away before folderPaths is read.
    if (isFolder)
        moveFolderToFolder (description.fromFirstOccurrenceOf (folderPayloadPrefix, false, false), row - 2);
    else
        movePresetToFolder (description, row - 2);
}

void BankActions::movePresetToFolder (const juce::String& path, int folderIndex)
{
    const auto src = confinedBankPath (path);
    if (src == juce::File())
    {
        host.showStatus (notInBankText);
        return;
    }
    const auto name = quoted (nameOf (path));
    if (!existsAsFile (src))
    {
        host.showStatus (name + " is gone (deleted or moved outside Z517). Nothing was moved.");
        lists.markPathRemoved (src.getFullPathName());
        lists.rebuildPresetList();
        return;
    }
    if (isDefaultPreset (src.getFullPathName()))
    {
        host.showStatus (quoted ("Default") +
                         " is the startup preset and stays in the bank root. Nothing was moved.");
        return;
    }
    if (folderIndex < 0 || folderIndex >= lists.folderPaths.size())
    {
        host.showStatus ("That folder is no longer in the bank. Nothing was moved.");
        lists.rebuildPresetList();
        return;
    }
    const auto dest = lists.folderPaths[folderIndex];
    const auto where =
        folderIndex != 0 ? quoted (lastComponentOf (dest)) : juce::String ("the top of the bank");
    // Without this test the target below would be the preset itself, and the user would be told
    // that the folder already has one of that name.
    if (samePath (src.getParentDirectory().getFullPathName(), dest))
    {
        host.showStatus (name + " is already in " + where + ".");
        return;
    }
    const auto target = platform::childOf (juce::File (dest), src.getFileName());
    if (existsAsFile (target))
    {
        host.showStatus (where + " already has a " + name + ". Rename one of them first; nothing was moved.");
        return;
    }
    if (target == juce::File() || !renameWithoutOverwrite (src, target))
    {
        host.showStatus (
            "Could not move " + name + " to " + where +
            ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }
    lists.noteOwnChange();
    // Loaded preset, go-back point and star all refer to the preset by its path, so each has to be
    // pointed at the new place once the file has moved.
    if (samePath (loaded.getLoadedPresetPath(), src.getFullPathName()))
        relocateLoaded (target.getFullPathName(), nameOf (target.getFullPathName()));
    loaded.retargetGoBackPoint (src, target);
    juce::String error;
    // A negative result means that the new path cannot be stored as a favourite; a failed save is
    // reported through error instead. The preset stays moved in both cases.
    const auto moved = moveFavourites (src, target, error);
    lists.markPathRemoved (src.getFullPathName());
    // The destination becomes the current folder before the rebuild, so that the rebuilt list
    // holds the moved preset and the next line can select it.
    lists.currentFolder = juce::jmax (0, folderIndex);
    lists.rebuildPresetList();
    lists.selectPresetByPath (target.getFullPathName());
    host.showStatus (
        "Moved " + name + " to " + where + "." +
        (moved < 0 ? " ITS STAR DID NOT FOLLOW: that folder's name holds a character the favorites list "
                     "cannot store. Rename the folder and star it again."
                   : "") +
        (error.isNotEmpty() ? " ITS STAR DID NOT FOLLOW: the favorites list could not be saved." : ""));
}

void BankActions::moveFolderToFolder (const juce::String& path, int folderIndex)
{
    const auto src = confinedBankPath (path);
    if (src == juce::File())
    {
        host.showStatus (notInBankText);
        return;
    }
    const auto last = quoted (lastComponentOf (src.getFullPathName()));
    if (!existsAsFolder (src))
    {
        host.showStatus ("The folder " + last +
                         " is gone (renamed, moved or deleted outside Z517). Nothing was moved.");
        lists.markFolderRemoved (src.getFullPathName());
        lists.rebuildPresetList();
        return;
    }
    if (folderIndex < 0 || folderIndex >= lists.folderPaths.size())
    {
        host.showStatus ("That folder is no longer in the bank. Nothing was moved.");
        lists.rebuildPresetList();
        return;
    }
    const juce::File dest (lists.folderPaths[folderIndex]);
    const auto where =
        folderIndex != 0 ? quoted (lists.folderRowLabel (folderIndex)) : juce::String ("the top of the bank");
    // Moving "/bank/A" into "/bank/A/B" would put the folder inside itself. It is caught before
    // the rename so that the message can name the real reason and not a refused write.
    if (dest == src || dest.isAChildOf (src))
    {
        host.showStatus ("Cannot move " + last + " inside itself.");
        return;
    }
    if (src.getParentDirectory() == dest)
    {
        host.showStatus (last + " is already in " + where + ".");
        return;
    }
    const auto target = platform::childOf (dest, src.getFileName());
    // Any entry of that name blocks the move, a file or a dangling link as well as a folder.
    if (target != juce::File() && existsAtAll (target))
    {
        host.showStatus (where + " already has a folder called " + last +
                         ". Rename one of them first; nothing was moved.");
        return;
    }
    if (target == juce::File() || !renameWithoutOverwrite (src, target))
    {
        host.showStatus (
            "Could not move folder " + last + " to " + where +
            ". Something took that name just now, or the folder refused the write. Nothing was moved.");
        return;
    }
    lists.noteOwnChange();
    const auto loadedPath = loaded.getLoadedPresetPath();
    if (loadedPath.isNotEmpty() && juce::File (loadedPath).isAChildOf (src))
        relocateLoaded (rebased (loadedPath, src.getFullPathName(), target.getFullPathName()),
                        loaded.getLoadedPresetName());
    loaded.retargetGoBackPoint (src, target);
    juce::String error;
    // For a folder the negative result also carries a number: -3 means that three stars inside
    // could not follow, which the message shows as 3.
    const auto moved = moveFavourites (src, target, error);
    lists.markFolderRemoved (src.getFullPathName());
    lists.currentFolder = juce::jmax (0, folderIndex);
    // The destination's index may shift once the source leaves the list: rebuild finds it by path.
    lists.rebuildPresetList();
    host.showStatus (
        "Moved folder " + last + " to " + where + ", with everything in it." +
        (moved < 0 ? " " + juce::String (-moved) +
                         " star(s) inside DID NOT FOLLOW: the destination folder's name holds a character "
                         "the favorites list cannot store. Rename it and star them again."
                   : juce::String()) +
        (error.isNotEmpty() ? " The stars inside DID NOT FOLLOW: the favorites list could not be saved."
                            : ""));
}

//==============================================================================
std::vector<InlineMenu::Item> BankActions::buildPresetMenuItems (int row) const
{
    using Item = InlineMenu::Item;
    // A right-click below the last row gives no hit. The menu still opens, titled with the view or
    // folder, but what needs a preset is disabled.
    const auto hit = juce::isPositiveAndBelow (row, lists.presetPaths.size());
    juce::String title;
    if (hit)
        title = nameOf (lists.presetPaths[row]);
    else if (lists.viewMode != BankLists::folderView)
        title = viewName();
    else if (juce::isPositiveAndBelow (lists.currentFolder, lists.folderPaths.size()))
        title = lastComponentOf (lists.folderPaths[lists.currentFolder]);

    // handlePresetMenuChoice goes by these numbers and not by the order shown, so an entry can be
    // moved freely but must keep its number. "Save here..." needs folder view because the other
    // views are not places on disk.
    return { Item::header (title),       Item (1, "Load preset", hit),
             Item::separator(),          Item (2, "Save here...", lists.viewMode == BankLists::folderView),
             Item (3, "Rename...", hit), Item (7, "Edit description and tags...", hit),
             Item (8, "Tags", hit),      Item (4, "Delete", hit),
             Item::separator(),          Item (6, "Save these settings as the startup default"),
             Item::separator(),          Item (5, "Show in File Manager") };
}

BankActions::PresetMenuContext BankActions::capturePresetMenu (int row) const
{
    // Stores paths and not the row, as the list may be rebuilt while the menu is open and the same
    // row could then hold another preset. The folder is kept for a click that hit no preset;
    // outside folder view it is the bank root.
    PresetMenuContext context;
    context.hit = juce::isPositiveAndBelow (row, lists.presetPaths.size());
    if (context.hit)
        context.presetPath = lists.presetPaths[row];
    if (lists.viewMode != BankLists::folderView)
        context.folderPath = lists.getRoot().getFullPathName();
    else if (juce::isPositiveAndBelow (lists.currentFolder, lists.folderPaths.size()))
        context.folderPath = lists.folderPaths[lists.currentFolder];
    return context;
}

std::vector<InlineMenu::Item> BankActions::buildFolderMenuItems (int folderListRow) const
{
    using Item = InlineMenu::Item;
    if (folderListRow == 0 || folderListRow == 1)
        return { Item::header (folderListRow == 0 ? "Favorites" : "Search"),
                 Item (4, "Show preset bank in File Manager") };

    // Row 2 is index 0, the bank itself. It gets "New folder..." and "Show in File Manager" but
    // neither rename nor delete, hence the test for index >= 1.
    const auto index = folderListRow - 2;
    const auto real = index >= 1 && index < lists.folderPaths.size();
    std::vector<Item> items{ Item::header (real ? lastComponentOf (lists.folderPaths[index]) : "Preset bank"),
                             Item (1, "New folder...") };
    if (real)
    {
        // Only the preset count goes into the label. A folder that holds nothing but other files
        // therefore reads plain "Delete folder..."; folderQuestion is where those are mentioned.
        int presets = 0, others = 0;
        countFolderContents (juce::File (lists.folderPaths[index]), presets, others);
        items.push_back (Item (2, "Rename folder..."));
        items.push_back (Item (3, presets == 0
                                      ? juce::String ("Delete folder...")
                                      : "Delete folder (" + juce::String (presets) + " presets)..."));
    }
    items.push_back (Item::separator());
    items.push_back (Item (4, "Show in File Manager"));
    return items;
}

std::vector<BankActions::TagCount> BankActions::collectBankTags() const
{
    std::vector<TagCount> tags;
    // Without an index there are no statistics: the tag menu then lists only the preset's own
    // tags, each with a count of 0.
    if (lists.bankIndex == nullptr)
        return tags;
    // Maps each folded key to a position in tags. A position stays valid when push_back moves the
    // vector's contents, which a pointer would not. Spellings with the same key share one count
    // and appear in the spelling met first.
    std::unordered_map<juce::String, size_t, BankIndex::PathHash> positions;
    for (const auto& entry : lists.bankIndex->entries)
        for (const auto& tag : entry.tags)
        {
            const auto key = foldForSearch (tag);
            if (key.isEmpty())
                continue;
            const auto found = positions.find (key);
            if (found == positions.end())
            {
                positions.emplace (key, tags.size());
                tags.push_back ({ key, 1, tag });
            }
            else
                ++tags[found->second].count;
        }
    // Most used first. Equal counts are ordered by key, because std::sort promises no order among
    // equals and the menu could otherwise shuffle them.
    std::sort (tags.begin(), tags.end(),
               [] (const TagCount& a, const TagCount& b)
               {
                   if (a.count != b.count)
                       return a.count > b.count;
                   return a.key.compareIgnoreCase (b.key) < 0;
               });
    return tags;
}

// Fills items and tagList in step: the entry with id 100 + n stands for tagList[n], which is how
// handleTagMenuChoice finds the tag again. Both are cleared first, so an unreadable preset leaves
// an empty tagList and one disabled line.
void BankActions::buildTagMenu (const juce::String& presetPath, std::vector<InlineMenu::Item>& items,
                                juce::StringArray& tagList) const
{
    using Item = InlineMenu::Item;
    items.clear();
    tagList.clear();
    PresetRecord record;
    const auto readable = readPresetRecord (juce::File (presetPath), record);
    items.push_back (Item::header (nameOf (presetPath) + " - tags"));
    if (!readable)
    {
        items.push_back (Item (0, "(could not read that preset)", false));
        return;
    }

    const auto stats = collectBankTags();
    std::unordered_map<juce::String, int, BankIndex::PathHash> counts;
    for (const auto& t : stats)
        counts.emplace (t.key, t.count);
    juce::StringArray shownKeys;
    constexpr int maxTagItems = 12;
    const auto add = [&] (const juce::String& text, bool ticked)
    {
        // Looked up by folded key, so a preset's own spelling finds the bank's count. A tag that
        // the index does not have shows 0.
        const auto key = foldForSearch (text);
        const auto found = counts.find (key);
        const auto count = found != counts.end() ? found->second : 0;
        // The id uses the list's size before the tag is added: the first tag gets 100 and, with at
        // most 12 tags, the last gets 111.
        items.push_back (
            Item (100 + tagList.size(), text + "  (" + juce::String (count) + ")", true, ticked));
        tagList.add (text);
        shownKeys.add (key);
    };
    // The preset's own tags come first, ticked, then the bank's most used ones that are not shown
    // yet. A preset with 3 tags leaves room for 9 others.
    for (const auto& tag : record.tags)
        if (tagList.size() < maxTagItems)
            add (tag, true);
    for (const auto& t : stats)
        if (tagList.size() < maxTagItems && !shownKeys.contains (t.key, false))
            add (t.displayName, false);

    items.push_back (Item::separator());
    items.push_back (Item (1, "New tag..."));
    // Shares id 1 with "New tag...", as both lead to the description and tags editor. With 30 tags
    // in the bank and 12 shown, the entry reads "More tags... (30 in the bank)".
    if (tagList.size() < (int)stats.size())
        items.push_back (Item (1, "More tags... (" + juce::String ((int)stats.size()) + " in the bank)"));
}

void BankActions::handlePresetMenuChoice (const PresetMenuContext& context, int id,
                                          const juce::MouseEvent* openingEvent)
{
    // Actions that work on a preset act on the one the menu was opened for, if it is still listed.
    const auto selectCaptured = [this, &context] (const char* consequence)
    {
        if (!context.hit)
            return false;
        if (lists.presetRowOfPath (context.presetPath) < 0)
        {
            host.showStatus (describeFileProblem (context.presetPath, consequence));
            return false;
        }
        // The actions that follow work on the current selection, which may have changed while the
        // menu was open, so the captured preset is selected again first. False stops the action
        // before it can hit a different preset.
        return lists.selectPresetByPath (context.presetPath);
    };
    // Calling an empty std::function throws, so a callback that was never set is skipped.
    const auto call = [] (const std::function<void()>& f)
    {
        if (f)
            f();
    };

    switch (id)
    {
        case 1:
            if (context.hit)
            {
                // The row is worked out now from the captured path, because the row that was
                // clicked may have shifted since.
                const auto row = lists.presetRowOfPath (context.presetPath);
                if (row < 0)
                    host.showStatus (describeFileProblem (context.presetPath, "nothing loaded"));
                else if (menuActions.loadPreset)
                    menuActions.loadPreset (row, true);
            }
            break;
        case 2:
            call (menuActions.beginSaveAs);
            break;
        case 3:
            if (selectCaptured ("nothing renamed"))
                call (menuActions.beginRename);
            break;
        case 4:
            if (selectCaptured ("nothing deleted"))
                call (menuActions.deleteSelected);
            break;
        case 5:
            showInFileManager (context.hit ? context.presetPath : context.folderPath);
            break;
        case 6:
            call (menuActions.saveStartupDefault);
            break;
        case 7:
            if (selectCaptured ("nothing changed"))
                call (menuActions.beginEditDescriptionAndTags);
            break;
        case 8:
            if (!context.hit)
                break;
            // A callback, if set, takes over entirely. Otherwise the tag menu is opened from here
            // with a copy of the event moved to where the choice was made, so it appears there and
            // not at the earlier right-click.
            if (menuActions.showTagsMenuAt)
                menuActions.showTagsMenuAt (context.presetPath);
            else if (openingEvent != nullptr)
                showTagsMenuAt (context.presetPath,
                                openingEvent->withNewPosition (menuAnchorForEvent (*openingEvent)));
            break;
        default:
            break;
    }
}

void BankActions::handleFolderMenuChoice (const juce::String& folderPath, bool real, bool viewRow, int id)
{
    const auto root = lists.getRoot().getFullPathName();
    // Favorites and Search have no folder of their own. Their menu offers only id 4, which opens
    // the bank root.
    if (viewRow)
    {
        if (id == 4)
            showInFileManager (root);
        return;
    }
    switch (id)
    {
        case 1:
            if (menuActions.createFolder)
                menuActions.createFolder();
            break;
        case 2:
            if (real && menuActions.beginRenameFolder)
                menuActions.beginRenameFolder (folderPath);
            break;
        case 3:
            if (real && menuActions.confirmDeleteFolder)
                menuActions.confirmDeleteFolder (folderPath);
            break;
        case 4:
            showInFileManager (real ? folderPath : root);
            break;
        default:
            break;
    }
}

void BankActions::handleTagMenuChoice (const juce::String& presetPath, const juce::StringArray& tagList,
                                       int id)
{
    if (id == 1)
    {
        // Both entries with id 1 open the editor, which works on the selection. The preset
        // therefore has to be listed still, and is selected first.
        if (lists.presetRowOfPath (presetPath) < 0)
        {
            host.showStatus (describeFileProblem (presetPath, "nothing changed"));
            return;
        }
        lists.selectPresetByPath (presetPath);
        if (menuActions.beginEditDescriptionAndTags)
            menuActions.beginEditDescriptionAndTags();
        return;
    }
    // Id 100 is tagList[0]. The upper bound keeps the index inside the list that was captured with
    // the menu, and a dismissed menu or unknown id falls through without effect.
    if (id >= 100 && id < 100 + tagList.size() && menuActions.toggleTag)
        menuActions.toggleTag (presetPath, tagList[id - 100]);
}

void BankActions::showInFileManager (const juce::String& path)
{
    // JUCE counts a path starting with "~" as absolute on Linux and would expand it to a home
    // folder, so it needs its own test.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return;
    const juce::File item (path);
    // A folder is opened itself. For a preset its parent is opened, since opening the preset would
    // hand the file to some program and not show where it lies.
    const auto result = platform::openDocument (
        platform::pathKind (item) == platform::PathKind::folder ? item : item.getParentDirectory());
    if (result.failed())
        host.showStatus ("The file manager could not be opened. " + result.getErrorMessage());
}

//==============================================================================
void BankActions::showMenuAt (const juce::MouseEvent& event, std::vector<InlineMenu::Item> items,
                              std::function<void (int)> onChoice)
{
    if (menuHost == nullptr || event.eventComponent == nullptr)
        return;
    menuHost->showInlineMenu (*event.eventComponent, event.getPosition(), std::move (items),
                              std::move (onChoice));
}

void BankActions::showPresetMenu (int row, const juce::MouseEvent& event)
{
    auto items = buildPresetMenuItems (row);
    const auto context = capturePresetMenu (row);
    // The choice arrives after this function has returned, so context and event are captured by
    // value. The pointer passed on refers to the lambda's own copy and is valid only during that
    // call.
    showMenuAt (event, std::move (items),
                [this, context, event] (int id) { handlePresetMenuChoice (context, id, &event); });
}

void BankActions::showFolderMenu (int folderListRow, const juce::MouseEvent& event)
{
    auto items = buildFolderMenuItems (folderListRow);
    const auto viewRow = folderListRow == 0 || folderListRow == 1;
    // The same row arithmetic as in buildFolderMenuItems; the two must agree, or an entry could
    // act on a different folder from the one in the title. The path is fixed here so that a
    // rebuild cannot redirect it.
    const auto index = folderListRow - 2;
    const auto real = !viewRow && index >= 1 && index < lists.folderPaths.size();
    const auto folderPath = real ? lists.folderPaths[index] : juce::String();
    showMenuAt (event, std::move (items),
                [this, folderPath, real, viewRow] (int id)
                { handleFolderMenuChoice (folderPath, real, viewRow, id); });
}

void BankActions::showTagsMenu (juce::Component& tagsButton)
{
    const auto path = selectedPresetPath();
    if (path.isEmpty())
    {
        host.showStatus ("Select a preset first; TAGS edits the tags of one preset.");
        return;
    }
    // Tested before the menu is built, as buildTagMenu reads the preset from disk.
    if (menuHost == nullptr)
        return;
    std::vector<InlineMenu::Item> items;
    juce::StringArray tagList;
    buildTagMenu (path, items, tagList);
    // The anchor is the button's lower left corner in its own coordinates, so the menu opens below
    // it.
    menuHost->showInlineMenu (tagsButton, { 0, tagsButton.getHeight() }, std::move (items),
                              [this, path, tagList] (int id) { handleTagMenuChoice (path, tagList, id); });
}

void BankActions::showTagsMenuAt (const juce::String& presetPath, const juce::MouseEvent& event)
{
    std::vector<InlineMenu::Item> items;
    juce::StringArray tagList;
    buildTagMenu (presetPath, items, tagList);
    showMenuAt (event, std::move (items),
                [this, presetPath, tagList] (int id) { handleTagMenuChoice (presetPath, tagList, id); });
}

juce::Point<float> BankActions::menuAnchorForEvent (const juce::MouseEvent& event) const
{
    auto* menu = menuHost != nullptr ? menuHost->findEditorMenu() : nullptr;
    auto* editor = menu != nullptr ? menu->getParentComponent() : nullptr;
    if (editor == nullptr || event.eventComponent == nullptr)
        return event.position;
    // The last choice point is in the coordinates of the menu's parent and is converted to those
    // of the event's component, which showMenuAt expects. Without a menu or parent the event's own
    // position serves.
    return event.eventComponent->getLocalPoint (editor, menu->getLastChoicePoint().toFloat());
}

//==============================================================================
namespace folderdrops
{
// Gives -1 for a place that holds no row. The result is checked against the model's own row count,
// so a list without a model, or the space below the last row, also gives -1.
int rowAt (juce::ListBox& list, juce::Point<int> position)
{
    if (position.x < 0 || position.x >= list.getWidth())
        return -1;
    const auto row = list.getRowContainingPosition (position.x, position.y);
    const auto rows = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
    return juce::isPositiveAndBelow (row, rows) ? row : -1;
}

bool isInterested (const juce::DragAndDropTarget::SourceDetails& details)
{
    return BankActions::isAcceptedDragDescription (details.description);
}

void dragMoved (juce::ListBox& list, const juce::DragAndDropTarget::SourceDetails& details,
                const std::function<void (int)>& onHighlight)
{
    // Runs for every movement, so the same row can be reported repeatedly; -1 means that no row
    // should be lit.
    if (onHighlight)
        onHighlight (rowAt (list, details.localPosition));
}

void dragExited (const std::function<void (int)>& onHighlight)
{
    if (onHighlight)
        onHighlight (-1);
}

void dropped (juce::ListBox& list, const juce::DragAndDropTarget::SourceDetails& details,
              const std::function<void (int)>& onHighlight,
              const std::function<void (const juce::String&, int)>& onItemDropped)
{
    // The row is worked out before the callbacks run, since the drop may rebuild the list. The
    // highlight is cleared even when the drop is refused later. A row of -1 is passed on too, so
    // the receiver has to check it.
    const auto row = rowAt (list, details.localPosition);
    if (onHighlight)
        onHighlight (-1);
    if (onItemDropped)
        onItemDropped (details.description.toString(), row);
}
} // namespace folderdrops
