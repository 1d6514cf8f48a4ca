#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace benchsupport
{
// The processor writes its Default preset and reads the settings file, the browser scans its bank: every
// benchmark of the process works in one scratch folder, made on first use (from each file's static
// initialiser, so before anything of that file looks at a folder) and removed at exit. Roots the caller
// already set are kept.
struct ScratchFolders
{
    ScratchFolders()
    {
        if (std::getenv ("Z517_DOCUMENTS_DIR") != nullptr)
            return;
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("z517-bench-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        for (const auto& [variable, name] : { std::pair{ "Z517_DOCUMENTS_DIR", "Documents" },
                                              std::pair{ "Z517_CONFIG_DIR", "Config" },
                                              std::pair{ "Z517_TRASH_DIR", "Trash" } })
        {
            const auto folder = root.getChildFile (name);
            folder.createDirectory();
            setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
        }
    }
    ~ScratchFolders()
    {
        if (root != juce::File())
            root.deleteRecursively();
    }
    juce::File root;
};

inline bool useScratchFolders()
{
    static const ScratchFolders folders;
    return folders.root != juce::File() || std::getenv ("Z517_DOCUMENTS_DIR") != nullptr;
}
} // namespace benchsupport
