// The plug-in's editor opened, resized and closed by a host through JUCE's hosting classes, while the
// instance keeps processing. VST3 only: JUCE's LV2 host builds a native X window for the editor, which
// needs a display (and a window manager); the VST3 view is made without one.

#include "HostTestSupport.h"

using hosttest::Kind;

class HostEditor : public ::testing::TestWithParam<Kind>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostEditor, ::testing::Values (Kind::vst3),
                          [] (const auto& param) { return std::string (hosttest::kindName (param.param)); });

TEST_P (HostEditor, OpensAtTheDesignSizeResizesAndCloses)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam(), 48000.0, 256);
    auto& p = plugin.instance();
    ASSERT_TRUE (p.hasEditor());
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto process = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    };

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 372);
        EXPECT_EQ (editor->getHeight(), 689);

        process (8);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // the page's timers run meanwhile

        editor->setSize (744, 1378);
        process (4);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (editor->getWidth(), 744);
        EXPECT_EQ (editor->getHeight(), 1378);

        editor.reset();
        EXPECT_EQ (p.getActiveEditor(), nullptr);
        process (4);
    }
    p.releaseResources();
}

// The wide window with the analyser panel: the curve display and its spectra run on their timers while
// the host renders a two-tone signal; the window is resized and closed in the middle of it.
TEST_P (HostEditor, OpensWithTheAnalyserPanelWhileAudioRunsResizesAndCloses)
{
    Z517_LOAD_OR_FAIL (plugin, GetParam(), 48000.0, 256);
    auto& p = plugin.instance();
    p.prepareToPlay (48000.0, 256);

    // A session whose window was last the wide one with the analyser panel open. The plug-in's chunk
    // (magic, length, text, zero) starts the host's "IComponent" block; JUCE's own data follows it.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto host = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    ASSERT_NE (host, nullptr);
    auto* component = host->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());
    ASSERT_GT (bytes.getSize(), 9u);
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    const auto chunkSize = std::min (bytes.getSize(), (size_t)b[4] + ((size_t)b[5] << 8) +
                                                          ((size_t)b[6] << 16) + ((size_t)b[7] << 24) + 9);
    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int)chunkSize);
    ASSERT_NE (xml, nullptr);
    auto setExtra = [&] (const juce::String& id, int value)
    {
        for (auto* child : xml->getChildWithTagNameIterator ("EXTRA"))
            if (child->getStringAttribute ("id") == id)
            {
                child->setAttribute ("value", value);
                return;
            }
        auto* child = xml->createNewChildElement ("EXTRA");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    };
    setExtra ("kv_z612_plotter_btn", 2);
    setExtra ("kv_z517_wwidth", 1092);
    setExtra ("kv_z517_wheight", 689);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    chunk.append (static_cast<const char*> (bytes.getData()) + chunkSize, bytes.getSize() - chunkSize);
    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock modified;
    juce::AudioProcessor::copyXmlToBinary (*host, modified);
    p.setStateInformation (modified.getData(), (int)modified.getSize());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int position = 0;
    const auto render = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < 256; ++s)
                {
                    const auto t = (float)(position + s) / 48000.0f;
                    buffer.setSample (c, s,
                                      0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * t) +
                                          0.2f *
                                              std::sin (2.0f * juce::MathConstants<float>::pi * 5000.0f * t));
                }
            position += 256;
            p.processBlock (buffer, midi);
        }
    };
    // Audio keeps arriving while the message loop runs the editor's, the view's and the analyser's timers.
    const auto run = [&] (int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            render (2);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1092);
        EXPECT_EQ (editor->getHeight(), 689);
        run (300);

        editor->setSize (2184, 1378);
        run (200);
        EXPECT_EQ (editor->getWidth(), 2184);

        editor->setSize (1092, 689);
        run (100);
        editor.reset();
        EXPECT_EQ (p.getActiveEditor(), nullptr);
        render (8);
    }
    p.releaseResources();
}
