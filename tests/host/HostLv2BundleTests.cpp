// The LV2 bundle as lilv reads it (lv2info, lv2ls), and the metadata JUCE's LV2 client wrote into it.

#include "ExpectedParameters.h"
#include "HostTestSupport.h"

#include <regex>

namespace
{
// A folder that holds links to the bundle under test and to LV2's core vocabulary bundle only, so lilv sees
// exactly this plug-in (and can name its class), whatever else is installed.
struct Lv2World
{
    Lv2World()
    {
        const auto bundle = juce::File (hosttest::pluginPath (hosttest::Kind::lv2));
        juce::File (bundle).createSymbolicLink (folder.getChildFile (bundle.getFileName()), true);
        juce::File (Z517_LV2_CORE_BUNDLE).createSymbolicLink (folder.getChildFile ("core.lv2"), true);
    }
    ~Lv2World() { folder.deleteRecursively (false); }

    // Runs a lilv tool with LV2_PATH set to the folder; returns its output, or fails the test.
    juce::String run (const juce::String& program, const juce::StringArray& arguments, int& exitCode) const
    {
        juce::StringArray command{ "/usr/bin/env", "LV2_PATH=" + folder.getFullPathName(), program };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            exitCode = -1;
            return {};
        }
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        exitCode = (int)process.getExitCode();
        return output;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("z517-lv2-world-", {}, false);
    bool made = folder.createDirectory();
};

juce::String lilvTool (const char* name)
{
    const auto lv2info = juce::File (Z517_LV2INFO_PROGRAM);
    return lv2info.getSiblingFile (name).getFullPathName();
}

int count (const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (int at = text.indexOf (what); at >= 0; at = text.indexOf (at + what.length(), what))
        ++n;
    return n;
}

bool containsLine (const juce::String& text, const std::string& pattern)
{
    return std::regex_search (text.toStdString(), std::regex (pattern, std::regex::multiline));
}

juce::String dspTtl()
{
    return juce::File (hosttest::pluginPath (hosttest::Kind::lv2))
        .getChildFile ("dsp.ttl")
        .loadFileAsString();
}
} // namespace

TEST (HostLv2Bundle, UriIsAValidIriAndTheOnlyPluginInTheBundle)
{
    ASSERT_NE (juce::String (Z517_LV2INFO_PROGRAM), "") << "lv2info is missing: run scripts/setup.sh";
    const juce::String uri (Z517_EXPECTED_LV2_URI);
    // An absolute IRI: a scheme, a colon, and no characters IRIs forbid (JUCE 7 on Debian would otherwise
    // write the product name, with its space, and no host would load the bundle).
    EXPECT_TRUE (
        std::regex_match (uri.toStdString(), std::regex ("[A-Za-z][A-Za-z0-9+.-]*:[^\\s<>\"{}|\\\\^`]+")));

    Lv2World world;
    int exitCode = 0;
    const auto listed = world.run (lilvTool ("lv2ls"), {}, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ (listed.trim(), uri);
}

TEST (HostLv2Bundle, Lv2infoDescribesTheEqualiser)
{
    ASSERT_NE (juce::String (Z517_LV2INFO_PROGRAM), "") << "lv2info is missing: run scripts/setup.sh";
    Lv2World world;
    int exitCode = 0;
    const auto info = world.run (Z517_LV2INFO_PROGRAM, { Z517_EXPECTED_LV2_URI }, exitCode);
    ASSERT_EQ (exitCode, 0) << info;

    EXPECT_TRUE (info.startsWith (juce::String (Z517_EXPECTED_LV2_URI) + "\n")) << info;
    EXPECT_TRUE (containsLine (info, "^\\s*Name:\\s+Z517 Daviro$")) << info;
    EXPECT_TRUE (containsLine (info, "^\\s*Class:\\s+Equaliser Plugin$")) << info;
    EXPECT_TRUE (containsLine (info, "^\\s*Author:\\s+Korvane$")) << info;
    EXPECT_TRUE (containsLine (info, "^\\s*Has latency:\\s+yes")) << info;
    for (const char* feature : { "urid#map", "options#options", "buf-size#boundedBlockLength" })
        EXPECT_TRUE (info.contains (feature)) << feature;

    // Two audio inputs and outputs (left, right), the atom ports that carry parameters, latency,
    // free-wheeling and the host's enable switch.
    EXPECT_EQ (count (info, "\tPort "), 9) << info;
    EXPECT_EQ (count (info, "lv2core#AudioPort"), 4);
    EXPECT_EQ (count (info, "atom#AtomPort"), 2);
    for (const char* symbol :
         { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency", "enabled", "freeWheeling" })
        EXPECT_TRUE (containsLine (info, std::string ("^\\s*Symbol:\\s+") + symbol + "$")) << symbol;
    EXPECT_TRUE (info.contains ("lv2core#enabled"));
    EXPECT_EQ (count (info, "lv2core#ControlPort"), 3)
        << "parameters are patch properties, not control ports";
}

// The patch properties are declared in the plug-in's host order, with its version in the metadata.
TEST (HostLv2Bundle, MetadataListsTheParametersInHostOrderAndTheVersion)
{
    const auto ttl = dspTtl();
    ASSERT_TRUE (ttl.isNotEmpty());
    EXPECT_TRUE (ttl.contains ("doap:revision \"3.1.5\""));
    EXPECT_TRUE (ttl.contains ("lv2:minorVersion 1 ;"));
    EXPECT_TRUE (ttl.contains ("lv2:microVersion 5 ;"));
    EXPECT_EQ (count (ttl, "a lv2:Parameter"), (int)hosttest::expectedParameters().size());

    const auto start = ttl.indexOf ("patch:writable");
    ASSERT_GE (start, 0);
    const auto list = ttl.substring (start, ttl.indexOfChar (start, ';'));
    juce::StringArray declared;
    for (auto token : juce::StringArray::fromTokens (list, " \t\n,", ""))
        if (token.startsWith ("plug:"))
            declared.add (token.fromFirstOccurrenceOf ("plug:", false, false));

    juce::StringArray expected;
    for (const auto& e : hosttest::expectedParameters())
        expected.add (e.id);
    EXPECT_EQ (declared, expected);
}
