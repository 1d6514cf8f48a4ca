#include "processor/StateChunk.h"

#include "presets/PresetFile.h"
#include "processor/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <locale>
#include <set>
#include <sstream>
#include <vector>

namespace
{
void removeChildrenNamed (juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child = parent.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (!child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
            parent.removeChildElement (child, true);
        child = next;
    }
}

// A value tree has no text nodes (juce::ValueTree::fromXml refuses them), so they go, at any depth.
// The nesting is bounded by the guard, so the recursion is too.
void removeTextContent (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeTextContent (*child);
        child = next;
    }
}

// A finite 32-bit number, read by the strict parser: JUCE's own parse (which the value tree runs on
// the text later) overflows on long exponents.
bool readFiniteFloatText (const juce::String& text, double& value, bool textWithoutNumberIsZero = true)
{
    return parseFileNumber (text, value, textWithoutNumberIsZero) && std::abs (value) <= (double)FLT_MAX;
}

// "base64:<name>" attributes become binary properties named <name> in a value tree: on a "PARAM" one
// would stand in for the checked "value" (or "id").
void removeBinaryAttributes (juce::XmlElement& element)
{
    for (int i = element.getNumAttributes(); --i >= 0;)
        if (element.getAttributeName (i).startsWith ("base64:"))
            element.removeAttribute (element.getAttributeName (i));
}

int binarySize (const juce::XmlElement& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (xml, bytes);
    return (int)bytes.getSize();
}

bool isHeaderAttribute (const juce::String& name)
{
    for (const auto* known :
         { &ids::loadedName, &ids::loadedPath, &ids::loadedTime, &ids::sessionFormat, &ids::versionCode })
        if (name == *known)
            return true;
    return false;
}

// Only what this version reads: one "PARAM" (id, value) per known parameter, the first "EXTRA" of
// each session extra (id, value), the baseline, and the header attributes.
void keepOnlyKnownContent (juce::XmlElement& xml, const CurrentValueLookup& currentValue)
{
    for (int i = xml.getNumAttributes(); --i >= 0;)
        if (!isHeaderAttribute (xml.getAttributeName (i)))
            xml.removeAttribute (xml.getAttributeName (i));

    juce::StringArray seenParameters, seenExtras;
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto tag = child->getTagName();
        const auto id = child->getStringAttribute ("id");
        bool keep = false;
        if (tag == ids::presetBaselineElement)
            keep = true;
        else if (tag == ids::paramElement && currentValue && currentValue (id).has_value() &&
                 !seenParameters.contains (id))
        {
            seenParameters.add (id);
            keep = true;
        }
        else if (tag == ids::extraElement && findExtraValueKey (id) != nullptr && !seenExtras.contains (id))
        {
            seenExtras.add (id);
            keep = true;
        }
        if (!keep)
        {
            xml.removeChildElement (child, true);
        }
        else if (tag != ids::presetBaselineElement)
        {
            for (int i = child->getNumAttributes(); --i >= 0;)
                if (child->getAttributeName (i) != "id" && child->getAttributeName (i) != "value")
                    child->removeAttribute (child->getAttributeName (i));
            child->deleteAllChildElements();
        }
        child = next;
    }
}

// JUCE 7 prints a double property with the process's global C++ locale: a host that made it a locale
// with a decimal comma or digit grouping would turn 1234.5 into "1.234,5", which every reader (JUCE's
// parser included) takes for 1.
bool globalLocalePrintsPlainNumbers()
{
    const auto& numbers = std::use_facet<std::numpunct<char>> (std::locale());
    return numbers.decimal_point() == '.' && numbers.grouping().empty();
}

juce::String classicText (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (17); // enough to restore any double
    out << value;
    return juce::String (out.str());
}

// createXml writes the tree's properties as attributes and its children as elements, in order.
void reprintDoubles (const juce::ValueTree& tree, juce::XmlElement& xml)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (const auto& value = tree.getProperty (name); value.isDouble())
            xml.setAttribute (name, classicText ((double)value));
    }
    for (int i = 0; i < tree.getNumChildren() && i < xml.getNumChildElements(); ++i)
        if (auto* element = xml.getChildElement (i))
            reprintDoubles (tree.getChild (i), *element);
}
} // namespace

//======================================================================================================
juce::String formatBaselineValue (float value)
{
    // The stream's default float field is printf's %g; the classic locale keeps the decimal point.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (9);
    out << (double)value;
    return juce::String (out.str());
}

bool parseBaselineValue (const juce::String& text, float& value)
{
    double parsed = 0.0;
    if (!readFiniteFloatText (text, parsed, false))
        return false;
    value = (float)parsed;
    return std::isfinite (value);
}

