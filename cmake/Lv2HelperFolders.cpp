// Linked into JUCE's LV2 metadata helper, which loads the plug-in at build time to write its .ttl files.
// The plug-in's constructor creates its preset bank and settings file; this points them into the build
// folder, so building never writes into the user's Documents or configuration folders.
#include <cstdlib>

namespace
{
const int lv2HelperFolders = []
{
    setenv ("Z517_DOCUMENTS_DIR", Z517_LV2_HELPER_DOCUMENTS, 1);
    setenv ("Z517_CONFIG_DIR", Z517_LV2_HELPER_CONFIG, 1);
    setenv ("GSETTINGS_BACKEND", "memory", 1); // JUCE asks gsettings for the desktop theme
    return 0;
}();
} // namespace
