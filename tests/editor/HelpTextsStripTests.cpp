/*
 * Tests the message strip by hand-driven state changes, by geometry and painted pixels, and
 * through its own timers. The fixture swaps the strip's clock and flag callbacks for plain
 * members, so its time moves only when a test changes nowMs. Text travels in stages: setHoverText
 * or showToast supplies it, updateStrip picks the target and may start a fade, and fadeTick moves
 * the alpha and swaps the shown text. The painting tests render the strip over a grey window and
 * look at pixel colours. The last test pumps the message loop in place of the manual calls.
 */
#include "editor/HelpRegistry.h"
#include "editor/MessageStrip.h"
#include "processor/PluginProcessor.h"
#include "support/Snapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
struct StripFixture : ::testing::Test
{
    juce::Component window;
    MessageStrip strip;
    uint32_t nowMs = 1000;
    bool tooltips = true, hunting = false, about = false;

    StripFixture()
    {
        // The callbacks read the fixture's members on each call, so a test changes the strip's
        // inputs just by assigning to nowMs, tooltips, hunting or about.
        strip.clock = [this] { return nowMs; };
        strip.tooltipsOn = [this] { return tooltips; };
        strip.huntingActive = [this] { return hunting; };
        strip.aboutPageRequested = [this] { return about; };
        window.setBounds (0, 0, 372, 689);
        window.addAndMakeVisible (strip);
        strip.layoutInWindow (372, 689, 372.0f);
    }

    // The strip showing `text` steadily, as after a finished fade.
    void settle (const juce::String& text)
    {
        // Passing false marks the text as coming from another control, which makes a change fade
        // instead of swapping at once.
        strip.setHoverText (text, false);
        strip.updateStrip();
        strip.updateStrip();
        runFade();
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        ASSERT_EQ (strip.getShownText(), text);
        ASSERT_EQ (strip.getAlpha(), 1.0f);
    }

    // Drives the fade to its end; returns the alphas after each tick, with the text shown then.
    std::vector<std::pair<float, juce::String>> runFade()
    {
        std::vector<std::pair<float, juce::String>> steps;
        // A full fade takes about 28 ticks, so the cap of 100 only ends the loop if a fade never
        // finishes. nowMs stays put here, so no toast can expire during a fade.
        for (int i = 0; i < 100 && strip.isFadeRunning(); ++i)
        {
            strip.fadeTick();
            steps.emplace_back (strip.getAlpha(), strip.getShownText());
        }
        EXPECT_FALSE (strip.isFadeRunning());
        return steps;
    }

    // Moves the clock first and then updates once, so the update sees the new time. It does not
    // advance a fade; that takes runFade or fadeTick.
    void tick (int ms)
    {
        nowMs += (uint32_t)ms;
        strip.updateStrip();
    }
};

TEST_F (StripFixture, ChangeFadesOutThenIn)
{
    settle ("First");
    strip.setHoverText ("Second", false);
    strip.updateStrip();
    EXPECT_TRUE (strip.isFadingOut());
    EXPECT_EQ (strip.getTargetText(), "Second");
    EXPECT_EQ (strip.getShownText(), "First");

    const auto steps = runFade();
    // Counts the ticks that still show the old text. The tick that reaches zero already shows the
    // new one, so the whole fade-out is outTicks + 1 long: ten ticks give outTicks = 9, with the
    // zero at steps[9].
    size_t outTicks = 0;
    while (outTicks < steps.size() && steps[outTicks].second == "First")
        ++outTicks;
    // 0.1 per 10 ms out (about 100 ms), 1/18 per 10 ms in (about 180 ms).
    EXPECT_GE (outTicks + 1, 10u);
    EXPECT_LE (outTicks + 1, 11u);
    // Guards the index on the next line: if the text never changed, outTicks would equal
    // steps.size().
    ASSERT_LT (outTicks, steps.size());
    EXPECT_EQ (steps[outTicks].first, 0.0f);
    for (size_t i = 1; i <= outTicks; ++i)
        EXPECT_NEAR (steps[i - 1].first - steps[i].first, 0.1f, 1.0e-5f) << i;
    // Leaves out the outgoing ticks and the one at zero: 28 steps with outTicks = 9 give 18
    // incoming ticks.
    const auto inTicks = steps.size() - outTicks - 1;
    EXPECT_GE (inTicks, 18u);
    EXPECT_LE (inTicks, 19u);
    // The last step is left out because it may be cut short on reaching 1; its exact end value is
    // checked after the loop.
    for (size_t i = outTicks + 1; i + 1 < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].second, "Second");
        EXPECT_NEAR (steps[i].first - steps[i - 1].first, 1.0f / 18.0f, 1.0e-5f) << i;
    }
    EXPECT_EQ (steps.back().first, 1.0f);
}

