// Loading, stepping and saving presets, and editing their description and tags.

#include "browser/BankActions.h"
#include "browser/KVBankBrowser.h"

#include "platform/FileServices.h"
#include "platform/InterProcessLock.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/Favourites.h"
#include "presets/NameRules.h"
#include "presets/PresetFile.h"
#include "presets/PresetWriteNew.h"
#include "presets/SavePlanning.h"
#include "processor/PluginProcessor.h"

namespace
{
bool isFile (const juce::String& path)
{
    // The empty test comes first, so no juce::File is built from an empty string. A folder or a
    // missing path also gives false.
    return path.isNotEmpty() && platform::pathKind (juce::File (path)) == platform::PathKind::regularFile;
}

// Paths compare as the file system does: on Linux "lead" and "Lead" are two presets.
bool samePath (const juce::String& a, const juce::String& b)
{
    // An empty first path matches nothing, so an unset path is never taken for a listed preset.
    return a.isNotEmpty() && platform::fileNamesEqual (a, b);
}

// Gives the first match, or -1 when there is none or the list is empty.
int indexOfPath (const juce::StringArray& paths, const juce::String& path)
{
    for (int i = 0; i < paths.size(); ++i)
        if (samePath (paths[i], path))
            return i;
    return -1;
}

juce::String nameOf (const juce::String& path)
{
    // Drops just the last extension, so a dot inside the name survives: "Bass 1.2.xyz" gives "Bass
    // 1.2".
    return juce::File (path).getFileNameWithoutExtension();
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::String withoutTrailingPunctuation (juce::String text)
{
    // Loops because several marks can end the text: "warm,;" becomes "warm". Full stops stay.
    while (text.endsWithChar (',') || text.endsWithChar (';') || text.endsWithChar (':'))
        text = text.dropLastCharacters (1);
    return text;
}

// The step rule for a loaded preset that is no longer listed: the remembered neighbours' positions.
int targetFromNeighbours (int delta, int previous, int next, int count)
{
    // A delta below 1 means backwards. If the neighbours now sit at 4 and 5, back gives 4 and
    // forward gives 5. If just the next one is left, at 3, back gives 2. With neither, back takes
    // the last row and forward the first. The result can be -1 or count, which stepTarget wraps.
    if (delta < 1)
        return previous >= 0 ? previous : next >= 0 ? next - 1 : count - 1;
    return next >= 0 ? next : previous >= 0 ? previous + 1 : 0;
}
} // namespace

// Returns the text whole if it fits, else as many whole leading sentences as fit, else as many
// whole words. Without a fits function there is no limit. Both searches stop at the first length
// that fails, so fits must not accept a longer text after refusing a shorter one.
juce::String fitTextToStrip (const juce::String& text, const std::function<bool (const juce::String&)>& fits)
{
    if (!fits || text.isEmpty() || fits (text))
        return text;

    juce::String best;
    const auto length = text.length();
    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];
        // A mark ends a sentence only before whitespace or at the end of the text, so the dot in
        // "1.5" does not cut it.
        if ((c == '.' || c == '!' || c == '?') &&
            (i == length - 1 || juce::CharacterFunctions::isWhitespace (text[i + 1])))
        {
            const auto sentences = text.substring (0, i + 1).trimEnd();
            if (!fits (sentences))
                break;
            // Keeps everything from the start up to this mark, not just the latest sentence.
            best = sentences;
        }
    }
    if (best.isNotEmpty())
        return best;

    juce::StringArray words;
    words.addTokens (text, " ", "");
    // Double spaces leave empty tokens, which would otherwise add extra spaces to the run.
    words.removeEmptyStrings (false);
    juce::String run, accepted;
    for (const auto& word : words)
    {
        run = run.isEmpty() ? word : run + " " + word;
        // The trimmed form is what gets measured, while run keeps its comma for the next word:
        // "Soft, warm, wide" cut after two words gives "Soft, warm".
        const auto candidate = withoutTrailingPunctuation (run);
        if (!fits (candidate))
            break;
        accepted = candidate;
    }
    accepted = withoutTrailingPunctuation (accepted);
    // When not even the first word fits, it is returned anyway, so the result can be wider than
    // the strip. Text made of spaces alone has no words and gives an empty string.
    return accepted.isNotEmpty() ? accepted : words[0];
}

