/*
 * Pins the preset file format, from the framed bytes on disk up to the PresetRecord that is read
 * from them. The tests write a file, either through writePresetRecord or as hand-made XML framed
 * by binaryXml, and then read it back as a record, as an XML tree or as raw bytes. A refused file
 * must leave both the caller's record and its own bytes unchanged. The DefaultFixture tests all
 * use the bank's one Default file, so they clear it before and after and must not run at the same
 * time against the same documents root. The closing tests hold parseBinaryXml against JUCE's own
 * reader.
 */
#include "StorageTestsSupport.h"
#include "presets/AtomicWrite.h"
#include "presets/PresetFile.h"
#include "support/BinaryXml.h"

#include "dsp/EngineSettings.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace storagetest;

namespace
{
// The space at the end belongs to the expected bytes. The text is plain ASCII, so its length in
// characters is also its length in bytes, which an offset further down relies on.
const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The note holds characters that XML must escape. The numbers are exact in binary floating point,
// so they can be compared as text and as floats without a tolerance. The name differs from the
// file names used in the tests, which shows whether a name came from the file or from the XML.
PresetRecord sampleRecord()
{
    PresetRecord r;
    r.name = "Bright";
    r.note = juce::CharPointer_UTF8 ("Warm & <bold> caf\xc3\xa9 \"q\"");
    r.tags = { "Warm", "Vocal" };
    r.values = { { "gain", -3.5f }, { "switch", 1.0f }, { "free", 2.25f } };
    r.extras = { { ids::meterMode, "1" }, { ids::windowWidth, "800" } };
    return r;
}

// The text expected for sampleRecord(). The PARAM elements come in order of id, so "free" precedes
// "gain" although the arguments are passed the other way round. The extras follow the order of
// extraValueKeys(), width before meter mode, and the version code comes last.
juce::String sampleText (const juce::String& gain, const juce::String& free, const juce::String& sw)
{
    return header + "<Z517 fmt=\"1\">" + "<PARAM id=\"free\" value=\"" + free + "\"/>" +
           "<PARAM id=\"gain\" value=\"" + gain + "\"/>" + "<PARAM id=\"switch\" value=\"" + sw + "\"/>" +
           "<EXTRA id=\"kv_z517_presetname\" value=\"Bright\"/>" +
           "<EXTRA id=\"kv_z517_presetnote\" value=\"Warm &amp; &lt;bold&gt; caf&#233; &quot;q&quot;\"/>" +
           "<EXTRA id=\"kv_z517_presettags\" value=\"Warm, Vocal\"/>" +
           "<EXTRA id=\"kv_z517_wwidth\" value=\"800\"/>" +
           "<EXTRA id=\"kv_z517_iometermode_btn\" value=\"1\"/>" +
           "<EXTRA id=\"kv_z517_versioncode\" value=\"196869\"/>" + "</Z517>";
}

// The root is level one, so the loops add depth - 1 inner elements: nested (3) is Z517 holding n
// holding n.
juce::String nested (int depth)
{
    juce::String open, close;
    open << "<Z517 fmt=\"1\">";
    for (int i = 1; i < depth; ++i)
        open << "<n>";
    for (int i = 1; i < depth; ++i)
        close << "</n>";
    return header + open + close + "</Z517>";
}

// A record filled with known values. A refused read must leave it as it is, and a successful read
// must replace it and not add to it.
PresetRecord sentinel()
{
    PresetRecord r;
    r.name = "untouched";
    r.note = "sentinel note";
    r.values["x"] = 42.0f;
    return r;
}

// The size is asserted first because at() throws when the key is gone. An ASSERT leaves just this
// helper, so the calling test carries on.
void expectSentinel (const PresetRecord& r)
{
    EXPECT_EQ (r.name, "untouched");
    EXPECT_EQ (r.note, "sentinel note");
    ASSERT_EQ (r.values.size(), 1u);
    EXPECT_EQ (r.values.at ("x"), 42.0f);
}

// ASSERT macros need a function returning void, so a failed read is recorded with EXPECT and the
// record is returned all the same.
PresetRecord readBack (const juce::File& file)
{
    PresetRecord r;
    EXPECT_TRUE (readPresetRecord (file, r)) << file.getFullPathName();
    return r;
}
} // namespace

TEST (StoragePresetFile, WrittenBytesFollowTheFormatExactly)
{
    BankScratch scratch;
    RangesProcessor processor;

    auto withProcessor = scratch.file ("Dark.Z517Preset");
    ASSERT_TRUE (writePresetRecord (withProcessor, sampleRecord(), &processor));
    auto bytes = readBytes (withProcessor);
    // With a processor, a value is written in its parameter's own format, so the switch appears as
    // "1" and not as "1.0".
    auto expected = binaryXml (sampleText ("-3.5", "2.25", "1"));
    // The failure text skips the 8 bytes before the XML and leaves out the zero byte at the end,
    // hence the 8 and the 9.
    EXPECT_EQ (bytes, expected) << juce::String::fromUTF8 ((const char*)bytes.getData() + 8,
                                                           (int)bytes.getSize() - 9);

    // The frame: "VC2!", the text length (file size minus 9), the text, a zero byte.
    ASSERT_GT (bytes.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*)bytes.getData(), 4), "VC2!");
    EXPECT_EQ ((size_t)juce::ByteOrder::littleEndianInt (bytes.begin() + 4), bytes.getSize() - 9);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0);

    // Without a processor every value takes JUCE's double form.
    auto plain = scratch.file ("Plain.Z517Preset");
    auto record = sampleRecord();
    // 2.25 looks the same in both formats. 3.0 does not: the plain double form keeps the ".0" that
    // the trimmed form drops.
    record.values["free"] = 3.0f;
    ASSERT_TRUE (writePresetRecord (plain, record, nullptr));
    EXPECT_EQ (readBytes (plain), binaryXml (sampleText ("-3.5", "3.0", "1.0")));

    // JUCE's own reader accepts what we write.
    auto parsed = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)bytes.getSize());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getTagName(), "Z517");
}

