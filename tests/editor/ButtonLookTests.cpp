/*
 * Paints toggle buttons through a ButtonLAF and compares the pixels with the frames that the look
 * hands out. SkinnedButton joins one button to one look; its paint sets the toggle state and
 * renders, and expectedFace builds the picture to compare with. Paint order matters in several
 * tests, because a look attaches to a button only at a paint that follows setFaceLayout. The
 * button names are test data too, since the glow colour is chosen from them.
 */
#include "LookTestSupport.h"
#include "editor/ButtonLAF.h"
#include "editor/Controls.h"
#include "resources/Artwork.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

namespace
{
using LAFs::ButtonLAF;

// The button refers to a look it does not own, so the look must outlive it. Declaring the look
// first is enough: locals are destroyed in reverse order, and the destructor here detaches the
// button before the look goes.
struct SkinnedButton
{
    SkinnedButton (ButtonLAF& laf, const juce::String& name, int w, int h)
    {
        button.setName (name);
        button.setClickingTogglesState (true);
        button.setBounds (0, 0, w, h);
        button.setLookAndFeel (&laf);
        // Four zeros make the face fill the button, which FaceLayoutPlacesTheFace checks at 90 x
        // 60. The call also leaves an attach pending, so the next paint through this look picks
        // its button.
        laf.setFaceLayout ((float)w, (float)h, 0, 0, 0, 0);
    }
    ~SkinnedButton() { button.setLookAndFeel (nullptr); }

    juce::Image paint (bool on)
    {
        // No notification is sent, so painting a state does not run onClick and cannot disturb a
        // click count.
        button.setToggleState (on, juce::dontSendNotification);
        return looktest::render (button);
    }

