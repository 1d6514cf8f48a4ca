/*
 * Checks how preset files map to bank keys and back, which keys are refused, how bank folders are
 * made and how preset paths sort. bankKeyForFile turns a file into a path relative to
 * getBankRoot(), and fileForBankKey turns it back; a file without a key gives an empty string, a
 * refused key an empty File. The key tests create nothing on disk, while the folder test works
 * inside a BankScratch.
 */
#include "StorageTestsSupport.h"
#include "presets/BankFolder.h"

#include <gtest/gtest.h>

using storagetest::BankScratch;

TEST (StorageBank, RootLiesUnderTheDocumentsRootAndExists)
{
    auto expected = testsupport::documentsRoot()
                        .getChildFile ("Korvane")
                        .getChildFile ("Z517 Daviro")
                        .getChildFile ("Presets");
    EXPECT_EQ (getBankRoot().getFullPathName(), expected.getFullPathName());
    EXPECT_TRUE (getBankRoot().isDirectory());
    EXPECT_EQ (getDefaultPresetFile().getFullPathName(),
               expected.getChildFile ("Default.Z517Preset").getFullPathName());
    EXPECT_EQ (createBankRoot(), getBankRoot());
}

TEST (StorageBank, KeysRoundTripAndKeepLetterCase)
{
    auto root = getBankRoot();
    struct Case
    {
        juce::File file;
        const char* key;
    };
    // Keys use forward slashes, keep the extension if there is one and may name a folder. The last
    // literal is split after \x9f because the "e" that follows is a hex digit and would be read as
    // part of the escape.
    const Case cases[] = {
        { root.getChildFile ("Strings/Pad.Z517Preset"), "Strings/Pad.Z517Preset" },
        { root.getChildFile ("Strings/PAD.Z517Preset"), "Strings/PAD.Z517Preset" },
        { root.getChildFile ("Strings/Lead"), "Strings/Lead" },
        { root.getChildFile ("Default.Z517Preset"), "Default.Z517Preset" },
        // getChildFile would take "~" for the home folder: build this one by text.
        { juce::File (root.getFullPathName() + "/~tilde/..dots../x y.Z517Preset"),
          "~tilde/..dots../x y.Z517Preset" },
        { root.getChildFile (juce::CharPointer_UTF8 ("Stra\xc3\x9f"
                                                     "e/\xc3\x86ther.Z517Preset")),
          juce::CharPointer_UTF8 ("Stra\xc3\x9f"
                                  "e/\xc3\x86ther.Z517Preset") },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (bankKeyForFile (c.file), juce::String (juce::CharPointer_UTF8 (c.key)));
        EXPECT_EQ (fileForBankKey (juce::CharPointer_UTF8 (c.key)).getFullPathName(),
                   c.file.getFullPathName());
        EXPECT_TRUE (isInsideBank (c.file));
    }
    EXPECT_NE (bankKeyForFile (root.getChildFile ("Strings/PAD.Z517Preset")),
               bankKeyForFile (root.getChildFile ("Strings/Pad.Z517Preset")));
}

TEST (StorageBank, FilesWithoutKeys)
{
    auto root = getBankRoot();
    // A file outside the root has no key, and neither has the root itself. The last three lie
    // inside the bank but hold a backslash or a control character, which the key rules refuse, so
    // no key is made that could not be turned back into a file.
    const juce::File cases[] = {
        {},
        root,
        root.getParentDirectory(),
        root.getParentDirectory().getChildFile ("Other/Pad.Z517Preset"),
        root.getParentDirectory().getChildFile (
            "PresetsX/Pad.Z517Preset"), // shares the root's text as prefix
        juce::File ("/etc/passwd"),
        root.getChildFile ("back\\slash.Z517Preset"),
        root.getChildFile ("line\nbreak.Z517Preset"),
        root.getChildFile ("tab\tname/x.Z517Preset"),
    };
    for (auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName());
        EXPECT_EQ (bankKeyForFile (file), juce::String());
    }
    // Containment is strict: the root is not inside itself.
    EXPECT_FALSE (isInsideBank (root));
    EXPECT_FALSE (isInsideBank (root.getParentDirectory().getChildFile ("PresetsX")));
}

