#pragma once

#include "browser/BankIndex.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

// The background scan of the preset bank: one walk of the folder tree per pass builds a fresh
// BankIndex, copying unchanged entries from the previous one and opening at most a fixed number of
// preset files, and hands it to the message thread. The walk only reads: it never creates, writes or
// removes anything on disk.

namespace bankscan
{
constexpr int readBudgetPerPass = 2000;
constexpr int stopTimeoutMs = 4000;

// The name of the scan thread, and the name its OS thread gets: Linux keeps at most 15 bytes, and a
// longer name is not applied at all.
inline const juce::String threadName{ "Z517 preset bank poll" };
constexpr int maxOsThreadNameBytes = 15;

// The first whole UTF-8 characters of the name that fit in maxOsThreadNameBytes.
juce::String osThreadNameFor (const juce::String& name);

// Test seam: called on the scanning thread just before a preset file is opened, with that file.
// Tests use it to change the disk between the listing and the read. Set it while no scan runs.
void setBeforeReadHook (std::function<void (const juce::File&)> hook);

// A file's name without its last extension: cut at the last "." when it lies after the first character.
juce::String presetNameOf (const juce::String& fileName);
} // namespace bankscan

// Fills the index from the tree under the root; resets it first. Reuses entries of the previous index
// (same exact path, same modification time, already read). Asks the thread, when given, whether it
// must stop. False, with an empty index, when the root is not a folder; false when asked to stop.
bool buildBankIndex (const juce::File& root, juce::Thread* thread, BankIndex& index,
                     const BankIndex* previous);

// Walks one folder and everything below it: every child that is not a symbolic link and whose name
// does not start with "." adds hash64 (full path) + modification time (ms) to the sum, which wraps at
// 64 bits. With an index, preset files (".Z517Preset" in any case, temporary names left out) are
// appended, reading at most `budget` files (the budget is shared by the whole walk). Returns the sum,
// or 0 when the thread was asked to stop. With no thread, index or previous index and a budget of 0 it
// gives the same fingerprint as a full scan of the same tree.
int64_t walkBankFolder (const juce::File& root, const juce::File& folder, juce::Thread* thread,
                        BankIndex* index, const BankIndex* previous, int& budget);

// What receives a finished pass on the message thread. The scan thread holds only a weak reference,
// taken on the message thread before it starts, so a receiver deleted meanwhile gets nothing.
class BankIndexReceiver
{
public:
    virtual ~BankIndexReceiver();

    // fingerprint: 0 with a null index (the pass failed: no bank root). generation: the removal
    // generation the pass was started with; ownChangeGeneration: the count of the browser's own
    // changes on disk when it started.
    virtual void onBankIndexArrived (int64_t fingerprint, BankIndexPtr index, int generation,
                                     int ownChangeGeneration) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BankIndexReceiver)
};

// Carries one pass to the message thread.
class BankIndexMessage : public juce::MessageManager::MessageBase
{
public:
    BankIndexMessage (juce::WeakReference<BankIndexReceiver> receiver, int64_t fingerprint,
                      BankIndexPtr index, int generation, int ownChangeGeneration);
    void messageCallback() override;

    juce::WeakReference<BankIndexReceiver> receiver;
    int64_t fingerprint = 0;
    BankIndexPtr index;
    int generation = 0;
    int ownChangeGeneration = 0;
};

// One pass per start ("Z517 preset bank poll"). The message thread sets the previous index and the
// generations only through startPass, while the thread is not running.
class BankFingerprintThread : public juce::Thread
{
public:
    explicit BankFingerprintThread (BankIndexReceiver& owner);
    ~BankFingerprintThread() override;

    // Message thread. Starts one pass unless one is running (false then, nothing changed).
    bool startPass (BankIndexPtr previous, int generation, int ownChangeGeneration);

    void run() override;

    // Where the pass looks (the bank root by default; tests point it elsewhere). Set while idle.
    void setRootForTesting (const juce::File& root) { rootOverride = root; }

    int getGeneration() const noexcept { return generation; }
    const BankIndexPtr& getPreviousIndex() const noexcept { return previousIndex; }

private:
    BankIndexReceiver& owner;
    juce::WeakReference<BankIndexReceiver> ownerToken; // made on the message thread, copied by the pass
    BankIndexPtr previousIndex;
    int generation = 0;
    int ownChangeGeneration = 0;
    juce::File rootOverride;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankFingerprintThread)
};

// The browser's own removals since the last scan that started after them: the index may still list
// those files until such a scan arrives, so the search leaves them out. Message thread only.
struct BankRemovals
{
    std::unordered_set<juce::String, BankIndex::PathHash> removedPaths; // exact paths
    std::vector<juce::String> removedFolderPrefixes;                    // folder path + "/"
    int removalGeneration = 0;

    void markPathRemoved (const juce::String& path);
    void markFolderRemoved (const juce::String& folderPath);
    bool isPathRemoved (const juce::String& path) const;

    // An index whose pass started at this generation arrived: clear the marks when nothing was
    // removed since then.
    void indexArrived (int passGeneration);
};