TEST (StoragePresetFile, RecordRoundTripTakesTheNameFromTheFile)
{
    BankScratch scratch;
    RangesProcessor processor;
    auto record = sampleRecord();
    // Untidy tags go in on purpose: they must come back trimmed and without the empty one.
    record.tags = { " Warm", "", "Vocal " };
    record.extras[ids::versionStamp] = "3.1.5";
    record.extras[ids::analyserPanel] = "2";
    auto file = scratch.file ("Dark.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, record, &processor));

    auto back = readBack (file);
    // The XML says "Bright", but the name is taken from the file, here Dark.Z517Preset.
    EXPECT_EQ (back.name, "Dark");
    EXPECT_EQ (back.note, record.note);
    EXPECT_EQ (back.tags.joinIntoString ("|"), "Warm|Vocal");
    EXPECT_EQ (back.fmt, 1);
    EXPECT_FALSE (back.hasRole);
    EXPECT_EQ (back.values, record.values);
    EXPECT_EQ (back.extras, record.extras);
}

TEST (StoragePresetFile, WriteCreatesMissingFoldersButNotThroughFiles)
{
    BankScratch scratch;
    auto deep = scratch.file ("New/Deeper/P.Z517Preset");
    ASSERT_TRUE (writePresetRecord (deep, sampleRecord(), nullptr));
    EXPECT_TRUE (deep.existsAsFile());

    // A plain file in the place of a parent folder must make the write fail, and must not be
    // replaced by a folder.
    ASSERT_TRUE (scratch.file ("AFile").replaceWithText ("keep"));
    EXPECT_FALSE (writePresetRecord (scratch.file ("AFile/P.Z517Preset"), sampleRecord(), nullptr));
    EXPECT_EQ (scratch.file ("AFile").loadFileAsString(), "keep");
    EXPECT_FALSE (writePresetRecord ({}, sampleRecord(), nullptr));
}

TEST (StoragePresetFile, ReaderRules)
{
    struct Case
    {
        const char* what;
        juce::String body;
        // Runs on the record after a successful read. That record started out as the sentinel, so
        // the size checks also show that the sentinel's "x" value is gone.
        std::function<void (const PresetRecord&)> check;
    };
    const Case cases[] = {
        { "lower-case PARAM elements are read",
          "<Z517><param id=\"a\" value=\"1.5\"/><Param id=\"b\" value=\"2\"/></Z517>",
          [] (auto& r)
          {
              // Element names match in any letter case. The root does not: a lower-case root is
              // refused in the test of hostile files.
              EXPECT_EQ (r.values.size(), 2u);
              EXPECT_EQ (r.values.at ("a"), 1.5f);
              EXPECT_EQ (r.values.at ("b"), 2.0f);
          } },
        { "non-finite values are skipped, words read as 0",
          "<Z517><PARAM id=\"n\" value=\"nan\"/><PARAM id=\"i\" value=\"inf\"/><PARAM id=\"m\" "
          "value=\"-inf\"/>"
          "<PARAM id=\"big\" value=\"1e300\"/><PARAM id=\"w\" value=\"warm\"/></Z517>",
          [] (auto& r)
          {
              // 1e300 is finite as a double but too large for a float, so it is skipped along with
              // nan and the infinities. "warm" reads as 0 and is kept.
              EXPECT_EQ (r.values.size(), 1u);
              EXPECT_EQ (r.values.at ("w"), 0.0f);
          } },
        { "missing id or value skips the element",
          "<Z517><PARAM value=\"1\"/><PARAM id=\"\" value=\"1\"/><PARAM id=\"v\"/></Z517>",
          [] (auto& r) { EXPECT_TRUE (r.values.empty()); } },
        { "a later PARAM wins", "<Z517><PARAM id=\"a\" value=\"1\"/><PARAM id=\"a\" value=\"2\"/></Z517>",
          [] (auto& r) { EXPECT_EQ (r.values.at ("a"), 2.0f); } },
        { "tags are split and trimmed",
          "<Z517><EXTRA id=\"kv_z517_presettags\" value=\",Warm,,  Vocal ,\"/></Z517>",
          [] (auto& r) { EXPECT_EQ (r.tags.joinIntoString ("|"), "Warm|Vocal"); } },
        { "a later note wins",
          "<Z517><EXTRA id=\"kv_z517_presetnote\" value=\"first\"/><EXTRA id=\"kv_z517_presetnote\" "
          "value=\"second\"/></Z517>",
          [] (auto& r) { EXPECT_EQ (r.note, "second"); } },
        { "name, version code and unknown extras are not taken",
          "<Z517><EXTRA id=\"kv_z517_presetname\" value=\"Other\"/><EXTRA id=\"kv_z517_versioncode\" "
          "value=\"1\"/>"
          "<EXTRA id=\"kv_z517_bogus\" value=\"1\"/><EXTRA id=\"KV_Z517_WWIDTH\" value=\"1\"/><EXTRA "
          "id=\"kv_z517_wheight\" value=\"500\"/></Z517>",
          [] (auto& r)
          {
              // The name is that of the file, Case.Z517Preset, not the one stored in the XML.
              EXPECT_EQ (r.name, "Case");
              // Extra ids are matched with their letter case, so the upper-case width is ignored
              // and just the height remains.
              EXPECT_EQ (r.extras.size(), 1u);
              EXPECT_EQ (r.extras.at (ids::windowHeight), "500");
          } },
        { "fmt is read, 1 when missing", "<Z517 fmt=\"3\"/>", [] (auto& r) { EXPECT_EQ (r.fmt, 3); } },
        { "fmt missing", "<Z517/>", [] (auto& r) { EXPECT_EQ (r.fmt, 1); } },
        { "entities, comments, CDATA and text are handled",
          "<!-- before --><Z517>text &amp; more<![CDATA[ <PARAM id=\"cdata\" value=\"1\"/> ]]><!-- <PARAM "
          "id=\"c\" value=\"1\"/> -->"
          "<PARAM id=\"&#x41;&#66;\" value=\"&#49;\"/><?pi x?></Z517><!-- after -->",
          [] (auto& r)
          {
              // The PARAMs inside the CDATA section and the comment are text, not elements. The
              // remaining id is written as two character references, hex 41 and decimal 66, which
              // give "AB".
              EXPECT_EQ (r.values.size(), 1u);
              EXPECT_EQ (r.values.at ("AB"), 1.0f);
          } },
    };

    BankScratch scratch;
    auto file = scratch.file ("Case.Z517Preset");
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, binaryXml (header + c.body));
        PresetRecord r = sentinel();
        ASSERT_TRUE (readPresetRecord (file, r));
        c.check (r);
    }
}