bool presetNameMatches (const juce::String& wantedName, const juce::String& path)
{
    // Only the file's side is cleaned here, so wantedName must already have gone through
    // sanitiseOneLineText. The comparison is case-sensitive.
    return sanitiseOneLineText (nameOf (path)) == wantedName;
}

//======================================================================================================
// Loading

void KVBankBrowser::loadPreset (int row, bool closeAfter)
{
    // Also catches -1, which stands for no row.
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
        return;
    const auto path = presetPaths[row];
    const juce::File file (path);

    // The time is taken before the read: a write while reading then counts as a change on disk.
    const auto timeBeforeRead = (int64_t)platform::modificationTimeMs (file);
    PresetRecord record;
    // Nothing has been changed yet, so a failed read leaves the sound, the loaded name and the
    // neighbours as they were.
    if (!readPresetRecord (file, record))
    {
        showStatus (describeFileProblem (path, "nothing loaded"));
        return;
    }

    loadedPresetName = nameOf (path);
    // Has to come after the read succeeded and before applyPreset, or it would capture the new
    // sound instead of the one to go back to.
    processor.saveGoBackPoint();
    processor.applyPreset (record, loadedPresetName);
    processor.setLoadedPresetWithTime (path, loadedPresetName, timeBeforeRead);
    if (savePanel.isVisible())
        closeSavePanel();
    presetList.selectRow (row);
    // Noted at load time, so stepping still has a place to start from if this preset later drops
    // out of the list.
    rememberNeighbours (row);
    if (onPresetLoaded)
        onPresetLoaded (loadedPresetName);
    actionsHost.refreshBankBars(); // a bar still marking the last preset as deleted checks again now
    if (onMessage && record.note.isNotEmpty())
        onMessage (fitTextToStrip (record.note, fitsMessageStrip));
    if (closeAfter)
        closeBrowser();
}

// Names the list that the neighbours were taken from. Folder view has one key for every folder,
// because its walk spans the whole bank and opening another folder does not invalidate it. A
// search includes its query, so neighbours found under "?pad" are not used under "?bass".
juce::String KVBankBrowser::currentWalkKey() const
{
    if (viewMode == folder)
        return "walk";
    if (viewMode == favorites)
        return "*";
    return "?" + searchBox.getText();
}

// Joins the folders' presets in folder-list order, so that stepping runs from the last preset of
// one folder into the first of the next. The list is built anew on each call.
juce::StringArray KVBankBrowser::buildWalkList() const
{
    juce::StringArray walk;
    for (const auto& folderPath : folderPaths)
        walk.addArray (listPresetsInFolder (juce::File (folderPath)));
    return walk;
}

void KVBankBrowser::rememberNeighbours (int row)
{
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
    {
        // The empty key makes stepTarget ignore the neighbours, so the three are cleared together.
        previousNeighbour.clear();
        nextNeighbour.clear();
        walkKey.clear();
        return;
    }

    if (viewMode == folder)
    {
        juce::StringArray built;
        // stepPreset lends the walk it has just stepped through, which saves building it again.
        // Without one, built holds the list and is declared out here so that walk stays valid
        // after the if.
        const auto* walk = walkOverride;
        if (walk == nullptr)
        {
            built = buildWalkList();
            walk = &built;
        }
        // The position is looked up in the walk, not taken from row, because a neighbour may lie
        // in another folder.
        const auto i = indexOfPath (*walk, presetPaths[row]);
        if (i >= 0)
        {
            const auto n = walk->size();
            // Adding n before the modulo keeps the index from going negative. With five presets,
            // position 0 gets neighbours 4 and 1, and position 4 gets 3 and 0.
            previousNeighbour = (*walk)[(i + n - 1) % n];
            nextNeighbour = (*walk)[(i + 1) % n];
            walkKey = currentWalkKey();
            return;
        }
    }

    // Used for favorites and search, and for a folder row that the walk does not contain. With a
    // single row, both neighbours are that row itself.
    const auto n = presetPaths.size();
    previousNeighbour = presetPaths[(row + n - 1) % n];
    nextNeighbour = presetPaths[(row + 1) % n];
    walkKey = currentWalkKey();
}

