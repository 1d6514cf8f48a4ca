/*
 * Finds the documents and configuration roots by trying sources in a fixed order and taking the
 * first that gives a non-empty File: the Z517 variable, then the desktop's setting, then a default
 * under the home folder. None of the folders is created here.
 */
#include "platform/Folders.h"

namespace platform
{
namespace
{
juce::File fromEnvironment (const char* name)
{
    // An unset, blank or relative value gives an empty File, which callers take as a sign to try
    // the next source.
    auto value = juce::SystemStats::getEnvironmentVariable (name, {}).trim();
    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return {};
}

// user-dirs.dirs holds lines such as XDG_DOCUMENTS_DIR="$HOME/Documents".
juce::File xdgDocumentsFromUserDirs (const juce::File& home)
{
    auto configHome = fromEnvironment ("XDG_CONFIG_HOME");
    if (configHome == juce::File())
        configHome = home.getChildFile (".config");

    juce::StringArray lines;
    configHome.getChildFile ("user-dirs.dirs").readLines (lines);
    for (auto& line : lines)
    {
        auto trimmed = line.trim();
        if (! trimmed.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;
        // With home /home/u, the value "$HOME/Docs" loses its quotes and becomes /home/u/Docs.
        auto value = trimmed.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
        value = value.replace ("$HOME", home.getFullPathName());
        // A value equal to the home folder is passed over, so the search can end at the default.
        if (juce::File::isAbsolutePath (value) && juce::File (value) != home)
            return juce::File (value);
    }
    return {};
}
} // namespace

juce::File sharedDocumentsRoot()
{
    if (auto dir = fromEnvironment ("Z517_DOCUMENTS_DIR"); dir != juce::File())
        return dir;
    auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (auto dir = xdgDocumentsFromUserDirs (home); dir != juce::File())
        return dir;
    return home.getChildFile ("Documents");
}

juce::File userApplicationDataRoot()
{
    if (auto dir = fromEnvironment ("Z517_CONFIG_DIR"); dir != juce::File())
        return dir;
    if (auto dir = fromEnvironment ("XDG_CONFIG_HOME"); dir != juce::File())
        return dir;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}
} // namespace platform
