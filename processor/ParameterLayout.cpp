#include "ParameterLayout.h"

#include "Identifiers.h"
#include "ParameterTexts.h"
#include "dsp/EngineSettings.h"

#include <cmath>

namespace
{
// "Dump Info" is not an engine setting; it only exists to tell the host that the state changed.
const std::atomic<float> infoDumpSetting{ 0.0f };

juce::String displayNameOf (const juce::String& id)
{
    const auto* info = findParameter (id);
    jassert (info != nullptr);
    return info != nullptr ? juce::String (info->displayName) : id;
}
} // namespace

float snapToIntervalWithZero (float start, float end, float value, float interval) noexcept
{
    auto result = value;

    if (interval > 0.0f)
    {
        result = start + interval * std::floor ((value - start) / interval + 0.5f);
        const auto zeroStep = start + interval * std::floor ((0.0f - start) / interval + 0.5f);

        if (start < 0.0f && end > 0.0f && result == zeroStep && std::abs (zeroStep) < 0.001f * interval)
            result = 0.0f;
    }

    // Written as "not above" so that a value that is not a number lands on the start.
    if (!(result > start) || !(end > start))
        return start;

    return result > end ? end : result;
}

juce::NormalisableRange<float> makeSnappingRange (float minimum, float maximum, float interval, float skew,
                                                  bool symmetricSkew)
{
    // JUCE 7 accepts a custom snap only together with custom conversions; those delegate to a plain
    // range so the skew law stays JUCE's own.
    const juce::NormalisableRange<float> plain (minimum, maximum, interval, skew, symmetricSkew);

    juce::NormalisableRange<float> range (
        minimum, maximum,
        [plain] (float, float, float proportion) { return plain.convertFrom0to1 (proportion); },
        [plain] (float, float, float value) { return plain.convertTo0to1 (value); },
        [interval] (float start, float end, float value)
        { return snapToIntervalWithZero (start, end, value, interval); });

    // Not used by the conversions above, but read by JUCE's sliders and step counts.
    range.interval = interval;
    range.skew = skew;
    range.symmetricSkew = symmetricSkew;
    return range;
}

TextToValueFunction floatTextToValueOrDefault (TextToValueFunction textToValue, float defaultValue)
{
    return [textToValue = std::move (textToValue), defaultValue] (const juce::String& text)
    {
        const auto value = textToValue != nullptr ? textToValue (text) : text.getFloatValue();
        return std::isfinite (value) ? value : defaultValue;
    };
}

void makeBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        juce::StringArray& parameterIds, const juce::String& id, const juce::String& name,
                        const std::atomic<float>& defaultSetting, ValueToTextFunction valueToText)
{
    parameterIds.add (id);

    const auto onText = valueToText (1.0f, 1024);
    const auto offText = valueToText (0.0f, 1024);
    const auto defaultOn = defaultSetting.load() != 0.0f; // a setting that is not a number counts as on

    auto attributes =
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([valueToText] (bool on, int maximumLength)
                                          { return valueToText (on ? 1.0f : 0.0f, maximumLength); })
            .withValueFromStringFunction ([onText, offText] (const juce::String& text)
                                          { return switchTextToValue (text, onText, offText) != 0.0f; });

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ id, 1 },
                                                            juce::translate (name), defaultOn, attributes));
}

void makeFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                         juce::StringArray& parameterIds, const juce::String& id, const juce::String& name,
                         const std::atomic<float>& defaultSetting, float minimum, float maximum,
                         float interval, float skew, bool symmetricSkew, ValueToTextFunction valueToText,
                         TextToValueFunction textToValue)
{
    parameterIds.add (id);

    const auto defaultValue = defaultSetting.load();

    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (std::move (valueToText))
            .withValueFromStringFunction (floatTextToValueOrDefault (std::move (textToValue), defaultValue));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{ id, 1 }, juce::translate (name),
        makeSnappingRange (minimum, maximum, interval, skew, symmetricSkew), defaultValue, attributes));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const EngineSettings& settings,
                                                                           const ParameterLimits& limits,
                                                                           juce::StringArray& parameterIds)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addSwitch = [&] (const juce::String& id, const std::atomic<float>& setting, ValueToTextFunction text)
    { makeBoolParameter (layout, parameterIds, id, displayNameOf (id), setting, std::move (text)); };

    auto addFloat = [&] (const juce::String& id, const std::atomic<float>& setting, float minimum,
                         float maximum, float interval, float skew, bool symmetricSkew,
                         ValueToTextFunction text, TextToValueFunction parse)
    {
        makeFloatParameter (layout, parameterIds, id, displayNameOf (id), setting, minimum, maximum, interval,
                            skew, symmetricSkew, std::move (text), std::move (parse));
    };

    addSwitch (ids::infoDump, infoDumpSetting, infoText);
    addSwitch (ids::bypass, settings.bypass, onOffText);
    addSwitch (ids::polarity, settings.polarity, onOffText);
    addSwitch (ids::oversampling, settings.oversampling, onOffText);

    for (int b = 0; b < ids::numBands; ++b)
        addSwitch (ids::bands[(size_t)b].active, settings.bandActive[b], onOffText);

    for (int b = 0; b < ids::numBands; ++b)
        addSwitch (ids::bands[(size_t)b].step, settings.bandStep[b], onOffText);

    struct FrequencyRange
    {
        float minimum, maximum, skew;
    };
    const FrequencyRange bandFrequencyRanges[]{ { 20.0f, 420.0f, 0.4f },
                                                { 70.0f, 1000.0f, 0.5f },
                                                { 800.0f, 11500.0f, 0.65f },
                                                { 2500.0f, 18500.0f, 0.7f } };

    for (int b = 0; b < ids::numBands; ++b)
    {
        const auto& r = bandFrequencyRanges[b];
        addFloat (ids::bands[(size_t)b].freq, settings.bandFrequency[b], r.minimum, r.maximum, 1.0f, r.skew,
                  false, frequencyText, parseValueText);
    }

    for (int b = 0; b < ids::numBands; ++b)
    {
        const auto* stepSwitch = &settings.bandStep[b];
        addFloat (
            ids::bands[(size_t)b].gain, settings.bandGain[b], limits.bandGainMin, limits.bandGainMax, 0.01f,
            0.6f, true,
            [stepSwitch] (float value, int maximumLength)
            { return bandGainText (value, maximumLength, stepSwitch->load (std::memory_order_relaxed)); },
            numberFromText);
    }

    addSwitch (ids::hammer, settings.hammer, onOffText);
    addFloat (ids::voicing, settings.voicing, limits.voicingMin, limits.voicingMax, 0.1f, 1.0f, false,
              voicingText, numberFromText);
    addSwitch (ids::hpActive, settings.hpActive, onOffText);
    addFloat (ids::hpFreq, settings.hpPosition, 0.0f, 12.0f, 1.0f, 1.0f, false, highPassText, numberFromText);
    addSwitch (ids::lpActive, settings.lpActive, onOffText);
    addFloat (ids::lpFreq, settings.lpPosition, 0.0f, 8.0f, 1.0f, 1.0f, false, lowPassText, lowPassFromText);
    addFloat (ids::tremorGain, settings.tremorGain, 0.0f, 1.0f, 0.001f, 1.0f, false, tremorGainText,
              numberFromText);
    addFloat (ids::mainOut, settings.mainOut, -12.0f, 12.0f, 0.01f, 1.0f, false, decibelText, numberFromText);
    addFloat (ids::trimOut, settings.trimOut, -12.0f, 12.0f, 0.01f, 1.0f, false, decibelText, numberFromText);

    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bands[(size_t)b].type, settings.bandType[b], 0.0f, 2.0f, 1.0f, 1.0f, false,
                  bandTypeText, numberFromText);

    addSwitch (ids::lsActive, settings.lsActive, lowShelfSwitchText);
    addFloat (ids::lsFreq, settings.lsFrequency, 20.0f, 5000.0f, 1.0f, 0.6f, false, frequencyText,
              parseValueText);
    addFloat (ids::lsGain, settings.lsGain, -0.5f, 1.0f, 0.0001f, 0.6f, false, shelfGainText,
              shelfGainFromText);
    addSwitch (ids::hsActive, settings.hsActive, highShelfSwitchText);
    addFloat (ids::hsFreq, settings.hsFrequency, 60.0f, 18000.0f, 1.0f, 1.0f, false, frequencyText,
              parseValueText);
    addFloat (ids::hsGain, settings.hsGain, -0.5f, 1.0f, 0.0001f, 0.6f, false, shelfGainText,
              shelfGainFromText);
    addFloat (ids::mix, settings.mix, 0.0f, 100.0f, 0.1f, 1.0f, false, mixText, mixFromText);
    addSwitch (ids::dualMono, settings.dualMono, onOffText);
    addSwitch (ids::hpfPosition, settings.hpPostHammer, hpfPositionText);

    jassert (parameterIds.size() >= numParameters);
    return layout;
}
