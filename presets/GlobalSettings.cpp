/*
 * Keeps one per-user settings file in step with the process-wide atomics of GlobalUiSettings. Each
 * read or write builds a GlobalSettingsAccess, which takes the settings lock, parses the file
 * strictly into a PropertiesFile used only as a key store, and hands changed keys to
 * writeSettingsFile. The lock nests within one thread, so a caller can hold a GlobalSettingsLock
 * across several accesses and make them one step. Loading runs both migrations first and then
 * fills the atomics key by key. The write functions change the file alone and leave the atomics to
 * their callers.
 */
#include "presets/GlobalSettings.h"

#include "platform/FileServices.h"
#include "platform/Folders.h"
#include "platform/InterProcessLock.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetFile.h"
#include "presets/SettingsMigration.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <climits>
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

// The element and attribute names of JUCE's own PropertiesFile format, shared by the reader and
// the writer below. Changing one would make every existing settings file read as damaged, and so
// never be written again.
constexpr const char* rootTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// JUCE's integer reading of a stored text (blanks, a sign, the leading digits; 0 without digits),
// without its overflow: a number outside int gives nothing.
std::optional<int> storedInt (juce::PropertiesFile& settings, const char* key)
{
    // An absent key gives nothing, so the caller's default applies. A key that is present but
    // holds no digits gives 0 instead.
    if (!settings.containsKey (key))
        return {};
    auto p = settings.getValue (key).getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    const auto negative = *p == '-';
    if (negative)
        ++p;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + (int64_t)(*p - '0');
        // The bound is one above INT_MAX because the sign is applied only after the loop:
        // 2147483648 must survive here to become INT_MIN with a minus, and is refused further down
        // without one. Leaving inside the loop also keeps a very long run of digits from
        // overflowing the 64-bit magnitude.
        if (magnitude > (int64_t)INT_MAX + 1)
            return {};
    }
    const auto value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX)
        return {};
    return (int)value;
}

// Switches are checked as unsigned, so negative stored values fall back as well.
int readSwitchSetting (juce::PropertiesFile& settings, const char* key, int defaultValue)
{
    // Absent and out-of-range numbers take the default here, other numbers at the next line: a
    // stored "2" gives the default, while "off" has no digits, reads as 0 and is accepted as 0.
    auto value = storedInt (settings, key).value_or (defaultValue);
    return static_cast<unsigned int> (value) <= 1u ? value : defaultValue;
}

int readSwitchSetting (const char* key, int defaultValue)
{
    GlobalSettingsAccess access;
    return readSwitchSetting (access.properties(), key, defaultValue);
}

// A value outside the range is replaced by the default, not clamped: 1.5 gives 26, not 2. The
// parse must come before the comparisons because it fills the value they test, and a NaN fails
// both of them.
float readCurveRange()
{
    GlobalSettingsAccess access;
    double value = 0.0;
    if (access->containsKey (settingsKeys::curveRange) &&
        parseFileNumber (access->getValue (settingsKeys::curveRange), value) &&
        value >= GlobalUiSettings::minCurveRangeDb && value <= GlobalUiSettings::maxCurveRangeDb)
        return static_cast<float> (value);
    return GlobalUiSettings::defaultCurveRangeDb;
}

// A function-local static is constructed on first use, under the language's own thread-safe
// initialisation, so the guard works whichever thread asks first.
std::mutex& loadGuardMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and written only with loadGuardMutex held; the flag itself is a plain bool.
bool& loadGuardDone()
{
    static bool done = false;
    return done;
}

// The file as JUCE's PropertiesFile writes it, every value as an attribute (JUCE would store a value
// that looks like XML as a child element, which does not read back byte for byte).
juce::String settingsText (const juce::StringPairArray& keys)
{
    juce::XmlElement root (rootTag);
    for (int i = 0; i < keys.size(); ++i)
    {
        auto* element = root.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, keys.getAllKeys()[i]);
        element->setAttribute (valueAttribute, keys.getAllValues()[i]);
    }
    return root.toString();
}

// Order does not count. Equal sizes plus every key of a found in b with the same value is enough,
// because a StringPairArray holds each key once. The lookup follows b's case setting, so the
// caller builds b case-sensitive.
bool sameKeys (const juce::StringPairArray& a, const juce::StringPairArray& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
    {
        const auto& key = a.getAllKeys()[i];
        if (!b.containsKey (key) || b[key] != a.getAllValues()[i])
            return false;
    }
    return true;
}

// Setting a key to the value it already has leaves nothing to save, so the result is true without
// a write. The access holds the lock from reading to saving, so keys written by another instance
// before it are carried over, not lost.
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

// The default of -1 is not in this list, so readGlobalIntSetting can return it only as the
// fallback: a stored 0 or 1 wins, anything else reads as -1.
const std::vector<int>& GlobalUiSettings::acceptedAnalyserOpen()
{
    static const std::vector<int> values{ 0, 1 };
    return values;
}

