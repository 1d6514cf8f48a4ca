/*
 * Checks that both platform roots match the folders set up for tests, and that the documents one
 * exists.
 */
#include "platform/Folders.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

TEST (Folders, EnvironmentOverridesWin)
{
    EXPECT_EQ (platform::sharedDocumentsRoot(), testsupport::documentsRoot());
    EXPECT_EQ (platform::userApplicationDataRoot(), testsupport::configRoot());
    EXPECT_TRUE (testsupport::documentsRoot().isDirectory());
}
