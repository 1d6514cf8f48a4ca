#pragma once

// What every fuzz harness needs before its first input: throw-away documents and configuration
// folders (the plug-in creates its bank and settings there, never in the user's folders) and JUCE's
// message manager.

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace fuzzsupport
{
struct Environment
{
    struct ListMaker : juce::DeletedAtShutdown
    {
    };

    Environment()
    {
        // /dev/shm keeps the per-input file writes off the disk.
        auto base = juce::File ("/dev/shm").isDirectory()
                        ? juce::File ("/dev/shm")
                        : juce::File::getSpecialLocation (juce::File::tempDirectory);
        root =
            base.getChildFile ("z517-fuzz-" + juce::String (juce::Time::getCurrentTime().toMilliseconds()) +
                               "-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        for (auto* name : { "Documents", "Config", "Trash" })
            root.getChildFile (name).createDirectory();
        ::setenv ("Z517_DOCUMENTS_DIR", root.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
        ::setenv ("Z517_CONFIG_DIR", root.getChildFile ("Config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("Z517_TRASH_DIR", root.getChildFile ("Trash").getFullPathName().toRawUTF8(), 1);
        // Harnesses end by exit(): JUCE is shut down in a handler, before the static singleton
        // holders of the message queue are destroyed (they assert when an instance is still alive
        // then). Handlers and static destructors run in reverse order of registration, so JUCE's
        // list of objects deleted at shutdown is made first, to outlive the handler.
        delete new ListMaker();
        ::atexit (
            []
            {
                instance().root.deleteRecursively();
                delete &instance();
            });
    }

    static Environment& instance()
    {
        static auto* environment = new Environment();
        return *environment;
    }

    juce::File root;
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace fuzzsupport
