/*
 * Pins the conversions between parameter values and the texts shown for them, in both directions.
 * Most checks are table-driven: each case holds an input and the exact result, and one loop feeds
 * them to the function under test. Formatters share one signature, with small adapters for the one
 * that needs a third argument. The edge cases cover signed zero, NaN and infinity, positions
 * beyond a table, and a global locale with another decimal point.
 */
#include "processor/ParameterTexts.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <locale>

namespace
{
using ValueText = std::function<juce::String (float, int)>;

// Fixes the third argument at 0, which selects two decimals, so that the function fits the
// signature used by the case table.
juce::String unstepped (float v, int n)
{
    return bandGainText (v, n, 0.0f);
}
// The same adapter with the third argument at 1, which selects one decimal: -3.27 becomes "-3.3".
juce::String stepped (float v, int n)
{
    return bandGainText (v, n, 1.0f);
}

struct CommaDecimalPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

// Sets a global C++ locale whose decimal point is a comma, as a host might, for one scope.
struct ScopedCommaLocale
{
    // std::locale::global returns the locale it replaces, so one expression both installs the new
    // one and saves the old. The new locale takes ownership of the facet, so there is no delete
    // for it here.
    ScopedCommaLocale()
        : previous (std::locale::global (std::locale (std::locale::classic(), new CommaDecimalPoint)))
    {
    }
    // The global locale is shared by the whole process. Without this, later tests would run with
    // the comma too.
    ~ScopedCommaLocale() { std::locale::global (previous); }
    std::locale previous;
};
} // namespace

TEST (ParameterTexts, ValueToText)
{
    struct Case
    {
        const char* function;
        ValueText text;
        float value;
        const char* expected;
    };
    // Switch texts turn on only above 0.5. Frequencies from 1000 are divided by 1000 and get one
    // decimal, so 12340 reads "12.3K", while shelf gains are multiplied by 100. Band types round,
    // so 1.5 gives the entry for 2, unlike the filter positions, where 3.9 stays at 3.
    const Case cases[]{
        { "onOff", onOffText, 1.0f, "ON" },
        { "onOff", onOffText, 0.0f, "OFF" },
        { "onOff", onOffText, 0.5f, "OFF" },
        { "onOff", onOffText, 0.51f, "ON" },
        { "lowShelfSwitch", lowShelfSwitchText, 1.0f, "LS ON" },
        { "lowShelfSwitch", lowShelfSwitchText, 0.0f, "LS OFF" },
        { "highShelfSwitch", highShelfSwitchText, 1.0f, "HS ON" },
        { "highShelfSwitch", highShelfSwitchText, 0.0f, "HS OFF" },
        { "hpfPosition", hpfPositionText, 1.0f, "Post Hammer" },
        { "hpfPosition", hpfPositionText, 0.0f, "Pre Hammer" },
        { "info", infoText, 1.0f, " " },
        { "info", infoText, 0.0f, " " },
        { "frequency", frequencyText, 2500.0f, "2.5K" },
        { "frequency", frequencyText, 1000.0f, "1.0K" },
        { "frequency", frequencyText, 18500.0f, "18.5K" },
        { "frequency", frequencyText, 12340.0f, "12.3K" },
        { "frequency", frequencyText, 80.0f, "80" },
        { "frequency", frequencyText, 999.0f, "999" },
        { "frequency", frequencyText, 20.0f, "20" },
        { "bandGain unstepped", unstepped, -3.27f, "-3.27" },
        { "bandGain unstepped", unstepped, 0.0f, "0.00" },
        { "bandGain unstepped", unstepped, -0.0f, "0.00" },
        { "bandGain unstepped", unstepped, -0.000005f, "0.00" }, // near zero: never "-0.00"
        { "bandGain unstepped", unstepped, 12.0f, "12.00" },
        { "bandGain stepped", stepped, -3.27f, "-3.3" },
        { "bandGain stepped", stepped, 0.0f, "0.0" },
        { "bandGain stepped", stepped, -0.000005f, "0.0" },
        { "bandGain stepped", stepped, -12.0f, "-12.0" },
        { "voicing", voicingText, 12.5f, "12.5" },
        { "voicing", voicingText, -100.0f, "-100.0" },
        { "tremorGain", tremorGainText, 0.35f, "0.35" },
        { "tremorGain", tremorGainText, 1.0f, "1.00" },
        { "decibel", decibelText, -3.5f, "-3.5dB" },
        { "decibel", decibelText, 0.0f, "0.0dB" },
        { "decibel", decibelText, -0.000005f, "0.0dB" },
        { "decibel", decibelText, 12.0f, "12.0dB" },
        { "shelfGain", shelfGainText, -0.5f, "-50.00" },
        { "shelfGain", shelfGainText, 1.0f, "100.00" },
        { "shelfGain", shelfGainText, 0.1234f, "12.34" },
        { "shelfGain", shelfGainText, -0.000005f, "0.00" },
        { "bandType", bandTypeText, 0.0f, "Punchx1" },
        { "bandType", bandTypeText, 1.0f, "Punchx2" },
        { "bandType", bandTypeText, 2.0f, "Peak" },
        { "bandType", bandTypeText, 1.5f, "Peak" },
        { "highPass", highPassText, 0.0f, "OFF" },
        { "highPass", highPassText, 3.0f, "40" },
        { "highPass", highPassText, 3.9f, "40" }, // truncated, not rounded
        { "highPass", highPassText, 12.0f, "400" },
        { "lowPass", lowPassText, 0.0f, "800" },
        { "lowPass", lowPassText, 2.0f, "5K" },
        { "lowPass", lowPassText, 8.0f, "OFF" },
        { "mix", mixText, 50.0f, "50% D" },
        { "mix", mixText, 50.5f, "50.5% D" },
        { "mix", mixText, 0.0f, "0% D" },
        { "mix", mixText, 100.0f, "100% D" },
        { "mix", mixText, 12.3f, "12.3% D" },
        { "mix", mixText, 99.97f, "100% D" }, // within 0.05 of a whole number
    };

    // The second argument is 0 in each call, and the expected texts are complete, so 0 must not
    // cut the text short.
    for (const auto& c : cases)
        EXPECT_EQ (c.text (c.value, 0), juce::String (c.expected)) << c.function << " " << c.value;
}

