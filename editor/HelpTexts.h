#pragma once

#include <juce_core/juce_core.h>

// The hover help of the controls that stand for a parameter: texts that follow the current settings.
// Pure functions of a snapshot of values; message thread.

// Current values by identifier, in the order they were added.
struct ParameterSnapshot
{
    juce::StringArray ids;
    juce::Array<float> values;

    // Appends an entry; an existing entry of the same identifier is not looked for.
    void add (const juce::String& id, float value)
    {
        ids.add (id);
        values.add (value);
    }

    // Index of the first entry whose identifier equals `id` byte for byte, -1 when there is none.
    int indexOf (const juce::String& id) const noexcept;

    void clear()
    {
        ids.clearQuick();
        values.clearQuick();
    }

    int size() const noexcept { return ids.size(); }
};

// One control's help: a title (always empty today) and up to two lines; joinTooltip makes the text.
struct HintLines
{
    juce::String title, line1, line2;

    bool operator== (const HintLines& other) const
    {
        return title == other.title && line1 == other.line1 && line2 == other.line2;
    }
};

// The number of control types; types are 0..numHintTypes - 1.
constexpr int numHintTypes = 35;

// The help of control type 0..34 for the snapshot; any other type gives three empty strings.
HintLines hintTextFor (const ParameterSnapshot& snapshot, int controlType);

// The band a control type belongs to: 0..3 (LB, LMB, HMB, HB), 4 for a type of no band.
int bandIndexForHint (int controlType) noexcept;
