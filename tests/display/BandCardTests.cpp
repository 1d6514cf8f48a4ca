// The band card: layout, zones, callbacks, labels, sprites, and the view's content, placement and fade.
#include "GestureTestSupport.h"

#include "display/BandBubble.h"
#include "display/BandResponseEngine.h"
#include "resources/Artwork.h"

#include <gtest/gtest.h>

using gesturetest::GestureView;
using gesturetest::HostRecorder;

namespace
{
// Builds card content without a processor or view. Bands 0 to 3 come out peaking with a gain, 4
// and 5 without a gain, 6 and 7 with a gain but not peaking. Those two flags choose the layout, so
// one band of each kind covers all the layouts. Fields not set here, such as shape and powerShown,
// keep their defaults, and tests that depend on them set them afterwards.
BandCardContent contentFor (int band)
{
    BandCardContent c;
    c.band = band;
    c.name = IRGraph::bandCardLabel (band);
    c.colour = juce::Colour (0xffde6a8fu);
    c.hasGain = band != 4 && band != 5;
    c.isPeaking = band <= 3;
    c.frequencyText = "440 Hz";
    // Kept consistent with hasGain: a band without a gain also has no gain text.
    c.gainText = c.hasGain ? "+3.0 dB" : "";
    return c;
}

using R = juce::Rectangle<int>;

// Every card copies its shape tiles from the shared artwork cache, which would otherwise hold the sheet
// past JUCE's shutdown (and its leak check).
struct ArtworkCacheCleanup : ::testing::Environment
{
    // GoogleTest calls this once after the last test, while main is still running, so the images
    // go before static destruction begins.
    void TearDown() override { artwork::clearCache(); }
};
// The variable exists only so that its initialiser registers the environment before main runs.
// GoogleTest takes ownership of the object and deletes it, so it must not be deleted here.
const auto* const artworkCleanup = ::testing::AddGlobalTestEnvironment (new ArtworkCacheCleanup);
} // namespace

TEST (BandCard, SizesZonesAndLabelBoundsAtScalesOneAndTwo)
{
    // Rectangles are x, y, width, height in card pixels, and {} means that the zone must be empty
    // in that layout.
    struct Case
    {
        const char* name;
        int band;
        float scale;
        juce::Point<int> size;
        R power, solo, step;
        std::array<R, 3> shapes;
        R frequency, gain;
    };
    // The x2 rows are not simply the x1 rows doubled. The solo button is centred on its text row:
    // at x1 the row is 45 + 23 / 2 = 56.5, less 13 gives 43.5, which becomes 43. At x2 it is 90 +
    // 23 - 26 = 87, not 86. Scaling a rounded x1 layout would therefore fail here.
    const Case cases[]{
        { "peaking x1",
          0,
          1.0f,
          { 168, 106 },
          { 6, 6, 16, 16 },
          { 123, 43, 26, 26 },
          { 21, 45, 22, 22 },
          { R{ 8, 70, 48, 26 }, R{ 60, 70, 48, 26 }, R{ 112, 70, 48, 26 } },
          { 10, 22, 148, 23 },
          { 51, 45, 64, 23 } },
        { "peaking x2",
          2,
          2.0f,
          { 336, 212 },
          { 12, 12, 32, 32 },
          { 246, 87, 52, 52 },
          { 42, 91, 44, 44 },
          { R{ 16, 140, 96, 52 }, R{ 120, 140, 96, 52 }, R{ 224, 140, 96, 52 } },
          { 20, 44, 296, 46 },
          { 102, 90, 128, 46 } },
        { "shelf x1",
          7,
          1.0f,
          { 168, 74 },
          { 6, 6, 16, 16 },
          { 136, 43, 26, 26 },
          {},
          {},
          { 10, 22, 148, 23 },
          { 10, 45, 118, 23 } },
        { "shelf x2",
          6,
          2.0f,
          { 336, 148 },
          { 12, 12, 32, 32 },
          { 272, 87, 52, 52 },
          {},
          {},
          { 20, 44, 296, 46 },
          { 20, 90, 236, 46 } },
        { "HP x1",
          4,
          1.0f,
          { 168, 74 },
          { 6, 6, 16, 16 },
          { 136, 20, 26, 26 },
          {},
          {},
          { 10, 22, 118, 23 },
          {} },
        { "LP x2",
          5,
          2.0f,
          { 336, 148 },
          { 12, 12, 32, 32 },
          { 272, 41, 52, 52 },
          {},
          {},
          { 20, 44, 236, 46 },
          {} },
    };
    for (const auto& c : cases)
    {
        BandBubble card;
        card.setContent (contentFor (c.band));
        card.setScale (c.scale);
        // The preferred size depends on both the content and the scale, so it is read after both
        // are set. The card is then given exactly that size before its zones are compared.
        const auto size = card.getPreferredSize();
        EXPECT_EQ (size, c.size) << c.name;
        card.setSize (size.x, size.y);
        EXPECT_EQ (card.powerZone, c.power) << c.name;
        EXPECT_EQ (card.soloZone, c.solo) << c.name;
        EXPECT_EQ (card.stepZone, c.step) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (card.shapeZones[(size_t)i], c.shapes[(size_t)i]) << c.name << " shape " << i;
        EXPECT_EQ (card.frequencyLabel.getBounds(), c.frequency) << c.name;
        EXPECT_EQ (card.gainLabel.getBounds(), c.gain) << c.name;
        // HP and LP have no gain, so their label must be hidden as well as having empty bounds.
        EXPECT_EQ (card.gainLabel.isVisible(), c.band != 4 && c.band != 5) << c.name;
        EXPECT_FLOAT_EQ (card.frequencyLabel.getFont().getHeight(), 12.5f * c.scale) << c.name;
    }

    // A scale below the minimum is raised to 0.4. The size follows the raised value: 168 x 0.4 =
    // 67.2 gives 67, and 106 x 0.4 = 42.4 gives 42.
    BandBubble card;
    card.setContent (contentFor (0));
    card.setScale (0.2f);
    EXPECT_FLOAT_EQ (card.getScale(), 0.4f);
    EXPECT_EQ (card.getPreferredSize(), juce::Point<int> (67, 42));
}

