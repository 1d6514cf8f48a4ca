/*
 * Checks the list of starred presets from the stored text up to toggling, listing, pruning, moving
 * and deleting. The fixture gives each test an empty preset folder inside the bank. A test puts
 * preset files there, stores keys through the real writer or as raw settings text, calls one
 * operation and then compares both its return value and what is stored. Preset files and stored
 * keys are set up independently, so a star may point at a file that does not exist. The last test
 * makes the settings file read-only and checks how the operations report a failed save.
 */
#include "SettingsTestsSupport.h"

#include "presets/BankFolder.h"
#include "presets/Favourites.h"

using namespace settingstest;

namespace
{
juce::StringArray keyList (std::initializer_list<juce::String> keys)
{
    juce::StringArray list;
    for (auto& k : keys)
        list.add (k);
    return list;
}

// Presets live in one folder of the bank that the fixture removes; keys are relative to the bank
// root as always ("FavTests/Strings/Pad.Z517Preset").
struct Favourites : SettingsFixture
{
    // The folder is wiped before it is made, so presets left by a run that stopped halfway cannot
    // count as existing files here.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        base().deleteRecursively();
        base().createDirectory();
    }

    void TearDown() override
    {
        base().deleteRecursively();
        SettingsFixture::TearDown();
    }

    static juce::File base() { return getBankRoot().getChildFile ("FavTests"); }
    // Joins text only and checks nothing, so a key may name a file that was not created.
    static juce::String key (const juce::String& relative) { return "FavTests/" + relative; }

    // Writes a real file, with its parent folders, because pruning and listing look at the disk.
    // It uses EXPECT because an ASSERT can only return from a function without a result.
    static juce::File preset (const juce::String& relative)
    {
        auto file = base().getChildFile (relative);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("preset"));
        return file;
    }

    // A failed ASSERT here returns from this helper only; the calling test is marked as failed but
    // runs on.
    static void store (const juce::StringArray& keys) { ASSERT_TRUE (writeFavourites (keys)); }
    static juce::String storedFavourites() { return storedValue ("favourites"); }
};
} // namespace

TEST_F (Favourites, ToggleStarsAppendsAndUnstarsIgnoringCase)
{
    auto pad = preset ("Strings/Pad.Z517Preset");
    auto lead = preset ("Lead.Z517Preset");
    // Starts non-empty so that the first successful toggle has to clear it; an untouched message
    // would fail the next check.
    juce::String message = "stale";

    EXPECT_TRUE (toggleFavouriteStar (lead, message));
    EXPECT_TRUE (message.isEmpty());
    EXPECT_TRUE (toggleFavouriteStar (pad, message));
    // A new star goes to the end, and keys are joined by a single line feed with none after the
    // last.
    EXPECT_EQ (storedFavourites(), key ("Lead.Z517Preset") + "\n" + key ("Strings/Pad.Z517Preset"));

    // The result is the state after the call: true for starred, false for not starred.
    EXPECT_FALSE (toggleFavouriteStar (pad, message));
    EXPECT_EQ (readFavourites(), juce::StringArray (key ("Lead.Z517Preset")));

    // A star stored in another letter case is the same star.
    store (keyList ({ key ("STRINGS/PAD.Z517PRESET") }));
    EXPECT_FALSE (toggleFavouriteStar (pad, message));
    EXPECT_TRUE (readFavourites().isEmpty());
    EXPECT_EQ (storedFavourites(), ""); // present but empty: the legacy import stays off
}

// Three files have no usable key: one outside the bank, one whose name holds the separator of the
// stored list, and an empty File. "Bad\nName.Z517Preset" would read back as two keys.
TEST_F (Favourites, PresetWithoutStorableKeyIsRefused)
{
    testsupport::ScratchFolder outside ("favourites-outside");
    auto foreign = outside.folder.getChildFile ("Foreign.Z517Preset");
    ASSERT_TRUE (foreign.replaceWithText ("x"));
    auto lineBreak = preset ("Bad\nName.Z517Preset");

    for (auto& file : { foreign, lineBreak, juce::File() })
    {
        juce::String message;
        EXPECT_FALSE (toggleFavouriteStar (file, message));
        EXPECT_EQ (message, favouriteNotStorableText);
    }
    // The fixture's text for a key that is missing, as opposed to one stored empty: a refused star
    // does not even create the entry.
    EXPECT_EQ (storedFavourites(), "<absent>");
}

