/*
 * Saves a Processor to the chunk a host stores, checks or alters the bytes, restores them into a
 * second Processor and compares the two. Altered chunks are usually built by reading a real save
 * with xmlOf, editing the element tree and framing it again, so that the rest stays as the writer
 * made it. A restore on the test thread counts as one on the message thread and fills the compare
 * slots at once; one on a std::thread leaves a pending request that runs when slotSeeder is
 * flushed. Bank files are real files on disk, so the tests that create them also remove them.
 */
#include "PresetTestsProcessor.h"

#include "platform/FileServices.h"
#include "processor/StateChunk.h"
#include "support/BinaryXml.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <random>
#include <set>
#include <thread>

using presettests::HostRecorder;
using presettests::Processor;

namespace
{
// Binary-XML framing around raw text bytes, as copyXmlToBinary frames it.
juce::MemoryBlock frame (const std::string& text)
{
    return testsupport::binaryXml (text);
}

// Frames an element tree that a test has edited, with the same JUCE call a plug-in would use for
// its own state.
juce::MemoryBlock frame (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Gives null when the frame or the XML inside it cannot be read. The caller owns the tree, and
// pointers to its children last no longer than it does.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int)chunk.getSize());
}

// The first match wins and stays owned by root. Null means that no parameter element carries the
// id, so callers that edit the result rely on the element being there.
juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// A bank file with a known time.
juce::File bankFile (const juce::String& key, uint64_t timeMs = 1650000000456ull)
{
    auto file = fileForBankKey (key);
    // The folder has to exist before the file can be written into it.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("preset");
    // Comes after the write, because writing the text would give the file a new modification time.
    platform::setModificationTimeMs (file, timeMs);
    return file;
}

// Parameters that count as modified against the baseline.
std::set<juce::String> modifiedIds (Processor& p)
{
    std::set<juce::String> out;
    // Works from the live values and looks each one up in a copy of the baseline. An id the
    // baseline lacks counts as modified, and the floats are compared exactly, so rounding on the
    // way through a chunk would show up here. Bypass and the info dump are left out: switching
    // bypass does not make a preset modified.
    const auto baseline = p.session.copyPresetBaseline();
    for (const auto& [id, value] : p.values())
        if (id != ids::bypass && id != ids::infoDump)
            if (auto b = baseline.find (id); b == baseline.end() || b->second != value)
                out.insert (id);
    return out;
}

// A decimal point that is a comma, as some host locales have it.
struct CommaDecimal : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

// ... and with digits grouped in threes by dots.
struct GroupedCommaDecimal : CommaDecimal
{
    char do_thousands_sep() const override { return '.'; }
    // The string is a single char of value 3. The last group size repeats, so 12345.5 would print
    // as 12.345,5 and 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

//======================================================================================================
TEST (StateChunk, ByteLayoutAttributesInOrderAndTheBaselineLast)
{
    Processor p (false);
    // A property the session code does not know. It has to survive the save and, being set first,
    // stay ahead of the session attributes.
    p.parameterTree.state.setProperty ("custom", 7, nullptr);
    p.application.setStoredExtra (2, ids::meterMode, ids::extraElement);
    // Slots left in the live tree must not reach the chunk.
    juce::ValueTree slots ("ABSlots");
    p.parameterTree.state.appendChild (slots, nullptr);
    // A leftover child with the baseline's own tag. The count of one further down shows that the
    // writer does not add a second one beside it.
    p.parameterTree.state.appendChild (juce::ValueTree ("PresetBaseline"), nullptr);

    const auto chunk = p.state();
    const auto* bytes = static_cast<const uint8_t*> (chunk.getData());
    // Eight header bytes, at least one byte of text and the closing zero; with less than that the
    // reads below would run past the block.
    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (std::vector<uint8_t> (bytes, bytes + 4), (std::vector<uint8_t>{ 0x56, 0x43, 0x32, 0x21 }));
    // Bytes 4 to 7 hold the text length, lowest byte first and without the closing zero. The total
    // is therefore n + 9: four bytes of magic, four of length and one zero.
    const auto n = (uint32_t)bytes[4] | ((uint32_t)bytes[5] << 8) | ((uint32_t)bytes[6] << 16) |
                   ((uint32_t)bytes[7] << 24);
    EXPECT_EQ ((size_t)n + 9, chunk.getSize());
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    const std::string text (reinterpret_cast<const char*> (bytes + 8), n);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for the prefix.
    EXPECT_EQ (text.rfind ("<?xml", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    auto xml = xmlOf (chunk);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Z517");
    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));
    // Compared as an ordered list, so a change in the order of the attributes fails just as a
    // missing one does.
    EXPECT_EQ (attributes,
               juce::StringArray ({ "custom", "kv_z517_loadedname", "kv_z517_loadedpath",
                                    "kv_z517_loadedmtime", "kv_z517_sessionfmt", "kv_z517_versioncode" }));
    EXPECT_EQ (xml->getStringAttribute ("kv_z517_loadedmtime"), "0");
    EXPECT_EQ (xml->getStringAttribute ("kv_z517_sessionfmt"), "1");
    EXPECT_EQ (xml->getStringAttribute ("kv_z517_versioncode"), "196869");

    // Counting every child, rather than looking one up by tag, also catches duplicates.
    int params = 0, extras = 0, baselines = 0;
    for (auto* child : xml->getChildIterator())
    {
        params += child->hasTagName ("PARAM") ? 1 : 0;
        extras += child->hasTagName ("EXTRA") ? 1 : 0;
        baselines += child->hasTagName ("PresetBaseline") ? 1 : 0;
        EXPECT_FALSE (child->hasTagName ("ABSlots"));
    }
    EXPECT_EQ (params, numParameters);
    EXPECT_EQ (extras, 1);
    EXPECT_EQ (baselines, 1);
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    EXPECT_TRUE (last->hasTagName ("PresetBaseline"));
    EXPECT_EQ (last->getNumChildElements(), 0); // present even when empty

    // Restored and saved again: the five attributes are replaced in place, never repeated.
    Processor q (false);
    ASSERT_TRUE (q.restore (chunk));
    auto again = xmlOf (q.state());
    // Six is the custom property plus the five session attributes.
    EXPECT_EQ (again->getNumAttributes(), 6);
}

TEST (StateChunk, BaselineIsStoredAsTheDifferenceInAscendingOrder)
{
    Processor p (false);
    PresetRecord preset;
    preset.values[ids::voicing] = 33.3f;
    preset.values[ids::lbGain] = 1.5f;
    // Sets the parameters and the baseline together, so the save that follows has no difference to
    // store.
    p.session.applyPreset (preset, "Lead");

    auto unmodified = xmlOf (p.state());
    EXPECT_EQ (unmodified->getChildByName ("PresetBaseline")->getNumChildElements(), 0);

    // Three parameters move away from the baseline. Bypass is stored too, although it does not
    // count as a modification.
    p.set (ids::voicing, -10.0f);
    p.set (ids::mix, 70.0f);
    p.set (ids::bypass, 1.0f);
    // The stored entries hold the baseline's side of each difference. For voicing that is the
    // value recorded when the preset was applied, not the live -10.
    const auto baseline = p.session.copyPresetBaseline();

    auto xml = xmlOf (p.state());
    auto* stored = xml->getChildByName ("PresetBaseline");
    ASSERT_NE (stored, nullptr);
    // Filled in document order, so the comparison below checks the sorting as well as the
    // contents.
    std::vector<std::pair<juce::String, juce::String>> entries;
    for (auto* v : stored->getChildIterator())
        entries.emplace_back (v->getStringAttribute ("id"), v->getStringAttribute ("v"));

    // Sorted identifiers: bypass < mix < voicing.
    const std::vector<std::pair<juce::String, juce::String>> expected{
        { ids::bypass, formatBaselineValue (baseline.at (ids::bypass)) },
        { ids::mix, formatBaselineValue (baseline.at (ids::mix)) },
        { ids::voicing, formatBaselineValue (baseline.at (ids::voicing)) },
    };
    EXPECT_EQ (entries, expected);
}

TEST (StateChunk, BaselineNumbersUseNineDigitsAndTheClassicLocale)
{
    // The locale object takes ownership of the facet, so nothing deletes it here. The global
    // locale belongs to the whole process, hence the saved copy that is put back at the end.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal()));

    struct Case
    {
        float value;
        const char* text;
    };
    // Nine significant digits are enough to tell any two floats apart. 123456789 has no exact
    // float, and the nearest one is 123456792, which is what gets written; trailing zeros are
    // dropped, so 100 stays "100".
    const Case cases[] = {
        { 0.1f, "0.100000001" },       { 100.0f, "100" }, { -0.5f, "-0.5" }, { 1e-10f, "1.00000001e-10" },
        { 123456789.0f, "123456792" }, { 0.0f, "0" }
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatBaselineValue (c.value), c.text);
        // Starts from a value that is not among the cases, so a parser that returns true without
        // writing a result is noticed.
        float back = -1.0f;
        EXPECT_TRUE (parseBaselineValue (c.text, back));
        EXPECT_EQ (back, c.value);
    }