TEST_F (StripFixture, TextLevelIsASmoothstep)
{
    settle ("Text");
    strip.setHoverText ("Other", false);
    strip.updateStrip();
    // Each tick takes 0.1 off the alpha a, and the level is 3a² - 2a³. Two ticks leave a = 0.8, so
    // 1.92 - 1.024 = 0.896; nine leave 0.1, so 0.03 - 0.002 = 0.028.
    const std::pair<int, float> expected[] = { { 5, 0.5f }, { 2, 0.896f }, { 9, 0.028f } };
    for (const auto& [ticks, level] : expected)
    {
        // Each round has to start from alpha 1, so this brings the strip back from the fade the
        // previous round left half done.
        settle ("Text");
        strip.setHoverText ("Other" + juce::String (ticks), false);
        strip.updateStrip();
        for (int i = 0; i < ticks; ++i)
            strip.fadeTick();
        EXPECT_NEAR (strip.getTextLevel(), level, 1.0e-3f) << ticks;
    }
}

TEST_F (StripFixture, SameControlChangesWithoutFadeAndReturningTextStopsTheFadeOut)
{
    settle ("Gain 1");
    // With true, the new text counts as coming from the same control, so a single update replaces
    // it with no fade.
    strip.setHoverText ("Gain 2", true);
    strip.updateStrip();
    EXPECT_EQ (strip.getShownText(), "Gain 2");
    EXPECT_FALSE (strip.isFadingOut());
    EXPECT_FALSE (strip.isFadeRunning());

    strip.setHoverText ("Elsewhere", false);
    strip.updateStrip();
    strip.fadeTick();
    strip.fadeTick();
    // Two ticks have brought the alpha to about 0.8 with the old text still up. Asking for that
    // text again turns the fade around, so the text never leaves the strip.
    strip.setHoverText ("Gain 2", false);
    strip.updateStrip();
    EXPECT_FALSE (strip.isFadingOut());
    EXPECT_EQ (strip.getShownText(), "Gain 2");
    const auto steps = runFade();
    // The fade must still have had some way to go; otherwise the loop below would check nothing.
    EXPECT_FALSE (steps.empty());
    EXPECT_EQ (strip.getAlpha(), 1.0f);
    for (const auto& step : steps)
        EXPECT_EQ (step.second, "Gain 2");
}

TEST_F (StripFixture, ToastBeatsHelpAndTheHelpReturns)
{
    settle ("Help");
    strip.showToast ("Saved.", 4000);
    // The toast counts as showing as soon as it is set, before an update has made it the target.
    EXPECT_TRUE (strip.toastIsShowing());
    tick (30);
    EXPECT_TRUE (strip.isFadingOut());
    runFade();
    EXPECT_EQ (strip.getShownText(), "Saved.");

    // A second toast replaces the first at once and restarts the lifetime.
    tick (2000);
    // The clock stands at 3030, so this toast ends at 7030, while the first would have ended at
    // 5000. The checks below fall at 6960, past the first end but before the second, and at 7060.
    strip.showToast ("Second.", 4000);
    tick (30);
    runFade();
    EXPECT_EQ (strip.getShownText(), "Second.");
    tick (3900);
    EXPECT_TRUE (strip.toastIsShowing());
    EXPECT_EQ (strip.getTargetText(), "Second.");
    tick (100);
    EXPECT_FALSE (strip.toastIsShowing());
    EXPECT_EQ (strip.getTargetText(), "Help");
    runFade();
    EXPECT_EQ (strip.getShownText(), "Help");
}

