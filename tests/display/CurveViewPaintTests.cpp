/*
 * Renders the plot view off screen and checks single pixels, counts of changed pixels and the
 * render counters of its cached layers. The view paints from stored state, so a test first changes
 * a parameter, a fake magnitude or a setting, then runs syncFromParameters or the settings timer
 * callback, and only then takes a snapshot. Where two snapshots are compared, one input changes
 * between them, so that differing pixels can be traced to it. Positions are worked out in design
 * units and multiplied by the scale to reach image pixels. Some snapshots are also written out as
 * pictures to look at.
 */
#include "DisplayTestSupport.h"

#include "processor/Identifiers.h"

#include <gtest/gtest.h>

using displaytest::FakeCurve;
using displaytest::snapshot;
using displaytest::ViewFixture;
using displaytest::writeSnapshot;

namespace
{
// Pixels of the box whose colour differs between the two images.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box)
{
    // Right and bottom edges are exclusive, so a 120 by 10 box visits 1200 pixels. A position
    // outside both images reads as transparent black in each and does not count.
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;
    return n;
}

bool isBrightAccent (juce::Colour c)
{
    // Red has to stand out from blue as well as be bright, so a neutral grey fails however light
    // it is. The panel colour 0x141418 already fails the first condition, with a red of 0x14.
    return c.getRed() > 0x60 && c.getRed() > c.getBlue() + 0x30;
}

// Moves the four bands and the shelves off the 0 dB line and away from the plot's centre.
void boostBands (testsupport::TestHost& host)
{
    host.setParameter (ids::lbGain, 8.0f);
    host.setParameter (ids::lbFreq, 60.0f);
    host.setParameter (ids::lmbGain, -5.0f);
    host.setParameter (ids::lmbFreq, 250.0f);
    host.setParameter (ids::hmbGain, 6.0f);
    host.setParameter (ids::hmbFreq, 3000.0f);
    host.setParameter (ids::hmbType, 0.0f);
    host.setParameter (ids::hbGain, 4.0f);
    host.setParameter (ids::hbFreq, 12000.0f);
    host.setParameter (ids::hpActive, 1.0f);
    // The two filter frequencies are positions in a step table, not Hz: the dot tests expect
    // high-pass position 5 to show at 70 Hz.
    host.setParameter (ids::hpFreq, 3.0f);
    host.setParameter (ids::lpActive, 1.0f);
    host.setParameter (ids::lpFreq, 6.0f);
    host.setParameter (ids::lsActive, 1.0f);
    // Shelf gains are not in dB either. The dot tests expect a value of 1 to read 9.54 dB and
    // -0.25 to read -6.02 dB.
    host.setParameter (ids::lsGain, 0.2f);
    host.setParameter (ids::hsActive, 1.0f);
    host.setParameter (ids::hsGain, -0.15f);
    host.settleCurve();
}
} // namespace