    // Every float comes back exactly.
    std::mt19937 random (5);
    for (int i = 0; i < 2000; ++i)
    {
        // Random bit patterns reach tiny, huge and negative floats alike, which evenly spread
        // values would not.
        uint32_t bits = random();
        float value;
        std::memcpy (&value, &bits, sizeof value);
        // NaN and infinity have no stored form; the parser refuses them, as the list below checks.
        if (!std::isfinite (value))
            continue;
        float back = 0.0f;
        ASSERT_TRUE (parseBaselineValue (formatBaselineValue (value), back));
        // Compares bits, because == would treat -0 and 0 as equal and hide a lost sign.
        ASSERT_EQ (std::memcmp (&back, &value, sizeof value), 0) << formatBaselineValue (value);
    }

    // 1e39 is a valid number but lies above the largest float, about 3.4e38, so it has to be
    // refused rather than turned into infinity.
    for (const char* bad : { "nan", "inf", "-inf", "1e39", "", "abc" })
    {
        float out = 0.0f;
        EXPECT_FALSE (parseBaselineValue (bad, out)) << bad;
    }

    std::locale::global (previous);
}

TEST (StateChunk, AHostLocaleWithADecimalCommaDoesNotChangeTheSavedValues)
{
    Processor a (false);
    for (auto* parameter : a.getParameters())
        parameter->setValueNotifyingHost (0.737f); // fractions and (for frequencies) thousands
    // Has both a thousands group and a fraction, so a writer that followed the global locale would
    // produce 12.345,5.
    a.set (ids::hbFreq, 12345.5f);
    a.application.setStoredExtra (0.25, ids::windowWidth, ids::extraElement);
    // Saved before the locale changes, as the reference for the byte comparison at the end.
    const auto plain = a.state();

    const auto previous =
        std::locale::global (std::locale (std::locale::classic(), new GroupedCommaDecimal()));
    // Only the save runs under the comma locale. The restore happens in the usual one, as when a
    // session moves to a machine with other settings.
    const auto chunk = a.state();
    std::locale::global (previous);

    Processor b (false);
    ASSERT_TRUE (b.restore (chunk));
    EXPECT_EQ (b.values(), a.values());
    EXPECT_EQ (b.get (ids::hbFreq), a.get (ids::hbFreq));
    EXPECT_EQ (b.application.getStoredExtra (ids::windowWidth), "0.25");
    // A baseline equal to the values means that nothing counts as modified after the restore.
    EXPECT_EQ (b.session.copyPresetBaseline(), b.values());
    EXPECT_EQ (b.state(), plain); // and saved in the usual locale, the usual bytes
}

//======================================================================================================
TEST (StateChunk, RoundTripReproducesParametersExtrasLoadedPresetAndModifiedState)
{
    // The time needs more than 32 bits and ends in odd milliseconds, so a narrowed or rounded
    // value would not match later.
    const auto file = bankFile ("Strings/Lead.Z517Preset", 1650000000456ull);

    Processor a (false);
    PresetRecord preset;
    preset.values[ids::lbGain] = 4.5f;
    preset.values[ids::hpFreq] = 6.0f;
    preset.values[ids::lsGain] = 0.3721f;
    preset.extras[ids::meterMode] = "2";
    a.session.applyPreset (preset, "Lead");
    a.session.setLoadedPreset (file.getFullPathName(), "Lead");
    a.application.setStoredExtra (1200, ids::windowWidth, ids::extraElement);
    a.application.setStoredExtra ("3.1.5", ids::versionStamp, ids::extraElement);
    // These changes follow the preset, so they differ from its baseline. Voicing and dualMono must
    // come back as modified, while bypass is restored but not counted.
    a.set (ids::voicing, 12.3f);
    a.set (ids::dualMono, 1.0f);
    a.set (ids::bypass, 1.0f);

    auto chunk = a.state();
    Processor b (false);
    // Attached before the restore, so that it sees the notifications the restore sends.
    HostRecorder host (b);
    ASSERT_TRUE (b.restore (chunk));

    EXPECT_EQ (b.values(), a.values());
    for (const auto& key : extraValueKeys())
        EXPECT_EQ (b.application.getStoredExtra (key.id), a.application.getStoredExtra (key.id)) << key.id;
    EXPECT_EQ (b.session.getLoadedPresetName(), "Lead");
    EXPECT_EQ (b.session.getLoadedPresetPath(), file.getFullPathName());
    EXPECT_EQ (b.session.getLoadedPresetTime(), 1650000000456ll);
    EXPECT_EQ (b.session.copyPresetBaseline(), a.session.copyPresetBaseline());
    EXPECT_EQ (modifiedIds (b), modifiedIds (a));
    EXPECT_EQ (modifiedIds (b), (std::set<juce::String>{ ids::voicing, ids::dualMono }));
    EXPECT_EQ (b.stateRestoreCount.load(), 1);
    // The host must be told of changes with the state lock released. A host may react by waiting
    // for another thread that needs that lock, and both would then be stuck.
    EXPECT_EQ (host.notificationsUnderLock, 0);
    EXPECT_FALSE (host.changed.empty());

    // Slots are seeded on the message thread with the name and the baseline.
    EXPECT_EQ (b.compareSlots.names[0], "Lead");
    EXPECT_EQ (b.compareSlots.names[1], "Lead");
    EXPECT_EQ (b.compareSlots.slotValues (0), b.session.copyPresetBaseline());
    EXPECT_TRUE (b.compareSlots.holds[1]);

    // And the next save is the same chunk.
    EXPECT_EQ (b.state(), chunk);
    file.getParentDirectory().deleteRecursively();
}

TEST (StateChunk, AnEmptyBaselineMeansNothingIsModified)
{
    Processor a (false);
    a.set (ids::voicing, 40.0f);
    auto xml = xmlOf (a.state());
    // The element itself stays, only emptied. An empty baseline says that no value differs, which
    // is not the same as having no baseline element.
    xml->getChildByName ("PresetBaseline")->deleteAllChildElements();

    // A baseline that differed from the old instance's values does not survive: the chunk's says "none".
    Processor b (false);
    // Written straight into the member to stand for what an earlier session left behind.
    b.presetBaseline = { { ids::voicing, -1.0f } };
    ASSERT_TRUE (b.restore (frame (*xml)));
    EXPECT_EQ (b.session.copyPresetBaseline(), b.values());
    EXPECT_TRUE (modifiedIds (b).empty());
    EXPECT_EQ (b.compareSlots.slotValues (0), b.values());
}

TEST (StateChunk, RestoresTheLoadedNameFromTheLegacyExtra)
{
    struct Case
    {
        const char* loadedName; // nullptr = attribute absent
        const char* legacy;     // nullptr = no legacy extra
        const char* expected;
    };
    // An attribute with text in it wins. When it is absent or empty, the last segment of the
    // legacy extra is used, split at either kind of slash: "Strings\Sub\Pad" gives "Pad". A legacy
    // value of "-1" gives no name at all.
    const Case cases[] = {
        { nullptr, "Strings/Lead", "Lead" },
        { nullptr, "Strings\\Sub\\Pad", "Pad" },
        { nullptr, "Plain", "Plain" },
        { nullptr, "-1", "" },
        { nullptr, nullptr, "" },
        { "", "Keys/Bright", "Bright" },
        { "Mine", "Keys/Bright", "Mine" },
        { "Le\tad\xe2\x80\xae", nullptr, "Lead" }, // control and bidirectional characters are dropped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        Processor a (false);
        if (c.legacy != nullptr)
            a.application.setStoredExtra (juce::String::fromUTF8 (c.legacy), ids::presetName,
                                          ids::extraElement);
        auto xml = xmlOf (a.state());
        if (c.loadedName == nullptr)
            xml->removeAttribute (ids::loadedName);
        else
            xml->setAttribute (ids::loadedName, juce::String::fromUTF8 (c.loadedName));

        Processor b (false);
        ASSERT_TRUE (b.restore (frame (*xml)));
        EXPECT_EQ (b.session.getLoadedPresetName(), juce::String::fromUTF8 (c.expected));
        // A first character of zero marks an empty expected name, and the slot then shows "INIT"
        // while the loaded name itself stays empty.
        EXPECT_EQ (b.compareSlots.names[0], *c.expected != 0 ? juce::String::fromUTF8 (c.expected) : "INIT");
    }
}

TEST (StateChunk, AMissingPresetFileIsKeptAsTheRescueSlot)
{
    const auto file = bankFile ("Keys/Gone.Z517Preset");
    Processor a (false);
    a.session.setLoadedPreset (file.getFullPathName(), "Gone");
    const auto chunk = a.state();
    // The chunk holds a key relative to the bank, with forward slashes, rather than the full path
    // the session was given.
    EXPECT_EQ (xmlOf (chunk)->getStringAttribute (ids::loadedPath), "Keys/Gone.Z517Preset");
    // Deleted only after the save, so the chunk names a preset that is no longer there.
    file.deleteFile();

    Processor b (false);
    ASSERT_TRUE (b.restore (chunk));
    // The loaded path and time are cleared, but the resolved path moves to the rescue slot. The
    // next save writes the same key again, so opening and saving a session while the file is
    // missing does not lose the reference.
    EXPECT_TRUE (b.session.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (b.session.getLoadedPresetTime(), 0);
    EXPECT_EQ (b.session.getRescuePath(), file.getFullPathName());
    EXPECT_EQ (xmlOf (b.state())->getStringAttribute (ids::loadedPath), "Keys/Gone.Z517Preset");

    // Once another preset name is loaded the rescue slot no longer speaks for it.
    b.session.setLoadedPreset ({}, "Other");
    EXPECT_TRUE (xmlOf (b.state())->getStringAttribute (ids::loadedPath).isEmpty());

    // A folder in the preset's place is no preset either.
    file.createDirectory();
    Processor c (false);
    ASSERT_TRUE (c.restore (chunk));
    EXPECT_TRUE (c.session.getLoadedPresetPath().isEmpty());
    EXPECT_EQ (c.session.getRescuePath(), file.getFullPathName());
    file.getParentDirectory().deleteRecursively();
}

TEST (StateChunk, ASessionCannotPointTheLoadedPresetOutsideTheBank)
{
    // Files outside the bank that a forged key might reach.
    testsupport::ScratchFolder outside ("outside");
    const auto victim = outside.folder.getChildFile ("victim.Z517Preset");
    victim.replaceWithText ("keep me");
    const auto bankRoot = getBankRoot();
    // Climbs out of the bank with as many ".." steps as the two folders on this machine call for,
    // so the key really leads to the victim file.
    const auto relativeToVictim = victim.getRelativePathFrom (bankRoot); // "../../..../victim"

    // Covers climbing at the start and in the middle, an absolute path, backslashes, a "."
    // segment, an empty segment, a control character and a lone slash.
    const juce::String keys[] = { relativeToVictim,
                                  victim.getFullPathName(),
                                  "../Default.Z517Preset",
                                  "Strings/../../x.Z517Preset",
                                  "Strings\\..\\x.Z517Preset",
                                  "./x.Z517Preset",
                                  "Strings//x.Z517Preset",
                                  "x\n.Z517Preset",
                                  "/" };
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key);
        Processor a (false);
        // Has a name but no file, so the altered key is the only path in the chunk.
        a.session.setLoadedPreset ({}, "Forged");
        auto xml = xmlOf (a.state());
        xml->setAttribute (ids::loadedPath, key);
        // A time must not outlive the path it belongs to, so it is expected back as 0.
        xml->setAttribute (ids::loadedTime, "123");

        Processor b (false);
        ASSERT_TRUE (b.restore (frame (*xml)));
        EXPECT_TRUE (b.session.getLoadedPresetPath().isEmpty());
        // A refused key is not kept for rescue, unlike that of a missing file. Otherwise the next
        // save would write it out again.
        EXPECT_TRUE (b.session.getRescuePath().isEmpty());
        EXPECT_EQ (b.session.getLoadedPresetTime(), 0);
        EXPECT_TRUE (xmlOf (b.state())->getStringAttribute (ids::loadedPath).isEmpty());
    }
    EXPECT_EQ (victim.loadFileAsString(), "keep me");

