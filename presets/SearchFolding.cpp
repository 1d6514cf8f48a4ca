/*
 * Folding walks the text one code point at a time: ASCII is handled directly, accented Latin
 * through a table, typographic signs by fixed cases, and the rest through a fixed locale.
 * Splitting builds on folding, so its terms compare directly with folded texts. Table and locale
 * are built on first use and then only read, which lets threads share them. The folder count is
 * separate and walks the disk with its own stack.
 */
#include "presets/SearchFolding.h"

#include "platform/DirectoryListing.h"
#include "processor/Identifiers.h"

#include <array>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace
{
// Base letters of U+00C0..U+017F; 0 keeps the character (the multiplication and division signs).
// The sharp s and the ae and oe ligatures expand to two letters and are handled before the table.
const std::array<char, 0x180 - 0xc0>& latinBaseLetters()
{
    static const auto table = []
    {
        // All slots start at 0, so a character that no range below names keeps its own form.
        std::array<char, 0x180 - 0xc0> t{};
        auto set = [&t] (int from, int to, char letter)
        {
            // Both ends belong to the range, and slots count from U+00C0: U+00E9 lands in slot
            // 0x29, which holds 'e'. Capitals and small letters both store the small base letter,
            // so no lower-casing follows.
            for (int c = from; c <= to; ++c)
                t[(size_t)(c - 0xc0)] = letter;
        };
        set (0xc0, 0xc5, 'a');
        set (0xe0, 0xe5, 'a');
        set (0x100, 0x105, 'a');
        set (0xc7, 0xc7, 'c');
        set (0xe7, 0xe7, 'c');
        set (0x106, 0x10d, 'c');
        set (0xd0, 0xd0, 'd');
        set (0xf0, 0xf0, 'd');
        set (0x10e, 0x111, 'd');
        set (0xc8, 0xcb, 'e');
        set (0xe8, 0xeb, 'e');
        set (0x112, 0x11b, 'e');
        set (0x11c, 0x123, 'g');
        set (0x124, 0x127, 'h');
        set (0xcc, 0xcf, 'i');
        set (0xec, 0xef, 'i');
        set (0x128, 0x131, 'i');
        set (0x132, 0x135, 'j');
        set (0x136, 0x138, 'k');
        set (0x139, 0x142, 'l');
        set (0xd1, 0xd1, 'n');
        set (0xf1, 0xf1, 'n');
        set (0x143, 0x14b, 'n');
        set (0xd2, 0xd6, 'o');
        set (0xd8, 0xd8, 'o');
        set (0xf2, 0xf6, 'o');
        set (0xf8, 0xf8, 'o');
        set (0x14c, 0x151, 'o');
        set (0x154, 0x159, 'r');
        set (0x15a, 0x161, 's');
        set (0x17f, 0x17f, 's');
        set (0xde, 0xde, 't');
        set (0xfe, 0xfe, 't');
        set (0x162, 0x167, 't');
        set (0xd9, 0xdc, 'u');
        set (0xf9, 0xfc, 'u');
        set (0x168, 0x173, 'u');
        set (0x174, 0x175, 'w');
        set (0xdd, 0xdd, 'y');
        set (0xfd, 0xfd, 'y');
        set (0xff, 0xff, 'y');
        set (0x176, 0x178, 'y');
        set (0x179, 0x17e, 'z');
        return t;
    }();
    return table;
}

// Lower-casing through a fixed C.UTF-8 locale: in the plain C locale towlower maps ASCII only, and
// the process locale is the host's business.
juce::juce_wchar lowerCase (juce::juce_wchar c)
{
    // Created once and kept for the life of the process. The handle is null when the system lacks
    // this locale, and it must not reach towlower_l then.
    static const locale_t utf8Locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (utf8Locale != (locale_t)0)
        return (juce::juce_wchar)towlower_l ((wint_t)c, utf8Locale);
    return (juce::juce_wchar)std::towlower ((wint_t)c);
}
} // namespace