TEST (StoragePresetFile, HostileFilesAreRefusedWithoutChangingAnything)
{
    BankScratch scratch;
    auto valid = binaryXml (sampleText ("1", "2", "1"));
    // The frame still states the full text length, while half of the bytes are gone.
    auto truncated = juce::MemoryBlock (valid.getData(), valid.getSize() / 2);

    juce::MemoryBlock wrongMagic (valid);
    // Byte 2 lies in the "VC2!" mark, which becomes "VC3!".
    static_cast<char*> (wrongMagic.getData())[2] = '3';
    juce::MemoryBlock negativeLength (valid);
    // Byte 7 is the top byte of the little-endian length, so 0xff sets the sign bit and the length
    // is negative when read as a signed int.
    static_cast<unsigned char*> (negativeLength.getData())[7] = 0xff;

    // Every "/>" sits inside a quoted value: depth grows by one per element.
    juce::MemoryOutputStream bombText;
    bombText << header << "<Z517>";
    // A scan that took a quoted "/>" for the end of an element would see no nesting at all, while
    // a parser would meet 90000 open elements inside the root, none of them closed.
    for (int i = 0; i < 90000; ++i)
        bombText << "<a x=\"/>\">";
    auto bomb = bombText.toString();
    juce::String entityBomb =
        header + "<!DOCTYPE Z517 [<!ENTITY a \"<PARAM id='x' value='1'/>\">]><Z517>&a;</Z517>";
    juce::String manyAttributes = header + "<Z517><PARAM";
    // The numbering keeps the attribute names distinct, so it is their count that is wrong and not
    // a repeated name.
    for (int i = 0; i < 300; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/></Z517>";

    juce::MemoryBlock badUtf8 (binaryXml (header + "<Z517><PARAM id=\"aXb\" value=\"1\"/></Z517>"));
    // 8 bytes of frame, then the header, then offset 17 in the body: <Z517> fills 0 to 5, <PARAM
    // fills 6 to 11, a space is at 12 and id=" fills 13 to 16. That hits the first letter of the
    // id with 0xff, a byte that cannot occur in UTF-8.
    static_cast<unsigned char*> (badUtf8.getData())[8 + header.length() + 17] = 0xff;

    auto hugeNote = juce::String::repeatedString ("abcdefgh", (1 << 20) / 8);
    auto oversized =
        binaryXml (header + "<Z517><EXTRA id=\"kv_z517_presetnote\" value=\"" + hugeNote + "\"/></Z517>");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Separates the two layers: loadXmlFile asks for well-formed XML in the frame,
        // readPresetRecord also asks for the right root element.
        bool parses = false; // valid XML that is still no preset
    };
    const Case cases[] = {
        { "wrong magic", wrongMagic },
        { "plain XML", bytesOf (sampleText ("1", "2", "1")) },
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "truncated", truncated },
        { "negative length", negativeLength },
        { "65 deep", binaryXml (nested (65)) },
        { "quoted /> bomb", binaryXml (bomb) },
        { "entities from a DTD", binaryXml (entityBomb) },
        { "not UTF-8", badUtf8 },
        { "lower-case root", binaryXml (header + "<z517 fmt=\"1\"/>"), true },
        { "mismatched tags", binaryXml (header + "<Z517><PARAM id=\"a\" value=\"1\"></Z517>") },
        { "non-ASCII entity name",
          binaryXml (header + juce::String (juce::CharPointer_UTF8 (
                                  "<Z517><PARAM id=\"a\" value=\"&\xc3\xa9;\"/></Z517>"))) },
        { "unknown entity", binaryXml (header + "<Z517><PARAM id=\"a\" value=\"&nbsp;\"/></Z517>") },
        { "unquoted attribute", binaryXml (header + "<Z517><PARAM id=a value=\"1\"/></Z517>") },
        { "too many attributes", binaryXml (manyAttributes) },
        { "no root", binaryXml (header + "just text") },
        { "oversized", oversized },
    };

    auto file = scratch.file ("Hostile.Z517Preset");
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (file, c.bytes);
        EXPECT_EQ (loadXmlFile (file) != nullptr, c.parses);
        PresetRecord r = sentinel();
        EXPECT_FALSE (readPresetRecord (file, r));
        expectSentinel (r);
        // The two functions that rewrite an existing file must refuse the same input as the
        // reader, or they would replace a file they could not read.
        EXPECT_FALSE (writePresetMetadata (file, sampleRecord()));
        EXPECT_FALSE (writePresetNoteAndTags (file, "note", { "tag" }));
        EXPECT_TRUE (testsupport::sameBytes (readBytes (file), c.bytes)); // the empty file's case too
    }
    // Confirms that the oversized sample really exceeds the cap, so that row tests the size limit.
    EXPECT_GT (oversized.getSize(), maxPresetFileBytes);
    // The refused rewrites must not leave temporary files behind either.
    EXPECT_TRUE (temporaryNames (scratch.folder).isEmpty());
}

