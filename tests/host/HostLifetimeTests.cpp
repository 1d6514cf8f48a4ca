// Hosts create and destroy instances on their own threads. A JUCE plug-in on Linux runs its timers on a
// message thread of its own, so an instance must survive being destroyed while its timers are busy
// (here: right after a parameter change, which sets the curve display's measurement going).

#include "HostTestSupport.h"

using hosttest::Kind;

class HostLifetime : public ::testing::TestWithParam<Kind>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostLifetime, ::testing::Values (Kind::vst3, Kind::lv2),
                          [] (const auto& info) { return std::string (hosttest::kindName (info.param)); });

TEST_P (HostLifetime, DestroyingAnInstanceWhileItsTimersRunIsSafe)
{
    for (int round = 0; round < 25; ++round)
    {
        SCOPED_TRACE (round);
        Z517_LOAD_OR_FAIL (plugin, GetParam(), 48000.0, 256);
        auto& p = plugin.instance();
        p.prepareToPlay (48000.0, 256);
        auto* gain = hostkit::findParameter (p, "kv_z517_eq1gain_sldr");
        ASSERT_NE (gain, nullptr);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            gain->setValueNotifyingHost ((float)((round + block) % 10) / 10.0f);
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        // Let the plug-in's own timers start on the change, then destroy it from this thread.
        juce::Thread::sleep (round % 5 * 10);
        p.releaseResources();
    }
}
