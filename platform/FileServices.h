#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// File services that JUCE 7 does not give exactly enough on Linux: millisecond modification times,
// renames that never replace, the owner-write-bit lock, guarded whole-file reads, durable new files,
// the freedesktop.org trash and opening a document with the desktop's program.
namespace platform
{
enum class PathKind
{
    missing,     // nothing there (or the path cannot be queried)
    regularFile, // a plain file (a symbolic link to one counts as one)
    folder,      // a directory (or a link to one)
    other        // a FIFO, socket, device or anything else that must not be opened as a file
};

// What lies at the path, following symbolic links.
PathKind pathKind (const juce::File& item);

// The item called `name` directly inside `folder`, joined by text. Use it for every name that comes
// from a user or from the disk: juce::File::getChildFile reads a leading "~" as a home folder (and
// "~name" as another user's), and a name that is not absolute then resolves against the working
// directory. Empty when the name is empty, ".", "..", or holds a separator or a zero character.
juce::File childOf (const juce::File& folder, const juce::String& name);

// Creates a folder and its missing parents (mode less the umask); true when it is a folder afterwards.
// Existing folders are taken through links. Unlike juce::File::createDirectory, a folder that another
// process makes at the same moment counts as made, so two instances starting at once both go on.
bool makeFolders (const juce::File& folder, unsigned int mode = 0777);

// The longest file name Linux takes, in bytes (NAME_MAX).
constexpr int maxFileNameBytes = 255;

// The longest start of the text whose UTF-8 takes at most maxBytes, cut between whole characters.
juce::String cutToWholeCharacters (const juce::String& text, int maxBytes);

// Names compare by the platform's rule (case-sensitive on Linux).
bool fileNamesEqual (const juce::String& a, const juce::String& b);

// Last modification time in milliseconds since 1970-01-01 UTC (from st_mtim, not whole seconds);
// 0 when the item cannot be queried.
uint64_t modificationTimeMs (const juce::File& item);

// Sets the modification (and access) time to the given milliseconds since 1970.
bool setModificationTimeMs (const juce::File& item, uint64_t milliseconds);

// Size in bytes as the file system reports it, -1 when the item cannot be queried.
int64_t sizeOnDisk (const juce::File& item);

// Renames a file or folder; fails, touching nothing, when anything already exists at the target
// (renameat2 with RENAME_NOREPLACE). A target that differs from the source only in letter case is
// a different name on Linux and is never replaced either.
juce::Result renameWithoutReplacing (const juce::File& from, const juce::File& to);

// Atomically replaces the target with the source file (rename(2) over it) and makes the rename
// durable by syncing the folder. Both must lie in the same folder tree on one file system.
juce::Result replaceFileWith (const juce::File& target, const juce::File& source);

// "Locked" means the owner's write bit is clear (root passes every access check, so the bit is the
// only lock that means something for everyone). False for a missing item.
bool isLocked (const juce::File& item);

// Clears or sets only the owner's write bit; the other permission bits are kept.
juce::Result setLocked (const juce::File& item, bool locked);

// Reads a whole regular file of at most maxBytes into the block. Refuses anything that is not a
// regular file when opened (a FIFO would block the reader, a device never ends) and anything larger
// than the cap, without reading it. The block is left unchanged on failure.
juce::Result readRegularFile (const juce::File& file, juce::MemoryBlock& contents, size_t maxBytes);

// Creates a new file that must not exist yet, writes all bytes, syncs them to the disk and checks
// the size the file system reports. Permissions come from permissionsFrom when that is an existing
// regular file (its owner write bit set), else the usual 0644 less the umask. On any failure the
// new file is removed again; an existing file at the path is never touched.
juce::Result writeNewFileDurably (const juce::File& file, const void* data, size_t numBytes,
                                  const juce::File& permissionsFrom = {});

// The trash folder used by moveToTrash: $Z517_TRASH_DIR when set to an absolute path (tests), else
// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
juce::File homeTrashFolder();

// Moves a file or folder into the freedesktop.org trash with a .trashinfo record (original path and
// deletion date), so that file managers can restore it. Never overwrites anything in the trash and
// never deletes: on failure the item stays where it was. An item on another file system than the
// home trash goes to that file system's $topdir/.Trash-$uid (not with $Z517_TRASH_DIR set).
juce::Result moveToTrash (const juce::File& item);

// Opens a document or folder with the desktop's program (xdg-open), passing the path as one
// argument (no shell). Returns once the program is started.
juce::Result openDocument (const juce::File& item);

// Test seam: the program openDocument starts (empty restores "xdg-open").
void setDocumentOpenerProgram (const juce::String& program);

// True for an absolute http or https address without spaces or control characters (so that the opener
// can never read it as an option or a file).
bool isWebAddress (const juce::String& address);

// Opens a web address in the desktop's browser (xdg-open), passing it as one argument (no shell).
// Refuses anything isWebAddress does not accept. Returns once the program is started.
juce::Result openAddress (const juce::String& address);

// Test seam: the program openAddress starts (empty restores "xdg-open").
void setAddressOpenerProgram (const juce::String& program);
} // namespace platform