    // A key that only looks like a home folder names a folder "~" inside the bank.
    Processor a (false);
    a.session.setLoadedPreset ({}, "Tilde");
    auto xml = xmlOf (a.state());
    // JUCE expands a leading "~" in a full path to the home folder. Here the key has to be
    // resolved below the bank root first, which leaves "~" as an ordinary folder name. No such
    // file exists, so the result shows up as the rescue path.
    xml->setAttribute (ids::loadedPath, "~/x.Z517Preset");
    Processor b (false);
    ASSERT_TRUE (b.restore (frame (*xml)));
    EXPECT_EQ (b.session.getRescuePath(), bankRoot.getFullPathName() + "/~/x.Z517Preset");
    EXPECT_TRUE (isInsideBank (juce::File (b.session.getRescuePath())));
}

TEST (StateChunk, LoadedTimeIsReadAsAWholeNumberOnly)
{
    const auto file = bankFile ("Times.Z517Preset");
    // Spaces around the number are allowed. Anything else that is not a whole number gives 0
    // instead of its leading digits, so "12abc" is not 12 and "1e5" is not 1. The twenty nines
    // exceed the 64-bit range and give 0 as well.
    const std::pair<const char*, int64_t> cases[] = { { "1650000000456", 1650000000456ll },
                                                      { " 42 ", 42 },
                                                      { "-5", -5 },
                                                      { "12abc", 0 },
                                                      { "", 0 },
                                                      { "1e5", 0 },
                                                      { "99999999999999999999", 0 } };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        Processor a (false);
        // The file must exist, because a missing preset comes back with time 0 whatever the text
        // says.
        a.session.setLoadedPreset (file.getFullPathName(), "Times");
        auto xml = xmlOf (a.state());
        xml->setAttribute (ids::loadedTime, text);
        Processor b (false);
        ASSERT_TRUE (b.restore (frame (*xml)));
        EXPECT_EQ (b.session.getLoadedPresetTime(), expected);
    }
    file.deleteFile();
}

