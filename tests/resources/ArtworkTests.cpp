/*
 * Checks the art that the control page is painted with, by drawing it and measuring its pixels
 * against geometry written out by hand. Tables at the top hold the styles and the place of each
 * control; small helpers turn those into frame positions, compare pictures and pick out a pointer
 * or thumb. The tests go from strip sizes and visible states to pointer angles and hit paths, then
 * to the whole page, where plate, controls and overlays must fit together. The artwork cache is
 * shared by all of them, so the test that shrinks its limit puts it back. The last test writes PNG
 * sheets for a person to look at.
 */
#include "editor/MessageStrip.h"
#include "resources/Artwork.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <map>

namespace
{
using juce::Image;
using juce::Point;
using juce::Rectangle;

// The same 19 styles stand in the size table of the first strip test. A new style has to go into
// both, or it is drawn on the sheets and compared between states without its size being checked,
// or the reverse.
const std::vector<int> switchStyles{ 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27 };
const std::vector<int> knobStyles{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 };

// The knobs as the control page places them: (style, x, y, w, h) on the 744 x 1378 faceplate.
struct Control
{
    int style;
    // The control's own area on the page, which for a knob need not be where its picture starts:
    // faceTop() gives the vertical offset between the two.
    Rectangle<int> bounds;
};
// Some styles occur more than once, 9 twice and 14 four times. Entries of one style share one
// size, so code that looks up a style's size may take whichever it meets first.
const std::vector<Control> knobControls{
    { 9, { 163, 435, 100, 125 } },   { 11, { 141, 164, 119, 194 } },  { 8, { 483, 165, 119, 194 } },
    { 4, { 307, 187, 129, 160 } },   { 14, { 477, 133, 120, 42 } },   { 9, { 67, 435, 100, 125 } },
    { 7, { 506, 381, 121, 203 } },   { 3, { 300, 398, 143, 176 } },   { 14, { 496, 346, 120, 42 } },
    { 13, { 67, 574, 100, 125 } },   { 19, { 161, 595, 70, 70 } },    { 6, { 532, 605, 119, 214 } },
    { 2, { 294, 623, 155, 192 } },   { 14, { 517, 569, 120, 42 } },   { 10, { 59, 838, 124, 236 } },
    { 5, { 557, 843, 124, 236 } },   { 1, { 283, 861, 177, 219 } },   { 14, { 538, 808, 120, 42 } },
    { 12, { 260, 1079, 214, 135 } }, { 16, { 39, 1130, 109, 161 } },  { 15, { 148, 1149, 105, 140 } },
    { 17, { 491, 1149, 104, 140 } }, { 18, { 596, 1130, 109, 161 } },
};
// Here the picture fills the bounds exactly, so no vertical offset is applied as it is for the
// knobs. A style may repeat, as 12 does with its four places of 45 x 45.
const std::vector<Control> switchControls{
    { 8, { 166, 136, 65, 38 } },   { 13, { 306, 130, 120, 54 } },  { 12, { 575, 235, 45, 45 } },
    { 13, { 300, 341, 120, 54 } }, { 12, { 598, 452, 45, 45 } },   { 14, { 297, 564, 120, 54 } },
    { 12, { 625, 683, 45, 45 } },  { 24, { 84, 700, 69, 53 } },    { 25, { 179, 700, 69, 53 } },
    { 9, { 101, 810, 65, 38 } },   { 14, { 310, 803, 120, 54 } },  { 12, { 655, 931, 45, 45 } },
    { 10, { 68, 1102, 160, 38 } }, { 11, { 518, 1103, 160, 38 } }, { 2, { 8, 7, 45, 38 } },
    { 3, { 88, 335, 56, 56 } },    { 4, { 56, 7, 45, 38 } },       { 15, { 8, 1336, 45, 38 } },
    { 5, { 8, 1295, 45, 38 } },    { 18, { 684, 7, 46, 38 } },     { 17, { 609, 7, 56, 38 } },
    { 16, { 524, 7, 80, 38 } },    { 26, { 168, 791, 56, 84 } },   { 27, { 692, 607, 26, 82 } },
};
// The band gain controls LB, LMB, HMB, HB.
const Rectangle<int> gainControls[4]{
    { 557, 843, 124, 236 }, { 532, 605, 119, 214 }, { 506, 381, 121, 203 }, { 483, 165, 119, 194 }
};

// The frame's top edge in control pixels: the face is centred at a share of the control's half height.
float faceTop (int style, Rectangle<int> control)
{
    // Styles left out get a factor of 1, which centres the frame on the control. For a tall slider
    // such as style 5 the frame is as high as the control, 236 pixels, so its top comes out at 0.
    const std::map<int, float> factors{
        { 1, 0.8f },  { 2, 0.8f },  { 3, 0.8f },   { 4, 0.8f },   { 9, 0.8f },
        { 12, 0.8f }, { 13, 0.8f }, { 15, 0.75f }, { 17, 0.75f }, { 19, 0.5f }
    };
    const auto found = factors.find (style);
    const auto factor = found == factors.end() ? 1.0f : found->second;
    // Style 9 has a control 125 high and a frame of 74, which gives 62.5 * 0.8 - 37 = 13: the
    // picture starts 13 pixels down. The result can be negative. Style 1 gives 109.5 * 0.8 - 89 =
    // -1.4, so its picture begins just above its control, and callers that need whole pixels round
    // only after adding the control's y.
    return (float)control.getHeight() * 0.5f * factor -
           (float)artwork::knobStrip (style).frameHeight() * 0.5f;
}

// Returns the first entry of a style, and an empty rectangle for a style that is not placed. The
// position is that of one copy only, so callers use just the width and height, which all copies
// share.
Rectangle<int> controlOf (int style)
{
    for (const auto& c : knobControls)
        if (c.style == style)
            return c.bounds;
    return {};
}

bool samePixels (const Image& a, const Image& b)
{
    // Sizes are compared first, so the loops below can use one picture's bounds for both and a
    // smaller picture can't pass as equal to part of a larger one.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Counts pixels that differ enough to be seen, so slight changes in shading or antialiasing add
// nothing. Both pictures must have the same size, since only the first one's bounds are walked.
int differingPixels (const Image& a, const Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // Either test makes the pixel count once. Brightness in JUCE is the strongest of the
            // three colour channels, so a change of hue alone, say from pure red to white, is not
            // counted. The alpha values are promoted to int before the subtraction, so a negative
            // difference is no problem.
            n += std::abs (p.getBrightness() - q.getBrightness()) > 0.08f ||
                 std::abs (p.getAlpha() - q.getAlpha()) > 20;
        }
    return n;
}

// Pixels where frame `f` differs from both other frames: its own pointer or thumb.
std::vector<Point<int>> ownIndicator (const Image& f, const Image& a, const Image& b)
{
    const auto differs = [] (juce::Colour p, juce::Colour q)
    {
        return std::abs (p.getBrightness() - q.getBrightness()) > 0.15f ||
               std::abs (p.getAlpha() - q.getAlpha()) > 60;
    };
    // Comparing with one other frame would also return the place where that frame's pointer sits.
    // There the third frame shows the same bare knob as `f`, so asking for a difference from both
    // drops it. This only works when the three frames are different positions whose indicators lie
    // apart.
    std::vector<Point<int>> pts;
    for (int y = 0; y < f.getHeight(); ++y)
        for (int x = 0; x < f.getWidth(); ++x)
            if (differs (f.getPixelAt (x, y), a.getPixelAt (x, y)) &&
                differs (f.getPixelAt (x, y), b.getPixelAt (x, y)))
                pts.push_back ({ x, y });
    return pts;
}

juce::File artFolder()
{
    // The variable lets a build choose where the pictures go; without it they land in an \"art\"
    // folder under the current directory. The folder is made on demand, and making it again when
    // it exists does no harm.
    const auto* dir = std::getenv ("Z517_TEST_BUILD_DIR");
    auto root = dir != nullptr ? juce::File (dir) : juce::File::getCurrentWorkingDirectory();
    auto art = root.getChildFile ("art");
    art.createDirectory();
    return art;
}

void writePng (const Image& image, const juce::String& name)
{
    const auto file = artFolder().getChildFile (name);
    // A JUCE file stream opens an existing file at its end and appends. Without the delete, a
    // second run would leave the old picture at the front of the file and viewers would go on
    // showing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Writes the sheet at the faceplate's resolution (2x) and at the design size (1x).
void writeSheet (const Image& sheet, const juce::String& name)
{
    writePng (sheet, name + "_2x.png");
    writePng (
        sheet.rescaled (sheet.getWidth() / 2, sheet.getHeight() / 2, juce::Graphics::highResamplingQuality),
        name + "_1x.png");
}

const juce::Colour sheetBackground (0xff1e2023);

TEST (ArtworkStrips, SizesAndFrameCountsAsTabled)
{
    // Each row is style, frame width, height of the whole strip and number of frames. Frames are
    // stacked downwards, so style 17 with 152 pixels and 4 frames has frames 38 high.
    const std::vector<std::tuple<int, int, int, int>> switches{
        { 2, 45, 76, 2 },    { 4, 45, 76, 2 },    { 5, 45, 76, 2 },   { 15, 45, 76, 2 },  { 3, 56, 112, 2 },
        { 8, 65, 76, 2 },    { 9, 65, 76, 2 },    { 10, 160, 76, 2 }, { 11, 160, 76, 2 }, { 12, 45, 90, 2 },
        { 13, 120, 108, 2 }, { 14, 120, 108, 2 }, { 16, 80, 76, 2 },  { 17, 56, 152, 4 }, { 18, 46, 76, 2 },
        { 24, 69, 106, 2 },  { 25, 69, 106, 2 },  { 26, 56, 168, 2 }, { 27, 26, 164, 2 },
    };
    for (const auto& [style, w, h, frames] : switches)
    {
        const auto strip = artwork::switchStrip (style);
        EXPECT_EQ (strip.width, w) << style;
        EXPECT_EQ (strip.height, h) << style;
        EXPECT_EQ (strip.frames, frames) << style;
        for (int f = 0; f < frames; ++f)
        {
            const auto image = artwork::switchFrame (style, f);
            EXPECT_EQ (image.getWidth(), w) << style;
            EXPECT_EQ (image.getHeight(), h / frames) << style;
        }
    }
    // The last column says whether lit and unlit frames are separate drawings. Heights are again
    // for the whole strip: style 1 has 28658 / 161 = 178 pixels a frame. Both lit values are
    // requested for every style, so one without variants must still return a frame of the right
    // size.
    const std::vector<std::tuple<int, int, int, int, bool>> knobs{
        { 1, 177, 28658, 161, false },  { 2, 155, 25116, 161, false }, { 3, 143, 22862, 161, false },
        { 4, 129, 20769, 161, false },  { 5, 124, 21712, 92, true },   { 10, 124, 21712, 92, true },
        { 6, 119, 17548, 82, true },    { 7, 121, 14616, 72, true },   { 8, 119, 13968, 72, true },
        { 11, 119, 13968, 72, true },   { 9, 100, 8954, 121, false },  { 13, 100, 8954, 121, false },
        { 12, 214, 9919, 91, true },    { 14, 120, 126, 3, false },    { 15, 105, 13755, 131, false },
        { 17, 104, 13755, 131, false }, { 16, 109, 8694, 54, true },   { 18, 109, 8694, 54, true },
        { 19, 70, 4760, 140, false },
    };
    for (const auto& [style, w, h, frames, variants] : knobs)
    {
        const auto strip = artwork::knobStrip (style);
        EXPECT_EQ (strip.width, w) << style;
        EXPECT_EQ (strip.height, h) << style;
        EXPECT_EQ (strip.frames, frames) << style;
        EXPECT_EQ (artwork::knobHasVariants (style), variants) << style;
        for (auto f : { 0, frames - 1 })
            for (auto lit : { false, true })
            {
                const auto image = artwork::knobFrame (style, lit, f);
                EXPECT_EQ (image.getWidth(), w) << style;
                EXPECT_EQ (image.getHeight(), h / frames) << style;
            }
    }
    // Styles outside the tables must give an empty strip and a null image, so a caller can ask for
    // one and test the answer. Knob style 20 is the first number past the end of the list.
    EXPECT_FALSE (artwork::switchStrip (0).exists());
    EXPECT_FALSE (artwork::knobStrip (0).exists());
    EXPECT_TRUE (artwork::switchFrame (0, 1).isNull());
    EXPECT_TRUE (artwork::knobFrame (0, true, 0).isNull());
    EXPECT_TRUE (artwork::knobFrame (20, true, 0).isNull());
}

TEST (ArtworkStrips, StatesArePlainlyDifferent)
{
    // A state that reads at a glance changes a good number of pixels, not a speck.
    for (auto style : switchStyles)
    {
        // Frames come in pairs of two states, so the step is 2. Most switches have the one pair 0
        // and 1; style 17, with four frames, is checked as 0 against 1 and 2 against 3.
        const auto frames = artwork::switchStrip (style).frames;
        for (int pair = 0; pair < frames; pair += 2)
            EXPECT_GT (
                differingPixels (artwork::switchFrame (style, pair), artwork::switchFrame (style, pair + 1)),
                60)
                << "switch " << style << " pair " << pair;
    }
    // The loop above never compares one pair with the other. This does it for the four-frame
    // switch, with a lower threshold of 30 pixels.
    EXPECT_GT (differingPixels (artwork::switchFrame (17, 0), artwork::switchFrame (17, 2)), 30);
    for (auto style : knobStyles)
    {
        const auto last = artwork::knobStrip (style).frames - 1;
        for (auto lit : { false, true })
            EXPECT_GT (
                differingPixels (artwork::knobFrame (style, lit, 0), artwork::knobFrame (style, lit, last)),
                40)
                << "knob " << style;
        if (artwork::knobHasVariants (style))
        {
            // Lit and unlit are compared at the same position, so the pointer or thumb can't
            // supply the difference. Only styles with variants are asked, as the others need not
            // change when lit.
            for (auto f : { 0, last / 2, last })
                EXPECT_GT (differingPixels (artwork::knobFrame (style, false, f),
                                            artwork::knobFrame (style, true, f)),
                           60)
                    << "knob " << style << " frame " << f;
        }
    }
}

TEST (ArtworkStrips, TransparentRoundTheDrawing)
{
    for (auto style : switchStyles)
        for (int f = 0; f < artwork::switchStrip (style).frames; ++f)
        {
            const auto image = artwork::switchFrame (style, f);
            ASSERT_TRUE (image.hasAlphaChannel());
            // Opposite corners of every switch frame must be fully clear, or the picture would
            // show as a rectangle on the plate. For the knobs further down, the two top corners of
            // the first lit frame stand for the whole strip.
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << style;
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1).getAlpha(), 0) << style;
        }
    for (auto style : knobStyles)
    {
        const auto image = artwork::knobFrame (style, true, 0);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << style;
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, 0).getAlpha(), 0) << style;
    }
}