TEST (BandCard, HitZonesInOrder)
{
    struct Case
    {
        const char* name;
        int band;
        bool powerShown;
        juce::Point<int> point;
        int zone;
    };
    // Points are chosen at the edges of the x1 layout. Power covers x from 6 to 21, so 22 is
    // already outside. Shape 0 ends at 55 and shape 1 starts at 60, so 57 falls in the gap. { 159,
    // 95 } is the last pixel of shape 2. The shelf point at y 70 still lies inside the 74 pixel
    // high card, so it misses because there are no shapes, not because it is off the card.
    const Case cases[]{
        { "power", 0, true, { 7, 7 }, cardZonePower },
        { "power's right edge is outside", 0, true, { 22, 10 }, cardZoneNone },
        { "the title text", 0, true, { 100, 10 }, cardZoneNone },
        { "a hidden power button", 0, false, { 7, 7 }, cardZoneNone },
        { "solo", 0, true, { 130, 50 }, cardZoneSolo },
        { "step", 0, true, { 25, 50 }, cardZoneStep },
        { "shape 0", 0, true, { 10, 75 }, cardZoneShape0 },
        { "shape 1", 0, true, { 80, 90 }, cardZoneShape1 },
        { "shape 2", 0, true, { 159, 95 }, cardZoneShape2 },
        { "between shapes", 0, true, { 57, 80 }, cardZoneNone },
        { "the frequency text", 0, true, { 60, 30 }, cardZoneNone },
        { "the margin", 0, true, { 3, 3 }, cardZoneNone },
        { "shelf solo", 6, true, { 140, 50 }, cardZoneSolo },
        { "a shelf has no step", 6, true, { 25, 50 }, cardZoneNone },
        { "a shelf has no shapes", 6, true, { 10, 70 }, cardZoneNone },
        { "HP solo on the frequency row", 4, true, { 140, 25 }, cardZoneSolo },
    };
    for (const auto& c : cases)
    {
        BandBubble card;
        auto content = contentFor (c.band);
        // The power rectangle alone does not decide the hit: with powerShown false the same point
        // { 7, 7 } must report no zone.
        content.powerShown = c.powerShown;
        card.setContent (content);
        const auto size = card.getPreferredSize();
        card.setSize (size.x, size.y);
        EXPECT_EQ (card.hitZone (c.point), c.zone) << c.name;
    }
}

