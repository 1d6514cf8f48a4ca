/*
 * Tests the about card by itself, inside a full editor, and through its static helpers for layout,
 * backdrop and blur. The first fixture builds a page on a bare processor and checks size, texts,
 * painting and the link. The second builds a whole editor and drives it by hand: `openAboutPage`
 * takes the blurred picture, and a following `runTimer (0)` switches between controls and page, so
 * the tests call the two in that order. The remaining tests feed small images or components
 * straight to the static functions. Painting is checked by sampling single pixels or counting
 * light ones, and some tests also write their snapshots out as pictures.
 */
#include "editor/ColourPalette.h"
#include "editor/FontLookAndFeel.h"
#include "editor/MainMenu.h"
#include "editor/PluginEditor.h"
#include "editor/VersionWindowGui.h"
#include "platform/FileServices.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "support/MouseEvents.h"
#include "support/Snapshots.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// Brightness in JUCE is the largest of red, green and blue, so a strongly coloured pixel counts as
// light just as white does. The limit is strict: a pixel at exactly 0.7 is not counted.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    // Clipping keeps the loops inside the image. An area wholly outside becomes empty and gives a
    // count of 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.7f)
                ++count;
    return count;
}

// `processor` has to stay declared before `page`: the page is constructed from it, and members are
// destroyed in reverse order, so the page goes first.
struct AboutFixture : ::testing::Test
{
    PluginProcessor processor;
    VersionWindowGui page{ processor };

    AboutFixture()
    {
        // These names are set after the page has been constructed, so the page has to read them
        // when it builds its text. The text test relies on the same thing when it changes
        // `systemName` midway.
        processor.hostWrapperName = "VST3";
        processor.systemName = "Linux";
    }
};

TEST_F (AboutFixture, StartsAsACardOfReferenceSize)
{
    EXPECT_EQ (page.getWidth(), 480);
    EXPECT_EQ (page.getHeight(), 250);
    EXPECT_EQ (page.versionText, "3.1.5");
    EXPECT_EQ (page.buildDate, "Nov 25 2026");
    EXPECT_EQ (page.buildYear, "2026");
    // The two fields start out unequal, 0 against -1. Nothing has been requested or run yet, so
    // these are the values the constructor leaves.
    EXPECT_EQ (page.showRequested, 0);
    EXPECT_EQ (page.shownState, -1);
    EXPECT_TRUE (page.linkButton.isVisible());
    EXPECT_EQ (page.linkButton.getParentComponent(), &page);
    EXPECT_EQ (page.linkButton.getURL().toString (false), productInfo::makerSiteAddress);
    EXPECT_EQ (page.linkButton.getTooltip(), productInfo::makerSiteAddress);
    EXPECT_EQ (page.linkButton.getButtonText(), productInfo::makerSiteText);
    EXPECT_EQ (page.linkButton.findColour (juce::HyperlinkButton::textColourId),
               ColourPalette::instance()[47]);
    EXPECT_TRUE (productInfo::makerSiteAddress.contains ("example.com"));
    EXPECT_TRUE (productInfo::quickGuideAddress.isEmpty());
}

// The expected boxes are 90% of the page wide and 6% high, both rounded down, and centred on 95%
// of the height. For 546 x 344 the width is 491.4, so 491, and the height 20.64, so 20. The
// vertical centre is 326.8, which less half the height gives a top of 316. The left edge is (546 -
// 491) / 2 = 27.5, expected as 28, so the left edge is not simply cut down.
TEST_F (AboutFixture, LinkButtonSitsCentredAtNinetyFivePercent)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> link;
    };
    const Case cases[] = {
        { 480, 250, { 24, 230, 432, 15 } },  // reference
        { 372, 344, { 19, 316, 334, 20 } },  // compact window, 1x
        { 546, 344, { 28, 316, 491, 20 } },  // wide window, 1x
        { 744, 689, { 38, 634, 669, 41 } },  // compact window, 2x
        { 1092, 689, { 55, 634, 982, 41 } }, // wide window, 2x
        { 300, 400, { 15, 368, 270, 24 } },  // taller than wide
    };
    for (const auto& c : cases)
    {
        // `setSize` calls `resized` before it returns, so the link's new bounds can be read at
        // once without a message loop.
        page.setSize (c.w, c.h);
        EXPECT_EQ (page.linkButton.getBounds(), c.link) << c.w << " x " << c.h;
    }
}