TEST (ArtworkStrips, StepSwitchOnFrameHoldsItsSymbolInAlpha)
{
    // The look tints the on frame by its alpha: the symbol must be opaque, the rest mostly clear.
    const auto on = artwork::switchFrame (12, 1);
    int opaque = 0, clear = 0;
    for (int y = 0; y < on.getHeight(); ++y)
        for (int x = 0; x < on.getWidth(); ++x)
        {
            const auto a = on.getPixelAt (x, y).getAlpha();
            opaque += a > 230;
            clear += a < 5;
        }
    // The frame is 45 x 45, 2025 pixels, so more than 675 of them have to be nearly clear while
    // more than 40 are nearly opaque. A solid key or an empty frame fails one of the two. The
    // limits 230 and 5 leave room for antialiased edges, which count as neither.
    EXPECT_GT (opaque, 40);
    EXPECT_GT (clear, on.getWidth() * on.getHeight() / 3);
}

TEST (ArtworkStrips, MeterModeFacesLeaveTheReadOutVisible)
{
    // The read-out's numbers lie in (82, 720, 170, 48) of the page; the two faces lie at (84, 700) and
    // (179, 700). Where the numbers are drawn (the middle of each half) the faces are see-through.
    const std::pair<int, Rectangle<int>> faces[]{ { 24, { 84, 700, 69, 53 } }, { 25, { 179, 700, 69, 53 } } };
    for (const auto& [style, at] : faces)
        for (int f = 0; f < 2; ++f)
        {
            const auto image = artwork::switchFrame (style, f);
            // The numbers' area is moved from page to frame coordinates. For both faces it comes
            // to x 10, y 729 - 700 = 29, width 69 - 20 = 49 and height 24, so it runs down to the
            // frame's bottom edge at 53.
            const Rectangle<int> numbers (at.getX() + 10 - at.getX(), 729 - at.getY(), at.getWidth() - 20,
                                          53 - 29);
            // ASSERT leaves the test at the first pixel that is too opaque; EXPECT would print a
            // line for each of up to 1176 pixels in a frame.
            for (int y = numbers.getY(); y < numbers.getBottom(); ++y)
                for (int x = numbers.getX(); x < numbers.getRight(); ++x)
                    ASSERT_LT (image.getPixelAt (x, y).getAlpha(), 10) << style << " at " << x << ", " << y;
        }
}

