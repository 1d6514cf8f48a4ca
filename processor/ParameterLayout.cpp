/*
 * Builds the list of parameters the host sees, from a table of ranges, two routines that make a
 * switch or a float, and createParameterLayout, which calls them in host order. A float's range is
 * looked up by identifier, its name comes from findParameter and its default from an atomic in the
 * engine settings. The range is then wrapped so that JUCE applies the skew while
 * snapToIntervalWithZero does the snapping. Both routines append the identifier to the caller's
 * list before adding the parameter, so the list and the layout keep the same order.
 */
#include "ParameterLayout.h"

#include "Identifiers.h"
#include "ParameterTexts.h"
#include "dsp/EngineSettings.h"

#include <cmath>

namespace
{
// "Dump Info" is not an engine setting; it only exists to tell the host that the state changed.
const std::atomic<float> infoDumpSetting{ 0.0f };

// An unknown identifier stops at the assertion in a debug build; in a release build the identifier
// itself becomes the name, so the parameter is still added.
juce::String displayNameOf (const juce::String& id)
{
    const auto* info = findParameter (id);
    jassert (info != nullptr);
    return info != nullptr ? juce::String (info->displayName) : id;
}

// Where a row's ends come from: its own numbers, or the processor's band-gain or voicing limit fields
// (the numbers written in those rows are the engine's, which the fields start from).
enum class Ends
{
    own,
    bandGainLimits,
    voicingLimits
};

// A row holds a reference to its identifier, not a copy, so the strings in ids have to live as
// long as the table.
struct RangeRow
{
    const juce::String& id;
    Ends ends;
    FloatParameterRange range;
};

// With symmetric skew the curve runs outward from the middle of the range. At proportion 0.75,
// halfway between middle and top, JUCE gives 0.5^(1/0.6), about 0.31 of that half, so values near
// the middle get finer control.
constexpr FloatParameterRange bandGainRange{ EngineSettings::bandGainMin, EngineSettings::bandGainMax, 0.01f,
                                             0.6f, true };
constexpr FloatParameterRange voicingRange{ EngineSettings::voicingMin, EngineSettings::voicingMax, 0.1f,
                                            1.0f, false };
// An interval of 1 from 0 to 2 leaves three values, the ones bandTypeText tells apart.
constexpr FloatParameterRange bandTypeRange{ 0.0f, 2.0f, 1.0f, 1.0f, false };
constexpr FloatParameterRange outputGainRange{ -12.0f, 12.0f, 0.01f, 1.0f, false };
// Stored as a fraction: shelfGainText multiplies by 100, so the ends show as -50.00 and 100.00,
// and one interval of 0.0001 is one step of the second decimal shown.
constexpr FloatParameterRange shelfGainRange{ -0.5f, 1.0f, 0.0001f, 0.6f, false };

// The 23 float parameters in layout order: minimum, maximum, interval, skew, symmetric skew.
const RangeRow rangeRows[]{
    { ids::lbFreq, Ends::own, { 20.0f, 420.0f, 1.0f, 0.4f, false } },
    { ids::lmbFreq, Ends::own, { 70.0f, 1000.0f, 1.0f, 0.5f, false } },
    { ids::hmbFreq, Ends::own, { 800.0f, 11500.0f, 1.0f, 0.65f, false } },
    { ids::hbFreq, Ends::own, { 2500.0f, 18500.0f, 1.0f, 0.7f, false } },
    { ids::lbGain, Ends::bandGainLimits, bandGainRange },
    { ids::lmbGain, Ends::bandGainLimits, bandGainRange },
    { ids::hmbGain, Ends::bandGainLimits, bandGainRange },
    { ids::hbGain, Ends::bandGainLimits, bandGainRange },
    { ids::voicing, Ends::voicingLimits, voicingRange },
    { ids::hpFreq, Ends::own, { 0.0f, 12.0f, 1.0f, 1.0f, false } }, // positions of the high-pass table
    { ids::lpFreq, Ends::own, { 0.0f, 8.0f, 1.0f, 1.0f, false } },  // positions of the low-pass table
    { ids::tremorGain, Ends::own, { 0.0f, 1.0f, 0.001f, 1.0f, false } },
    { ids::mainOut, Ends::own, outputGainRange },
    { ids::trimOut, Ends::own, outputGainRange },
    { ids::lbType, Ends::own, bandTypeRange },
    { ids::lmbType, Ends::own, bandTypeRange },
    { ids::hmbType, Ends::own, bandTypeRange },
    { ids::hbType, Ends::own, bandTypeRange },
    { ids::lsFreq, Ends::own, { 20.0f, 5000.0f, 1.0f, 0.6f, false } },
    { ids::lsGain, Ends::own, shelfGainRange },
    { ids::hsFreq, Ends::own, { 60.0f, 18000.0f, 1.0f, 1.0f, false } },
    { ids::hsGain, Ends::own, shelfGainRange },
    { ids::mix, Ends::own, { 0.0f, 100.0f, 0.1f, 1.0f, false } },
};
} // namespace