TEST (BandCard, ClicksReportThroughTheCallbacksAndHoverRepaintsOnlyOnAZoneChange)
{
    BandBubble card;
    card.setContent (contentFor (2));
    // The x1 size of a peaking card, so the points below match the zones checked in the layout
    // test.
    card.setSize (168, 106);
    std::vector<juce::String> calls;
    int overs = 0, leaves = 0;

    // No callbacks yet: nothing happens.
    card.mouseDown (testsupport::mouseEventAt (card, { 7, 7 }));

    card.onPowerClicked = [&] (int b) { calls.push_back ("power " + juce::String (b)); };
    card.onSoloClicked = [&] (int b, bool alt)
    { calls.push_back ("solo " + juce::String (b) + (alt ? " alt" : "")); };
    card.onStepClicked = [&] (int b) { calls.push_back ("step " + juce::String (b)); };
    card.onShapeClicked = [&] (int b, int s)
    { calls.push_back ("shape " + juce::String (b) + " " + juce::String (s)); };
    card.onMouseOver = [&] { ++overs; };
    card.onMouseLeft = [&] { ++leaves; };

    // Calls the handler directly with coordinates local to the card, so no window or real mouse is
    // needed.
    auto press = [&] (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    { card.mouseDown (testsupport::mouseEventAt (card, p, mods)); };
    press ({ 7, 7 });
    press ({ 130, 50 });
    press ({ 130, 50 },
           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    press ({ 25, 50 });
    press ({ 80, 90 });
    press ({ 100, 10 }); // title: nothing
    // Compares the order as well as the content. The first argument is the band of the current
    // content, and alt reaches only the solo callback.
    EXPECT_EQ (calls,
               (std::vector<juce::String>{ "power 2", "solo 2", "solo 2 alt", "step 2", "shape 2 1" }));

    // The count is taken after the presses, so only the hover changes below are measured.
    const auto before = card.repaintRequests;
    card.mouseMove (testsupport::mouseEventAt (card, { 8, 8 }));
    EXPECT_EQ (card.hoverZone, cardZonePower);
    card.mouseMove (testsupport::mouseEventAt (card, { 12, 12 }));
    // Entering the power zone asks for one repaint. The second move stays in that zone and adds
    // none.
    EXPECT_EQ (card.repaintRequests, before + 1);
    // onMouseOver fires for both moves even though the zone changed only once, since the view uses
    // it to keep the card alive and not to track zones.
    EXPECT_EQ (overs, 2);
    card.mouseEnter (testsupport::mouseEventAt (card, { 12, 12 }));
    EXPECT_EQ (overs, 3);
    // A point outside the card clears the hover zone, so no button stays highlighted after the
    // mouse has gone.
    card.mouseExit (testsupport::mouseEventAt (card, { -2, -2 }));
    EXPECT_EQ (card.hoverZone, cardZoneNone);
    EXPECT_EQ (leaves, 1);

    // The same content twice repaints once; a layout change follows hasGain and isPeaking.
    const auto repaints = card.repaintRequests;
    // Goes from a peaking band to a shelf without calling setSize, so the empty step zone below
    // shows that setContent redoes the layout itself.
    auto shelf = contentFor (6);
    card.setContent (shelf);
    card.setContent (shelf);
    EXPECT_EQ (card.repaintRequests, repaints + 1);
    EXPECT_TRUE (card.stepZone.isEmpty());
}

TEST (BandCard, ValueLabelsEditOnADoubleClickAndReportTheTypedText)
{
    BandBubble card;
    card.setContent (contentFor (1));
    card.setSize (168, 106);
    for (auto* label : { &card.frequencyLabel, &card.gainLabel })
    {
        // Both labels must be set up alike. Losing the focus commits the typed text instead of
        // discarding it, and long texts may be squeezed to 70 % of their width before they are cut
        // short.
        EXPECT_EQ (label->getName(), "kPlotBubble");
        EXPECT_FALSE (label->isEditableOnSingleClick());
        EXPECT_TRUE (label->isEditableOnDoubleClick());
        EXPECT_FALSE (label->doesLossOfFocusDiscardChanges());
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffecececu));
        EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId),
                   juce::Colour (0xff101014u));
        EXPECT_FLOAT_EQ (label->getMinimumHorizontalScale(), 0.7f);
    }
    EXPECT_EQ (card.frequencyLabel.getText(), "440 Hz");
    EXPECT_EQ (card.gainLabel.getText(), "+3.0 dB");

    std::vector<juce::String> typed;
    std::vector<bool> shown;
    card.onFrequencyTyped = [&] (int b, const juce::String& t)
    { typed.push_back ("f" + juce::String (b) + " " + t); };
    card.onGainTyped = [&] (int b, const juce::String& t)
    { typed.push_back ("g" + juce::String (b) + " " + t); };
    // One callback serves both labels; its argument tells whether an editor has opened or closed.
    card.onValueEditorShown = [&] (bool s) { shown.push_back (s); };

    // What a committed editor does: the label's text changes with a notification.
    card.frequencyLabel.setText ("1k5", juce::sendNotificationSync);
    // The synchronous notification runs the typed callback before setText returns, so the results
    // can be checked without a message loop.
    card.gainLabel.setText ("-3 dB", juce::sendNotificationSync);
    EXPECT_EQ (typed, (std::vector<juce::String>{ "f1 1k5", "g1 -3 dB" }));
    // Until the view refreshes the content, the labels show the content's texts again.
    EXPECT_EQ (card.frequencyLabel.getText(), "440 Hz");
    EXPECT_EQ (card.gainLabel.getText(), "+3.0 dB");

    // Invokes the label hooks directly, which tests the forwarding without opening a text editor.
    // Taking one hook from each label shows that both are wired up.
    card.frequencyLabel.onEditorShow();
    card.gainLabel.onEditorHide();
    EXPECT_EQ (shown, (std::vector<bool>{ true, false }));
}

