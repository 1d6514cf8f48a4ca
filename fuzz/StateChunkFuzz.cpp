// The state-chunk restore on any bytes: it never crashes, and whatever it accepts, the next save
// writes a chunk within the restore limit that a fresh instance accepts with the same values.

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"
#include "processor/StateChunk.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
bool accepted (PluginProcessor& processor, const void* data, size_t size)
{
    return readStateChunk (data, (int)size,
                           [&processor] (const juce::String& id)
                           { return processor.parameterTree.getParameter (id) != nullptr; })
        .has_value();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = fuzzsupport::Environment::instance();
    juce::ignoreUnused (environment);

    // Made once: a restore replaces the whole session, so earlier inputs leave nothing behind.
    static auto* first = new PluginProcessor();
    static auto* second = new PluginProcessor();

    if (size > (size_t)INT_MAX)
        return 0;
    first->setStateInformation (data, (int)size);
    if (!accepted (*first, data, size))
        return 0;

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    if (saved.getSize() > (size_t)statechunk::maxChunkBytes ||
        !accepted (*second, saved.getData(), saved.getSize()))
    {
        std::fprintf (stderr, "the save after an accepted restore is refused (%d bytes)\n",
                      (int)saved.getSize());
        std::abort();
    }
    second->setStateInformation (saved.getData(), (int)saved.getSize());
    if (second->collectRawParameterValues() != first->collectRawParameterValues() ||
        second->getLoadedPresetName() != first->getLoadedPresetName())
    {
        std::fprintf (stderr, "the save after an accepted restore restores other values\n");
        std::abort();
    }
    return 0;
}
