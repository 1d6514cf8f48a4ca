// Typed frequencies and gains, and the value texts of the card and the readouts. Every number is read and
// written in the classic locale, whatever locale the host runs in.
#include "IRGraph.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
bool onlyChars (const juce::String& text, const char* allowed)
{
    return text.containsOnly (allowed);
}

// The decimal value at the start of the text (0 when there is none), as the classic locale reads it.
double decimalValue (const juce::String& text)
{
    if (text.isEmpty())
        return 0.0;
    std::istringstream in (text.toStdString());
    in.imbue (std::locale::classic());
    double value = 0.0;
    if (!(in >> value))
        return 0.0;
    return value;
}

std::string fixed (double value, int decimals)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (decimals) << value;
    return out.str();
}

// Semitones of the notes a..g above c.
constexpr int bandNoteOffset[7]{ 9, 11, 0, 2, 4, 5, 7 };

float parseNoteName (const juce::String& t)
{
    const auto letter = t[0];
    auto semitones = bandNoteOffset[letter - 'a'];
    auto rest = t.substring (1);
    if (rest.startsWithChar ('#'))
    {
        ++semitones;
        rest = rest.substring (1);
    }
    else if (rest.startsWithChar ('b'))
    {
        --semitones;
        rest = rest.substring (1);
    }
    if (rest.isEmpty() || !onlyChars (rest, "-0123456789"))
        return 0.0f;

    // More than three digits cannot be an octave and would overflow the integer below.
    int digits = 0;
    for (auto c : rest)
        digits += juce::CharacterFunctions::isDigit (c) ? 1 : 0;
    if (digits > 3)
        return 0.0f;
    const auto octave = rest.getIntValue();
    const auto s = semitones + 12 * octave - 57;
    const auto hz = (float)(440.0 * std::pow (2.0, s / 12.0));
    return std::isfinite (hz) ? hz : 0.0f;
}
} // namespace

float IRGraph::parseFrequencyText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase().replace ("hz", "").removeCharacters (" ");
    if (t.length() >= 2 && t[0] >= 'a' && t[0] <= 'g')
        return parseNoteName (t);

    if (t.isEmpty() || !onlyChars (t, "0123456789.+-k"))
        return 0.0f;
    double hz = 0.0;
    const auto k = t.indexOfChar ('k');
    if (k < 0)
    {
        hz = decimalValue (t);
    }
    else
    {
        hz = decimalValue (t.substring (0, k)) * 1000.0;
        const auto fraction = t.substring (k + 1);
        if (fraction.isNotEmpty() && fraction.containsOnly ("0123456789"))
            hz += decimalValue ("0." + fraction) * 1000.0;
    }
    const auto result = (float)hz;
    return std::isfinite (result) ? result : 0.0f;
}

std::optional<float> IRGraph::parseGainText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase().replace ("db", "").trim();
    if (!t.containsAnyOf ("0123456789") || !onlyChars (t, "0123456789.+-"))
        return std::nullopt;
    const auto value = (float)decimalValue (t);
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

juce::String IRGraph::formatFrequency (float hz)
{
    if (!std::isfinite (hz))
        return {};
    if (hz < 1000.0f)
        return juce::String (fixed (std::round ((double)hz), 0)) + " Hz";
    return juce::String (fixed ((double)hz / 1000.0, 2)) + " kHz";
}

juce::String IRGraph::formatGainDb (float db)
{
    if (!std::isfinite (db))
        return {};
    const auto value = std::abs (db) < 0.05f ? 0.0 : (double)db;
    return juce::String (value >= 0.05 ? "+" : "") + juce::String (fixed (value, 1)) + " dB";
}

int IRGraph::nearestEntry (const juce::Array<float>& table, float x, int first, int last)
{
    first = std::max (0, first);
    last = std::min (table.size() - 1, last);
    if (first > last)
        return -1;
    // std::round takes halves away from zero; kept in double so that no input can overflow.
    const auto rounded = std::round ((double)x);
    auto best = first;
    auto bestDistance = std::abs ((double)table[first] - rounded);
    for (int i = first + 1; i <= last; ++i)
    {
        const auto distance = std::abs ((double)table[i] - rounded);
        if (distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
