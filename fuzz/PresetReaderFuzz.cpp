// The preset file reader on any bytes: it never crashes, and whatever it accepts the writer writes
// so that it reads back with the same values, note and tags.

#include "FuzzSupport.h"

#include "presets/BankFolder.h"
#include "presets/PresetFile.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = fuzzsupport::Environment::instance();
    juce::ignoreUnused (environment);

    xmlNestingDepth (data, size);
    parseBinaryXml (data, size);

    static const auto bank = getBankRoot().getChildFile ("Fuzz");
    static const bool made = bank.createDirectory().wasOk();
    juce::ignoreUnused (made);
    const auto file = bank.getChildFile ("Input.Z517Preset");
    file.deleteFile();
    if (size > 0 && !file.replaceWithData (data, size))
        return 0;

    PresetRecord record;
    if (!readPresetRecord (file, record))
        return 0;

    const auto again = bank.getChildFile ("Again.Z517Preset");
    if (!writePresetRecord (again, record, nullptr))
        return 0; // refused (too large, say): reported, nothing written

    PresetRecord back;
    if (!readPresetRecord (again, back))
    {
        std::fprintf (stderr, "a preset written from an accepted file does not read back\n");
        std::abort();
    }
    back.name = record.name; // names come from the file names
    if (back.values != record.values || back.note != record.note || back.tags != record.tags ||
        back.extras != record.extras)
    {
        std::fprintf (stderr, "a preset written from an accepted file reads back differently\n");
        std::abort();
    }
    return 0;
}