// In both shapes the logo's side is 30% of the page width: 163.8 for 546 and 90 for 300. A wide
// page centres it on a quarter of the width and half the height, with text in the right half. A
// tall page centres it at 15% of the height (60 of 400) and starts the text area at 20% (80). The
// tall logo ends at 105, so it reaches into the text rectangle.
TEST_F (AboutFixture, LogoAndTextAreasForWideAndTallPages)
{
    const auto wide = VersionWindowGui::layoutFor (546.0f, 344.0f);
    EXPECT_NEAR (wide.logo.getX(), 136.5f - 81.9f, 1.0e-3f);
    EXPECT_NEAR (wide.logo.getY(), 172.0f - 81.9f, 1.0e-3f);
    EXPECT_NEAR (wide.logo.getWidth(), 163.8f, 1.0e-3f);
    EXPECT_NEAR (wide.logo.getHeight(), 163.8f, 1.0e-3f);
    EXPECT_EQ (wide.text, juce::Rectangle<float> (273.0f, 0.0f, 273.0f, 344.0f));

    const auto tall = VersionWindowGui::layoutFor (300.0f, 400.0f);
    EXPECT_NEAR (tall.logo.getX(), 105.0f, 1.0e-4f);
    EXPECT_NEAR (tall.logo.getY(), 15.0f, 1.0e-4f);
    EXPECT_NEAR (tall.logo.getWidth(), 90.0f, 1.0e-4f);
    EXPECT_NEAR (tall.logo.getHeight(), 90.0f, 1.0e-4f);
    EXPECT_EQ (tall.text, juce::Rectangle<float> (0.0f, 80.0f, 300.0f, 320.0f));

    // A square page counts as tall.
    EXPECT_EQ (VersionWindowGui::layoutFor (400.0f, 400.0f).text,
               juce::Rectangle<float> (0.0f, 80.0f, 400.0f, 320.0f));
}

TEST_F (AboutFixture, TextNamesTheProductAndFitsEverySize)
{
    // This list is taken once, with the short system name. The loop further down uses it just for
    // the number of lines and asks the page again for the current text.
    const auto lines = page.textLines();
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], "Z517 Daviro");
    EXPECT_EQ (lines[1], "Version 3.1.5");
    EXPECT_EQ (lines[2], "Built Nov 25 2026");
    EXPECT_EQ (lines[3], juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 2026 Korvane")));
    EXPECT_EQ (lines[4], juce::String (juce::CharPointer_UTF8 ("VST3 \xc2\xb7 Linux")));

    // The long second name widens the last line, so the size has to come from the measured text
    // and not just from the page height.
    for (const auto* system : { "Linux", "A very long operating system name, version 14.2.1 (build 23C71)" })
    {
        processor.systemName = system;
        for (const auto& [w, h] : { std::pair{ 480, 250 }, std::pair{ 372, 344 }, std::pair{ 546, 344 },
                                    std::pair{ 744, 689 }, std::pair{ 1092, 689 }, std::pair{ 300, 400 } })
        {
            const auto height = page.fittedTextHeight ((float)w, (float)h);
            ASSERT_GT (height, 0.0f);
            // The upper limit grows with the page: 12 at a height of 250, about 33.1 at 689. The
            // small addend absorbs float rounding.
            EXPECT_LE (height, (float)h * 12.0f / 250.0f + 1.0e-4f);
            const auto area = VersionWindowGui::layoutFor ((float)w, (float)h).text;
            for (int i = 0; i < lines.size(); ++i)
            {
                // The first line is drawn larger by `titleScale`, so it is measured in its own
                // font. One common height must let the title and the smaller lines fit the same
                // width.
                const auto font = makeInterFont (height * (i == 0 ? VersionWindowGui::titleScale : 1.0f));
                EXPECT_LE (font.getStringWidthFloat (page.textLines()[i]), area.getWidth())
                    << w << "x" << h << " " << i;
            }
        }
    }
    // The short texts are not shrunk at the reference size.
    processor.systemName = "Linux";
    EXPECT_FLOAT_EQ (page.fittedTextHeight (480.0f, 250.0f), 12.0f);
}

