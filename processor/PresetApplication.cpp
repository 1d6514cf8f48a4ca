/*
 * Moves values between the parameter tree and preset records, in both directions. Capturing reads
 * the tree's raw, unnormalised values and the extras, which are children of the tree's state
 * holding an id and a value. Applying snaps each recorded value to its range, normalises it and
 * sends it to the host as a gesture, while extras are written straight into the state. stateLock
 * guards the extras only: parameter changes are sent without holding it.
 */
#include "processor/PresetApplication.h"

#include "processor/Identifiers.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The identifier of a processor parameter, empty for parameters without one.
juce::String identifierOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->getParameterID();
    return {};
}
} // namespace

PresetApplication::PresetApplication (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                      juce::CriticalSection& lock, std::atomic<int>& snap)
    : processor (p)
    , parameterTree (tree)
    , stateLock (lock)
    , snapRequest (snap)
{
}

//======================================================================================================
PresetRecord PresetApplication::capturePreset (const juce::String& name, const juce::String& note) const
{
    PresetRecord record;
    record.hasRole = false;
    record.role = 0;

    for (auto* parameter : processor.getParameters())
    {
        const auto id = identifierOf (parameter);
        // Without an identifier a value could not be matched to its parameter again. infoDump is
        // also skipped on apply.
        if (id.isEmpty() || id == ids::infoDump)
            continue;
        if (auto* value = parameterTree.getRawParameterValue (id))
            record.values[id] = value->load();
    }

    // An extra that is absent and one stored as empty text both get no entry, so the record cannot
    // tell them apart.
    for (const auto& key : extraValueKeys())
        if (auto v = getStoredExtra (key.id); v.isNotEmpty())
            record.extras[key.id] = v;

    record.name = decorateNameWithRole (name, false, 0);
    record.note = decorateNoteWithRole (note, false, 0);
    return record;
}

PresetRecord PresetApplication::captureParameterState() const
{
    // With bypass and the extras removed, applying this record leaves both as they are.
    auto record = capturePreset ({}, {});
    record.values.erase (ids::bypass);
    record.extras.clear();
    return record;
}

std::map<juce::String, float> PresetApplication::collectRawParameterValues() const
{
    // Unlike capturePreset, this keeps infoDump, and it reads no extras.
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = identifierOf (parameter);
        if (id.isEmpty())
            continue;
        if (auto* value = parameterTree.getRawParameterValue (id))
            values[id] = value->load();
    }
    return values;
}

//======================================================================================================
void PresetApplication::requestSnap() noexcept
{
    auto expected = 0;
    // Only a request of 0 is raised to 2. One that is already pending keeps its value, so repeated
    // calls do not restart it.
    snapRequest.compare_exchange_strong (expected, 2);
}

float PresetApplication::defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // The default is stored normalised, so it is clamped to 0..1 before conversion to plain units.
    // In a linear range of -12 to 12, a default of 0.5 becomes 0.
    return range.snapToLegalValue (
        range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}

float PresetApplication::currentLegalValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

void PresetApplication::applyParameterValues (const PresetRecord& record)
{
    requestSnap();

    // std::map iterates in ascending identifier order.
    for (const auto& [id, value] : record.values)
    {
        // A NaN would pass the equality tests below as a change and reach the host, so non-finite
        // values are dropped first.
        if (id == ids::infoDump || !std::isfinite (value))
            continue;
        auto* parameter = parameterTree.getParameter (id);
        auto* raw = parameterTree.getRawParameterValue (id);
        if (parameter == nullptr || raw == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        // With a range starting at 0 in steps of 0.5, a recorded 1.2 becomes 1.0, and a parameter
        // already at 1.0 is then skipped.
        const auto legal = range.snapToLegalValue (value);
        const auto current = raw->load();
        // A value that lands where the parameter already is changes nothing: nobody is told.
        if (current == value || current == legal)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
        parameter->endChangeGesture();
    }

    // Asked for again because the first request may have been used up while the loop was still
    // sending values.
    requestSnap();
}

PresetRecord PresetApplication::withMissingDefaults (const PresetRecord& record) const
{
    auto copy = record;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        if (id.isEmpty() || id == ids::infoDump || id == ids::bypass ||
            parameterTree.getParameter (id) == nullptr)
            continue;
        // Only absence counts: a value already in the record stays, even a non-finite one. bypass
        // is never filled in, so a record without it leaves the current bypass alone.
        if (copy.values.find (id) == copy.values.end())
            copy.values[id] = defaultPlainValue (*ranged);
    }
    return copy;
}

