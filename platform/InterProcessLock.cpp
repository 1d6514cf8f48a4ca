#include "platform/InterProcessLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
InterProcessLock::InterProcessLock (const juce::File& item, Target target, int timeoutMs)
{
    if (item == juce::File())
        return;
    const auto* path = item.getFullPathName().toRawUTF8();
    fd = target == Target::folder ? ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : ::open (path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;

    // Polled rather than blocking, so that a stuck holder costs a refused write, not a hung host. The
    // polls stay quick for the whole wait: a holder that takes the lock again at once (one
    // read-modify-write after another) leaves only short gaps, and on a loaded machine slow polls
    // would meet none before the time runs out.
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const auto waited = juce::Time::getMillisecondCounter() - start;
        if (waited >= (juce::uint32)juce::jmax (0, timeoutMs))
            break;
        ::usleep (waited < 200 ? 50 : 1000);
    }
    ::close (fd);
    fd = -1;
}

InterProcessLock::~InterProcessLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}
} // namespace platform
