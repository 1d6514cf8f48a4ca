// Sessions through the built VST3 in JUCE's VST3 host: a DAW saves an instance's state and opens it
// in a fresh instance. The plug-in's own chunk travels inside the host's VST3 state ("IComponent",
// followed by JUCE's private data); these tests take it out, inspect and forge it, and put it back.

#include "HostTestSupport.h"
#include "support/BinaryXml.h"

#include <cmath>
#include <limits>
#include <locale>

using hosttest::Kind;

namespace
{
// The host's VST3 state and the plug-in chunk at the start of its "IComponent" block.
struct HostState
{
    std::unique_ptr<juce::XmlElement> host;
    juce::MemoryBlock component;

    static HostState of (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock blob;
        plugin.getStateInformation (blob);
        HostState s;
        s.host = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
        if (s.host != nullptr)
            if (auto* c = s.host->getChildByName ("IComponent"))
                s.component.fromBase64Encoding (c->getAllSubText());
        return s;
    }

    // Bytes of the plug-in's chunk: magic, length, text, zero.
    size_t chunkSize() const
    {
        if (component.getSize() < 9)
            return 0;
        const auto* b = static_cast<const uint8_t*> (component.getData());
        const auto n = (size_t)b[4] | ((size_t)b[5] << 8) | ((size_t)b[6] << 16) | ((size_t)b[7] << 24);
        return std::min (component.getSize(), n + 9);
    }

    juce::MemoryBlock chunk() const { return { component.getData(), chunkSize() }; }

    std::unique_ptr<juce::XmlElement> chunkXml() const
    {
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int)chunkSize());
    }

    // The host state with another plug-in chunk in place of this one (JUCE's private data kept).
    juce::MemoryBlock withChunk (const juce::MemoryBlock& newChunk) const
    {
        juce::MemoryBlock bytes (newChunk);
        bytes.append (static_cast<const char*> (component.getData()) + chunkSize(),
                      component.getSize() - chunkSize());
        auto copy = std::make_unique<juce::XmlElement> (*host);
        auto* c = copy->getChildByName ("IComponent");
        c->deleteAllTextElements();
        c->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*copy, blob);
        return blob;
    }

    juce::MemoryBlock withChunk (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock c;
        juce::AudioProcessor::copyXmlToBinary (xml, c);
        return withChunk (c);
    }
};

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
{
    plugin.setStateInformation (blob.getData(), (int)blob.getSize());
}

// Parameter changes reach a hosted VST3 processor with the next processed block.
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> v;
    for (auto* p : plugin.getParameters())
        v.push_back (p->getValue());
    return v;
}

juce::File bankRoot()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("Z517_DOCUMENTS_DIR", {}))
        .getChildFile ("Korvane")
        .getChildFile ("Z517 Daviro")
        .getChildFile ("Presets");
}

juce::XmlElement* paramOf (juce::XmlElement& root, const juce::String& id)
{
    for (auto* c : root.getChildWithTagNameIterator ("PARAM"))
        if (c->getStringAttribute ("id") == id)
            return c;
    return nullptr;
}

void addExtra (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    auto* e = new juce::XmlElement ("EXTRA");
    e->setAttribute ("id", id);
    e->setAttribute ("value", value);
    // before the baseline, which is always the last child
    root.insertChildElement (e, root.getNumChildElements() - 1);
}
} // namespace

TEST (HostStateRoundTrip, AFreshInstanceReproducesEveryParameter)
{
    Z517_LOAD_OR_FAIL (a, Kind::vst3);
    auto& params = a.instance().getParameters();
    ASSERT_EQ (params.size(), 42);
    // Ends of every range: legal values for every parameter, so the host's values are the plug-in's.
    for (int i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost ((i % 3 == 0) ? 0.0f : 1.0f);
    processOneBlock (a.instance());

    const auto saved = HostState::of (a.instance());
    ASSERT_NE (saved.chunkXml(), nullptr);
    EXPECT_EQ (saved.chunkXml()->getTagName(), "Z517");

    Z517_LOAD_OR_FAIL (b, Kind::vst3);
    const auto expected = hostValues (a.instance());
    ASSERT_NE (hostValues (b.instance()), expected);
    juce::MemoryBlock blob;
    a.instance().getStateInformation (blob);
    restore (b.instance(), blob);

    const auto restored = hostValues (b.instance());
    ASSERT_EQ (restored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1.0e-6f) << params[(int)i]->getName (64);

    // Saved again, the chunk is the same bytes.
    EXPECT_EQ (HostState::of (b.instance()).chunk(), saved.chunk());
}

TEST (HostStateRoundTrip, ExtrasLoadedPresetAndBaselineSurvive)
{
    const auto file = bankRoot().getChildFile ("Host").getChildFile ("Trip.Z517Preset");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("preset"));

    Z517_LOAD_OR_FAIL (a, Kind::vst3);
    const auto saved = HostState::of (a.instance());
    auto xml = saved.chunkXml();
    ASSERT_NE (xml, nullptr);

    // The session as an editor and a preset load would have left it.
    xml->setAttribute ("kv_z517_loadedname", "Trip");
    xml->setAttribute ("kv_z517_loadedpath", "Host/Trip.Z517Preset");
    xml->setAttribute ("kv_z517_loadedmtime", "1650000000456");
    addExtra (*xml, "kv_z517_wwidth", "1200");
    addExtra (*xml, "kv_z517_wheight", "900");
    addExtra (*xml, "kv_z612_plotter_btn", "2");
    addExtra (*xml, "kv_z517_iometermode_btn", "2");
    addExtra (*xml, "kv_z517_version", "3.1.5");
    paramOf (*xml, "kv_z517_voicing_sldr")->setAttribute ("value", 12.5);
    auto* baseline = xml->getChildByName ("PresetBaseline");
    ASSERT_NE (baseline, nullptr);
    auto* v = baseline->createNewChildElement ("V");
    v->setAttribute ("id", "kv_z517_voicing_sldr");
    v->setAttribute ("v", "-20.5"); // the loaded preset had -20.5: voicing counts as modified

    Z517_LOAD_OR_FAIL (b, Kind::vst3);
    restore (b.instance(), saved.withChunk (*xml));
    const auto again = HostState::of (b.instance()).chunkXml();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->isEquivalentTo (xml.get(), false)) << again->toString() << "\n" << xml->toString();

    // Voicing reached the processor and the host through the restore.
    auto* voicing = b.instance().getParameters()[21];
    ASSERT_EQ (voicing->getName (64), "Voicing");
    EXPECT_NEAR (voicing->getValue(), (12.5f + 100.0f) / 200.0f, 1.0e-5f);

    // A file that is gone by the next session keeps the key (and forgets the time).
    file.deleteFile();
    Z517_LOAD_OR_FAIL (c, Kind::vst3);
    restore (c.instance(), saved.withChunk (*xml));
    const auto rescued = HostState::of (c.instance()).chunkXml();
    ASSERT_NE (rescued, nullptr);
    EXPECT_EQ (rescued->getStringAttribute ("kv_z517_loadedpath"), "Host/Trip.Z517Preset");
    EXPECT_EQ (rescued->getStringAttribute ("kv_z517_loadedmtime"), "0");
    file.getParentDirectory().deleteRecursively();
}