TEST_F (StripFixture, ToastLifetimeSurvivesTheCounterWrapping)
{
    struct Case
    {
        uint32_t start;
        int duration;
    };
    // The first start lies 1001 below the wrap, so offset 1500 reads as 499 on the clock. The
    // second toast ends exactly when the counter reads 0. The third does not wrap at all.
    for (const auto& c :
         { Case{ 0xffffffffu - 1000u, 4000 }, Case{ 0xffffffffu - 7999u, 8000 }, Case{ 5u, 8000 } })
    {
        nowMs = c.start;
        strip.showToast ("Toast", c.duration);
        // The toast covers offsets 0 up to duration - 1, and at duration it is over. No
        // updateStrip is called, so the answer has to follow the clock alone.
        for (const auto offset : { 0u, 1u, 1500u, (uint32_t)c.duration - 1u })
        {
            nowMs = c.start + offset;
            EXPECT_TRUE (strip.toastIsShowing()) << c.start << " + " << offset;
        }
        for (const auto offset : { (uint32_t)c.duration, (uint32_t)c.duration + 1u, 100000u })
        {
            nowMs = c.start + offset;
            EXPECT_FALSE (strip.toastIsShowing()) << c.start << " + " << offset;
        }
    }
}

TEST_F (StripFixture, HuntingBeatsHelpAndAToastBeatsHunting)
{
    settle ("Help");
    hunting = true;
    // The strip learns of the changed flag only when it updates, hence a tick before the fade.
    tick (30);
    runFade();
    EXPECT_EQ (strip.getShownText(), huntingNoticeText);
    strip.showToast ("Toast.", 4000);
    tick (30);
    runFade();
    EXPECT_EQ (strip.getShownText(), "Toast.");
    // The toast has already used 30 ms, so this passes its end. Hunting is still on and takes the
    // strip back ahead of the help text.
    tick (4000);
    runFade();
    EXPECT_EQ (strip.getShownText(), huntingNoticeText);
    hunting = false;
    tick (30);
    runFade();
    EXPECT_EQ (strip.getShownText(), "Help");
}

TEST_F (StripFixture, TooltipsOffShowsOnlyToasts)
{
    tooltips = false;
    strip.setHoverText ("Help", false);
    tick (30);
    juce::String text;
    float level = 0.0f;
    EXPECT_FALSE (strip.chooseDrawnText (text, level));
    EXPECT_FALSE (strip.isStripVisible());

    strip.showToast ("Toast.", 4000);
    tick (30);
    ASSERT_TRUE (strip.chooseDrawnText (text, level));
    EXPECT_EQ (text, "Toast.");
    // With tooltips off, the toast is at full level after one update, without any fade ticks.
    EXPECT_EQ (level, 1.0f);
    tick (4000);
    EXPECT_FALSE (strip.chooseDrawnText (text, level));

    // The about page hides the strip whatever it holds.
    tooltips = true;
    strip.showToast ("Toast.", 4000);
    about = true;
    // No update runs after the flag is set, so the about page must be looked up when the drawn
    // text is chosen.
    EXPECT_FALSE (strip.chooseDrawnText (text, level));
}

TEST (MessageStripGeometry, RectanglesFollowTheWindow)
{
    struct Case
    {
        float w, h, d;
        juce::Rectangle<float> strip, box;
    };
    // Sizes scale with the window: 1033.5 / 689 = 1.5 turns x 32.5 into 48.75 and width 335 into
    // 502.5. In the third row the window is wider but the height is the same, and both rectangles
    // stay as in the first row.
    const Case cases[] = {
        { 372.0f, 689.0f, 372.0f, { 32.5f, 648.0f, 335.0f, 38.0f }, { 35.75f, 648.0f, 318.25f, 38.0f } },
        { 558.0f, 1033.5f, 372.0f, { 48.75f, 972.0f, 502.5f, 57.0f }, { 53.625f, 972.0f, 477.375f, 57.0f } },
        { 1092.0f, 689.0f, 1092.0f, { 32.5f, 648.0f, 335.0f, 38.0f }, { 35.75f, 648.0f, 318.25f, 38.0f } },
    };
    for (const auto& c : cases)
    {
        const auto strip = MessageStrip::stripRectangle (c.w, c.h, c.d);
        const auto box = MessageStrip::textBox (c.h);
        EXPECT_NEAR (strip.getX(), c.strip.getX(), 1.0e-3f);
        EXPECT_NEAR (strip.getY(), c.strip.getY(), 1.0e-3f);
        EXPECT_NEAR (strip.getWidth(), c.strip.getWidth(), 1.0e-3f);
        EXPECT_NEAR (strip.getHeight(), c.strip.getHeight(), 1.0e-3f);
        EXPECT_NEAR (box.getX(), c.box.getX(), 1.0e-3f);
        EXPECT_NEAR (box.getWidth(), c.box.getWidth(), 1.0e-3f);
        EXPECT_NEAR (box.getHeight(), c.box.getHeight(), 1.0e-3f);
    }
}

