// The browser's side of its inline panels: the reset, the six configurations, confirmation, the veil
// and the panel's hover help.

#include "browser/KVBankBrowser.h"

#include "editor/ColourPalette.h"
#include "editor/TooltipGate.h"
#include "presets/NameRules.h"
#include "presets/PresetFile.h"

#include <cmath>
#include <vector>

namespace
{
// A click action that survives being replaced while it runs (a commit may reset the panel).
std::function<void()> runsFromCopy (std::function<void()> action)
{
    return [action]
    {
        // resetSavePanel sets okButton.onClick to null, which destroys the closure being run. The
        // local copy keeps the captured values alive until the call returns.
        auto copy = action;
        if (copy)
            copy();
    };
}
} // namespace

// Puts both panels back to a neutral hidden state. The openSavePanelFor functions set only what
// differs from it, so it has to run before them. The description text is not cleared here; each
// configuration that shows that field fills it.
void KVBankBrowser::resetSavePanel()
{
    warningPanel.setVisible (false);
    savePanel.setVisible (false);
    renamingPreset = editingMetadata = folderMode = false;
    folderToRename.clear();
    newFolderParent.clear();

    auto& name = savePanel.nameEditor;
    name.setReadOnly (false);
    // The colour override of a fixed name must go before findColour is asked, or the lookup would
    // return the fixed colour again. Text already in the editor keeps its own colour, hence the
    // applyColourToAllText after it.
    name.removeColour (juce::TextEditor::textColourId);
    name.applyColourToAllText (name.findColour (juce::TextEditor::textColourId));
    savePanel.nameLabel.setText ("NAME", juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*>{
             &savePanel.descriptionLabel, &savePanel.descriptionEditor, &savePanel.descriptionCounter,
             &savePanel.tagsLabel, &savePanel.tagsEditor, &savePanel.tagCounter })
        c->setVisible (true);

    savePanel.tagsEditor.setText ({}, false);
    savePanel.updateTagCounter();
    savePanel.hintLine.clear();
    // Drops the previous commit, so OK cannot repeat an action from an earlier use of the panel.
    savePanel.okButton.onClick = nullptr;
    savePanel.resized();
}

// Hides the panel and clears the mode flags only. The texts, folderToRename and the commit stay
// until the next resetSavePanel.
void KVBankBrowser::closeSavePanel()
{
    savePanel.setVisible (false);
    renamingPreset = editingMetadata = folderMode = false;
}

// The warning takes precedence when both panels are visible. Null means no panel is open, which
// updateScrim takes as its cue to hide the veil.
juce::Component* KVBankBrowser::topInlinePanel()
{
    if (warningPanel.isVisible())
        return &warningPanel;
    if (savePanel.isVisible())
        return &savePanel;
    return nullptr;
}

void KVBankBrowser::askToConfirm (const juce::String& text, std::function<void()> action)
{
    savePanel.setVisible (false);
    warningPanel.resized();
    warningPanel.repaint();
    warningPanel.onConfirm = [this, action]
    {
        auto run = action; // this closure may be replaced by the action itself
        // Hidden before the action runs, because the action may ask a further question; hiding
        // afterwards would close that new question.
        warningPanel.setVisible (false);
        if (run)
            run();
    };
    warningPanel.onCancel = [this] { warningPanel.setVisible (false); };
    warningPanel.setVisible (true);
    warningPanel.message = text;
    warningPanel.repaint();
    bringPanelToFront (warningPanel);
}

void KVBankBrowser::bringPanelToFront (juce::Component& panel)
{
    // toFront with the focus, split so that it also works off screen: the panel's broughtToFront keeps
    // the scrim directly behind it.
    panel.toFront (false);
    panel.broughtToFront();
    giveFocusTo (&panel);
}

