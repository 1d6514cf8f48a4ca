/*
 * Fills a scratch folder with one entry of each kind and checks that the listing names just the
 * two plain files, the hidden one included.
 */
#include "platform/DirectoryListing.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST (DirectoryListing, RegularFilesOnlyNeitherLinksNorFoldersNorFifos)
{
    testsupport::ScratchFolder scratch ("listing");
    const auto& folder = scratch.folder;
    folder.getChildFile ("plain.Z517Preset").replaceWithText ("x");
    folder.getChildFile (".hidden").replaceWithText ("x");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("plain.Z517Preset")
        .createSymbolicLink (folder.getChildFile ("link.Z517Preset"), true);
    folder.getChildFile ("sub").createSymbolicLink (folder.getChildFile ("folderlink"), true);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0644), 0);

    auto names = platform::regularFileNames (folder);
    // Sorted first, because the comparison depends on order and a folder is read in no fixed one.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "plain.Z517Preset" }));
    // A missing folder and an empty path both give an empty list.
    EXPECT_TRUE (platform::regularFileNames (folder.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (platform::regularFileNames (juce::File()).isEmpty());
}
} // namespace
