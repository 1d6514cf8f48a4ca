// z517-host: loads a VST3 or LV2 plug-in by path through JUCE's hosting classes, describes it and
// renders WAV files through it.

#include "AudioFiles.h"
#include "DemoSignal.h"
#include "HostKit.h"

#include <iostream>

namespace
{
// Goes to standard output when help is asked for or no arguments are given, and to standard error
// after a mistake, so it never mixes with the JSON of a successful describe.
const char* const usage =
    "usage:\n"
    "  z517-host describe <plugin> [--rate R] [--block N] [--json]\n"
    "  z517-host render <plugin> <in.wav> <out.wav> [--rate R] [--block N] [--param id=value]...\n"
    "                   [--bits 16|24|32] [--tail SECONDS] [--keep-latency]\n"
    "  z517-host demo <plugin> <out.wav> [--rate R] [--block N] [--seconds S] [--param id=value]...\n"
    "                 [--bits 16|24|32] [--dry dry.wav] [--no-demo-settings]\n"
    "\n"
    "<plugin> is a .vst3 bundle or an .lv2 bundle folder. A parameter is named by its id\n"
    "(e.g. kv_z517_eq1gain_sldr) or its name (\"LB Gain\"); the value is text as the plug-in reads it.\n"
    "render processes at the file's rate unless --rate is given (the input is then resampled); the\n"
    "reported latency is removed unless --keep-latency is given, so the output lines up with the input.\n";

// One set of options serves all commands. parse accepts each option whatever the command, and the
// command reads only what it needs; describe, for example, ignores --tail.
struct Arguments
{
    juce::StringArray positional;
    // 0 means not given: describe and demo then use 48000, while render takes the input file's
    // rate.
    double rate = 0.0;
    int block = 512;
    int bits = 24;
    double seconds = 8.0;
    double tail = 0.0;
    bool json = false;
    bool keepLatency = false;
    bool demoSettings = true;
    juce::String dry;
    std::vector<hostkit::ParameterSetting> settings;
    // Empty when parsing succeeded; otherwise main prints it and runs no command.
    juce::String error;
};

// Expects the arguments with the command name already removed. Options and positional paths may
// come in any order, and only the first problem is reported.
Arguments parse (const juce::StringArray& args)
{
    Arguments a;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the value after the current option and moves the loop's own index past it. With
        // "--rate 44100" at indices 0 and 1, i becomes 1 here and the loop goes on at 2, so the
        // value is not read again as a positional argument.
        const auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
            {
                a.error = arg + " needs a value";
                return {};
            }
            return args[++i];
        };

        if (arg == "--rate")
            a.rate = next().getDoubleValue();
        else if (arg == "--block")
            a.block = next().getIntValue();
        else if (arg == "--bits")
            a.bits = next().getIntValue();
        else if (arg == "--seconds")
            a.seconds = next().getDoubleValue();
        else if (arg == "--tail")
            a.tail = next().getDoubleValue();
        else if (arg == "--dry")
            a.dry = next();
        else if (arg == "--json")
            a.json = true;
        else if (arg == "--keep-latency")
            a.keepLatency = true;
        else if (arg == "--no-demo-settings")
            a.demoSettings = false;
        else if (arg == "--param")
        {
            hostkit::ParameterSetting s;
            const auto value = next();
            // The error check comes first so that a missing value keeps its "needs a value"
            // message instead of being reported as a malformed pair.
            if (a.error.isEmpty() && !hostkit::parseParameterSetting (value, s))
                a.error = "--param wants id=value, not \"" + value + "\"";
            a.settings.push_back (s);
        }
        else if (arg.startsWith ("--"))
            a.error = "unknown option " + arg;
        else
            a.positional.add (arg);

        if (a.error.isNotEmpty())
            break;
    }

    if (a.error.isEmpty() && (a.block < 1 || a.block > 65536))
        a.error = "--block must lie between 1 and 65536";
    // 0 has to pass because it stands for "not given"; any other rate must be in range.
    if (a.error.isEmpty() && a.rate != 0.0 && (a.rate < 8000.0 || a.rate > 768000.0))
        a.error = "--rate must lie between 8000 and 768000";
    if (a.error.isEmpty() && (a.seconds <= 0.0 || a.seconds > 600.0))
        a.error = "--seconds must lie between 0 and 600";
    if (a.error.isEmpty() && (a.tail < 0.0 || a.tail > 60.0))
        a.error = "--tail must lie between 0 and 60";
    return a;
}

// JUCE's default floor applies, so silence prints as -100.0 dBFS rather than minus infinity; a
// gain of 0.5 prints as -6.0 dBFS.
juce::String decibels (float gain)
{
    return juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS";
}

// Returns the exit status 1, so a command can report and leave in a single return statement.
int fail (const juce::String& message)
{
    std::cerr << "z517-host: " << message << std::endl;
    return 1;
}

int describeCommand (const Arguments& a)
{
    if (a.positional.size() != 1)
        return fail ("describe wants one plug-in path\n" + juce::String (usage));

    hostkit::PluginLoader loader;
    auto loaded = loader.load (a.positional[0], a.rate > 0 ? a.rate : 48000.0, a.block);
    if (loaded.instance == nullptr)
        return fail (loaded.error);

    const auto report =
        hostkit::describe (*loaded.instance, loaded.description, a.rate > 0 ? a.rate : 48000.0, a.block);
    if (a.json)
        std::cout << juce::JSON::toString (hostkit::toJson (report)) << std::endl;
    else
        std::cout << hostkit::toText (report);
    // The instance has to go before the loader that made it. Declaring loaded after loader gives
    // the same order on the early return.
    loaded.instance.reset();
    return 0;
}

