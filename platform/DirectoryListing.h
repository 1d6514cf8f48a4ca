#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The one way this system reads a folder. Names come from the disk as bytes; JUCE's String, made from
// bytes that are not valid UTF-8, sizes the text by decoding and then copies the raw bytes (a heap
// overflow), so every name is checked byte by byte before a String exists. A name that fails the check
// is never turned into text: it is counted and left out, and nothing can act on it by a garbled name.
namespace platform
{
enum class EntryKind
{
    file,   // a regular file
    folder, // a directory
    link,   // a symbolic link (never followed here)
    other   // a FIFO, socket, device
};

struct FolderEntry
{
    juce::String name;
    EntryKind kind = EntryKind::other;
};

struct FolderListing
{
    bool readable = false;            // the folder could be opened
    std::vector<FolderEntry> entries; // ".", ".." left out; in the order the file system gives
    int unusableNames = 0;            // names left out because they are not valid UTF-8 (hidden ones,
                                      // starting with a dot, are counted apart)
    int hiddenUnusableNames = 0;      // hidden names left out so: no list shows them, but a copy of the
                                      // folder would miss them
    uint64_t unusableNamesHash = 0;   // of their bytes, so that a change among them is still seen
};

// True when the bytes are UTF-8 with every sequence in its shortest form, no surrogates and nothing
// past U+10FFFF.
bool isShortestFormUtf8 (const void* data, size_t numBytes);

// The same with no zero byte either, so that a String made from the bytes holds exactly these bytes.
bool isValidUtf8 (const char* bytes, size_t numBytes);

// The text of the bytes when isValidUtf8 accepts them, else an empty String. Use it for every name or
// path that comes from the system (readdir, realpath, readlink).
juce::String textFromSystemBytes (const char* bytes, size_t numBytes);
juce::String textFromSystemBytes (const char* zeroTerminated);

// Reads the folder once; the entry kinds come with the read (an entry whose kind the file system
// does not report is looked at with lstat). Unreadable or missing: readable is false, no entries.
FolderListing listFolder (const juce::File& folder);

// The names of the entries directly in the folder that are regular files and not symbolic links, in
// the order the file system gives them. Empty when the folder cannot be read.
juce::StringArray regularFileNames (const juce::File& folder);

// The browser's note for names left out of a listing ("1 item in the bank has a name that is not
// valid text ... rename it in your file manager."), starting in lower case.
juce::String unusableNameMessage (int count);
} // namespace platform
