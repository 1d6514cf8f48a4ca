// Whatever a restore accepts, the next save writes a chunk that a fresh instance accepts with the same
// values: hostile names, values and sizes must not make a session unrestorable at the next load.

#include "PresetTestsProcessor.h"

#include "presets/PresetFile.h"
#include "processor/StateChunk.h"
#include "support/BinaryXml.h"

#include <gtest/gtest.h>

#include <climits>

using presettests::Processor;

namespace
{
// For chunks whose header and closing zero are spelled out in the hex; chunkOf builds them from
// text instead.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

// A chunk of the given XML text.
juce::MemoryBlock chunkOf (const std::string& text)
{
    return testsupport::binaryXml (text);
}

// Counts characters, not bytes: 10000 of them are 30000 bytes here and 80000 once written as
// escapes.
std::string cjk (int characters)
{
    std::string out;
    for (int i = 0; i < characters; ++i)
        out += "\xe6\xbc\xa2"; // U+6F22, three bytes as UTF-8, eight as "&#28450;"
    return out;
}

const std::string mixParam = "<PARAM id=\"kv_z517_mix_sldr\" value=\"40\"/>";

struct InvariantCase
{
    const char* what;
    juce::MemoryBlock chunk;
};

// The order matters: a later test takes the case at index 6 and checks its name, so a case
// inserted before it moves that index. The list mixes chunks to accept with chunks to refuse, and
// the tests sort them out.
std::vector<InvariantCase> invariantCases()
{
    std::vector<InvariantCase> cases;
    // An overlong "2" (C0 B2) in an element name: JUCE writes the name back a byte short.
    cases.push_back (
        { "overlong sequence in a name",
          fromHex ("564332213c0000003c5a3531373e3c504152414d2069643d226b765f7a3531375f6d69785f736c"
                   "6472222076616c75653d223430222f3e3c58c0b22f3e3c2f5a3531373e00") });
    // C0 AF spends two bytes on 2F, a slash that fits into one.
    cases.push_back ({ "overlong sequence in a value",
                       chunkOf ("<Z517 kv_z517_loadedname=\"a\xc0\xafz\">" + mixParam + "</Z517>") });
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    cases.push_back ({ "surrogate encoded as UTF-8 in a name",
                       chunkOf ("<Z517>" + mixParam + "<X\xed\xa0\x80/></Z517>") });
    // F4 90 80 80 would decode to U+110000, one past the last code point.
    cases.push_back ({ "four-byte sequence past U+10FFFF",
                       chunkOf ("<Z517 a=\"\xf4\x90\x80\x80\">" + mixParam + "</Z517>") });
    // The well-formed counterpart of the four above: also beyond ASCII, but with each character in
    // its shortest form.
    cases.push_back ({ "plain shortest-form name and text",
                       chunkOf ("<Z517 kv_z517_loadedname=\"K\xc3\xa4se\">" + mixParam +
                                "<N\xc3\xa4me a=\"\xe6\xbc\xa2\"/></Z517>") });

    // Unknown content that fills the restore limit: its escapes grow on the way back.
    {
        std::string text = "<Z517>" + mixParam + "<Unknown t=\"";
        const std::string tail = "\"/></Z517>";
        // A chunk is 8 header bytes, the text and a closing zero, so this room fills it to
        // maxChunkBytes exactly.
        const auto room = (size_t)statechunk::maxChunkBytes - 8 - 1 - text.size() - tail.size();
        text += std::string (room, '>'); // one byte each, "&gt;" when written
        cases.push_back ({ "unknown content with characters that JUCE escapes", chunkOf (text + tail) });
    }
    {
        std::string text = "<Z517>" + mixParam + "<Unknown t=\"";
        const std::string tail = "\"/></Z517>";
        const auto room = (size_t)statechunk::maxChunkBytes - 8 - 1 - text.size() - tail.size();
        // The x's fill what whole characters leave over: for a room of 100, 33 characters take 99
        // bytes and one x the last.
        text += cjk ((int)(room / 3)) + std::string (room % 3, 'x');
        cases.push_back ({ "unknown content of CJK text", chunkOf (text + tail) });
    }
    {
        // Known places holding long text: the loaded name and a session extra.
        std::string text = "<Z517 kv_z517_loadedname=\"" + cjk (10000) + "\">" + mixParam +
                           "<EXTRA id=\"kv_z517_wwidth\" value=\"" + cjk (10000) + "\"/></Z517>";
        cases.push_back ({ "long CJK text in the loaded name and an extra", chunkOf (text) });
    }
    cases.push_back (
        { "a parameter twice, the last one counting",
          chunkOf ("<Z517><PARAM id=\"kv_z517_mix_sldr\" value=\"10\"/>" + mixParam + "</Z517>") });
    {
        // Many copies of a known child.
        std::string text = "<Z517>";
        // One copy is 41 bytes, so the loop stops after 1586 copies, at 65032 bytes.
        while (text.size() < 65000)
            text += mixParam;
        cases.push_back ({ "a parameter repeated to the limit", chunkOf (text + "</Z517>") });
    }
    return cases;
}
} // namespace

