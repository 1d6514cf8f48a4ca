// Pictures of the band card and the dot states, written to the build folder for a look.
#include "GestureTestSupport.h"

#include "display/BandBubble.h"

#include <gtest/gtest.h>

using gesturetest::GestureView;

namespace
{
// Sets every value the pictures depend on, then settles the curve and syncs the dots last, so that
// both are drawn from the same parameters.
void spreadForPictures (GestureView& f)
{
    auto& h = f.host;
    for (const auto& id : { ids::lbStep, ids::lmbStep, ids::hmbStep, ids::hbStep })
        h.setParameter (id, 0.0f);
    for (const auto& id : f.v().onIds)
        h.setParameter (id, 1.0f);
    h.setParameter (ids::lbFreq, 90.0f);
    h.setParameter (ids::lbGain, 4.5f);
    h.setParameter (ids::lbType, 2.0f);
    h.setParameter (ids::lmbFreq, 420.0f);
    h.setParameter (ids::lmbGain, -3.5f);
    h.setParameter (ids::lmbType, 1.0f);
    h.setParameter (ids::hmbFreq, 2200.0f);
    h.setParameter (ids::hmbGain, 5.0f);
    h.setParameter (ids::hbFreq, 9000.0f);
    h.setParameter (ids::hbGain, -2.0f);
    h.setParameter (ids::hpFreq, 3.0f);
    h.setParameter (ids::lpFreq, 6.0f);
    h.setParameter (ids::lsFreq, 40.0f);
    h.setParameter (ids::lsGain, 0.25f);
    h.setParameter (ids::hsFreq, 14000.0f);
    h.setParameter (ids::hsGain, -0.2f);
    f.host.settleCurve();
    f.v().syncFromParameters();
}

// The card on the plot's own colour, as it shows over the curve.
juce::Image cardOnPanel (BandBubble& card, float scale)
{
    // The card is taken with its transparency and painted over a filled background, so the fill
    // has to come first. The margin is 12 units on each side: at scale 2 the image grows by 48
    // pixels each way and the card sits at (24, 24).
    const auto picture = card.createComponentSnapshot (card.getLocalBounds(), true, scale);
    juce::Image out (juce::Image::ARGB, picture.getWidth() + (int)(24 * scale),
                     picture.getHeight() + (int)(24 * scale), true);
    juce::Graphics g (out);
    g.fillAll (juce::Colour (0xff0e0e12u));
    g.drawImageAt (picture, (int)(12 * scale), (int)(12 * scale));
    return out;
}
} // namespace

// Writes pictures for a person to look at; the only check is that each image is valid, so a change
// in the card's looks does not fail the test.
TEST (GestureSnapshots, CardsForAPeakingBandAShelfAndTheHighPass)
{
    GestureView f;
    spreadForPictures (f);
    auto& v = f.v();
    // Solos band 2, so the first card shows its solo state and the other two show cards of bands
    // that are not soloed.
    v.setSoloBand (2, true);
    struct Case
    {
        int band;
        const char* name;
    };
    for (const auto& c : { Case{ 2, "card_peaking" }, Case{ 6, "card_shelf" }, Case{ 4, "card_hp" } })
    {
        v.showBandCard (c.band);
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = cardOnPanel (v.card, scale);
            ASSERT_TRUE (image.isValid());
            displaytest::writeSnapshot (image, juce::String (c.name) + (scale > 1.0f ? "_2x" : "_1x"));
        }
    }

    // A stepped peaking band with a hovered shape button, at double size.
    f.set (ids::lbStep, 1.0f);
    // Ends the solo from above, which would otherwise still be set while this card is drawn.
    v.setSoloBand (-1, false);
    v.showBandCard (0);
    // Set directly, as no mouse event reaches the card here, and after showBandCard so that it
    // applies to the card now showing.
    v.card.hoverZone = cardZoneShape0;
    displaytest::writeSnapshot (cardOnPanel (v.card, 2.0f), "card_peaking_stepped_hover_2x");
}

TEST (GestureSnapshots, DotsHoveredSelectedAndDraggedAndTheReadout)
{
    GestureView f;
    spreadForPictures (f);
    auto& v = f.v();

    // Hovered: the card beside the dot.
    v.mouseMove (f.at (f.dot (3)));
    ASSERT_EQ (v.hoveredBand, 3);
    for (float scale : { 1.0f, 2.0f })
        displaytest::writeSnapshot (displaytest::snapshot (v, scale),
                                    scale > 1.0f ? "dots_hovered_2x" : "dots_hovered_1x");

    // Selected: two rings, then a drag of one of them.
    v.hideBandCard();
    // Shift-clicks select both dots without starting a drag.
    f.down (f.dot (0), gesturetest::leftShift);
    f.up (f.dot (0));
    f.down (f.dot (2), gesturetest::leftShift);
    f.up (f.dot (2));
    // Moves the pointer to an empty spot so that no dot is drawn as hovered, then hides the card
    // without waiting for its timer. The tick after that brings the view up to date before the
    // picture.
    v.mouseMove (f.at ({ v.freqToX (5000.0f), v.dbToY (-15.0f) }));
    v.hideBandCard();
    v.timerCallback (IRGraph::refreshTimerId);
    displaytest::writeSnapshot (displaytest::snapshot (v), "dots_selected_1x");

    const auto start = f.dot (2);
    f.down (start);
    // Ten moves of (-6, -3) end at (-60, -30), the point where the button is released further
    // down.
    for (int i = 1; i <= 10; ++i)
        f.drag ({ start.x - 6.0f * (float)i, start.y - 3.0f * (float)i });
    // The button is still held, so the pictures show the drag itself. The curve is settled and the
    // tick run first, as drag events alone leave the responses pending.
    f.host.settleCurve();
    v.timerCallback (IRGraph::refreshTimerId);
    for (float scale : { 1.0f, 2.0f })
        displaytest::writeSnapshot (displaytest::snapshot (v, scale),
                                    scale > 1.0f ? "dots_dragged_2x" : "dots_dragged_1x");
    f.up ({ start.x - 60.0f, start.y - 30.0f });

    // The crosshair readout, away from every dot and with the card hidden.
    v.hideBandCard();
    v.mouseMove (f.at ({ v.freqToX (1200.0f), v.dbToY (-9.0f) }));
    // Without these two conditions the picture would lack the readout or show a hovered dot, so
    // the test stops before writing it.
    ASSERT_TRUE (v.mouseInPlot);
    ASSERT_EQ (v.hoveredBand, -1);
    for (float scale : { 1.0f, 2.0f })
        displaytest::writeSnapshot (displaytest::snapshot (v, scale),
                                    scale > 1.0f ? "readout_2x" : "readout_1x");

    // The message of a double-click with every band in use.
    v.mouseDoubleClick (f.at ({ v.freqToX (600.0f), v.dbToY (6.0f) }, gesturetest::left, 2));
    // spreadForPictures leaves every gain away from 0 dB, so no band is free and the double-click
    // can only raise the message.
    ASSERT_TRUE (v.transientMessage.isNotEmpty());
    displaytest::writeSnapshot (displaytest::snapshot (v), "all_bands_in_use_1x");
}