// Opens the folder that holds path, if it is one of the listed folders. On false the selection has
// not changed.
bool KVBankBrowser::selectLoadedPresetFolder (const juce::String& path)
{
    const auto index = indexOfPath (folderPaths, juce::File (path).getParentDirectory().getFullPathName());
    if (index < 0)
        return false;
    // Skipped when the folder is already open.
    if (index != currentFolder)
        selectFolderRow (index);
    // Two rows stand above the folders in the list, so folder index 0 is row 2.
    folderList.selectRow (index + 2);
    return true;
}

void KVBankBrowser::stepLoadedPreset (int delta)
{
    if (!isVisible())
    {
        // While the browser is hidden its list may be out of date, so it is rebuilt before a step
        // relies on it.
        rebuildPresetList();
        if (viewMode == folder)
        {
            const auto loaded = processor.getLoadedPresetPath();
            // If the loaded preset still exists but is not in the open folder, the view moves to
            // its folder first.
            if (isFile (loaded) && indexOfPath (presetPaths, loaded) < 0)
                selectLoadedPresetFolder (loaded);
        }
    }
    // Folder view steps through the whole bank. Favorites and search step only through the rows
    // they list.
    if (viewMode == folder)
    {
        stepPreset (delta);
        return;
    }

    const auto n = presetPaths.size();
    if (n == 0)
    {
        showStatus (juce::String (viewMode == favorites ? "Favorites" : "Search") +
                    " is empty. Pick a folder.");
        return;
    }

    // Stays -1 if the loaded preset is not among the rows, and stepTarget then uses the remembered
    // neighbours. The loop runs to the end, so the last match counts. Names are compared only when
    // no path is stored.
    int found = -1;
    const auto loaded = processor.getLoadedPresetPath();
    const auto wanted = sanitiseOneLineText (loadedPresetName);
    for (int row = 0; row < n; ++row)
        if (loaded.isNotEmpty() ? samePath (presetPaths[row], loaded)
                                : wanted.isNotEmpty() && presetNameMatches (wanted, presetPaths[row]))
            found = row;

    // Taken from the list as it is now, so the neighbours are current even if the load below
    // fails.
    if (found >= 0)
        rememberNeighbours (found);
    loadPreset (stepTarget (found, delta, presetPaths), false);
}

// Turns a position and a delta into a row of rows. The callers have already returned on an empty
// list, for which there is no valid row.
int KVBankBrowser::stepTarget (int current, int delta, const juce::StringArray& rows) const
{
    const auto n = rows.size();
    int target;
    if (current >= 0)
        target = current + delta;
    else
    {
        // The loaded preset is not listed: step from where its remembered neighbours are now, but only
        // in the list they were taken from.
        const auto sameContext = walkKey.isNotEmpty() && walkKey == currentWalkKey();
        // With another key both stay -1, and the step starts at an end of the list.
        const auto previous = sameContext ? indexOfPath (rows, previousNeighbour) : -1;
        const auto next = sameContext ? indexOfPath (rows, nextNeighbour) : -1;
        target = targetFromNeighbours (delta, previous, next, n);
    }
    // Passing an end lands on the opposite end, whatever the size of the step. With five rows, -1
    // becomes 4, and both 5 and 7 become 0.
    return target < 0 ? n - 1 : (target >= n ? 0 : target);
}

