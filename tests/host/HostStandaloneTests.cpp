// The Standalone as a user starts it: on an X display (here a virtual one), with no sound card.

#include "HostTestSupport.h"

#include <iostream>

// It must come up and keep running until it is told to stop: `timeout` ends it after a few seconds and
// then reports 124. A crash at start-up or in its first seconds gives another code.
TEST (HostStandalone, RunsOnAVirtualDisplayUntilStopped)
{
    ASSERT_NE (juce::String (Z517_XVFB_RUN_PROGRAM), "") << "xvfb-run is missing: run scripts/setup.sh";
    ASSERT_TRUE (juce::File (hosttest::standalonePath()).existsAsFile()) << hosttest::standalonePath();

    // Its own HOME: JUCE's Standalone keeps its audio settings in ~/.config.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("z517-standalone-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray{ "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                   "GSETTINGS_BACKEND=memory", Z517_XVFB_RUN_PROGRAM, "-a",
                                                   "-s", "-screen 0 1280x1024x24", "timeout", "-s", "TERM",
                                                   "6", hosttest::standalonePath() },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    const auto exitCode = (int)process.getExitCode();
    home.deleteRecursively();

    std::cout << output; // CTest fails the run on any JUCE assertion the Standalone printed
    EXPECT_EQ (exitCode, 124) << output;
}
