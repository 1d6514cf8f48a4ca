// Writes the fuzz campaigns' starting inputs, made by the plug-in's own writers: preset files as
// writePresetRecord writes them (the Default included) and state chunks as getStateInformation
// writes them, from a few different sessions.
//
//   z517_fuzz_seeds <folder>    writes <folder>/preset/*.bin and <folder>/chunk/*.bin

#include "FuzzSupport.h"

#include "presets/BankFolder.h"
#include "presets/DefaultPreset.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <iostream>

namespace
{
// Takes the value in the parameter's own units and converts it to the 0..1 range that
// setValueNotifyingHost expects. An id the processor does not know is skipped silently.
void setPlain (PluginProcessor& p, const juce::String& id, float plain)
{
    if (auto* parameter = p.parameterTree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Creates the folder when needed and replaces an existing seed of the same name.
void save (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
{
    folder.createDirectory();
    folder.getChildFile (name + ".bin").replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: z517_fuzz_seeds <folder>\n";
        return 2;
    }
    // Has to come before the processor: the first call sets the folder variables and starts JUCE's
    // message manager. Only these side effects are wanted, so the reference stays unused.
    auto& environment = fuzzsupport::Environment::instance();
    juce::ignoreUnused (environment);
    // An absolute argument is taken as it is; a relative one is resolved against the working
    // directory.
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto presets = out.getChildFile ("preset");
    const auto chunks = out.getChildFile ("chunk");

    PluginProcessor processor;
    // Writes the processor's present state in both formats. The preset goes through a file in the
    // throw-away bank, whose bytes are then copied out. If that write fails, the chunk seed still
    // exists.
    auto writeBoth = [&] (const juce::String& name)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        save (chunks, name, chunk);

        auto record = processor.capturePreset (name, "A note for " + name);
        record.tags = { "Warm", "Vocal" };
        const auto file = getBankRoot().getChildFile ("Seeds").getChildFile (name + ".Z517Preset");
        if (writePresetRecord (file, record, &processor))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            save (presets, name, bytes);
        }
    };

    // The Default as a fresh instance wrote it.
    {
        juce::MemoryBlock bytes;
        if (getDefaultPresetFile().loadFileAsData (bytes))
            save (presets, "default", bytes);
    }
    writeBoth ("fresh");

    // The same processor serves all the sessions and nothing here resets it between them, so the
    // order of these blocks shapes the seeds.
    setPlain (processor, ids::mix, 40.0f);
    setPlain (processor, ids::voicing, 12.5f);
    setPlain (processor, ids::hpFreq, 3.0f);
    processor.setStoredExtra (1200, ids::windowWidth, ids::extraElement);
    writeBoth ("edited");

    // Refers to the preset file that the "edited" step has just written, so it must follow that
    // step. The text beside the path holds a two-byte and a three-byte UTF-8 character, which puts
    // non-ASCII input among the seeds.
    processor.setLoadedPreset (getBankRoot().getChildFile ("Seeds/edited.Z517Preset").getFullPathName(),
                               juce::String (juce::CharPointer_UTF8 ("K\xc3\xa4se \xe6\xbc\xa2")));
    setPlain (processor, ids::lbGain, -4.5f);
    writeBoth ("loaded");

    std::cout << "seeds written to " << out.getFullPathName() << "\n";
    return 0;
}
