#pragma once

#include "presets/GlobalSettings.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace settingstest
{
// Everything the settings code keeps below the test's configuration root.
inline juce::File makerConfigFolder()
{
    return testsupport::configRoot().getChildFile ("Korvane");
}

inline void makeWritable (const juce::File& folder)
{
    if (!folder.exists())
        return;
    folder.setReadOnly (false, true);
}

inline void wipeConfig()
{
    makeWritable (makerConfigFolder());
    makerConfigFolder().deleteRecursively();
}

using KeyValues = std::vector<std::pair<juce::String, juce::String>>;

// Writes a settings file in JUCE's XML form by hand, so that readers are tested against the format and
// not against our own writer.
inline void writeSettingsFile (const juce::File& file, const KeyValues& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (auto& [key, value] : values)
    {
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (root.writeTo (file));
}

inline void writeSettings (const KeyValues& values)
{
    writeSettingsFile (globalSettingsFile(), values);
}

// A value as a fresh reader of the file sees it; "<absent>" when the key is not there.
inline juce::String storedValue (const juce::String& key, const juce::File& file = globalSettingsFile())
{
    auto options = makeGlobalSettingsOptions();
    options.doNotSave = true;
    juce::PropertiesFile settings (file, options);
    return settings.containsKey (key) ? settings.getValue (key) : juce::String ("<absent>");
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Each test starts and ends with no settings files, default members and a fresh load guard.
struct SettingsFixture : ::testing::Test
{
    void SetUp() override
    {
        wipeConfig();
        GlobalUiSettings::restoreDefaults();
        resetGlobalSettingsLoadGuard();
    }

    void TearDown() override
    {
        wipeConfig();
        GlobalUiSettings::restoreDefaults();
        resetGlobalSettingsLoadGuard();
    }
};
} // namespace settingstest
