// Names that differ only in letter case are different files on Linux: stepping, SAVE AS and rename
// treat "lead" and "Lead" (and folders "Bass" and "bass") as the two presets they are.
#include "BrowserTestSupport.h"

#include "presets/PresetFile.h"

namespace
{
using browsertests::BrowserFixture;

struct CaseNames : BrowserFixture
{
    CaseNames()
    {
        for (const auto* name : { "Lead", "lead", "Pad", "Bass/Sub", "bass/Sub", "Keys/Lead" })
            writePreset (juce::String (name) + ".Z517Preset");
        browser->rebuildPresetList();
        open();
    }

    static juce::String at (const juce::String& relative)
    {
        return getBankRoot().getChildFile (relative + ".Z517Preset").getFullPathName();
    }

    static juce::String relativeOf (const juce::String& path)
    {
        return juce::File (path).getRelativePathFrom (getBankRoot()).upToLastOccurrenceOf (".", false, false);
    }

    // Loads a preset by path, in its folder.
    void load (const juce::String& relative)
    {
        ASSERT_TRUE (browser->selectLoadedPresetFolder (at (relative))) << relative;
        const auto row = browser->presetPaths.indexOf (at (relative));
        ASSERT_GE (row, 0) << relative;
        browser->loadPreset (row, false);
        ASSERT_EQ (processor.getLoadedPresetPath(), at (relative));
    }

    juce::String loaded() const { return relativeOf (processor.getLoadedPresetPath()); }
};

TEST_F (CaseNames, StepsVisitEveryPresetOnce)
{
    const juce::StringArray bank{ "Default", "Lead", "lead", "Pad", "Bass/Sub", "bass/Sub", "Keys/Lead" };
    for (const auto delta : { 1, -1 })
        for (const auto& start : bank)
        {
            load (start);
            juce::StringArray seen{ loaded() };
            for (int i = 1; i < bank.size(); ++i)
            {
                browser->stepLoadedPreset (delta);
                seen.addIfNotAlreadyThere (loaded());
            }
            EXPECT_EQ (seen.size(), bank.size())
                << "from " << start << " by " << delta << ": " << seen.joinIntoString (", ");
            browser->stepLoadedPreset (delta);
            EXPECT_EQ (loaded(), start) << "a full round comes back";
        }
}

TEST_F (CaseNames, AGoneSpellingIsNeverFoundAsAnother)
{
    // Another program removes "Lead" and the folder "Bass"; the lists are re-read.
    ASSERT_TRUE (juce::File (at ("Lead")).deleteFile());
    ASSERT_TRUE (getBankRoot().getChildFile ("Bass").deleteRecursively());
    browser->rebuildPresetList();
    browser->selectFolderRow (0);
    ASSERT_GE (browser->presetPaths.indexOf (at ("lead")), 0);
    EXPECT_EQ (browser->lists.presetRowOfPath (at ("Lead")), -1);
    EXPECT_FALSE (browser->selectPresetByPath (at ("Lead")));
    EXPECT_EQ (browser->lists.folderIndexOfPath (getBankRoot().getChildFile ("Bass").getFullPathName()), -1);

    // The preset menu opened on "Lead" before it went loads nothing, and not "lead" either.
    const auto before = processor.getLoadedPresetPath();
    BankActions::PresetMenuContext context;
    context.hit = true;
    context.presetPath = at ("Lead");
    browser->actions.handlePresetMenuChoice (context, 1, nullptr);
    EXPECT_EQ (processor.getLoadedPresetPath(), before);
    EXPECT_EQ (browser->statusText, "Moved or vanished; nothing loaded.");
}

TEST_F (CaseNames, SaveAsAndRenameTellTheSpellingsApart)
{
    struct Case
    {
        const char* action; // "save as" into the loaded preset's folder, or "rename" the loaded preset
        const char* loaded;
        const char* typed;
        const char* message;
        const char* written; // the file that then holds the sound or the new name; empty when refused
    };
    const Case cases[] = {
        { "save as", "Keys/Lead", "lead", "Saved lead", "Keys/lead" },
        { "save as", "Keys/Lead", "Lead", "That IS the loaded preset. Use SAVE.", "" },
        { "save as", "Lead", "lead",
          "\"lead\" is taken here. Pick another name, or rename the other one first.", "" },
        { "rename", "Lead", "lead", "\"lead\" already exists there. Nothing was renamed.", "" },
        { "rename", "Pad", "PAD", "Renamed to PAD", "PAD" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.action) + " " + c.loaded + " as " + c.typed);
        load (c.loaded);
        const auto others = getBankRoot().findChildFiles (juce::File::findFiles, true, "*.Z517Preset");
        juce::StringArray reports;
        browser->onStatusReported = [&reports] (const juce::String& text) { reports.add (text); };

        if (juce::String (c.action) == "rename")
        {
            browser->selectPresetByPath (at (c.loaded));
            browser->folderClickedLast = false;
            browser->beginRename();
        }
        else
            browser->beginSave (1);
        ASSERT_TRUE (browser->savePanel.isVisible());
        browser->savePanel.nameEditor.setText (c.typed, false);
        browser->savePanel.okButton.onClick();
        browser->onStatusReported = nullptr;

        EXPECT_EQ (reports, juce::StringArray (c.message));
        const auto written = juce::String (c.written);
        EXPECT_EQ (browser->savePanel.isVisible(), written.isEmpty());
        if (written.isNotEmpty())
            EXPECT_EQ (loaded(), written);
        else
            EXPECT_EQ (loaded(), c.loaded);
        // Only the named file appeared, and every other spelling is still there.
        for (const auto& f : others)
            if (juce::String (c.action) != "rename" || f.getFullPathName() != at (c.loaded))
                EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
        browser->closeSavePanel();
        if (written.isNotEmpty())
            EXPECT_TRUE (juce::File (at (written)).existsAsFile());
    }
}
} // namespace
