// Typed values and value texts of the band card and readouts.
#include "display/IRGraph.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

namespace
{
// A locale that writes and reads a decimal comma, as some hosts' users have.
struct CommaDecimal : std::numpunct<char>
{
    // Numbers formatted or parsed through this facet use 1,5 where the classic locale uses 1.5, so
    // code that follows the global locale shows up as a wrong text.
    char do_decimal_point() const override { return ','; }
};

// The global locale belongs to the whole process, so a test that changes it has to put it back or
// later tests would run under the comma. Doing so in the destructor covers an early return from
// the test body too.
struct ScopedGlobalLocale
{
    // std::locale::global installs the new locale and returns the one it replaces, so a single
    // call both switches and saves.
    explicit ScopedGlobalLocale (const std::locale& l)
        : previous (std::locale::global (l))
    {
    }
    ~ScopedGlobalLocale() { std::locale::global (previous); }
    std::locale previous;
};
} // namespace

TEST (TypedValues, FrequencyTexts)
{
    struct Case
    {
        const char* text;
        float hz;
    };
    // The k doubles as a decimal point: in 1k5 the digits after it are tenths of a kilohertz, and
    // in 1k05 the zero holds its place, giving 1050. Zero is the answer for text that can't be
    // read. Notes count semitones from a4 = 440 Hz: c#5 is four above, 440 * 2^(4/12) = 554.365,
    // and a-1 is five octaves below, 440 / 32 = 13.75. In bb3 the second b is the flat sign.
    const Case cases[]{
        { "1k5", 1500.0f },
        { "1.5 kHz", 1500.0f },
        { "1500hz", 1500.0f },
        { "  300 Hz ", 300.0f },
        { "2.2k", 2200.0f },
        { "k5", 500.0f },
        { "1k05", 1050.0f },
        { "3k-", 3000.0f }, // what follows the k is not all digits: only the part before counts
        { "k", 0.0f },      // a lone k
        { "440", 440.0f },
        { "12.5", 12.5f },
        { "-5", -5.0f }, // read, then refused by the caller
        { "", 0.0f },
        { "3x", 0.0f },
        { "1,5k", 0.0f },
        { "off", 0.0f },
        { "a", 0.0f }, // one letter is not a note
        { "a4", 440.0f },
        { "A4", 440.0f },
        { "c#5", 554.365f },
        { "bb3", 233.082f },
        { "c4", 261.626f },
        { "a-1", 13.75f },
        { "a#", 0.0f }, // no octave
        { "gx", 0.0f },
        { "a999", 0.0f },  // beyond what a float holds
        { "a1000", 0.0f }, // more than three digits is not an octave
        { "a99999999999", 0.0f },
        { "c-99999999999", 0.0f },
    };
    for (const auto& c : cases)
    {
        // The tolerance covers the note frequencies, which the table gives to three decimals.
        EXPECT_NEAR (IRGraph::parseFrequencyText (c.text), c.hz, 0.01f) << c.text;
    }
}

TEST (TypedValues, GainTexts)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float db;
    };
    // A typed 0 is a valid gain, so refusal needs a state of its own and can't be signalled by
    // zero as it is for frequencies. Exponents and nan are refused although common number parsers
    // accept them.
    const Case cases[]{
        { "-3 dB", true, -3.0f },  { "+2.5", true, 2.5f }, { " 4DB ", true, 4.0f }, { "0", true, 0.0f },
        { "-0.5db", true, -0.5f }, { "3x", false, 0.0f },  { "dB", false, 0.0f },   { "-", false, 0.0f },
        { "", false, 0.0f },       { "1e3", false, 0.0f }, { "nan", false, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto db = IRGraph::parseGainText (c.text);
        EXPECT_EQ (db.has_value(), c.accepted) << c.text;
        // EXPECT_EQ doesn't end the test on a mismatch, so the optional is checked again before it
        // is dereferenced.
        if (c.accepted && db.has_value())
            EXPECT_FLOAT_EQ (*db, c.db) << c.text;
    }
}

