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
