#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// Tests whose suite name holds "InWindow" put real windows on a display with a window manager and send
// events through JUCE's peer or xdotool; CTest runs them through tests/support/with-desktop.sh and
// leaves them out of the plain run. Run by hand without a display, they skip.
#define Z517_REQUIRE_DESKTOP()                                                                   \
    do                                                                                           \
    {                                                                                            \
        const char* display = std::getenv ("DISPLAY");                                           \
        if (display == nullptr || *display == 0)                                                 \
            GTEST_SKIP() << "needs a display with a window manager: tests/support/with-desktop.sh"; \
    } while (false)