// Shared last stage of render and demo. The input must already be at `rate`, which is used for
// loading, processing and writing alike. The settings come in separately because demo puts its own
// before those in `a`; a.settings is not read here.
int renderThrough (const juce::String& pluginPath, const juce::AudioBuffer<float>& input, double rate,
                   const std::vector<hostkit::ParameterSetting>& settings, const Arguments& a,
                   const juce::File& target)
{
    hostkit::PluginLoader loader;
    auto loaded = loader.load (pluginPath, rate, a.block);
    if (loaded.instance == nullptr)
        return fail (loaded.error);

    hostkit::RenderOptions options;
    options.blockSize = a.block;
    options.settings = settings;
    options.compensateLatency = !a.keepLatency;
    options.tailSeconds = a.tail;

    juce::AudioBuffer<float> output;
    const auto result = hostkit::render (*loaded.instance, input, rate, output, options);
    // Fetched now because the summary below needs the name after the instance is gone.
    const auto name = loaded.instance->getName();
    loaded.instance.reset();

    if (result.result.failed())
        return fail (result.result.getErrorMessage());

    for (const auto& applied : result.appliedSettings)
        std::cout << "  " << applied << "\n";
    for (const auto& skipped : result.skippedSettings)
        std::cout << "  (no parameter " << skipped << "; left as it is)\n";

    const auto written = hostkit::writeWavFile (target, output, rate, a.bits);
    if (written.failed())
        return fail (written.getErrorMessage());
    // Full scale is 1.0, so a peak of 1.2 is about 1.6 dB over. This is only a notice: the file is
    // already written and the command still succeeds.
    if (result.outputPeak > 1.0f && a.bits != 32)
        std::cout << "  (the output peaks above 0 dBFS and was clipped; --bits 32 keeps it)\n";

    // The length comes from the rendered buffer, not the input: 96000 samples at 48000 Hz print as
    // 2.00 s.
    std::cout << "rendered " << juce::String (output.getNumSamples() / rate, 2) << " s at " << rate << " Hz, "
              << output.getNumChannels() << " channel(s), through " << name << " (latency "
              << result.latencySamples << " samples" << (a.keepLatency ? ", kept" : ", removed")
              << "); peak in " << decibels (result.inputPeak) << ", out " << decibels (result.outputPeak)
              << "\n"
              << target.getFullPathName() << std::endl;
    return 0;
}

// Resolves input paths as well as output paths. A relative path is taken from the working folder,
// and getChildFile returns an absolute one unchanged.
juce::File outputFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int renderCommand (const Arguments& a)
{
    if (a.positional.size() != 3)
        return fail ("render wants a plug-in, an input and an output file\n" + juce::String (usage));

    juce::AudioBuffer<float> input;
    double fileRate = 0.0;
    const auto read = hostkit::readAudioFile (outputFile (a.positional[1]), input, fileRate);
    if (read.failed())
        return fail (read.getErrorMessage());

    // The output file gets this rate too: a 44100 Hz input with --rate 48000 gives a 48000 Hz
    // result. Equal rates skip the resampler and leave the samples untouched.
    const double rate = a.rate > 0 ? a.rate : fileRate;
    if (rate != fileRate)
        input = hostkit::resample (input, fileRate, rate);

    return renderThrough (a.positional[0], input, rate, a.settings, a, outputFile (a.positional[2]));
}

int demoCommand (const Arguments& a)
{
    if (a.positional.size() != 2)
        return fail ("demo wants a plug-in and an output file\n" + juce::String (usage));

    const double rate = a.rate > 0 ? a.rate : 48000.0;
    const auto input = hostkit::makeDemoSignal (rate, a.seconds);

    // Written before the plug-in is loaded, so the dry file exists even if loading or rendering
    // then fails.
    if (a.dry.isNotEmpty())
    {
        const auto written = hostkit::writeWavFile (outputFile (a.dry), input, rate, a.bits);
        if (written.failed())
            return fail (written.getErrorMessage());
        std::cout << "dry signal: " << outputFile (a.dry).getFullPathName() << "\n";
    }

    std::vector<hostkit::ParameterSetting> settings;
    if (a.demoSettings)
        settings = hostkit::demoSettings();
    // The user's settings follow the built-in ones, and --no-demo-settings leaves just the user's.
    settings.insert (settings.end(), a.settings.begin(), a.settings.end());

    return renderThrough (a.positional[0], input, rate, settings, a, outputFile (a.positional[1]));
}
} // namespace

// Exits with 0 on success, 1 when a command fails and 2 when the command line is wrong.
int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h")
    {
        std::cout << usage;
        return args.isEmpty() ? 2 : 0;
    }

    const auto command = args[0];
    // With the command gone, positional[0] is the plug-in path in each command.
    args.remove (0);
    const auto arguments = parse (args);
    if (arguments.error.isNotEmpty())
    {
        std::cerr << "z517-host: " << arguments.error << "\n" << usage;
        return 2;
    }

    // Keeps JUCE's message system alive until main returns, so it outlasts the loader and instance
    // inside each command. Help and parse errors leave before it starts.
    juce::ScopedJuceInitialiser_GUI juce;
    if (command == "describe")
        return describeCommand (arguments);
    if (command == "render")
        return renderCommand (arguments);
    if (command == "demo")
        return demoCommand (arguments);

    std::cerr << "z517-host: unknown command " << command << "\n" << usage;
    return 2;
}
