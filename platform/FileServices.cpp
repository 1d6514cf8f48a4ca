/*
 * Works directly on Linux system calls to inspect, rename, lock, read, write, trash and open
 * files, reporting most failures as a juce::Result that carries the system's error text. Renames
 * and new-file writes refuse a name already taken, while replaceFileWith is the one that puts a
 * file over another. Trashing builds on the other helpers: moveToTrash picks a trash folder by
 * comparing device numbers, and moveIntoTrash reserves a name with a record file before it renames
 * the item or copies it with copyTree and removes the original. Opening documents and web
 * addresses goes through two separate DocumentOpener objects, whose program and child processes
 * are guarded by a lock in each.
 */
#include "platform/FileServices.h"

#include "platform/DirectoryListing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
// The error number is a parameter, not read from errno here, so callers can save it before a close
// or unlink that might overwrite it.
juce::Result failWithErrno (const juce::String& what, int error)
{
    return juce::Result::fail (what + ": " + textFromSystemBytes (std::strerror (error)));
}

// The pointer leads into the File's own path string, so it is valid only while that File exists. A
// temporary File inside a call, as in pathOf (item.getParentDirectory()), lasts until the end of
// the full statement, which is long enough for the system call.
const char* pathOf (const juce::File& item)
{
    return item.getFullPathName().toRawUTF8();
}

// Follows symbolic links, so a link whose target is gone counts as missing. Use lstatPath where
// the link itself is meant.
bool statPath (const juce::File& item, struct stat& info)
{
    if (item == juce::File())
        return false;
    return ::stat (pathOf (item), &info) == 0;
}

bool lstatPath (const juce::File& item, struct stat& info)
{
    if (item == juce::File())
        return false;
    return ::lstat (pathOf (item), &info) == 0;
}

