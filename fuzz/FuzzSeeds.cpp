// Writes the fuzz campaigns' starting inputs, made by the plug-in's own writers: preset files as
// writePresetRecord writes them (the Default included) and state chunks as getStateInformation
// writes them, from a few different sessions.
//
//   z517_fuzz_seeds <folder>    writes <folder>/preset/*.bin, <folder>/chunk/*.bin and <folder>/name/*.bin
//
// Inputs that once failed are written with them, so that every run tries them again.

#include "FuzzSupport.h"

#include "presets/BankFolder.h"
#include "presets/DefaultPreset.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cstring>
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
    auto& environment = fuzzsupport::Environment::instance();
    juce::ignoreUnused (environment);
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto presets = out.getChildFile ("preset");
    const auto chunks = out.getChildFile ("chunk");

    PluginProcessor processor;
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

    setPlain (processor, ids::mix, 40.0f);
    setPlain (processor, ids::voicing, 12.5f);
    setPlain (processor, ids::hpFreq, 3.0f);
    processor.setStoredExtra (1200, ids::windowWidth, ids::extraElement);
    writeBoth ("edited");

    processor.setLoadedPreset (getBankRoot().getChildFile ("Seeds/edited.Z517Preset").getFullPathName(),
                               juce::String (juce::CharPointer_UTF8 ("K\xc3\xa4se \xe6\xbc\xa2")));
    setPlain (processor, ids::lbGain, -4.5f);
    writeBoth ("loaded");

    // File names other systems leave behind: Latin-1 from an old archive, lone lead bytes, an overlong
    // zero, a surrogate, a code point past U+10FFFF, and valid names beside them.
    const auto names = out.getChildFile ("name");
    int n = 0;
    for (const char* name : { "Bass 50\x80 - analog warm.Z517Preset", "\xc0", "\xe0", "\xf0",
                              "a\xc0\x80"
                              "b",
                              "\xed\xa0\x80.Z517Preset", "\xf4\x90\x80\x80", ".\x80",
                              "Caf\xc3\xa9.Z517Preset", "\xf0\x9f\x8e\xb9" })
        save (names, "name" + juce::String (++n), juce::MemoryBlock (name, std::strlen (name)));

    // A number attribute whose text starts with a non-ASCII character.
    static const unsigned char numberWithAccents[] = {
        0x56, 0x43, 0x32, 0x21, 0x38, 0x00, 0x00, 0x00, 0x3c, 0x5a, 0x35, 0x31, 0x37, 0x3e, 0x3c, 0x50, 0x41,
        0x52, 0x41, 0x4d, 0x20, 0x69, 0x64, 0x3d, 0x22, 0x6b, 0x76, 0x5f, 0x7a, 0x35, 0x31, 0x37, 0x5f, 0x6d,
        0x69, 0x78, 0x5f, 0x73, 0x6c, 0x64, 0x72, 0x22, 0x20, 0x76, 0x61, 0x6c, 0x75, 0x65, 0x3d, 0x22, 0xc3,
        0xa9, 0xc3, 0xa9, 0x22, 0x2f, 0x3e, 0x3c, 0x2f, 0x5a, 0x35, 0x31, 0x37, 0x3e, 0x00
    };
    save (chunks, "number-with-accents", juce::MemoryBlock (numberWithAccents, sizeof (numberWithAccents)));

    std::cout << "seeds written to " << out.getFullPathName() << "\n";
    return 0;
}