namespace
{
// A Gaussian blur of the given size and radius, as two passes over the rows and columns: the same
// weights as JUCE's ImageConvolutionKernel::createGaussianBlur (pixels outside count as transparent
// black), without that kernel's pointers left of the image, which are undefined behaviour.
juce::Image gaussianBlurred (const juce::Image& source, int size, float radius)
{
    // ARGB gives four bytes per pixel, so channels 0 to 3 stay inside one pixel. Its colours are
    // premultiplied by alpha, which allows each channel to be averaged on its own.
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight(), half = size / 2;
    std::vector<float> weights ((size_t) size);
    float total = 0.0f;
    // With size 5 and radius 2 the offsets run from -2 to 2 and give 0.607, 0.882, 1, 0.882 and
    // 0.607, a total of about 3.98.
    for (int i = 0; i < size; ++i)
        total += weights[(size_t) i] = std::exp (-(float) ((i - half) * (i - half)) / (2.0f * radius * radius));
    // Scaled to a sum of 1, here about 0.152, 0.222, 0.251, 0.222 and 0.152, so an even area keeps
    // its brightness.
    for (auto& weight : weights)
        weight /= total;

    // The first pass is kept as floats, so rounding happens only once, at the end. Values lie row
    // by row, four per pixel: with w = 100, channel 1 of pixel (3, 2) is at (2 * 100 + 3) * 4 + 1
    // = 813.
    std::vector<float> rows ((size_t) (w * h * 4));
    {
        const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    float sum = 0.0f;
                    // Samples outside the image are skipped without rescaling the rest, so edges
                    // fade. At x = 0 with size 5 only the last three weights count, about 0.626,
                    // and a 255 becomes about 160.
                    for (int k = 0; k < size; ++k)
                        if (const auto sx = x + k - half; sx >= 0 && sx < w)
                            sum += weights[(size_t) k] * (float) in.getPixelPointer (sx, y)[c];
                    rows[(size_t) ((y * w + x) * 4 + c)] = sum;
                }
    }
    juce::Image result (juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < size; ++k)
                    if (const auto sy = y + k - half; sy >= 0 && sy < h)
                        sum += weights[(size_t) k] * rows[(size_t) ((sy * w + x) * 4 + c)];
                // Rounded and limited to 0 to 255 before the cast, since a value outside that
                // range would wrap in a byte.
                out.getPixelPointer (x, y)[c] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (sum));
            }
    return result;
}
} // namespace

// Takes a blurred picture of the browser and shows it directly behind the top panel. It is a
// snapshot, so later changes underneath appear only after another call.
void KVBankBrowser::updateScrim (bool show)
{
    auto* top = topInlinePanel();
    if (!show || top == nullptr)
    {
        saveScrim.setVisible (false);
        // An empty image lets go of the picture's memory while no veil is shown.
        saveScrim.snapshot = {};
        return;
    }

    // An image needs at least one pixel each way, so a browser that has no size yet still gets a 1
    // by 1 picture.
    const auto w = juce::jmax (1, getWidth()), h = juce::jmax (1, getHeight());
    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (picture);
        // The same order JUCE paints in: the component itself, its children from back to front,
        // then paintOverChildren.
        paint (g);
        for (auto* child : getChildren())
        {
            // The panels stay sharp in front of the veil, so they must not be in its picture, and
            // the veil's previous snapshot must not be blurred into the new one.
            if (!child->isVisible() || child == &savePanel || child == &warningPanel || child == &saveScrim)
                continue;
            // Restores the clip and origin at the end of each turn, so one child's settings do not
            // carry over to the next.
            juce::Graphics::ScopedSaveState state (g);
            // The clip comes before the origin moves, because the child's bounds are in the
            // browser's coordinates.
            g.reduceClipRegion (child->getBounds());
            g.setOrigin (child->getPosition());
            child->paintEntireComponent (g, true);
        }
        paintOverChildren (g);
    }

    // At a quarter of the size, 800 by 600 becomes 200 by 150, a sixteenth of the pixels to blur,
    // and the 5 pixel kernel spans about 20 original ones.
    const auto small = picture.rescaled (juce::jmax (1, getWidth() / 4), juce::jmax (1, getHeight() / 4),
                                         juce::Graphics::highResamplingQuality);
    const auto blurred = gaussianBlurred (small, 5, 2.0f);

    saveScrim.snapshot = blurred;
    saveScrim.panelBounds = top->getBounds();
    saveScrim.setBounds (0, 0, getWidth(), getHeight());
    saveScrim.setVisible (true);
    // Above the browser's other children yet just below the panel, so the panel stays uncovered.
    saveScrim.toBehind (top);
    saveScrim.repaint();
}