TEST_F (AboutFixture, PaintsCardLogoAndText)
{
    for (const auto& [w, h] : { std::pair{ 372, 344 }, std::pair{ 1092, 689 }, std::pair{ 300, 400 } })
    {
        page.setSize (w, h);
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        const auto name = juce::String (w) + "x" + juce::String (h);

        // The card: entry 4 at opacity 0.92, outlined in entry 65.
        const auto card = image.getPixelAt (6, h / 2 + (w > h ? 0 : h / 4));
        // 0.92 * 255 is 234.6, hence 235. The card's alpha survives in the snapshot because JUCE
        // gives a component that is not opaque an image with an alpha channel.
        EXPECT_NEAR (card.getAlpha(), 235, 2) << name;
        EXPECT_NEAR (card.getRed(), 0x22, 2) << name;
        EXPECT_NEAR (card.getBlue(), 0x22, 2) << name;
        const auto edge = image.getPixelAt (w / 2, 0);
        EXPECT_GT (edge.getRed(), 0x30) << name;

        // The logo is drawn in its square.
        const auto layout = VersionWindowGui::layoutFor ((float)w, (float)h);
        const auto centre = layout.logo.getCentre().toInt();
        const auto withLogo = image.getPixelAt (centre.x, centre.y);
        // `noLogo` holds the page's logo while `page.logo` is emptied for a second snapshot. It is
        // put back straight after, since the next size in the loop needs it for its first
        // snapshot.
        auto noLogo = page.logo;
        page.logo = {};
        const auto plain = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        page.logo = noLogo;
        EXPECT_NE (withLogo, plain.getPixelAt (centre.x, centre.y)) << name;

        // Light text in the text area, none outside card and logo elsewhere.
        auto textArea = layout.text.toNearestInt().withBottom ((int)(h * 0.89f));
        // On a tall page the text rectangle begins above the logo's lower edge, so the count
        // starts two pixels below the logo: 107 instead of 80 on 300 x 400.
        if (w <= h)
            textArea = textArea.withTop ((int)layout.logo.getBottom() + 2);
        EXPECT_GT (lightPixels (plain, textArea), 200) << name;
        testsupport::writeSnapshot (image, "about_card_" + name + ".png");
    }
}

// Calls the mouse handlers directly, so no window is needed. The `juce::Component` reference is
// what makes them callable, as `juce::Button` declares its overrides protected. Press and release
// share one position, which makes them a click on the button.
void clickLink (VersionWindowGui& page, juce::Point<float> at)
{
    juce::Component& link = page.linkButton;
    link.mouseDown (testsupport::mouseEventAt (link, at));
    link.mouseUp (testsupport::mouseEventAt (link, at));
}

TEST_F (AboutFixture, LinkOpensTheSiteThroughTheAddressOpener)
{
    testsupport::ScratchFolder scratch{ "link" };
    const auto log = scratch.folder.getChildFile ("args.log");
    const auto program = scratch.folder.getChildFile ("opener");
    // The script logs the number of arguments and then each one on its own line, so the expected
    // "1" proves that the address arrives as a single argument. The line ending is forced to a
    // bare newline because a carriage return would become part of the interpreter's path.
    program.replaceWithText ("#!/bin/sh\n{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; } > '" +
                                 log.getFullPathName() + "'\n",
                             false, false, "\n");
    program.setExecutePermission (true);
    platform::setAddressOpenerProgram (program.getFullPathName());

    page.setSize (546, 344);
    page.showRequested = 1;
    const auto centre = page.linkButton.getLocalBounds().getCentre().toFloat();
    clickLink (page, centre);
    // The opener runs as a separate process, so the test waits up to 500 * 10 ms = 5 s for the
    // log. The shell creates the file before it writes to it, and the short extra sleep gives it
    // time to finish.
    for (int i = 0; i < 500 && !log.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    juce::Thread::sleep (20);
    platform::setAddressOpenerProgram ({});

    EXPECT_EQ (log.loadFileAsString(), "1\n" + productInfo::makerSiteAddress + "\n");
    // A click on the link must leave the page's request at 1: following the link does not close
    // the page.
    EXPECT_EQ (page.showRequested, 1);

    // A failing opener is reported, not silent.
    juce::StringArray messages;
    page.onMessage = [&messages] (const juce::String& text) { messages.add (text); };
    platform::setAddressOpenerProgram ("/nonexistent/z517-browser");
    clickLink (page, centre);
    // The opener is reset before the assertion because a failing `ASSERT_EQ` leaves the test at
    // once and would skip it. The message is expected without any waiting, so the failure has to
    // be reported during the click itself.
    platform::setAddressOpenerProgram ({});
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("LINK - ")) << messages[0];
}

