#pragma once

#include <juce_core/juce_core.h>

namespace testsupport
{
// The per-process roots the test main points Z517_DOCUMENTS_DIR and Z517_CONFIG_DIR at.
inline juce::File documentsRoot() { return juce::File (juce::SystemStats::getEnvironmentVariable ("Z517_DOCUMENTS_DIR", {})); }
inline juce::File configRoot() { return juce::File (juce::SystemStats::getEnvironmentVariable ("Z517_CONFIG_DIR", {})); }

// A fresh, empty folder below the test roots that removes itself.
struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& name = "scratch")
        : folder (documentsRoot().getParentDirectory().getChildFile ("scratch").getNonexistentChildFile (name, {}, false))
    {
        folder.createDirectory();
    }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder;
};
} // namespace testsupport
