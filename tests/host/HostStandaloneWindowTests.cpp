// The Standalone's window as a user sees it: started on a 1920 x 1080 virtual screen, its window must
// come up with the editor at its design size, settle (the editor's size negotiation ends), show the
// painted editor, and close from the window. A grab of the screen goes to the build folder as
// standalone-screen.png.

#include "HostTestSupport.h"
#include "XScreen.h"

#include <iostream>
#include <optional>
#include <set>

namespace
{
constexpr auto onDisplayVariable = "Z517_STANDALONE_ON_DISPLAY";
constexpr int screenWidth = 1920, screenHeight = 1080;
// The compact window's design size. JUCE's Standalone frames it (a border, its title bar with the
// Options button, and the muted-input notice above the editor).
constexpr int editorWidth = 372, editorHeight = 689, frameWidth = 16, frameHeight = 96;

std::optional<xscreen::Window> findStandaloneWindow (xscreen::Display& x)
{
    for (const auto& w : x.mappedTopWindows())
        if (juce::String (w.name).containsIgnoreCase ("Z517 Daviro") && w.width > 50 && w.height > 50)
            return w;
    return std::nullopt;
}

// Polls until `get` gives a value or the bounded wait ends (generous: the machine may be loaded).
template <typename Get> auto waitFor (Get get, int timeoutMs) -> decltype (get())
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        if (auto value = get())
            return value;
        if (juce::Time::getMillisecondCounter() > end)
            return {};
        juce::Thread::sleep (200);
    }
}

juce::Image toImage (const xscreen::Grab& grab)
{
    juce::Image image (juce::Image::RGB, grab.width, grab.height, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x)
            pixels.setPixelColour (x, y,
                                   juce::Colour (grab.pixels[(size_t)y * (size_t)grab.width + (size_t)x]));
    return image;
}

int distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int)colours.size();
}

// Runs inside xvfb-run: this process is an X client beside the Standalone.
void checkStandaloneOnThisDisplay()
{
    xscreen::Display x;
    ASSERT_TRUE (x.isOpen()) << "no X display";
    ASSERT_EQ (x.screenWidth(), screenWidth);
    ASSERT_EQ (x.screenHeight(), screenHeight);

    juce::ChildProcess standalone;
    ASSERT_TRUE (standalone.start (juce::StringArray{ hosttest::standalonePath() },
                                   juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // A failed check returns early: the Standalone must not outlive it.
    const struct KillOnReturn
    {
        juce::ChildProcess& process;
        ~KillOnReturn()
        {
            if (process.isRunning())
                process.kill();
        }
    } killOnReturn{ standalone };

    const auto first = waitFor ([&x] { return findStandaloneWindow (x); }, 90000);
    if (!first.has_value())
    {
        juce::String seen;
        for (const auto& w : x.mappedTopWindows())
            seen << "\n  \"" << w.name << "\" " << w.width << " x " << w.height;
        standalone.kill(); // before reading what it printed, which waits for its end
        FAIL() << "the Standalone's window never appeared; mapped windows:" << seen << "\n"
               << standalone.readAllProcessOutput();
    }

    // Settled: two samples a second apart agree. A resize loop never gives two equal samples in a row.
    auto last = *first;
    bool settled = false;
    for (int attempt = 0; attempt < 30 && !settled; ++attempt)
    {
        juce::Thread::sleep (1000);
        const auto now = x.geometry (last.id);
        ASSERT_TRUE (now.has_value()) << "the window went away";
        settled = now->sameGeometry (last);
        last = *now;
    }
    EXPECT_TRUE (settled) << "the window kept changing size: " << last.width << " x " << last.height;
    juce::Thread::sleep (1000); // and stays so
    const auto later = x.geometry (last.id);
    ASSERT_TRUE (later.has_value());
    EXPECT_TRUE (later->sameGeometry (last)) << later->width << " x " << later->height;
    std::cout << "Standalone window " << last.width << " x " << last.height << " at " << last.x << ", "
              << last.y << std::endl;

    // The editor at its design size, wholly on the screen.
    EXPECT_GE (last.width, editorWidth);
    EXPECT_LE (last.width, editorWidth + frameWidth);
    EXPECT_GE (last.height, editorHeight);
    EXPECT_LE (last.height, editorHeight + frameHeight);
    const juce::Rectangle<int> windowArea (last.x, last.y, last.width, last.height);
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, screenWidth, screenHeight).contains (windowArea))
        << windowArea.toString();

    const auto screen = toImage (x.grabScreen());
    ASSERT_TRUE (screen.isValid());
    const auto folder = juce::File (hosttest::fromEnvironment ("Z517_TEST_BUILD_DIR", "."));
    for (auto [name, image] : { std::pair{ "standalone-screen.png", screen },
                                std::pair{ "standalone-window.png", screen.getClippedImage (windowArea) } })
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // Painted, not an empty window: the faceplate, knobs and text give many colours.
    const auto editorArea =
        windowArea.withTrimmedTop (last.height - editorHeight).getIntersection (screen.getBounds());
    const auto colours = distinctColours (screen, editorArea);
    std::cout << "Colours in the editor area: " << colours << std::endl;
    EXPECT_GT (colours, 200) << "the editor area looks unpainted";

    // Closing from the window ends the application.
    EXPECT_TRUE (x.askToClose (last.id));
    const auto ended = standalone.waitForProcessToFinish (60000);
    EXPECT_TRUE (ended) << "the Standalone did not quit when its window was closed";
    if (!ended)
        standalone.kill();
    const auto output = standalone.readAllProcessOutput();
    std::cout << output; // CTest fails the run on any JUCE assertion the Standalone printed
    if (ended)
        EXPECT_EQ ((int)standalone.getExitCode(), 0) << output;
}
} // namespace

TEST (HostStandalone, WindowShowsTheEditorAndSettles)
{
    if (juce::SystemStats::getEnvironmentVariable (onDisplayVariable, {}).isNotEmpty())
    {
        checkStandaloneOnThisDisplay();
        return;
    }

    ASSERT_NE (juce::String (Z517_XVFB_RUN_PROGRAM), "") << "xvfb-run is missing: run scripts/setup.sh";
    ASSERT_TRUE (juce::File (hosttest::standalonePath()).existsAsFile()) << hosttest::standalonePath();

    // Its own HOME: JUCE's Standalone keeps its audio settings in ~/.config.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("z517-standalone-home-", {}, false);
    ASSERT_TRUE (home.createDirectory());

    // This executable again, as an X client on the virtual screen, running only this test.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::ChildProcess run;
    ASSERT_TRUE (run.start (
        juce::StringArray{ "/usr/bin/env", "HOME=" + home.getFullPathName(), "GSETTINGS_BACKEND=memory",
                           juce::String (onDisplayVariable) + "=1", "timeout", "-s", "KILL", "400",
                           Z517_XVFB_RUN_PROGRAM, "-a", "-s", "-screen 0 1920x1080x24", self,
                           "--gtest_filter=HostStandalone.WindowShowsTheEditorAndSettles" },
        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = run.readAllProcessOutput();
    run.waitForProcessToFinish (60000);
    const auto exitCode = (int)run.getExitCode();
    home.deleteRecursively();

    std::cout << output;
    // A run ended by a signal can read as exit code 0: the inner run's own verdict decides.
    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;
}
