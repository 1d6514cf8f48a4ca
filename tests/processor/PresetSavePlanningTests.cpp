/*
 * Checks planPresetSave, which decides where a preset is saved or why the save is refused, for
 * both SAVE AS and SAVE. Each test puts real files in a scratch bank, runs a table of cases
 * through the planner, and compares the error text, the target file and the file to rename from. A
 * refused case expects an error and an empty target; an accepted one expects an empty error. The
 * first two tests share one bank between their cases, while the last damages files and so takes a
 * fresh bank for each case.
 */
#include "presets/BankFolder.h"
#include "presets/SavePlanning.h"

#include "platform/FileServices.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// Strings holds Lead and Taken, Pads holds a different Lead. The name Lead is therefore used in
// both folders and Taken in one, which lets a case tell a clash in the chosen folder from a name
// used elsewhere.
struct Bank
{
    Bank()
    {
        strings.createDirectory();
        pads.createDirectory();
        lead.replaceWithText ("lead");
        // Must follow the write above, which would otherwise stamp the file with the current time.
        // The planner compares this time with the one remembered at load.
        platform::setModificationTimeMs (lead, leadTime);
        pads.getChildFile ("Lead.Z517Preset").replaceWithText ("other lead");
        strings.getChildFile ("Taken.Z517Preset").replaceWithText ("taken");
    }
    ~Bank() { scratch.folder.deleteRecursively(); }

    // Stays the first member: members initialise in declaration order, and the paths below are
    // built from this folder.
    testsupport::ScratchFolder scratch{ "bank" };
    juce::File strings = scratch.folder.getChildFile ("Strings");
    juce::File pads = scratch.folder.getChildFile ("Pads");
    juce::File lead = strings.getChildFile ("Lead.Z517Preset");
    uint64_t leadTime = 1650000000000ull;
};
} // namespace