//======================================================================================================
TEST (StateChunk, RefusedChunksChangeNothing)
{
    Processor source (false);
    source.set (ids::voicing, 77.0f);
    const auto good = source.state();
    // Takes the XML text out of its frame by skipping the eight header bytes and leaving off the
    // closing zero, nine bytes in all.
    const auto goodText =
        juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int)good.getSize() - 9)
            .toStdString();

    // The root counts as the first level, so the loops start at 1: a depth of 65 gives the root
    // and 64 nested elements.
    auto nested = [] (int depth)
    {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Z517>";
        for (int i = 1; i < depth; ++i)
            s += "<a>";
        for (int i = 1; i < depth; ++i)
            s += "</a>";
        return s + "</Z517>";
    };

    auto oversized = goodText;
    // Inserted right after the five characters of "<Z517", which keeps the XML well formed. Only
    // its size, above 65536 bytes, is then a reason to refuse it.
    oversized.insert (oversized.find ("<Z517") + 5, " pad=\"" + std::string (70000, 'x') + "\"");

    // The header still announces the full length, which is more than the bytes that remain.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock badMagic (good);
    static_cast<char*> (badMagic.getData())[0] = 'X';

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // Each entry should be refused on its own grounds. In the UTF-8 case, 0xC3 opens a two-byte
    // character but 0x28 is a plain "(" and cannot complete it.
    const Case cases[] = {
        { "oversized", frame (oversized) },
        { "nested 65 deep", frame (nested (65)) },
        { "truncated", truncated },
        { "not binary XML", juce::MemoryBlock (goodText.data(), goodText.size()) },
        { "bad magic", badMagic },
        { "foreign root",
          frame ("<?xml version=\"1.0\"?><Other><PARAM id=\"kv_z517_voicing_sldr\" value=\"77\"/></Other>") },
        { "invalid UTF-8", frame ("<?xml version=\"1.0\"?><Z517 kv_z517_loadedname=\"\xc3\x28\"/>") },
        { "entity declarations",
          frame ("<?xml version=\"1.0\"?><!DOCTYPE Z517 [<!ENTITY a \"b\">]><Z517/>") },
        { "zero length field", frame ("") },
        { "unparsable", frame ("<?xml version=\"1.0\"?><Z517><PARAM") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor p (false);
        p.session.setLoadedPreset ({}, "Keep");
        // Gives the processor a state of its own, so that a partly applied chunk would be visible
        // below.
        p.set (ids::lbGain, 2.0f);
        const auto before = p.values();
        EXPECT_FALSE (p.restore (c.chunk));
        EXPECT_EQ (p.values(), before);
        EXPECT_EQ (p.session.getLoadedPresetName(), "Keep");
        // Refused chunks are not counted, ask for no snap and do not seed the slots.
        EXPECT_EQ (p.stateRestoreCount.load(), 0);
        EXPECT_EQ (p.snapRequest.load(), 0);
        EXPECT_EQ (p.compareSlots.names[0], "INIT");
    }

    // Size bounds are checked before anything is read.
    Processor p (false);
    EXPECT_FALSE (p.session.setStateInformation (good.getData(), 0));
    EXPECT_FALSE (p.session.setStateInformation (nullptr, 100));
    EXPECT_FALSE (p.session.setStateInformation (good.getData(), -1));
    // One byte over the limit of 65536. The size claimed is also larger than the block, so the
    // refusal has to come before any read.
    EXPECT_FALSE (p.session.setStateInformation (good.getData(), 65537));

    // The limits themselves are accepted.
    Processor q (false);
    // None of the parameters is in this chunk. It is accepted all the same, as missing ones take
    // their defaults.
    EXPECT_TRUE (q.restore (frame (nested (64))));
    EXPECT_EQ (q.stateRestoreCount.load(), 1);
}

