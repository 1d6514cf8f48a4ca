#pragma once

#include "presets/PresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

// Parameter-level preset operations of the processor: capturing the current sound as a PresetRecord,
// applying values with host notification, the parameter defaults, and the session extras kept as
// "EXTRA" children of the parameter tree's state.
//
// It holds references into its processor (the processor, its parameter tree, its stateLock and the
// "main" engine's snap request) and keeps no state of its own.
//
// Threads: the apply operations run on the message thread and notify the host, so they must never be
// called with stateLock held (a host may call back from another thread). The extras are read and
// written under stateLock (re-entrant), everything else reads the parameters lock-free.
class PresetApplication
{
public:
    PresetApplication (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameterTree,
                       juce::CriticalSection& stateLock, std::atomic<int>& snapRequest);

    // The current sound: every parameter but "Dump Info" (bypass included) and every stored extra of
    // extraValueKeys that is not empty. Name and note are stored without role decoration.
    PresetRecord capturePreset (const juce::String& name, const juce::String& note) const;

    // The form the A/B slots keep: capturePreset without name, note, bypass and extras.
    PresetRecord captureParameterState() const;

    // Sets each parameter of the record (ascending identifier order, "Dump Info" never) whose snapped
    // value differs from its current one, inside a change gesture; asks "main" to snap before and after.
    // Unknown identifiers and values that are not finite are ignored. Message thread, no lock held.
    void applyParameterValues (const PresetRecord& record);

    // The record with every ranged parameter it lacks (except "Dump Info" and bypass) set to its default.
    PresetRecord withMissingDefaults (const PresetRecord& record) const;

    // Applies the analyser-panel and meter-mode extras of the record (as their leading integer);
    // returns the identifiers applied. Window size and version are never taken from a record.
    juce::StringArray applyPresetExtras (const PresetRecord& record);

    // Identifier -> current plain value of every parameter with an identifier that the tree knows.
    std::map<juce::String, float> collectRawParameterValues() const;

    // Session extras (callers pass the tag "EXTRA"). setStoredExtra updates the first child of that type
    // and id (both ignoring case) or appends one; getStoredExtraValue gives "-1" when there is none;
    // getStoredExtra matches the type exactly and gives the value as text, empty when absent.
    void setStoredExtra (const juce::var& value, const juce::String& id, const juce::String& tag);
    juce::var getStoredExtraValue (const juce::String& id, const juce::String& tag) const;
    juce::String getStoredExtra (const juce::String& id) const;

    // Current plain value of a parameter, 0 when there is none.
    float getRawValue (const juce::String& id) const;

    // A parameter's plain value >= 0.5; for other identifiers the stored extra, true exactly when it
    // reads as 2 (the stored switch form: 2 on, 1 off).
    bool getSwitchState (const juce::String& id) const;

    // Asks "main" to jump to the new values with its short blend (compare-and-swap 0 -> 2, so a
    // request still pending is left as it is).
    void requestSnap() noexcept;

    // The parameter's default in its own units: default normalised value clamped to 0..1, converted
    // and snapped to a legal value.
    static float defaultPlainValue (const juce::RangedAudioParameter& parameter);

    // The parameter's current value the same way (normalised value clamped, converted, snapped).
    static float currentLegalValue (const juce::RangedAudioParameter& parameter);

    // The text's leading decimal integer (after leading blanks, with an optional sign), 0 when none.
    static int leadingInteger (const juce::String& text);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameterTree;
    juce::CriticalSection& stateLock;

private:
    std::atomic<int>& snapRequest;

    JUCE_DECLARE_NON_COPYABLE (PresetApplication)
};