TEST (ParameterTexts, PositionTextsStayInsideTheirTables)
{
    // Positions below or above the table are held at its first or last entry. NaN has no order to
    // clamp by and must end at entry 0, not at an arbitrary index.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (highPassText (-1.0f, 0), "OFF");
    EXPECT_EQ (highPassText (40.0f, 0), "400");
    EXPECT_EQ (highPassText (nan, 0), "OFF");
    EXPECT_EQ (lowPassText (99.0f, 0), "OFF");
    EXPECT_EQ (lowPassText (nan, 0), "800");
}

TEST (ParameterTexts, NumbersUseAFullStopWhateverTheLocale)
{
    // Must be in place before the calls below. Locale-aware code would write "2,5K", and would
    // stop reading "2.5k" at the full stop and return 2 instead of 2500.
    ScopedCommaLocale comma;
    EXPECT_EQ (frequencyText (2500.0f, 0), "2.5K");
    EXPECT_EQ (bandGainText (-3.27f, 0, 0.0f), "-3.27");
    EXPECT_EQ (decibelText (-3.5f, 0), "-3.5dB");
    EXPECT_EQ (mixText (50.5f, 0), "50.5% D");
    EXPECT_EQ (parseValueText ("2.5k"), 2500.0f);
    EXPECT_EQ (numberFromText ("-3.27"), -3.27f);
}