TEST (StateChunk, OddButParsableContentIsCleanedUp)
{
    // Text content, another encoding name, a lower-case root and ABSlots from an older writer.
    const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                             "<z517 kv_z517_loadedname=\"Odd\">stray text<ABSlots><S/></ABSlots>"
                             "<PARAM id=\"kv_z517_voicing_sldr\" value=\"12\">more text</PARAM>"
                             "<Other>x<Deeper>y</Deeper></Other></z517>";
    Processor p (false);
    ASSERT_TRUE (p.restore (frame (text)));
    EXPECT_EQ (p.get (ids::voicing), 12.0f);
    EXPECT_EQ (p.session.getLoadedPresetName(), "Odd");
    // A lower-case root is accepted but takes the usual spelling in the live tree, so the next
    // save writes "Z517".
    EXPECT_EQ (p.parameterTree.state.getType().toString(), "Z517");
    EXPECT_FALSE (p.parameterTree.state.getChildWithName ("ABSlots").isValid());
    // Unknown children are kept without their text, since a ValueTree has no counterpart to XML
    // text.
    EXPECT_TRUE (p.parameterTree.state.getChildWithName ("Other").isValid());
    auto again = xmlOf (p.state());
    EXPECT_EQ (again->getTagName(), "Z517");
}

TEST (StateChunk, NonFiniteValuesRestoreDefaultsAndBadBaselineEntriesAreDropped)
{
    Processor a (false);
    for (const auto& id : { ids::lbGain, ids::voicing, ids::mix, ids::hpFreq, ids::trimOut })
        a.set (id, a.parameterTree.getParameter (id)->getNormalisableRange().end);
    // Left intact in the chunk, to show that bad neighbours do not stop a good value from being
    // restored.
    a.set (ids::lmbGain, 5.0f);
    auto xml = xmlOf (a.state());

    paramChild (*xml, ids::lbGain)->setAttribute ("value", "nan");
    paramChild (*xml, ids::voicing)->setAttribute ("value", "inf");
    paramChild (*xml, ids::mix)->setAttribute ("value", "-inf");
    paramChild (*xml, ids::hpFreq)->setAttribute ("value", "1e39"); // finite as a double, not as a float
    paramChild (*xml, ids::trimOut)->removeAttribute ("value");

    auto* baseline = xml->getChildByName ("PresetBaseline");
    // A null v leaves the attribute out altogether. The elements belong to xml, which has to
    // outlive the pointer captured here.
    auto addEntry = [baseline] (const juce::String& id, const char* v)
    {
        auto* e = baseline->createNewChildElement ("V");
        e->setAttribute ("id", id);
        if (v != nullptr)
            e->setAttribute ("v", v);
    };
    addEntry (ids::hmbGain, "nan");
    addEntry (ids::hbGain, "1e40");
    addEntry ("kv_z517_unknown", "1");
    addEntry (ids::lsFreq, nullptr);
    addEntry (ids::hsFreq, "1234.5");

    Processor b (false);
    b.set (ids::lbGain, -7.0f); // not left over from before either
    ASSERT_TRUE (b.restore (frame (*xml)));

    for (const auto& id : { ids::lbGain, ids::voicing, ids::mix, ids::hpFreq, ids::trimOut })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (b.get (id), PresetApplication::defaultPlainValue (*b.parameterTree.getParameter (id)));
    }
    // Needs a tolerance because the value may be rounded as it passes through the parameter's
    // normalised range.
    EXPECT_NEAR (b.get (ids::lmbGain), 5.0f, 1e-4f);

    const auto restored = b.session.copyPresetBaseline();
    // A dropped entry falls back to the restored value, so that parameter counts as unmodified.
    // The valid entry for hsFreq is taken over exactly, and unknown ids do not enter the baseline.
    EXPECT_EQ (restored.at (ids::hmbGain), b.get (ids::hmbGain));
    EXPECT_EQ (restored.at (ids::hbGain), b.get (ids::hbGain));
    EXPECT_EQ (restored.at (ids::lsFreq), b.get (ids::lsFreq));
    EXPECT_EQ (restored.at (ids::hsFreq), 1234.5f);
    EXPECT_EQ (restored.count ("kv_z517_unknown"), 0u);
    for (const auto& [id, value] : restored)
        EXPECT_TRUE (std::isfinite (value)) << id;
}

