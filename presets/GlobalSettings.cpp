#include "presets/GlobalSettings.h"

#include "platform/FileServices.h"
#include "platform/Folders.h"
#include "presets/SettingsMigration.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// Read-only in the user's sense: the owner's write bit is cleared (root passes every access check,
// so the bit is the lock that means something there), or we have no write access at all.
bool isLockedOnDisk (const juce::File& file)
{
    return platform::isLocked (file) || !file.hasWriteAccess();
}

// Switches are checked as unsigned, so negative stored values fall back as well.
int readSwitchSetting (juce::PropertiesFile& settings, const char* key, int defaultValue)
{
    auto value = settings.getIntValue (key, defaultValue);
    return static_cast<unsigned int> (value) <= 1u ? value : defaultValue;
}

int readSwitchSetting (const char* key, int defaultValue)
{
    GlobalSettingsAccess access;
    return readSwitchSetting (access.properties(), key, defaultValue);
}

float readCurveRange()
{
    GlobalSettingsAccess access;
    auto value = access->getDoubleValue (settingsKeys::curveRange, GlobalUiSettings::defaultCurveRangeDb);
    if (std::isfinite (value) && value >= GlobalUiSettings::minCurveRangeDb &&
        value <= GlobalUiSettings::maxCurveRangeDb)
        return static_cast<float> (value);
    return GlobalUiSettings::defaultCurveRangeDb;
}

std::mutex& loadGuardMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool& loadGuardDone()
{
    static bool done = false;
    return done;
}

template <typename Value> bool writeSetting (const juce::String& key, const Value& value)
{
    GlobalSettingsAccess access;
    // juce::var explicitly: a literal 0 would otherwise pick the XmlElement* overload and store "".
    access->setValue (key, juce::var (value));
    return access.save();
}
} // namespace

juce::String settingsKeys::bandColour (int band)
{
    return juce::String (bandColourPrefix) + juce::String (band);
}

const std::vector<int>& GlobalUiSettings::acceptedAnalyserRanges()
{
    static const std::vector<int> values{ 60, 90, 120 };
    return values;
}

const std::vector<int>& GlobalUiSettings::acceptedAnalyserResolutions()
{
    static const std::vector<int> values{ 0, 11, 12, 13 };
    return values;
}

const std::vector<int>& GlobalUiSettings::acceptedAnalyserSpeeds()
{
    static const std::vector<int> values{ 0, 1, 2, 3, 4 };
    return values;
}

const std::vector<int>& GlobalUiSettings::acceptedAnalyserTilts()
{
    static const std::vector<int> values{ 0, 15, 30, 45, 60 };
    return values;
}

const std::vector<int>& GlobalUiSettings::acceptedAnalyserOpen()
{
    static const std::vector<int> values{ 0, 1 };
    return values;
}

void GlobalUiSettings::restoreDefaults()
{
    tooltipsOn.store (defaultTooltipsOn);
    labelsOn.store (defaultLabelsOn);
    showInputSpectrum.store (defaultShowInputSpectrum);
    showOutputSpectrum.store (defaultShowOutputSpectrum);
    curveRangeDb.store (defaultCurveRangeDb);
    showPiano.store (defaultShowPiano);
    analyserOpen.store (defaultAnalyserOpen);
    analyserRangeDb.store (defaultAnalyserRangeDb);
    analyserResolution.store (defaultAnalyserResolution);
    analyserSpeed.store (defaultAnalyserSpeed);
    analyserTiltTenths.store (defaultAnalyserTiltTenths);
    for (size_t i = 0; i < bandColours.size(); ++i)
        bandColours[i].store (defaultBandColours[i]);
}

juce::PropertiesFile::Options makeGlobalSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = ids::productName + "_Globals";
    options.filenameSuffix = "settings";
    options.folderName = "Korvane/" + ids::productName + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 200;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFileFor (const juce::String& folderName, const juce::String& applicationName)
{
    auto root = platform::userApplicationDataRoot();
    if (root == juce::File())
        return {};
    auto folder = folderName.isNotEmpty() ? root.getChildFile (folderName) : root;
    return folder.getChildFile (applicationName + ".settings");
}

juce::File globalSettingsFile()
{
    auto options = makeGlobalSettingsOptions();
    return settingsFileFor (options.folderName, options.applicationName);
}

