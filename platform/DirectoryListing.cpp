/*
 * Turns names read from the system into text only after checking their bytes, and lists folders on
 * top of that check. The listing passes each name through the UTF-8 test: a name that passes
 * becomes an entry with its kind, one that fails only raises a counter. The list of regular files
 * is a filter over that listing, and single names or paths go through the same test. Nothing is
 * kept between calls, so they need no order.
 */
#include "platform/DirectoryListing.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace platform
{
bool isShortestFormUtf8 (const void* data, size_t numBytes)
{
    // RFC 3629: every sequence in its one shortest form, no surrogates, nothing past U+10FFFF. JUCE
    // decodes longer forms too but writes the shortest, so a name read from one would be written back
    // differently (and a byte short of what the reader checked).
    auto* s = static_cast<const unsigned char*> (data);
    // The header has no increment: each accepted sequence moves i on by its own length.
    for (size_t i = 0; i < numBytes;)
    {
        auto c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length = 0;
        // Narrowed below for four lead bytes. For ed a0 80, high becomes 9f, so a0 is refused as a
        // surrogate.
        unsigned char low = 0x80, high = 0xbf; // the allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf)
            length = 2;
        else if (c >= 0xe0 && c <= 0xef)
        {
            length = 3;
            if (c == 0xe0)
                low = 0xa0; // overlong below U+0800
            else if (c == 0xed)
                high = 0x9f; // surrogates
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            length = 4;
            if (c == 0xf0)
                low = 0x90; // overlong below U+10000
            else if (c == 0xf4)
                high = 0x8f; // past U+10FFFF
        }
        else
            return false; // continuation byte, C0/C1 overlong leads, F5-FF
        // The length test must come first, as it keeps s[i + 1] inside the buffer: a lone e0 gives
        // 1 < 3 and returns before the second byte is read.
        if (numBytes - i < length || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k < length; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    // A zero byte passes the shortest-form test as plain ASCII, so it is ruled out separately; a
    // String would end at it.
    return std::memchr (bytes, 0, numBytes) == nullptr && isShortestFormUtf8 (bytes, numBytes);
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
    // Set only once the folder is open, so an empty folder differs from one that could not be
    // opened.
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
            {
                ++listing.hiddenUnusableNames; // hidden: left out of every list like any hidden name
                continue;
            }
            ++listing.unusableNames;
            // FNV-1a over the bytes, so a renamed or added unusable name still changes a fingerprint.
            uint64_t hash = 14695981039346656037ull;
            for (size_t i = 0; i < length; ++i)
                hash = (hash ^ (unsigned char)name[i]) * 1099511628211ull;
            // A sum does not depend on the order readdir gives the names in; overflow simply
            // wraps.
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
            // lstat reports a link itself, not its target. If it fails, the type stays DT_UNKNOWN
            // and the entry becomes "other", as DT_FIFO does.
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
    // The loop keeps the temporary listing alive, and nobody else holds it, so its names can be
    // moved out.
    for (auto& entry : listFolder (folder).entries)
        if (entry.kind == EntryKind::file)
            names.add (std::move (entry.name));
    return names;
}

juce::String unusableNameMessage (int count)
{
    // Only exactly 1 takes the singular; 0 would read "0 items in the bank have names".
    const auto one = count == 1;
    return (one ? juce::String ("1 item in the bank has a name")
                : juce::String (count) + " items in the bank have names") +
           " that " + (one ? "is" : "are") + " not valid text and " + (one ? "is" : "are") +
           " not listed: rename " + (one ? "it" : "them") + " in your file manager.";
}
} // namespace platform
