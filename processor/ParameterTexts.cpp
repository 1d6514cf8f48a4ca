/*
 * Turns parameter values into the texts a host shows, and typed texts back into values. Numbers
 * are written by formatNumber; the band gain, shelf gain and decibel texts first pass through
 * zeroNearZero. On the way back, parseValueText reads a number with a unit, lowPassFromText builds
 * on it to find a table position, and switchTextToValue tries words before digits. Nothing is kept
 * between calls except one locale object made on first use.
 */
#include "ParameterTexts.h"

#include "StepTables.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
juce::String onOff (float value, const char* onText, const char* offText)
{
    // Exactly 0.5 is off, and so is a value that is not a number, since the comparison is then
    // false.
    return value > 0.5f ? onText : offText;
}

// Truncated toward zero and kept inside the table; a value that is not a number reads as position 0.
int positionIndex (float value, int size) noexcept
{
    if (!(value > 0.0f))
        return 0;

    // Needs a size of at least 1. With size 9, 8.7 gives 8 and 20 also gives 8. The comparison
    // comes before the cast because converting a float too large for int is undefined.
    return value >= (float)size ? size - 1 : (int)value;
}

// Letters of the unit word are Unicode alphabetic characters; iswalpha in the C locale knows ASCII only.
bool isUnicodeLetter (juce::juce_wchar c)
{
    // Built once, on the first call; initialising a local static is thread-safe. Where the system
    // has no C.UTF-8 locale the constructor throws, and the classic locale takes its place.
    static const std::locale unicodeLocale = []
    {
        try
        {
            return std::locale ("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();

    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

    return std::use_facet<std::ctype<wchar_t>> (unicodeLocale).is (std::ctype_base::alpha, (wchar_t)c);
}

// Whether the text's leading whole number (optional sign, then digits; none counts as 0) is not 0.
// Read digit by digit: an integer parse would ignore a "+" and could overflow to 0.
bool leadingWholeNumberIsNonZero (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '+' || *p == '-')
        ++p;

    // The first digit other than 0 settles it: "007" is non-zero, while "000" and "0.5" are not,
    // since reading stops at the full stop.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;

    return false;
}
} // namespace

double zeroNearZero (float value) noexcept
{
    const auto v = (double)value;
    return (v > -0.00001 && v < 0.000001) ? 0.0 : v;
}

juce::String formatNumber (double value, int decimals)
{
    std::ostringstream stream;
    // A new stream takes the global C++ locale, which could bring digit grouping or a decimal
    // comma.
    stream.imbue (std::locale::classic());

    // With 0 decimals the stream keeps its default format, which does not round to whole numbers:
    // 82.5 stays 82.5, and 1234567 becomes 1.23457e+06.
    if (decimals > 0)
    {
        stream.setf (std::ios_base::fixed);
        stream.precision ((std::streamsize)decimals);
    }

    stream << value;
    return juce::String (stream.str());
}

juce::String onOffText (float value, int)
{
    return onOff (value, "ON", "OFF");
}
juce::String lowShelfSwitchText (float value, int)
{
    return onOff (value, "LS ON", "LS OFF");
}
juce::String highShelfSwitchText (float value, int)
{
    return onOff (value, "HS ON", "HS OFF");
}
juce::String hpfPositionText (float value, int)
{
    return onOff (value, "Post Hammer", "Pre Hammer");
}
juce::String infoText (float, int)
{
    return " ";
}

juce::String frequencyText (float value, int)
{
    // One decimal of a kilohertz is 100 Hz, so 1234 shows as 1.2K, and parseValueText reads that
    // text as 1200.
    if (value >= 1000.0f)
        return formatNumber ((double)(value / 1000.0f), 1) + "K";

    return formatNumber ((double)value, 0);
}

juce::String bandGainText (float value, int, float stepSwitchSetting)
{
    return formatNumber (zeroNearZero (value), stepSwitchSetting == 0.0f ? 2 : 1);
}

juce::String voicingText (float value, int)
{
    return formatNumber ((double)value, 1);
}
juce::String tremorGainText (float value, int)
{
    return formatNumber ((double)value, 2);
}
juce::String decibelText (float value, int)
{
    return formatNumber (zeroNearZero (value), 1) + "dB";
}
juce::String shelfGainText (float value, int)
{
    // The near-zero test sees the stored fraction, before the factor of 100. A value of 0.125
    // shows as 12.50.
    return formatNumber (zeroNearZero (value) * 100.0, 2);
}

juce::String bandTypeText (float value, int)
{
    // Exact comparison works because the values are snapped to whole steps; whatever is neither 0
    // nor 1 falls through to the last name.
    if (value == 0.0f)
        return "Punchx1";

    if (value == 1.0f)
        return "Punchx2";

    return "Peak";
}

juce::String highPassText (float value, int)
{
    return hpfStepLabels[positionIndex (value, hpfStepLabels.size())];
}

juce::String lowPassText (float value, int)
{
    return lpfStepLabels[positionIndex (value, lpfStepLabels.size())];
}

juce::String mixText (float value, int)
{
    const auto v = (double)value;
    const auto nearest = std::round (v); // halves away from zero

    // Drops the decimal where it would read as 0: 49.97 shows as "50% D", not "50.0% D".
    if (std::abs (v - nearest) < 0.05)
        return formatNumber (nearest, 0) + "% D";

    return formatNumber (v, 1) + "% D";
}

float numberFromText (const juce::String& text)
{
    return text.getFloatValue();
}

float parseValueText (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (lower.isEmpty())
        return 0.0f;

    // "nan", "inf" and overflowing numbers are no frequency: hand them on so that the default applies.
    const auto whole = lower.getDoubleValue();

    if (!std::isfinite (whole))
        return (float)whole;

    auto unitStart = lower.length();

    while (unitStart > 0 && juce::CharacterFunctions::isWhitespace (lower[unitStart - 1]))
        --unitStart;

    const auto unitEnd = unitStart;

    // Walks back over the letters at the end to find where the unit starts. In "2.5 khz" that is
    // index 4, so the number is read from "2.5 " and the k makes it 2500.
    while (unitStart > 0 && isUnicodeLetter (lower[unitStart - 1]))
        --unitStart;

    auto number = lower.substring (0, unitStart).trimEnd().getDoubleValue();

    // If the text ends in no letter, both positions are equal and the number stays as typed.
    if (unitStart < unitEnd && lower[unitStart] == 'k')
        number *= 1000.0;

    return (float)number;
}

int nearestTableIndex (const juce::Array<float>& table, double x)
{
    if (table.isEmpty())
        return -1;

    int best = 0;
    auto bestDistance = std::abs ((double)table.getUnchecked (0) - x);

    for (int i = 1; i < table.size(); ++i)
    {
        const auto distance = std::abs ((double)table.getUnchecked (i) - x);

        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

float lowPassFromText (const juce::String& text)
{
    const auto frequency = parseValueText (text);

    // Must come before the table search, which would answer position 0 for NaN or infinity and so
    // hide the bad input from the caller.
    if (!std::isfinite (frequency))
        return frequency;

    return (float)nearestTableIndex (lpfStepHz, (double)frequency);
}

float shelfGainFromText (const juce::String& text)
{
    return numberFromText (text) / 100.0f;
}

float mixFromText (const juce::String& text)
{
    // Without a "%" JUCE returns the whole text, so a bare "50" reads as 50 too.
    return text.upToFirstOccurrenceOf ("%", false, false).trim().getFloatValue();
}

float switchTextToValue (const juce::String& text, const juce::String& onText, const juce::String& offText)
{
    const auto trimmed = text.trim();

    // Empty or equal texts cannot tell on from off. infoText gives a space for both states, so
    // that switch goes straight to the general words.
    if (onText.isNotEmpty() && !onText.equalsIgnoreCase (offText))
    {
        if (trimmed.equalsIgnoreCase (onText))
            return 1.0f;

        if (trimmed.equalsIgnoreCase (offText))
            return 0.0f;
    }

    for (auto* word : { "on", "yes", "true" })
        if (trimmed.equalsIgnoreCase (word))
            return 1.0f;

    for (auto* word : { "off", "no", "false" })
        if (trimmed.equalsIgnoreCase (word))
            return 0.0f;

    return leadingWholeNumberIsNonZero (trimmed) ? 1.0f : 0.0f;
}
