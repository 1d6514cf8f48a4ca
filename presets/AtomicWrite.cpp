#include "presets/AtomicWrite.h"

#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "platform/InterProcessLock.h"
#include "presets/BankFolder.h"
#include "presets/NameRules.h"
#include "presets/PresetFile.h"
#include "processor/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// A fresh name beside the target that the write may create: "<stem>_temp<hex><extension>".
juce::File temporaryFileFor (const juce::File& target)
{
    auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 32; ++attempt)
    {
        auto hex = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toLowerCase();
        auto candidate = platform::childOf (folder, temporaryFileNameFor (target, hex));
        if (candidate == juce::File())
            return {};
        if (!candidate.exists() && !candidate.isSymbolicLink())
            return candidate;
    }
    return {};
}

// Removes the temporary file whatever way the write ends.
struct TemporaryGuard
{
    juce::File file;
    ~TemporaryGuard()
    {
        if (file != juce::File() && platform::pathKind (file) == platform::PathKind::regularFile)
            file.deleteFile();
    }
};

std::unique_ptr<juce::XmlElement> loadPresetTree (const juce::File& file)
{
    if (file == juce::File() || !isInsideBank (file) ||
        platform::pathKind (file) != platform::PathKind::regularFile)
        return {};
    auto tree = loadXmlFile (file);
    // The root must be exactly what readPresetRecord accepts: a file it would not read is not
    // rewritten either.
    if (tree == nullptr || tree->getTagName() != ids::stateType)
        return {};
    return tree;
}
} // namespace

juce::String temporaryFileNameFor (const juce::File& target, const juce::String& hex)
{
    auto stem = target.getFileNameWithoutExtension();
    auto extension = target.getFileExtension();
    const auto marker = "_temp" + hex;
    const auto bytesOf = [] (const juce::String& text) { return (int)text.getNumBytesAsUTF8(); };
    if (bytesOf (marker) + bytesOf (extension) + 1 > maxFileNameBytes)
        extension.clear(); // an "extension" that long is part of the name: the stem carries it
    const auto room = maxFileNameBytes - bytesOf (marker) - bytesOf (extension);
    if (bytesOf (stem) > room)
    {
        // Cut at a whole character: a name written by another program may use the full NAME_MAX.
        stem = platform::cutToWholeCharacters (stem, room);
    }
    return stem + marker + extension;
}

juce::String whyPresetNotWritable (const juce::File& target)
{
    if (target.isDirectory())
        return "\"" + target.getFileName() +
               "\" is a folder on disk, not a preset. Move it or remove it, then try again.";
    if (target == juce::File() || !target.exists())
        return {};
    if (!platform::isLocked (target))
        return {};
    return "\"" + target.getFileNameWithoutExtension() +
           "\" is locked (read-only). Unlock it, then save again.";
}

bool writeBytesAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || whyPresetNotWritable (target).isNotEmpty())
        return false;
    // Only a regular file (or nothing) is ever replaced; a FIFO or device keeps its place.
    auto kind = platform::pathKind (target);
    if (kind != platform::PathKind::regularFile && kind != platform::PathKind::missing)
        return false;
    if (!target.getParentDirectory().isDirectory())
        return false;

    auto temporaryFile = temporaryFileFor (target);
    if (temporaryFile == juce::File())
        return false;
    // A failed creation removes what it made itself; a name it could not take (another writer got
    // there first) belongs to someone else and is left alone.
    if (platform::writeNewFileDurably (temporaryFile, data, numBytes, target).failed())
        return false;
    TemporaryGuard temporary{ temporaryFile };
    // The "changed on disk" checks compare times in milliseconds: a replacement never keeps the time
    // of the file it replaces, even when both were written within one millisecond.
    if (const auto oldTime = platform::modificationTimeMs (target);
        oldTime != 0 && platform::modificationTimeMs (temporary.file) == oldTime)
        platform::setModificationTimeMs (temporary.file, oldTime + 1);
    if (platform::replaceFileWith (target, temporary.file).failed())
        return false;
    temporary.file = juce::File(); // it is the target now
    return true;
}

bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& tree)
{
    if (whyPresetNotWritable (target).isNotEmpty())
        return false;
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (tree, bytes);
    // Never replace a preset with a file the reader would refuse (too large, too deep): the old
    // file stays and the caller reports the failure.
    if (bytes.getSize() > maxPresetFileBytes || parseBinaryXml (bytes.getData(), bytes.getSize()) == nullptr)
        return false;
    return writeBytesAtomically (target, bytes.getData(), bytes.getSize());
}

bool isTempFileName (const juce::String& nameWithoutExtension)
{
    auto position = nameWithoutExtension.lastIndexOf ("_temp");
    if (position <= 0)
        return false;
    auto digits = nameWithoutExtension.substring (position + 5);
    return digits.length() >= 1 && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

bool renameWithoutOverwrite (const juce::File& from, const juce::File& to)
{
    if (from.getFullPathName() == to.getFullPathName())
        return true;
    if (from == juce::File() || to == juce::File() || !isInsideBank (from) || !isInsideBank (to))
        return false;

    // Where names ignore case, a change of letter case only renames the item in place.
    if (!juce::File::areFileNamesCaseSensitive() &&
        from.getFullPathName().equalsIgnoreCase (to.getFullPathName()))
        return from.moveFileTo (to);

    // Anything at the target, even a dangling link or a name differing only in case on Linux, stays.
    if (to.exists() || to.isSymbolicLink())
        return false;
    return platform::renameWithoutReplacing (from, to).wasOk();
}

juce::String nameOnDisk (const juce::File& file)
{
    if (file == juce::File())
        return {};
    auto name = file.getFileName();
    juce::String sameIgnoringCase;
    for (const auto& entry : platform::listFolder (file.getParentDirectory()).entries)
    {
        if (entry.name == name)
            return entry.name;
        if (entry.name.equalsIgnoreCase (name))
            sameIgnoringCase = entry.name;
    }
    return sameIgnoringCase;
}

bool presetChangedOnDisk (const juce::File& file, uint64_t storedTimeMs)
{
    if (storedTimeMs == 0)
        return false;
    if (platform::pathKind (file) != platform::PathKind::regularFile)
        return true;
    if (platform::modificationTimeMs (file) != storedTimeMs)
        return true;
    auto listed = nameOnDisk (file);
    return listed.isNotEmpty() && listed != file.getFileName();
}

void setExtraTextInXml (juce::XmlElement& tree, const juce::String& id, const juce::String& text)
{
    juce::XmlElement* first = nullptr;
    juce::Array<juce::XmlElement*> later;
    for (auto* child : tree.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase (ids::extraElement) ||
            child->getStringAttribute ("id") != id)
            continue;
        if (first == nullptr)
            first = child;
        else
            later.add (child);
    }
    for (auto* duplicate : later)
        tree.removeChildElement (duplicate, true);

    if (first != nullptr)
    {
        first->setAttribute ("value", text);
        return;
    }
    auto* extra = tree.createNewChildElement (ids::extraElement);
    extra->setAttribute ("id", id);
    extra->setAttribute ("value", text);
}

void setExtraValueInXml (juce::XmlElement& tree, const juce::String& id, int value)
{
    setExtraTextInXml (tree, id, juce::String (value));
}

bool writePresetMetadata (const juce::File& file, const PresetRecord& record)
{
    // Read, change and write back as one step against another instance's SAVE into this folder.
    const platform::InterProcessLock lock (file.getParentDirectory(),
                                           platform::InterProcessLock::Target::folder);
    if (!lock.isHeld())
        return false;
    auto tree = loadPresetTree (file);
    if (tree == nullptr)
        return false;
    setExtraTextInXml (*tree, ids::presetName, record.name);
    setExtraTextInXml (*tree, ids::presetNote, record.note);
    setExtraTextInXml (*tree, ids::presetTags, joinTags (record.tags));
    return writeXmlAtomically (file, *tree);
}

bool writePresetNoteAndTags (const juce::File& file, const juce::String& note, const juce::StringArray& tags)
{
    const platform::InterProcessLock lock (file.getParentDirectory(),
                                           platform::InterProcessLock::Target::folder);
    if (!lock.isHeld())
        return false;
    auto tree = loadPresetTree (file);
    if (tree == nullptr)
        return false;
    setExtraTextInXml (*tree, ids::presetNote, decorateNoteWithRole (note, false, 0));
    setExtraTextInXml (*tree, ids::presetTags, joinTags (tags));
    return writeXmlAtomically (file, *tree);
}