// A window with a grey background under the strip, rendered as the user sees it.
struct StripWindow : juce::Component
{
    // The mid grey differs from the strip's black fill and is too dark for brightPixels to count,
    // so either can be told apart from text.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff808080)); }
};

// Counts pixels brighter than 0.8, which leaves out the black fill, the grey at about 0.5 and
// strongly faded text. The right and bottom bounds are exclusive.
int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                ++count;
    return count;
}

TEST (MessageStripPainting, BoxTextAndNothingWhenOff)
{
    PluginProcessor processor;
    const auto fontHeight = messageStripFontHeight (processor);

    struct Case
    {
        const char* name;
        float scale;
        bool tooltips, hunting;
        juce::String hover, toast;
        bool drawn;
    };
    // "empty" and "off" differ on purpose: with tooltips on and no text the box is still drawn,
    // while with tooltips off and no toast nothing is drawn, even though hover text is set.
    const Case cases[] = {
        { "hover",
          1.0f,
          true,
          false,
          "Bypassed -- the plugin passes the input through. The host's own bypass "
          "follows this button. Presets carry it",
          {},
          true },
        { "toast", 1.0f, false, false, {}, "A/B - now on A: Default.", true },
        { "hunting", 1.5f, true, true, "Help", {}, true },
        { "hover",
          2.0f,
          true,
          false,
          "MENU - About, the manuals, the Labels and Tooltip switches, Open Preset "
          "Folder, and Set Default Size.",
          {},
          true },
        { "empty", 1.0f, true, false, {}, {}, true },
        { "off", 1.5f, false, false, "Help", {}, false },
    };
    for (const auto& c : cases)
    {
        const auto w = juce::roundToInt (372.0f * c.scale), h = juce::roundToInt (689.0f * c.scale);
        StripWindow window;
        window.setBounds (0, 0, w, h);
        MessageStrip strip;
        window.addAndMakeVisible (strip);
        strip.layoutInWindow (w, h, 372.0f);
        strip.setFontHeight (fontHeight);
        strip.tooltipsOn = [&c] { return c.tooltips; };
        strip.huntingActive = [&c] { return c.hunting; };
        strip.setHoverText (c.hover, false);
        if (c.toast.isNotEmpty())
            strip.showToast (c.toast, 4000);
        // The timers are not started, so the updates are made by hand. The first text appears
        // without a fade, so no fade ticks are needed before the snapshot.
        strip.updateStrip();
        strip.updateStrip();

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        // The scale keeps the two "hover" cases from overwriting each other's image: they become
        // hover_1.0 and hover_2.0.
        const auto name = juce::String (c.name) + "_" + juce::String (c.scale, 1);
        // The name is wrapped in a String so that the characters are compared, not the pointers.
        if (c.drawn && juce::String (c.name) != "empty")
            testsupport::writeSnapshot (image, "message_strip_" + name + "x.png");

        const auto stripBounds = MessageStrip::stripRectangle ((float)w, (float)h, 372.0f);
        // Shrinking by 6 pixels keeps the strip's edge out of the bright pixel count.
        const auto inside = stripBounds.reduced (6.0f).getSmallestIntegerContainer();
        // Five pixels in lies on the fill, and six further left lies outside the strip. At scale 1
        // the strip starts at 32.5, so these are x = 37 and x = 31.
        const auto nearLeftEdge =
            juce::Point<int> ((int)stripBounds.getX() + 5, (int)stripBounds.getCentreY());
        const auto topEdge =
            juce::Point<int> ((int)stripBounds.getCentreX(), (int)(stripBounds.getY() + 2.0f));
        if (!c.drawn)
        {
            EXPECT_EQ (image.getPixelAt (nearLeftEdge.x, nearLeftEdge.y), juce::Colour (0xff808080)) << name;
            EXPECT_EQ (brightPixels (image, inside), 0) << name;
            continue;
        }
        EXPECT_EQ (image.getPixelAt (nearLeftEdge.x, nearLeftEdge.y), juce::Colour (0xff000000)) << name;
        const auto edge = image.getPixelAt (topEdge.x, topEdge.y);
        // The edge must be lighter than the black fill yet darker than the grey window.
        EXPECT_GT (edge.getRed(), 0x10) << name;
        EXPECT_LT (edge.getRed(), 0x80) << name;
        EXPECT_EQ (image.getPixelAt (nearLeftEdge.x - 6, nearLeftEdge.y), juce::Colour (0xff808080)) << name;
        if (juce::String (c.name) == "empty")
            EXPECT_EQ (brightPixels (image, inside), 0) << name;
        else
            EXPECT_GT (brightPixels (image, inside), 40) << name;
    }
}

