// The guarded reader's handling of hostile bytes and numbers: only shortest-form UTF-8 reaches a
// string, and every number from a file goes through our own bounded parser before JUCE sees it.

#include "StorageTestsSupport.h"
#include "presets/PresetFile.h"
#include "support/BinaryXml.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace storagetest;

// The length is passed along with the bytes, so a sequence cut short has to be refused at the end
// of the buffer without reading on.
TEST (StorageReaderInput, OnlyShortestFormUtf8IsAccepted)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // An overlong form spells a character in more bytes than it needs: C0 AF decodes to 0x2F, the
    // slash, which would slip past a check that looks for the plain byte. Lead bytes C0 and C1 can
    // spell nothing but values below 0x80, so they are refused outright. F4 8F BF BF is U+10FFFF,
    // while F4 90 80 80 would be U+110000, one past the end of Unicode.
    const Case cases[] = {
        { "ASCII", "Warm", true },
        { "two bytes", "K\xc3\xa4se", true },
        { "three bytes", "\xe6\xbc\xa2", true },
        { "four bytes", "\xf0\x9f\x98\x80", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong slash in two bytes", "\xc0\xaf", false },
        { "overlong 2 in two bytes", "X\xc0\xb2", false },
        { "overlong C1 lead", "\xc1\xbf", false },
        { "overlong in three bytes", "\xe0\x80\xaf", false },
        { "overlong in four bytes", "\xf0\x80\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "lead byte F5", "\xf5\x80\x80\x80", false },
        { "a lone continuation byte", "a\x80", false },
        { "cut short", "\xe6\xbc", false },
        { "a continuation byte missing inside", "\xe6\x41\xa2", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isShortestFormUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
}

TEST (StorageReaderInput, FileNumbersAreReadAsJuceReadsThemButBounded)
{
    struct Case
    {
        const char* text;
        bool read;
        double value;
    };
    // Reading stops at the first character that cannot continue the number, so "0x10" gives the 0
    // before the x. Number text may be 40 characters long but not 41. Words for infinity and
    // not-a-number are refused, unlike other words, which read as 0.
    const Case cases[] = {
        { "12.5", true, 12.5 },
        { "  -3", true, -3.0 },
        { "+3", true, 3.0 },
        { ".5", true, 0.5 },
        { "1e+2", true, 100.0 },
        { "1E2", true, 100.0 },
        { "1e", true, 1.0 },            // the exponent needs digits: the number is "1"
        { "40 dB", true, 40.0 },        // the leading number
        { "warm", true, 0.0 },          // no number reads as 0, as JUCE reads it
        { "0x10", true, 0.0 },          // decimal only
        { "1e-9999999999", true, 0.0 }, // underflows to 0
        { "1e9999999999", false, 0.0 }, // past the largest double
        { "1e309", false, 0.0 },
        { "nan", false, 0.0 },
        { "-inf", false, 0.0 },
        { "Infinity", false, 0.0 },
        { "1234567890123456789012345678901234567890", true, 1234567890123456789012345678901234567890.0 },
        { "12345678901234567890123456789012345678901", false, 0.0 }, // 41 characters
    };
    for (const auto& c : cases)
    {
        // Starts at a value no case expects, so a parser that reports success without storing a
        // result is caught even where 0 is expected.
        double value = -1.0;
        EXPECT_EQ (parseFileNumber (c.text, value), c.read) << c.text;
        // The value is checked just for accepted text; what a refusal leaves in it is not pinned
        // here. The comparison is exact, so rounding must match the compiler's own literals.
        if (c.read)
            EXPECT_EQ (value, c.value) << c.text;
    }
    double value = -1.0;
    // With false as the third argument, text without a number is refused instead of being read as
    // 0.
    EXPECT_FALSE (parseFileNumber ("warm", value, false));
    EXPECT_FALSE (parseFileNumber ("", value, false));

    // Text starting with a character outside ASCII is text without a number (no assertion).
    for (const char* text : { "\xc3\xa9\xc3\xa9", "n\xc3\xa4n", "\xe2\x88\x9e" })
    {
        // Reset on each pass, since the text before it has left 0.0 here, the very result expected
        // next.
        value = -1.0;
        EXPECT_TRUE (parseFileNumber (juce::String (juce::CharPointer_UTF8 (text)), value)) << text;
        EXPECT_EQ (value, 0.0) << text;
    }
}

TEST (StorageReaderInput, HostilePresetFilesAreRefusedOrReadSafely)
{
    BankScratch scratch;
    const auto file = scratch.file ("Hostile.Z517Preset");
    struct Case
    {
        const char* what;
        std::string text;
        bool readable;
        // Left empty for files that are refused, as there is no record to inspect.
        std::function<void (const PresetRecord&)> check;
    };
    // Broken UTF-8 refuses the whole file, while a number that cannot be used costs just that
    // number: "a" is missing from the values and "b" is still read as 2. A fmt that does not fit
    // an int, or is no finite number, comes out as 1.
    const Case cases[] = {
        { "overlong UTF-8 in an element name",
          "<Z517><PARAM id=\"a\" value=\"1\"/><X\xc0\xb2/></Z517>",
          false,
          {} },
        { "overlong UTF-8 in a value",
          "<Z517><EXTRA id=\"kv_z517_presetnote\" value=\"\xc0\xaf\"/></Z517>",
          false,
          {} },
        { "a bad byte inside an entity", "<Z517 a=\"&\xff;\"/>", false, {} },
        { "a long exponent",
          "<Z517><PARAM id=\"a\" value=\"1e9999999999\"/><PARAM id=\"b\" value=\"2\"/></Z517>", true,
          [] (const PresetRecord& r) {
              EXPECT_EQ (r.values, (std::map<juce::String, float>{ { "b", 2.0f } }));
          } },
        { "a format number past int", "<Z517 fmt=\"99999999999999999999\"/>", true,
          [] (const PresetRecord& r) { EXPECT_EQ (r.fmt, 1); } },
        { "a format number with a long exponent", "<Z517 fmt=\"1e9999999999\"/>", true,
          [] (const PresetRecord& r) { EXPECT_EQ (r.fmt, 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, testsupport::binaryXml (c.text));
        // A new record for each case, so nothing read from an earlier file can satisfy a later
        // check.
        PresetRecord record;
        // ASSERT leaves the test at the first mismatch, so check does not run on a record whose
        // read went otherwise than expected.
        ASSERT_EQ (readPresetRecord (file, record), c.readable);
        if (c.check)
            c.check (record);
    }
}