TEST (PresetSavePlanning, SaveAs)
{
    Bank bank;
    // An empty juce::File stands both for no loaded preset and for no chosen folder.
    const juce::File nothing;
    struct Case
    {
        const char* name;
        juce::File loaded;
        juce::File folder;
        const char* typed;
        juce::File target;
        const char* error;
    };
    // The expected file for "~Fresh" is joined as text because juce::File::getChildFile takes a
    // leading "~" for an absolute path on Linux and macOS and would leave the folder.
    const Case cases[] = {
        { "blank name", nothing, bank.pads, "   ", {}, "The name is empty." },
        { "forbidden character", nothing, bank.pads, "a:b", {}, "Names cannot contain  / \\ : * ? \" < > |" },
        { "new name", nothing, bank.pads, "Fresh", bank.pads.getChildFile ("Fresh.Z517Preset"), "" },
        { "used trimmed", nothing, bank.pads, " Fresh ", bank.pads.getChildFile ("Fresh.Z517Preset"), "" },
        { "taken elsewhere",
          bank.lead,
          bank.pads,
          "Lead",
          {},
          "\"Lead\" is taken here. Pick another name, or rename the other one first." },
        // On Linux another letter case names another file.
        { "the loaded preset's name in another case", bank.lead, bank.strings, "LEAD",
          bank.strings.getChildFile ("LEAD.Z517Preset"), "" },
        { "the loaded preset itself",
          bank.lead,
          bank.strings,
          "Lead",
          {},
          "That IS the loaded preset. Use SAVE." },
        { "taken with nothing loaded",
          nothing,
          bank.strings,
          "Taken",
          {},
          "\"Taken\" is taken here. Pick another name, or rename the other one first." },
        { "no folder", nothing, nothing, "Fresh", {}, "Cannot write the preset: no folder was chosen." },
        // A leading "~" is part of the name, never a home folder.
        { "leading tilde", nothing, bank.pads, "~Fresh",
          juce::File (bank.pads.getFullPathName() + "/~Fresh.Z517Preset"), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The flag true selects SAVE AS. The time passed is the one Bank gave the lead file, so no
        // case here depends on a change on disk.
        const auto plan = planPresetSave (c.loaded, bank.leadTime, c.folder, true, c.typed);
        EXPECT_EQ (plan.error, c.error);
        EXPECT_EQ (plan.target, c.target);
        // SAVE AS leaves the loaded file in place, so even an accepted plan names nothing to
        // rename.
        EXPECT_EQ (plan.renameFrom, juce::File());
    }
}

TEST (PresetSavePlanning, Save)
{
    Bank bank;
    // This path does not come from the scratch bank, so ~Bank does not remove the file; the test
    // deletes it at its end.
    const auto defaultFile = getDefaultPresetFile();
    defaultFile.getParentDirectory().createDirectory();
    defaultFile.replaceWithText ("default");
    // Read after the write, so the Default cases pass a time that matches the disk.
    const auto defaultTime = platform::modificationTimeMs (defaultFile);
    // On a case-sensitive disk another preset may hold the loaded one's name in other letters.
    const auto lowerLead = bank.strings.getChildFile ("lead.Z517Preset");
    lowerLead.replaceWithText ("another preset");

    struct Case
    {
        const char* name;
        juce::File loaded;
        uint64_t time;
        const char* typed;
        juce::File target;
        juce::File renameFrom;
        const char* error;
    };
    // A new name renames the loaded file: Lead typed as Solo gives the target Solo and renameFrom
    // Lead. The Default is the exception: typed as Mine it gives a sibling file and an empty
    // renameFrom, so it stays. A time of 0 means unknown and skips the change check, while
    // leadTime + 1000 differs from the file and is refused.
    const Case cases[] = {
        { "nothing loaded",
          {},
          0,
          "Lead",
          {},
          {},
          "Nothing loaded to overwrite. Use SAVE AS (or load a preset first)." },
        { "in place", bank.lead, bank.leadTime, "Lead", bank.lead, {}, "" },
        { "unknown time skips the check", bank.lead, 0, "Lead", bank.lead, {}, "" },
        { "case change renames", bank.lead, bank.leadTime, "LEAD",
          bank.strings.getChildFile ("LEAD.Z517Preset"), bank.lead, "" },
        { "new name renames", bank.lead, bank.leadTime, "Solo", bank.strings.getChildFile ("Solo.Z517Preset"),
          bank.lead, "" },
        { "case change onto another preset",
          bank.lead,
          bank.leadTime,
          "lead",
          {},
          {},
          "Renaming to \"lead\" would overwrite an existing preset. Rename or delete it first." },
        { "leading tilde renames inside the folder", bank.lead, bank.leadTime, "~Solo",
          juce::File (bank.strings.getFullPathName() + "/~Solo.Z517Preset"), bank.lead, "" },
        { "new name that exists",
          bank.lead,
          bank.leadTime,
          "Taken",
          {},
          {},
          "Renaming to \"Taken\" would overwrite an existing preset. Rename or delete it first." },
        { "changed on disk",
          bank.lead,
          bank.leadTime + 1000,
          "Lead",
          {},
          {},
          "Changed on disk since you loaded it (another instance, or another program). Reload it, or use "
          "SAVE "
          "AS." },
        { "the Default gets a sibling",
          defaultFile,
          defaultTime,
          "Mine",
          defaultFile.getSiblingFile ("Mine.Z517Preset"),
          {},
          "" },
        { "the Default in place", defaultFile, defaultTime, "Default", defaultFile, {}, "" },
        { "the Default is not renamed to other letter case either",
          defaultFile,
          defaultTime,
          "DEFAULT",
          defaultFile.getSiblingFile ("DEFAULT.Z517Preset"),
          {},
          "" },
        { "invalid name", bank.lead, bank.leadTime, "Lead.", {}, {}, "Names cannot end with a dot." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The flag false selects SAVE. The folder is left empty because the target comes from the
        // loaded file's own folder.
        const auto plan = planPresetSave (c.loaded, c.time, {}, false, c.typed);
        EXPECT_EQ (plan.error, c.error);
        EXPECT_EQ (plan.target, c.target);
        EXPECT_EQ (plan.renameFrom, c.renameFrom);
    }
    EXPECT_EQ (lowerLead.loadFileAsString(), "another preset");
    defaultFile.deleteFile();
}

TEST (PresetSavePlanning, ALoadedPresetThatIsGone)
{
    Bank bank;
    struct Case
    {
        const char* name;
        // Runs inside the loop and not while the table is built, so the damage is done to that
        // case's own bank.
        std::function<juce::File()> arrange; // returns the loaded file
        const char* error;
    };
    const Case cases[] = {
        { "file deleted",
          [&]
          {
              bank.lead.deleteFile();
              return bank.lead;
          },
          "The loaded preset's file is gone (moved or deleted outside Z517). Use SAVE AS." },
        { "folder deleted",
          [&]
          {
              // Here the parent folder is missing as well as the file, which has its own message;
              // the case above leaves the folder in place.
              bank.strings.deleteRecursively();
              return bank.lead;
          },
          "The folder that held the loaded preset was renamed, moved or deleted outside Z517. Z517 does not "
          "guess which "
          "folder it became. Open the preset again, or use SAVE AS." },
        { "a folder took its name",
          [&]
          {
              // The file has to go first, since a folder cannot be created at a path that a file
              // still holds.
              bank.lead.deleteFile();
              bank.lead.createDirectory();
              return bank.lead;
          },
          "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Bank fresh;
        // The lambdas hold bank by reference, so pointing its paths at the fresh files redirects
        // them. Its scratch folder is not reassigned, so each Bank still deletes its own.
        bank.strings = fresh.strings;
        bank.lead = fresh.lead;
        const auto loaded = c.arrange();
        // The typed name is the loaded one, so no rename is involved and the error can only come
        // from the missing file.
        const auto plan = planPresetSave (loaded, fresh.leadTime, {}, false, "Lead");
        EXPECT_EQ (plan.error, c.error);
        EXPECT_EQ (plan.target, juce::File());
        // The text helper must give the same message as the planner for the same damage.
        EXPECT_EQ (loadedPresetGoneText (loaded), c.error);
    }
}
