#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The per-user settings file shared by every instance in every host (tooltips, labels, curve display
// and analyser choices, band colours, favourites). It lives in
//   <user application data>/Korvane/Z517 Daviro/Settings/Z517 Daviro_Globals.settings
// as JUCE's PropertiesFile XML. It is never held open: every access opens it afresh, reads or sets
// what it needs, saves at once and lets go, so every read sees the latest file.

// Keys of the settings file.
namespace settingsKeys
{
constexpr const char* tooltipOn = "tooltip_on";
constexpr const char* labelsOn = "labels_on";
constexpr const char* inputSpectrumOn = "iir_in_on";
constexpr const char* outputSpectrumOn = "iir_out_on";
constexpr const char* curveRange = "iir_range";
constexpr const char* pianoOn = "iir_piano_on";
constexpr const char* analyserOpen = "iir_analyser_open";
constexpr const char* analyserRange = "iir_spec_range";
constexpr const char* analyserResolution = "iir_spec_res";
constexpr const char* analyserSpeed = "iir_spec_speed";
constexpr const char* analyserTilt = "iir_spec_tilt";
constexpr const char* bandColourPrefix = "iir_band_colour_";
constexpr const char* favourites = "favourites";
constexpr const char* migrated = "kvbank_migrated";

// "iir_band_colour_" followed by the band index in decimal.
juce::String bandColour (int band);
} // namespace settingsKeys

// Process-wide copies of the settings, read lock-free from any thread and written on the message
// thread. They hold their defaults until the first processor loads the file.
struct GlobalUiSettings
{
    static constexpr int numBandColours = 8;

    static constexpr int defaultTooltipsOn = 1;
    static constexpr int defaultLabelsOn = 1;
    static constexpr int defaultShowInputSpectrum = 1;
    static constexpr int defaultShowOutputSpectrum = 1;
    static constexpr float defaultCurveRangeDb = 26.0f;
    static constexpr double minCurveRangeDb = 2.0;
    static constexpr double maxCurveRangeDb = 26.0;
    static constexpr int defaultShowPiano = 0;
    static constexpr int defaultAnalyserOpen = -1; // never set
    static constexpr int defaultAnalyserRangeDb = 90;
    static constexpr int defaultAnalyserResolution = 0; // automatic, following the block size
    static constexpr int defaultAnalyserSpeed = 2;
    static constexpr int defaultAnalyserTiltTenths = 45;
    static constexpr std::array<uint32_t, numBandColours> defaultBandColours{
        0xffde6a8fu, 0xffa86edeu, 0xff6fd5a0u, 0xffe5d176u, 0xff41f2d6u, 0xff41f2d6u, 0xff34c4fdu, 0xff34c4fdu
    };

    static inline std::atomic<int> tooltipsOn{ defaultTooltipsOn };
    static inline std::atomic<int> labelsOn{ defaultLabelsOn };
    static inline std::atomic<int> showInputSpectrum{ defaultShowInputSpectrum };
    static inline std::atomic<int> showOutputSpectrum{ defaultShowOutputSpectrum };
    static inline std::atomic<float> curveRangeDb{ defaultCurveRangeDb };
    static inline std::atomic<int> showPiano{ defaultShowPiano };
    static inline std::atomic<int> analyserOpen{ defaultAnalyserOpen };
    static inline std::atomic<int> analyserRangeDb{ defaultAnalyserRangeDb };
    static inline std::atomic<int> analyserResolution{ defaultAnalyserResolution };
    static inline std::atomic<int> analyserSpeed{ defaultAnalyserSpeed };
    static inline std::atomic<int> analyserTiltTenths{ defaultAnalyserTiltTenths };
    static inline std::array<std::atomic<uint32_t>, numBandColours> bandColours{
        { { defaultBandColours[0] },
          { defaultBandColours[1] },
          { defaultBandColours[2] },
          { defaultBandColours[3] },
          { defaultBandColours[4] },
          { defaultBandColours[5] },
          { defaultBandColours[6] },
          { defaultBandColours[7] } }
    };

    // Accepted values of the list-checked keys.
    static const std::vector<int>& acceptedAnalyserRanges();      // 60, 90, 120
    static const std::vector<int>& acceptedAnalyserResolutions(); // 0, 11, 12, 13
    static const std::vector<int>& acceptedAnalyserSpeeds();      // 0 to 4
    static const std::vector<int>& acceptedAnalyserTilts();       // 0, 15, 30, 45, 60
    static const std::vector<int>& acceptedAnalyserOpen();        // 0, 1

