#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// Every test process gets its own empty documents, configuration and trash folders, so no test can
// reach a user's real bank, settings file or trash.
int main (int argc, char** argv)
{
    auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("z517-tests-" + juce::String (juce::Time::getCurrentTime().toMilliseconds())
                                   + "-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    auto docs = root.getChildFile ("Documents");
    auto config = root.getChildFile ("Config");
    auto trash = root.getChildFile ("Trash");
    docs.createDirectory();
    config.createDirectory();
    trash.createDirectory();
    setenv ("Z517_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);
    setenv ("Z517_CONFIG_DIR", config.getFullPathName().toRawUTF8(), 1);
    setenv ("Z517_TRASH_DIR", trash.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (std::getenv ("Z517_KEEP_TEST_FOLDERS") == nullptr)
        root.deleteRecursively();
    return result;
}