TEST (StoragePresetFile, ThingsThatAreNotFilesAreRefused)
{
    BankScratch scratch;
    auto fifo = scratch.file ("Pipe.Z517Preset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    auto folder = scratch.file ("Folder.Z517Preset");
    folder.createDirectory();
    auto device = scratch.file ("Zero.Z517Preset");
    // A link to a device that never reaches an end: reading it until the end of the file would not
    // return.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));

    for (auto& item : { fifo, folder, device, scratch.file ("Missing.Z517Preset"), juce::File() })
    {
        SCOPED_TRACE (item.getFullPathName());
        // A FIFO without a writer would block a plain reader for ever.
        EXPECT_EQ (loadXmlFile (item), nullptr);
        PresetRecord r = sentinel();
        EXPECT_FALSE (readPresetRecord (item, r));
        expectSentinel (r);
        EXPECT_FALSE (writePresetMetadata (item, sampleRecord()));
    }
}

TEST (StoragePresetFile, NestingDepth)
{
    // 64 levels are the most the parser accepts. The depth scan still reports the true number
    // beyond that, 200 for the last case, and leaves the refusal to the parser.
    for (int depth : { 1, 2, 63, 64, 65, 200 })
    {
        SCOPED_TRACE (depth);
        auto bytes = binaryXml (nested (depth));
        EXPECT_EQ (xmlNestingDepth (bytes.getData(), bytes.getSize()), depth);
        EXPECT_EQ (parseBinaryXml (bytes.getData(), bytes.getSize()) != nullptr, depth <= 64);
    }

    struct Case
    {
        const char* text;
        int depth;
    };
    // Quoted text, comments, CDATA sections and processing instructions add no depth, and siblings
    // do not add up: "<a/><b/><c></c>" stays at 1. A DOCTYPE reports the largest int, so it
    // exceeds whatever limit the result is held against.
    const Case cases[] = {
        { "<a x=\"/>\"><b y='/>'/></a>", 2 },
        { "<a><!-- <b><c><d> --><![CDATA[<e><f>]]><?pi <g>?></a>", 1 },
        { "<a/><b/><c></c>", 1 },
        { "<?xml version=\"1.0\"?><a><b><c/></b></a>", 3 },
        { "<!DOCTYPE a><a/>", std::numeric_limits<int>::max() },
        { "", 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto plain = bytesOf (c.text);
        EXPECT_EQ (xmlNestingDepth (plain.getData(), plain.getSize()), c.depth);
        auto framed = binaryXml (c.text);
        // The scan takes both forms, bare XML text and the same text inside the binary frame, and
        // must give the same depth for both.
        EXPECT_EQ (xmlNestingDepth (framed.getData(), framed.getSize()), c.depth);
    }

    BankScratch scratch;
    auto file = scratch.file ("Deep.Z517Preset");
    writeBytes (file, binaryXml (nested (64)));
    PresetRecord r;
    EXPECT_TRUE (readPresetRecord (file, r));
}

TEST (StoragePresetFile, LargestAcceptedFileIsTheCap)
{
    BankScratch scratch;
    auto prefix = header + "<Z517><EXTRA id=\"kv_z517_presetnote\" value=\"";
    auto suffix = juce::String ("\"/></Z517>");
    // What is left of the cap after the 9 bytes of frame and the XML around the note. The filler
    // is ASCII, so one character is one byte and the file comes out at exactly the cap, which is
    // still accepted.
    auto fill =
        (int)maxPresetFileBytes - 9 - (int)prefix.getNumBytesAsUTF8() - (int)suffix.getNumBytesAsUTF8();
    auto bytes = binaryXml (prefix + juce::String::repeatedString ("n", fill) + suffix);
    ASSERT_EQ (bytes.getSize(), maxPresetFileBytes);
    auto file = scratch.file ("Big.Z517Preset");
    writeBytes (file, bytes);
    auto r = readBack (file);
    EXPECT_EQ (r.note.length(), fill);
}

TEST (StoragePresetFile, MixedContentSurvivesAMetadataRewrite)
{
    BankScratch scratch;
    auto file = scratch.file ("Mixed.Z517Preset");
    // The note's EXTRA holds child elements and text of its own, and loose text stands before it.
    // The rewrite has to get past both kinds of node and still keep the PARAM.
    writeBytes (
        file, binaryXml (
                  header +
                  "<Z517 fmt=\"1\">text<EXTRA id=\"kv_z517_presetnote\" value=\"n\"><x>in</x>tail<y/></EXTRA>"
                  "<PARAM id=\"a\" value=\"1\"/></Z517>"));
    auto record = readBack (file);
    EXPECT_EQ (record.note, "n");
    record.name = "Renamed";
    ASSERT_TRUE (writePresetMetadata (file, record));
    auto back = readBack (file);
    EXPECT_EQ (back.values.at ("a"), 1.0f);
    EXPECT_EQ (back.note, "n");
}

TEST (StoragePresetFile, ValueFormatting)
{
    struct Case
    {
        double x;
        int decimals;
    };
    // The fewest decimals that show the number, or -1 when it needs too many. Widened to double,
    // 0.1f is slightly more than 0.1 and must still count as one decimal, so the comparison needs
    // a tolerance; for the same reason 1e-13 counts as zero.
    const Case needed[] = { { 0.0, 0 },           { 1e-13, 0 }, { 1.0, 0 },  { -12.0, 0 },
                            { 0.1f, 1 },          { 0.01f, 2 }, { 0.25, 2 }, { 0.001, 3 },
                            { 0.0123456789, -1 }, { 1e-7, -1 }, { 12.5, 1 } };
    for (auto& c : needed)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (decimalsNeeded (c.x), c.decimals);
    }

    EXPECT_EQ (formatFixed (-3.5, 1), "-3.5");
    EXPECT_EQ (formatFixed (-0.04, 1), "0.0"); // no negative zero
    EXPECT_EQ (formatFixed (-0.4, 0), "0");
    EXPECT_EQ (formatFixed (2.0, 0), "2");
    EXPECT_EQ (formatFixed (1234567.0, 0), "1234567");
    // 0.125 is exact in binary and so a true tie. It rounds away from zero; rounding to even would
    // give 0.12.
    EXPECT_EQ (formatFixed (0.125, 2), "0.13");
    EXPECT_EQ (formatTrimmed (2.25), "2.25");
    EXPECT_EQ (formatTrimmed (3.0), "3");
    // Rounded to six decimals this is zero, and it must lose its minus sign along with the
    // trailing zeros.
    EXPECT_EQ (formatTrimmed (-0.0000001), "0");
    EXPECT_EQ (formatTrimmed (1.0 / 3.0), "0.333333");
    EXPECT_EQ (formatTrimmed (100.0), "100");

    RangesProcessor processor;
    // The results are dereferenced unchecked, so RangesProcessor has to keep these four ids.
    auto& gain = *findRangedParameter (processor, "gain");
    auto& sw = *findRangedParameter (processor, "switch");
    auto& free = *findRangedParameter (processor, "free");
    auto& third = *findRangedParameter (processor, "third");
    EXPECT_EQ (formatParameterValue (-3.5f, gain), "-3.5");
    // The value is snapped to the parameter's range before it is formatted: -3.54 goes to the
    // nearest step, and 40 in the next line is held at the upper end, 12.
    EXPECT_EQ (formatParameterValue (-3.54f, gain), "-3.5");
    EXPECT_EQ (formatParameterValue (40.0f, gain), "12.0");
    EXPECT_EQ (formatParameterValue (0.0f, gain), "0.0");
    EXPECT_EQ (formatParameterValue (3.0f, sw), "1"); // the range's snap clamps
    EXPECT_EQ (formatParameterValue (0.0f, sw), "0");
    EXPECT_EQ (formatParameterValue (2.25f, free), "2.25");
    // 0.3 snaps to one third, which no short decimal can show, so the text runs to six decimals.
    EXPECT_EQ (formatParameterValue (0.3f, third), "0.333333");
    // The lookup respects letter case and gives nullptr when nothing matches.
    EXPECT_EQ (findRangedParameter (processor, "Gain"), nullptr);
    EXPECT_EQ (findRangedParameter (processor, "missing"), nullptr);
    EXPECT_EQ (mapLegacyParameterId ("kv_z517_lsgain_sldr"), "kv_z517_lsgain_sldr");
}

TEST (StoragePresetFile, NonFiniteValuesAreNotWritten)
{
    BankScratch scratch;
    PresetRecord record;
    // An infinity or NaN is left out of the file while the rest of the record is still written, so
    // one bad value does not cost the preset.
    record.values = { { "a", 1.0f },
                      { "n", std::numeric_limits<float>::quiet_NaN() },
                      { "i", std::numeric_limits<float>::infinity() } };
    auto file = scratch.file ("Finite.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, record, nullptr));
    auto back = readBack (file);
    ASSERT_EQ (back.values.size(), 1u);
    EXPECT_EQ (back.values.at ("a"), 1.0f);
}

TEST (StoragePresetFile, ExtraValueKeys)
{
    juce::StringArray order;
    // The star marks the keys flagged as window size, so a single string checks both the order and
    // the flag.
    for (auto& key : extraValueKeys())
        order.add (key.id + (key.windowSize ? "*" : ""));
    EXPECT_EQ (
        order.joinIntoString ("|"),
        "kv_z517_wwidth*|kv_z517_wheight*|kv_z612_plotter_btn|kv_z517_iometermode_btn|kv_z517_version");
    ASSERT_NE (findExtraValueKey ("kv_z517_version"), nullptr);
    EXPECT_EQ (findExtraValueKey ("KV_Z517_VERSION"), nullptr);
    EXPECT_TRUE (isWindowStateKey ("kv_z517_wheight"));
    EXPECT_TRUE (isWindowStateKey ("kv_z612_plotter_btn"));
    // The width is flagged as a window size and is still not window state. The two groups overlap
    // in the height alone, so one test cannot stand in for the other.
    EXPECT_FALSE (isWindowStateKey ("kv_z517_wwidth"));
    EXPECT_FALSE (isWindowStateKey ("kv_z517_iometermode_btn"));
}

TEST (StoragePresetFile, RoleDecorations)
{
    const juce::String dash = ids::roleSeparator;
    EXPECT_EQ (roleName (1), "MID");
    EXPECT_EQ (roleName (2), "SIDE");
    EXPECT_EQ (roleName (3), "L");
    EXPECT_EQ (roleName (4), "R");
    // Numbers outside 1 to 4 fall back to "NONE".
    EXPECT_EQ (roleName (0), "NONE");
    EXPECT_EQ (roleName (9), "NONE");
    EXPECT_EQ (roleSuffixes().joinIntoString ("|"),
               dash + "MID|" + dash + "SIDE|" + dash + "L|" + dash + "R");

    struct NameCase
    {
        juce::String name;
        bool add;
        int role;
        juce::String expected;
    };
    // Role suffixes at the end are all stripped first, then at most one is added: a name ending in
    // MID with blanks after it becomes "Lead" and then gets L. Role 0 adds nothing, an unknown
    // role such as 7 adds NONE, and an empty name stays empty.
    const NameCase names[] = {
        { "Lead" + dash + "MID" + dash + "SIDE", false, 0, "Lead" },
        { "Lead" + dash + "MID  ", true, 3, "Lead" + dash + "L" },
        { "  Lead  ", true, 0, "Lead" },
        { "", true, 1, "" },
        { "Lead" + dash + "mid", false, 0, "Lead" + dash + "mid" }, // case counts
        { "Lead", true, 7, "Lead" + dash + "NONE" },
    };
    for (auto& c : names)
        EXPECT_EQ (decorateNameWithRole (c.name, c.add, c.role), c.expected) << c.name;

    struct NoteCase
    {
        juce::String note;
        bool add;
        int role;
        juce::String expected;
    };
    // The same strip-then-add order, at the front of the note: both "Saved in" sentences go before
    // the SIDE sentence is put in. An empty note becomes the sentence alone, without a space after
    // it.
    const NoteCase notes[] = {
        { "Saved in MID mode. Saved in L mode. Warm", true, 2, "Saved in SIDE mode. Warm" },
        { "", true, 1, "Saved in MID mode." },
        { "  Saved in R mode.  Warm  ", false, 0, "Warm" },
        { "Warm", true, 0, "Warm" },
        { "saved in MID mode. Warm", false, 0, "saved in MID mode. Warm" },
        { "Warm", true, 5, "Saved in NONE mode. Warm" },
    };
    for (auto& c : notes)
        EXPECT_EQ (decorateNoteWithRole (c.note, c.add, c.role), c.expected) << c.note;
}

//==============================================================================
namespace
{
struct DefaultFixture : public ::testing::Test
{
    // Deletes recursively because one of the tests puts a folder where the Default file belongs.
    void SetUp() override { getDefaultPresetFile().deleteRecursively(); }
    // One test makes the Default read-only, so the mode is put back before the file is removed.
    void TearDown() override
    {
        ::chmod (getDefaultPresetFile().getFullPathName().toRawUTF8(), 0644);
        getDefaultPresetFile().deleteRecursively();
    }

    // Writes the bytes directly. writePresetRecord treats the Default specially by keeping its
    // window state, which would interfere with setting up a known starting point.
    static void writeDefault (const juce::String& extras)
    {
        writeBytes (
            getDefaultPresetFile(),
            binaryXml (header + "<Z517 fmt=\"1\"><PARAM id=\"gain\" value=\"1\"/>" + extras + "</Z517>"));
    }

    // Returns a marker when there is no such entry, so a missing EXTRA can be told from one with
    // an empty value.
    static juce::String extraValue (const juce::XmlElement& tree, const juce::String& id)
    {
        for (auto* child : tree.getChildWithTagNameIterator ("EXTRA"))
            if (child->getStringAttribute ("id") == id)
                return child->getStringAttribute ("value");
        return "<absent>";
    }
};

// A processor with the plug-in's real 42 parameters.
struct LayoutProcessor : public ProcessorStub
{
    // settings and parameterIds are passed to createParameterLayout while state is being
    // initialised. Members are built in order of declaration, so both must stay above state.
    EngineSettings settings;
    juce::StringArray parameterIds;
    juce::AudioProcessorValueTreeState state{
        *this, nullptr, ids::stateType,
        createParameterLayout (settings,
                               ParameterLimits{ EngineSettings::bandGainMin, EngineSettings::bandGainMax,
                                                EngineSettings::voicingMin, EngineSettings::voicingMax },
                               parameterIds)
    };
};
} // namespace

TEST_F (DefaultFixture, SavingOverTheDefaultKeepsItsWindowState)
{
    writeDefault (
        "<EXTRA id=\"kv_z517_wheight\" value=\"900\"/><EXTRA id=\"kv_z612_plotter_btn\" value=\"2\"/>"
        "<EXTRA id=\"kv_z517_wwidth\" value=\"1200\"/>");
    auto record = sampleRecord();
    // The record brings its own width, height and panel switch, all different from the stored
    // ones. Those three must lose to the file, while the meter mode and the version stamp come
    // from the record.
    record.extras = { { ids::windowWidth, "500" },
                      { ids::windowHeight, "400" },
                      { ids::analyserPanel, "1" },
                      { ids::meterMode, "1" },
                      { ids::versionStamp, "3.1.5" } };
    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), record, nullptr));

    auto tree = loadXmlFile (getDefaultPresetFile());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (extraValue (*tree, ids::windowHeight), "900");
    EXPECT_EQ (extraValue (*tree, ids::analyserPanel), "2");
    EXPECT_EQ (extraValue (*tree, ids::windowWidth), "1200");
    EXPECT_EQ (extraValue (*tree, ids::meterMode), "1");
    EXPECT_EQ (extraValue (*tree, ids::versionStamp), "3.1.5");

    // The kept window state follows the version code, in this order.
    juce::StringArray order;
    // The kept width comes at the end, as it did in the seeded file, and not right after the tags
    // where a width taken from a record is written.
    for (auto* child : tree->getChildWithTagNameIterator ("EXTRA"))
        order.add (child->getStringAttribute ("id"));
    EXPECT_EQ (order.joinIntoString ("|"),
               "kv_z517_presetname|kv_z517_presetnote|kv_z517_presettags|kv_z517_iometermode_btn|"
               "kv_z517_version|kv_z517_versioncode|kv_z517_wheight|kv_z612_plotter_btn|kv_z517_wwidth");
}

