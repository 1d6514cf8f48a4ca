#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A snapshot of every preset file below the bank root: folded search text, description and tags, and a
// fingerprint of the whole folder tree. Built on the scan thread, never changed after it is handed to
// the message thread.
struct BankIndex
{
    struct Entry
    {
        juce::String path;        // full path as the listing gave it
        int64_t modTime = 0;      // ms since 1970; 0 when the attributes could not be read
        juce::String searchText;  // folded, matched word by word
        juce::String description; // empty when not read
        juce::StringArray tags;   // file order; empty when not read
        juce::StringArray foldedTags;
        bool metadataRead = false;
        bool readable = false;
    };

    struct PathHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t)s.hash(); }
    };

    std::vector<Entry> entries; // natural order of the paths, case ignored
    std::unordered_map<juce::String, int, PathHash> entryByPath;
    int unreadCount = 0;
    int unusableNames = 0; // entries left out because their names are not valid UTF-8
    int64_t fingerprint = 0;

    const Entry* find (const juce::String& path) const
    {
        const auto it = entryByPath.find (path);
        return it == entryByPath.end() ? nullptr : &entries[(size_t)it->second];
    }
};

using BankIndexPtr = std::shared_ptr<const BankIndex>;