bool parseInt64Strict (const juce::String& text, int64_t& value)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    const auto negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (p.isEmpty())
        return false;

    // Accumulated negatively so that the most negative value fits too.
    int64_t result = 0;
    constexpr auto lowest = std::numeric_limits<int64_t>::min();
    for (; !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return false;
        const auto digit = (int64_t)(c - '0');
        if (result < (lowest + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    if (!negative)
    {
        if (result == lowest)
            return false;
        result = -result;
    }
    value = result;
    return true;
}

//======================================================================================================
std::unique_ptr<juce::XmlElement> buildStateXml (const juce::ValueTree& stateCopy,
                                                 const StateChunkHeader& header,
                                                 const std::map<juce::String, float>& baseline,
                                                 const CurrentValueLookup& currentValue)
{
    auto xml = stateCopy.createXml();
    if (xml == nullptr)
        return {};
    if (!globalLocalePrintsPlainNumbers())
        reprintDoubles (stateCopy, *xml);

    xml->setAttribute (ids::loadedName, header.loadedName);
    xml->setAttribute (ids::loadedPath, header.loadedKey);
    xml->setAttribute (ids::loadedTime, juce::String (header.loadedTime));
    xml->setAttribute (ids::sessionFormat, statechunk::sessionFormat);
    xml->setAttribute (ids::versionCode, statechunk::versionCode);

    removeChildrenNamed (*xml, statechunk::abSlotsElement);
    removeChildrenNamed (*xml, ids::presetBaselineElement);

    std::map<juce::String, double> chunkValues;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::paramElement))
            chunkValues[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value", 0.0);

    auto* baselineXml = xml->createNewChildElement (ids::presetBaselineElement);
    for (const auto& [id, value] : baseline)
    {
        const auto inChunk = chunkValues.find (id);
        if (inChunk != chunkValues.end() && (float)inChunk->second == value)
            continue;
        const auto current = currentValue ? currentValue (id) : std::optional<float>();
        if (current.has_value() && *current == value)
            continue;
        auto* entry = baselineXml->createNewChildElement (statechunk::baselineEntryElement);
        entry->setAttribute ("id", id);
        entry->setAttribute ("v", formatBaselineValue (value));
    }

    // What a restore accepts, the next save must write within the restore limit: JUCE escapes every
    // character past ASCII as "&#N;", so content read from a full-size chunk can grow on the way
    // back. Unknown content is kept while it fits; beyond that it goes first, then overlong extras,
    // then the loaded preset's reference. Parameter values always stay.
    if (binarySize (*xml) > statechunk::maxChunkBytes)
    {
        keepOnlyKnownContent (*xml, currentValue);
        if (binarySize (*xml) > statechunk::maxChunkBytes)
            for (auto* child : xml->getChildWithTagNameIterator (ids::extraElement))
                if (child->getStringAttribute ("value").length() > 64)
                    child->setAttribute ("value", juce::String());
        if (binarySize (*xml) > statechunk::maxChunkBytes)
        {
            xml->setAttribute (ids::loadedName, juce::String());
            xml->setAttribute (ids::loadedPath, juce::String());
        }
    }
    return xml;
}

std::optional<RestoredChunk> readStateChunk (const void* data, int size,
                                             const std::function<bool (const juce::String& id)>& isParameter)
{
    if (data == nullptr || size < 1 || size > statechunk::maxChunkBytes)
        return {};
    if (xmlNestingDepth (data, (size_t)size) > statechunk::maxNesting)
        return {};

    // The storage layer's guarded parser (no recursion, UTF-8 checked, no declarations) reads the same
    // binary-XML framing as juce::AudioProcessor::getXmlFromBinary.
    auto xml = parseBinaryXml (data, (size_t)size);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (ids::stateType))
        return {};

    RestoredChunk restored;
    xml->setTagName (ids::stateType);
    removeTextContent (*xml);

    for (auto* child : xml->getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase (ids::paramElement))
            continue;
        child->setTagName (ids::paramElement); // the tree binds and updates only "PARAM" exactly
        removeBinaryAttributes (*child);
        if (child->hasAttribute ("id"))
        {
            const auto id = child->getStringAttribute ("id");
            const auto mapped = mapLegacyParameterId (id);
            if (mapped != id)
                child->setAttribute ("id", mapped);
        }
        if (child->hasAttribute ("value"))
        {
            // Written back in the classic form, so that JUCE's parse later reads the checked number.
            double value = 0.0;
            if (readFiniteFloatText (child->getStringAttribute ("value"), value))
                child->setAttribute ("value", classicText (value));
            else
                child->removeAttribute ("value");
        }
    }

    // The tree takes a parameter's value from its last "PARAM"; earlier ones would come back as stale
    // copies in the next save, where the last one could then be the stale one.
    {
        std::set<juce::String> seen;
        std::vector<juce::XmlElement*> earlier;
        for (int i = xml->getNumChildElements(); --i >= 0;)
        {
            auto* child = xml->getChildElement (i);
            if (child->getTagName() == ids::paramElement && child->hasAttribute ("id") &&
                !seen.insert (child->getStringAttribute ("id")).second)
                earlier.push_back (child);
        }
        for (auto* child : earlier)
            xml->removeChildElement (child, true);
    }

    removeChildrenNamed (*xml, statechunk::abSlotsElement);

    for (auto* child : xml->getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase (ids::presetBaselineElement))
            continue;
        restored.hasBaseline = true;
        for (auto* entry : child->getChildIterator())
        {
            if (!entry->getTagName().equalsIgnoreCase (statechunk::baselineEntryElement) ||
                !entry->hasAttribute ("v"))
                continue;
            const auto id = mapLegacyParameterId (entry->getStringAttribute ("id"));
            float value = 0.0f;
            if (isParameter && isParameter (id) &&
                parseBaselineValue (entry->getStringAttribute ("v"), value))
                restored.baseline[id] = value;
        }
        break;
    }
    removeChildrenNamed (*xml, ids::presetBaselineElement);

    // The parameter tree takes a parameter's value from the last child of any type whose "id" names
    // it: only "PARAM" children may.
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() != ids::paramElement && child->hasAttribute ("id") && isParameter &&
            isParameter (child->getStringAttribute ("id")))
            xml->removeChildElement (child, true);
        child = next;
    }

    restored.header.loadedName = xml->getStringAttribute (ids::loadedName);
    restored.header.loadedKey = xml->getStringAttribute (ids::loadedPath);
    int64_t time = 0;
    restored.header.loadedTime =
        parseInt64Strict (xml->getStringAttribute (ids::loadedTime), time) ? time : 0;

    restored.xml = std::move (xml);
    return restored;
}