// Chooses the help for the field under the mouse. A timed message has priority: until
// panelMessageUntil passes, the function returns early and leaves helpText alone. Zero means that
// no message is pending.
void KVBankBrowser::updatePanelHelp()
{
    if (panelMessageUntil != 0)
    {
        if (!browsertime::hasPassed (panelMessageUntil, browsertime::now()))
            return;
        panelMessageUntil = 0;
    }

    juce::String text;
    if (tooltipsAllowed())
    {
        // The fields' bounds are relative to the panel, so the mouse position is converted: a
        // mouse at (300, 200) over a panel at (250, 150) becomes (50, 50).
        const auto mouse = getMouseXYRelative() - savePanel.getPosition();
        // The visibility test stops fields hidden in folder mode from offering help over an empty
        // area.
        auto over = [mouse] (const juce::Component& c)
        { return c.isVisible() && c.getBounds().contains (mouse); };
        // Folder mode is tested first, then metadata editing; saving and renaming a preset share
        // text 0.
        if (over (savePanel.nameEditor))
            text = panelHelpText (folderMode ? 1 : editingMetadata ? 2 : 0);
        else if (over (savePanel.descriptionEditor))
            text = panelHelpText (3);
        else if (over (savePanel.tagsEditor))
            text = panelHelpText (5);
    }
    // With no field under the mouse or tooltips switched off, text is empty and clears the old
    // help. Comparing first avoids a repaint when nothing has changed.
    if (text != savePanel.helpText)
    {
        savePanel.helpText = text;
        savePanel.repaint();
    }
}

//======================================================================================================
// The six configurations

void KVBankBrowser::fillPanelFromFile (const juce::String& presetPath)
{
    PresetRecord record;
    juce::String description, tags;
    // If the file cannot be read, both strings stay empty, so the fields are cleared rather than
    // left with another preset's text.
    if (readPresetRecord (juce::File (presetPath), record))
    {
        description = decorateNoteWithRole (record.note, false, 0);
        tags = splitTags (record.tags.joinIntoString (",")).joinIntoString (", ");
    }
    // Set without notification, so the callers update both counters afterwards.
    savePanel.descriptionEditor.setText (description, false);
    savePanel.tagsEditor.setText (tags, false);
}

void KVBankBrowser::showSavePanelWithFocus (juce::Component& field)
{
    savePanel.resized();
    savePanel.setVisible (true);
    bringPanelToFront (savePanel);
    // Comes last, because bringPanelToFront gives the focus to the panel itself and would take it
    // away from the field.
    giveFocusTo (&field);
}

namespace
{
// Fills the name field as editable or fixed. It sets the fixed colour but does not remove it, so
// going back to an editable name relies on resetSavePanel having run.
void setNameField (juce::TextEditor& editor, const juce::String& text, bool fixed)
{
    editor.setReadOnly (fixed);
    if (fixed)
        editor.setColour (juce::TextEditor::textColourId, ColourPalette::instance()[31]);
    editor.setText (text, false);
    editor.applyColourToAllText (editor.findColour (juce::TextEditor::textColourId));
}

juce::String fileNameWithoutExtension (const juce::String& path)
{
    // Only the last extension is removed: "Pad.soft.xyz" becomes "Pad.soft".
    return juce::File (path).getFileNameWithoutExtension();
}
} // namespace

// Saves over the loaded preset: the name is read-only, so the focus starts in the description.
void KVBankBrowser::openSavePanelForSave (const juce::String& loadedPath, std::function<void()> commit)
{
    savePanel.nameLabel.setText ("NAME (fixed - a different name is SAVE AS or RENAME)",
                                 juce::dontSendNotification);
    setNameField (savePanel.nameEditor,
                  decorateNameWithRole (fileNameWithoutExtension (loadedPath), false, 0), true);
    fillPanelFromFile (loadedPath);
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
    // Wrapped because the commit may reset the panel, and with it this very handler, while it is
    // running.
    savePanel.okButton.onClick = runsFromCopy (std::move (commit));
    showSavePanelWithFocus (savePanel.descriptionEditor);
}

