// Deleting, renaming, folders and the tag menu: the controls and keys are wired to these members;
// what they do comes with their own code.

#include "browser/KVBankBrowser.h"

void KVBankBrowser::createFolder() {}

void KVBankBrowser::beginRename() {}

void KVBankBrowser::beginRenameFolder() {}

void KVBankBrowser::deleteSelected() {}

void KVBankBrowser::showTagsMenu() {}