TEST_F (DefaultFixture, OutOfRangeHeightIsDroppedAndTheRestKept)
{
    // 3000 is above the largest height accepted, so this entry is not carried over, but that must
    // not cost the panel switch next to it.
    writeDefault (
        "<EXTRA id=\"kv_z517_wheight\" value=\"3000\"/><EXTRA id=\"kv_z612_plotter_btn\" value=\"1\"/>");
    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), sampleRecord(), nullptr));
    auto tree = loadXmlFile (getDefaultPresetFile());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (extraValue (*tree, ids::windowHeight), "<absent>");
    EXPECT_EQ (extraValue (*tree, ids::analyserPanel), "1");
    // sampleRecord() has a width of 800, yet none may appear: a record's own window size is not
    // written to the Default.
    EXPECT_EQ (extraValue (*tree, ids::windowWidth), "<absent>");
}

TEST_F (DefaultFixture, AnotherCaseOfTheDefaultNameIsAnOrdinaryPresetOnLinux)
{
    writeDefault ("<EXTRA id=\"kv_z517_wheight\" value=\"900\"/>");
    auto lower = getBankRoot().getChildFile ("default.Z517Preset");
    auto record = sampleRecord();
    record.extras = { { ids::windowHeight, "400" } };
    ASSERT_TRUE (writePresetRecord (lower, record, nullptr));
    auto tree = loadXmlFile (lower);
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (extraValue (*tree, ids::windowHeight), "400");
    EXPECT_EQ (readDefaultWindowHeight(), 900); // the Default itself is untouched
    // The fixture clears just the Default, so this second file has to be removed here.
    lower.deleteFile();
}