TEST (BandCard, ShapeSpritesAreTintedCopiesRebuiltOnlyWhenTheTintChanges)
{
    const auto sheet = artwork::shapeSprite();
    // Three columns of 40 by three rows of 42. The pixel sums below rely on this, so a sheet of
    // another size stops the test here.
    ASSERT_EQ (sheet.getWidth(), 120);
    ASSERT_EQ (sheet.getHeight(), 126);

    BandBubble card;
    auto content = contentFor (0);
    content.shape = 2;
    card.setContent (content);
    card.setSize (168, 106);

    // Tile p comes from column p and row (p + 1) % 3: tile 0 from row 1, tile 1 from row 2 and
    // tile 2 from row 0. Each tile is compared with the sheet at three sample points.
    for (int p = 0; p < 3; ++p)
    {
        const auto& tile = card.shapeTile (p);
        ASSERT_EQ (tile.getWidth(), 40);
        ASSERT_EQ (tile.getHeight(), 42);
        for (auto [x, y] : { std::pair{ 20, 21 }, std::pair{ 5, 30 }, std::pair{ 33, 10 } })
            EXPECT_EQ (tile.getPixelAt (x, y), sheet.getPixelAt (40 * p + x, 42 * ((p + 1) % 3) + y)) << p;
    }

    const juce::Colour tint (0xff34c4fdu);
    // Tinting must keep the tile's alpha and replace only its colour.
    const auto& tinted = card.tintedShape (1, tint);
    const auto& tile = card.shapeTile (1);
    int opaque = 0;
    for (int y = 0; y < tile.getHeight(); ++y)
        for (int x = 0; x < tile.getWidth(); ++x)
        {
            const auto a = tile.getPixelAt (x, y).getAlpha();
            const auto c = tinted.getPixelAt (x, y);
            EXPECT_NEAR (c.getAlpha(), a, 1);
            // Only nearly opaque pixels are compared by colour. JUCE stores ARGB pixels
            // premultiplied, so a low alpha leaves too few colour steps for a tolerance of 2.
            if (a >= 200)
            {
                ++opaque;
                EXPECT_NEAR (c.getRed(), tint.getRed(), 2);
                EXPECT_NEAR (c.getGreen(), tint.getGreen(), 2);
                EXPECT_NEAR (c.getBlue(), tint.getBlue(), 2);
            }
        }
    // Without this, a fully transparent tile would pass because no colour was ever compared.
    EXPECT_GT (opaque, 0);

    // A snapshot paints the card synchronously. The first one may build tints, so its count is
    // only a baseline; the second, with unchanged content, must add none.
    card.tintRebuilds = 0;
    (void)card.createComponentSnapshot (card.getLocalBounds());
    const auto first = card.tintRebuilds;
    (void)card.createComponentSnapshot (card.getLocalBounds());
    EXPECT_EQ (card.tintRebuilds, first);
    content.shape = 0; // shapes 0 and 2 swap their tints
    card.setContent (content);
    (void)card.createComponentSnapshot (card.getLocalBounds());
    // Tile 2 loses the band's colour and tile 0 gains it, while tile 1 keeps its tint: two
    // rebuilds.
    EXPECT_EQ (card.tintRebuilds, first + 2);
    content.colour = juce::Colour (0xff6fd5a0u); // only the chosen shape wears the colour
    card.setContent (content);
    (void)card.createComponentSnapshot (card.getLocalBounds());
    // Only tile 0 is chosen now, so a new band colour costs one rebuild and not three.
    EXPECT_EQ (card.tintRebuilds, first + 3);
}