ParameterLimits engineParameterLimits() noexcept
{
    // The braces fill ParameterLimits by position. Swapping two of these floats would still
    // compile and would give the parameters wrong ends.
    return { EngineSettings::bandGainMin, EngineSettings::bandGainMax, EngineSettings::voicingMin,
             EngineSettings::voicingMax };
}

std::optional<FloatParameterRange> floatParameterRange (const juce::String& id, const ParameterLimits& limits)
{
    for (const auto& row : rangeRows)
    {
        if (row.id != id)
            continue;

        // A copy, so putting in the caller's limits below leaves the shared table as it is, and
        // calls with different limits cannot affect one another.
        auto range = row.range;
        if (row.ends == Ends::bandGainLimits)
        {
            // The ends alone are replaced; interval and skew stay those of the row.
            range.minimum = limits.bandGainMin;
            range.maximum = limits.bandGainMax;
        }
        else if (row.ends == Ends::voicingLimits)
        {
            range.minimum = limits.voicingMin;
            range.maximum = limits.voicingMax;
        }
        return range;
    }

    // Switches have no row, so asking for one of them ends here as well.
    return std::nullopt;
}

float snapToIntervalWithZero (float start, float end, float value, float interval) noexcept
{
    auto result = value;

    if (interval > 0.0f)
    {
        // Rounds to the nearest step counted from start, not from zero; halves go up. With start
        // 20, interval 1 and value 80.6 this is floor(61.1) = 61 steps, so 81.
        result = start + interval * std::floor ((value - start) / interval + 0.5f);
        // Zero is put through the same formula as the value, so a value on the step nearest zero
        // gives the same float and the comparison below can be exact.
        const auto zeroStep = start + interval * std::floor ((0.0f - start) / interval + 0.5f);

        // The size test leaves grids alone that really step over zero. With start -0.5 and
        // interval 0.3 the step nearest zero is 0.1, far above the limit of 0.0003, so it stays
        // 0.1.
        if (start < 0.0f && end > 0.0f && result == zeroStep && std::abs (zeroStep) < 0.001f * interval)
            result = 0.0f;
    }

    // Written as "not above" so that a value that is not a number lands on the start.
    if (!(result > start) || !(end > start))
        return start;

    // Rounding can pass the end when the span is not a whole number of intervals: from 0 to 1 in
    // steps of 0.6, the value 1 rounds to step 2, which is 1.2, and comes back as 1.
    return result > end ? end : result;
}