//======================================================================================================
int PresetApplication::leadingInteger (const juce::String& text)
{
    // Reads an optional sign and the digits after any leading white space, and ignores the rest: "
    // -12 dB" gives -12, while text without leading digits gives 0.
    auto p = text.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    auto negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    int64_t magnitude = 0;
    // Capping at one above the largest int keeps long digit runs from overflowing, yet still lets
    // the smallest int through. With 32-bit int, the cap of 2147483648 stays exact when negated
    // and becomes 2147483647 when positive.
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min<int64_t> (magnitude * 10 + (int64_t)(*p - '0'),
                                       (int64_t)std::numeric_limits<int>::max() + 1);

    const auto value = negative ? -magnitude : magnitude;
    return (int)juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                       value);
}

juce::StringArray PresetApplication::applyPresetExtras (const PresetRecord& record)
{
    juce::StringArray applied;
    // Only these two extras are restored; others in the record are ignored. The returned list
    // names those the record held, whether or not their value changed.
    for (const auto* id : { &ids::analyserPanel, &ids::meterMode })
    {
        const auto held = record.extras.find (*id);
        if (held == record.extras.end())
            continue;
        setStoredExtra (leadingInteger (held->second), *id, ids::extraElement);
        applied.add (*id);
    }
    return applied;
}

void PresetApplication::setStoredExtra (const juce::var& value, const juce::String& id,
                                        const juce::String& tag)
{
    // An empty tag cannot name a tree element, so the call does nothing.
    if (tag.isEmpty())
        return;

    const juce::ScopedLock lock (stateLock);
    auto& state = parameterTree.state;
    // A ValueTree copy refers to the same shared node, so setting the property on child changes
    // the state itself. The first match is updated in place, which avoids adding a duplicate.
    for (auto child : state)
        if (child.getType().toString().equalsIgnoreCase (tag) &&
            child.getProperty (idProperty).toString().equalsIgnoreCase (id))
        {
            child.setProperty (valueProperty, value, nullptr);
            return;
        }

    juce::ValueTree extra{ juce::Identifier (tag) };
    extra.setProperty (idProperty, id, nullptr);
    extra.setProperty (valueProperty, value, nullptr);
    state.appendChild (extra, nullptr);
}

juce::var PresetApplication::getStoredExtraValue (const juce::String& id, const juce::String& tag) const
{
    const juce::ScopedLock lock (stateLock);
    for (const auto& child : parameterTree.state)
        if (child.getType().toString().equalsIgnoreCase (tag) &&
            child.getProperty (idProperty).toString().equalsIgnoreCase (id))
            return child.getProperty (valueProperty);
    // A missing extra reads as the text "-1", whereas getStoredExtra returns an empty string for
    // it.
    return juce::var ("-1");
}

juce::String PresetApplication::getStoredExtra (const juce::String& id) const
{
    const juce::ScopedLock lock (stateLock);
    for (const auto& child : parameterTree.state)
        if (child.getType().toString() == ids::extraElement &&
            child.getProperty (idProperty).toString().equalsIgnoreCase (id))
            return child.getProperty (valueProperty).toString();
    return {};
}

//======================================================================================================
float PresetApplication::getRawValue (const juce::String& id) const
{
    if (auto* value = parameterTree.getRawParameterValue (id))
        return value->load();
    // An unknown identifier also reads as 0, so callers cannot tell it from a real zero.
    return 0.0f;
}

bool PresetApplication::getSwitchState (const juce::String& id) const
{
    // A parameter takes precedence over a stored extra of the same name and counts as on from 0.5
    // upwards.
    if (auto* value = parameterTree.getRawParameterValue (id))
        return value->load() >= 0.5f;
    const auto stored = leadingInteger (getStoredExtraValue (id, ids::extraElement).toString());
    return stored >= 1 && stored == 2;
}