//======================================================================================================
TEST (BandCard, ContentFromTheView)
{
    GestureView f;
    auto& v = f.v();
    f.host.setParameter (ids::lbStep, 0.0f);
    f.host.setParameter (ids::lbFreq, 400.0f);
    f.host.setParameter (ids::lbGain, 3.0f);
    f.host.setParameter (ids::lbType, 1.0f);
    f.host.setParameter (ids::hpFreq, 0.0f);
    f.host.setParameter (ids::lpFreq, 7.0f);
    f.host.setParameter (ids::lsFreq, 100.0f);
    f.host.setParameter (ids::lsGain, 0.5f);
    f.host.setParameter (ids::hsActive, 0.0f);
    // The values were set through the host, so the view is synced by hand before its content is
    // read.
    v.syncFromParameters();

    auto lb = v.makeBandCardContent (0);
    EXPECT_EQ (lb.band, 0);
    EXPECT_EQ (lb.name, "LO");
    EXPECT_EQ (lb.colour, v.sectionColours[0]);
    EXPECT_TRUE (lb.isPeaking && lb.hasGain && lb.powerShown && lb.on);
    EXPECT_FALSE (lb.stepped);
    EXPECT_EQ (lb.shape, 1);
    EXPECT_EQ (lb.frequencyText, "400 Hz");
    EXPECT_EQ (lb.gainText, "+3.0 dB");

    // The filters switch off at opposite ends of their parameters: HP at 0 and LP at 8. An HP that
    // is off reports on as false and shows OFF in place of a frequency.
    auto hp = v.makeBandCardContent (4);
    EXPECT_EQ (hp.frequencyText, "OFF");
    EXPECT_TRUE (hp.gainText.isEmpty());
    EXPECT_FALSE (hp.hasGain || hp.isPeaking);
    EXPECT_FALSE (hp.on);
    EXPECT_EQ (v.makeBandCardContent (5).frequencyText, "19.85 kHz");
    f.set (ids::hpFreq, 3.0f);
    f.set (ids::lpFreq, 8.0f);
    EXPECT_EQ (v.makeBandCardContent (4).frequencyText, "41 Hz");
    EXPECT_EQ (v.makeBandCardContent (5).frequencyText, "OFF");

    auto ls = v.makeBandCardContent (6);
    EXPECT_EQ (ls.name, "LO SHELF");
    EXPECT_EQ (ls.frequencyText, "100 Hz");
    // The shelf's gain parameter is not in decibels: 0.5 is shown as +6.0 dB.
    EXPECT_EQ (ls.gainText, "+6.0 dB");
    EXPECT_FALSE (v.makeBandCardContent (7).on);

    v.setSoloBand (0, true);
    lb = v.makeBandCardContent (0);
    EXPECT_TRUE (lb.soloed && lb.soloedWithFlag);
    // Calling it for the band already soloed, but with the other flag value, changes the flag and
    // keeps the solo.
    v.setSoloBand (0, false);
    lb = v.makeBandCardContent (0);
    EXPECT_TRUE (lb.soloed && !lb.soloedWithFlag);

    GlobalUiSettings::showPiano.store (1);
    v.applyGlobalSettings();
    // 400 Hz lies between G4 at 392 Hz and G sharp 4 at about 415 Hz, and the nearer name is
    // shown. The filter cards get no note name.
    EXPECT_EQ (v.makeBandCardContent (0).frequencyText, "400 Hz  G4");
    EXPECT_EQ (v.makeBandCardContent (4).frequencyText, "41 Hz");

    // Shown, the card follows the view's refreshes.
    v.showBandCard (0);
    // No content is requested here: the shown card itself must pick up the parameter change.
    f.set (ids::lbGain, -2.5f);
    EXPECT_EQ (v.card.getContent().gainText, "-2.5 dB");
}