// Each store is atomic on its own, not the whole set: a thread reading meanwhile can see some
// members reset and others not yet. A new member needs its own line here.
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
    // The folder and application names decide where the file lies. The suffix below does not,
    // since settingsFileFor appends ".settings" itself.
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

// An empty File means that no data root is known. The strict reader then reports damaged and the
// writer refuses, so settings fall back to their defaults and nothing is stored.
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

SettingsFileReading readSettingsFileStrictly (const juce::File& file, juce::StringPairArray& keys)
{
    // Cleared before any check, so each early return leaves the caller without keys instead of
    // with those of an earlier read.
    keys.clear();
    if (file == juce::File())
        return SettingsFileReading::damaged;
    switch (platform::pathKind (file))
    {
        case platform::PathKind::missing:
            return SettingsFileReading::missing;
        case platform::PathKind::regularFile:
            break;
        case platform::PathKind::folder:
        case platform::PathKind::other:
            return SettingsFileReading::damaged; // never opened: reading a pipe would block
    }

    juce::MemoryBlock contents;
    // A failed read must count as damaged, not as missing: missing would let the next save replace
    // a file whose contents were never seen.
    if (platform::readRegularFile (file, contents, maxPresetFileBytes).failed())
        return SettingsFileReading::damaged;
    // Tested before parsing, because an empty text is no XML document and would count as damaged,
    // which would block every later save.
    if (contents.getSize() == 0)
        return SettingsFileReading::empty;

    auto root = parseXmlDocumentStrictly (contents.getData(), contents.getSize());
    if (root == nullptr || root->getTagName() != rootTag || root->getNumAttributes() != 0)
        return SettingsFileReading::damaged;

    // Collected apart from the caller's array, so that a bad element halfway through cannot leave
    // half the keys behind. Names are case-sensitive: "A" and "a" are two keys, not a duplicate.
    juce::StringPairArray read (false);
    for (auto* element : root->getChildIterator())
    {
        // Only what the writer writes: a named VALUE with its value as an attribute or, from JUCE's
        // own writer, as one child element. Anything else (or a name twice) could not be written back.
        const auto name = element->getStringAttribute (nameAttribute);
        // With the value as an attribute an element has two attributes, name and val; with a child
        // it has the name alone. An element carrying both a val and a child counts two where one
        // is expected, and the file is refused.
        const auto hasChild = element->getFirstChildElement() != nullptr;
        const auto expectedAttributes = hasChild ? 1 : 2;
        if (element->getTagName() != valueTag || name.isEmpty() || read.containsKey (name) ||
            element->getNumAttributes() != expectedAttributes ||
            (hasChild ? element->getNumChildElements() != 1 : !element->hasAttribute (valueAttribute)))
            return SettingsFileReading::damaged;
        // A child element is turned into its XML text on one line. The next save writes that text
        // as an ordinary attribute, so the child form disappears from the file.
        read.set (name, hasChild ? element->getFirstChildElement()->toString (
                                       juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                 : element->getStringAttribute (valueAttribute));
    }
    keys = std::move (read);
    return SettingsFileReading::understood;
}

// Looks at neither the lock nor what the old file holds. GlobalSettingsAccess settles both before
// it calls this, and any other caller must do the same.
bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& keys)
{
    if (file == juce::File())
        return false;
    const auto text = settingsText (keys);
    // Points into text, which must stay alive and unchanged until the write is done. The byte
    // count leaves out the terminating null.
    const auto bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Never write what the reader would not read back exactly as it stands.
    auto root = parseXmlDocumentStrictly (bytes, numBytes);
    if (root == nullptr)
        return false;
    juce::StringPairArray back (false);
    for (auto* element : root->getChildIterator())
        back.set (element->getStringAttribute (nameAttribute), element->getStringAttribute (valueAttribute));
    // The element count is compared as well, because two elements of the same name would merge
    // into one key in back and go unnoticed.
    if (root->getNumChildElements() != keys.size() || !sameKeys (keys, back))
        return false;

    const auto folder = file.getParentDirectory();
    if (!platform::makeFolders (folder))
        return false;
    return writeBytesAtomically (file, bytes, numBytes);
}

namespace
{
// One per process. The mutex guards the depth and the file lock. Nested locks share a single file
// lock, since flock treats a second handle on the same file as a rival even within one thread.
struct SettingsLockState
{
    std::recursive_mutex mutex;
    int depth = 0;
    std::unique_ptr<platform::InterProcessLock> fileLock;
};

SettingsLockState& settingsLockState()
{
    static SettingsLockState state;
    return state;
}
} // namespace

// The mutex comes first, so threads of this process queue there and just one of them deals with
// the lock file. Only the outermost lock, the one that finds depth 0, takes the file lock; a
// nested one shares its outcome, failure included, without trying again.
GlobalSettingsLock::GlobalSettingsLock()
{
    auto& state = settingsLockState();
    state.mutex.lock();
    if (state.depth++ == 0)
    {
        const auto settings = globalSettingsFile();
        if (settings != juce::File())
        {
            // The lock file lies in the settings folder, so on a first run the folder must exist
            // before the lock can be made.
            platform::makeFolders (settings.getParentDirectory());
            // The lock is on a file of its own because each save renames a new file over the
            // settings file: a lock on the replaced file would not hold back a process that opens
            // the new one.
            state.fileLock = std::make_unique<platform::InterProcessLock> (
                settings.getSiblingFile (settings.getFileName() + ".lock"),
                platform::InterProcessLock::Target::lockFile);
        }
    }
}

