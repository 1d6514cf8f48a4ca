#pragma once

#include <juce_core/juce_core.h>

// Exclusive locks that other processes of ours respect (flock), for read-modify-write cycles on files
// several instances share. Never taken on the audio thread, never held while waiting for the user:
// a holder does its file work and lets go.
namespace platform
{
class InterProcessLock
{
public:
    enum class Target
    {
        lockFile, // a file kept for the lock (created when missing, owner-only)
        folder    // an existing folder, locked itself so that nothing is made inside it
    };

    // Waits up to timeoutMs for another holder; isHeld() says whether the lock was taken.
    InterProcessLock (const juce::File& item, Target target, int timeoutMs = defaultTimeoutMs);
    ~InterProcessLock();

    bool isHeld() const noexcept { return fd >= 0; }

    static constexpr int defaultTimeoutMs = 5000;

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (InterProcessLock)
};
} // namespace platform