void KVBankBrowser::stepPreset (int delta)
{
    const auto walk = buildWalkList();
    const auto n = walk.size();
    if (n == 0)
    {
        showStatus ("The bank has no presets.");
        return;
    }
    // With one entry every step would wrap back to the same file, so a message is shown and
    // nothing is loaded again.
    if (n == 1)
    {
        showStatus (walk[0].equalsIgnoreCase (getDefaultPresetFile().getFullPathName())
                        ? "Only the Default is in the bank."
                        : "No other preset in the bank.");
        return;
    }

    const auto loaded = processor.getLoadedPresetPath();
    const auto wanted = sanitiseOneLineText (loadedPresetName);
    auto i = indexOfPath (walk, loaded);
    // The path is not in the walk, so the name is tried. If that fails too, i stays -1 and the
    // neighbours decide.
    if (i < 0 && wanted.isNotEmpty())
    {
        if (loaded.isNotEmpty())
        {
            // With a known path only its own folder is searched, so a preset of the same name in
            // another folder is not mistaken for the loaded one.
            const auto loadedFolder = juce::File (loaded).getParentDirectory().getFullPathName();
            for (int k = 0; k < n && i < 0; ++k)
                if (samePath (juce::File (walk[k]).getParentDirectory().getFullPathName(), loadedFolder) &&
                    presetNameMatches (wanted, walk[k]))
                    i = k;
        }
        else
        {
            // With no path stored, a match in the list on screen is preferred. Only if there is
            // none does the second loop take the first match in the whole bank.
            for (int k = 0; k < n && i < 0; ++k)
                if (indexOfPath (presetPaths, walk[k]) >= 0 && presetNameMatches (wanted, walk[k]))
                    i = k;
            for (int k = 0; k < n && i < 0; ++k)
                if (presetNameMatches (wanted, walk[k]))
                    i = k;
        }
    }

    const auto target = stepTarget (i, delta, walk);

    // Refers into the local walk, so it stays valid while selecting the folder refills
    // presetPaths.
    const auto& file = walk[target];
    if (!selectLoadedPresetFolder (file))
        return;
    // Looked up only after the folder is selected, because a row counts within presetPaths and not
    // within the walk.
    const auto row = indexOfPath (presetPaths, file);
    if (row < 0)
        return;
    const auto* saved = walkOverride;
    // Points at a local, so it is set just for this load and put back before walk goes out of
    // scope.
    walkOverride = &walk;
    loadPreset (row, false);
    walkOverride = saved;
}

//======================================================================================================
// Saving

bool KVBankBrowser::checkDescriptionText (const juce::String& text)
{
    // An empty result means the text is acceptable. Otherwise the reason goes to the status line
    // and false stops the caller before it writes.
    const auto error = descriptionOverflowText (text);
    if (error.isEmpty())
        return true;
    showStatus (capitaliseFirstLetter (error));
    return false;
}

bool KVBankBrowser::checkTagsText (const juce::String& text)
{
    const auto error = validateTags (text);
    if (error.isEmpty())
        return true;
    showStatus (capitaliseFirstLetter (error));
    return false;
}

// Keeps the browser's own write to the loaded file from looking like a change made outside. The
// caller must take both times before it writes.
void KVBankBrowser::noteOwnWrite (const juce::String& path, int64_t fileTimeBefore, int64_t storedTimeBefore)
{
    const auto loaded = processor.getLoadedPresetPath();
    // A write to any other preset does not concern the loaded one.
    if (!samePath (loaded, path))
        return;
    // Equal times mean the file had not changed since it was loaded, so it is registered again
    // after the write. With stored 1000 and file 1000 that happens. With stored 1000 and file 1400
    // someone else wrote in between, and the old time is kept so that this still shows.
    if (storedTimeBefore == fileTimeBefore)
        processor.setLoadedPreset (loaded, processor.getLoadedPresetName());
}

// Opens the Save As panel for mode 1 and the overwrite panel for any other mode. Nothing is
// written until the panel's callback calls commitSave.
void KVBankBrowser::beginSave (int mode)
{
    if (mode == 1 && viewMode != folder)
    {
        showStatus ("Pick a folder on the left to save into; " +
                    juce::String (viewMode == favorites ? "Favorites" : "Search") +
                    " is a view, not a folder. SAVE (overwrite the loaded preset) still works from here.");
        return;
    }
    resetSavePanel();
    if (mode == 1)
    {
        openSavePanelForSaveAs ([this] { commitSave (true); });
        return;
    }

    const auto loaded = processor.getLoadedPresetPath();
    if (loaded.isEmpty())
    {
        showStatus ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
        return;
    }
    // The file can have been moved or deleted since it was loaded, so this is tested before a
    // panel opens for it.
    if (!isFile (loaded))
    {
        showStatus (loadedPresetGoneText (juce::File (loaded)));
        return;
    }
    openSavePanelForSave (loaded, [this] { commitSave (false); });
}

