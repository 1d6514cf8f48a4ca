#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The host's state chunk: JUCE binary XML of the parameter tree's state (root "Z517", one "PARAM" per
// parameter, the "EXTRA" session values) with the loaded-preset attributes, a format number, the
// version code, and a last "PresetBaseline" child that stores the loaded preset's values as a
// difference: one "V" (id, v) per baseline value that the chunk's "PARAM" does not already hold.
//
// These functions only build and take apart the XML; the processor's session side applies it. Pure;
// any thread.
namespace statechunk
{
constexpr int maxChunkBytes = 65536; // larger chunks are refused unread
constexpr int maxNesting = 64;       // deepest element nesting accepted
inline const char* const sessionFormat = "1";
inline const char* const versionCode = "196869"; // 3.1.5 as 0x030105
inline const char* const abSlotsElement = "ABSlots";
inline const char* const baselineEntryElement = "V";
} // namespace statechunk

// The loaded-preset reference written into a chunk.
struct StateChunkHeader
{
    juce::String loadedName;
    juce::String loadedKey; // bank key, empty when none
    int64_t loadedTime = 0; // milliseconds since 1970, 0 = unknown
};

// A parameter's current plain value, or nothing for an identifier the parameter tree does not know.
using CurrentValueLookup = std::function<std::optional<float> (const juce::String& id)>;

// The chunk's XML from a copy of the tree's state: the five attributes set in order (replacing any of
// the same name in place), every "ABSlots" and "PresetBaseline" child removed, then the difference-
// encoded baseline as the last child. Never larger than a restore accepts: when the chunk would be,
// unknown content is dropped (children and attributes this version does not read), then the loaded
// preset's name and key and extras longer than 64 characters. Null when the state cannot be turned
// into XML.
std::unique_ptr<juce::XmlElement> buildStateXml (const juce::ValueTree& stateCopy,
                                                 const StateChunkHeader& header,
                                                 const std::map<juce::String, float>& baseline,
                                                 const CurrentValueLookup& currentValue);

// An accepted chunk, cleaned: non-finite "PARAM" values removed (those parameters take their default),
// the others rewritten in the classic form, "base64:" attributes of "PARAM" removed,
// identifiers mapped, "ABSlots", "PresetBaseline" and text content removed, root tag "Z517". Ready for
// juce::ValueTree::fromXml.
struct RestoredChunk
{
    std::unique_ptr<juce::XmlElement> xml;
    StateChunkHeader header;
    bool hasBaseline = false;
    std::map<juce::String, float> baseline; // only identifiers that isParameter accepts, finite values
};

// Guards first (1 <= size <= 65536, nesting <= 64), then the guarded binary-XML parse, then the root
// tag ("Z517" ignoring case). Nothing for a chunk that is not accepted.
std::optional<RestoredChunk> readStateChunk (const void* data, int size,
                                             const std::function<bool (const juce::String& id)>& isParameter);

// A 32-bit float as "%.9g" (enough digits to restore it exactly), always in the classic locale.
juce::String formatBaselineValue (float value);

// Reads the leading number of the text (parseFileNumber); false when there is none or it is not a
// finite 32-bit float.
bool parseBaselineValue (const juce::String& text, float& value);

// A whole signed 64-bit decimal (blanks around it allowed); false for anything else or on overflow.
bool parseInt64Strict (const juce::String& text, int64_t& value);