TEST (ArtworkKnobs, RoundKnobsSitOnTheirHitCircleWithThePointerOnTheRotaryArc)
{
    // Hit circle of each round knob (centre-x, centre-y and radius factors) as the page sets it.
    const std::vector<std::tuple<int, float, float, float>> circles{
        { 1, 1, 0.816f, 1 },    { 2, 1, 0.816f, 1 },     { 3, 1, 0.816f, 1 },
        { 4, 1, 0.816f, 1 },    { 15, 1, 0.8f, 1 },      { 17, 1, 0.8f, 1 },
        { 9, 1, 0.816f, 0.8f }, { 13, 1, 0.816f, 0.8f }, { 19, 1, 0.5f, 0.6f },
    };
    const auto pi = juce::MathConstants<double>::pi;
    for (const auto& [style, cx, cy, rf] : circles)
    {
        const auto control = controlOf (style);
        const auto w = control.getWidth(), h = control.getHeight();
        const auto top = faceTop (style, control);
        // The factors are fractions of the control's half size, and `top` is taken off to get from
        // control to frame pixels. For style 9, 100 x 125, the centre is at (50, 62.5 * 0.816 -
        // 13), about (50, 38), and the radius below is min (50, 62) * 0.8 = 40. The halves there
        // are whole-number divisions.
        const Point<double> centre (0.5 * w * cx, 0.5 * h * cy - top); // in frame pixels
        const auto radius = std::min (w / 2, h / 2) * (double)rf;
        const auto frames = artwork::knobStrip (style).frames;
        // First, middle and last frame. The pointers must be far apart for ownIndicator() to
        // separate them, and these three are spread over the whole arc.
        const int picks[3]{ 0, (frames - 1) / 2, frames - 1 };
        for (int i = 0; i < 3; ++i)
        {
            const auto frame = artwork::knobFrame (style, true, picks[i]);
            // Everything drawn lies on the hit circle.
            for (int y = 0; y < frame.getHeight(); ++y)
                for (int x = 0; x < frame.getWidth(); ++x)
                    if (frame.getPixelAt (x, y).getAlpha() > 40)
                    {
                        // Half a pixel is added to measure from the pixel's middle, and one pixel
                        // of slack allows for antialiasing. Fainter pixels, with an alpha of 40 or
                        // less, were skipped above and may lie outside the circle.
                        ASSERT_LE (centre.getDistanceFrom ({ x + 0.5, y + 0.5 }), radius + 1.0)
                            << "style " << style << " pixel " << x << ", " << y;
                    }

            // The two other picks are found by wrapping round the array: for i = 2 they are picks
            // 0 and 1.
            const auto pts = ownIndicator (frame, artwork::knobFrame (style, true, picks[(i + 1) % 3]),
                                           artwork::knobFrame (style, true, picks[(i + 2) % 3]));
            ASSERT_FALSE (pts.empty()) << style;
            Point<double> tip;
            double far = -1;
            // The pointer's tip is its pixel farthest from the centre. Starting `far` below zero
            // makes the first pixel count even at distance 0.
            for (auto p : pts)
                if (const auto d = centre.getDistanceFrom (p.toDouble() + Point<double> (0.5, 0.5)); d > far)
                {
                    far = d;
                    tip = p.toDouble() + Point<double> (0.5, 0.5);
                }
            EXPECT_LE (far, radius) << style;
            const auto proportion = (double)picks[i] / (frames - 1);
            // Angles run clockwise from the top. The first frame is at 1.2 pi, 216 degrees, which
            // is the lower left; the middle is at 2 pi, straight up; the last is at 2.8 pi, the
            // same as 144 degrees, the lower right.
            const auto expected = pi * (1.2 + 1.6 * proportion);
            const auto angle = std::atan2 (tip.x - centre.x, centre.y - tip.y);
            // atan2 answers within -pi to pi while the expected angle goes up to 2.8 pi, so a
            // plain difference could be a full turn off. The remainder folds it back: a pointer
            // straight up gives 0 against 2 pi and an error of 0. The limit of 0.12 is about 7
            // degrees.
            auto error = std::remainder (angle - expected, 2 * pi);
            EXPECT_LT (std::abs (error), 0.12) << "style " << style << " frame " << picks[i];
            // The position that the artwork code reports for a frame must agree with the tip found
            // in the pixels, as other code relies on the reported point without looking at the
            // picture. Both are in frame pixels.
            const auto told = artwork::knobIndicator (style, picks[i]).toDouble();
            EXPECT_LT (told.getDistanceFrom (tip), 4.0) << style;
        }
    }
}

