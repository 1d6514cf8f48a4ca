#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport
{
// Caps the size of any file this process writes (RLIMIT_FSIZE) while it lives, with SIGXFSZ ignored: a
// write past the cap then fails with EFBIG, the way a full disk fails one with ENOSPC, instead of killing
// the process. Report results only after it is gone: a log file written by this process is capped too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
        : previousHandler (std::signal (SIGXFSZ, SIG_IGN))
    {
        ::getrlimit (RLIMIT_FSIZE, &saved);
        auto tight = saved;
        tight.rlim_cur = bytes;
        active = ::setrlimit (RLIMIT_FSIZE, &tight) == 0;
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const noexcept { return active; }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    void (*previousHandler) (int);
    ::rlimit saved{};
    bool active = false;
};
} // namespace testsupport