TEST_F (DefaultFixture, WindowStateReaders)
{
    struct Case
    {
        const char* stored;
        int height;
    };
    // The number is rounded first, with ties going to the even side, and then checked against 344
    // to 2067: 343.5 becomes 344 and passes, 2067.5 becomes 2068 and gives 0, 900.5 becomes 900. 0
    // means that no usable height is stored.
    const Case cases[] = { { "343.5", 344 }, { "344", 344 },   { "2067.4", 2067 }, { "2067.5", 0 },
                           { "343.4", 0 },   { "900.5", 900 }, { "901.5", 902 },   { "tall", 0 },
                           { "nan", 0 },     { "1e300", 0 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        writeDefault (juce::String ("<EXTRA id=\"kv_z517_wheight\" value=\"") + c.stored + "\"/>");
        EXPECT_EQ (readDefaultWindowHeight(), c.height);
    }

    // A stored 2 means on and a stored 1 means off, returned as 1 and 0; anything else gives -1
    // for unknown. The whole text has to be a number, so "2x" fails, while blanks around it are
    // allowed.
    const std::pair<const char*, int> switches[] = { { " 2 ", 1 }, { "2.0", 1 },  { "1", 0 },   { "1.0", 0 },
                                                     { "3", -1 },  { "1.5", -1 }, { "on", -1 }, { "", -1 },
                                                     { "2x", -1 }, { "inf", -1 } };
    for (auto& [text, expected] : switches)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (parseStoredSwitch (text), expected);
        writeDefault (juce::String ("<EXTRA id=\"kv_z612_plotter_btn\" value=\"") + text + "\"/>");
        EXPECT_EQ (readDefaultPanelSwitch (0), expected);
    }
    // Index 0 is the one panel with a key. The next index gives an empty key and the unknown state
    // instead of failing.
    EXPECT_EQ (readDefaultPanelSwitch (1), -1);
    EXPECT_EQ (panelSwitchKey (0), "kv_z612_plotter_btn");
    EXPECT_EQ (panelSwitchKey (1), "");

    // A missing Default reads the same as one that holds no usable entries.
    getDefaultPresetFile().deleteFile();
    EXPECT_EQ (readDefaultWindowHeight(), 0);
    EXPECT_EQ (readDefaultPanelSwitch (0), -1);
}