juce::NormalisableRange<float> makeSnappingRange (float minimum, float maximum, float interval, float skew,
                                                  bool symmetricSkew)
{
    // JUCE 7 accepts a custom snap only together with custom conversions; those delegate to a plain
    // range so the skew law stays JUCE's own.
    const juce::NormalisableRange<float> plain (minimum, maximum, interval, skew, symmetricSkew);

    // Each lambda owns a copy of what it needs, so the range still works after this function
    // returns and when JUCE copies it. The two conversions ignore the start and end they are
    // given, because plain already holds them.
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

juce::NormalisableRange<float> makeSnappingRange (const FloatParameterRange& range)
{
    return makeSnappingRange (range.minimum, range.maximum, range.interval, range.skew, range.symmetricSkew);
}

TextToValueFunction floatTextToValueOrDefault (TextToValueFunction textToValue, float defaultValue)
{
    return [textToValue = std::move (textToValue), defaultValue] (const juce::String& text)
    {
        const auto value = textToValue != nullptr ? textToValue (text) : text.getFloatValue();
        // Only infinities and NaN are replaced. A text without any number reads as 0, which is
        // finite, so it gives 0 and not the default.
        return std::isfinite (value) ? value : defaultValue;
    };
}

void makeBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        juce::StringArray& parameterIds, const juce::String& id, const juce::String& name,
                        const std::atomic<float>& defaultSetting, ValueToTextFunction valueToText)
{
    parameterIds.add (id);

    // Both texts are fetched once and kept for parsing, so typed text is compared with what this
    // very switch displays.
    const auto onText = valueToText (1.0f, 1024);
    const auto offText = valueToText (0.0f, 1024);
    const auto defaultOn = defaultSetting.load() != 0.0f; // a setting that is not a number counts as on

    auto attributes =
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([valueToText] (bool on, int maximumLength)
                                          { return valueToText (on ? 1.0f : 0.0f, maximumLength); })
            .withValueFromStringFunction ([onText, offText] (const juce::String& text)
                                          { return switchTextToValue (text, onText, offText) != 0.0f; });

    // The name is translated once, at this point; changing JUCE's language mapping later does not
    // rename the parameter.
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

    // Read once and used twice, as the parameter's default and as the fallback for unusable text,
    // so the two agree even if the setting is written later.
    const auto defaultValue = defaultSetting.load();

    // Both text functions are moved into the attributes and must not be used after this statement.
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
    // The sequence of the calls below decides the host's parameter order and the order of
    // parameterIds. Moving, inserting or removing one shifts the position of all that follow.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addSwitch = [&] (const juce::String& id, const std::atomic<float>& setting, ValueToTextFunction text)
    { makeBoolParameter (layout, parameterIds, id, displayNameOf (id), setting, std::move (text)); };

    // Every float's range comes from the one range table.
    auto addFloat = [&] (const juce::String& id, const std::atomic<float>& setting, ValueToTextFunction text,
                         TextToValueFunction parse)
    {
        const auto range = floatParameterRange (id, limits);
        jassert (range.has_value());
        // A float without a table row trips the assertion in a debug build. Otherwise it gets a
        // plain range from 0 to 1, and the interval of 0 makes snapToIntervalWithZero skip the
        // rounding and just clamp.
        const auto r = range.value_or (FloatParameterRange{ 0.0f, 1.0f, 0.0f, 1.0f, false });
        makeFloatParameter (layout, parameterIds, id, displayNameOf (id), setting, r.minimum, r.maximum,
                            r.interval, r.skew, r.symmetricSkew, std::move (text), std::move (parse));
    };

    addSwitch (ids::infoDump, infoDumpSetting, infoText);
    addSwitch (ids::bypass, settings.bypass, onOffText);
    addSwitch (ids::polarity, settings.polarity, onOffText);
    addSwitch (ids::oversampling, settings.oversampling, onOffText);

    // The bands are walked once per kind of parameter: all active switches, then all step
    // switches, frequencies and gains. Merging the loops would interleave the bands and change the
    // host order.
    for (int b = 0; b < ids::numBands; ++b)
        addSwitch (ids::bands[(size_t)b].active, settings.bandActive[b], onOffText);

    for (int b = 0; b < ids::numBands; ++b)
        addSwitch (ids::bands[(size_t)b].step, settings.bandStep[b], onOffText);

    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bands[(size_t)b].freq, settings.bandFrequency[b], frequencyText, parseValueText);

    for (int b = 0; b < ids::numBands; ++b)
    {
        // Points at the live setting, so the number of decimals follows the step switch: a gain of
        // 0.5 shows as 0.50 while the switch is 0 and as 0.5 otherwise. The lambda copies the
        // pointer, because this local is gone when the host asks for a text. A relaxed load is
        // enough for a single value that guards no other data.
        const auto* stepSwitch = &settings.bandStep[b];
        addFloat (
            ids::bands[(size_t)b].gain, settings.bandGain[b],
            [stepSwitch] (float value, int maximumLength)
            { return bandGainText (value, maximumLength, stepSwitch->load (std::memory_order_relaxed)); },
            numberFromText);
    }

    addSwitch (ids::hammer, settings.hammer, onOffText);
    addFloat (ids::voicing, settings.voicing, voicingText, numberFromText);
    addSwitch (ids::hpActive, settings.hpActive, onOffText);
    addFloat (ids::hpFreq, settings.hpPosition, highPassText, numberFromText);
    addSwitch (ids::lpActive, settings.lpActive, onOffText);
    // The parameter is a table position, so a typed frequency is turned into the position of the
    // nearest entry by lowPassFromText.
    addFloat (ids::lpFreq, settings.lpPosition, lowPassText, lowPassFromText);
    addFloat (ids::tremorGain, settings.tremorGain, tremorGainText, numberFromText);
    addFloat (ids::mainOut, settings.mainOut, decibelText, numberFromText);
    addFloat (ids::trimOut, settings.trimOut, decibelText, numberFromText);

    // The band types come after the output gains, apart from the other band parameters.
    for (int b = 0; b < ids::numBands; ++b)
        addFloat (ids::bands[(size_t)b].type, settings.bandType[b], bandTypeText, numberFromText);

    addSwitch (ids::lsActive, settings.lsActive, lowShelfSwitchText);
    addFloat (ids::lsFreq, settings.lsFrequency, frequencyText, parseValueText);
    addFloat (ids::lsGain, settings.lsGain, shelfGainText, shelfGainFromText);
    addSwitch (ids::hsActive, settings.hsActive, highShelfSwitchText);
    addFloat (ids::hsFreq, settings.hsFrequency, frequencyText, parseValueText);
    addFloat (ids::hsGain, settings.hsGain, shelfGainText, shelfGainFromText);
    addFloat (ids::mix, settings.mix, mixText, mixFromText);
    addSwitch (ids::dualMono, settings.dualMono, onOffText);
    addSwitch (ids::hpfPosition, settings.hpPostHammer, hpfPositionText);

    // Identifiers are appended without clearing the list first, so a list that already held
    // entries ends up longer than numParameters.
    jassert (parameterIds.size() >= numParameters);
    return layout;
}