    // Puts every member back to its default (does not touch the file).
    static void restoreDefaults();
};

// The options of the settings file: application "Z517 Daviro_Globals", suffix "settings", folder
// "Korvane/Z517 Daviro/Settings", per user, XML, 200 ms save delay (never waited for: every access
// saves at once), no process lock.
juce::PropertiesFile::Options makeGlobalSettingsOptions();

// The settings file of the given options' folder and application name below the per-user application
// data root of the platform layer (JUCE's own default folder on Linux would be the home folder).
juce::File settingsFileFor (const juce::String& folderName, const juce::String& applicationName);

// Z517 Daviro_Globals.settings in Korvane/Z517 Daviro/Settings.
juce::File globalSettingsFile();

// One access to the settings file: takes the settings lock, reads the file afresh into a
// PropertiesFile's keys on construction and releases both on destruction, saving pending changes only
// when the file may be written (never without the lock).
//
// A file that exists but cannot be understood (corrupt, foreign, unreadable, not a regular file), or
// one that is locked read-only, is never written: it reads as holding no keys, changes stay in this
// object's memory, and save() reports false. Overwriting it would silently wipe every setting and
// star it holds.
enum class SettingsFileReading
{
    missing,
    empty,
    understood,
    damaged // anything not read cleanly and completely: reads as no keys, never written
};

// Reads a settings file with the guarded reader (size and nesting limits, shortest-form UTF-8, the
// whole text parsed, root "PROPERTIES", only named "VALUE" children, each name once). The keys are
// filled only for understood.
SettingsFileReading readSettingsFileStrictly (const juce::File& file, juce::StringPairArray& keys);

// Writes the keys in the PropertiesFile XML form through the atomic write (a new temporary file
// written in full, size-checked, synced and renamed over the old one, then the folder synced), after
// checking that the text reads back as the same keys. False on any failure, the old file untouched.
bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& keys);

// The lock of the settings file against every other process of ours (a lock file beside it, taken
// with flock) and every other thread of this one. Re-entrant on one thread. Hold it around a whole
// read-modify-write (read, change, write back); each GlobalSettingsAccess takes it for its own life,
// so one access alone is one safe step. Not on the audio thread, never while waiting for the user.
class GlobalSettingsLock
{
public:
    GlobalSettingsLock();
    ~GlobalSettingsLock();

    // False when the lock file cannot be made or another holder kept it too long: nothing may be
    // written then.
    bool isHeld() const noexcept;

    JUCE_DECLARE_NON_COPYABLE (GlobalSettingsLock)
};

class GlobalSettingsAccess
{
public:
    GlobalSettingsAccess();
    ~GlobalSettingsAccess();

    juce::PropertiesFile& properties() noexcept { return *file; }
    juce::PropertiesFile* operator->() noexcept { return file.get(); }

    // True when the file may be written: absent, empty, or read completely as a settings file, and
    // not locked.
    bool canWrite() const noexcept { return writable; }

    // Saves now if anything changed. True when nothing needed saving or the save succeeded; false
    // when it failed or was refused (the file on disk is then unchanged).
    bool save();

private:
    GlobalSettingsLock lock; // first: the file is read under it
    juce::File target;
    std::unique_ptr<juce::PropertiesFile> file;
    bool writable = false;

    JUCE_DECLARE_NON_COPYABLE (GlobalSettingsAccess)
};

// Runs the settings migration, then reads every key into GlobalUiSettings (each key through its own
// fresh access; values outside their accepted set give the default, in memory only).
void loadGlobalSettings();

// The processor's entry: runs loadGlobalSettings for the first processor of the process only.
// Concurrent callers wait for the first to finish.
void loadGlobalSettingsOnce();

// Test seam: lets the next loadGlobalSettingsOnce run again. Members keep their values.
void resetGlobalSettingsLoadGuard();

// The stored int when it is one of the accepted values, else the default.
int readGlobalIntSetting (const juce::String& key, int defaultValue, const std::vector<int>& accepted);

// The stored colour of a band (8 hex digits AARRGGBB with alpha ff), else the default.
uint32_t readBandColour (int band, uint32_t defaultArgb);

// Sets the key in the file and saves at once. Callers set the matching GlobalUiSettings member
// themselves. A failed save leaves the file as it was; the result says whether it was stored.
bool writeGlobalIntSetting (const juce::String& key, int value);

// The same for the curve display's double ("iir_range") and its band colours (written as "ff"
// followed by the six lower-case hex digits of red, green and blue).
bool writeGlobalDoubleSetting (const juce::String& key, double value);
bool writeBandColour (int band, uint32_t argb);