TEST (BandCard, PlacementFlipsBySpaceAndBySignOfTheGain)
{
    struct Case
    {
        const char* name;
        int band;
        juce::Point<float> dot;
        float gain;
        juce::Point<int> at;
    };
    // The card stands 14 pixels from the dot on both axes. For the first case x is 200 + 14 = 214
    // and y is 300 - 14 - 106 = 180. To the left, x is 600 - 14 - 168 = 418. Shelf and filter
    // cards are 74 high, hence 300 - 14 - 74 = 212. The halves in the last case go to 200 and 300,
    // not up.
    const Case cases[]{
        { "a boost: above right", 0, { 200, 300 }, 3.0f, { 214, 180 } },
        { "no room on the right: left", 0, { 600, 300 }, 3.0f, { 418, 180 } },
        { "no room above: below", 0, { 200, 60 }, 3.0f, { 214, 74 } },
        { "a cut: below", 0, { 200, 300 }, -3.0f, { 214, 314 } },
        { "a cut without room below: above", 0, { 200, 600 }, -3.0f, { 214, 480 } },
        { "0 dB counts as a boost", 6, { 200, 300 }, 0.0f, { 214, 212 } },
        { "HP below 0 dB still above", 4, { 200, 300 }, -3.0f, { 214, 212 } },
        { "rounded dot position", 0, { 200.5f, 300.5f }, 3.0f, { 214, 180 } },
    };
    for (const auto& c : cases)
    {
        GestureView f;
        auto& v = f.v();
        v.showBandCard (c.band);
        auto& dot = v.dots[(size_t)c.band];
        // The dot is overwritten after the card is shown and placement is run again by hand, so
        // each case fixes position and gain without going through parameters.
        dot.x = c.dot.x;
        dot.y = c.dot.y;
        dot.gainDb = c.gain;
        v.placeBandCard();
        EXPECT_EQ (v.card.getPosition(), c.at) << c.name;
        EXPECT_EQ (v.card.getBounds().getWidth(), 168) << c.name;
    }
}

TEST (BandCard, HideDelayAndFadeThroughTheTimers)
{
    GestureView f;
    auto& v = f.v();
    v.showBandCard (1);
    EXPECT_TRUE (v.card.isVisible());
    // A hovered card band would hold the card open, so the hover is cleared before the delay
    // starts.
    v.hoveredBand = -1;
    v.hideBandCardLater();
    ASSERT_TRUE (v.isTimerRunning (IRGraph::cardHideTimerId));
    // Timer callbacks are called by hand, so the test does not wait. The end of the delay stops
    // its own timer and starts the fade.
    v.timerCallback (IRGraph::cardHideTimerId);
    EXPECT_FALSE (v.isTimerRunning (IRGraph::cardHideTimerId));
    ASSERT_TRUE (v.isTimerRunning (IRGraph::cardFadeTimerId));
    v.timerCallback (IRGraph::cardFadeTimerId);
    // One fade tick takes off 0.12 of the opacity.
    EXPECT_NEAR (v.card.getAlpha(), 0.88f, 0.01f);

    // The mouse over the card holds it at full opacity.
    v.card.onMouseOver();
    EXPECT_FALSE (v.isTimerRunning (IRGraph::cardFadeTimerId));
    EXPECT_FLOAT_EQ (v.card.getAlpha(), 1.0f);

    v.card.onMouseLeft();
    v.timerCallback (IRGraph::cardHideTimerId);
    // After eight ticks 1 - 8 x 0.12 = 0.04 is left, so the card is still visible; the ninth tick
    // reaches zero and hides it.
    for (int i = 0; i < 8; ++i)
        v.timerCallback (IRGraph::cardFadeTimerId);
    EXPECT_TRUE (v.card.isVisible());
    v.timerCallback (IRGraph::cardFadeTimerId);
    EXPECT_FALSE (v.card.isVisible());
    // Opacity is restored once the card is hidden, otherwise the next show would start out
    // transparent.
    EXPECT_FLOAT_EQ (v.card.getAlpha(), 1.0f);
    EXPECT_EQ (v.cardBand, -1);
    EXPECT_FALSE (v.isTimerRunning (IRGraph::cardFadeTimerId));

    // A hovered card band and a drag hold the card.
    struct Hold
    {
        const char* name;
        int hovered, dragged;
    };
    // The hover case uses the card's own band 1. The drag case uses band 3, so a drag of a
    // different band holds the card too.
    for (const auto& h : { Hold{ "hovered", 1, -1 }, Hold{ "dragged", -1, 3 } })
    {
        v.showBandCard (1);
        v.hoveredBand = h.hovered;
        v.draggedBand = h.dragged;
        v.hideBandCardLater();
        // The delay runs out while the hold is in force, and that must not start a fade.
        v.timerCallback (IRGraph::cardHideTimerId);
        EXPECT_FALSE (v.isTimerRunning (IRGraph::cardFadeTimerId)) << h.name;
        EXPECT_TRUE (v.card.isVisible()) << h.name;
    }
    // Ends the hold left by the last case, which would otherwise carry over into the checks below.
    v.draggedBand = -1;

    // An editor that closes starts the delay again.
    v.card.onValueEditorShown (false);
    EXPECT_TRUE (v.isTimerRunning (IRGraph::cardHideTimerId));
    v.card.onValueEditorShown (true);
    EXPECT_FALSE (v.isTimerRunning (IRGraph::cardHideTimerId));

    // Hidden at once by a press away from the dots.
    f.down ({ v.freqToX (30.0f), v.dbToY (-25.0f) });
    // This path skips both the delay and the fade.
    EXPECT_FALSE (v.card.isVisible());
    EXPECT_EQ (v.hoveredBand, -1);
}

