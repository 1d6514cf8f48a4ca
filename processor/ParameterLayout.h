#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>

struct EngineSettings;

using ValueToTextFunction = std::function<juce::String (float value, int maximumLength)>;
using TextToValueFunction = std::function<float (const juce::String& text)>;

// The processor's constant range fields that the layout reads.
struct ParameterLimits
{
    float bandGainMin;
    float bandGainMax;
    float voicingMin;
    float voicingMax;
};

// The limits the engine's settings block holds; the processor's fields start from the same values.
ParameterLimits engineParameterLimits() noexcept;

// The numbers of a float parameter's range, in JUCE's NormalisableRange terms.
struct FloatParameterRange
{
    float minimum, maximum, interval, skew;
    bool symmetricSkew;
};

// The range of the float parameter `id` (compared by content), or nothing for an identifier that names
// no float parameter. This one table is what the layout builds its parameters from and what the
// engine's smoothing slews in; band gains and Voicing take their ends from `limits`.
std::optional<FloatParameterRange>
floatParameterRange (const juce::String& id, const ParameterLimits& limits = engineParameterLimits());

// The 42 host parameters in host order. Defaults are read from `settings` (the "main" engine's initial
// settings, which must not have been written yet); every identifier is appended to `parameterIds` in
// layout order. The band-gain texts keep reading the step switches of `settings`, so it must outlive
// the parameters.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const EngineSettings& settings,
                                                                           const ParameterLimits& limits,
                                                                           juce::StringArray& parameterIds);

// Adds one switch; its text-to-value is switchTextToValue with the switch's own on and off texts.
void makeBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        juce::StringArray& parameterIds, const juce::String& id, const juce::String& name,
                        const std::atomic<float>& defaultSetting, ValueToTextFunction valueToText);

// Adds one float parameter whose range snaps with snapToIntervalWithZero and whose typed texts fall
// back to the default when they do not read as a finite number.
void makeFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                         juce::StringArray& parameterIds, const juce::String& id, const juce::String& name,
                         const std::atomic<float>& defaultSetting, float minimum, float maximum,
                         float interval, float skew, bool symmetricSkew, ValueToTextFunction valueToText,
                         TextToValueFunction textToValue);

// The range of a float parameter: JUCE's skew law of a plain range of the same five values, snapping
// by snapToIntervalWithZero.
juce::NormalisableRange<float> makeSnappingRange (float minimum, float maximum, float interval, float skew,
                                                  bool symmetricSkew);
juce::NormalisableRange<float> makeSnappingRange (const FloatParameterRange& range);

// Nearest multiple of `interval` above `start`, clamped to the range; the step nearest zero in a range
// that crosses zero is exactly 0 rather than a rounding error away from it.
float snapToIntervalWithZero (float start, float end, float value, float interval) noexcept;

// `textToValue` (or the text's leading number when empty), replaced by `defaultValue` when the result
// is infinite or not a number.
TextToValueFunction floatTextToValueOrDefault (TextToValueFunction textToValue, float defaultValue);
