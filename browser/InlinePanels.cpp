/*
 * Lays out and paints the two forms that open inside the browser, and the dimmed backdrop behind
 * them. Sizes are multiples of unit(), the panel's width over a design width, so layout and
 * painting scale together. SavePanel::paint reads geometry that resized() leaves behind, namely
 * lockArea and the bottom of tagsEditor, so a resize has to come before a useful paint. Both
 * panels start hidden and report visibility and stacking changes through hooks that the owner may
 * set.
 */
#include "browser/InlinePanels.h"

#include "editor/ColourPalette.h"
#include "presets/NameRules.h"

namespace
{
const ColourPalette& palette()
{
    return ColourPalette::instance();
}

// One flag drives line breaks, wrapping, scrollbars and the Return key. In JUCE an editable
// multi-line field keeps plain Return as a line break, while a single-line one passes it on.
void setUpField (juce::TextEditor& editor, bool multiLine)
{
    editor.setMultiLine (multiLine, multiLine);
    editor.setReturnKeyStartsNewLine (multiLine);
    // Return and Escape go on to the browser, which routes them by the panel's rules.
    editor.setEscapeAndReturnKeysConsumed (false);
    editor.setScrollbarsShown (multiLine);
}

void setUpCounter (juce::Label& counter)
{
    counter.setJustificationType (juce::Justification::centredRight);
    counter.setInterceptsMouseClicks (false, false);
}
} // namespace

// CANCEL gets its width first, then the gap, then OK takes what remains, so a narrow row shrinks
// OK first and neither button leaves the row. With a row of 200, buttonWidth 90 and gap 8, CANCEL
// covers 110 to 200 and OK covers 12 to 102. In a row of 100, OK keeps 2 pixels.
void layoutPanelButtons (juce::Rectangle<int> row, juce::Component& okButton, juce::Component& cancelButton,
                         int buttonWidth, int gap)
{
    const auto w = juce::jmin (row.getWidth(), buttonWidth);
    cancelButton.setBounds (row.getRight() - w, row.getY(), w, row.getHeight());
    const auto left = row.getWidth() - w;
    const auto g = juce::jmin (left, gap);
    const auto w2 = juce::jmin (left - g, buttonWidth);
    okButton.setBounds (row.getX() + left - g - w2, row.getY(), w2, row.getHeight());
}

juce::String panelHelpText (int kind)
{
    switch (kind)
    {
        case 0:
            return "The name of the new preset. It is also its file name.";
        case 1:
            return "The folder is created inside whichever folder is selected on the left.";
        case 2:
            return "Edit the description and tags here. Use Rename to change the name.";
        // descriptionShown and maxTags are also what the counters measure against, so changing a
        // constant updates the help and the counter together.
        case 3:
            return "Up to " + juce::String (namerules::descriptionShown) +
                   " characters, read in the browser before loading.";
        case 5:
            return "Up to " + juce::String (namerules::maxTags) + " tags, " +
                   juce::String (namerules::maxTagLength) +
                   " characters each, comma separated. Search #warm to find them.";
        default:
            return {};
    }
}

//======================================================================================================
InlinePanel::InlinePanel()
{
    okButton.setLookAndFeel (&okLaf);
    cancelButton.setLookAndFeel (&cancelLaf);
    okButton.setMouseClickGrabsKeyboardFocus (false);
    cancelButton.setMouseClickGrabsKeyboardFocus (false);
    // Focus is off by default. The browser switches it on for a button when Tab reaches it, and
    // off again when the panel hides.
    okButton.setWantsKeyboardFocus (false);
    cancelButton.setWantsKeyboardFocus (false);
}

InlinePanel::~InlinePanel()
{
    // setLookAndFeel does not take ownership. The buttons let go here, and the declaration order
    // in the class also destroys them ahead of both look-and-feel members.
    okButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void InlinePanel::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged (isVisible());
}

void InlinePanel::broughtToFront()
{
    if (onBroughtToFront)
        onBroughtToFront();
}

//======================================================================================================
SavePanel::SavePanel()
{
    setUpField (nameEditor, false);
    // Typing straight after the field gains focus replaces the whole suggested name.
    nameEditor.setSelectAllWhenFocused (true);
    setUpField (descriptionEditor, true);
    setUpField (tagsEditor, false);
    setUpCounter (descriptionCounter);
    setUpCounter (tagCounter);

    for (auto* c : std::initializer_list<juce::Component*>{
             &nameLabel, &descriptionLabel, &tagsLabel, &nameEditor, &descriptionEditor, &tagsEditor,
             &okButton, &cancelButton, &descriptionCounter, &tagCounter })
        addAndMakeVisible (c);
    setVisible (false);
}

