/*
 * Walks the preset bank on disk, sums what it finds into a fingerprint, builds a sorted,
 * searchable index and delivers both to the message thread. A pass goes from startPass to run on
 * the background thread, through buildBankIndex and the recursive walkBankFolder, and ends in a
 * posted message that reaches the receiver only if it still exists. The previous index feeds the
 * next pass, so presets with an unchanged modification time are not read again. Removal marks are
 * kept beside the index until a pass arrives that carries the current removal count.
 */
#include "browser/BankScan.h"

#include "platform/DirectoryListing.h"
#include "platform/FileServices.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/PresetFile.h"
#include "presets/SearchFolding.h"
#include "processor/Identifiers.h"

#include <algorithm>

namespace
{
std::function<void (const juce::File&)>& beforeReadHook()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}

// A null thread means a direct call that cannot be cancelled, so the walk then runs to its end.
bool mustStop (juce::Thread* thread)
{
    return thread != nullptr && thread->threadShouldExit();
}

bool sameFolderPath (const juce::String& a, const juce::String& b)
{
    return a == b || a.equalsIgnoreCase (b);
}

// The parent's path relative to the root, "/"-separated; empty for a file directly in the root.
juce::String folderTextOf (const juce::File& root, const juce::File& file)
{
    auto parent = file.getParentDirectory();
    if (sameFolderPath (parent.getFullPathName(), root.getFullPathName()))
        return {};
    return parent.getRelativePathFrom (root);
}
} // namespace

namespace bankscan
{
juce::String osThreadNameFor (const juce::String& name)
{
    return platform::cutToWholeCharacters (name, maxOsThreadNameBytes);
}

// The hook is called on whichever thread does the reading and has no lock, so set it while no pass
// is running.
void setBeforeReadHook (std::function<void (const juce::File&)> hook)
{
    beforeReadHook() = std::move (hook);
}

juce::String presetNameOf (const juce::String& fileName)
{
    // Only the last dot counts, so "Lead.v2.ext" gives "Lead.v2"; a dot at position 0 is kept as
    // part of the name.
    auto dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}
} // namespace bankscan

// With a null index only the fingerprint is computed and no preset is read. The budget is a
// reference shared by the whole recursion, so it limits file reads per pass, not per folder. A
// return of 0 can mean the walk was stopped, so callers check the thread before using the result.
int64_t walkBankFolder (const juce::File& root, const juce::File& folder, juce::Thread* thread,
                        BankIndex* index, const BankIndex* previous, int& budget)
{
    uint64_t sum = 0; // wraps at 64 bits

    auto listing = platform::listFolder (folder);
    // Names that cannot be used still enter the sum, so a change among them changes the
    // fingerprint although they get no entry.
    if (listing.unusableNames > 0)
    {
        sum += listing.unusableNamesHash;
        if (index != nullptr)
            index->unusableNames += listing.unusableNames;
    }
    const auto folderPrefix = folder.getFullPathName() + juce::File::getSeparatorString();
    for (const auto& child : listing.entries)
    {
        if (mustStop (thread))
            return 0;

        const auto& fileName = child.name;
        if (child.kind == platform::EntryKind::link || fileName.startsWithChar ('.'))
            continue; // not counted, not entered, not followed

        const juce::File file (folderPrefix + fileName);
        const auto path = file.getFullPathName();
        const auto modTime = platform::modificationTimeMs (file);
        // Addition makes the result independent of the order in which the system lists files. A
        // rename changes the hash part and a rewrite the time part; folders and files that are not
        // presets count too.
        sum += (uint64_t)path.hashCode64() + modTime;

        if (child.kind == platform::EntryKind::folder)
        {
            sum += (uint64_t)walkBankFolder (root, file, thread, index, previous, budget);
            // Without this second check the 0 from a stopped subfolder would be added as if it
            // were a real sum.
            if (mustStop (thread))
                return 0;
            continue;
        }

        if (index == nullptr || !file.hasFileExtension (ids::presetExtension))
            continue;

        const auto name = bankscan::presetNameOf (fileName);
        if (isTempFileName (name))
            continue; // counted above, never listed

        // An entry is reused only if its metadata was read before, so presets that missed the
        // budget in one pass are tried again in the next. Reuse costs no budget.
        if (previous != nullptr)
            if (const auto* old = previous->find (path);
                old != nullptr && old->modTime == (int64_t)modTime && old->metadataRead)
            {
                index->entries.push_back (*old);
                continue;
            }

        const auto folderText = folderTextOf (root, file);
        BankIndex::Entry entry;
        entry.path = path;
        entry.modTime = (int64_t)modTime;

        // Out of budget, the preset is still listed and can be found by name and folder; its
        // metadataRead stays false.
        if (budget <= 0)
        {
            ++index->unreadCount;
            entry.searchText = foldForSearch (name + " " + folderText);
        }
        else
        {
            if (mustStop (thread))
                return 0;
            --budget;
            if (auto& hook = beforeReadHook())
                hook (file);
            PresetRecord record;
            // Set even when the read fails, so a broken file is not read again until its
            // modification time changes.
            entry.metadataRead = true;
            entry.readable = readPresetRecord (file, record);
            entry.description = record.note;
            entry.tags = record.tags;
            for (const auto& tag : entry.tags)
                entry.foldedTags.add (foldForSearch (tag));
            entry.searchText = foldForSearch (name + " " + folderText + " " + entry.description + " " +
                                              entry.tags.joinIntoString (" "));
        }
        index->entries.push_back (std::move (entry));
    }
    return (int64_t)sum;
}

