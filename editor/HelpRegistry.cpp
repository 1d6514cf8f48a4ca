/*
 * Builds the data behind the hover help and works out how large the message strip's font may be. A
 * snapshot of values and a control type go to hintTextFor, and joinTooltip turns its answer into
 * one line. For the font, collectDisplayTexts runs the same two steps over many sampled settings,
 * and messageStripFontHeight fits the collected texts to the strip. The identifier tables decide
 * what is read and which help a parameter gets, so they have to agree with the cases in
 * hintTextFor.
 */
#include "editor/HelpRegistry.h"

#include "editor/FontLookAndFeel.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

const juce::String huntingNoticeText{ "FREQUENCY HUNTING MODE" };

namespace
{
// How a value enters the snapshot: raw copies the number, switchState stores exactly 1 or 0.
enum class Reading
{
    raw,
    switchState
};

struct SnapshotEntry
{
    const juce::String& id;
    Reading reading;
};

// The order the help rules expect; the meter mode and the analyser panel are session switches.
const std::array<SnapshotEntry, 41>& snapshotTable()
{
    // The row count is part of the type, so adding a row means raising the 41 here and in the
    // return type.
    static const std::array<SnapshotEntry, 41> table{ {
        { ids::lsGain, Reading::raw },
        { ids::lsFreq, Reading::raw },
        { ids::hsGain, Reading::raw },
        { ids::hsFreq, Reading::raw },
        { ids::lbActive, Reading::switchState },
        { ids::lmbActive, Reading::switchState },
        { ids::hmbActive, Reading::switchState },
        { ids::hbActive, Reading::switchState },
        { ids::lbGain, Reading::raw },
        { ids::lmbGain, Reading::raw },
        { ids::hmbGain, Reading::raw },
        { ids::hbGain, Reading::raw },
        { ids::lbFreq, Reading::raw },
        { ids::lmbFreq, Reading::raw },
        { ids::hmbFreq, Reading::raw },
        { ids::hbFreq, Reading::raw },
        { ids::lbType, Reading::raw },
        { ids::lmbType, Reading::raw },
        { ids::hmbType, Reading::raw },
        { ids::hbType, Reading::raw },
        { ids::hpActive, Reading::switchState },
        { ids::lpActive, Reading::switchState },
        { ids::hpFreq, Reading::raw },
        { ids::lpFreq, Reading::raw },
        { ids::hpfPosition, Reading::switchState },
        { ids::hammer, Reading::switchState },
        { ids::mainOut, Reading::raw },
        { ids::trimOut, Reading::raw },
        { ids::voicing, Reading::raw },
        { ids::tremorGain, Reading::raw },
        { ids::oversampling, Reading::switchState },
        { ids::mix, Reading::raw },
        { ids::polarity, Reading::switchState },
        { ids::dualMono, Reading::switchState },
        { ids::bypass, Reading::switchState },
        { ids::meterMode, Reading::switchState },
        { ids::lbStep, Reading::raw },
        { ids::lmbStep, Reading::raw },
        { ids::hmbStep, Reading::raw },
        { ids::hbStep, Reading::raw },
        { ids::analyserPanel, Reading::switchState },
    } };
    return table;
}

struct OrdinalEntry
{
    const juce::String& id;
    int ordinal;
};

const std::vector<OrdinalEntry>& ordinalTable()
{
    // The ordinals are the case labels of hintTextFor. A filter's switch and its frequency share
    // one, so hpActive and hpFreq both give 12 and show the same help.
    static const std::vector<OrdinalEntry> table{
        { ids::lbGain, 0 },      { ids::lmbGain, 2 },       { ids::hmbGain, 4 },
        { ids::hbGain, 6 },      { ids::lbFreq, 1 },        { ids::lmbFreq, 3 },
        { ids::hmbFreq, 5 },     { ids::hbFreq, 7 },        { ids::lsGain, 8 },
        { ids::lsFreq, 9 },      { ids::hsGain, 10 },       { ids::hsFreq, 11 },
        { ids::hpActive, 12 },   { ids::hpFreq, 12 },       { ids::lpActive, 13 },
        { ids::lpFreq, 13 },     { ids::hammer, 14 },       { ids::hpfPosition, 15 },
        { ids::mainOut, 16 },    { ids::trimOut, 17 },      { ids::voicing, 18 },
        { ids::tremorGain, 19 }, { ids::oversampling, 20 }, { ids::mix, 21 },
        { ids::polarity, 22 },   { ids::dualMono, 23 },     { ids::meterMode, 24 },
        { ids::lbType, 25 },     { ids::lmbType, 26 },      { ids::hmbType, 27 },
        { ids::hbType, 28 },     { ids::lbStep, 29 },       { ids::lmbStep, 30 },
        { ids::hmbStep, 31 },    { ids::hbStep, 32 },       { ids::analyserPanel, 33 },
        { ids::bypass, 34 },
    };
    return table;
}

struct FixedText
{
    const char* key;
    const char* text;
};

// These texts also take part in fitting the strip's font, so a longer one can shrink the font for
// the rest. A size larger than the number of rows would leave null pointers that the loops below
// read.
constexpr std::array<FixedText, 12> fixedTexts{ {
    { "kPreset", "PRESET - click the name to open the bank; the arrows step to the preset before or after." },
    { "kPresetBrowser",
      "PRESET BANK - a click loads a preset, the star keeps a favorite, and SAVE AS writes a new file." },
    { "kMenu", "MENU - About, the manuals, the Labels and Tooltip switches, Open Preset Folder, and Set "
               "Default Size." },
    { "kAB",
      "A/B - two compare slots. Click to switch to the other one; the settings you leave are kept there. "
      "Never saved with the preset." },
    { "kABCopy",
      "A/B COPY - copies the slot you are on over the other one, so both sides start from the same "
      "sound." },
    { "kMeter",
      "METER - the input and output levels. Click either one to switch both between peak and RMS reading." },
    { "kPlotIn",
      "IN - draws the spectrum of the signal entering the plugin. Off hides it. The choice is shared "
      "by every open instance." },
    { "kPlotOut",
      "OUT - draws the spectrum leaving the plugin, after the EQ. Off hides it. The choice is shared "
      "by every open instance." },
    { "kPlotAnalyser", "ANALYZER - freeze the spectrum; set range, resolution, speed, tilt (4.5 dB/oct reads "
                       "flat). Shared, but freeze is per window." },
    { "kPlotRange",
      "RANGE - how many dB the EQ scale covers: 3, 6, 12 or 26. Shared by every open instance." },
    { "kPlotPiano",
      "KEYS - swaps the frequency labels for a piano keyboard, so a band reads as a note. Shared "
      "by every open instance." },
    { "kPlotBubble",
      "BAND CARD - power, frequency, gain, shape, staircase. Double-click to type. S solos the "
      "band, B it alone. Never saved." },
} };

// One identifier the collection varies: its value now and the values it is sampled at.
struct VariedValue
{
    juce::String id;
    float current = 0.0f;
    // Must not be empty, because the random rounds read an element even for a count of 0.
    std::vector<float> samples;
};

// Picks the values at which a parameter's help is tried: both states of a bool, every step of a
// coarse range, or nine points of a fine one.
std::vector<float> sampleValues (const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return { 0.0f, 1.0f };

    const auto& range = parameter.getNormalisableRange();
    std::vector<float> samples;
    const auto span = range.end - range.start;
    // At most 15 intervals, hence up to 16 values. A range from 0 to 2 in steps of 1 gives 0, 1
    // and 2.
    if (range.interval > 0.0f && span / range.interval <= 15.0f)
    {
        for (int step = 0;; ++step)
        {
            const auto value = range.start + (float)step * range.interval;
            // The half-interval margin keeps the end value when float rounding puts it slightly
            // above range.end.
            if (value > range.end + range.interval / 2.0f)
                break;
            samples.push_back (value);
        }
        return samples;
    }
    // Evenly spaced in normalised position, so a skewed range is sampled more densely where the
    // knob is finer.
    for (int i = 0; i <= 8; ++i)
        samples.push_back (range.convertFrom0to1 ((float)i / 8.0f));
    // Zero has help texts of its own and the nine points can miss it: in a linear range from -10
    // to 20 they step by 3.75, passing from -2.5 to 1.25.
    if (range.start < 0.0f && 0.0f < range.end)
        samples.push_back (0.0f);
    return samples;
}

// The 48-bit linear congruential generator of the random snapshots.
struct HelpSampler
{
    // The fixed seed makes each collection repeat the same picks.
    uint64_t state = 1058;

