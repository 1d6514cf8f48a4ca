// The curve view's side of the band card: what it shows, where it sits, when it shows and hides.
#include "IRGraph.h"

#include "display/DisplayText.h"
#include "processor/StepTables.h"

#include <cmath>

using namespace displaytext;

// Gathers what the card shows from the dots, the band parameters and the solo state. An index out
// of range gives a default content; for the two pass filters the gain text is left unset.
BandCardContent IRGraph::makeBandCardContent (int band) const
{
    BandCardContent content;
    if (band < 0 || band >= numBandRows)
        return content;
    const auto& dot = dots[(size_t)band];
    content.band = band;
    content.name = bandCardLabel (band);
    content.colour = sectionColours[(size_t)band];
    content.on = dot.on;
    content.hasGain = band != highPassRow && band != lowPassRow;
    content.isPeaking = band <= hbRow;
    content.powerShown = true;
    content.soloed = soloBand == band;
    content.soloedWithFlag = content.soloed && soloFlag;
    if (band <= hbRow)
    {
        content.stepped = getParameterValue (steppedIds[(size_t)band]) > 0.5f;
        content.shape = bandParams.bandShape[(size_t)band];
    }

    if (band == highPassRow)
    {
        // Position 0 of the high-pass table means off, so it is shown as text and its table entry
        // is not.
        const auto position = bandParams.hpPosition;
        content.frequencyText = position <= 0 ? juce::String ("OFF") : formatFrequency (hpfStepHz[position]);
    }
    else if (band == lowPassRow)
    {
        // The low-pass is off at the opposite end: its last table index means OFF, the one before
        // it is the highest real frequency.
        const auto position = bandParams.lpPosition;
        content.frequencyText =
            position < lpfStepHz.size() - 1 ? formatFrequency (lpfStepHz[position]) : juce::String ("OFF");
    }
    else
    {
        content.frequencyText = formatFrequency (dot.frequency);
        if (pianoShown)
        {
            // MIDI note 69 is A at 440 Hz, with twelve notes to the octave: 880 Hz gives 81. The
            // floor of 1 Hz keeps the logarithm finite.
            const auto note = 69.0 + 12.0 * std::log2 (std::max (1.0, (double)dot.frequency) / 440.0);
            content.frequencyText << "  " << noteName (roundEven (note));
        }
        content.gainText = formatGainDb (dot.gainDb);
    }
    return content;
}

void IRGraph::placeBandCard()
{
    if (cardBand < 0 || cardBand >= numBandRows)
        return;
    const auto u = (double)getHeight() / designHeight;
    const auto size = card.getPreferredSize();
    const auto w = size.x, h = size.y;
    const auto gap = roundEven (14.0 * u);
    const auto& dot = dots[(size_t)cardBand];
    const auto dotX = roundEven (dot.x), dotY = roundEven (dot.y);

    // Right of the dot by default, left of it when the card would cross the plot's edge: dot 650,
    // gap 14, width 150 and edge 720 give 814, so x becomes 486.
    auto x = dotX + gap;
    if (x + w > plotArea.getRight())
        x = dotX - gap - w;

    int y;
    const auto hasGain = cardBand != highPassRow && cardBand != lowPassRow;
    if (hasGain && dot.gainDb < 0.0f)
    {
        // A cut: below the dot, above it when there is no room.
        y = dotY + gap;
        if (y + h > getHeight())
            y = dotY - gap - h;
    }
    else
    {
        y = dotY - gap - h;
        if (y < 0)
            y = dotY + gap;
    }
    // The inner max keeps the upper limit from going negative when the card is larger than the
    // view.
    x = juce::jlimit (0, std::max (0, getWidth() - w), x);
    y = juce::jlimit (0, std::max (0, getHeight() - h), y);
    card.setBounds (x, y, w, h);
}

void IRGraph::restoreCardOpacity()
{
    cardAlpha = 1.0f;
    if (card.getAlpha() < 1.0f)
        card.setAlpha (1.0f);
}

void IRGraph::showBandCard (int band)
{
    if (band < 0 || band >= numBandRows)
        return;
    // A hide or fade still pending from an earlier call would otherwise take away the card being
    // shown now.
    stopTimer (cardHideTimerId);
    stopTimer (cardFadeTimerId);
    const auto previous = cardBand;
    cardBand = band;
    card.setContent (makeBandCardContent (band));
    restoreCardOpacity();
    placeBandCard();
    card.setVisible (true);
    card.toFront (false);
    if (band != previous)
    {
        overlayDirty = true;
        repaint();
    }
}

void IRGraph::hideBandCard()
{
    stopTimer (cardHideTimerId);
    stopTimer (cardFadeTimerId);
    // Only focus held by the view itself is given up, not focus in a child; focusLost then disarms
    // the keys.
    if (hasKeyboardFocus (false))
        giveAwayKeyboardFocus();
    if (card.isVisible() || cardBand >= 0 || hoveredBand >= 0)
    {
        card.setVisible (false);
        restoreCardOpacity();
        cardBand = -1;
        hoveredBand = -1;
        overlayDirty = true;
        overlay.repaint();
    }
}

void IRGraph::hideBandCardLater()
{
    // Starting a timer that already runs restarts its 1400 ms.
    if (card.isVisible())
        startTimer (cardHideTimerId, 1400);
}
