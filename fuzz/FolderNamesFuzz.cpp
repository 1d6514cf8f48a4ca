// File names as another system may leave them, on a real folder: the input becomes the name of a file
// and of a folder in the bank, and every listing of the bank reads them. Nothing may overflow; a name
// is either listed with exactly its bytes (valid UTF-8) or counted as unusable and left out.

#include "FuzzSupport.h"

#include "browser/BankLists.h"
#include "browser/BankScan.h"
#include "platform/DirectoryListing.h"
#include "presets/AtomicWrite.h"
#include "presets/BankFolder.h"
#include "presets/SearchFolding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = fuzzsupport::Environment::instance();
    juce::ignoreUnused (environment);

    // The text check on the bytes alone, any length.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto valid = platform::isValidUtf8 (bytes.data(), bytes.size());
    const auto text = platform::textFromSystemBytes (bytes.data(), bytes.size());
    if ((valid && size > 0) != text.isNotEmpty() ||
        (text.isNotEmpty() && std::string (text.toRawUTF8()) != bytes))
        fail ("a name's text differs from its bytes");

    // As a name on disk: no separator, no zero, not "." or "..", within NAME_MAX.
    if (size == 0 || size > 255 || bytes.find ('/') != std::string::npos ||
        bytes.find ('\0') != std::string::npos || bytes == "." || bytes == ".." || bytes == "Sub")
        return 0;

    static const auto bank = getBankRoot().getChildFile ("Names");
    static const bool made = bank.createDirectory().wasOk();
    juce::ignoreUnused (made);
    const auto folder = bank.getFullPathName().toStdString();
    const auto asFile = folder + "/" + bytes;
    const auto asFolder = folder + "/Sub";
    ::mkdir (asFolder.c_str(), 0755);
    const auto inFolder = asFolder + "/" + bytes;
    if (FILE* f = std::fopen (asFile.c_str(), "w"))
        std::fclose (f);
    ::mkdir (inFolder.c_str(), 0755);

    const auto listing = platform::listFolder (bank);
    const auto hidden = bytes[0] == '.';
    const auto expectedListed = valid ? 2u : 1u; // the name and "Sub"
    if (listing.entries.size() != expectedListed || listing.unusableNames != (valid || hidden ? 0 : 1))
        fail ("a name is neither listed as it is nor counted as unusable");

    BankIndex index;
    buildBankIndex (bank, nullptr, index, nullptr);
    juce::StringArray folders;
    listBankFolders (bank, folders);
    listPresetsInFolder (bank);
    int presets = 0, others = 0;
    countFolderContents (bank, presets, others);
    nameOnDisk (bank.getChildFile ("Sub"));
    for (const auto& entry : index.entries)
        if (!platform::isValidUtf8 (entry.path.toRawUTF8(), entry.path.getNumBytesAsUTF8()))
            fail ("an indexed path is not valid text");

    ::rmdir (inFolder.c_str());
    ::unlink (asFile.c_str());
    return 0;
}