TEST (StorageBank, KeysThatWouldLeaveTheBankAreRefused)
{
    // Refusal goes by the pieces of the key, not by where the path ends up: "a/./b" would still
    // resolve inside the bank, but "." and ".." are refused as whole pieces, and so are empty
    // pieces as in "a//b" or "a/".
    const char* refused[] = {
        "",
        "/",
        "/etc/passwd",
        "..",
        "../x.Z517Preset",
        "a/../../x",
        "a/..",
        "./x",
        "a/./b",
        ".",
        "a//b",
        "a/",
        "/a",
        "a\\b",
        "..\\x",
        "a\nb",
        "a\rb",
        "a\x01"
        "b",
        "\t",
    };
    for (auto* key : refused)
    {
        SCOPED_TRACE (juce::String (key).replace ("\n", "\\n"));
        EXPECT_FALSE (isValidBankKey (key));
        EXPECT_EQ (fileForBankKey (key), juce::File());
    }

    // Keys that only look odd stay inside the bank.
    const char* accepted[] = { "~", "~/x", "...", "a/...b", " x ", "..x" };
    // "..." and "..x" merely begin with dots, so the check has to compare whole pieces. "~" must
    // become a plain child of the root and not expand to the home folder.
    for (auto* key : accepted)
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (isValidBankKey (key));
        auto file = fileForBankKey (key);
        EXPECT_TRUE (file.isAChildOf (getBankRoot()));
        EXPECT_TRUE (file.getFullPathName().startsWith (getBankRoot().getFullPathName() + "/"));
    }
}

TEST (StorageBank, CreateBankFolderMakesParentsAndReportsFailures)
{
    BankScratch scratch;
    auto deep = scratch.file ("a/b/c");
    EXPECT_TRUE (createBankFolder (deep).wasOk());
    EXPECT_TRUE (deep.isDirectory());
    EXPECT_TRUE (createBankFolder (deep).wasOk()); // already there

    // A plain file standing where a parent folder is needed makes the creation fail, and the
    // failure must carry a message.
    auto blocker = scratch.file ("file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    auto result = createBankFolder (blocker.getChildFile ("sub"));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    EXPECT_TRUE (createBankFolder ({}).failed());
}

TEST (StorageBank, PresetPathsSortNaturallyPieceByPiece)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // Runs of digits compare as numbers, so "Take 2" precedes "Take 10" although the character 1
    // sorts before 2. Letter case is ignored, and a folder precedes what lies in it.
    const Case cases[] = {
        { "/bank/Take 2.Z517Preset", "/bank/Take 10.Z517Preset", -1 },
        { "/bank/take 2.Z517Preset", "/bank/TAKE 2.Z517Preset", 0 },
        { "/bank/Drums", "/bank/Drums/Kick.Z517Preset", -1 },
        { "/bank/Drums/Kick.Z517Preset", "/bank/Drums", 1 },
        { "/bank/B/a", "/bank/a/z", 1 }, // the folder decides before the file
        { "/bank/a", "/bank/a", 0 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        auto result = comparePresetPaths (c.a, c.b);
        // Reduces the result to -1, 0 or 1, because just its sign matters: 7 gives 1 - 0 = 1.
        EXPECT_EQ ((result > 0) - (result < 0), c.sign);
    }

    juce::Array<juce::File> files{ juce::File ("/bank/b/Take 10"), juce::File ("/bank/Take 10"),
                                   juce::File ("/bank/Take 2"), juce::File ("/bank/a"),
                                   juce::File ("/bank/b") };
    sortPresetPaths (files);
    juce::StringArray sorted;
    for (auto& f : files)
        sorted.add (f.getFullPathName());
    // "/bank/b/Take 10" follows its folder directly, since the piece "b" is compared with "Take 2"
    // before the file name counts. Plain byte order would put the capital T ahead of "a".
    EXPECT_EQ (sorted.joinIntoString ("|"), "/bank/a|/bank/b|/bank/b/Take 10|/bank/Take 2|/bank/Take 10");

    juce::StringArray paths{ "/bank/b/Take 10", "/bank/Take 10", "/bank/Take 2", "/bank/a", "/bank/b" };
    sortPresetPaths (paths);
    EXPECT_EQ (paths.joinIntoString ("|"), sorted.joinIntoString ("|"));
}

TEST (StorageBank, CapitaliseFirstLetter)
{
    EXPECT_EQ (capitaliseFirstLetter ("the name is empty."), "The name is empty.");
    EXPECT_EQ (capitaliseFirstLetter (""), "");
    EXPECT_EQ (capitaliseFirstLetter ("\"quoted\" stays"), "\"quoted\" stays");
    // The first character is changed, not the first byte: the two-byte é becomes É.
    EXPECT_EQ (capitaliseFirstLetter (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")),
               juce::String (juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9")));
}