TEST (CurveViewPaint, MarginZeroDbRowAndWaitingTextAtBothScales)
{
    for (float scale : { 1.0f, 2.0f })
    {
        // The provider reads this object at each call, so it is declared before the fixture and
        // outlives the view. Its magnitudes start empty, which is what makes the view show the
        // waiting text.
        FakeCurve curve;
        ViewFixture f (48000.0, true, curve.provider());
        auto& v = *f.view;
        v.syncFromParameters();

        // Every section flat: the margin left of the plot is the panel colour, the 0 dB line accent.
        const auto flat = snapshot (v, scale);
        ASSERT_EQ (flat.getWidth(), (int)(720 * scale));
        ASSERT_EQ (flat.getHeight(), (int)(689 * scale));
        EXPECT_EQ (flat.getPixelAt ((int)(4 * scale), (int)(300 * scale)), juce::Colour (0xff141418u));
        // Rounding to a whole design row and adding a half aims at the middle of the line at
        // either scale. With 0 dB on row 351 this gives image row 351 at scale 1 and 703 at scale
        // 2.
        const auto zeroY = (int)((std::nearbyint (v.dbToY (0.0f)) + 0.5f) * scale);
        // The column has to be clear of dots and text, because the second check expects no accent
        // colour three design pixels above the line.
        const auto px = (int)(v.freqToX (14000.0f) * scale);
        EXPECT_TRUE (isBrightAccent (flat.getPixelAt (px, zeroY)))
            << flat.getPixelAt (px, zeroY).toDisplayString (true);
        EXPECT_FALSE (isBrightAccent (flat.getPixelAt (px, zeroY - (int)(3 * scale))));

        // Bands away from the centre, so only the text can change it.
        f.host.setParameter (ids::lmbGain, 9.0f);
        f.host.setParameter (ids::hmbGain, -9.0f);
        v.syncFromParameters();
        // The magnitudes are still empty here, so this image holds the waiting text and no total
        // curve.
        const auto waiting = snapshot (v, scale);
        writeSnapshot (waiting, scale == 1.0f ? "curve_waiting" : "curve_waiting_2x");

        // With a measurement (-6 dB, far below the centre) the waiting text is gone.
        curve.magnitudes.assign (4096, 0.5);
        v.syncFromParameters();
        const auto measured = snapshot (v, scale);
        const auto centre = v.plotArea.getCentre();
        const juce::Rectangle<int> textBox ((int)((centre.x - 60) * scale), (int)((centre.y - 5) * scale),
                                            (int)(120 * scale), (int)(10 * scale));
        EXPECT_GT (differingPixels (waiting, measured, textBox), 20);
        // A control box, 100 to 120 design pixels above the centre. No difference here shows that
        // the new measurement did not alter the plot in general, so the change in the text box
        // comes from the text.
        const juce::Rectangle<int> above ((int)((centre.x - 60) * scale), (int)((centre.y - 120) * scale),
                                          (int)(120 * scale), (int)(20 * scale));
        EXPECT_EQ (differingPixels (waiting, measured, above), 0);
    }
}

// The background and the curve layer are kept as images and drawn again only when marked dirty.
// The two render counters make that visible, since a needless redraw would give the same pixels.
TEST (CurveViewPaint, RepaintsReuseTheCachedLayers)
{
    ViewFixture f;
    auto& v = *f.view;
    juce::Image canvas (juce::Image::ARGB, 720, 689, true);
    {
        juce::Graphics g (canvas);
        v.paintEntireComponent (g, false);
    }
    // Counters are read after the first paint, which has to fill both layers. Later checks compare
    // with these values, so renders during set-up do not matter.
    const auto backgrounds = v.backgroundRenders;
    const auto overlays = v.overlayRenders;
    EXPECT_GE (backgrounds, 1);
    for (int i = 0; i < 50; ++i)
    {
        // Stands for an analyser tick. The analyser is a child lying between the two layers, so
        // its repaint must not make either of them dirty.
        v.analyser.repaint();
        juce::Graphics g (canvas);
        v.paintEntireComponent (g, false);
    }
    EXPECT_EQ (v.backgroundRenders, backgrounds);
    EXPECT_EQ (v.overlayRenders, overlays);

    // A new range redraws the background and the curve layer once each.
    v.setCurveRange (12.0f);
    {
        // The first paint redraws the dirty layers and must clear their flags. The second would
        // raise the counters to 2 above the start if a flag stayed set.
        juce::Graphics g (canvas);
        v.paintEntireComponent (g, false);
        v.paintEntireComponent (g, false);
    }
    EXPECT_EQ (v.backgroundRenders, backgrounds + 1);
    EXPECT_EQ (v.overlayRenders, overlays + 1);
}

