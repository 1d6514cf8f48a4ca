// The folder question as the browser's warning panel shows it, for review in the build folder.
#include "BrowserTestSupport.h"

#include "browser/BankActions.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::writeSnapshot;

struct BankActionsSnapshot : BrowserFixture
{
};

// Each row puts its question in the panel, checks the text, then draws it at scales 1 and 2, so
// five rows give ten snapshots, such as bank-folder-question-full-x1.
TEST_F (BankActionsSnapshot, FolderQuestionsInTheWarningPanel)
{
    writePreset ("Drums/Kick Punch.Z517Preset");
    open();
    using Readable = BankActions::Readable;
    // The counts are given by hand, not read from disk: "full" claims 12 presets and 3 other files
    // while Drums was given one.
    const std::vector<std::tuple<const char*, int, int, Readable>> questions{
        { "full", 12, 3, Readable::all },
        { "single", 1, 0, Readable::all },
        { "empty", 0, 0, Readable::all },
        { "unreadable", 0, 0, Readable::none },
        { "partly-unreadable", 4, 1, Readable::partly },
    };
    for (const auto& [name, presets, others, readable] : questions)
    {
        const auto question = BankActions::folderQuestion ("Drums", presets, others, readable);
        browser->askToConfirm (question, [] {});
        EXPECT_TRUE (browser->warningPanel.isVisible());
        EXPECT_EQ (browser->warningPanel.message, question);
        for (const auto scale : { 1.0f, 2.0f })
            writeSnapshot (*browser,
                           juce::String ("bank-folder-question-") + name + "-x" + juce::String ((int)scale),
                           scale);
        // Hidden again so that the next row's visibility check proves its own askToConfirm()
        // opened the panel.
        browser->warningPanel.setVisible (false);
    }
}
} // namespace