TEST (HostStateRoundTrip, DamagedChunksNeverCrashAndRestoreDefaultsForWhatIsBad)
{
    Z517_LOAD_OR_FAIL (a, Kind::vst3);
    auto& params = a.instance().getParameters();
    for (auto* p : params)
        p->setValueNotifyingHost (1.0f);
    processOneBlock (a.instance());
    const auto saved = HostState::of (a.instance());
    auto xml = saved.chunkXml();
    ASSERT_NE (xml, nullptr);

    // Non-finite values: those parameters fall back to their defaults, the rest is restored.
    paramOf (*xml, "kv_z517_eq1gain_sldr")->setAttribute ("value", "nan");
    paramOf (*xml, "kv_z517_mix_sldr")->setAttribute ("value", "inf");
    {
        Z517_LOAD_OR_FAIL (b, Kind::vst3);
        restore (b.instance(), saved.withChunk (*xml));
        auto& restored = b.instance().getParameters();
        for (int i = 0; i < restored.size(); ++i)
        {
            const auto name = restored[i]->getName (64);
            SCOPED_TRACE (name);
            if (name == "LB Gain" || name == "Mix")
                EXPECT_NEAR (restored[i]->getValue(), restored[i]->getDefaultValue(), 1.0e-6f);
            else
                EXPECT_NEAR (restored[i]->getValue(), 1.0f, 1.0e-6f);
        }
    }

    // Oversized, truncated and deeply nested chunks are ignored: a fresh instance keeps its defaults.
    std::string nested = "<?xml version=\"1.0\"?><Z517>";
    for (int i = 0; i < 200; ++i)
        nested += "<a>";
    for (int i = 0; i < 200; ++i)
        nested += "</a>";
    nested += "</Z517>";
    const auto nestedChunk = testsupport::binaryXml (nested);

    auto big = std::make_unique<juce::XmlElement> (*xml);
    big->setAttribute ("pad", juce::String::repeatedString ("x", 70000));

    const auto chunk = saved.chunk();
    const juce::MemoryBlock truncated (chunk.getData(), chunk.getSize() / 2);

    const std::pair<const char*, juce::MemoryBlock> damaged[] = {
        { "oversized", saved.withChunk (*big) },
        { "truncated", saved.withChunk (truncated) },
        { "nested", saved.withChunk (nestedChunk) },
    };
    for (const auto& [name, blob] : damaged)
    {
        SCOPED_TRACE (name);
        Z517_LOAD_OR_FAIL (fresh, Kind::vst3);
        const auto before = hostValues (fresh.instance());
        restore (fresh.instance(), blob);
        EXPECT_EQ (hostValues (fresh.instance()), before);
        processOneBlock (fresh.instance());
        EXPECT_NE (HostState::of (fresh.instance()).chunkXml(), nullptr);
    }
}

TEST (HostStateRoundTrip, AHostWithADecimalCommaLocaleSavesTheSameValues)
{
    // The host and the plug-in share the process's C++ locale.
    struct GroupedComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    // Fractions everywhere, thousands for the frequencies.
    Z517_LOAD_OR_FAIL (a, Kind::vst3);
    for (auto* p : a.instance().getParameters())
        p->setValueNotifyingHost (0.737f);
    processOneBlock (a.instance());
    juce::MemoryBlock usual;
    a.instance().getStateInformation (usual);

    const auto previous = std::locale::global (std::locale (std::locale::classic(), new GroupedComma()));
    juce::MemoryBlock withComma;
    a.instance().getStateInformation (withComma);
    std::locale::global (previous);

    Z517_LOAD_OR_FAIL (b, Kind::vst3);
    Z517_LOAD_OR_FAIL (c, Kind::vst3);
    restore (b.instance(), usual);
    restore (c.instance(), withComma);
    const auto expected = hostValues (b.instance());
    const auto restored = hostValues (c.instance());
    ASSERT_EQ (restored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (restored[i], expected[i]) << a.instance().getParameters()[(int)i]->getName (64);
}
