// The editor window as a host sees it: a session that had the analyser panel open reopens wide, and two
// instances keep their editors open side by side. VST3 only (see HostEditorTests.cpp).

#include "HostTestSupport.h"

namespace
{
using hosttest::Kind;

void runBlocks (juce::AudioPluginInstance& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The plug-in's own state chunk (JUCE's binary XML) with session values replaced or added.
juce::MemoryBlock withExtras (const juce::MemoryBlock& chunk, const std::vector<std::pair<juce::String, int>>& extras)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    EXPECT_NE (xml, nullptr);
    if (xml == nullptr)
        return chunk;
    for (const auto& [id, value] : extras)
    {
        auto* extra = xml->getChildByAttribute ("id", id);
        if (extra == nullptr)
        {
            extra = xml->createNewChildElement ("EXTRA");
            extra->setAttribute ("id", id);
        }
        extra->setAttribute ("value", value);
    }
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*xml, out);
    return out;
}

// A VST3 host's state wraps the plug-in's chunk (followed by JUCE's own data) in base64: change the
// session values inside it, as a session saved with those values would hold them.
juce::MemoryBlock hostStateWithExtras (juce::AudioPluginInstance& p, const std::vector<std::pair<juce::String, int>>& extras)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
    EXPECT_NE (component, nullptr);
    if (component == nullptr)
        return state;
    juce::MemoryBlock inner;
    EXPECT_TRUE (inner.fromBase64Encoding (component->getAllSubText().trim()));
    EXPECT_GE (inner.getSize(), 8u);
    const auto chunkSize = 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (inner.getData()) + 4);
    EXPECT_LE (chunkSize, inner.getSize());
    auto rebuilt = withExtras (juce::MemoryBlock (inner.getData(), chunkSize), extras);
    rebuilt.append (static_cast<const char*> (inner.getData()) + chunkSize, inner.getSize() - chunkSize);
    component->deleteAllTextElements();
    component->addTextElement (rebuilt.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*outer, out);
    return out;
}

TEST (HostEditorWindow, ASessionWithTheAnalyserPanelReopensWide)
{
    Z517_LOAD_OR_FAIL (plugin, Kind::vst3, 48000.0, 256);
    auto& p = plugin.instance();
    p.prepareToPlay (48000.0, 256);
    // What an editor with the panel open leaves in the session: the switch and a wide window.
    const auto state = hostStateWithExtras (p, { { "kv_z612_plotter_btn", 2 }, { "kv_z517_wwidth", 1092 },
                                             { "kv_z517_wheight", 689 } });
    p.setStateInformation (state.getData(), (int) state.getSize());
    runBlocks (p, 4);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1092);
    EXPECT_EQ (editor->getHeight(), 689);
    runBlocks (p, 8);
    pump (150);

    editor->setSize (819, 517); // three quarters, same aspect ratio
    runBlocks (p, 4);
    pump (100);
    EXPECT_EQ (editor->getWidth(), 819);
    EXPECT_EQ (editor->getHeight(), 517);
    editor.reset();

    // The session remembers the panel: a new editor opens wide again.
    std::unique_ptr<juce::AudioProcessorEditor> again (p.createEditorIfNeeded());
    ASSERT_NE (again, nullptr);
    EXPECT_GT (again->getWidth(), again->getHeight());
    again.reset();
    p.releaseResources();
}

TEST (HostEditorWindow, TwoInstancesKeepTheirEditorsOpenTogether)
{
    Z517_LOAD_OR_FAIL (first, Kind::vst3, 48000.0, 256);
    Z517_LOAD_OR_FAIL (second, Kind::vst3, 48000.0, 256);
    first.instance().prepareToPlay (48000.0, 256);
    second.instance().prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> a (first.instance().createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> b (second.instance().createEditorIfNeeded());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    for (int round = 0; round < 3; ++round)
    {
        runBlocks (first.instance(), 4);
        runBlocks (second.instance(), 4);
        pump (60);
    }
    // Closing the first leaves the second working (they share the typefaces).
    a.reset();
    runBlocks (second.instance(), 4);
    pump (60);
    b->setSize (558, 1033);
    pump (60);
    EXPECT_EQ (b->getHeight(), 1033);
    b.reset();
    first.instance().releaseResources();
    second.instance().releaseResources();
}
} // namespace
