/*
 * Keeps the starred presets as one text setting, a bank key per line, and turns those keys into
 * files and back through the bank folder functions. Every change reads the whole list, edits it in
 * memory and writes it all back. readFavourites and writeFavourites each open their own settings
 * access, so the functions that change the list hold a GlobalSettingsLock across both. Keys are
 * matched ignoring letter case throughout.
 */
#include "presets/Favourites.h"

#include "presets/BankFolder.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"

namespace
{
// A key that names a folder counts as missing here, as does one that is not valid.
bool existsAsPreset (const juce::String& key)
{
    auto file = fileForBankKey (key);
    return file != juce::File() && file.existsAsFile();
}

int indexOfIgnoringCase (const juce::StringArray& keys, const juce::String& key)
{
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].equalsIgnoreCase (key))
            return i;
    return -1;
}
} // namespace

// The first spelling of a key wins and the order of the kept keys stays.
void dedupeIgnoringCase (juce::StringArray& keys)
{
    juce::StringArray kept;
    for (auto& key : keys)
        if (indexOfIgnoringCase (kept, key) < 0)
            kept.add (key);
    keys.swapWith (kept);
}

bool isSameOrInsideKey (const juce::String& key, const juce::String& folderKey)
{
    if (folderKey.isEmpty())
        return false;
    if (key.equalsIgnoreCase (folderKey))
        return true;
    // The added "/" stops a sibling from matching: "Strings" covers "Strings/Pad.Z517Preset" but
    // not "Strings 2/Pad.Z517Preset".
    return key.startsWithIgnoreCase (folderKey + "/");
}

juce::StringArray readFavourites()
{
    juce::String stored;
    {
        GlobalSettingsAccess access;
        stored = access->getValue (settingsKeys::favourites);
    }

    juce::StringArray lines;
    lines.addLines (stored);

    juce::StringArray keys;
    for (auto& line : lines)
        // Keys are taken as stored (not trimmed); a hand-edited key that could leave the bank is dropped.
        if (line.trim().isNotEmpty() && isValidBankKey (line))
            keys.add (line);
    dedupeIgnoringCase (keys);
    return keys;
}

bool writeFavourites (const juce::StringArray& keys)
{
    GlobalSettingsAccess access;
    access->setValue (settingsKeys::favourites, keys.joinIntoString (ids::favouritesSeparator));
    return access.save();
}

// Returns the star state that holds afterwards, so a failed write gives back the old state along
// with a message.
bool toggleFavouriteStar (const juce::File& preset, juce::String& message)
{
    const GlobalSettingsLock lock; // read, change and write back as one step against other instances
    message.clear();
    auto key = bankKeyForFile (preset);
    if (key.isEmpty())
    {
        message = favouriteNotStorableText;
        return false;
    }

    auto favourites = readFavourites();
    auto index = indexOfIgnoringCase (favourites, key);
    auto wasStarred = index >= 0;
    // One removal is enough, because readFavourites has already dropped duplicates.
    if (wasStarred)
        favourites.remove (index);
    else
        favourites.add (key);

    if (!writeFavourites (favourites))
    {
        message = favouritesNotSavedText;
        return wasStarred;
    }
    return !wasStarred;
}

// Stars whose file is gone are left out of the result but stay stored.
juce::Array<juce::File> listStarredPresets()
{
    juce::Array<juce::File> files;
    for (auto& key : readFavourites())
    {
        auto file = fileForBankKey (key);
        if (file != juce::File() && file.existsAsFile())
            files.add (file);
    }
    if (files.size() > 1)
        sortPresetPaths (files);
    return files;
}

int pruneMissingFavourites (bool enabled)
{
    if (!enabled)
        return 0;

    const GlobalSettingsLock lock;
    auto favourites = readFavourites();
    auto total = favourites.size();
    int missing = 0;
    for (auto& key : favourites)
        if (!existsAsPreset (key))
            ++missing;

    if (missing == 0)
        return 0;
    // A single missing file is always pruned; more only while they are under half of the list.
    // With 5 stars, 2 missing are removed (4 < 5); with 4 stars, 2 missing leave the list alone (4
    // >= 4), so a bank that is largely absent does not wipe it.
    if (missing != 1 && 2 * missing >= total)
        return 0;

    for (int i = favourites.size(); --i >= 0;)
        if (!existsAsPreset (favourites[i]))
            favourites.remove (i);

    return writeFavourites (favourites) ? missing : 0;
}

int removeFavouritesUnder (const juce::File& deleted, juce::String& message)
{
    const GlobalSettingsLock lock; // read, change and write back as one step against other instances
    message.clear();
    auto key = bankKeyForFile (deleted);
    if (key.isEmpty())
        return 0;

    auto favourites = readFavourites();
    int removed = 0;
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int i = favourites.size(); --i >= 0;)
    {
        if (isSameOrInsideKey (favourites[i], key))
        {
            favourites.remove (i);
            ++removed;
        }
    }

    if (removed > 0 && !writeFavourites (favourites))
        message = favouritesNotSavedText;
    return removed;
}

int moveFavourites (const juce::File& oldFile, const juce::File& newFile, juce::String& message)
{
    const GlobalSettingsLock lock; // read, change and write back as one step against other instances
    message.clear();
    auto oldKey = bankKeyForFile (oldFile);
    if (oldKey.isEmpty())
        return 0;

    auto favourites = readFavourites();
    auto newKey = bankKeyForFile (newFile);
    // The new place has no key: nothing is written, and the negative count tells the caller how
    // many stars still point to the old path.
    if (newKey.isEmpty())
    {
        int stranded = 0;
        for (auto& entry : favourites)
            if (isSameOrInsideKey (entry, oldKey))
                ++stranded;
        return -stranded;
    }

    // Compared with case, so a rename that changes only letter case still updates the stored keys.
    if (oldKey == newKey)
        return 0;

    int moved = 0;
    for (auto& entry : favourites)
    {
        if (isSameOrInsideKey (entry, oldKey))
        {
            // Moving "Strings" to "Keys" cuts 7 characters and keeps "/Pad.Z517Preset"; for the
            // item itself the rest is empty.
            entry = newKey + entry.substring (oldKey.length());
            ++moved;
        }
    }

    if (moved > 0)
    {
        // A moved key may now equal one already in the list.
        dedupeIgnoringCase (favourites);
        if (!writeFavourites (favourites))
            message = favouritesNotSavedText;
    }
    return moved;
}