GlobalSettingsAccess::GlobalSettingsAccess()
{
    auto target = globalSettingsFile();
    auto options = makeGlobalSettingsOptions();

    switch (target == juce::File() ? platform::PathKind::other : platform::pathKind (target))
    {
        case platform::PathKind::missing:
            file = std::make_unique<juce::PropertiesFile> (target, options);
            writable = true;
            break;

        case platform::PathKind::regularFile:
            file = std::make_unique<juce::PropertiesFile> (target, options);
            // An empty file holds nothing that a write could lose.
            writable = (file->isValidFile() || target.getSize() == 0) && !isLockedOnDisk (target);
            break;

        case platform::PathKind::folder:
        case platform::PathKind::other:
            // Never opened: reading a pipe would block. Reads as holding no keys.
            options.doNotSave = true;
            file = std::make_unique<juce::PropertiesFile> (juce::File(), options);
            writable = false;
            break;
    }
}

GlobalSettingsAccess::~GlobalSettingsAccess()
{
    // The PropertiesFile destructor saves pending changes: only let it when this access may write.
    if (!writable)
        file->setNeedsToBeSaved (false);
    else
        save();
    file->setNeedsToBeSaved (false);
}

bool GlobalSettingsAccess::save()
{
    if (!file->needsToBeSaved())
        return true;
    if (!writable)
        return false;
    if (file->saveIfNeeded())
        return true;
    // One attempt per change: the destructor must not write again behind the caller's back.
    file->setNeedsToBeSaved (false);
    return false;
}

int readGlobalIntSetting (const juce::String& key, int defaultValue, const std::vector<int>& accepted)
{
    GlobalSettingsAccess access;
    auto value = access->getIntValue (key, defaultValue);
    return std::find (accepted.begin(), accepted.end(), value) != accepted.end() ? value : defaultValue;
}

uint32_t readBandColour (int band, uint32_t defaultArgb)
{
    GlobalSettingsAccess access;
    auto text = access->getValue (settingsKeys::bandColour (band));
    if (text.length() != 8)
        return defaultArgb;
    auto value = static_cast<uint32_t> (text.getHexValue32());
    return (value >> 24) == 0xffu ? value : defaultArgb;
}

bool writeGlobalIntSetting (const juce::String& key, int value)
{
    return writeSetting (key, value);
}

bool writeGlobalDoubleSetting (const juce::String& key, double value)
{
    return writeSetting (key, value);
}

bool writeBandColour (int band, uint32_t argb)
{
    auto text =
        "ff" +
        juce::String::toHexString (static_cast<int> (argb & 0x00ffffffu)).paddedLeft ('0', 6).toLowerCase();
    return writeSetting (settingsKeys::bandColour (band), text);
}

void loadGlobalSettings()
{
    migrateLegacySettingsFiles();
    migrateGlobalSettings();

    using S = GlobalUiSettings;
    S::tooltipsOn.exchange (readSwitchSetting (settingsKeys::tooltipOn, S::defaultTooltipsOn));
    S::labelsOn.exchange (readSwitchSetting (settingsKeys::labelsOn, S::defaultLabelsOn));
    S::showInputSpectrum.exchange (
        readSwitchSetting (settingsKeys::inputSpectrumOn, S::defaultShowInputSpectrum));
    S::showOutputSpectrum.exchange (
        readSwitchSetting (settingsKeys::outputSpectrumOn, S::defaultShowOutputSpectrum));
    S::curveRangeDb.exchange (readCurveRange());
    S::showPiano.exchange (readSwitchSetting (settingsKeys::pianoOn, S::defaultShowPiano));
    S::analyserOpen.exchange (
        readGlobalIntSetting (settingsKeys::analyserOpen, S::defaultAnalyserOpen, S::acceptedAnalyserOpen()));
    S::analyserRangeDb.exchange (readGlobalIntSetting (settingsKeys::analyserRange, S::defaultAnalyserRangeDb,
                                                       S::acceptedAnalyserRanges()));
    S::analyserResolution.exchange (readGlobalIntSetting (
        settingsKeys::analyserResolution, S::defaultAnalyserResolution, S::acceptedAnalyserResolutions()));
    S::analyserSpeed.exchange (readGlobalIntSetting (settingsKeys::analyserSpeed, S::defaultAnalyserSpeed,
                                                     S::acceptedAnalyserSpeeds()));
    S::analyserTiltTenths.exchange (readGlobalIntSetting (
        settingsKeys::analyserTilt, S::defaultAnalyserTiltTenths, S::acceptedAnalyserTilts()));
    for (int band = 0; band < S::numBandColours; ++band)
        S::bandColours[(size_t)band].exchange (readBandColour (band, S::defaultBandColours[(size_t)band]));
}

void loadGlobalSettingsOnce()
{
    std::lock_guard<std::mutex> lock (loadGuardMutex());
    if (loadGuardDone())
        return;
    loadGuardDone() = true;
    loadGlobalSettings();
}

void resetGlobalSettingsLoadGuard()
{
    std::lock_guard<std::mutex> lock (loadGuardMutex());
    loadGuardDone() = false;
}