// One line of 16 units just above the button row. If the hint is too wide at the font paint()
// uses, the box grows upwards by 15 units and its bottom edge stays put. At 480 by 400 that is y
// 348 with height 16, or y 333 with height 31.
juce::Rectangle<int> SavePanel::hintLineArea() const
{
    juce::Rectangle<int> area (r (12), getHeight() - r (52), juce::jmax (0, getWidth() - 2 * r (12)), r (16));
    if (makeInterFont (12.0f * unit()).getStringWidthFloat (hintLine) > (float)area.getWidth())
        area = area.withTop (area.getY() - r (15)).withHeight (area.getHeight() + r (15));
    return area;
}

// The help gets whatever lies between the tags field and the hint, so a two-line hint takes 15
// units away from it. Below 10 units the result is empty and paint() leaves the help out.
juce::Rectangle<int> SavePanel::helpArea() const
{
    const auto top = tagsEditor.getBottom() + r (4);
    const auto h = hintLineArea().getY() - r (2) - top;
    if (h < r (10))
        return {};
    return { r (12), top, getWidth() - 2 * r (12), h };
}

// lockArea is empty until resized() has run, and then no padlock is drawn even for a locked name.
bool SavePanel::showsPadlock() const
{
    return (nameEditor.isReadOnly() || !nameEditor.isEnabled()) && lockArea.getWidth() > 0 &&
           lockArea.getHeight() > 0;
}

void SavePanel::resized()
{
    const auto p = unit();
    for (auto* label : { &nameLabel, &descriptionLabel, &tagsLabel, &descriptionCounter, &tagCounter })
        label->setFont (makeInterFont (10.0f * p));
    for (auto* field : { &nameEditor, &descriptionEditor, &tagsEditor })
    {
        field->setFont (makeInterFont (14.0f * p));
        // setFont alone affects text inserted later; this restyles what the field already holds.
        field->applyFontToAllText (makeInterFont (14.0f * p));
    }

    const auto padX = r (12), padY = r (10);
    const auto W = juce::jmax (0, getWidth() - 2 * padX);
    const auto H = juce::jmax (0, getHeight() - 2 * padY);
    auto y = padY, rest = H;
    // Cuts the next strip off the top. It hands out no more than rest, so on a short panel the
    // later rows collapse to zero height instead of running over the bottom padding.
    auto take = [&] (int size)
    {
        const auto h = juce::jmin (juce::jmax (0, size), rest);
        const auto top = y;
        y += h;
        rest -= h;
        return juce::Rectangle<int> (padX, top, W, h);
    };

    nameLabel.setBounds (take (r (14)));

    const auto nameRow = take (r (22));
    const auto lw = juce::jmin (r (26), W);
    // The lock column is reserved whether or not the padlock shows, so the name field keeps the
    // same width in both states.
    lockArea = { padX + W - lw, nameRow.getY(), lw, nameRow.getHeight() };
    nameEditor.setBounds (nameRow.withWidth (W - lw));

    take (r (6));

    const auto cw = juce::jmin (r (56), W);
    const auto descriptionTitle = take (r (14));
    descriptionCounter.setBounds (padX + W - cw, descriptionTitle.getY(), cw, descriptionTitle.getHeight());
    descriptionLabel.setBounds (descriptionTitle.withWidth (W - cw));

    // The description absorbs the spare height. The 42 units are the rows below it (6 + 14 + 22)
    // and the 30 are left for the hover help. At 480 by 400 with a one-line hint, y is 66 and the
    // field gets 348 - 30 - 42 - 66 = 210, which leaves helpArea() 24 units, or two lines.
    descriptionEditor.setBounds (take (juce::jmax (r (52), hintLineArea().getY() - r (30) - r (42) - y)));

    take (r (6));

    const auto tagsTitle = take (r (14));
    tagCounter.setBounds (padX + W - cw, tagsTitle.getY(), cw, tagsTitle.getHeight());
    tagsLabel.setBounds (tagsTitle.withWidth (W - cw));

    tagsEditor.setBounds (take (r (22)));

    // Pinned to the bottom, but no taller than what the rows above left over, so the buttons
    // cannot overlap the tags field.
    const auto bh = juce::jmin (r (24), rest);
    layoutPanelButtons ({ padX, padY + H - bh, W, bh }, okButton, cancelButton, r (90), r (8));
}