TEST (StateChunk, MissingParametersTakeTheirDefaults)
{
    Processor a (false);
    auto xml = xmlOf (a.state());
    // The second argument deletes the element as well as detaching it.
    xml->removeChildElement (paramChild (*xml, ids::voicing), true);

    Processor b (false);
    // Must not survive the restore: a parameter missing from the chunk goes to its default, not to
    // what the processor held before.
    b.set (ids::voicing, 55.0f);
    ASSERT_TRUE (b.restore (frame (*xml)));
    EXPECT_EQ (b.get (ids::voicing),
               PresetApplication::defaultPlainValue (*b.parameterTree.getParameter (ids::voicing)));
}

//======================================================================================================
TEST (StateChunk, SnapIsRequestedBeforeAndAfterTheRestore)
{
    Processor a (false);
    // Lets the restore move the parameter that the consumer below is given.
    a.set (ids::lbGain, 8.0f);
    const auto chunk = a.state();

    Processor b (false);
    int seenDuringChange = -1;
    {
        presettests::SnapConsumer engine (b, ids::lbGain);
        ASSERT_TRUE (b.restore (chunk));
        // Copied out because the consumer is gone once the scope ends.
        seenDuringChange = engine.seenDuringChange;
    }
    EXPECT_EQ (seenDuringChange, 2);
    EXPECT_EQ (b.snapRequest.load(), 2);

    // A request still pending is left as it is.
    b.snapRequest = 1;
    ASSERT_TRUE (b.restore (chunk));
    EXPECT_EQ (b.snapRequest.load(), 1);
}