    size_t pick (size_t count) noexcept
    {
        state = (state * 25214903917ull + 11ull) & ((uint64_t (1) << 48) - 1);
        // Scales the upper 32 bits of the state to 0 up to count - 1. With a count of 3, an upper
        // part of 2^31 gives 1.
        return (size_t)(((state >> 16) * (uint64_t)count) >> 32);
    }
};

struct TextCollector
{
    juce::StringArray texts;
    std::unordered_set<std::string> seen;

    void add (const juce::String& text)
    {
        // insert reports true only for a new text, so texts keeps the order of first appearance
        // without duplicates.
        if (seen.insert (text.toStdString()).second)
            texts.add (text);
    }
};
} // namespace

void snapshotParameterValues (const PluginProcessor& processor, ParameterSnapshot& snapshot)
{
    snapshot.clear();
    for (const auto& entry : snapshotTable())
    {
        if (entry.reading == Reading::raw)
            snapshot.add (entry.id, processor.getRawValue (entry.id));
        else
            snapshot.add (entry.id, processor.getSwitchState (entry.id) ? 1.0f : 0.0f);
    }
}

int helpIndexForParameter (const juce::String& id) noexcept
{
    for (const auto& entry : ordinalTable())
        if (entry.id == id)
            return entry.ordinal;
    return -1;
}

