// The folder question as the browser's warning panel shows it, for review in the build folder.
#include "BrowserTestSupport.h"

#include "browser/BankActions.h"

namespace
{
using browsertests::BrowserFixture;
using browsertests::writeSnapshot;

// Shows the folder question in the browser's warning panel for three sets of counts, checks the
// text and writes each one at two scales, six images in all.
struct BankActionsSnapshot : BrowserFixture
{
};

TEST_F (BankActionsSnapshot, FolderQuestionsInTheWarningPanel)
{
    writePreset ("Drums/Kick Punch.Z517Preset");
    open();
    // Image name, number of presets, number of other files.
    const std::vector<std::tuple<const char*, int, int>> questions{ { "full", 12, 3 },
                                                                    { "single", 1, 0 },
                                                                    { "empty", 0, 0 } };
    for (const auto& [name, presets, others] : questions)
    {
        // The confirm action is empty because no one presses OK here.
        browser->askToConfirm (BankActions::folderQuestion ("Drums", presets, others), [] {});
        EXPECT_TRUE (browser->warningPanel.isVisible());
        EXPECT_EQ (browser->warningPanel.message, BankActions::folderQuestion ("Drums", presets, others));
        for (const auto scale : { 1.0f, 2.0f })
            writeSnapshot (*browser,
                           juce::String ("bank-folder-question-") + name + "-x" + juce::String ((int)scale),
                           scale);
        // Hidden again, so the next visibility check cannot pass on the panel left from this
        // round.
        browser->warningPanel.setVisible (false);
    }
}
} // namespace
