#pragma once

#include "presets/BankFolder.h"
#include "support/BinaryXml.h"
#include "support/ProcessorStub.h"
#include "support/TestFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storagetest
{
// A fresh folder inside the bank that removes itself (after making everything writable again).
struct BankScratch
{
    explicit BankScratch (const juce::String& name = "StorageTest")
        : folder (getBankRoot().getNonexistentChildFile (name, {}, false))
    {
        folder.createDirectory();
    }
    ~BankScratch()
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            ::chmod (entry.getFile().getFullPathName().toRawUTF8(), entry.isDirectory() ? 0755 : 0644);
        folder.deleteRecursively();
    }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

using testsupport::binaryXml;

inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

inline juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Names in a folder that the atomic writes could have left behind.
inline juce::StringArray temporaryNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().contains ("_temp"))
            names.add (entry.getFile().getFileName());
    return names;
}

// Runs the action without root's privileges, so that permission bits apply: in a child process
// switched to "nobody" when the tests run as root, else in this process. Returns the action's result.
inline bool runUnprivileged (const std::function<bool()>& action)
{
    if (::geteuid() != 0)
        return action();
    auto pid = ::fork();
    if (pid == 0)
    {
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (3);
        ::_exit (action() ? 1 : 0);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_NE (WEXITSTATUS (status), 3) << "could not drop privileges";
    return WIFEXITED (status) && WEXITSTATUS (status) == 1;
}

using testsupport::ProcessorStub;

// A processor with a few parameters of known ranges, for value formatting.
class RangesProcessor : public ProcessorStub
{
public:
    RangesProcessor()
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID{ "gain", 1 }, "Gain",
                                                     juce::NormalisableRange<float> (-12.0f, 12.0f, 0.1f),
                                                     0.0f));
        addParameter (new juce::AudioParameterBool (juce::ParameterID{ "switch", 1 }, "Switch", false));
        addParameter (new juce::AudioParameterFloat (juce::ParameterID{ "free", 1 }, "Free",
                                                     juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
        addParameter (new juce::AudioParameterFloat (juce::ParameterID{ "third", 1 }, "Third",
                                                     juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f / 3.0f),
                                                     0.0f));
    }
};
} // namespace storagetest
