#pragma once

#include <juce_core/juce_core.h>

// Listing a folder without looking at each entry separately.
namespace platform
{
// The names of the entries directly in the folder that are regular files and not symbolic links, in
// the order the file system gives them. One read of the folder: the entry types come with it (an
// entry whose type the file system does not report is looked at with lstat). Empty when the folder
// cannot be read.
juce::StringArray regularFileNames (const juce::File& folder);
} // namespace platform
