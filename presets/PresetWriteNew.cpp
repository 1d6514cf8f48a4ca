/*
 * Builds the complete file in memory, runs it through the guarded parser, writes it under an
 * unused temporary name and moves it into place. The look at the target before any work only
 * spares effort; the final rename decides whether the name was still free. From the rename on, the
 * temporary file is either the preset itself or something this code has to clear away.
 */
#include "presets/PresetWriteNew.h"

#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/PresetFile.h"

namespace
{
// A fresh name beside the target, of the atomic writes' temporary form "<stem>_temp<hex><extension>",
// which every listing of the bank hides.
juce::File freshTemporaryFile (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 32; ++attempt)
    {
        // The number may be negative; its hex form is then that of the 32-bit pattern, so -1 gives
        // "ffffffff" and no minus sign enters the name.
        const auto hex = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toLowerCase();
        const auto candidate = platform::childOf (folder, temporaryFileNameFor (target, hex));
        // An empty path means no name could be joined to the folder, so the search ends instead of
        // trying another number.
        if (candidate == juce::File())
            return {};
        if (platform::pathKind (candidate) == platform::PathKind::missing && !candidate.isSymbolicLink())
            return candidate;
    }
    return {};
}
} // namespace

NewPresetWrite writeNewPresetRecord (const juce::File& target, const PresetRecord& record,
                                     const juce::AudioProcessor* processor)
{
    if (target == juce::File() || !isInsideBank (target))
        return NewPresetWrite::failed;
    if (platform::pathKind (target) != platform::PathKind::missing || target.isSymbolicLink())
        return NewPresetWrite::nameTaken;

    const auto folder = target.getParentDirectory();
    if (!folder.exists() && createBankFolder (folder).failed())
        return NewPresetWrite::failed;
    // A regular file bearing the folder's name passes the step above, since it exists and nothing
    // is created; this test stops it.
    if (!folder.isDirectory())
        return NewPresetWrite::failed;

    const auto tree = buildPresetXml (target, record, processor);
    if (tree == nullptr)
        return NewPresetWrite::failed;
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*tree, bytes);
    // Never create a preset the reader would refuse.
    if (bytes.getSize() > maxPresetFileBytes || parseBinaryXml (bytes.getData(), bytes.getSize()) == nullptr)
        return NewPresetWrite::failed;

    const auto temporary = freshTemporaryFile (target);
    if (temporary == juce::File())
        return NewPresetWrite::failed;
    if (platform::writeNewFileDurably (temporary, bytes.getData(), bytes.getSize()).failed())
        return NewPresetWrite::failed;

    if (platform::renameWithoutReplacing (temporary, target).wasOk())
        return NewPresetWrite::written;

    // A failed rename alone does not tell why. Looking at the target again separates a name taken
    // meanwhile, which the user can solve with another name, from other failures.
    const auto taken = platform::pathKind (target) != platform::PathKind::missing || target.isSymbolicLink();
    if (platform::pathKind (temporary) == platform::PathKind::regularFile)
        temporary.deleteFile();
    return taken ? NewPresetWrite::nameTaken : NewPresetWrite::failed;
}