    MToggleButton button;
};

// The face drawn alone: the frame stretched over the whole button.
juce::Image expectedFace (const juce::Image& frame, int w, int h)
{
    // The image starts cleared to transparent, so places where the frame has no ink compare equal
    // to an untouched part of the rendered button.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // stretchToFit scales width and height separately. A placement that kept the proportions would
    // leave empty bands in buttons shaped unlike their frame.
    g.drawImage (frame, juce::Rectangle<float> ((float)w, (float)h), juce::RectanglePlacement::stretchToFit);
    return image;
}

TEST (ButtonLook, FramesAreCutFromTheStyleStrip)
{
    for (int style : { 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27 })
    {
        SCOPED_TRACE (style);
        const ButtonLAF laf (style, false);
        const auto strip = artwork::switchStrip (style);
        // Style 17 carries two off/on pairs, frames 0 and 1 and frames 2 and 3; the others listed
        // have a single pair.
        EXPECT_EQ (laf.getFrameCount(), style == 17 ? 4 : 2);
        for (int i = 0; i < laf.getFrameCount(); ++i)
        {
            EXPECT_EQ (laf.getFrame (i).getWidth(), strip.width);
            EXPECT_EQ (laf.getFrame (i).getHeight(), strip.height / strip.frames); // integer part
        }
        // Until selectFramePair is called the first pair is in use, for style 17 as well.
        EXPECT_TRUE (looktest::samePixels (laf.getOffFace(), laf.getFrame (0)));
        EXPECT_TRUE (looktest::samePixels (laf.getOnFace(), laf.getFrame (1)));
    }
}

TEST (ButtonLook, OffAndOnDrawTheirFramesOverTheWholeButton)
{
    struct Case
    {
        int style, w, h;
    };
    for (const auto& c : { Case{ 2, 45, 38 }, Case{ 13, 120, 54 }, Case{ 24, 69, 53 }, Case{ 10, 80, 19 } })
    {
        SCOPED_TRACE (c.style);
        ButtonLAF laf (c.style, false);
        SkinnedButton skinned (laf, "b", c.w, c.h);
        EXPECT_TRUE (looktest::samePixels (skinned.paint (false), expectedFace (laf.getFrame (0), c.w, c.h)));
        EXPECT_TRUE (looktest::samePixels (skinned.paint (true), expectedFace (laf.getFrame (1), c.w, c.h)));
        EXPECT_EQ (laf.getFaceArea(), juce::Rectangle<float> ((float)c.w, (float)c.h));
    }
}

TEST (ButtonLook, StyleZeroDrawsNothingInEitherState)
{
    ButtonLAF laf (0, false);
    SkinnedButton skinned (laf, "kv_z517_lbtype_sldr", 40, 42);
    // The frame count stays 2 although the off face is an invalid image, so a count above zero
    // does not promise something to draw.
    EXPECT_EQ (laf.getFrameCount(), 2);
    EXPECT_FALSE (laf.getOffFace().isValid());
    EXPECT_TRUE (looktest::allTransparent (skinned.paint (false)));
    EXPECT_TRUE (looktest::allTransparent (skinned.paint (true)));
}

TEST (ButtonLook, CopyButtonSwitchesToTheSecondPair)
{
    ButtonLAF laf (17, true);
    SkinnedButton skinned (laf, "kABCopy", 56, 38);
    // The chosen pair shifts both states together: with true, off is frame 2 and on is frame 3;
    // with false they are 0 and 1 again.
    laf.selectFramePair (true);
    EXPECT_TRUE (looktest::samePixels (skinned.paint (false), expectedFace (laf.getFrame (2), 56, 38)));
    EXPECT_TRUE (looktest::samePixels (skinned.paint (true), expectedFace (laf.getFrame (3), 56, 38)));
    laf.selectFramePair (false);
    EXPECT_TRUE (looktest::samePixels (skinned.paint (true), expectedFace (laf.getFrame (1), 56, 38)));

    // Other styles ignore the pair.
    ButtonLAF plain (16, false);
    plain.selectFramePair (true);
    EXPECT_TRUE (looktest::samePixels (plain.getOffFace(), plain.getFrame (0)));
}

TEST (ButtonLook, FaceLayoutPlacesTheFace)
{
    ButtonLAF laf (2, false);
    SkinnedButton skinned (laf, "b", 90, 60);
    // The last two numbers act as the centre of a 30 x 20 face: 20 - 30 / 2 = 5 and 15 - 20 / 2 =
    // 5 give the corner (5, 5) expected below.
    laf.setFaceLayout (90, 60, 30, 20, 20, 15);
    skinned.paint (false);
    EXPECT_EQ (laf.getFaceArea(), juce::Rectangle<float> (5, 5, 30, 20));
    laf.setFaceLayout (90, 60, 0, 0, 0, 0);
    skinned.paint (false);
    EXPECT_EQ (laf.getFaceArea(), juce::Rectangle<float> (0, 0, 90, 60));
}

TEST (ButtonLook, AttachesLazilyToTheFirstButtonPaintedAfterEachLayout)
{
    ButtonLAF laf (12, false);
    SkinnedButton a (laf, "kv_z517_lbstp_btn", 45, 45);
    SkinnedButton b (laf, "kv_z517_hbstp_btn", 45, 45);
    // Both constructors have set the look and a layout by now, yet neither attaches; that waits
    // for a paint.
    EXPECT_EQ (laf.getAttachedButton(), nullptr);
    EXPECT_TRUE (laf.isAttachPending());

    a.paint (false);
    EXPECT_EQ (laf.getAttachedButton(), &a.button);
    b.paint (false);
    EXPECT_EQ (laf.getAttachedButton(), &a.button) << "only the first paint after a layout attaches";

    // A new layout makes the attach pending again, so b can take over from a.
    laf.setFaceLayout (45, 45, 0, 0, 0, 0);
    b.paint (false);
    EXPECT_EQ (laf.getAttachedButton(), &b.button);
}

TEST (ButtonLook, StepSwitchGlowsByNameAndKeepsBothTints)
{
    ButtonLAF laf (12, false);
    SkinnedButton lb (laf, "kv_z517_lbstp_btn", 45, 45);
    SkinnedButton lmb (laf, "kv_z517_lmbstp_btn", 45, 45);
    SkinnedButton hmb (laf, "kv_z517_mhbstp_btn", 45, 45);
    SkinnedButton hb (laf, "kv_z517_hbstp_btn", 45, 45);

    // Only the names with lbstp and lmbstp give the first colour here. The upper-case spelling of
    // the first name already falls through to the second colour.
    EXPECT_EQ (ButtonLAF::glowColourFor ("kv_z517_lbstp_btn").getARGB(), 0xff34c4fdu);
    EXPECT_EQ (ButtonLAF::glowColourFor ("kv_z517_lmbstp_btn").getARGB(), 0xff34c4fdu);
    EXPECT_EQ (ButtonLAF::glowColourFor ("kv_z517_mhbstp_btn").getARGB(), 0xff41f2d6u);
    EXPECT_EQ (ButtonLAF::glowColourFor ("KV_Z517_LBSTP_BTN").getARGB(), 0xff41f2d6u) << "byte for byte";

    // Off: plain frame 0 for all four.
    for (auto* s : { &lb, &lmb, &hmb, &hb })
        EXPECT_TRUE (looktest::samePixels (s->paint (false), expectedFace (laf.getFrame (0), 45, 45)));

    lb.paint (true);
    // The address of the pixel data identifies the tinted image itself. Finding the same address
    // after the other colour was painted shows that slot 0 was kept and not rebuilt.
    const auto* lowPixels = laf.getGlowImage (0).getPixelData();
    ASSERT_TRUE (laf.getGlowImage (0).isValid());
    // A slot stays empty until a button of its colour is painted lit.
    EXPECT_FALSE (laf.getGlowImage (1).isValid());
    hb.paint (true);
    ASSERT_TRUE (laf.getGlowImage (1).isValid());
    lmb.paint (true);
    EXPECT_EQ (laf.getGlowImage (0).getPixelData(), lowPixels)
        << "the second colour does not evict the first";

    // Each tint keeps the on frame's alpha and takes the colour of its slot.
    const juce::Image::BitmapData on (laf.getOnFace(), juce::Image::BitmapData::readOnly);
    for (int slot = 0; slot < 2; ++slot)
    {
        const juce::Image::BitmapData tint (laf.getGlowImage (slot), juce::Image::BitmapData::readOnly);
        const auto colour = juce::Colour (slot == 0 ? ButtonLAF::lowBandsGlow : ButtonLAF::highBandsGlow);
        for (int y = 0; y < laf.getOnFace().getHeight(); y += 3)
            for (int x = 0; x < laf.getOnFace().getWidth(); x += 3)
            {
                const auto t = tint.getPixelColour (x, y);
                ASSERT_EQ (t.getAlpha(), on.getPixelColour (x, y).getAlpha());
                // Pixel colours are stored multiplied by their alpha, so a partly transparent
                // pixel may not give back the exact colour. Only full opacity allows an exact
                // comparison.
                if (t.getAlpha() == 255)
                {
                    ASSERT_EQ (t.getARGB(), colour.getARGB());
                }
            }
    }

    // The lit LB switch shows its own colour where the symbol is opaque.
    const auto lit = lb.paint (true);
    const juce::Image::BitmapData litData (lit, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData tint0 (laf.getGlowImage (0), juce::Image::BitmapData::readOnly);
    int checked = 0;
    // The same x and y index the tint and the 45 x 45 render, so this needs a style 12 frame of at
    // least that size, drawn unscaled.
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 45; ++x)
            if (tint0.getPixelColour (x, y).getAlpha() == 255)
            {
                EXPECT_EQ (litData.getPixelColour (x, y).getARGB(), ButtonLAF::lowBandsGlow);
                ++checked;
            }
    // Without this the loop would pass even if it found no opaque pixel to compare.
    EXPECT_GT (checked, 0);
}

TEST (ButtonLook, MomentaryButtonGoesDarkAfterTheReleaseWithoutASecondClick)
{
    ButtonLAF laf (18, true);
    SkinnedButton menu (laf, "kMenu", 46, 38);
    int clicks = 0;
    menu.button.onClick = [&clicks] { ++clicks; };
    menu.paint (false); // attaches

    // The synchronous notification stands in for the click and raises the count to 1. The count
    // must still be 1 at the end, so the timer has to switch the button off silently.
    menu.button.setToggleState (true, juce::sendNotificationSync);
    laf.mouseUp (testsupport::mouseEventAt (menu.button, { 10, 10 }));
    EXPECT_TRUE (laf.isTimerRunning (ButtonLAF::releaseTimerId));
    EXPECT_EQ (laf.getTimerInterval (ButtonLAF::releaseTimerId), 300);
    // Rendered directly, because SkinnedButton::paint would set the toggle state that is being
    // checked.
    EXPECT_TRUE (
        looktest::samePixels (looktest::render (menu.button), expectedFace (laf.getFrame (1), 46, 38)));

    // 450 ms leaves room for the 300 ms release timer to fire.
    looktest::runMessageLoop (450);
    EXPECT_FALSE (menu.button.getToggleState());
    EXPECT_FALSE (laf.isTimerRunning (ButtonLAF::releaseTimerId));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (
        looktest::samePixels (looktest::render (menu.button), expectedFace (laf.getFrame (0), 46, 38)));

    // A plain switch keeps its state after a release.
    ButtonLAF plain (16, false);
    SkinnedButton ab (plain, "kAB", 80, 38);
    ab.paint (true);
    plain.mouseUp (testsupport::mouseEventAt (ab.button, { 10, 10 }));
    EXPECT_FALSE (plain.isTimerRunning (ButtonLAF::releaseTimerId));
}
} // namespace
