/*
 * Seeds the bank with a starting preset built from the processor's live parameter values, and
 * decides by wrapper type whether it is applied during construction.
 */
#include "presets/DefaultPreset.h"

#include "platform/FileServices.h"
#include "presets/BankFolder.h"
#include "presets/PresetFile.h"
#include "processor/PresetApplication.h"

juce::String createDefaultPresetIfMissing (const PresetApplication& presets)
{
    const auto file = getDefaultPresetFile();
    if (file != juce::File())
    {
        const auto kind = platform::pathKind (file);
        // A folder or an empty path goes on to the write, so a failure there yields a message
        // instead of a silent return.
        if (kind != platform::PathKind::missing && kind != platform::PathKind::folder)
            return {}; // something is there already; it is never replaced here
    }

    auto record = presets.capturePreset ("Default", defaultpreset::creationNote);
    // Values whose id has no parameter in the tree stay as captured.
    for (auto& [id, value] : record.values)
        if (auto* parameter = presets.parameterTree.getParameter (id))
            value = PresetApplication::currentLegalValue (*parameter);

    if (writePresetRecord (file, record, &presets.processor))
        return {};
    return whyDefaultNotWritable (file);
}

bool appliesDefaultAtConstruction (juce::AudioProcessor::WrapperType wrapperType)
{
    return wrapperType != juce::AudioProcessor::wrapperType_AAX;
}