TEST (ParameterTexts, ParseValueText)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    // The leading number is read first, exponent included, so "1.2e3" is 1200. A following word
    // that starts with "k" in either case multiplies it by 1000, with or without a space between.
    // Text without a leading number gives 0.
    const Case cases[]{
        { "2.5k", 2500.0f },  { "2.5 kHz", 2500.0f }, { "2.5K", 2500.0f },  { "2.5KHZ", 2500.0f },
        { "800 Hz", 800.0f }, { "800hz", 800.0f },    { "1.2e3", 1200.0f }, { "abc", 0.0f },
        { "2 Hz", 2.0f },     { "2 k", 2000.0f },     { "", 0.0f },         { "   ", 0.0f },
        { " 440 ", 440.0f },  { "-3k", -3000.0f },    { "OFF", 0.0f },      { "12.5kilo", 12500.0f },
        { "5 mHz", 5.0f }, // only a "k" changes the number
        { "2k5", 2.0f },   // digits after the letters: no unit word, the leading number counts
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parseValueText (c.text), c.expected) << "'" << c.text << "'";

    // A text that reads as not finite is handed on, so that the parameter's default applies.
    EXPECT_TRUE (std::isnan (parseValueText ("nan")));
    EXPECT_TRUE (std::isinf (parseValueText ("inf Hz")));
    // This exceeds the range of a double too; the overflow has to come out as infinity, not as the
    // largest finite number.
    EXPECT_TRUE (std::isinf (parseValueText ("1e999")));
}

TEST (ParameterTexts, OtherTextToValueFunctions)
{
    // Leading blanks and whatever follows the number are ignored, so a text with its unit can be
    // read back.
    EXPECT_FLOAT_EQ (numberFromText ("  -3.27 dB"), -3.27f);
    EXPECT_FLOAT_EQ (numberFromText ("+12"), 12.0f);
    EXPECT_FLOAT_EQ (numberFromText ("1e-2"), 0.01f);
    EXPECT_FLOAT_EQ (numberFromText ("Peak"), 0.0f);
    EXPECT_TRUE (std::isnan (numberFromText ("nan")));
    EXPECT_TRUE (std::isinf (numberFromText ("-inf")));

    // Undoes the factor of 100 that shelfGainText applies: "12.34" becomes 0.1234.
    EXPECT_FLOAT_EQ (shelfGainFromText ("100"), 1.0f);
    EXPECT_FLOAT_EQ (shelfGainFromText ("-60"), -0.6f); // the range clamps it later
    EXPECT_FLOAT_EQ (shelfGainFromText ("12.34"), 0.1234f);

    EXPECT_FLOAT_EQ (mixFromText ("50% D"), 50.0f);
    EXPECT_FLOAT_EQ (mixFromText ("50"), 50.0f);
    EXPECT_FLOAT_EQ (mixFromText (" 75 %"), 75.0f);
    // Reading ends at the percent sign, so the 50 behind it has no effect.
    EXPECT_FLOAT_EQ (mixFromText ("12.5%50"), 12.5f);
    EXPECT_FLOAT_EQ (mixFromText ("%"), 0.0f);

    struct LowPassCase
    {
        const char* text;
        float position;
    };
    // The result is a position in the low-pass table, not a frequency: "5k" is read as 5000 and
    // gives position 2, whose label is "5K". A value far above the table, such as 100 kHz, stays
    // at the last position, 8.
    for (const auto& c :
         { LowPassCase{ "5k", 2.0f }, LowPassCase{ "20000", 8.0f }, LowPassCase{ "OFF", 0.0f },
           LowPassCase{ "19.9k", 7.0f }, LowPassCase{ "100 kHz", 8.0f }, LowPassCase{ "800", 0.0f },
           LowPassCase{ "6 kHz", 3.0f } })
        EXPECT_EQ (lowPassFromText (c.text), c.position) << c.text;
    // NaN is passed through and not turned into a position, unlike in lowPassText, which has to
    // pick an entry to show.
    EXPECT_TRUE (std::isnan (lowPassFromText ("nan")));
}

