/*
 * Walks one directory stream from start to end, keeping each name once its type is known, then
 * closes the stream.
 */
#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform
{
juce::StringArray regularFileNames (const juce::File& folder)
{
    juce::StringArray names;
    const auto folderPath = folder.getFullPathName();
    if (folderPath.isEmpty())
        return names;
    auto* dir = ::opendir (folderPath.toRawUTF8());
    if (dir == nullptr)
        return names;
    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        auto regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN)
        {
            // lstat judges a link itself, so a link to a regular file is left out here, just as
            // the DT_REG test leaves out entries reported as links.
            struct stat info
            {
            };
            const auto path = folderPath + "/" + juce::String::fromUTF8 (name);
            regular = ::lstat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
        }
        if (regular)
            names.add (juce::String::fromUTF8 (name));
    }
    ::closedir (dir);
    return names;
}
} // namespace platform