// The file lock goes before the mutex. The other way round, another thread could enter and take
// its own file lock while this one was still resetting the shared pointer.
GlobalSettingsLock::~GlobalSettingsLock()
{
    auto& state = settingsLockState();
    if (--state.depth == 0)
        state.fileLock.reset();
    state.mutex.unlock();
}

// Reads the shared state without locking, which holds because this object has owned the mutex
// since its construction. Ask on the thread that made it.
bool GlobalSettingsLock::isHeld() const noexcept
{
    const auto& lock = settingsLockState().fileLock;
    return lock != nullptr && lock->isHeld();
}

GlobalSettingsAccess::GlobalSettingsAccess()
    : target (globalSettingsFile())
{
    // JUCE's object only holds the keys: it never reads (its parser recurses, is lenient and half
    // reads damaged files) and never writes (its stream ignores short writes) the file itself.
    auto options = makeGlobalSettingsOptions();
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1; // no save timer: every access saves at once, here
    file = std::make_unique<juce::PropertiesFile> (juce::File(), options);

    juce::StringPairArray keys (false);
    switch (readSettingsFileStrictly (target, keys))
    {
        case SettingsFileReading::missing:
            // Nothing is there to lose, so the first save may create the file.
            writable = true;
            break;
        case SettingsFileReading::empty: // holds nothing that a write could lose
        case SettingsFileReading::understood:
            // A locked file still supplies its keys; only writing is refused.
            writable = !isLockedOnDisk (target);
            break;
        case SettingsFileReading::damaged:
            writable = false;
            keys.clear();
            break;
    }
    if (!lock.isHeld())
        writable = false; // another instance may be writing: a write now could undo its change
    // Filling the array directly, not through setValue, leaves the needs-saving flag down, so an
    // access that only reads never writes.
    file->getAllProperties() = std::move (keys);
}

// A save from here has no way to report failure, so callers that care call save() themselves. The
// flag is cleared because PropertiesFile's own destructor would otherwise try to save. The lock,
// declared first, is released last, after the write.
GlobalSettingsAccess::~GlobalSettingsAccess()
{
    if (writable)
        save();
    file->setNeedsToBeSaved (false);
}

// Only the first call after a change tells its outcome: once an attempt has failed, a further call
// without a new change finds the flag down and returns true.
bool GlobalSettingsAccess::save()
{
    if (!file->needsToBeSaved())
        return true;
    // One attempt per change: the destructor must not write again behind the caller's back.
    file->setNeedsToBeSaved (false);
    if (!writable)
        return false;
    return writeSettingsFile (target, file->getAllProperties());
}

// The default is returned as it is, without being checked against the list. With 60, 90 and 120
// accepted, a stored 75 gives the default and not the nearest value.
int readGlobalIntSetting (const juce::String& key, int defaultValue, const std::vector<int>& accepted)
{
    GlobalSettingsAccess access;
    auto value = storedInt (access.properties(), key.toRawUTF8()).value_or (defaultValue);
    return std::find (accepted.begin(), accepted.end(), value) != accepted.end() ? value : defaultValue;
}

uint32_t readBandColour (int band, uint32_t defaultArgb)
{
    GlobalSettingsAccess access;
    auto text = access->getValue (settingsKeys::bandColour (band));
    if (text.length() != 8)
        return defaultArgb;
    // getHexValue32 skips characters that are not hex digits. Eight characters with one such among
    // them leave seven digits at most, so the top byte is at most 0x0f and the alpha test refuses
    // the text as well.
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

// The caller's alpha is dropped and ff written in its place, as readBandColour demands. The
// padding keeps the eight characters it expects: 0x000000ff gives "ff", padded to "0000ff", stored
// as "ff0000ff".
bool writeBandColour (int band, uint32_t argb)
{
    auto text =
        "ff" +
        juce::String::toHexString (static_cast<int> (argb & 0x00ffffffu)).paddedLeft ('0', 6).toLowerCase();
    return writeSetting (settingsKeys::bandColour (band), text);
}

void loadGlobalSettings()
{
    // Both migrations run before the first read, so that the reads below see what they leave in
    // the file.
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
    // Set before loading, with the mutex held until the load ends, so a second caller finds the
    // flag up only once the atomics are filled. The mutex is not recursive: nothing inside
    // loadGlobalSettings may call back into this function.
    loadGuardDone() = true;
    loadGlobalSettings();
}

void resetGlobalSettingsLoadGuard()
{
    std::lock_guard<std::mutex> lock (loadGuardMutex());
    loadGuardDone() = false;
}