TEST_F (DefaultFixture, StoreWindowStateWithoutADefault)
{
    // With no Default on disk this creates one that holds no parameter values, just the window
    // state and a note saying so.
    ASSERT_TRUE (storeDefaultWindowState (700, { true }));
    auto tree = loadXmlFile (getDefaultPresetFile());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getChildByName ("PARAM"), nullptr);
    EXPECT_EQ (extraValue (*tree, ids::presetNote),
               "Window size only - no startup sound is stored here yet. Save over this preset to set one.");
    EXPECT_EQ (readDefaultWindowHeight(), 700);
    EXPECT_EQ (readDefaultPanelSwitch (0), 1);

    // The second call finds the file made by the first one and must replace the stored values.
    ASSERT_TRUE (storeDefaultWindowState (800, { false }));
    EXPECT_EQ (readDefaultWindowHeight(), 800);
    EXPECT_EQ (readDefaultPanelSwitch (0), 0);
}

TEST_F (DefaultFixture, WhyTheDefaultCannotBeWritten)
{
    auto file = getDefaultPresetFile();
    // The general answer, given when neither of the two specific causes applies. Here the file
    // does not exist yet.
    EXPECT_EQ (whyDefaultNotWritable (file), "Cannot write the Default to the bank.");
    file.createDirectory();
    EXPECT_EQ (whyDefaultNotWritable (file), "The Default is a folder. Remove it.");
    // A folder in the place of the Default must make both writers fail, and must still be there
    // afterwards.
    EXPECT_FALSE (storeDefaultWindowState (700, { true }));
    EXPECT_FALSE (writePresetRecord (file, sampleRecord(), nullptr));
    EXPECT_TRUE (file.isDirectory());
    file.deleteRecursively();
    writeDefault ({});
    ::chmod (file.getFullPathName().toRawUTF8(), 0444);
    EXPECT_EQ (whyDefaultNotWritable (file), "The Default is locked. Unlock it.");
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    EXPECT_EQ (whyDefaultNotWritable (file), "Cannot write the Default to the bank.");
}