TEST (StateChunk, ARestoreOffTheMessageThreadLeavesTheSlotsToTheSeeder)
{
    struct Case
    {
        const char* name;
        bool withBaseline;
    };
    for (const auto& c : { Case{ "with baseline", true }, Case{ "without baseline", false } })
    {
        SCOPED_TRACE (c.name);
        Processor a (false);
        PresetRecord preset;
        preset.values[ids::voicing] = 20.0f;
        a.session.applyPreset (preset, "Lead");
        a.session.setLoadedPreset ({}, "Lead");
        a.set (ids::voicing, -20.0f); // modified against the baseline
        auto xml = xmlOf (a.state());
        // Removes the element itself, so the chunk has no baseline, as opposed to an empty one.
        if (!c.withBaseline)
            xml->deleteAllChildElementsWithTagName ("PresetBaseline");
        const auto chunk = frame (*xml);

        Processor b (false);
        std::thread host ([&] { EXPECT_TRUE (b.restore (chunk)); });
        // After the join nothing else runs on the processor, so the checks below see a settled
        // state.
        host.join();

        EXPECT_EQ (b.stateRestoreCount.load(), 1);
        // The slots are left alone on a foreign thread. Only the name and the values to seed them
        // with are set aside.
        EXPECT_FALSE (b.compareSlots.holds[0]);
        EXPECT_EQ (b.compareSlots.names[0], "INIT");
        {
            // The pending fields are shared between threads under this lock, and the scope
            // releases it before the seeder runs.
            const juce::ScopedLock lock (b.stateLock);
            EXPECT_EQ (b.pendingSlotName, "Lead");
            // With no baseline in the chunk nothing is set aside, and the seeder uses the current
            // values instead.
            EXPECT_EQ (b.pendingSlotValues.empty(), !c.withBaseline);
        }

        // Runs the pending update right here instead of waiting for a message loop to deliver it.
        b.slotSeeder.handleUpdateNowIfNeeded();
        EXPECT_EQ (b.compareSlots.names[0], "Lead");
        EXPECT_EQ (b.compareSlots.names[1], "Lead");
        EXPECT_TRUE (b.compareSlots.holds[0] && b.compareSlots.holds[1]);
        const auto expectedBaseline = c.withBaseline ? b.session.copyPresetBaseline() : b.values();
        EXPECT_EQ (b.compareSlots.slotValues (0), expectedBaseline);
        EXPECT_EQ (b.compareSlots.slotValues (1), expectedBaseline);
        if (c.withBaseline)
        {
            // The slot holds the preset's 20 rather than the modified -20.
            EXPECT_NEAR (b.compareSlots.slotValues (0).at (ids::voicing), 20.0f, 1e-4f);
        }
    }
}