TEST (MessageStripPainting, TextFadesWithTheLevel)
{
    StripWindow window;
    window.setBounds (0, 0, 372, 689);
    MessageStrip strip;
    window.addAndMakeVisible (strip);
    strip.layoutInWindow (372, 689, 372.0f);
    strip.tooltipsOn = [] { return true; };
    strip.setHoverText ("Old text here", false);
    strip.updateStrip();
    strip.updateStrip();
    strip.setHoverText ("New text here", false);
    strip.updateStrip();

    const auto inside =
        MessageStrip::stripRectangle (372.0f, 689.0f, 372.0f).reduced (6.0f).getSmallestIntegerContainer();
    std::vector<int> bright;
    while (strip.isFadeRunning())
    {
        strip.fadeTick();
        // One snapshot per tick: after the first, alpha 0.9 gives a level of 0.972, still bright
        // enough to count. The tick at zero must leave no bright pixel.
        bright.push_back (
            brightPixels (window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f), inside));
    }
    // This also protects the min_element call below, whose result may not be dereferenced for an
    // empty vector.
    ASSERT_GT (bright.size(), 20u);
    EXPECT_EQ (*std::min_element (bright.begin(), bright.end()), 0);
    EXPECT_GT (bright.front(), 0);
    EXPECT_GT (bright.back(), 0);
}

TEST (MessageStripFitting, FitsTextAtTheWindowHeight)
{
    MessageStrip strip;
    strip.setFontHeight (12.0f);
    // The second height is twice the first, and the verdict must be the same at both, for short
    // and for long text.
    EXPECT_TRUE (strip.fitsText ("Short.", 689.0f));
    EXPECT_TRUE (strip.fitsText ("Short.", 1378.0f));
    const juce::String longText = juce::String::repeatedString ("A long message ", 24);
    EXPECT_FALSE (strip.fitsText (longText, 689.0f));
    EXPECT_FALSE (strip.fitsText (longText, 1378.0f));
}
} // namespace

namespace
{
TEST (MessageStripTimers, OwnTimersRunTheUpdateFadeAndToastEnd)
{
    MessageStrip strip;
    strip.tooltipsOn = [] { return true; };
    strip.setHoverText ("First", false);
    strip.startDriving();
    // Runs the message loop until the condition holds (or two seconds pass); loaded machines delay timers.
    auto runUntil = [] (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200 && !condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // Tests the condition once more, so a change made by the last pass of the loop still
        // counts.
        return condition();
    };

    EXPECT_TRUE (runUntil ([&] { return strip.isStripVisible(); }));
    EXPECT_EQ (strip.getShownText(), "First");

    strip.setHoverText ("Second", false);
    // Waiting for the fade to start comes first; before the update timer has noticed the new text,
    // "not running" would be true at once.
    EXPECT_TRUE (runUntil ([&] { return strip.isFadeRunning(); }));
    EXPECT_TRUE (runUntil ([&] { return !strip.isFadeRunning(); }));
    EXPECT_EQ (strip.getShownText(), "Second");
    EXPECT_EQ (strip.getAlpha(), 1.0f);

    // 150 ms is shorter than a full fade of about 280 ms, so the test waits for the toast as
    // target and does not require it to be fully shown.
    strip.showToast ("Short toast.", 150);
    EXPECT_TRUE (runUntil ([&] { return strip.getTargetText() == "Short toast."; }));
    EXPECT_TRUE (runUntil ([&] { return !strip.toastIsShowing() && !strip.isFadeRunning(); }));
    EXPECT_TRUE (runUntil ([&] { return strip.getShownText() == "Second" && !strip.isFadeRunning(); }));

    strip.stopDriving();
    strip.setHoverText ("Third", false);
    // Gives a timer that was still running time to pick up "Third". setHoverText alone does not
    // change the target, so it must stay at "Second".
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (strip.getTargetText(), "Second");
}
} // namespace
