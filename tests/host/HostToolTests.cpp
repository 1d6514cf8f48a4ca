// The z517-host command, as scripts/install.sh and a developer use it.

#include "HostTestSupport.h"

namespace
{
// Runs the command-line host as a child process and judges it by exit code, printed text and the
// audio files it writes. Each test builds an argument list, passes it to a helper that blocks
// until the tool ends, then checks the result. Tests that need audio files keep them in a
// temporary folder that is deleted when the test scope ends, even after a failed assertion.
struct Run
{
    // Stays -1 when the process cannot be started, which matches none of the codes the tests
    // expect (0, 1 or 2).
    int exitCode = -1;
    juce::String output;
};

Run runTool (const juce::StringArray& arguments)
{
    juce::StringArray command{ hosttest::hostToolPath() };
    command.addArray (arguments);
    juce::ChildProcess process;
    Run run;
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Read before waiting: this drains the pipe until the tool closes it, whereas a tool with much
    // to print could block on a full pipe if the wait came first. Standard output and error arrive
    // in one string.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int)process.getExitCode();
    return run;
}

struct Scratch
{
    ~Scratch() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("z517-host-tool-", {}, false);
    // Declared after the folder because members are initialised in declaration order: the path
    // must exist before the directory is created.
    bool made = folder.createDirectory();
};
} // namespace

TEST (HostTool, DescribeWritesJson)
{
    const auto run = runTool ({ "describe", hosttest::pluginPath (hosttest::Kind::vst3), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The whole output is parsed, so any extra line printed beside the JSON would break this test.
    const auto json = juce::JSON::parse (run.output);
    EXPECT_EQ (json["name"].toString(), "Z517 Daviro");
    EXPECT_EQ (json["version"].toString(), "3.1.5");
    EXPECT_EQ (json["format"].toString(), "VST3");
    ASSERT_TRUE (json["parameters"].isArray());
    EXPECT_EQ (json["parameters"].size(), 42);
}

TEST (HostTool, DemoRendersAStereoFileAndPrintsItsPath)
{
    Scratch scratch;
    const auto out = scratch.folder.getChildFile ("demo.wav");
    const auto dry = scratch.folder.getChildFile ("dry.wav");
    const auto run = runTool ({ "demo", hosttest::pluginPath (hosttest::Kind::vst3), out.getFullPathName(),
                                "--seconds", "2", "--dry", dry.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The path must be the last thing printed, apart from trailing white space.
    EXPECT_TRUE (run.output.trim().endsWith (out.getFullPathName())) << run.output;

    juce::AudioBuffer<float> wet, original;
    double wetRate = 0, dryRate = 0;
    ASSERT_TRUE (hostkit::readAudioFile (out, wet, wetRate).wasOk());
    ASSERT_TRUE (hostkit::readAudioFile (dry, original, dryRate).wasOk());
    EXPECT_EQ (wetRate, 48000.0);
    EXPECT_EQ (wet.getNumChannels(), 2);
    // 2 seconds at 48000 Hz give 96000 samples, in the dry file too.
    EXPECT_EQ (wet.getNumSamples(), 96000);
    EXPECT_EQ (original.getNumSamples(), 96000);
    EXPECT_TRUE (hosttest::allFinite (wet));
    EXPECT_GT (wet.getRMSLevel (0, 0, wet.getNumSamples()), 0.01f);
    EXPECT_LE (wet.getMagnitude (0, wet.getNumSamples()), 1.0f);
}

// Render at another rate than the file's: the input is resampled and the output has the new rate and
// the same duration; a level set by name applies.
TEST (HostTool, RenderResamplesAndTakesParametersByName)
{
    Scratch scratch;
    const auto in = scratch.folder.getChildFile ("in.wav");
    const auto out = scratch.folder.getChildFile ("out.wav");
    const auto tone = hosttest::sine (2, 44100.0, 1000.0, 0.1f, 1.0);
    ASSERT_TRUE (hostkit::writeWavFile (in, tone, 44100.0, 32).wasOk());

    const auto run = runTool ({ "render", hosttest::pluginPath (hosttest::Kind::lv2), in.getFullPathName(),
                                out.getFullPathName(), "--rate", "96000", "--param", "Trim Out=-6" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::AudioBuffer<float> rendered;
    double rate = 0;
    ASSERT_TRUE (hostkit::readAudioFile (out, rendered, rate).wasOk());
    EXPECT_EQ (rate, 96000.0);
    EXPECT_NEAR (rendered.getNumSamples(), 96000, 1);
    // Compares the second half of each file, 0.5 s in both: 48000 samples at 96 kHz against 22050
    // at 44.1 kHz. This leaves out the start of the render, and 1 dB of tolerance allows for the
    // rest of the processing.
    EXPECT_NEAR (hosttest::decibelsBetween (rendered.getRMSLevel (0, 48000, 48000),
                                            tone.getRMSLevel (0, 22050, 22050)),
                 -6.0, 1.0);
}

TEST (HostTool, ReportsMistakes)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* says;
    };
    // Code 2 marks a bad command line, code 1 a path that cannot be used. "x.vst3" need not exist,
    // since the bad block size is what must be reported. "/tmp" exists, so it gets a different
    // message from a missing path.
    const Case cases[] = {
        { {}, 2, "usage" },
        { { "explode" }, 2, "unknown command" },
        { { "render", "x.vst3", "--block", "0" }, 2, "--block" },
        { { "describe", "/nonexistent/Nothing.vst3" }, 1, "no such file" },
        { { "describe", "/tmp" }, 1, "not a .vst3 bundle" },
        { { "render", hosttest::pluginPath (hosttest::Kind::vst3), "/nonexistent/in.wav", "/tmp/never.wav" },
          1,
          "no such file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }
}

TEST (HostTool, UnknownParameterFailsTheRender)
{
    Scratch scratch;
    const auto in = scratch.folder.getChildFile ("in.wav");
    // The input is a valid mono file of 9600 samples, so the unknown parameter is the only
    // intended reason to fail.
    ASSERT_TRUE (
        hostkit::writeWavFile (in, hosttest::sine (1, 48000.0, 440.0, 0.1f, 0.2), 48000.0, 24).wasOk());
    const auto out = scratch.folder.getChildFile ("out.wav");
    const auto run = runTool ({ "render", hosttest::pluginPath (hosttest::Kind::vst3), in.getFullPathName(),
                                out.getFullPathName(), "--param", "kv_z517_nonesuch=1" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("kv_z517_nonesuch")) << run.output;
    // A failed render must not leave an output file behind.
    EXPECT_FALSE (out.exists());
}