TEST (ParameterTexts, NearestTableIndex)
{
    const juce::Array<float> table{ 10.0f, 20.0f, 40.0f };
    // An empty table has no valid index, so a caller has to check for -1 before using the result.
    EXPECT_EQ (nearestTableIndex ({}, 5.0), -1);
    EXPECT_EQ (nearestTableIndex (table, -100.0), 0);
    EXPECT_EQ (nearestTableIndex (table, 15.0), 0); // a tie keeps the lower index
    // The distances are 5.0001 to the entry 10 and 4.9999 to the entry 20, so the smallest step
    // past the midpoint changes the result.
    EXPECT_EQ (nearestTableIndex (table, 15.0001), 1);
    EXPECT_EQ (nearestTableIndex (table, 30.0), 1);
    EXPECT_EQ (nearestTableIndex (table, 1.0e9), 2);
    EXPECT_EQ (nearestTableIndex (lpfStepHz, 5040.357), 2);
}

TEST (ParameterTexts, SwitchTextToValue)
{
    struct Case
    {
        const char* text;
        const char* onText;
        const char* offText;
        float expected;
    };
    // A text counts as on or off if it equals one of the switch's own texts, is a general word
    // such as "yes" or "false", or starts with a whole number, where non-zero means on. Letter
    // case and outer blanks do not matter. Anything else is off. "2 dB" is on through its 2, and
    // "0.5" is off because only the 0 is read.
    const Case cases[]{
        { "yes", "ON", "OFF", 1.0f },
        { "TRUE", "ON", "OFF", 1.0f },
        { "1", "ON", "OFF", 1.0f },
        { "On", "ON", "OFF", 1.0f },
        { "no", "ON", "OFF", 0.0f },
        { "0", "ON", "OFF", 0.0f },
        { "Off", "ON", "OFF", 0.0f },
        { "  false ", "ON", "OFF", 0.0f },
        { "-1", "ON", "OFF", 1.0f },
        { "2 dB", "ON", "OFF", 1.0f },
        { "abc", "ON", "OFF", 0.0f },
        { "+1", "ON", "OFF", 1.0f }, // the sign is optional either way
        { "+0", "ON", "OFF", 0.0f },
        { "-0", "ON", "OFF", 0.0f },
        { "007", "ON", "OFF", 1.0f },
        { "4294967296", "ON", "OFF", 1.0f }, // too large for an int, still not 0
        { "0.5", "ON", "OFF", 0.0f },        // a whole number: the decimals do not count
        { "- 1", "ON", "OFF", 0.0f },        // no digits right after the sign
        { "", "ON", "OFF", 0.0f },
        { "LS ON", "LS ON", "LS OFF", 1.0f },
        { "ls off", "LS ON", "LS OFF", 0.0f },
        { " ls on ", "LS ON", "LS OFF", 1.0f },
        { "pre hammer", "Post Hammer", "Pre Hammer", 0.0f },
        { "POST HAMMER", "Post Hammer", "Pre Hammer", 1.0f },
        { "yes", "Post Hammer", "Pre Hammer", 1.0f },
        // Own texts that cannot tell the states apart are skipped: only words and numbers count.
        { " ", " ", " ", 0.0f },
        { "on", " ", " ", 1.0f },
        { "1", " ", " ", 1.0f },
        { "x", "", "x", 0.0f },
        { "same", "Same", "same", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (switchTextToValue (c.text, c.onText, c.offText), c.expected)
            << "'" << c.text << "' with '" << c.onText << "'/'" << c.offText << "'";
}

TEST (ParameterTexts, NearZeroRangeIsAsymmetric)
{
    // The negative side reaches further: -0.000009 becomes zero, while 0.000002, which is closer
    // to zero, is kept.
    EXPECT_EQ (zeroNearZero (-0.000009f), 0.0);
    EXPECT_EQ (zeroNearZero (0.0000009f), 0.0);
    EXPECT_NE (zeroNearZero (0.000002f), 0.0); // above the upper bound
    EXPECT_NE (zeroNearZero (-0.00002f), 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus is gone. If it stayed,
    // a formatted zero could read "-0.00".
    EXPECT_FALSE (std::signbit (zeroNearZero (-0.0f)));
}