// Eleven entries go in and three come out. The first spelling of a duplicate wins, so
// "a.z517preset" yields to "A.Z517Preset". Parent steps, backslashes, absolute paths and doubled
// slashes are dropped, while the leading blank of " B.Z517Preset" belongs to the name and stays.
// None of these files exists, so reading does not depend on the disk.
TEST_F (Favourites, ReadingDropsBlanksDuplicatesAndKeysThatLeaveTheBank)
{
    writeSettings (
        { { "favourites",
            "A.Z517Preset\r\n\r\n   \nStrings/Pad.Z517Preset\na.z517preset\r\n"
            "../Outside.Z517Preset\nStrings\\Back.Z517Preset\n/abs/X.Z517Preset\nStrings//Y.Z517Preset\n"
            "STRINGS/pad.Z517Preset\n B.Z517Preset" } });

    juce::StringArray expected{ "A.Z517Preset", "Strings/Pad.Z517Preset", " B.Z517Preset" };
    EXPECT_EQ (readFavourites(), expected);

    juce::StringArray keys{ "x", "Y", "X", "y", "z" };
    dedupeIgnoringCase (keys);
    EXPECT_EQ (keys, juce::StringArray ({ "x", "Y", "z" }));
}

// The match must end at a slash or at the end of the key: "StringsOld/Y.Z517Preset" starts with
// "Strings" but is not inside it. An empty folder matches nothing, not even an empty key, so a
// path without a key cannot select the whole list.
TEST_F (Favourites, SameOrInsideKey)
{
    struct Case
    {
        const char* key;
        const char* folder;
        bool expected;
    } cases[]{
        { "Strings", "Strings", true },
        { "strings/Lead/X.Z517Preset", "Strings", true },
        { "Strings/Pad.Z517Preset", "Strings", true },
        { "StringsOld/Y.Z517Preset", "Strings", false },
        { "Strings", "Strings/Pad.Z517Preset", false },
        { "Strings", "", false },
        { "", "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isSameOrInsideKey (c.key, c.folder), c.expected) << c.key << " in " << c.folder;
}

TEST_F (Favourites, ListHoldsExistingPresetsInNaturalOrder)
{
    preset ("Take 10.Z517Preset");
    preset ("Take 2.Z517Preset");
    preset ("Strings/Pad.Z517Preset");
    // A folder that carries the preset suffix: existing is not enough, the entry has to be a file.
    base().getChildFile ("Folder.Z517Preset").createDirectory();
    store (keyList ({ key ("Take 10.Z517Preset"), key ("Missing.Z517Preset"), key ("Folder.Z517Preset"),
                      key ("Strings/Pad.Z517Preset"), key ("Take 2.Z517Preset") }));

    // Five stars are stored and three listed. Digits compare as numbers, so "Take 2" precedes
    // "Take 10" although it was stored after it.
    auto listed = listStarredPresets();
    ASSERT_EQ (listed.size(), 3);
    EXPECT_EQ (listed[0], base().getChildFile ("Strings/Pad.Z517Preset"));
    EXPECT_EQ (listed[1], base().getChildFile ("Take 2.Z517Preset"));
    EXPECT_EQ (listed[2], base().getChildFile ("Take 10.Z517Preset"));
}

// A single missing star goes even when it is the whole list (0 present, 1 missing). With two or
// more, the share counts: 4 of 10 are removed, but 2 of 4, 3 of 6 and 2 of 2 stay, as when a whole
// folder is out of reach.
TEST_F (Favourites, PruneDropsFewMissingStarsButNotMany)
{
    struct Case
    {
        int present, missing, expectedRemoved;
    } cases[]{ { 6, 4, 4 }, { 2, 2, 0 }, { 0, 1, 1 }, { 1, 1, 1 }, { 3, 3, 0 }, { 0, 2, 0 }, { 3, 0, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.present) + " present, " + juce::String (c.missing) + " missing");
        juce::StringArray keys, kept;
        int missingSoFar = 0, total = c.present + c.missing;
        for (int i = 0; i < total; ++i)
        {
            auto name = "P" + juce::String (i) + ".Z517Preset";
            keys.add (key (name));
            auto missingLeft = c.missing - missingSoFar;
            // Odd positions go missing first; the second test forces the rest once only enough
            // positions remain. For 6 and 4, P1, P3, P5 and P7 are missing; for 0 and 2, P0 is
            // forced and P1 is odd.
            if (missingLeft > 0 && (i % 2 == 1 || missingLeft >= total - i))
            {
                ++missingSoFar; // interleaved with the present ones
                continue;
            }
            preset (name);
            kept.add (key (name));
        }
        ASSERT_EQ (kept.size(), c.present);
        store (keys);

        // With false nothing is removed, whatever the numbers, and the list stays as stored.
        EXPECT_EQ (pruneMissingFavourites (false), 0);
        EXPECT_EQ (readFavourites(), keys);

        EXPECT_EQ (pruneMissingFavourites (true), c.expectedRemoved);
        EXPECT_EQ (readFavourites(), c.expectedRemoved > 0 ? kept : keys);

        // Names repeat between cases: P0 left over from the second case would make the only star
        // of the third one present.
        base().deleteRecursively();
        base().createDirectory();
    }
}

TEST_F (Favourites, DeletingAFolderRemovesTheStarsInsideIt)
{
    store (keyList ({ key ("Strings"), key ("Strings/Pad.Z517Preset"), key ("StringsOld/Y.Z517Preset"),
                      "favtests/strings/Lead/X.Z517Preset", key ("Strings.Z517Preset") }));
    juce::String message = "stale";

    // Counts the folder's own key, the Pad inside it and the key in lower case.
    // "Strings.Z517Preset" is a file beside the folder and stays.
    EXPECT_EQ (removeFavouritesUnder (base().getChildFile ("Strings"), message), 3);
    EXPECT_TRUE (message.isEmpty());
    EXPECT_EQ (readFavourites(), keyList ({ key ("StringsOld/Y.Z517Preset"), key ("Strings.Z517Preset") }));

    EXPECT_EQ (removeFavouritesUnder (base().getChildFile ("StringsOld/Y.Z517Preset"), message), 1);
    EXPECT_EQ (removeFavouritesUnder (juce::File(), message), 0);
    EXPECT_EQ (removeFavouritesUnder (getBankRoot(), message), 0); // the root has no key
}

TEST_F (Favourites, RenamesAndMovesCarryTheStars)
{
    store (keyList ({ key ("Strings/Lead/X.Z517Preset"), key ("Strings/Pad.Z517Preset"),
                      key ("StringsOld/Y.Z517Preset"), key ("Pads/Pad.Z517Preset") }));
    juce::String message = "stale";

    // Renaming the folder Strings to Pads: both stars follow; the Pad star merges with the one there.
    EXPECT_EQ (moveFavourites (base().getChildFile ("Strings"), base().getChildFile ("Pads"), message), 2);
    EXPECT_TRUE (message.isEmpty());
    EXPECT_EQ (readFavourites(), keyList ({ key ("Pads/Lead/X.Z517Preset"), key ("Pads/Pad.Z517Preset"),
                                            key ("StringsOld/Y.Z517Preset") }));

    // A rename that only changes letter case is a move.
    EXPECT_EQ (moveFavourites (base().getChildFile ("Pads/Lead/X.Z517Preset"),
                               base().getChildFile ("Pads/Lead/x.Z517Preset"), message),
               1);
    // This lookup is case-sensitive, so it passes only if the new spelling was stored.
    EXPECT_TRUE (readFavourites().contains (key ("Pads/Lead/x.Z517Preset")));
    // Source and target are the same, so nothing counts as moved although two stars lie inside.
    EXPECT_EQ (moveFavourites (base().getChildFile ("Pads"), base().getChildFile ("Pads"), message), 0);

    // Out of the bank: the star stays and the caller learns that one did not follow.
    testsupport::ScratchFolder outside ("favourites-move");
    // A negative result is the number of stars left behind: -1 for the single file, -2 for the two
    // inside Pads. With no star under the source the result is 0, even for a target outside the
    // bank. The message stays empty because no save failed.
    auto before = readFavourites();
    EXPECT_EQ (moveFavourites (base().getChildFile ("StringsOld/Y.Z517Preset"),
                               outside.folder.getChildFile ("Y.Z517Preset"), message),
               -1);
    EXPECT_EQ (moveFavourites (base().getChildFile ("Pads"), outside.folder.getChildFile ("Pads"), message),
               -2);
    EXPECT_EQ (moveFavourites (base().getChildFile ("Nothing"), outside.folder, message), 0);
    EXPECT_EQ (readFavourites(), before);
    EXPECT_TRUE (message.isEmpty());
}

TEST_F (Favourites, FailedSavesReportAndLeaveTheStarsAsTheyWere)
{
    auto pad = preset ("Strings/Pad.Z517Preset");
    auto lead = preset ("Lead.Z517Preset");
    store (keyList ({ key ("Strings/Pad.Z517Preset"), key ("Gone.Z517Preset") }));
    auto file = globalSettingsFile();
    ASSERT_TRUE (file.setReadOnly (true));
    auto before = bytesOf (file);
    juce::String message;

    // After a failed save the result is the state that still holds, not the one asked for.
    EXPECT_TRUE (toggleFavouriteStar (pad, message)); // was starred, still is
    EXPECT_EQ (message, favouritesNotSavedText);
    EXPECT_FALSE (toggleFavouriteStar (lead, message));
    EXPECT_EQ (message, favouritesNotSavedText);

    // The count covers the stars concerned, not the stars saved. Only the message tells a caller
    // that this 1 did not reach the file; pruning below has no message and returns 0 instead.
    EXPECT_EQ (removeFavouritesUnder (base().getChildFile ("Strings"), message), 1);
    EXPECT_EQ (message, favouritesNotSavedText);
    EXPECT_EQ (moveFavourites (base().getChildFile ("Strings"), base().getChildFile ("Pads"), message), 1);
    EXPECT_EQ (message, favouritesNotSavedText);
    EXPECT_EQ (pruneMissingFavourites (true), 0); // one missing star, but the save fails

    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (readFavourites(), keyList ({ key ("Strings/Pad.Z517Preset"), key ("Gone.Z517Preset") }));
}