// Worked example: "Été – Œuvre" becomes "ete - oeuvre". One character may yield two, so positions
// in the result do not match positions in the text.
juce::String foldForSearch (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    auto& table = latinBaseLetters();
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        if (c < 0x80)
        {
            // The casts to char matter: the sum is an int, and appending an int to a juce::String
            // adds its decimal digits, so 'A' would become "97" instead of "a".
            result += (c >= 'A' && c <= 'Z') ? (char)(c + ('a' - 'A')) : (char)c;
        }
        else if (c == 0xdf)
        {
            result += "ss";
        }
        else if (c == 0xc6 || c == 0xe6)
        {
            result += "ae";
        }
        else if (c == 0x152 || c == 0x153)
        {
            result += "oe";
        }
        else if (c >= 0xc0 && c <= 0x17f)
        {
            // The range test above keeps the index within 0 to 0xbf, the table's last slot. The
            // ligature branches must come first, because their slots are 0 and they would pass
            // through unfolded.
            auto base = table[(size_t)(c - 0xc0)];
            if (base != 0)
                result += base;
            else
                result += juce::String::charToString (c);
        }
        else if (c == 0x2018 || c == 0x2019 || c == 0x201b)
        {
            result += '\'';
        }
        else if (c == 0x201c || c == 0x201d || c == 0x201e)
        {
            result += '"';
        }
        else if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212)
        {
            result += '-';
        }
        else if (c == 0xa0 || c == 0x2007 || c == 0x202f)
        {
            // Becoming a plain blank also makes these spaces separators for splitSearchTerms,
            // which cuts only at ASCII characters.
            result += ' ';
        }
        else
        {
            // Letters of other scripts end up here, such as U+0416, which becomes U+0436.
            // Characters from U+10000 up stay as they are.
            result += juce::String::charToString (c < 0x10000 ? lowerCase (c) : c);
        }
    }
    return result;
}

juce::StringArray splitSearchTerms (const juce::String& text)
{
    juce::StringArray pieces;
    // Folding before cutting matters: "Bass" and "Lead" joined by a no-break space give the two
    // terms "bass" and "lead".
    pieces.addTokens (foldForSearch (text), " \t\r\n", {});
    juce::StringArray terms;
    for (auto& piece : pieces)
        if (auto trimmed = piece.trim(); trimmed.isNotEmpty())
            terms.add (trimmed);
    return terms;
}

// Folders still to visit wait in a vector, so deep nesting uses heap memory and not the call
// stack. Example: two presets and a text file, plus a subfolder with one preset, give presets 3
// and others 1.
bool countFolderContents (const juce::File& folder, int& presets, int& others)
{
    presets = 0;
    others = 0;
    // Nothing was missed here, so the answer is true with both counts at 0.
    if (!folder.isDirectory())
        return true;

    int all = 0;
    bool complete = true;
    std::vector<juce::File> pending{ folder };
    while (!pending.empty())
    {
        auto current = pending.back();
        pending.pop_back();
        const auto listing = platform::listFolder (current);
        // A folder that cannot be opened lists nothing, which would read as empty.
        if (!listing.readable)
        {
            // The walk goes on, so the counts still cover the folders that can be read.
            complete = false;
            continue;
        }
        // These enter the total but never the preset count, so they show up among the others.
        all += listing.unusableNames;
        const auto prefix = current.getFullPathName() + juce::File::getSeparatorString();
        for (const auto& entry : listing.entries)
        {
            // Skipping links also keeps the walk finite, as a link to a parent folder would
            // otherwise lead round in circles.
            if (entry.name.startsWithChar ('.') || entry.kind == platform::EntryKind::link)
                continue;
            if (entry.kind == platform::EntryKind::folder)
            {
                // Subfolders are queued without being counted, so an empty one adds to neither
                // number.
                pending.push_back (juce::File (prefix + entry.name));
                continue;
            }
            ++all;
            if (entry.name.endsWithIgnoreCase (ids::presetExtension))
                ++presets;
        }
    }
    others = juce::jmax (0, all - presets);
    return complete;
}