TEST (StateChunkInvariant, AnAcceptedChunkSavesAChunkThatRestoresTheSameValues)
{
    for (auto& c : invariantCases())
    {
        SCOPED_TRACE (c.what);
        // A chunk over the limit could be refused for its size alone, and the case would test
        // nothing.
        ASSERT_LE (c.chunk.getSize(), (size_t)statechunk::maxChunkBytes);
        Processor first (false);
        if (!first.restore (c.chunk))
            continue; // refused: nothing changed, nothing to save differently
        const auto saved = first.state();
        // The cases that fill the limit aim at this line: written back whole, with escapes, they
        // would overrun it.
        EXPECT_LE (saved.getSize(), (size_t)statechunk::maxChunkBytes);

        Processor second (false);
        ASSERT_TRUE (second.restore (saved)) << "a saved session must restore";
        EXPECT_EQ (second.values(), first.values());
        EXPECT_EQ (second.session.getLoadedPresetName(), first.session.getLoadedPresetName());
        // And the chunk is stable from there on.
        EXPECT_EQ (second.state(), saved);
    }
}

TEST (StateChunkInvariant, NonShortestFormsAreRefusedAndChangeNothing)
{
    for (auto& c : invariantCases())
    {
        const auto* bytes = static_cast<const char*> (c.chunk.getData());
        // Leaves out the 8 header bytes and the closing zero. Well-formed cases are passed over,
        // since only refusals are checked here.
        if (isShortestFormUtf8 (bytes + 8, c.chunk.getSize() - 9))
            continue;
        SCOPED_TRACE (c.what);
        Processor p (false);
        const auto before = p.values();
        EXPECT_FALSE (p.restore (c.chunk));
        EXPECT_EQ (p.values(), before);
    }
}

TEST (StateChunkInvariant, UnknownContentIsKeptWhileItFitsAndDroppedWhenItWouldNot)
{
    Processor small (false);
    ASSERT_TRUE (small.restore (chunkOf ("<Z517>" + mixParam + "<Later v=\"1\"><Deeper/></Later></Z517>")));
    // Both state() results live until the end of this statement, so the data pointer stays valid
    // for the parse.
    auto kept =
        juce::AudioProcessor::getXmlFromBinary (small.state().getData(), (int)small.state().getSize());
    ASSERT_NE (kept, nullptr);
    EXPECT_NE (kept->getChildByName ("Later"), nullptr);

    auto cases = invariantCases();
    const auto& large = cases[6]; // unknown CJK text
    ASSERT_STREQ (large.what, "unknown content of CJK text");
    Processor p (false);
    ASSERT_TRUE (p.restore (large.chunk));
    const auto saved = p.state();
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    // At 8 bytes for every 3 the text would need about 2.7 times the limit, so the save drops the
    // element but keeps the mix and the baseline.
    EXPECT_EQ (xml->getChildByName ("Unknown"), nullptr);
    EXPECT_EQ (p.get (ids::mix), 40.0f);
    EXPECT_NE (xml->getChildByName (ids::presetBaselineElement), nullptr);
}

TEST (StateChunkInvariant, ValuesAreFilteredAndClampedBeforeTheyReachTheParameters)
{
    // Used only for the range and default of the mix, so the expected values follow the
    // parameter's own definition.
    Processor reference (false);
    auto* mix = reference.parameterTree.getParameter (ids::mix);
    const auto range = mix->getNormalisableRange();
    const auto defaultMix = mix->convertFrom0to1 (mix->getDefaultValue());

    struct Case
    {
        const char* what;
        std::string param; // the attributes of a PARAM of the mix
        float expected;
    };
    // Finite numbers outside the range go to its nearer end, while a value that cannot be used
    // gives the default. The overlong number does so although it would round to 40; text after a
    // leading number is ignored.
    const Case cases[] = {
        { "far above the range", "value=\"1000\"", range.end },
        { "below the range", "value=\"-1e30\"", range.start },
        { "a long exponent", "value=\"1e9999999999\"", defaultMix },
        { "a long negative exponent", "value=\"1e-9999999999\"", range.start },
        { "an overlong number", "value=\"40.000000000000000000000000000000000000001\"", defaultMix },
        { "not a number", "value=\"nan\"", defaultMix },
        { "binary in place of the value", "base64:value=\"AAAAAAAA\"", defaultMix },
        { "binary beside a good value", "value=\"40\" base64:value=\"AAAAAAAA\"", 40.0f },
        { "a leading number", "value=\"40 dB\"", 40.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Processor p (false);
        // A restore that merely skipped a bad value would leave 25 here instead of the default.
        p.set (ids::mix, 25.0f);
        // A bad value does not refuse the whole chunk; the restore still succeeds.
        ASSERT_TRUE (p.restore (chunkOf ("<Z517><PARAM id=\"kv_z517_mix_sldr\" " + c.param + "/></Z517>")));
        EXPECT_EQ (p.get (ids::mix), c.expected);

        Processor again (false);
        ASSERT_TRUE (again.restore (p.state()));
        EXPECT_EQ (again.values(), p.values());
    }
}

TEST (StateChunkInvariant, BadBytesInsideAnEntityAreRefusedBeforeAnyMeasuring)
{
    // "&" + a byte that is not UTF-8 + ";" inside an attribute: as a chunk and as a preset file.
    const auto chunk = fromHex ("564332210f0000003c5a35313720613d2226ff3b222f3e00");
    // INT_MAX is above any smaller depth limit, so the chunk fails on depth alone; the parser
    // refuses it by itself as well.
    EXPECT_EQ (xmlNestingDepth (chunk.getData(), chunk.getSize()), INT_MAX);
    EXPECT_EQ (parseBinaryXml (chunk.getData(), chunk.getSize()), nullptr);
    Processor p (false);
    const auto before = p.values();
    EXPECT_FALSE (p.restore (chunk));
    EXPECT_EQ (p.values(), before);
}
