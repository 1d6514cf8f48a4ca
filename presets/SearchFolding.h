#pragma once

#include <juce_core/juce_core.h>

// Search folding: both the typed search and every searched text pass through foldForSearch, so
// that a search ignores letter case, Latin accents, ligatures and the kinds of quotes, dashes and
// spaces. The result does not depend on the process locale. Pure; safe on the scan thread.
juce::String foldForSearch (const juce::String& text);

// foldForSearch of the text, cut at blanks, tabs and line breaks; empty terms are dropped, order
// and duplicates are kept.
juce::StringArray splitSearchTerms (const juce::String& text);

// What a folder holds, for the question before it is deleted: preset files and all other files at
// any depth below it. Hidden files and folders and symbolic links are not counted (nor followed).
// Both counts are 0 when the path is not an existing folder. Returns false when the folder or a folder
// below it could not be listed (no permission), so the counts miss what those hold.
bool countFolderContents (const juce::File& folder, int& presets, int& others);