// Makes a completed rename or file creation survive a crash: the folder entry itself is synced.
void syncFolder (const juce::File& folder)
{
    // Best effort: a folder that cannot be opened or synced is not reported, because by now the
    // rename or creation has already taken effect and the caller could not undo it.
    auto fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// Loops because write may take only part of the data. The error variable is set only when this
// returns false, and zero bytes succeed without touching the data pointer.
bool writeAll (int fd, const void* data, size_t numBytes, int& error)
{
    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        auto written = ::write (fd, bytes, numBytes);
        if (written < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // A write that takes nothing and reports no error would otherwise repeat forever, so it is
        // treated as a full disk.
        if (written == 0)
        {
            error = ENOSPC;
            return false;
        }
        bytes += written;
        numBytes -= (size_t)written;
    }
    return true;
}

bool makePrivateFolders (const juce::File& folder)
{
    // Mode 0700 applies only to the folders made here; existing ones keep their permissions.
    return makeFolders (folder, 0700);
}

// Percent-encodes a path for the Path= line of a .trashinfo file.
juce::String escapeTrashPath (const juce::String& path)
{
    juce::String result;
    auto* utf8 = path.toRawUTF8();
    for (size_t i = 0; utf8[i] != 0; ++i)
    {
        // Works on UTF-8 bytes, not characters, so one character may give several escapes: a space
        // becomes %20 and "é" becomes %C3%A9. The cast to unsigned keeps bytes above 127 from
        // turning negative. Slashes stay as they are, so the path keeps its structure.
        auto c = (unsigned char)utf8[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~' || c == '/')
            result += (char)c;
        else
            result += "%" + juce::String::toHexString ((int)c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}

// The name cut at a whole character to at most maxBytes, its extension kept when it is short.
juce::String shortenedFileName (const juce::String& name, int maxBytes)
{
    if ((int)name.getNumBytesAsUTF8() <= maxBytes)
        return name;
    auto extension = juce::String();
    // A dot at position 0 marks a hidden file, not an extension. The extension counts at most 16
    // characters including its dot; a longer one is cut like the rest of the name. With maxBytes
    // 240, a 250-byte name ending in ".wav" keeps 236 bytes of its start plus the 4 of the
    // extension.
    if (const auto dot = name.lastIndexOfChar ('.'); dot > 0 && name.length() - dot <= 16)
        extension = name.substring (dot);
    return cutToWholeCharacters (name, maxBytes - (int)extension.getNumBytesAsUTF8()) + extension;
}

juce::String localDeletionDate()
{
    auto now = std::time (nullptr);
    struct tm local
    {
    };
    localtime_r (&now, &local);
    char text[32] = {};
    // Local time without a zone offset, as the .trashinfo format expects. The result is 19
    // characters for a four-digit year, well inside the buffer.
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// A path the system gave as bytes; empty when they are not valid UTF-8.
juce::File fileAtSystemPath (const std::string& path)
{
    const auto text = textFromSystemBytes (path.c_str());
    // Only absolute text becomes a File, since juce::File would resolve anything else against the
    // working directory.
    return text.startsWithChar ('/') ? juce::File (text) : juce::File();
}

// Copies a file, link or folder tree to a path where nothing exists yet, synced; fails on anything
// else (a FIFO, a device) and on a folder holding a name that is not valid text, which could not
// be copied by name.
juce::Result copyTree (const juce::File& from, const juce::File& to)
{
    struct stat info
    {
    };
    // lstat, so that a link is copied as a link and not as the file or folder it points to.
    if (::lstat (pathOf (from), &info) != 0)
        return failWithErrno ("Cannot read " + from.getFileName(), errno);
    if (S_ISLNK (info.st_mode))
    {
        // Some file systems report a size of 0 for links, hence the floor of 255. The extra byte
        // leaves room for the terminator, which readlink does not write.
        std::vector<char> target ((size_t)juce::jmax<off_t> (info.st_size, 255) + 1);
        const auto length = ::readlink (pathOf (from), target.data(), target.size());
        // A completely filled buffer may mean that the target was cut off, so it is refused rather
        // than copied as a wrong link.
        if (length < 0 || (size_t)length >= target.size())
            return juce::Result::fail ("Cannot read the link " + from.getFileName() + ".");
        target[(size_t)length] = 0;
        if (::symlink (target.data(), pathOf (to)) != 0)
            return failWithErrno ("Cannot copy " + from.getFileName(), errno);
        return juce::Result::ok();
    }
    if (S_ISREG (info.st_mode))
    {
        juce::MemoryBlock bytes;
        // The whole file is held in memory while it is copied. The cap lets it be one byte longer
        // than lstat reported; a file that has grown by more is refused.
        if (auto read = readRegularFile (from, bytes, (size_t)info.st_size + 1); read.failed())
            return read;
        if (auto written = writeNewFileDurably (to, bytes.getData(), bytes.getSize()); written.failed())
            return written;
        ::chmod (pathOf (to), info.st_mode & 0777);
        return juce::Result::ok();
    }
    if (!S_ISDIR (info.st_mode))
        return juce::Result::fail (from.getFileName() + " is neither a file nor a folder.");

    const auto listing = listFolder (from);
    if (!listing.readable)
        return failWithErrno ("Cannot read " + from.getFileName(), EACCES);
    // Checked before the new folder is made. A name that cannot be expressed as text could not be
    // copied, and the caller removes the original after a successful copy, so skipping it would
    // lose data.
    if (listing.unusableNames > 0 || listing.hiddenUnusableNames > 0)
        return juce::Result::fail (from.getFileName() + " holds names that are not valid text");
    // Starts as 0700 so that it can be filled even when the original is read-only; the original's
    // permissions are applied after the entries are in, with the owner's own access always kept. A
    // failure further down leaves a partial tree, which moveIntoTrash removes.
    if (::mkdir (pathOf (to), 0700) != 0)
        return failWithErrno ("Cannot copy " + from.getFileName(), errno);
    for (const auto& entry : listing.entries)
        if (auto copied = copyTree (childOf (from, entry.name), childOf (to, entry.name)); copied.failed())
            return copied;
    ::chmod (pathOf (to), (info.st_mode & 0777) | S_IRWXU);
    syncFolder (to);
    return juce::Result::ok();
}

// Removes a file, link or folder tree; true when nothing is left.
bool removeTree (const juce::File& item)
{
    struct stat info
    {
    };
    // Already gone counts as success. lstat makes a link to a folder go to unlink below, so what
    // it points to is not entered.
    if (::lstat (pathOf (item), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR (info.st_mode))
    {
        const auto listing = listFolder (item);
        // Results of the inner calls are not needed: if any entry remains, rmdir fails on the
        // non-empty folder and that decides the answer.
        for (const auto& entry : listing.entries)
            removeTree (childOf (item, entry.name));
        return ::rmdir (pathOf (item)) == 0;
    }
    return ::unlink (pathOf (item)) == 0;
}

bool isOwnPrivateFolder (const std::string& path)
{
    struct stat info
    {
    };
    // lstat describes the path itself, so a link to a folder we own does not pass.
    return ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
}

// A folder owned by us and not a link, made (0700) when missing.
bool ownFolderAt (const std::string& path)
{
    if (isOwnPrivateFolder (path))
        return true;
    // Checked again after mkdir, so the answer rests on what actually lies at the path. If
    // something unsuitable is already there, mkdir fails and the path is not used.
    return ::mkdir (path.c_str(), 0700) == 0 && isOwnPrivateFolder (path);
}

// The top directory of the file system that holds the item's folder, found from its real path
// (links resolved: a linked bank root must not make the bank itself look like the top), and that
// file system's trash by the freedesktop.org rules: $topdir/.Trash/$uid when $topdir/.Trash is a
// sticky folder and not a link, else $topdir/.Trash-$uid. Empty when neither can be used.
juce::File topDirectoryTrash (const juce::File& item, dev_t device)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (
        ::realpath (pathOf (item.getParentDirectory()), nullptr), &std::free);
    if (resolved == nullptr)
        return {};
    std::string top (resolved.get());
    // Climbs while the parent is still on the item's device. With a disk mounted at /media/usb and
    // an item in /media/usb/a/b, the climb passes /media/usb/a and /media/usb, then stops because
    // /media lies on another device.
    for (;;)
    {
        if (top == "/")
            break;
        const auto slash = top.find_last_of ('/');
        // A slash at index 0 means that the parent is the root, as for "/media"; substr would give
        // an empty string there.
        const auto parent = slash == 0 ? std::string ("/") : top.substr (0, slash);
        struct stat info
        {
        };
        if (::stat (parent.c_str(), &info) != 0 || info.st_dev != device)
            break;
        top = parent;
    }
    // The root already ends in a slash, so adding one is needed only for other directories. For
    // user 1000 the fallback name is then "/.Trash-1000" or "/media/usb/.Trash-1000".
    if (top != "/")
        top += '/';
    const auto uid = std::to_string ((unsigned long)::getuid());

    struct stat shared
    {
    };
    const auto sharedTrash = top + ".Trash";
    // The sticky bit matters because this folder is shared: with it, users cannot remove or rename
    // each other's subfolders. If any condition fails, the per-user folder below is tried.
    if (::lstat (sharedTrash.c_str(), &shared) == 0 && S_ISDIR (shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0 && ownFolderAt (sharedTrash + "/" + uid))
        return fileAtSystemPath (sharedTrash + "/" + uid);

    const auto ownTrash = top + ".Trash-" + uid;
    if (ownFolderAt (ownTrash))
        return fileAtSystemPath (ownTrash);
    return {};
}

// Moves the item into the trash folder by a rename, or (copy true: another file system) by a copy
// that is complete and synced before the original is removed.
juce::Result moveIntoTrash (const juce::File& item, const juce::File& trash, bool copy = false)
{
    auto files = trash.getChildFile ("files");
    auto info = trash.getChildFile ("info");
    if (!makePrivateFolders (files) || !makePrivateFolders (info))
        return juce::Result::fail ("The trash folder " + trash.getFullPathName() + " cannot be created.");

    auto baseName = item.getFileName();
    if (baseName.isEmpty())
        return juce::Result::fail ("Nothing to move to the trash.");
    // "<name>.<n>.trashinfo" must fit NAME_MAX for names other programs made up to that length; the
    // record keeps the original path, so the shortened name is only the trash's own.
    constexpr int infoSuffixBytes = 10, counterBytes = 5;
    baseName = shortenedFileName (baseName, maxFileNameBytes - infoSuffixBytes - counterBytes);
    auto record = juce::String ("[Trash Info]\nPath=") + escapeTrashPath (item.getFullPathName()) +
                  "\nDeletionDate=" + localDeletionDate() + "\n";

    // The first try uses the plain name and later ones a counter: "a.wav", then "a.wav.2",
    // "a.wav.3". Each pass either finishes, returns an error or gives up its record file before
    // going on.
    for (int attempt = 1; attempt < 10000; ++attempt)
    {
        auto name = attempt == 1 ? baseName : baseName + "." + juce::String (attempt);
        auto infoFile = childOf (info, name + ".trashinfo");

        // The .trashinfo file reserves the name (created exclusively), then the item moves.
        auto fd = ::open (pathOf (infoFile), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // Another item holds this name, so the next counter is tried. Because creation is
            // exclusive, two programs trashing at once cannot reserve the same record.
            if (errno == EEXIST)
                continue;
            return failWithErrno ("Cannot write to the trash", errno);
        }
        int error = 0;
        auto* text = record.toRawUTF8();
        // The record is synced before the item moves, so that after a crash an item in the trash
        // still has its original path on disk.
        auto ok = writeAll (fd, text, std::strlen (text), error) && ::fsync (fd) == 0;
        // writeAll fills in the error itself; a value still 0 here means that fsync failed.
        if (!ok && error == 0)
            error = errno;
        if (::close (fd) != 0 && ok)
        {
            ok = false;
            error = errno;
        }
        if (!ok)
        {
            ::unlink (pathOf (infoFile));
            return failWithErrno ("Cannot write to the trash", error);
        }

        auto target = childOf (files, name);
        if (copy)
        {
            struct stat existing
            {
            };
            // The name can be taken in "files" although no record existed. copyTree needs a free
            // path, and the cleanup after a failed copy would otherwise remove somebody else's
            // item.
            if (::lstat (pathOf (target), &existing) == 0)
            {
                ::unlink (pathOf (infoFile));
                continue;
            }
            // A failed copy is undone together with its record; the original has not been touched
            // at this point.
            if (auto copied = copyTree (item, target); copied.failed())
            {
                removeTree (target);
                ::unlink (pathOf (infoFile));
                return copied;
            }
            syncFolder (files);
            // Reached only with a complete copy. If part of the original resists removal, the copy
            // and its record stay in the trash, since they may be the only whole version left.
            if (!removeTree (item))
                return juce::Result::fail ("Copied " + item.getFileName() +
                                           " to the trash, but cannot remove all of it here");
            syncFolder (item.getParentDirectory());
            return juce::Result::ok();
        }
        if (::renameat2 (AT_FDCWD, pathOf (item), AT_FDCWD, pathOf (target), RENAME_NOREPLACE) == 0)
        {
            syncFolder (files);
            syncFolder (item.getParentDirectory());
            return juce::Result::ok();
        }
        // Saved before unlink can change it. A taken name leads to the next counter; any other
        // error ends the attempt with the item still in place.
        auto renameError = errno;
        ::unlink (pathOf (infoFile));
        if (renameError == EEXIST || renameError == ENOTEMPTY)
            continue;
        return failWithErrno ("Cannot move " + item.getFileName() + " to the trash", renameError);
    }
    return juce::Result::fail ("The trash holds too many items of that name.");
}

juce::String findProgram (const juce::String& program)
{
    // A program given with a slash is taken as a path and not searched for in PATH.
    if (program.containsChar ('/'))
        return ::access (program.toRawUTF8(), X_OK) == 0 ? program : juce::String();

    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"),
                       ":", {});
    for (auto& folder : folders)
    {
        if (folder.isEmpty())
            continue;
        auto candidate = folder + "/" + program;
        struct stat info
        {
        };
        // Folders can pass the execute check too, so the candidate must also be a regular file.
        // The first match in PATH order wins.
        if (::stat (candidate.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) &&
            ::access (candidate.toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// State for starting one kind of item. The lock guards both the program name and the list of
// children, and startOpener and setOpenerProgram hold it while they use them.
struct DocumentOpener
{
    juce::CriticalSection lock;
    juce::String program{ "xdg-open" };
    std::vector<std::unique_ptr<juce::ChildProcess>> children; // kept until reaped
};

DocumentOpener& documentOpener()
{
    static DocumentOpener opener;
    return opener;
}
} // namespace

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty() || name == "." || name == ".." ||
        name.containsChar (juce::File::getSeparatorChar()))
        return {};
    auto prefix = folder.getFullPathName();
    // The root folder already ends in a separator; adding another would make the comparison below
    // fail.
    if (!prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix += juce::File::getSeparatorString();
    juce::File child (prefix + name);
    // juce::File may normalise the text it is given. If the path differs from the plain join, the
    // File would name something else, so an empty one is returned. A name like "~x" in /home/u
    // gives "/home/u/~x", which is kept unchanged because the tilde is not at the start.
    if (child.getFullPathName() != prefix + name)
        return {};
    return child;
}

PathKind pathKind (const juce::File& item)
{
    struct stat info
    {
    };
    if (!statPath (item, info))
        return PathKind::missing;
    if (S_ISREG (info.st_mode))
        return PathKind::regularFile;
    if (S_ISDIR (info.st_mode))
        return PathKind::folder;
    return PathKind::other;
}

juce::String cutToWholeCharacters (const juce::String& text, int maxBytes)
{
    juce::String kept;
    int used = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto size = (int)juce::CharPointer_UTF8::getBytesRequiredFor (c);
        // Stops at the first character that does not fit, even if a later one would. "aé" with a
        // limit of 2 gives "a", because "é" needs two bytes and the total would be 3. A zero or
        // negative limit gives an empty string.
        if (used + size > maxBytes)
            break;
        used += size;
        kept += juce::String::charToString (c);
    }
    return kept;
}

bool makeFolders (const juce::File& folder, unsigned int mode)
{
    struct stat info
    {
    };
    if (::stat (pathOf (folder), &info) == 0)
        return S_ISDIR (info.st_mode);
    auto parent = folder.getParentDirectory();
    // Recurses upwards until it meets something that exists. The root is its own parent, which
    // ends the recursion.
    if (parent != folder && !makeFolders (parent, mode))
        return false;
    if (::mkdir (pathOf (folder), (mode_t)mode) == 0)
        return true;
    // Another process may have made the folder between the first stat and mkdir; that is accepted
    // as long as it really is a folder.
    return errno == EEXIST && ::stat (pathOf (folder), &info) == 0 && S_ISDIR (info.st_mode);
}

bool fileNamesEqual (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

uint64_t modificationTimeMs (const juce::File& item)
{
    struct stat info
    {
    };
    // Times before 1970 would wrap in the unsigned result, so they also give 0.
    if (!statPath (item, info) || info.st_mtim.tv_sec < 0)
        return 0;
    // Fractions below a millisecond are dropped: 12 s and 345678900 ns give 12345.
    return (uint64_t)info.st_mtim.tv_sec * 1000u + (uint64_t)(info.st_mtim.tv_nsec / 1000000);
}

bool setModificationTimeMs (const juce::File& item, uint64_t milliseconds)
{
    if (item == juce::File())
        return false;
    struct timespec times[2];
    // The reverse split: 12345 becomes 12 s and 345000000 ns. Entry 0 is the access time and entry
    // 1 the modification time, and both get the same value.
    times[0].tv_sec = (time_t)(milliseconds / 1000u);
    times[0].tv_nsec = (long)(milliseconds % 1000u) * 1000000L;
    times[1] = times[0];
    return ::utimensat (AT_FDCWD, pathOf (item), times, 0) == 0;
}

int64_t sizeOnDisk (const juce::File& item)
{
    struct stat info
    {
    };
    if (!statPath (item, info))
        return -1;
    return (int64_t)info.st_size;
}

juce::Result renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    if (from == juce::File() || to == juce::File())
        return juce::Result::fail ("No path given.");

    if (::renameat2 (AT_FDCWD, pathOf (from), AT_FDCWD, pathOf (to), RENAME_NOREPLACE) == 0)
    {
        syncFolder (to.getParentDirectory());
        return juce::Result::ok();
    }
    auto error = errno;
    // Only these two errors suggest that the flag is unsupported, so only they lead to the
    // fallback. A taken name reports EEXIST and fails here.
    if (error != EINVAL && error != ENOSYS)
        return failWithErrno ("Cannot rename " + from.getFileName(), error);

    // File systems without RENAME_NOREPLACE: a hard link fails atomically when the name is taken.
    struct stat info
    {
    };
    if (::lstat (pathOf (from), &info) != 0)
        return failWithErrno ("Cannot rename " + from.getFileName(), errno);
    if (!S_ISDIR (info.st_mode))
    {
        // The item has both names for a moment; the old one is removed only after the new one
        // exists, so it is never without a name.
        if (::link (pathOf (from), pathOf (to)) != 0)
            return failWithErrno ("Cannot rename " + from.getFileName(), errno);
        ::unlink (pathOf (from));
        return juce::Result::ok();
    }
    // Folders cannot be linked: check, then rename (a narrow race on such file systems only).
    if (::lstat (pathOf (to), &info) == 0)
        return failWithErrno ("Cannot rename " + from.getFileName(), EEXIST);
    if (::rename (pathOf (from), pathOf (to)) != 0)
        return failWithErrno ("Cannot rename " + from.getFileName(), errno);
    return juce::Result::ok();
}

juce::Result replaceFileWith (const juce::File& target, const juce::File& source)
{
    if (target == juce::File() || source == juce::File())
        return juce::Result::fail ("No path given.");
    // The source's name disappears with this call. Only the folder entry is synced afterwards, so
    // the source's bytes should already be on disk, as writeNewFileDurably leaves them.
    if (::rename (pathOf (source), pathOf (target)) != 0)
        return failWithErrno ("Cannot replace " + target.getFileName(), errno);
    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

bool isLocked (const juce::File& item)
{
    struct stat info
    {
    };
    if (!statPath (item, info))
        return false;
    return (info.st_mode & S_IWUSR) == 0;
}

juce::Result setLocked (const juce::File& item, bool locked)
{
    struct stat info
    {
    };
    if (!statPath (item, info))
        return failWithErrno ("Cannot find " + item.getFileName(), errno);
    // Drops the file-type bits that st_mode also holds but keeps set-id and sticky bits. Locking
    // turns 0644 into 0444; unlocking turns 0464 into 0664.
    auto mode = (mode_t)(info.st_mode & 07777);
    mode = locked ? (mode_t)(mode & ~(mode_t)S_IWUSR) : (mode_t)(mode | (mode_t)S_IWUSR);
    if (::chmod (pathOf (item), mode) != 0)
        return failWithErrno ("Cannot change the permissions of " + item.getFileName(), errno);
    return juce::Result::ok();
}

juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& contents, size_t maxBytes)
{
    if (file == juce::File())
        return juce::Result::fail ("No path given.");

    // Non-blocking, so that opening a FIFO returns at once; fstat then decides on the opened item.
    auto fd = ::open (pathOf (file), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failWithErrno ("Cannot open " + file.getFileName(), errno);

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0)
    {
        auto error = errno;
        ::close (fd);
        return failWithErrno ("Cannot read " + file.getFileName(), error);
    }
    if (!S_ISREG (info.st_mode))
    {
        ::close (fd);
        return juce::Result::fail (file.getFileName() + " is not a regular file.");
    }
    // Judged from the opened descriptor, so the size belongs to the very file that is read, even
    // if the path is renamed meanwhile.
    if (info.st_size < 0 || (uint64_t)info.st_size > (uint64_t)maxBytes)
    {
        ::close (fd);
        return juce::Result::fail (file.getFileName() + " is too large.");
    }

    // Read one byte past the cap so that a file that grew since fstat is refused as well.
    juce::MemoryBlock buffer ((size_t)info.st_size + 1);
    size_t total = 0;
    for (;;)
    {
        // The length asked for is never 0, because a full buffer is enlarged or refused below; a
        // read of 0 bytes would look like the end of the file.
        auto got = ::read (fd, static_cast<char*> (buffer.getData()) + total, buffer.getSize() - total);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            auto error = errno;
            ::close (fd);
            return failWithErrno ("Cannot read " + file.getFileName(), error);
        }
        if (got == 0)
            break;
        total += (size_t)got;
        // Full means that the file has outgrown the size from fstat. With 100 bytes reported and a
        // cap of 150, the buffer goes from 101 to 151 bytes, and filling that proves the file too
        // large.
        if (total == buffer.getSize())
        {
            if (total > maxBytes)
            {
                ::close (fd);
                return juce::Result::fail (file.getFileName() + " is too large.");
            }
            buffer.ensureSize (std::min (buffer.getSize() * 2, maxBytes + 1));
        }
    }
    ::close (fd);
    buffer.setSize (total);
    // The caller's block changes only here, after everything has been read.
    contents.swapWith (buffer);
    return juce::Result::ok();
}

juce::Result writeNewFileDurably (const juce::File& file, const void* data, size_t numBytes,
                                  const juce::File& permissionsFrom)
{
    if (file == juce::File())
        return juce::Result::fail ("No path given.");

    // O_EXCL makes this fail on an existing file or link. That return comes before any cleanup, so
    // the unlink at the end can only follow a creation made here.
    auto fd = ::open (pathOf (file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return failWithErrno ("Cannot create " + file.getFileName(), errno);

    struct stat old
    {
    };
    // Done before any data is written. A mode of 04755 becomes 0755 and 0444 becomes 0644.
    // Changing the owner usually needs privileges, so when that fails the group alone is tried,
    // with -1 leaving the owner as it is.
    if (permissionsFrom != juce::File() && statPath (permissionsFrom, old) && S_ISREG (old.st_mode))
    {
        // Keep the replaced file's permissions and owner (best effort), never set-id bits, and
        // leave it writable by its owner.
        ::fchmod (fd, (mode_t)((old.st_mode & 0777) | S_IWUSR));
        if (::fchown (fd, old.st_uid, old.st_gid) != 0)
            ::fchown (fd, (uid_t)-1, old.st_gid);
    }

    int error = 0;
    auto ok = writeAll (fd, data, numBytes, error);
    if (ok && ::fsync (fd) != 0)
    {
        ok = false;
        error = errno;
    }
    struct stat written
    {
    };
    if (ok && (::fstat (fd, &written) != 0 || (uint64_t)written.st_size != (uint64_t)numBytes))
    {
        ok = false;
        error = EIO;
    }
    // A close error counts only if nothing failed earlier, so the first cause is the one reported.
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink (pathOf (file));
        return failWithErrno ("Cannot write " + file.getFileName(), error);
    }
    return juce::Result::ok();
}

juce::File homeTrashFolder()
{
    auto absoluteFromEnvironment = [] (const char* name) -> juce::File
    {
        // Relative values are ignored, as though the variable were not set.
        auto value = juce::SystemStats::getEnvironmentVariable (name, {}).trim();
        if (value.startsWithChar ('/'))
            return juce::File (value);
        return {};
    };
    if (auto overridden = absoluteFromEnvironment ("Z517_TRASH_DIR"); overridden != juce::File())
        return overridden;
    if (auto dataHome = absoluteFromEnvironment ("XDG_DATA_HOME"); dataHome != juce::File())
        return dataHome.getChildFile ("Trash");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

juce::Result moveToTrash (const juce::File& item)
{
    struct stat itemInfo
    {
    };
    // lstat, so a link is trashed itself, even when its target is missing.
    if (!lstatPath (item, itemInfo))
        return juce::Result::fail (item.getFileName() + " does not exist.");

    auto trash = homeTrashFolder();
    auto overridden =
        juce::SystemStats::getEnvironmentVariable ("Z517_TRASH_DIR", {}).trim().startsWithChar ('/');

    // Needed even if the item ends up in another file system's trash, because the device of this
    // folder is what gets compared below.
    if (!makePrivateFolders (trash.getChildFile ("files")))
        return juce::Result::fail ("The trash folder " + trash.getFullPathName() + " cannot be created.");

    struct stat trashInfo
    {
    };
    if (::stat (pathOf (trash.getChildFile ("files")), &trashInfo) != 0)
        return failWithErrno ("Cannot use the trash", errno);

    // A rename cannot cross file systems, so different device numbers rule out the simple move.
    if (trashInfo.st_dev != itemInfo.st_dev)
    {
        if (overridden)
            return juce::Result::fail ("The item lies on another file system than the trash.");
        // That file system's own trash, else a copy into the home trash. A move into a usable trash
        // that fails (no permission here, say) is that failure: a copy would fail to remove the item too,
        // after removing part of it.
        if (auto topTrash = topDirectoryTrash (item, itemInfo.st_dev); topTrash != juce::File())
            return moveIntoTrash (item, topTrash);
        return moveIntoTrash (item, trash, true);
    }
    return moveIntoTrash (item, trash);
}

namespace
{
// Starts the opener's program with the one argument, no shell between.
juce::Result startOpener (DocumentOpener& opener, const juce::String& argument)
{
    // Held through the launch, so the list and the program name cannot change under it. Finished
    // children are collected at the next call for the same opener.
    const juce::ScopedLock scope (opener.lock);

    // Reap programs that have finished (isRunning collects their exit status).
    opener.children.erase (std::remove_if (opener.children.begin(), opener.children.end(),
                                           [] (const auto& child) { return !child->isRunning(); }),
                           opener.children.end());

    auto program = findProgram (opener.program);
    if (program.isEmpty())
        return juce::Result::fail (opener.program + " is not installed.");

    auto child = std::make_unique<juce::ChildProcess>();
    // The 0 asks for neither output stream, so the program cannot stall on a pipe that nobody
    // reads. Success means only that it was started, not that it could open the item.
    if (!child->start (juce::StringArray{ program, argument }, 0))
        return juce::Result::fail ("Cannot start " + opener.program + ".");
    opener.children.push_back (std::move (child));
    return juce::Result::ok();
}

// Separate from documentOpener, so changing the program for addresses leaves the one for documents
// alone.
DocumentOpener& addressOpener()
{
    static DocumentOpener opener;
    return opener;
}

void setOpenerProgram (DocumentOpener& opener, const juce::String& program)
{
    const juce::ScopedLock scope (opener.lock);
    opener.program = program.isEmpty() ? juce::String ("xdg-open") : program;
}
} // namespace

juce::Result openDocument (const juce::File& item)
{
    // Everything else that exists is passed on, folders included; a link with a missing target is
    // refused.
    if (pathKind (item) == PathKind::missing)
        return juce::Result::fail (item.getFileName() + " does not exist.");
    return startOpener (documentOpener(), item.getFullPathName());
}

void setDocumentOpenerProgram (const juce::String& program)
{
    setOpenerProgram (documentOpener(), program);
}

bool isWebAddress (const juce::String& address)
{
    if (!(address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    if (rest.isEmpty() || rest.startsWithChar ('/'))
        return false;
    for (auto p = address.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return false;
    return true;
}

juce::Result openAddress (const juce::String& address)
{
    if (!isWebAddress (address))
        return juce::Result::fail ("\"" + address + "\" is not a web address.");
    return startOpener (addressOpener(), address);
}

void setAddressOpenerProgram (const juce::String& program)
{
    setOpenerProgram (addressOpener(), program);
}
} // namespace platform
