#pragma once

#include "platform/DirectoryListing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// One preset in memory. On disk it is a .Z517Preset file: JUCE binary XML (magic "VC2!", 32-bit
// little-endian text length, the XML text, a zero byte) with the root "Z517", one "PARAM" per
// value and "EXTRA" elements for name, note, tags, session extras and the writer's version code.
struct PresetRecord
{
    juce::String name;
    juce::String note;
    juce::StringArray tags;                      // each trimmed and non-empty
    int32_t fmt = 1;                             // format number read from the file
    bool hasRole = false;                        // whether role is meaningful
    int32_t role = 0;                            // 0 none, 1 MID, 2 SIDE, 3 L, 4 R
    std::map<juce::String, float> values;        // parameter values in their own units, by identifier
    std::map<juce::String, juce::String> extras; // only identifiers of extraValueKeys
};

// A session extra that travels with presets and sessions, in the order a file lists them.
struct ExtraValueKey
{
    const juce::String& id;
    bool windowSize; // the window width and height
};

const std::vector<ExtraValueKey>& extraValueKeys();
const ExtraValueKey* findExtraValueKey (const juce::String& id);

// True for the window height and for each window switch kept in the Default.
bool isWindowStateKey (const juce::String& id);

// Largest preset or settings file the loader opens (anything larger is refused unread).
constexpr size_t maxPresetFileBytes = 1u << 20;

// Deepest element nesting the loader accepts.
constexpr int maxXmlNesting = 64;

// The guarded loader every preset reader uses: refuses anything that is not a regular file, files
// above maxPresetFileBytes, empty files, nesting deeper than maxXmlNesting, document type
// declarations, text that is not UTF-8, and anything that is not binary XML. Parses without
// recursion. Null on any failure.
std::unique_ptr<juce::XmlElement> loadXmlFile (const juce::File& file);

// The same guarded parse over bytes already in memory (binary XML framing included).
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t numBytes);

// A plain XML document (the settings files), read strictly: within maxPresetFileBytes and
// maxXmlNesting, shortest-form UTF-8 without zero bytes, no declarations, no CDATA, no character data
// other than blanks and nothing but comments or processing instructions after the root. Null when
// any of it fails: such a file is not understood completely.
std::unique_ptr<juce::XmlElement> parseXmlDocumentStrictly (const void* data, size_t numBytes);

using platform::isShortestFormUtf8;

// A number from a file, read as JUCE reads one (the leading number after blanks; 0 for text without
// one, unless textWithoutNumberIsZero is false) but by our own parser: decimal with an optional
// fraction and exponent, in the classic locale, at most 40 characters. False for "nan", "inf", a
// longer number or one that is not finite. Files' numbers go through this before any JUCE
// conversion sees them.
bool parseFileNumber (const juce::String& text, double& value, bool textWithoutNumberIsZero = true);

// Deepest element nesting in the bytes (binary XML, or plain XML text), aware of quoted attribute
// values, comments, CDATA sections and processing instructions. A document type declaration
// (which could define entities that expand into elements) and text that is not shortest-form UTF-8
// give INT_MAX.
int xmlNestingDepth (const void* data, size_t numBytes);

// Value formatting for preset files.
int decimalsNeeded (double x);
juce::String formatFixed (double x, int decimals);
juce::String formatTrimmed (double x);
juce::String formatParameterValue (float value, const juce::RangedAudioParameter& parameter);

// The ranged parameter of the processor whose identifier equals id byte for byte, or null.
const juce::RangedAudioParameter* findRangedParameter (const juce::AudioProcessor& processor,
                                                       const juce::String& id);

// Identifiers were never renamed: returns its argument.
juce::String mapLegacyParameterId (const juce::String& id);

// Reads a preset file into the record (replacing it). False, with the record untouched, when the
// path is not an existing regular file or the file is not a readable preset with the root "Z517".
// The name comes from the file name. Safe on any thread.
bool readPresetRecord (const juce::File& file, PresetRecord& record);

// The XML tree writePresetRecord writes for a target (the Default narrows and completes the extras).
std::unique_ptr<juce::XmlElement> buildPresetXml (const juce::File& target, const PresetRecord& record,
                                                  const juce::AudioProcessor* processor);

// Writes the record atomically to the target, creating its folder when missing; targets outside the
// bank are refused. Values are written
// in their parameter's format when the processor knows the identifier, else in JUCE's double form;
// values that are not finite are left out. False on any failure.
bool writePresetRecord (const juce::File& target, const PresetRecord& record,
                        const juce::AudioProcessor* processor);

// Channel-role decorations of names and notes.
juce::String roleName (int role);
const juce::StringArray& roleSuffixes(); // " — MID", " — SIDE", " — L", " — R"
juce::String decorateNameWithRole (const juce::String& name, bool add, int role);
juce::String decorateNoteWithRole (const juce::String& note, bool add, int role);

// The Default preset's window state (kept across saves over the Default).
juce::String panelSwitchKey (int index);          // the window switch i, empty past the end
int parseStoredSwitch (const juce::String& text); // 1 for "2", 0 for "1", -1 otherwise
int readDefaultWindowHeight();                    // 344..2067, or 0
int readDefaultPanelSwitch (int index);           // 1 on, 0 off, -1 unknown
bool storeDefaultWindowState (int height, const std::vector<bool>& switches);
juce::String whyDefaultNotWritable (const juce::File& defaultFile);
