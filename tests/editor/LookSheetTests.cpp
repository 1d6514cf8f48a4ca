/*
 * Lays out switches and knobs on one sheet component, paints it into an image at each of two
 * scales and writes the images as PNG files. The controls hold plain pointers to their looks, so
 * the looks must outlive them or be detached first. An environment registered at program start
 * empties the shared artwork cache once the tests have run.
 */
#include "LookTestSupport.h"
#include "editor/ButtonLAF.h"
#include "editor/Controls.h"
#include "editor/SliderLAF.h"
#include "resources/Artwork.h"

#include <gtest/gtest.h>

namespace
{
// Contact sheets of every look as the page draws it (switches off and on, knobs at three positions,
// lit and unlit), written at 1x and 2x for review.
TEST (LookSheet, EverySwitchAndKnobRendersAtBothScales)
{
    const int switchStyles[]{ 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27 };
    // The layout stays in 1x units for both passes; the scale changes just the image size and the
    // transform used for painting.
    for (float scale : { 1.0f, 2.0f })
    {
        juce::Component sheet;
        sheet.setBounds (0, 0, 1100, 760);
        std::vector<std::unique_ptr<LAFs::ButtonLAF>> buttonLooks;
        std::vector<std::unique_ptr<LAFs::SliderLAF>> knobLooks;
        // Locals are destroyed in reverse order, so the controls go first, then the looks they
        // point to, then the sheet.
        std::vector<std::unique_ptr<juce::Component>> controls;

        int x = 4, y = 4, rowHeight = 0;
        // Fills rows from left to right with 6 pixel gaps. At x = 1000 a control 120 wide would
        // end at 1120, past 1100, so it starts a new row below the tallest control of the current
        // one.
        auto place = [&] (juce::Component& c, int w, int h)
        {
            if (x + w > sheet.getWidth())
            {
                x = 4;
                y += rowHeight + 6;
                rowHeight = 0;
            }
            c.setBounds (x, y, w, h);
            x += w + 6;
            rowHeight = juce::jmax (rowHeight, h);
        };

        for (int style : switchStyles)
            for (bool on : { false, true })
            {
                const auto strip = artwork::switchStrip (style);
                auto& look = buttonLooks.emplace_back (std::make_unique<LAFs::ButtonLAF> (style, false));
                auto button = std::make_unique<MToggleButton>();
                button->setName (style == 12 ? "kv_z517_lbstp_btn" : "switch");
                button->setToggleState (on, juce::dontSendNotification);
                button->setLookAndFeel (look.get());
                // A control gets half the pixel size of its artwork frame, so on the 2x sheet an
                // even-sized frame covers its own number of pixels.
                const int w = strip.width / 2, h = strip.frameHeight() / 2;
                place (*button, w, h);
                look->setFaceLayout ((float)w, (float)h, 0, 0, 0, 0);
                // The sheet does not take ownership. Moving the unique_ptr into the list
                // afterwards leaves the button at the same address, so the sheet's pointer stays
                // valid.
                sheet.addAndMakeVisible (*button);
                controls.push_back (std::move (button));
            }

        // Knobs begin on a fresh row, with a wider gap under the last row of switches.
        x = 4;
        y += rowHeight + 12;
        rowHeight = 0;
        for (int style = 1; style <= 19; ++style)
            for (bool lit : { true, false })
            {
                // A style without variants is drawn once per value, in the lit pass.
                if (!lit && !artwork::knobHasVariants (style))
                    continue;
                for (double value : { 0.0, 0.5, 1.0 })
                {
                    const auto strip = artwork::knobStrip (style);
                    auto& look = knobLooks.emplace_back (std::make_unique<LAFs::SliderLAF> (style));
                    look->setVariant (lit);
                    look->setShowLabel (false);
                    auto knob = std::make_unique<MSlider> ("knob");
                    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
                    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 1, 1);
                    knob->setRange (0.0, 1.0);
                    knob->setValue (value, juce::dontSendNotification);
                    knob->setLookAndFeel (look.get());
                    const int w = strip.width / 2, h = strip.frameHeight() / 2;
                    place (*knob, w, h);
                    // The last argument is half the height divided by the style's centre factor: a
                    // height of 80 gives 40 for a factor of 1 and less for a larger factor.
                    look->setFaceLayout ((float)w, (float)h, (float)w, (float)h, (float)w / 2.0f,
                                         (float)h / 2.0f / LAFs::SliderLAF::centreFactorFor (style));
                    sheet.addAndMakeVisible (*knob);
                    controls.push_back (std::move (knob));
                }
            }

        juce::Image image (juce::Image::ARGB, (int)(1100 * scale), (int)(760 * scale), true);
        {
            // The inner block ends the graphics context before the image is written and read.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1b1b1b));
            g.addTransform (juce::AffineTransform::scale (scale));
            // Paints the sheet with its children, without needing a window.
            sheet.paintEntireComponent (g, false);
        }
        looktest::writePng (image, scale == 1.0f ? "looks-sheet-1x.png" : "looks-sheet-2x.png");
        EXPECT_FALSE (looktest::allTransparent (image));

        for (auto& c : controls)
            c->setLookAndFeel (nullptr);
    }
}
} // namespace

namespace
{
// The shared artwork cache lives in a static; empty it while JUCE is still up, so its pictures are not
// counted as leaks at exit.
struct ReleaseArtworkCache : ::testing::Environment
{
    void TearDown() override { artwork::clearCache(); }
};

// Registered during static initialisation, before the tests start. GoogleTest owns the object and
// deletes it, so the pointer must not be deleted here.
[[maybe_unused]] ::testing::Environment* const releaseArtworkCache
    = ::testing::AddGlobalTestEnvironment (new ReleaseArtworkCache());
} // namespace