TEST (CurveViewPaint, Snapshots)
{
    ViewFixture f;
    auto& v = *f.view;
    v.syncFromParameters();
    writeSnapshot (snapshot (v), "curve_design");
    writeSnapshot (snapshot (v, 2.0f), "curve_design_2x");

    boostBands (f.host);
    v.syncFromParameters();
    const auto boosted = snapshot (v);
    writeSnapshot (boosted, "curve_boosted");
    writeSnapshot (snapshot (v, 2.0f), "curve_boosted_2x");

    // An audition darkens the plot outside the section's region.
    v.setSoloBand (hmbRow, false);
    v.syncFromParameters();
    const auto audition = snapshot (v);
    writeSnapshot (audition, "curve_audition");
    // 40 Hz is more than six octaves below the auditioned section at 3 kHz, so this point lies
    // outside its region.
    const auto farLeft = juce::Point<int> ((int)v.freqToX (40.0f), v.plotArea.getY() + 40);
    EXPECT_LT (audition.getPixelAt (farLeft.x, farLeft.y).getBrightness(),
               boosted.getPixelAt (farLeft.x, farLeft.y).getBrightness() + 1.0e-6f);
    // Section -1 ends the audition, so the piano pictures below are not darkened.
    v.setSoloBand (-1, false);

    GlobalUiSettings::showPiano.store (1);
    v.timerCallback (IRGraph::settingsTimerId);
    EXPECT_TRUE (v.pianoShown);
    EXPECT_TRUE (v.pianoChip.on);
    // Hover and note are set directly instead of through mouse events, so the curve layer has to
    // be marked dirty by hand. Otherwise the snapshot would reuse the cached layer without them.
    v.hoveredBand = hmbRow;
    v.pianoNote = 69;
    v.overlayDirty = true;
    writeSnapshot (snapshot (v), "curve_piano");
    writeSnapshot (snapshot (v, 2.0f), "curve_piano_2x");
}

TEST (CurveViewPaint, TinyAndEmptySizesPaintWithoutFault)
{
    ViewFixture f;
    auto& v = *f.view;
    // The design size comes last to show that the view recovers after having had no area at all.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (30, 20),
                       juce::Point<int> (720, 689) })
    {
        v.setBounds (0, 0, size.x, size.y);
        v.syncFromParameters();
        v.timerCallback (IRGraph::settingsTimerId);
        if (size.x > 0)
        {
            const auto image = snapshot (v);
            EXPECT_EQ (image.getWidth(), size.x);
        }
        // Checked for the empty size too, where a division by the plot's width or height would
        // give positions that are not finite.
        for (const auto& dot : v.dots)
        {
            ASSERT_TRUE (std::isfinite (dot.x));
            ASSERT_TRUE (std::isfinite (dot.y));
        }
    }
}