void SavePanel::paint (juce::Graphics& g)
{
    const auto p = unit();
    const auto& c = palette();
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (c[3]);
    g.fillRoundedRectangle (bounds, 6.0f * p);
    // Half of the 2.5 unit stroke, which keeps the outline's outer edge inside the panel.
    const auto inset = 1.25f * p;
    g.setColour (c[21]);
    g.drawRoundedRectangle ({ inset, inset, juce::jmax (0.0f, bounds.getWidth() - 2.0f * inset),
                              juce::jmax (0.0f, bounds.getHeight() - 2.0f * inset) },
                            6.0f * p, 2.5f * p);

    const auto hintArea = hintLineArea();
    g.setColour (c[22]);
    g.setFont (makeInterFont (12.0f * p));
    if (hintArea.getHeight() > r (16))
        g.drawFittedText (hintLine, hintArea, juce::Justification::centredLeft, 2, 1.0f);
    else
        g.drawText (hintLine, hintArea, juce::Justification::centredLeft, true);

    const auto help = helpArea();
    if (helpText.isNotEmpty() && help.getWidth() > 0 && help.getHeight() > 0)
    {
        g.setColour (c[22]);
        g.setFont (makeInterFont (10.0f * p));
        // On a very narrow panel r (12) rounds to 0; the floor of 1 avoids dividing by zero below.
        const auto lineHeight = juce::jmax (1, r (12));
        g.drawFittedText (helpText, help, juce::Justification::topLeft,
                          juce::jmax (1, help.getHeight() / lineHeight), 0.85f);
    }

    if (showsPadlock())
    {
        const auto centre = lockArea.toFloat().getCentre();
        // Top of the lock's body, 2.5 units above the centre. The shackle's legs end here and the
        // body is filled last, covering their ends.
        const auto t = centre.y - 4.5f * p + 2.0f * p;
        juce::Path shackle;
        shackle.startNewSubPath (centre.x - 4.0f * p, t);
        shackle.addCentredArc (centre.x, t - 4.0f * p, 4.0f * p, 4.0f * p, 0.0f,
                               -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
        shackle.lineTo (centre.x + 4.0f * p, t);
        g.setColour (c[22].withAlpha ((juce::uint8)0xe6));
        g.strokePath (shackle, juce::PathStrokeType (1.6f * p));
        g.fillRoundedRectangle ({ centre.x - 6.5f * p, t, 13.0f * p, 9.0f * p }, 1.5f * p);
    }
}

void SavePanel::updateDescriptionCounter()
{
    const auto n = descriptionEditor.getText().trim().length(); // code points
    // Goes negative when the text is too long; nothing is cut here. Exactly 0 left keeps the
    // normal colour, and -1 switches it.
    const auto left = namerules::descriptionShown - n;
    descriptionCounter.setText (juce::String (left), juce::dontSendNotification);
    descriptionCounter.setColour (juce::Label::textColourId, left < 0 ? palette()[44] : palette()[22]);
}

void SavePanel::updateTagCounter()
{
    const auto n = splitTags (tagsEditor.getText()).size();
    tagCounter.setText (juce::String (n) + " / " + juce::String (namerules::maxTags),
                        juce::dontSendNotification);
    tagCounter.setColour (juce::Label::textColourId, n > namerules::maxTags ? palette()[44] : palette()[22]);
}

//======================================================================================================
WarningInlinePanel::WarningInlinePanel()
{
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    // Without a confirm hook OK does nothing and the panel stays open, whereas CANCEL falls back
    // to hiding it.
    okButton.onClick = [this]
    {
        if (onConfirm)
            onConfirm();
    };
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
        else
            setVisible (false);
    };
    setVisible (false);
}

void WarningInlinePanel::resized()
{
    const auto padX = r (16), padY = r (12);
    const auto W = juce::jmax (0, getWidth() - 2 * padX);
    const auto H = juce::jmax (0, getHeight() - 2 * padY);
    const auto bh = juce::jmin (H, r (24));
    layoutPanelButtons ({ padX, padY + H - bh, W, bh }, okButton, cancelButton, r (90), r (8));
}

void WarningInlinePanel::paint (juce::Graphics& g)
{
    const auto q = unit();
    const auto& c = palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (c[3]);
    g.fillRoundedRectangle (bounds, 6.0f * q);
    g.setColour (c[65]);
    g.drawRoundedRectangle (bounds, 6.0f * q, 1.4f * q);

    g.setColour (c[21]);
    g.setFont (makeInterFont (12.0f * q));
    // The 32 units taken off the height are the 24 unit button row and 8 units of air above it.
    const juce::Rectangle<int> area (r (16), r (12), juce::jmax (0, getWidth() - 2 * r (16)),
                                     juce::jmax (0, juce::jmax (0, getHeight() - 2 * r (12)) - r (32)));
    g.drawFittedText (message, area, juce::Justification::centredTop, 4);
}

//======================================================================================================
void SaveScrim::paint (juce::Graphics& g)
{
    // Without a snapshot the veil below still darkens the live browser.
    if (snapshot.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (snapshot, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    // The leading 0x73 is the alpha, 115 of 255, so about 45 percent black.
    g.fillAll (juce::Colour (0x73000000));
    // The shadow is painted here, beneath the panel, because a component cannot draw outside its
    // own bounds by default. Its radius is a thirtieth of the panel's width, so 600 gives 20, with
    // a minimum of 6.
    if (panelBounds.getWidth() > 0 && panelBounds.getHeight() > 0)
        juce::DropShadow (juce::Colour (0xd9000000), juce::jmax (6, panelBounds.getWidth() / 30), {})
            .drawForRectangle (g, panelBounds);
}