// The editor's own path: "About" (openAboutPage), its timer 0 and its paint.
struct AboutInEditor : ::testing::Test
{
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<PluginEditor> editor;

    AboutInEditor()
    {
        processor->hostWrapperName = "VST3";
        processor->systemName = "Linux";
    }
    // The editor was built on the processor, so it has to go first. The UI settings are global and
    // outlive the fixture, so they are put back for the tests that follow.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        GlobalUiSettings::restoreDefaults();
    }

    // Builds a fresh editor in the wanted layout and size. The returned reference is valid until
    // the next call, which destroys that editor.
    PluginEditor& open (bool wide, float scale)
    {
        // Without this, `make_unique` would construct the new editor while the old one was still
        // alive on the same processor.
        editor.reset();
        editor = std::make_unique<PluginEditor> (*processor);
        // A fixed display area keeps the result independent of the machine's screen. At 2x the
        // window is 1378 high, which fits within 2160.
        editor->displayAreaOverride = [] { return juce::Rectangle<int> (0, 0, 3840, 2160); };
        // Panel and height have to be stored before `applyLayout`, which takes the layout from
        // them: 2 gives the wide window and 1 the compact one, and the height is 689 * scale.
        processor->setStoredExtra (wide ? 2 : 1, ids::analyserPanel, "EXTRA");
        processor->setStoredExtra (juce::roundToInt (689.0f * scale), ids::windowHeight, "EXTRA");
        editor->applyLayout (false);
        editor->runTimer (0);
        editor->createComponentSnapshot (editor->getLocalBounds()); // looks attach at the first paint
        return *editor;
    }

    // Exact comparison with no tolerance. Sizes are compared first, so both images can then be
    // read with the same coordinates.
    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

TEST_F (AboutInEditor, OpeningKeepsTheFirstSnapshotAndTheTimerSwitchesTheControls)
{
    auto& e = open (false, 1.0f);
    auto& page = e.getAboutPage();
    const auto& controls = e.getControlPage();
    ASSERT_FALSE (page.isVisible());
    ASSERT_TRUE (controls.isVisible());

    e.openAboutPage();
    // A plain `juce::Image` copy shares its pixels with the source. The deep copy keeps the first
    // picture as it was, so later comparisons are against real old pixels.
    const auto first = e.getAboutBackdrop().createCopy();
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), e.getLocalBounds());
    EXPECT_FALSE (page.isVisible()); // shown by the timer, not at once
    e.runTimer (0);
    EXPECT_TRUE (page.isVisible());
    EXPECT_FALSE (controls.isVisible());
    // A higher child index means further in front, so the page has to lie above both the controls
    // and the browser.
    EXPECT_GT (e.getIndexOfChildComponent (&page), e.getIndexOfChildComponent (&controls));
    EXPECT_GT (e.getIndexOfChildComponent (&page), e.getIndexOfChildComponent (e.getBrowser()));

    // A second "About" while open keeps the first picture: a new one would show the card itself.
    e.openAboutPage();
    e.runTimer (0);
    EXPECT_TRUE (samePixels (e.getAboutBackdrop(), first));
    EXPECT_TRUE (page.isVisible());

    // A click outside the link closes it and brings the controls back; the next opening takes a new
    // picture (of the controls, not of the backdrop it painted while open).
    e.mouseDown (testsupport::mouseEventAt (e, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    e.runTimer (0);
    EXPECT_FALSE (page.isVisible());
    EXPECT_TRUE (controls.isVisible());
    e.openAboutPage();
    // No timer run is needed here, because `openAboutPage` takes the picture itself. It can match
    // the first one exactly since the controls have not changed in between.
    EXPECT_TRUE (samePixels (e.getAboutBackdrop(), first));
}

// What the editor paints behind the card: its picture (the blurred controls), tinted.
TEST_F (AboutInEditor, PaintsTheBackdropOnlyWhileAskedFor)
{
    auto& e = open (false, 1.0f);
    const juce::Point<int> spot (e.getWidth() / 2, e.getHeight() / 8); // above the card
    const auto closed = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    e.openAboutPage();
    e.runTimer (0);
    const auto shown = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    // The tint moves each channel a fifth of the way to 0x23, which is 35. A value of 200 becomes
    // 200 - 0.2 * 165 = 167.
    const auto expected =
        e.getAboutBackdrop().getPixelAt (spot.x, spot.y).interpolatedWith (juce::Colour (0xff232323), 0.2f);
    const auto pixel = shown.getPixelAt (spot.x, spot.y);
    EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 2);
    EXPECT_NE (pixel, closed.getPixelAt (spot.x, spot.y));
}