TEST (StateChunk, ConcurrentHostSavesAndRestoresNeverCorruptTheState)
{
    // A host thread saving and restoring while the message thread edits extras and loads presets.
    Processor p (false);
    Processor other (false);
    other.set (ids::voicing, 10.0f);
    const auto chunk = other.state();

    std::atomic<bool> running{ true };
    std::thread host (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                juce::MemoryBlock block;
                p.getStateInformation (block);
                EXPECT_NE (xmlOf (block), nullptr);
                // Even rounds restore the other processor's chunk and odd rounds the block just
                // saved, so foreign and own states alternate while the message thread keeps
                // editing.
                p.setStateInformation (i % 2 == 0 ? chunk.getData() : block.getData(),
                                       (int)(i % 2 == 0 ? chunk.getSize() : block.getSize()));
            }
            running = false;
        });

    PresetRecord preset;
    int step = 0;
    // Runs for as long as the host thread does, so the number of edits varies from run to run.
    while (running)
    {
        p.application.setStoredExtra (++step % 3, ids::meterMode, ids::extraElement);
        // Steps through the whole numbers from -12 to 11, so that successive presets really change
        // the parameter.
        preset.values[ids::lbGain] = (float)(step % 24 - 12);
        p.session.applyPreset (preset, "Loop");
        (void)p.session.getLoadedPresetName();
        p.slotSeeder.handleUpdateNowIfNeeded();
    }
    host.join();

    // Each of the 200 restores must have been accepted, including those of blocks saved in the
    // middle of an edit.
    EXPECT_EQ (p.stateRestoreCount.load(), 200);
    int meterModes = 0;
    for (const auto& child : p.parameterTree.state)
        meterModes +=
            child.hasType ("EXTRA") && child.getProperty ("id").toString() == ids::meterMode ? 1 : 0;
    // Racing edits must not leave two entries for one key. None is possible too, since the other
    // processor's chunk was saved without this extra.
    EXPECT_LE (meterModes, 1);
}

TEST (StateChunk, OnlyParamChildrenSetParameters)
{
    // The parameter tree binds any child whose "id" names a parameter; a chunk's other children with such
    // an id must neither set the parameter (under the state lock, unseen by the host) nor take its later
    // values away from its "PARAM" child.
    const std::string text = "<?xml version=\"1.0\"?><Z517>"
                             "<param id=\"kv_z517_voicing_sldr\" value=\"12\"/>"
                             "<PARAM id=\"kv_z517_mix_sldr\" value=\"40\"/>"
                             "<EXTRA id=\"kv_z517_mix_sldr\" value=\"90\"/>"
                             "<Other id=\"kv_z517_eq1gain_sldr\" value=\"9\"/>"
                             "<EXTRA id=\"kv_z517_iometermode_btn\" value=\"2\"/></Z517>";
    Processor p (false);
    HostRecorder host (p);
    ASSERT_TRUE (p.restore (frame (text)));
    EXPECT_EQ (host.notificationsUnderLock, 0);
    EXPECT_EQ (p.get (ids::voicing), 12.0f); // element names match ignoring case
    EXPECT_EQ (p.get (ids::mix), 40.0f);
    EXPECT_EQ (p.get (ids::lbGain),
               PresetApplication::defaultPlainValue (*p.parameterTree.getParameter (ids::lbGain)));
    EXPECT_EQ (p.application.getStoredExtra (ids::meterMode), "2");

    // Later changes are saved in the "PARAM" children and come back.
    p.set (ids::mix, 70.0f);
    p.set (ids::voicing, -30.0f);
    auto xml = xmlOf (p.state());
    // Had the tree bound the EXTRA child with the same id, the 70 would have gone there and this
    // element would still say 40.
    ASSERT_NE (paramChild (*xml, ids::mix), nullptr);
    EXPECT_EQ (paramChild (*xml, ids::mix)->getDoubleAttribute ("value"), 70.0);
    Processor q (false);
    ASSERT_TRUE (q.restore (frame (*xml)));
    EXPECT_EQ (q.get (ids::mix), 70.0f);
    // Voicing arrived in a lower-case element, and its later value still has to be saved where the
    // next restore finds it.
    EXPECT_EQ (q.get (ids::voicing), -30.0f);
}

TEST (StateChunk, ALaterRestoreOnTheMessageThreadWinsOverAPendingSeeding)
{
    Processor a (false);
    a.session.setLoadedPreset ({}, "Earlier");
    const auto earlier = a.state();
    a.session.setLoadedPreset ({}, "Later");
    a.set (ids::voicing, 25.0f);
    const auto later = a.state();

    Processor b (false);
    // Leaves a seeding for "Earlier" pending, as the seeder is not flushed before the next
    // restore.
    std::thread host ([&] { EXPECT_TRUE (b.restore (earlier)); });
    host.join();
    ASSERT_TRUE (b.restore (later));
    // If the second restore had not replaced the pending request, this would put "Earlier" and its
    // values back into the slots.
    b.slotSeeder.handleUpdateNowIfNeeded();

    EXPECT_EQ (b.session.getLoadedPresetName(), "Later");
    EXPECT_EQ (b.compareSlots.names[0], "Later");
    EXPECT_EQ (b.compareSlots.names[1], "Later");
    EXPECT_EQ (b.compareSlots.slotValues (0), b.session.copyPresetBaseline());
}