TEST (ArtworkKnobs, ShelfGainPointersFollowTheRotaryArc)
{
    // Hit over the whole control: the pointer only has to follow the arc round the knob's own centre,
    // found as the middle of its opaque body.
    const auto pi = juce::MathConstants<double>::pi;
    for (auto style : { 16, 18 })
        for (auto lit : { false, true })
        {
            const auto frames = artwork::knobStrip (style).frames;
            const int picks[3]{ 0, (frames - 1) / 2, frames - 1 };
            const auto first = artwork::knobFrame (style, lit, 0);
            Rectangle<int> body;
            // Only fully opaque pixels are gathered, so soft edges and shadows can't pull the box
            // to one side. The first frame's box serves for all positions, which holds as long as
            // only the pointer moves.
            for (int y = 0; y < first.getHeight(); ++y)
                for (int x = 0; x < first.getWidth(); ++x)
                    if (first.getPixelAt (x, y).getAlpha() == 255)
                        body = body.isEmpty() ? Rectangle<int> (x, y, 1, 1) : body.getUnion ({ x, y, 1, 1 });
            const auto centre = body.toDouble().getCentre();
            for (int i = 0; i < 3; ++i)
            {
                const auto pts = ownIndicator (artwork::knobFrame (style, lit, picks[i]),
                                               artwork::knobFrame (style, lit, picks[(i + 1) % 3]),
                                               artwork::knobFrame (style, lit, picks[(i + 2) % 3]));
                ASSERT_FALSE (pts.empty()) << style;
                Point<double> tip;
                double far = -1;
                for (auto p : pts)
                    if (const auto d = centre.getDistanceFrom (p.toDouble()); d > far)
                    {
                        far = d;
                        tip = p.toDouble();
                    }
                // The product with 1.6 comes first and makes the whole sum floating point, so
                // nothing is cut off. With 54 frames the middle pick is 26, giving 1.2 + 1.6 * 26
                // / 53 = 1.985, a little short of straight up. The limit below is wider than for
                // the round knobs because the centre is estimated from pixels.
                const auto expected = pi * (1.2 + 1.6 * picks[i] / (frames - 1));
                const auto angle = std::atan2 (tip.x - centre.x, centre.y - tip.y);
                EXPECT_LT (std::abs (std::remainder (angle - expected, 2 * pi)), 0.15)
                    << style << " " << picks[i];
            }
        }
}