juce::String tooltipForComponentKey (const juce::String& key)
{
    for (const auto& entry : fixedTexts)
        if (key == entry.key)
            return entry.text;
    return {};
}

juce::String joinTooltip (const HintLines& hint)
{
    auto text = hint.title;
    if (hint.title.isNotEmpty() && (hint.line1.isNotEmpty() || hint.line2.isNotEmpty()))
        text << ": ";
    text << hint.line1;
    if (hint.line2.isNotEmpty())
    {
        if (hint.line1.isNotEmpty())
        {
            const auto last = hint.line1.getLastCharacter();
            if (!juce::String (".!?:;").containsChar (last))
                text << ".";
            text << " ";
        }
        text << hint.line2;
    }
    return text;
}

// Tries the help with one value varied at a time and the others current, then with random
// combinations. The passes don't cover all combinations, but the second can reach texts that
// depend on several values at once.
juce::StringArray collectDisplayTexts (const PluginProcessor& processor)
{
    TextCollector collector;
    for (const auto& entry : fixedTexts)
        collector.add (entry.text);
    collector.add (huntingNoticeText);

    ParameterSnapshot fresh;
    snapshotParameterValues (processor, fresh);

    std::vector<int> ordinals;
    auto addOrdinal = [&ordinals] (int ordinal)
    {
        // Skips parameters without help and the second of two that share an ordinal.
        if (ordinal >= 0 && std::find (ordinals.begin(), ordinals.end(), ordinal) == ordinals.end())
            ordinals.push_back (ordinal);
    };

    std::vector<VariedValue> varied;
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;
        const auto id = parameter->getParameterID();
        addOrdinal (helpIndexForParameter (id));
        if (fresh.indexOf (id) < 0)
            continue;
        const auto& range = parameter->getNormalisableRange();
        // getValue is normalised from 0 to 1, while the help rules compare natural units such as
        // Hz, so it is converted and snapped.
        const auto current =
            range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
        varied.push_back ({ id, current, sampleValues (*parameter) });
    }
    // Taken before the session switches are appended, so indexes below it belong to parameters.
    const auto numParameterValues = varied.size();

    // The meter mode and the analyser panel are session values, not parameters: their help is
    // collected from both of their states too.
    for (const auto* id : { &ids::meterMode, &ids::analyserPanel })
    {
        addOrdinal (helpIndexForParameter (*id));
        varied.push_back ({ *id, fresh.values[fresh.indexOf (*id)], { 0.0f, 1.0f } });
    }

    ParameterSnapshot snapshot;
    // Filled in the order of varied, so index i means the same entry in both; the set calls below
    // rely on it.
    for (const auto& value : varied)
        snapshot.add (value.id, value.current);

    auto addHelpTexts = [&]
    {
        for (const auto ordinal : ordinals)
            collector.add (joinTooltip (hintTextFor (snapshot, ordinal)));
    };

    for (size_t i = 0; i < varied.size(); ++i)
    {
        for (const auto sample : varied[i].samples)
        {
            snapshot.values.set ((int)i, sample);
            addHelpTexts();
        }
        // Put back, so the next entry is varied against current values again.
        snapshot.values.set ((int)i, varied[i].current);
    }

    // The session switches keep their current values here, so the picks of the parameters stay those
    // of a collection over parameters alone; their two states were covered above.
    HelpSampler sampler;
    for (int round = 0; round < 256; ++round)
    {
        for (size_t i = 0; i < numParameterValues; ++i)
        {
            const auto& samples = varied[i].samples;
            snapshot.values.set ((int)i, samples[sampler.pick (samples.size())]);
        }
        addHelpTexts();
    }

    collector.texts.removeEmptyStrings (false);
    return collector.texts;
}

float messageStripFontHeight (const PluginProcessor& processor)
{
    // The static is initialised once, so the processor argument matters only in the first call.
    // The 15 doesn't influence the result, as fitFontHeight sets its own heights on the font.
    static const float height = fitFontHeight ({ 0.0f, 0.0f, stripTextBoxWidth, stripTextBoxHeight },
                                               collectDisplayTexts (processor), makeInterFont (15.0f));
    return height;
}
