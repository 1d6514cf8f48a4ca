#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace testsupport
{
// Where review snapshots go: the build folder's snapshots/ (CTest sets Z517_TEST_BUILD_DIR), else a
// folder below the temporary folder.
inline juce::File snapshotFolder()
{
    if (const auto* dir = std::getenv ("Z517_TEST_BUILD_DIR"))
        return juce::File (juce::String (dir)).getChildFile ("snapshots");
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("z517-snapshots");
}

// Writes the image as a PNG at a path below the snapshot folder ("window/compact.png").
inline void writeSnapshot (const juce::Image& image, const juce::String& relativePath)
{
    auto file = snapshotFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace testsupport
