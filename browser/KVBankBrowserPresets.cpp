// Loading, stepping and saving presets.

#include "browser/KVBankBrowser.h"

void KVBankBrowser::loadPreset (int, bool) {}

void KVBankBrowser::stepLoadedPreset (int) {}

bool KVBankBrowser::selectLoadedPresetFolder (const juce::String&)
{
    return false;
}

void KVBankBrowser::rememberNeighbours (int) {}

void KVBankBrowser::beginSave (int) {}

void KVBankBrowser::commitSave (bool) {}

void KVBankBrowser::saveStartupDefault() {}

void KVBankBrowser::beginEditDescriptionAndTags() {}

void KVBankBrowser::updateDescriptionAndTags (const juce::String&) {}

void KVBankBrowser::toggleTag (const juce::String&, const juce::String&) {}
