#include "platform/DirectoryListing.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform
{
bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = p + numBytes;
    while (p < end)
    {
        const auto lead = *p++;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;

        int more = 0;
        uint32_t c = 0, lowest = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            more = 1;
            c = lead & 0x1fu;
            lowest = 0x80;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            more = 2;
            c = lead & 0x0fu;
            lowest = 0x800;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            more = 3;
            c = lead & 0x07u;
            lowest = 0x10000;
        }
        else
        {
            return false; // a continuation byte, C0/C1 (always overlong) or F5-FF
        }

        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i)
        {
            const auto next = *p++;
            if ((next & 0xc0u) != 0x80u)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }
    return true;
}

juce::String textFromSystemBytes (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr || numBytes == 0 || !isValidUtf8 (bytes, numBytes))
        return {};
    return juce::String (juce::CharPointer_UTF8 (bytes), numBytes);
}

juce::String textFromSystemBytes (const char* zeroTerminated)
{
    return zeroTerminated != nullptr ? textFromSystemBytes (zeroTerminated, std::strlen (zeroTerminated))
                                     : juce::String();
}

FolderListing listFolder (const juce::File& folder)
{
    FolderListing listing;
    const auto folderPath = folder.getFullPathName();
    if (folderPath.isEmpty())
        return listing;
    auto* dir = ::opendir (folderPath.toRawUTF8());
    if (dir == nullptr)
        return listing;
    listing.readable = true;

    std::string path (folderPath.toRawUTF8());
    path += '/';
    const auto prefixLength = path.size();

    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const auto length = std::strlen (name);
        if (!isValidUtf8 (name, length))
        {
            if (name[0] == '.')
                continue; // hidden: left out like every hidden name, and not counted
            ++listing.unusableNames;
            // FNV-1a over the bytes, so a renamed or added unusable name still changes a fingerprint.
            uint64_t hash = 14695981039346656037ull;
            for (size_t i = 0; i < length; ++i)
                hash = (hash ^ (unsigned char)name[i]) * 1099511628211ull;
            listing.unusableNamesHash += hash;
            continue;
        }

        auto type = entry->d_type;
        if (type == DT_UNKNOWN)
        {
            struct stat info
            {
            };
            path.resize (prefixLength);
            path.append (name, length);
            if (::lstat (path.c_str(), &info) == 0)
                type = S_ISREG (info.st_mode)   ? DT_REG
                       : S_ISDIR (info.st_mode) ? DT_DIR
                       : S_ISLNK (info.st_mode) ? DT_LNK
                                                : DT_FIFO;
        }
        FolderEntry item;
        item.name = juce::String (juce::CharPointer_UTF8 (name), length);
        item.kind = type == DT_REG   ? EntryKind::file
                    : type == DT_DIR ? EntryKind::folder
                    : type == DT_LNK ? EntryKind::link
                                     : EntryKind::other;
        listing.entries.push_back (std::move (item));
    }
    ::closedir (dir);
    return listing;
}

juce::StringArray regularFileNames (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& entry : listFolder (folder).entries)
        if (entry.kind == EntryKind::file)
            names.add (std::move (entry.name));
    return names;
}

juce::String unusableNameMessage (int count)
{
    const auto one = count == 1;
    return (one ? juce::String ("1 item in the bank has a name")
                : juce::String (count) + " items in the bank have names") +
           " that " + (one ? "is" : "are") + " not valid text and " + (one ? "is" : "are") +
           " not listed: rename " + (one ? "it" : "them") + " in your file manager.";
}
} // namespace platform