TEST (TypedValues, ValueTextsInTheClassicLocaleWhateverTheGlobalOne)
{
    // The locale takes ownership of the facet, so the new needs no delete. The guard must be a
    // named object: a temporary would restore the old locale at the end of this statement.
    const ScopedGlobalLocale comma (std::locale (std::locale::classic(), new CommaDecimal));
    struct FrequencyCase
    {
        float hz;
        const char* text;
    };
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in hertz and rounds to
    // 1000 Hz, while 1000.0 turns into 1.00 kHz.
    for (const auto& c : { FrequencyCase{ 440.0f, "440 Hz" }, FrequencyCase{ 20.0f, "20 Hz" },
                           FrequencyCase{ 41.0f, "41 Hz" }, FrequencyCase{ 999.4f, "999 Hz" },
                           FrequencyCase{ 999.6f, "1000 Hz" }, FrequencyCase{ 1000.0f, "1.00 kHz" },
                           FrequencyCase{ 1500.0f, "1.50 kHz" }, FrequencyCase{ 19850.21f, "19.85 kHz" } })
        EXPECT_EQ (IRGraph::formatFrequency (c.hz), c.text) << c.hz;

    struct GainCase
    {
        float db;
        const char* text;
    };
    // The sign follows the rounded value: 0.04 and -0.04 both round to zero and are written
    // without one, while 0.06 rounds to 0.1 and gets its plus.
    for (const auto& c :
         { GainCase{ 3.0f, "+3.0 dB" }, GainCase{ 0.0f, "0.0 dB" }, GainCase{ -2.5f, "-2.5 dB" },
           GainCase{ 0.04f, "0.0 dB" }, GainCase{ -0.04f, "0.0 dB" }, GainCase{ 0.06f, "+0.1 dB" },
           GainCase{ -12.0f, "-12.0 dB" }, GainCase{ 10.1f, "+10.1 dB" } })
        EXPECT_EQ (IRGraph::formatGainDb (c.db), c.text) << c.db;

    // Reading has to ignore the comma locale as well, or the point in these texts would not be
    // taken as the decimal mark.
    EXPECT_FLOAT_EQ (IRGraph::parseFrequencyText ("1.5k"), 1500.0f);
    EXPECT_FLOAT_EQ (*IRGraph::parseGainText ("2.5"), 2.5f);
}

TEST (TypedValues, NearestEntryRoundsHalvesAwayAndTakesTheFirstOnTies)
{
    const juce::Array<float> pair{ 20.0f, 30.0f };
    const juce::Array<float> empty;
    struct Case
    {
        const juce::Array<float>* table;
        float x;
        int first, last, expected;
    };
    // The input is rounded to a whole number first and then compared by distance. 25.5 becomes 26,
    // which is 6 from 20 and 4 from 30, so index 1 wins. The bounds are inclusive and keep the OFF
    // entries out: the search starts at 1 in the HP table and ends at 7 in the LP table. An empty
    // table gives -1 whatever bounds are passed.
    const Case cases[]{
        { &pair, 25.0f, 0, 1, 0 },                                         // tie: the first
        { &pair, 24.5f, 0, 1, 0 },                                         // 25 after rounding: a tie again
        { &pair, 25.5f, 0, 1, 1 },                                         // 26
        { &pair, -1.0e30f, 0, 1, 0 },      { &hpfStepHz, 0.0f, 1, 12, 1 }, // OFF is never chosen
        { &hpfStepHz, 1.0e9f, 1, 12, 12 },                                 // no integer overflow
        { &hpfStepHz, 45.0f, 1, 12, 3 },                                   // 41 beats 51
        { &lpfStepHz, 20000.0f, 0, 7, 7 },                                 // OFF is never chosen
        { &lpfStepHz, 1.0f, 0, 7, 0 },     { &empty, 10.0f, 0, 5, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (IRGraph::nearestEntry (*c.table, c.x, c.first, c.last), c.expected) << c.x;
}