// On false the index must be discarded: a stopped walk can leave entries that are partial,
// unsorted and missing from entryByPath.
bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index,
                     const BankIndex* previous)
{
    index.entries.clear();
    index.entryByPath.clear();
    index.unreadCount = 0;
    index.fingerprint = 0;
    index.unusableNames = 0;

    // A linked root is followed (banks kept on another disk); links inside the bank are not.
    if (root == juce::File() || platform::pathKind (root) != platform::PathKind::folder)
        return false;

    int budget = bankscan::readBudgetPerPass;
    index.fingerprint = walkBankFolder (root, root, thread, &index, previous, budget);
    if (mustStop (thread))
        return false;

    // Every path starts with the root and a separator, so comparing what follows gives the same order
    // as comparing whole paths, at a fraction of the cost.
    const auto prefixLength = root.getFullPathName().length() + 1;
    // Sorting small key and position pairs avoids swapping whole entries; each entry is moved once
    // afterwards.
    std::vector<std::pair<juce::String, size_t>> keys;
    keys.reserve (index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i)
        keys.emplace_back (index.entries[i].path.substring (prefixLength), i);
    // Natural order ignoring case puts "Pad 2" before "pad 10".
    std::sort (keys.begin(), keys.end(),
               [] (const auto& a, const auto& b) { return a.first.compareNatural (b.first, false) < 0; });
    std::vector<BankIndex::Entry> sorted;
    sorted.reserve (keys.size());
    for (const auto& key : keys)
        sorted.push_back (std::move (index.entries[key.second]));
    index.entries = std::move (sorted);

    // Filled only after the sort, because the map stores final positions in entries.
    index.entryByPath.reserve (index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i)
        index.entryByPath.emplace (index.entries[i].path, (int)i);
    return true;
}

//==============================================================================
BankIndexReceiver::~BankIndexReceiver()
{
    // Turns the weak references held by queued messages null, so a late result is dropped.
    masterReference.clear();
}

BankIndexMessage::BankIndexMessage (juce::WeakReference<BankIndexReceiver> r, int64_t f, BankIndexPtr i,
                                    int g, int own)
    : receiver (std::move (r))
    , fingerprint (f)
    , index (std::move (i))
    , generation (g)
    , ownChangeGeneration (own)
{
}

void BankIndexMessage::messageCallback()
{
    if (auto* target = receiver.get())
        target->onBankIndexArrived (fingerprint, std::move (index), generation, ownChangeGeneration);
}

//==============================================================================
BankFingerprintThread::BankFingerprintThread (BankIndexReceiver& o)
    : juce::Thread (bankscan::threadName)
    , owner (o)
    , ownerToken (&o)
{
}

// The thread uses this object's members, so it has to end before they are destroyed. The walk
// checks for the stop request at each entry, but a file read in progress finishes first.
BankFingerprintThread::~BankFingerprintThread()
{
    stopThread (bankscan::stopTimeoutMs);
}

bool BankFingerprintThread::startPass (BankIndexPtr previous, int newGeneration, int newOwnChangeGeneration)
{
    // run reads the fields below without a lock, so they may change only while no pass is running.
    if (isThreadRunning())
        return false;
    ownerToken = &owner; // the weak reference's shared state is made here, on the message thread
    previousIndex = std::move (previous);
    generation = newGeneration;
    ownChangeGeneration = newOwnChangeGeneration;
    return startThread();
}

void BankFingerprintThread::run()
{
    // JUCE's own naming of the OS thread fails on Linux for names longer than 15 bytes.
    juce::Thread::setCurrentThreadName (bankscan::osThreadNameFor (getThreadName()));

    const auto root = rootOverride != juce::File() ? rootOverride : getBankRoot();
    auto fresh = std::make_shared<BankIndex>();
    const auto built = buildBankIndex (root, this, *fresh, previousIndex.get());
    // A stopped pass posts nothing, whereas a missing root goes on to post fingerprint 0 with a
    // null index.
    if (threadShouldExit())
        return;

    // Taken before the next line moves fresh away.
    const auto fingerprint = built ? fresh->fingerprint : 0;
    BankIndexPtr posted = built ? BankIndexPtr (std::move (fresh)) : BankIndexPtr();
    (new BankIndexMessage (ownerToken, fingerprint, std::move (posted), generation, ownChangeGeneration))
        ->post();
}

//==============================================================================
void BankRemovals::markPathRemoved (const juce::String& path)
{
    removedPaths.insert (path);
    ++removalGeneration;
}

void BankRemovals::markFolderRemoved (const juce::String& folderPath)
{
    // The closing slash keeps a removed "/Banks/Bass" from also hiding "/Banks/Bassoon/A".
    removedFolderPrefixes.push_back (folderPath.endsWithChar ('/') ? folderPath : folderPath + "/");
    ++removalGeneration;
}

bool BankRemovals::isPathRemoved (const juce::String& path) const
{
    if (removedPaths.count (path) != 0)
        return true;
    for (const auto& prefix : removedFolderPrefixes)
        if (path.startsWith (prefix))
            return true;
    return false;
}

void BankRemovals::indexArrived (int passGeneration)
{
    // A pass with another count may have listed files before they were removed. If a pass carries
    // 3 and a removal raises the count to 4, its arrival keeps all marks; a pass carrying 4 clears
    // them.
    if (passGeneration != removalGeneration)
        return;
    removedPaths.clear();
    removedFolderPrefixes.clear();
}