TEST (ArtworkKnobs, ThumbsLieOnTheCurvedHitPath)
{
    // The curved hit areas: a cubic through four points (fractions of the control), stroked 20 wide.
    const std::map<int, std::array<float, 8>> arcs{
        { 0, { 0.8f, 0.05f, 0.3f, 0.2f, 0.3f, 0.6f, 0.7f, 0.85f } },
        { 1, { 0.2f, 0.05f, 0.7f, 0.2f, 0.7f, 0.6f, 0.3f, 0.85f } },
        { 2, { 0.1f, 0.15f, 0.3f, 0.55f, 0.7f, 0.55f, 0.93f, 0.2f } },
    };
    const std::vector<std::pair<int, int>> sliders{ { 5, 1 },  { 6, 1 },  { 7, 1 }, { 8, 1 },
                                                    { 10, 0 }, { 11, 0 }, { 12, 2 } };
    for (const auto& [style, arc] : sliders)
    {
        const auto control = controlOf (style);
        const auto w = (float)control.getWidth(), h = (float)control.getHeight();
        const auto& a = arcs.at (arc);
        juce::Path path;
        path.startNewSubPath (w * a[0], h * a[1]);
        path.cubicTo (w * a[2], h * a[3], w * a[4], h * a[5], w * a[6], h * a[7]);
        juce::Path stroked;
        // A stroke 20 wide reaches 10 pixels to each side of the curve, and that band is the area
        // a click has to hit.
        juce::PathStrokeType (20.0f).createStrokedPath (stroked, path);
        const auto top = faceTop (style, control);
        const auto frames = artwork::knobStrip (style).frames;
        const int picks[3]{ 0, (frames - 1) / 2, frames - 1 };
        {
            // Unlit frames: the lit ones also light the track between the thumb and its origin.
            const bool lit = false;
            Point<float> centroids[3];
            for (int i = 0; i < 3; ++i)
            {
                const auto pts = ownIndicator (artwork::knobFrame (style, lit, picks[i]),
                                               artwork::knobFrame (style, lit, picks[(i + 1) % 3]),
                                               artwork::knobFrame (style, lit, picks[(i + 2) % 3]));
                ASSERT_GT (pts.size(), 50u) << style;
                Point<float> sum;
                for (auto p : pts)
                    sum += p.toFloat() + Point<float> (0.5f, 0.5f);
                // The mean of the thumb's pixels is taken, not the farthest one, since a thumb has
                // no tip. Adding `top` moves it from frame to control pixels, the space in which
                // the path was built; the reported indicator below gets the same shift.
                centroids[i] = sum / (float)pts.size() + Point<float> (0.0f, top); // control pixels
                EXPECT_TRUE (stroked.contains (centroids[i], 1.0f))
                    << "style " << style << " frame " << picks[i] << " at " << centroids[i].toString();
                EXPECT_LT (centroids[i].getDistanceFrom (artwork::knobIndicator (style, picks[i]) +
                                                         Point<float> (0, top)),
                           3.0f);
            }
            // The minimum is at the bottom, or at the left for the bottom arc.
            if (arc == 2)
                EXPECT_LT (centroids[0].x, centroids[2].x) << style;
            else
                EXPECT_GT (centroids[0].y, centroids[2].y) << style;
        }
    }
}

TEST (ArtworkPage, FaceplateIsOpaqueAndOverlaysRingTheirGainSections)
{
    const auto plate = artwork::faceplate();
    EXPECT_EQ (plate.getWidth(), 744);
    EXPECT_EQ (plate.getHeight(), 1378);
    EXPECT_FALSE (plate.hasAlphaChannel());
    // Each band's row in the equaliser panel, right of the frequency knobs' scales: below its shape
    // buttons, above the next band's (the lowest band above the panel's edge); its shape buttons and
    // step key.
    const struct
    {
        // The rows fit between the shape buttons. For the second band these end at 569 + 42 = 611,
        // where its row starts, and the row ends at 611 + 197 = 808, where the lowest band's
        // buttons begin.
        Rectangle<int> row, shapeButtons, stepKey;
    } bands[4]{ { { 430, 850, 308, 222 }, { 538, 808, 120, 42 }, { 655, 931, 45, 45 } },
                { { 430, 611, 308, 197 }, { 517, 569, 120, 42 }, { 625, 683, 45, 45 } },
                { { 430, 388, 308, 181 }, { 496, 346, 120, 42 }, { 598, 452, 45, 45 } },
                { { 430, 175, 308, 171 }, { 477, 133, 120, 42 }, { 575, 235, 45, 45 } } };
    for (int band = 0; band < 4; ++band)
    {
        const auto overlay = artwork::bandOverlay (band);
        EXPECT_EQ (overlay.getBounds(), Rectangle<int> (744, 1378));
        const auto box = artwork::bandOverlayBox (band);
        EXPECT_TRUE (bands[band].row.contains (box)) << band << ": " << box.toString();
        EXPECT_FALSE (box.intersects (bands[band].shapeButtons)) << band;
        EXPECT_TRUE (box.contains (bands[band].stepKey)) << band;
        // It surrounds the gain track: the thumb's centre at both ends lies inside.
        const auto control = gainControls[band];
        // Bands count from the lowest up and their gain knobs are styles 5 to 8 in the same order,
        // as in `gainControls`. Changing the order of one of them breaks the pairing.
        const auto strip = artwork::knobStrip (5 + band);
        for (int frame : { 0, strip.frames - 1 })
            EXPECT_TRUE (box.contains (
                (artwork::knobIndicator (5 + band, frame) + control.getPosition().toFloat()).toInt()))
                << band << " frame " << frame;
        // Nothing outside the box, a ring inside it: the section's middle is see-through.
        EXPECT_EQ (overlay.getPixelAt (box.getX() - 1, box.getCentreY()).getAlpha(), 0);
        // The overlay is a ring, so its middle has to stay clear for the gain control to show
        // through. The next check looks 7 pixels below the box's top edge, where the ring itself
        // must be brightly drawn.
        EXPECT_EQ (overlay.getPixelAt (box.getCentreX(), box.getCentreY()).getAlpha(), 0);
        EXPECT_GT (overlay.getPixelAt (box.getCentreX(), box.getY() + 7).getRed(), 200) << band;
    }
    const auto logo = artwork::aboutLogo();
    EXPECT_EQ (logo.getBounds(), Rectangle<int> (512, 512));
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (511, 511).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (256, 256).getAlpha(), 255);
}