void KVBankBrowser::commitSave (bool saveAs)
{
    juce::String name;
    if (saveAs)
    {
        name = savePanel.nameEditor.getText().trim();
        if (const auto error = validatePresetName (name); error.isNotEmpty())
        {
            showStatus (capitaliseFirstLetter (error));
            return;
        }
    }
    else
    {
        // Asked again at commit time, because the loaded preset can change while the panel is
        // open.
        const auto loaded = processor.getLoadedPresetPath();
        name = loaded.isEmpty() ? juce::String() : nameOf (loaded);
    }

    if (name.isEmpty())
    {
        showStatus (
            "There is nothing loaded to overwrite any more (the host restored this session's state). Use "
            "SAVE AS.");
        closeSavePanel();
        return;
    }

    const auto description = savePanel.descriptionEditor.getText();
    const auto tags = savePanel.tagsEditor.getText();
    // The second check runs only if the first passes, so one problem is reported at a time. The
    // panel stays open with the typed text.
    if (!checkDescriptionText (description) || !checkTagsText (tags))
        return;
    writePresetFile (name, description, tags, saveAs);
}

void KVBankBrowser::writePresetFile (const juce::String& name, const juce::String& description,
                                     const juce::String& tagsText, bool saveAs)
{
    // The sound is captured first, so the record holds the state at the moment of the commit,
    // whatever the file steps below take.
    auto record = processor.capturePreset (name, description);
    record.tags = splitTags (tagsText);

    // An index out of range gives an empty File instead of reading past the list.
    const auto folderFile = juce::isPositiveAndBelow (currentFolder, folderPaths.size())
                                ? juce::File (folderPaths[currentFolder])
                                : juce::File();
    const auto loaded = processor.getLoadedPresetPath();
    const auto storedTime = processor.getLoadedPresetTime();
    // From the "changed on disk" check to the replaced file, another instance's save into this
    // folder waits: one of two racing saves is refused, none silently overwritten.
    const auto lockedFolder =
        saveAs || loaded.isEmpty() ? folderFile : juce::File (loaded).getParentDirectory();
    // Held until this function returns, so it also covers the rename, the favorites update and the
    // rebuilt list.
    const platform::InterProcessLock saveLock (lockedFolder, platform::InterProcessLock::Target::folder);
    // A lock that is not held stops the save only if the folder exists. For a missing folder,
    // planPresetSave still gets its turn.
    if (!saveLock.isHeld() && lockedFolder.isDirectory())
    {
        showStatus ("Another instance is saving into this folder. Nothing was written - try again.");
        return;
    }
    const auto plan = planPresetSave (loaded.isEmpty() ? juce::File() : juce::File (loaded),
                                      (uint64_t)storedTime, folderFile, saveAs, name);
    // Nothing has been written by this point, so a refused plan leaves the files and the loaded
    // preset alone.
    if (plan.error.isNotEmpty())
    {
        showStatus (plan.error);
        return;
    }
    if (onSavePlanned)
        onSavePlanned();

    const auto& target = plan.target;
    // An empty renameFrom means no rename. The paths are compared as strings, so a change from
    // "lead" to "Lead" also counts as one.
    const auto renaming =
        plan.renameFrom != juce::File() && plan.renameFrom.getFullPathName() != target.getFullPathName();
    juce::String starError;

    if (renaming)
    {
        const auto oldFile = plan.renameFrom;
        // The new content goes into the old file first and the rename follows. If the rename
        // fails, the sound is already stored under the old name.
        if (!writePresetRecord (oldFile, record, nullptr))
        {
            showStatus ("Could not write that file. Nothing was changed.");
            return;
        }
        // Called before the rename, so the write is accounted for on the early return below as
        // well.
        lists.noteOwnChange();
        if (!renameWithoutOverwrite (oldFile, target))
        {
            // The sound is saved under the old name; the go-back point stays.
            const auto oldName = oldFile.getFileNameWithoutExtension();
            processor.setLoadedPreset (oldFile.getFullPathName(), oldName);
            loadedPresetName = oldName;
            savePanel.setVisible (false);
            rebuildPresetList();
            if (onPresetLoaded)
                onPresetLoaded (oldName);
            actionsHost.refreshBankBars();
            showStatus (
                "Saved, but could not rename the file to " + quoted (record.name) +
                " (something took that name, or permissions). The name will follow on the next save.");
            return;
        }
        // Runs only after the rename has succeeded. A failure here does not undo the save;
        // starError carries it to the final message.
        moveFavourites (oldFile, target, starError);
        markPathRemoved (oldFile.getFullPathName());
    }
    else if (saveAs)
    {
        // Never replaces a file that took the name after the plan found it free.
        const auto outcome = writeNewPresetRecord (target, record, nullptr);
        // Separate from other failures because the user can solve it by typing another name, and
        // the panel is still open for that.
        if (outcome == NewPresetWrite::nameTaken)
        {
            showStatus (quoted (name.trim()) +
                        " is taken here. Pick another name, or rename the other one first.");
            return;
        }
        if (outcome != NewPresetWrite::written)
        {
            showStatus ("Could not write that file.");
            return;
        }
    }
    else if (!writePresetRecord (target, record, nullptr))
    {
        showStatus ("Could not write that file.");
        return;
    }

    lists.noteOwnChange();
    // Reached only once the file is in place, so a failed save keeps the go-back point.
    processor.clearGoBackPoint();
    processor.setLoadedPreset (target.getFullPathName(), record.name);
    loadedPresetName = record.name;
    savePanel.setVisible (false);
    rebuildPresetList();
    // Selected by path after the rebuild, because a new or renamed file can shift the rows.
    selectPresetByPath (target.getFullPathName());
    if (onPresetLoaded)
        onPresetLoaded (record.name);
    actionsHost.refreshBankBars();

    auto message = "Saved " + record.name;
    const auto defaultFile = getDefaultPresetFile();
    // The extra note is for overwriting a preset in the bank root whose name starts with "Default"
    // but which is not the startup file, for example "Default 2".
    if (!saveAs && !renaming && !target.getFullPathName().equalsIgnoreCase (defaultFile.getFullPathName()) &&
        target.getParentDirectory().getFullPathName().equalsIgnoreCase (getBankRoot().getFullPathName()) &&
        record.name.startsWith ("Default"))
        message << " - your startup Default is kept unchanged";
    if (starError.isNotEmpty())
        message << " Its star DID NOT FOLLOW the new name: the favorites list could not be saved.";
    showStatus (message);
}