// The default settings, waiting for the host and measured, at both scales: no text, label or dot lies
// under another.
TEST (CurveViewPaint, DefaultSettingsNothingCollides)
{
    // The red limit is an argument because the checks differ: 0x60 picks out the bright glyph of
    // the 0 label, while 0x30 also catches fainter level labels under the strip.
    const auto accentish = [] (juce::Colour c, int minRed)
    { return c.getRed() > minRed && c.getRed() > c.getBlue() + 0x20; };
    for (float scale : { 1.0f, 2.0f })
    {
        FakeCurve curve;
        ViewFixture f (48000.0, true, curve.provider());
        auto& v = *f.view;
        v.syncFromParameters();
        const auto suffix = juce::String (scale == 1.0f ? "" : "_2x");
        const auto u = 1.0f; // the fixture's view has the design height
        const auto plot = v.plotArea;
        const auto hintTop = (float)plot.getBottom() - 22.0f * u;
        const auto px = [scale] (float x) { return (int)std::floor (x * scale); };

        // The waiting text: what differs from a curve far below the plot, above the hint strip.
        const auto waiting = snapshot (v, scale);
        writeSnapshot (waiting, "curve_default_waiting" + suffix);
        // 1.0e-7 is -140 dB, so the curve leaves the plot. An empty list would bring the waiting
        // text back, so a real but tiny level is needed.
        curve.magnitudes.assign (4096, 1.0e-7);
        v.syncFromParameters();
        const auto noText = snapshot (v, scale);
        int textPixels = 0, underDots = 0;
        for (int y = px ((float)plot.getY()); y < px (hintTop - 10.0f * u); ++y)
            for (int x = px ((float)plot.getX()); x < px ((float)plot.getRight()); ++x)
            {
                if (waiting.getPixelAt (x, y) == noText.getPixelAt (x, y))
                    continue;
                ++textPixels;
                for (int k = 0; k < numBandRows; ++k)
                {
                    // The halo is 1.9 times the dot's radius: 17.1 design pixels for the rows up
                    // to hbRow and 11.4 for the rest. Image positions are divided by the scale
                    // because dots are stored in design units.
                    const auto halo = 1.9f * u * (k <= hbRow ? 9.0f : 6.0f);
                    const auto d = juce::Point<float> ((float)x / scale, (float)y / scale)
                                       .getDistanceFrom ({ v.dots[(size_t)k].x, v.dots[(size_t)k].y });
                    underDots += d <= halo ? 1 : 0;
                }
            }
        EXPECT_EQ (underDots, 0) << "the waiting text under a dot at " << scale << "x";
        // Without this lower bound, the check for text under dots would also pass if no text had
        // been painted.
        EXPECT_GT (textPixels, 50);

        curve.magnitudes.assign (4096, 1.0);
        v.syncFromParameters();
        const auto measured = snapshot (v, scale);
        writeSnapshot (measured, "curve_default" + suffix);

        // Band 4's dot is whole: the same as with the high shelf moved far from it.
        const auto& dot4 = v.dots[(size_t)hbRow];
        const auto r = 9.0f * u - 2.0f; // inside the outline
        // Only the shelf's dot should move. If it overlapped band 4's dot before, pixels inside
        // that dot now change and are counted below.
        f.host.setParameter (ids::hsFreq, 1000.0f);
        v.syncFromParameters();
        const auto shelfAway = snapshot (v, scale);
        // The default is stored as a 0 to 1 value, while setParameter takes real units, hence the
        // conversion. The checks below read the image taken before the move, so no new sync is
        // needed.
        f.host.setParameter (
            ids::hsFreq, f.processor()
                             .parameterTree.getParameter (ids::hsFreq)
                             ->convertFrom0to1 (
                                 f.processor().parameterTree.getParameter (ids::hsFreq)->getDefaultValue()));
        int covered = 0;
        for (int y = px (dot4.y - r); y <= px (dot4.y + r); ++y)
            for (int x = px (dot4.x - r); x <= px (dot4.x + r); ++x)
                if (juce::Point<float> ((float)x / scale, (float)y / scale)
                            .getDistanceFrom ({ dot4.x, dot4.y }) < r &&
                    measured.getPixelAt (x, y) != shelfAway.getPixelAt (x, y))
                    ++covered;
        EXPECT_EQ (covered, 0) << "band 4's dot is partly covered at " << scale << "x";

        // The 0 label's glyph lies wholly above the 0 dB line (and the flat curve on it).
        const auto zeroY = v.dbToY (0.0f);
        const auto labelRight = (float)plot.getRight() - 4.0f * u;
        int glyphPixels = 0;
        // Searches 16 design pixels either side of the line, in the last 10 columns before the
        // label's right edge. Rows within 2 pixels of the line are left out, as the line and the
        // flat curve would count as glyph pixels.
        for (int y = px (zeroY - 16.0f * u); y < px (zeroY + 16.0f * u); ++y)
            for (int x = px (labelRight - 10.0f * u); x < px (labelRight); ++x)
                if (std::abs ((float)y / scale - zeroY) > 2.0f &&
                    accentish (measured.getPixelAt (x, y), 0x60))
                {
                    ++glyphPixels;
                    EXPECT_LT ((float)y / scale, zeroY) << "the 0 label crosses its line at " << scale << "x";
                }
        EXPECT_GT (glyphPixels, 5);

        // No level label under the hint strip.
        int underStrip = 0;
        // Starts one image row below the strip's top edge, so that what is drawn on the edge
        // itself does not count.
        for (int y = px (hintTop) + 1; y < px ((float)plot.getBottom()); ++y)
            for (int x = px (labelRight - 30.0f * u); x < px (labelRight); ++x)
                if (accentish (measured.getPixelAt (x, y), 0x30))
                    ++underStrip;
        EXPECT_EQ (underStrip, 0) << "a level label under the hint strip at " << scale << "x";
    }
}