TEST_F (DefaultFixture, TheDefaultOfTheRealParametersRoundTrips)
{
    LayoutProcessor processor;
    PresetRecord record;
    record.name = "Default";
    record.note =
        "Loaded on every new instance of Z517 Daviro. Save over it to make your own starting point.";
    // getValue() gives the normalised position from 0 to 1, while a record holds values in the
    // parameter's own units, hence the conversion.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            record.values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    // The map is keyed by id, so 42 entries also show that no two parameters share one.
    ASSERT_EQ (record.values.size(), 42u);

    ASSERT_TRUE (writePresetRecord (getDefaultPresetFile(), record, &processor));
    auto back = readBack (getDefaultPresetFile());
    EXPECT_EQ (back.name, "Default");
    EXPECT_EQ (back.note, record.note);
    ASSERT_EQ (back.values.size(), 42u);
    for (auto& [id, value] : record.values)
    {
        SCOPED_TRACE (id);
        auto& range = findRangedParameter (processor, id)->getNormalisableRange();
        // Compared with the snapped value, because writing with a processor snaps. The tolerance
        // grows with the size of the value but not below 1e-4: for 200 it is 0.02, for 0.5 it
        // stays 0.0001.
        EXPECT_NEAR (back.values.at (id), range.snapToLegalValue (value),
                     1e-4f * std::max (1.0f, std::abs (value)));
    }
}

TEST (StoragePresetFile, CharacterReferencesJuceAcceptsAreRead)
{
    BankScratch scratch;
    // fromUTF8 turns CESU-8 text (a pasted surrogate) into a lone surrogate, and JUCE's writer escapes
    // it: the preset saved from such a note must load again, with the note as it was.
    PresetRecord record;
    record.note = juce::String::fromUTF8 ("x\xed\xa0\x80y");
    // One character each for x, the lone surrogate and y. The rest of the test means nothing if
    // fromUTF8 stops producing that surrogate.
    ASSERT_EQ (record.note.length(), 3);
    auto file = scratch.file ("Surrogate.Z517Preset");
    ASSERT_TRUE (writePresetRecord (file, record, nullptr));
    auto bytes = readBytes (file);
    // 55296 is 0xd800, the surrogate written as a decimal character reference.
    ASSERT_TRUE (juce::String::fromUTF8 ((const char*)bytes.getData() + 8, (int)bytes.getSize() - 9)
                     .contains ("x&#55296;y"));
    auto back = readBack (file);
    EXPECT_EQ (back.note, record.note);

    writeBytes (
        file,
        binaryXml (
            header +
            "<Z517><EXTRA id=\"kv_z517_presetnote\" value=\"a&#xDFFF;b&#x110000;c&#1114111;\"/></Z517>"));
    // Makes sure that JUCE itself loads this text, which is the reason our reader has to take it
    // as well.
    ASSERT_NE (
        juce::AudioProcessor::getXmlFromBinary (readBytes (file).getData(), (int)readBytes (file).getSize()),
        nullptr);
    back = readBack (file);
    // Three letters and three references, so the references sit at 1, 3 and 5. The one beyond the
    // Unicode limit of 0x10ffff becomes the replacement character 0xfffd, while the limit itself,
    // 1114111 in decimal, is kept.
    EXPECT_EQ (back.note.length(), 6);
    EXPECT_EQ ((int)back.note[1], 0xdfff);
    EXPECT_EQ ((int)back.note[3], 0xfffd);
    EXPECT_EQ ((int)back.note[5], 0x10ffff);
}

TEST (StoragePresetFile, ReaderAgreesWithJuceOnWhatJuceWrites)
{
    // Random trees of elements and attributes, written by JUCE: the guarded parser must build the
    // tree JUCE's own reader builds, and writing that tree again must give the same bytes.
    juce::Random random (517);
    // Gives 0 to 11 characters. The generator has a fixed seed, so a failing round comes up again
    // on the next run.
    auto randomText = [&random]
    {
        // Characters the writer has to escape or that are easily lost: quotes, markup, white
        // space, control characters, lone surrogates and the highest code point.
        static const juce::juce_wchar specials[] = {
            '"', '\'', '&',  '<',  '>',    '/',    '=',    ' ',    '\t',    '\n',    '\r',
            1,   0x1f, 0x7f, 0xe9, 0x2014, 0xfeff, 0xd800, 0xdfff, 0x1f3b9, 0x10ffff
        };
        juce::String text;
        for (int i = random.nextInt (12); --i >= 0;)
        {
            auto pick = random.nextInt (3);
            // A third each from the specials, printable ASCII (0x20 to 0x7e) and the range 1 to
            // 0x2fff. Zero is left out because it would end the string.
            auto c = pick == 0   ? specials[random.nextInt ((int)std::size (specials))]
                     : pick == 1 ? (juce::juce_wchar) (0x20 + random.nextInt (0x5f))
                                 : (juce::juce_wchar) (1 + random.nextInt (0x2fff));
            text += juce::String::charToString (c);
        }
        return text;
    };
    const char* tags[] = { "Z517", "PARAM", "EXTRA", "extra", "n", "a.b", "_x-1" };

    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        juce::XmlElement root ("Z517");
        // These pointers do not own anything: the children belong to root, which lives until the
        // end of the round.
        std::vector<juce::XmlElement*> elements{ &root };
        for (int i = random.nextInt (40); --i >= 0;)
        {
            // The parent can be any element made so far, which mixes wide and deep trees. At most
            // 39 children are added, so a tree has no more than 40 levels and stays under the
            // parser's limit of 64.
            auto* parent = elements[(size_t)random.nextInt ((int)elements.size())];
            auto* child = parent->createNewChildElement (tags[random.nextInt ((int)std::size (tags))]);
            for (int k = random.nextInt (4); --k >= 0;)
                child->setAttribute ("a" + juce::String (k), randomText());
            elements.push_back (child);
        }
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (root, bytes);

        auto theirs = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)bytes.getSize());
        auto ours = parseBinaryXml (bytes.getData(), bytes.getSize());
        ASSERT_NE (theirs, nullptr);
        ASSERT_NE (ours, nullptr);
        // Passing false makes the order of the attributes count as well.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
        juce::MemoryBlock again;
        juce::AudioProcessor::copyXmlToBinary (*ours, again);
        // Writing our tree again must give back the original bytes, which also shows that both
        // trees are escaped alike.
        EXPECT_EQ (again, bytes);
    }
}