void KVBankBrowser::saveStartupDefault()
{
    auto record = processor.capturePreset ("Default", "Loaded on every new instance of Z517.");
    const auto defaultFile = getDefaultPresetFile();
    PresetRecord old;
    // Tags and a non-blank description already in the startup file are carried over. If it cannot
    // be read, the standard description is used.
    if (readPresetRecord (defaultFile, old))
    {
        record.tags = old.tags;
        if (old.note.trim().isNotEmpty())
            record.note = old.note;
    }

    // Both times must be taken before the write, because noteOwnWrite compares the state as it was
    // before it.
    const auto fileTimeBefore = (int64_t)platform::modificationTimeMs (defaultFile);
    const auto storedTimeBefore = processor.getLoadedPresetTime();
    if (!writePresetRecord (defaultFile, record, &processor))
    {
        showStatus ("Could not write the startup default.");
        return;
    }
    lists.noteOwnChange();
    processor.clearGoBackPoint();
    noteOwnWrite (defaultFile.getFullPathName(), fileTimeBefore, storedTimeBefore);

    endSearch(); // the root folder is shown below: no query or count may stay beside it
    rebuildPresetList();
    selectFolderRow (0);
    folderList.selectRow (2);
    // The row is looked up after the root folder is selected, when presetPaths lists that folder.
    const auto row = indexOfPath (presetPaths, defaultFile.getFullPathName());
    if (row >= 0)
        presetList.selectRow (row);
    showStatus (
        "Saved as the startup default (in the bank root); every new insert of Z517 starts here. Save over it "
        "again to change it.");
}

//======================================================================================================
// Description and tags