// Legend and scale ink on the plate: text and ticks are light, the plate, panels and wells dark.
bool isInk (juce::Colour c)
{
    // Brightness is the strongest colour channel, so coloured legends count as ink as well as
    // white ones. A plate, panel or well colour raised above 0.3 would be reported as ink under
    // every control on it.
    return c.getBrightness() > 0.3f;
}

TEST (ArtworkPage, MessageWindowIsAPlainRecess)
{
    // The editor draws its message box over this rectangle; legends there would be hidden.
    const Rectangle<int> window (65, 1296, 670, 76);
    // Ties the rectangle used here to the one the editor computes for a page of the same size. If
    // the strip moves, this constant and the recess drawn on the plate have to move with it.
    EXPECT_EQ (MessageStrip::stripRectangle (744.0f, 1378.0f, 372.0f), window.toFloat());
    const auto plate = artwork::faceplate();
    const auto wellColour = plate.getPixelAt (window.getCentreX(), window.getCentreY());
    int other = 0;
    // The comparison is exact, so the recess must be one flat colour with no gradient, texture or
    // antialiased edge inside the window.
    for (int y = window.getY(); y < window.getBottom(); ++y)
        for (int x = window.getX(); x < window.getRight(); ++x)
            other += plate.getPixelAt (x, y) != wellColour;
    EXPECT_EQ (other, 0);
    // Sunk into the plate: darker than the plate beside it, with a rim round it.
    EXPECT_LT (wellColour.getBrightness(), plate.getPixelAt (741, 1334).getBrightness());
    EXPECT_LT (wellColour.getBrightness(), plate.getPixelAt (58, 1334).getBrightness());
    EXPECT_NE (plate.getPixelAt (window.getX() - 1, window.getCentreY()), plate.getPixelAt (58, 1334));
}

TEST (ArtworkPage, NoLegendOrScaleInkUnderAControl)
{
    // Where a control's picture is opaque, the plate under it must be bare: ink there is a legend or
    // a scale mark the control hides. Knobs at their ends and middle, switches in both states.
    const auto plate = artwork::faceplate();
    // Hits are collected first and reported at the end, so one run shows every control that hides
    // something, not only the first.
    std::vector<std::pair<juce::String, Point<int>>> hidden;
    const auto check = [&] (const Image& picture, Rectangle<int> at, const juce::String& what)
    {
        for (int y = 0; y < at.getHeight(); ++y)
            for (int x = 0; x < at.getWidth(); ++x)
            {
                const auto p = at.getPosition() + Point<int> (x, y);
                // Only fully opaque pixels hide the plate, so shadows and soft edges may lie over
                // ink. Parts of a picture that reach past the plate are skipped, as there is
                // nothing beneath them.
                if (picture.getPixelAt (x, y).getAlpha() == 255 && plate.getBounds().contains (p) &&
                    isInk (plate.getPixelAt (p.x, p.y)))
                    hidden.push_back ({ what, p });
            }
    };
    for (const auto& c : knobControls)
    {
        const auto strip = artwork::knobStrip (c.style);
        for (auto frame : { 0, (strip.frames - 1) / 2, strip.frames - 1 })
        {
            const auto picture = artwork::knobFrame (c.style, false, frame);
            check (picture,
                   { c.bounds.getX(), juce::roundToInt ((float)c.bounds.getY() + faceTop (c.style, c.bounds)),
                     picture.getWidth(), picture.getHeight() },
                   "knob " + juce::String (c.style));
        }
    }
    for (const auto& c : switchControls)
        for (int frame : { 0, 1 })
            check (artwork::switchFrame (c.style, frame).rescaled (c.bounds.getWidth(), c.bounds.getHeight()),
                   c.bounds, "switch " + juce::String (c.style));
    // The band shape buttons are drawn by the page itself: their whole keys.
    for (int y : { 133, 346, 569, 808 })
    {
        // The y of each row picks its x, since the rows step to the right going down the page.
        // These are the four places of style 14 in `knobControls`.
        const int x0 = y == 133 ? 477 : (y == 346 ? 496 : (y == 569 ? 517 : 538));
        Image key (Image::ARGB, 120, 42, true);
        // Only the shape of the key matters to the check, so it is a black block. Two pixels are
        // left clear on each side, which makes the tested area 116 x 38.
        key.clear (key.getBounds().reduced (2), juce::Colours::black);
        check (key, { x0, y, 120, 42 }, "shape buttons");
    }
    // A band's off ring runs round its gain control's scale, never through it.
    for (int band = 0; band < 4; ++band)
    {
        const auto overlay = artwork::bandOverlay (band);
        Image ring (Image::ARGB, 744, 1378, true);
        for (int y = 0; y < 1378; ++y)
            for (int x = 0; x < 744; ++x)
                if (overlay.getPixelAt (x, y).getAlpha() >= 200)
                    ring.setPixelAt (x, y, juce::Colours::black);
        check (ring, ring.getBounds(), "ring of band " + juce::String (band));
    }
    std::map<juce::String, Rectangle<int>> where;
    // Pixels are merged into one box for each label, giving one failure line instead of thousands.
    // Controls of the same style share a label, so a box for \"switch 12\" may stretch over
    // several of them.
    for (const auto& [what, p] : hidden)
        where[what] =
            where.count (what) ? where[what].getUnion ({ p.x, p.y, 1, 1 }) : Rectangle<int> (p.x, p.y, 1, 1);
    for (const auto& [what, r] : where)
        ADD_FAILURE() << what << ": ink under it in " << r.toString();
    // The message is only built when the expectation fails, so `hidden.front()` is not reached
    // with an empty list.
    EXPECT_TRUE (hidden.empty()) << hidden.size() << " pixels, first under " << hidden.front().first << " at "
                                 << hidden.front().second.toString();
}