// The 10 x 10 snapshot is painted into a 40 x 20 target and read at (30, 15), a point it covers
// only if it is stretched to the full area. White tinted gives 211 and the black used without a
// snapshot gives 7. Alpha has to reach 255 from a target that starts out transparent.
TEST (AboutBackdrop, BlackSnapshotAndTint)
{
    juce::Image snapshot (juce::Image::ARGB, 10, 10, true);
    snapshot.clear (snapshot.getBounds(), juce::Colours::white);
    for (const auto withSnapshot : { true, false })
    {
        juce::Image target (juce::Image::ARGB, 40, 20, true);
        {
            // The inner scope ends the `Graphics` object before the pixels are read, so pending
            // drawing is finished by then.
            juce::Graphics g (target);
            VersionWindowGui::paintBackdrop (g, target.getBounds(), withSnapshot ? snapshot : juce::Image());
        }
        const auto pixel = target.getPixelAt (30, 15);
        const auto expected = withSnapshot
                                  ? juce::Colours::white.interpolatedWith (juce::Colour (0xff232323), 0.2f)
                                  : juce::Colours::black.interpolatedWith (juce::Colour (0xff232323), 0.2f);
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 2) << withSnapshot;
        EXPECT_EQ (pixel.getAlpha(), 255);
    }
}

// A fixed seed gives the same noise on each run. The order in which the three colour arguments are
// drawn is left to the compiler, so exact pixels can differ between builds. Tests should compare
// results made from the same image and not rely on stored values.
juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Image image (format, w, h, true);
    juce::Random random (seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto alpha = (juce::uint8)random.nextInt (256);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8)random.nextInt (256),
                                            (juce::uint8)random.nextInt (256),
                                            (juce::uint8)random.nextInt (256), alpha));
        }
    return image;
}

// The 7 x 7 Gaussian of radius 3 applied by its definition, with JUCE's kernel weights: every byte of a
// pixel is the weighted sum over the neighbours inside the image (outside counts as transparent black).
// JUCE's own applyToImage forms pointers left of the image on its first columns, which is undefined
// behaviour, so it cannot serve as the reference.
juce::Image convolveByDefinition (const juce::Image& source, const juce::ImageConvolutionKernel& kernel)
{
    // The result is a deep copy, so reading neighbours from `source` never picks up values already
    // written.
    auto result = source.createCopy();
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    const auto size = kernel.getKernelSize(), half = size / 2;
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            for (int c = 0; c < in.pixelStride; ++c)
            {
                float sum = 0.0f;
                for (int ky = 0; ky < size; ++ky)
                    for (int kx = 0; kx < size; ++kx)
                    {
                        // With a size of 7, `half` is 3, so the offsets run from -3 to 3. Weights
                        // that fall outside are dropped without rescaling the rest, which is why
                        // the blur fades towards the borders.
                        const auto sx = x + kx - half, sy = y + ky - half;
                        if (sx >= 0 && sy >= 0 && sx < source.getWidth() && sy < source.getHeight())
                            sum += kernel.getKernelValue (kx, ky) * (float) in.getPixelPointer (sx, sy)[c];
                    }
                out.getPixelPointer (x, y)[c] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (sum));
            }
    return result;
}