void KVBankBrowser::beginEditDescriptionAndTags()
{
    const auto row = presetList.getSelectedRow();
    if (!juce::isPositiveAndBelow (row, presetPaths.size()))
    {
        showStatus ("Select a preset first, then EDIT DESCRIPTION AND TAGS.");
        return;
    }
    const auto path = presetPaths[row];
    PresetRecord record;
    // The record is read only as a test here, so that no panel opens for a file that cannot be
    // read.
    if (!readPresetRecord (juce::File (path), record))
    {
        showStatus (describeFileProblem (path, "nothing changed"));
        return;
    }
    resetSavePanel();
    // The path is captured now: a later change of selection does not retarget the edit.
    openSavePanelForMetadata (path, [this, path] { updateDescriptionAndTags (path); });
}

void KVBankBrowser::updateDescriptionAndTags (const juce::String& path)
{
    const auto description = savePanel.descriptionEditor.getText();
    const auto tagsText = savePanel.tagsEditor.getText();
    if (!checkDescriptionText (description) || !checkTagsText (tagsText))
        return;

    const auto name = nameOf (path);
    // Checked again at commit, since the file can disappear while the panel is open.
    if (!isFile (path))
    {
        showStatus (quoted (name) + " is gone (moved or deleted outside Z517). Nothing was written.");
        return;
    }

    const juce::File file (path);
    const auto fileTimeBefore = (int64_t)platform::modificationTimeMs (file);
    const auto storedTimeBefore = processor.getLoadedPresetTime();
    // Taken before the write, like the two times above, so that noteOwnChange can compare with the
    // lists' state from before this change.
    const auto fingerprintBefore = lists.currentFingerprint();
    if (!writePresetNoteAndTags (file, description, splitTags (tagsText)))
    {
        showStatus ("Could not update that preset's description and tags.");
        return;
    }
    lists.noteOwnChange (fingerprintBefore);
    noteOwnWrite (path, fileTimeBefore, storedTimeBefore);

    savePanel.setVisible (false);
    editingMetadata = false;
    showInfoLine (presetList.getSelectedRow());
    if (viewMode != folder)
        postViewRefresh();
    showStatus ("Description and tags updated for " + quoted (name) + ".");
}

// Adds the tag if the preset lacks it and removes it otherwise. It works on the given path, so the
// preset need not be selected.
void KVBankBrowser::toggleTag (const juce::String& path, const juce::String& tag)
{
    const juce::File file (path);
    PresetRecord record;
    if (!readPresetRecord (file, record))
    {
        showStatus ("Could not read that preset.");
        return;
    }

    int match = -1;
    // Case is ignored and the first match ends the loop, so toggling "Bass" removes a stored
    // "bass" instead of adding a second one.
    for (int i = 0; i < record.tags.size() && match < 0; ++i)
        if (record.tags[i].equalsIgnoreCase (tag))
            match = i;

    const auto adding = match < 0;
    if (adding)
    {
        // Changes just the local record. If a check below refuses the tag, the file has not been
        // touched.
        record.tags.add (tag);
        if (const auto error = validateTag (tag); error.isNotEmpty())
        {
            showStatus (capitaliseFirstLetter (error));
            return;
        }
        // The list is joined, split and joined again so that it passes the same check as text
        // typed in the panel: pad and warm plus soft is tested as "pad, warm, soft".
        if (!checkTagsText (splitTags (record.tags.joinIntoString (",")).joinIntoString (", ")))
            return;
    }
    else
        record.tags.remove (match);

    const auto fileTimeBefore = (int64_t)platform::modificationTimeMs (file);
    const auto storedTimeBefore = processor.getLoadedPresetTime();
    const auto fingerprintBefore = lists.currentFingerprint();
    // The description that was read goes back unchanged, because this call writes it together with
    // the tags.
    if (!writePresetNoteAndTags (file, record.note, record.tags))
    {
        showStatus ("Could not update that preset's tags.");
        return;
    }
    lists.noteOwnChange (fingerprintBefore);
    noteOwnWrite (path, fileTimeBefore, storedTimeBefore);

    if (viewMode != folder)
        postViewRefresh();
    showInfoLine (presetList.getSelectedRow());
    showStatus (quoted (tag) + (adding ? " added to " : " removed from ") + quoted (nameOf (path)) + ".");
}