TEST (ArtworkPage, ShapeSpriteHighlightsTheRowsOwnColumn)
{
    const auto sprite = artwork::shapeSprite();
    ASSERT_EQ (sprite.getBounds(), Rectangle<int> (120, 126));
    // The sprite is a grid of 40 x 42 tiles, three by three, with a shape in each column. Summing
    // alpha measures how strongly a tile is drawn, whatever its colour.
    const auto alphaSum = [&] (int row, int col)
    {
        int64_t sum = 0;
        for (int y = row * 42; y < row * 42 + 42; ++y)
            for (int x = col * 40; x < col * 40 + 40; ++x)
                sum += sprite.getPixelAt (x, y).getAlpha();
        return sum;
    };
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            EXPECT_GT (alphaSum (row, col), 3000) << row << ", " << col;
            if (col != row)
            {
                // The tile on the diagonal must be at least half as strong again as the others in
                // its row. Row 1 is thus the picture for shape 1 selected, and a swapped row or
                // column fails here.
                EXPECT_GT (alphaSum (row, row), alphaSum (row, col) * 3 / 2) << row << ", " << col;
            }
        }
    // The three shapes are three different drawings.
    const auto tile = [&] (int col) {
        // Takes each shape from the row after its own, 2 wrapping to row 0, where it is not
        // highlighted. Otherwise the highlight could make two equal shapes look different.
        return sprite.getClippedImage ({ col * 40, 42 * ((col + 1) % 3), 40, 42 });
    };
    EXPECT_GT (differingPixels (tile (0), tile (1)), 20);
    EXPECT_GT (differingPixels (tile (0), tile (2)), 20);
    EXPECT_GT (differingPixels (tile (1), tile (2)), 20);
}

TEST (ArtworkCache, DrawsTheSamePixelsEveryTimeAndKeepsWithinItsLimit)
{
    // A JUCE image is a handle to shared pixels, so deep copies are kept. After the cache is
    // cleared the pictures are drawn afresh and compared with pixels that nothing else can touch.
    const auto first = artwork::knobFrame (1, false, 80).createCopy();
    const auto firstSwitch = artwork::switchFrame (13, 1).createCopy();
    const auto firstPlate = artwork::faceplate().createCopy();
    artwork::clearCache();
    EXPECT_TRUE (samePixels (first, artwork::knobFrame (1, false, 80)));
    EXPECT_TRUE (samePixels (firstSwitch, artwork::switchFrame (13, 1)));
    EXPECT_TRUE (samePixels (firstPlate, artwork::faceplate()));

    const auto before = artwork::cacheLimit();
    artwork::setCacheLimit (2u * 1024u * 1024u);
    // This draws 81 frames of 177 x 178 pixels. At four bytes a pixel each takes 126024 bytes, so
    // 16 fit in the 2 MiB limit, and the cache has to drop old frames many times while the size is
    // checked after each.
    for (int f = 0; f < 161; f += 2)
    {
        artwork::knobFrame (1, false, f);
        ASSERT_LE (artwork::frameCacheBytes(), 2u * 1024u * 1024u);
    }
    // The most recent frame is still there; drawing it again gives the same picture.
    const auto again = artwork::knobFrame (1, false, 160);
    // Compares the pixel storage itself, not the colours: the same storage twice means that the
    // second call was answered from the cache. Equal pixels alone would also pass if the frame
    // were drawn again.
    EXPECT_TRUE (again.getPixelData() == artwork::knobFrame (1, false, 160).getPixelData());
    // The limit outlives this test, so the old value goes back for the tests that follow.
    artwork::setCacheLimit (before);
    artwork::clearCache();
    EXPECT_EQ (artwork::cachedBytes(), 0u);
}

