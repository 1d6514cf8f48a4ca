#include "presets/BankFolder.h"

#include "platform/DirectoryListing.h"
#include "platform/Folders.h"
#include "processor/Identifiers.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <memory>
#include <sys/stat.h>

namespace
{
const char* const makerFolderName = "Korvane";
const char* const bankFolderName = "Presets";
const char* const defaultPresetName = "Default";

bool namesEqual (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20)
            return true;
    return false;
}

// juce::File keeps a trailing "/.." or "/." as it is, and isAChildOf compares text: such a path is
// "below" the root by text while it names the root or its parent.
bool hasDotSegment (const juce::String& path)
{
    juce::StringArray segments;
    segments.addTokens (path, juce::File::getSeparatorString(), {});
    return segments.contains (".") || segments.contains ("..");
}

bool existsOrIsLink (const juce::File& item)
{
    struct stat info
    {
    };
    return ::lstat (item.getFullPathName().toRawUTF8(), &info) == 0;
}

// The path with every link resolved, or empty when it cannot be resolved (a dangling link).
juce::String realPathOf (const juce::File& item)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (
        ::realpath (item.getFullPathName().toRawUTF8(), nullptr), &std::free);
    // A path that is not valid UTF-8 gives an empty text: it cannot be compared, so it is refused.
    return resolved != nullptr ? platform::textFromSystemBytes (resolved.get()) : juce::String();
}

bool isPathWithin (const juce::String& path, const juce::String& folder)
{
    if (namesEqual (path, folder))
        return true;
    auto prefix = folder.endsWithChar (juce::File::getSeparatorChar())
                      ? folder
                      : folder + juce::File::getSeparatorString();
    return path.length() > prefix.length() && namesEqual (path.substring (0, prefix.length()), prefix);
}
} // namespace

juce::File createBankRoot()
{
    auto base = platform::sharedDocumentsRoot();
    if (base == juce::File())
        return {};

    auto root =
        base.getChildFile (makerFolderName).getChildFile (ids::productName).getChildFile (bankFolderName);
    if (!root.exists())
        root.createDirectory(); // a failure shows later as missing files or a failed write
    return root;
}

juce::File getBankRoot()
{
    static const juce::File root = createBankRoot();
    return root;
}

juce::File getDefaultPresetFile()
{
    auto root = getBankRoot();
    if (root == juce::File())
        return {};
    return root.getChildFile (juce::String (defaultPresetName) + ids::presetExtension);
}

bool isValidBankKey (const juce::String& key)
{
    if (key.isEmpty() || key.containsChar ('\\') || hasControlCharacter (key))
        return false;

    // Split at "/" keeping empty pieces, so that "a//b", "/a" and "a/" are refused too.
    juce::StringArray segments;
    segments.addTokens (key, "/", {});
    if (segments.isEmpty())
        return false;
    for (auto& segment : segments)
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;
    return true;
}

bool isInsideBank (const juce::File& file)
{
    auto root = getBankRoot();
    if (root == juce::File() || file == juce::File() || hasDotSegment (file.getFullPathName()) ||
        !file.isAChildOf (root))
        return false;

    // By path the item is inside; it must also be there on disk. A folder link inside the bank that
    // points elsewhere would carry writes and renames out of it, so the nearest existing folder
    // above the item must resolve to the bank root or below it.
    auto realRoot = realPathOf (root);
    for (auto folder = file.getParentDirectory(); folder != root; folder = folder.getParentDirectory())
    {
        if (folder.isRoot() || !folder.isAChildOf (root))
            return false;
        if (!existsOrIsLink (folder))
            continue; // not created yet: nothing on disk can lead elsewhere
        auto real = realPathOf (folder);
        return realRoot.isNotEmpty() && real.isNotEmpty() && isPathWithin (real, realRoot);
    }
    // The parent is the root itself (or nothing below the root exists yet).
    return true;
}

juce::String bankKeyForFile (const juce::File& file)
{
    auto root = getBankRoot();
    if (root == juce::File() || file == juce::File() || !file.isAChildOf (root))
        return {};

    auto prefix = root.getFullPathName();
    if (!prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix += juce::File::getSeparatorString();

    auto path = file.getFullPathName();
    if (path.length() <= prefix.length() || !namesEqual (path.substring (0, prefix.length()), prefix))
        return {};

    auto relative = path.substring (prefix.length());
    if (juce::File::getSeparatorChar() != '/')
    {
        // A "/" inside a name would be read back as a separator.
        if (relative.containsChar ('/'))
            return {};
        relative = relative.replaceCharacter (juce::File::getSeparatorChar(), '/');
    }
    return isValidBankKey (relative) ? relative : juce::String();
}

juce::File fileForBankKey (const juce::String& key)
{
    if (!isValidBankKey (key))
        return {};

    auto root = getBankRoot();
    if (root == juce::File())
        return {};

    // Joined by text rather than getChildFile, which would treat "~" or an absolute key as a path
    // of its own. The result must spell exactly root + separator + key, strictly inside the root.
    auto prefix = root.getFullPathName();
    if (!prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix += juce::File::getSeparatorString();
    auto relative = key.replaceCharacter ('/', juce::File::getSeparatorChar());
    juce::File file (prefix + relative);

    if (file.getFullPathName() != prefix + relative || !file.isAChildOf (root))
        return {};
    return file;
}

juce::Result createBankFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("No folder given.");
    if (folder != getBankRoot() && !isInsideBank (folder))
        return juce::Result::fail ("The folder lies outside the preset bank.");
    if (folder.isDirectory())
        return juce::Result::ok();
    return folder.createDirectory();
}

int comparePresetPaths (const juce::String& a, const juce::String& b)
{
    juce::StringArray piecesA, piecesB;
    piecesA.addTokens (a, juce::File::getSeparatorString(), {});
    piecesB.addTokens (b, juce::File::getSeparatorString(), {});

    auto shared = std::min (piecesA.size(), piecesB.size());
    for (int i = 0; i < shared; ++i)
        if (auto result = piecesA[i].compareNatural (piecesB[i], false); result != 0)
            return result;

    if (piecesA.size() == piecesB.size())
        return 0;
    return piecesA.size() < piecesB.size() ? -1 : 1;
}

void sortPresetPaths (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(),
               [] (const juce::File& x, const juce::File& y)
               { return comparePresetPaths (x.getFullPathName(), y.getFullPathName()) < 0; });
}

void sortPresetPaths (juce::StringArray& paths)
{
    std::sort (paths.begin(), paths.end(),
               [] (const juce::String& x, const juce::String& y) { return comparePresetPaths (x, y) < 0; });
}

juce::String capitaliseFirstLetter (const juce::String& text)
{
    if (text.isEmpty())
        return text;
    // Upper-cased through a fixed C.UTF-8 locale: in the plain C locale towupper maps ASCII only.
    static const locale_t utf8Locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    auto rest = text.getCharPointer();
    auto first = rest.getAndAdvance();
    auto upper = utf8Locale != (locale_t)0 ? (juce::juce_wchar)towupper_l ((wint_t)first, utf8Locale)
                                           : juce::CharacterFunctions::toUpperCase (first);
    return juce::String::charToString (upper) + juce::String (rest);
}
