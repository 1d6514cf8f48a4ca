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
    const auto fileName = trimmed + ids::presetExtension;
    const auto nothingLoaded = loaded == juce::File();

    if (saveAs)
    {
        if (folder == juce::File())
            return refused ("Cannot write the preset: no folder was chosen.");
        const auto target = folder.getChildFile (fileName);
        if (nothingLoaded || !target.getFullPathName().equalsIgnoreCase (loaded.getFullPathName()))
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
        return refused ("Changed on disk since you loaded it (another instance, or Explorer). Reload it, or "
                        "use SAVE AS.");

    PresetSavePlan plan;
    plan.target = loaded.getParentDirectory().getChildFile (fileName);
    const auto& targetPath = plan.target.getFullPathName();
    const auto& loadedPath = loaded.getFullPathName();

    if (targetPath == loadedPath)
        return plan; // overwrite in place

    if (targetPath.equalsIgnoreCase (loadedPath))
    {
        plan.renameFrom = loaded; // only the letter case changed
        return plan;
    }

    if (plan.target.exists())
        return refused ("Renaming to \"" + trimmed +
                        "\" would overwrite an existing preset. Rename or delete it first.");

    // The Default is never renamed: the new name is written beside it.
    const auto defaultFile = getDefaultPresetFile();
    if (defaultFile == juce::File() || !loadedPath.equalsIgnoreCase (defaultFile.getFullPathName()))
        plan.renameFrom = loaded;
    return plan;
}