TEST (ArtworkSheets, ContactSheetsOfAllArt)
{
    // Switches: every style, every frame.
    {
        Image sheet (Image::ARGB, 1000, 560, true);
        juce::Graphics g (sheet);
        g.fillAll (sheetBackground);
        int x = 10, y = 10, rowH = 0;
        for (auto style : switchStyles)
        {
            const auto strip = artwork::switchStrip (style);
            // All frames of a style stay side by side with 8 pixels between them; style 17 takes
            // 56 * 4 + 8 * 3 = 248. If that would pass the right margin, a new row starts below
            // the tallest item of the last one.
            const auto w = strip.width * strip.frames + 8 * (strip.frames - 1);
            if (x + w > 990)
            {
                x = 10;
                y += rowH + 26;
                rowH = 0;
            }
            g.setColour (juce::Colours::grey);
            g.setFont (11.0f);
            g.drawText (juce::String (style), x, y, 40, 12, juce::Justification::left);
            for (int f = 0; f < strip.frames; ++f)
                g.drawImageAt (artwork::switchFrame (style, f), x + f * (strip.width + 8), y + 14);
            rowH = std::max (rowH, strip.frameHeight() + 14);
            x += w + 24;
        }
        writeSheet (sheet, "switches");
    }
    // Knobs: first, quarter, middle and last frames, unlit row then lit row.
    {
        Image sheet (Image::ARGB, 1900, 2600, true);
        juce::Graphics g (sheet);
        g.fillAll (sheetBackground);
        int x = 10, y = 10, rowH = 0;
        for (auto style : knobStyles)
        {
            const auto strip = artwork::knobStrip (style);
            const int picks[4]{ 0, (strip.frames - 1) / 4, (strip.frames - 1) / 2, strip.frames - 1 };
            const auto w = 4 * (strip.width + 6);
            if (x + w > 1890)
            {
                x = 10;
                y += rowH + 20;
                rowH = 0;
            }
            g.setColour (juce::Colours::grey);
            g.setFont (11.0f);
            g.drawText (juce::String (style), x, y, 40, 12, juce::Justification::left);
            for (int lit = 0; lit < 2; ++lit)
                for (int i = 0; i < 4; ++i)
                    g.drawImageAt (artwork::knobFrame (style, lit == 1, picks[i]), x + i * (strip.width + 6),
                                   y + 14 + lit * (strip.frameHeight() + 6));
            // Two frames, 14 pixels for the label and 6 between the rows make up the 20. Leaving
            // one out would let the next row of styles draw over the lit frames.
            rowH = std::max (rowH, 2 * strip.frameHeight() + 20);
            x += w + 20;
        }
        writeSheet (sheet, "knobs");
    }
    // The page with every control placed as the control page places it; then the same with the
    // band overlays, every switch on and the lit knobs at other positions.
    for (int variant = 0; variant < 2; ++variant)
    {
        Image page (Image::RGB, 744, 1378, true);
        juce::Graphics g (page);
        g.drawImageAt (artwork::faceplate(), 0, 0);
        if (variant == 1)
            for (int band = 0; band < 4; ++band)
            {
                // The bands get opacities of 0.4, 0.6, 0.8 and 1, so one picture shows several
                // strengths. It is set back to 1 so that the controls drawn afterwards are not
                // faded.
                g.setOpacity (0.4f + 0.2f * (float)band);
                g.drawImageAt (artwork::bandOverlay (band), 0, 0);
                g.setOpacity (1.0f);
            }
        int n = 0;
        for (const auto& c : knobControls)
        {
            const auto strip = artwork::knobStrip (c.style);
            // In the first variant the knobs are lit and spread over their travel: (n * 3) % 7
            // runs 0, 3, 6, 2, 5, 1, 4, in sixths. The second control, with 72 frames, gets 71 * 3
            // / 6 = 35. Multiplying before dividing keeps the steps, which whole-number division
            // would otherwise turn into 0. The second variant shows the unlit frames at the
            // middle.
            const auto frame =
                variant == 0 ? (strip.frames - 1) * ((n++ * 3) % 7) / 6 : (strip.frames - 1) / 2;
            g.drawImageAt (artwork::knobFrame (c.style, variant == 0, frame), c.bounds.getX(),
                           juce::roundToInt ((float)c.bounds.getY() + faceTop (c.style, c.bounds)));
        }
        for (const auto& c : switchControls)
            g.drawImage (artwork::switchFrame (c.style, variant), c.bounds.toFloat());
        writeSheet (page, variant == 0 ? "page" : "page_overlays");
        if (variant == 1)
            writePng (page.getClippedImage ({ 440, 560, 304, 300 }).rescaled (608, 600), "zoom_overlay.png");
        if (variant == 0)
        {
            // Close-ups at twice the faceplate's resolution, to judge shading and text.
            const auto zoom = [&] (Rectangle<int> area, const juce::String& name)
            {
                // Low quality means nearest neighbour, so each pixel becomes a plain 2 x 2 block
                // and the enlargement adds no blur of its own.
                writePng (page.getClippedImage (area).rescaled (area.getWidth() * 2, area.getHeight() * 2,
                                                                juce::Graphics::lowResamplingQuality),
                          name);
            };
            zoom ({ 270, 800, 474, 300 }, "zoom_lb.png");
            zoom ({ 0, 400, 270, 380 }, "zoom_output.png");
            zoom ({ 0, 0, 744, 200 }, "zoom_top.png");
            zoom ({ 0, 1090, 744, 288 }, "zoom_bottom.png");
        }
    }
    writeSheet (artwork::faceplate(), "faceplate");
    {
        Image overlays (Image::ARGB, 744, 1378, true);
        juce::Graphics g (overlays);
        g.fillAll (sheetBackground);
        for (int band = 0; band < 4; ++band)
            g.drawImageAt (artwork::bandOverlay (band), 0, 0);
        writeSheet (overlays, "overlays");
    }
    {
        Image logo (Image::ARGB, 512, 512, true);
        juce::Graphics g (logo);
        g.fillAll (sheetBackground);
        g.drawImageAt (artwork::aboutLogo(), 0, 0);
        writeSheet (logo, "logo");
    }
    {
        // The sprite as the band card tints it: white, and the selected shape in a band colour.
        Image sheet (Image::ARGB, 120 * 3 + 40, 126, true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xf21e1e23));
        const auto sprite = artwork::shapeSprite();
        for (int i = 0; i < 3; ++i)
        {
            Image tinted (Image::ARGB, 120, 126, true);
            for (int y = 0; y < 126; ++y)
                for (int x = 0; x < 120; ++x)
                    tinted.setPixelAt (x, y,
                                       juce::Colour (i == 1 ? 0xff34c4fd : (i == 2 ? 0xffffa500 : 0xffffffff))
                                           .withAlpha (sprite.getPixelAt (x, y).getAlpha()));
            g.drawImageAt (tinted, i * 140, 0);
        }
        writeSheet (sheet, "sprite");
    }
    // The sheets are there to be looked at. Nothing in this test is asserted, so a change in the
    // art never makes it fail.
    SUCCEED();
}
} // namespace