TEST (BandCard, TheCardsButtonsAndTextsEditTheBandInsideGestures)
{
    GestureView f;
    auto& v = f.v();
    f.host.setParameter (ids::hmbStep, 0.0f);
    f.host.setParameter (ids::hmbActive, 1.0f);
    f.host.setParameter (ids::hmbType, 2.0f);
    v.syncFromParameters();
    v.showBandCard (2);
    // Created after the setup, so it observes only the edits made through the card.
    HostRecorder recorder (f.processor());
    auto& card = v.card;
    auto press = [&] (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    { card.mouseDown (testsupport::mouseEventAt (card, p, mods)); };

    // Pressing the centre of the current zones keeps the test independent of the exact layout.
    auto centre = [] (juce::Rectangle<int> r) { return r.getCentre().toFloat(); };
    // Each press is checked twice: the parameter must change, and the card's content must already
    // show the new state.
    press (centre (card.powerZone));
    EXPECT_EQ (f.get (ids::hmbActive), 0.0f);
    EXPECT_FALSE (card.getContent().on);
    press (centre (card.shapeZones[0]));
    EXPECT_EQ (f.get (ids::hmbType), 0.0f);
    EXPECT_EQ (card.getContent().shape, 0);
    press (centre (card.stepZone));
    EXPECT_EQ (f.get (ids::hmbStep), 1.0f);
    EXPECT_TRUE (card.getContent().stepped);
    press (centre (card.soloZone),
           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (v.soloBand, 2);
    EXPECT_TRUE (v.soloFlag);
    EXPECT_EQ (card.getContent().soloedWithFlag, true);
    // A second press with the same modifier on the soloed band ends the solo, unlike a change of
    // flag, which keeps it.
    press (centre (card.soloZone),
           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (v.soloBand, -1);

    card.frequencyLabel.setText ("3k", juce::sendNotificationSync);
    EXPECT_EQ (f.get (ids::hmbFreq), 3000.0f);
    // The label shows the parameter's formatted value and not the typed 3k, so the edit has gone
    // to the parameter and back.
    EXPECT_EQ (card.frequencyLabel.getText(), "3.00 kHz");
    card.gainLabel.setText ("-4.5", juce::sendNotificationSync);
    EXPECT_NEAR (f.get (ids::hmbGain), -4.5f, 1.0e-4f);
    EXPECT_EQ (card.gainLabel.getText(), "-4.5 dB");
    // Text that holds no number is refused, and the label returns to the last valid value.
    card.gainLabel.setText ("loud", juce::sendNotificationSync);
    EXPECT_EQ (card.gainLabel.getText(), "-4.5 dB");
    // Checked once at the end, so it covers the whole sequence of presses and typed values.
    EXPECT_EQ (recorder.fault(), "");
}