TEST (AboutBlur, MatchesTheGaussianKernel)
{
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    for (const auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
        for (const auto& [w, h] : { std::pair{ 41, 29 }, std::pair{ 5, 3 }, std::pair{ 1, 9 } })
        {
            const auto source = noiseImage (format, w, h, w * 7 + h);
            const auto expected = convolveByDefinition (source, kernel);
            auto blurred = source.createCopy();
            VersionWindowGui::blurInPlace (blurred);

            const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (blurred, juce::Image::BitmapData::readOnly);
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w * a.pixelStride; ++x)
                    worst = std::max (worst,
                                      std::abs ((int)a.getLinePointer (y)[x] - (int)b.getLinePointer (y)[x]));
            // A difference of one step is allowed for rounding, so the blur need not sum in the
            // same order as the reference.
            EXPECT_LE (worst, 1) << (int)format << " " << w << "x" << h;
        }

    // The image's pixels are not shared with the caller's other copies.
    auto original = noiseImage (juce::Image::ARGB, 16, 16, 3);
    const auto before = original.getPixelAt (8, 8);
    // This assignment shares the pixels, so `blurInPlace` has to give `alias` its own before
    // writing. Otherwise `original` would be blurred along with it.
    auto alias = original;
    VersionWindowGui::blurInPlace (alias);
    EXPECT_EQ (original.getPixelAt (8, 8), before);
}

// A window that paints a left and a right half in two colours.
struct TwoHalves : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (getLocalBounds().withTrimmedLeft (getWidth() / 2));
    }
};

TEST (AboutBlur, SnapshotTakesTheLocalBoundsOfAnOffsetWindow)
{
    juce::Component host;
    host.setBounds (0, 0, 800, 600);
    TwoHalves window;
    host.addAndMakeVisible (window);
    // The non-zero position matters: a snapshot taken with the window's bounds in its parent would
    // read from (300, 200), outside the window's own 200 x 100 area.
    window.setBounds (300, 200, 200, 100);

    const auto image = VersionWindowGui::takeBlurredSnapshot (window);
    ASSERT_EQ (image.getWidth(), 200);
    ASSERT_EQ (image.getHeight(), 100);
    // Both points are 50 pixels from the seam and from the nearest border, far beyond the blur's
    // reach of 3, so the colours must still be almost pure.
    const auto left = image.getPixelAt (50, 50), right = image.getPixelAt (150, 50);
    EXPECT_GT (left.getRed(), 240);
    EXPECT_LT (left.getBlue(), 10);
    EXPECT_GT (right.getBlue(), 240);
    EXPECT_LT (right.getRed(), 10);
    // Blurred across the seam.
    const auto seam = image.getPixelAt (100, 50);
    EXPECT_GT (seam.getRed(), 60);
    EXPECT_GT (seam.getBlue(), 60);
}

// The about page over the editor at 1x and 2x, compact and wide.
TEST_F (AboutInEditor, SnapshotsCompactAndWide)
{
    for (const auto& [wide, scale, name] :
         { std::tuple{ false, 1.0f, "compact" }, std::tuple{ true, 1.0f, "wide" },
           std::tuple{ false, 2.0f, "compact_2x" }, std::tuple{ true, 2.0f, "wide_2x" } })
    {
        auto& e = open (wide, scale);
        e.openAboutPage();
        e.runTimer (0);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        // The widths confirm that the stored panel and height took effect: 372 or 1092 at 1x, 744
        // or 2184 at 2x.
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((wide ? 1092.0f : 372.0f) * scale)) << name;
        EXPECT_GT (lightPixels (image, e.getAboutPage().getBounds()), 100) << name;
        testsupport::writeSnapshot (image, juce::String ("about_page_") + name + ".png");
    }
}
} // namespace
