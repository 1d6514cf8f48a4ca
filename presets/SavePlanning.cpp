#include "presets/SavePlanning.h"

#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/NameRules.h"
#include "processor/Identifiers.h"

namespace
{
PresetSavePlan refused (const juce::String& error)
{
    PresetSavePlan plan;
    plan.error = error;
    return plan;
}

bool isRegularFile (const juce::File& file)
{
    return file != juce::File() && platform::pathKind (file) == platform::PathKind::regularFile;
}

// Whether two paths name one file: the same path by the platform's rule (exact on Linux, where
// "lead" and "Lead" are two files), or two spellings of one file on a disk that folds case.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto& pathA = a.getFullPathName();
    const auto& pathB = b.getFullPathName();
    if (platform::fileNamesEqual (pathA, pathB))
        return true;
    return pathA.equalsIgnoreCase (pathB) && isRegularFile (a) && isRegularFile (b) &&
           a.getFileIdentifier() == b.getFileIdentifier();
}
} // namespace

juce::String loadedPresetGoneText (const juce::File& loaded)
{
    if (platform::pathKind (loaded.getParentDirectory()) != platform::PathKind::folder)
        return "The folder that held the loaded preset was renamed, moved or deleted outside Z517. Z517 does "
               "not "
               "guess which folder it became. Open the preset again, or use SAVE AS.";
    if (platform::pathKind (loaded) == platform::PathKind::folder)
        return "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS.";
    return "The loaded preset's file is gone (moved or deleted outside Z517). Use SAVE AS.";
}

PresetSavePlan planPresetSave (const juce::File& loaded, uint64_t storedTime, const juce::File& folder,
                               bool saveAs, const juce::String& name)
{
    if (const auto e = validatePresetName (name); e.isNotEmpty())
        return refused (capitaliseFirstLetter (e));

    const auto trimmed = name.trim(); // names are checked trimmed and used trimmed
    const auto nothingLoaded = loaded == juce::File();

    if (saveAs)
    {
        if (folder == juce::File())
            return refused ("Cannot write the preset: no folder was chosen.");
        // Joined by text: getChildFile would read a name like "~x" as a home folder, outside the bank.
        const auto target = presetFileForName (folder, name);
        if (nothingLoaded || !isSameFile (target, loaded))
        {
            if (target.exists())
                return refused ("\"" + trimmed +
                                "\" is taken here. Pick another name, or rename the other one first.");
            PresetSavePlan plan;
            plan.target = target;
            return plan;
        }
        return refused ("That IS the loaded preset. Use SAVE.");
    }

    if (nothingLoaded)
        return refused ("Nothing loaded to overwrite. Use SAVE AS (or load a preset first).");
    if (!isRegularFile (loaded))
        return refused (loadedPresetGoneText (loaded));
    if (presetChangedOnDisk (loaded, storedTime))
        return refused ("Changed on disk since you loaded it (another instance, or another program). Reload "
                        "it, or use SAVE AS.");

    PresetSavePlan plan;
    plan.target = presetFileForName (loaded.getParentDirectory(), name);
    const auto& targetPath = plan.target.getFullPathName();
    const auto& loadedPath = loaded.getFullPathName();
    const auto overwrites = [&]
    {
        return refused ("Renaming to \"" + trimmed +
                        "\" would overwrite an existing preset. Rename or delete it first.");
    };

    if (targetPath == loadedPath)
        return plan; // overwrite in place

    // The Default is never renamed (not even to other letter case, which on a case-sensitive disk
    // would leave no Default): the new name is written beside it.
    const auto defaultFile = getDefaultPresetFile();
    const auto loadedIsDefault =
        defaultFile != juce::File() && loadedPath.equalsIgnoreCase (defaultFile.getFullPathName());

    if (targetPath.equalsIgnoreCase (loadedPath))
    {
        // Only the letter case changed. On a case-sensitive disk the new spelling may be another
        // preset, which the rename must not replace; on a case-folding one it is the loaded file.
        if (platform::pathKind (plan.target) != platform::PathKind::missing &&
            plan.target.getFileIdentifier() != loaded.getFileIdentifier())
            return overwrites();
        if (!loadedIsDefault)
            plan.renameFrom = loaded;
        return plan;
    }

    if (plan.target.exists())
        return overwrites();

    if (!loadedIsDefault)
        plan.renameFrom = loaded;
    return plan;
}
