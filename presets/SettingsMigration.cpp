#include "presets/SettingsMigration.h"

#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "presets/BankFolder.h"
#include "presets/GlobalSettings.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace
{
const juce::String makerFolder{ "Korvane" };

juce::String productFolder()
{
    return makerFolder + "/" + ids::productName;
}
juce::String currentFolder()
{
    return productFolder() + "/Settings";
}

juce::File legacyFolder (const juce::String& folderName)
{
    return settingsFileFor (folderName, legacySettingsApplicationName()).getParentDirectory();
}

// An absolute path as the legacy file wrote it. JUCE's own test would also take "~/..." (which it
// expands to the home folder); Windows forms ("\\...", "C:...") name nothing on this system.
bool isLegacyAbsolutePath (const juce::String& path)
{
    return path.startsWithChar ('/');
}

// Absolute paths of existing presets inside the bank, as bank keys in line order, each once.
juce::StringArray legacyFavouriteKeys (const juce::File& legacyFile)
{
    // Read only (the legacy file is never written back), with the same guarded reader as the
    // settings file: a damaged or deeply nested file imports nothing.
    juce::StringPairArray legacy (false);
    readSettingsFileStrictly (legacyFile, legacy);
    juce::StringArray lines;
    lines.addLines (legacy["favoritePresets"]);

    juce::StringArray keys;
    for (auto& line : lines)
    {
        auto path = line.trim();
        if (!isLegacyAbsolutePath (path))
            continue;
        juce::File file (path);
        if (!file.existsAsFile())
            continue;
        auto key = bankKeyForFile (file);
        if (key.isNotEmpty() && isValidBankKey (key) && !keys.contains (key))
            keys.add (key);
    }
    return keys;
}

void importLegacyFavourites (juce::PropertiesFile& settings)
{
    if (settings.containsKey (settingsKeys::favourites))
        return;

    auto legacyFile = settingsFileFor (currentFolder(), legacySettingsApplicationName());
    if (!legacyFile.existsAsFile())
        legacyFile = settingsFileFor (makerFolder, legacySettingsApplicationName());
    if (!legacyFile.existsAsFile())
        return;

    auto keys = legacyFavouriteKeys (legacyFile);
    if (!keys.isEmpty())
        settings.setValue (settingsKeys::favourites, keys.joinIntoString (ids::favouritesSeparator));
}

// The display switches and the curve range that older versions kept as extras of the Default.
void importDefaultExtras (juce::PropertiesFile& settings)
{
    auto tree = loadXmlFile (getDefaultPresetFile());
    if (tree == nullptr || !tree->getTagName().equalsIgnoreCase (ids::stateType))
        return;

    migrateSwitchSetting (settings, *tree, settingsKeys::labelsOn, ids::legacyLabels);
    migrateSwitchSetting (settings, *tree, settingsKeys::tooltipOn, ids::legacyTooltips);
    migrateSwitchSetting (settings, *tree, settingsKeys::inputSpectrumOn, ids::legacyInputTrace);
    migrateSwitchSetting (settings, *tree, settingsKeys::outputSpectrumOn, ids::legacyOutputTrace);

    if (settings.containsKey (settingsKeys::curveRange))
        return;
    auto text = findExtraValueInXml (*tree, ids::legacyCurveRange).trim();
    if (text.isEmpty())
        return;
    double range = 0.0;
    if (parseFileNumber (text, range) && range >= GlobalUiSettings::minCurveRangeDb &&
        range <= GlobalUiSettings::maxCurveRangeDb)
        settings.setValue (settingsKeys::curveRange, juce::var (range));
}
} // namespace

juce::String legacySettingsApplicationName()
{
    return ids::productName + "_Presets";
}

void migrateLegacySettingsFiles()
{
    auto current = legacyFolder (currentFolder());
    if (current == juce::File())
        return;
    auto pattern = ids::productName + "_*.settings";

    for (auto& oldFolder : { legacyFolder (productFolder()), legacyFolder (makerFolder) })
    {
        if (oldFolder.getFullPathName().equalsIgnoreCase (current.getFullPathName()) ||
            !oldFolder.isDirectory())
            continue;

        // Wildcards of the directory listing match case-sensitively here; the pattern must not.
        juce::Array<juce::File> matches;
        for (const auto& entry : platform::listFolder (oldFolder).entries)
            if ((entry.kind == platform::EntryKind::file || entry.kind == platform::EntryKind::link) &&
                entry.name.matchesWildcard (pattern, true))
                matches.add (platform::childOf (oldFolder, entry.name));
        if (matches.isEmpty())
            continue;

        if (!current.exists())
            current.createDirectory();

        for (auto& file : matches)
        {
            auto target = current.getChildFile (file.getFileName());
            // Anything already there wins: moveFileTo would delete it first.
            if (!target.exists())
                file.moveFileTo (target);
        }
    }
}

void migrateGlobalSettings()
{
    GlobalSettingsAccess access;
    if (!access.canWrite())
        return;

    auto& settings = access.properties();
    if (settings.getBoolValue (settingsKeys::migrated, false))
        return;

    importLegacyFavourites (settings);
    importDefaultExtras (settings);

    settings.setValue (settingsKeys::migrated, juce::var (true));
    access.save();
}

void migrateSwitchSetting (juce::PropertiesFile& settings, const juce::XmlElement& defaultTree,
                           const juce::String& key, const juce::String& legacyId)
{
    if (settings.containsKey (key))
        return;
    auto value = findExtraValueInXml (defaultTree, legacyId).trim();
    if (value == "2")
        settings.setValue (key, juce::var (1));
    else if (value == "1")
        settings.setValue (key, juce::var (0));
}

juce::String findExtraValueInXml (const juce::XmlElement& tree, const juce::String& id)
{
    for (auto* child : tree.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) &&
            child->getStringAttribute ("id") == id)
            return child->getStringAttribute ("value");
    return {};
}