// Starts with all three fields empty instead of reading a file, so nothing carries over from the
// loaded preset.
void KVBankBrowser::openSavePanelForSaveAs (std::function<void()> commit)
{
    savePanel.nameLabel.setText ("NAME", juce::dontSendNotification);
    setNameField (savePanel.nameEditor, {}, false);
    savePanel.descriptionEditor.setText ({}, false);
    savePanel.tagsEditor.setText ({}, false);
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
    savePanel.okButton.onClick = runsFromCopy (std::move (commit));
    showSavePanelWithFocus (savePanel.nameEditor);
}

void KVBankBrowser::openSavePanelForRename (const juce::String& presetPath, std::function<void()> commit)
{
    // Set after the caller's resetSavePanel, which clears the mode flags.
    renamingPreset = true;
    savePanel.nameLabel.setText ("NAME", juce::dontSendNotification);
    setNameField (savePanel.nameEditor, fileNameWithoutExtension (presetPath), false);
    // These texts are a starting point; beginRename replaces them with the ones captured in its
    // request.
    fillPanelFromFile (presetPath);
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
    savePanel.okButton.onClick = runsFromCopy (std::move (commit));
    showSavePanelWithFocus (savePanel.nameEditor);
}

void KVBankBrowser::openSavePanelForMetadata (const juce::String& presetPath, std::function<void()> commit)
{
    editingMetadata = true;
    savePanel.nameLabel.setText ("NAME (fixed - this edits the description and tags only)",
                                 juce::dontSendNotification);
    setNameField (savePanel.nameEditor, fileNameWithoutExtension (presetPath), true);
    fillPanelFromFile (presetPath);
    savePanel.updateDescriptionCounter();
    savePanel.updateTagCounter();
    savePanel.okButton.onClick = runsFromCopy (std::move (commit));
    showSavePanelWithFocus (savePanel.descriptionEditor);
}

// Also the base for renaming a folder: openFolderPanel and openSavePanelForFolderRename call it
// first and then replace the title, name and hint.
void KVBankBrowser::openSavePanelForNewFolder (std::function<void()> commit)
{
    folderMode = true;
    savePanel.nameLabel.setText ("FOLDER NAME", juce::dontSendNotification);
    setNameField (savePanel.nameEditor, {}, false);
    // A folder has only a name here; resetSavePanel makes these fields visible again for the next
    // preset panel.
    for (auto* c : std::initializer_list<juce::Component*>{
             &savePanel.descriptionLabel, &savePanel.descriptionEditor, &savePanel.descriptionCounter,
             &savePanel.tagsLabel, &savePanel.tagsEditor, &savePanel.tagCounter })
        c->setVisible (false);
    const auto where = currentFolder == 0 ? juce::String ("the top of the bank")
                                          : "\"" + folderRowLabel (currentFolder) + "\"";
    savePanel.hintLine = "The new folder goes inside " + where +
                         ". Right-click a folder to create one inside that folder instead.";
    // An index outside the list, such as -1 or one equal to its size, gives an empty parent
    // instead of a read past the end.
    newFolderParent = juce::isPositiveAndBelow (currentFolder, folderPaths.size())
                          ? folderPaths[currentFolder]
                          : juce::String();
    savePanel.okButton.onClick = runsFromCopy (std::move (commit));
    showSavePanelWithFocus (savePanel.nameEditor);
}

void KVBankBrowser::openSavePanelForFolderRename (const juce::String& folderPath,
                                                  std::function<void()> commit)
{
    // Must come first, because it empties the name and writes the label and hint for a new folder,
    // which the lines below replace.
    openSavePanelForNewFolder (std::move (commit));
    savePanel.nameLabel.setText ("RENAME FOLDER", juce::dontSendNotification);
    savePanel.nameEditor.setText (juce::File (folderPath).getFileName(), false);
    savePanel.hintLine = "Rename the folder. The presets inside keep their own names untouched.";
    // The full path identifies the folder, since the name field shows only its last part and may
    // be edited.
    folderToRename = folderPath;
    // Laid out again because the panel was already shown with the new-folder texts.
    savePanel.resized();
    savePanel.repaint();
}
