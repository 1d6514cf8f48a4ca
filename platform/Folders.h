#pragma once

#include <juce_core/juce_core.h>

// Where the system keeps its files on this platform. Environment overrides come first so that tests
// and portable installs never touch a user's real folders.
namespace platform
{
// Shared documents root (holds the preset bank and the manuals): $Z517_DOCUMENTS_DIR, else the XDG
// documents folder.
juce::File sharedDocumentsRoot();

// Per-user application data root (holds the settings file): $Z517_CONFIG_DIR, else $XDG_CONFIG_HOME,
// else ~/.config.
juce::File userApplicationDataRoot();
} // namespace platform
