/*
 * Chooses one text for the strip, fades between texts and draws the result in a rounded box.
 * Setters only store what they are given; updateStrip then picks the target text, and fadeTick
 * lowers alpha, swaps shownText for the target at zero and raises alpha again. Painting asks
 * chooseDrawnText, which checks the sources afresh but draws shownText while the strip counts as
 * visible. The ticks come either from the strip's own timers or from its owner, and both use the
 * same state.
 */
#include "editor/MessageStrip.h"

#include "editor/FontLookAndFeel.h"
#include "editor/HelpRegistry.h"
#include "presets/GlobalSettings.h"

namespace
{
constexpr int updateTimerId = 6;
constexpr int toastTimerId = 0;
constexpr int fadeTimerId = 13;
} // namespace

MessageStrip::MessageStrip()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

MessageStrip::~MessageStrip()
{
    stopDriving();
}

// Horizontal measures scale with w / d and vertical ones with h / 689. A width of 372 is assumed
// when d is not above 0, which also avoids dividing by zero.
juce::Rectangle<float> MessageStrip::stripRectangle (float w, float h, float d) noexcept
{
    if (d <= 0.0f)
        d = 372.0f;
    return { w * 32.5f / d, h * 648.0f / designHeight, w * 335.0f / d, h * 38.0f / designHeight };
}

// Unlike the strip, this box scales with the height alone, horizontally too. At height 689 it
// starts at x 35.75 and is 318.25 wide.
juce::Rectangle<float> MessageStrip::textBox (float h) noexcept
{
    const auto b = h / designHeight;
    return { b * 32.5f * 1.1f, b * 648.0f, b * 335.0f * 0.95f, b * 38.0f };
}

void MessageStrip::layoutInWindow (int w, int h, float d)
{
    windowHeight = (float)h;
    const auto strip = stripRectangle ((float)w, (float)h, d);
    const auto bounds = strip.getSmallestIntegerContainer();
    // Component bounds are whole pixels, so the fraction is kept in the local areas: a strip at x
    // 32.5 gets bounds at 32 and a stripArea starting at 0.5.
    const auto origin = bounds.getPosition().toFloat();
    stripArea = strip - origin;
    textArea = textBox ((float)h) - origin;
    setBounds (bounds);
    repaint();
}

void MessageStrip::setFontHeight (float designUnits)
{
    fontHeight = designUnits;
    repaint();
}

bool MessageStrip::fitsText (const juce::String& text, float h) const
{
    const auto b = h / designHeight;
    const auto width = b * stripTextBoxWidth;
    const auto layout = layoutTextBlock (text, makeInterFont (fontHeight * b), width, juce::Colours::white,
                                         juce::Justification::centred);
    // The 0.01 pixel allowance keeps float rounding from rejecting a text that fits exactly.
    return layout.getHeight() <= b * stripTextBoxHeight + 0.01f && layout.getWidth() <= width + 0.01f;
}

void MessageStrip::setHoverText (const juce::String& text, bool sameControl)
{
    hoverText = text;
    hoverTextRefreshed = sameControl;
}

void MessageStrip::showToast (const juce::String& text, int durationMs)
{
    toastText = text;
    // A negative duration becomes 0, as the unsigned cast would otherwise turn it into a huge one.
    toastDeadlineMs = now() + (uint32_t)juce::jmax (0, durationMs);
    toastHasDeadline = true;
    toastActive = true;
    repaint();
}

bool MessageStrip::toastIsShowing() const noexcept
{
    // A signed difference keeps working when the millisecond counter wraps.
    return toastHasDeadline && (int32_t)(toastDeadlineMs - now()) > 0;
}

// Later blocks override earlier ones, which gives the toast priority over the notice and the
// notice over the hover text. Both also force the strip to show with tooltips off, and they always
// ask for a fade.
void MessageStrip::updateStrip()
{
    auto text = hoverText;
    auto instant = hoverTextRefreshed;
    auto show = tooltipsOn ? tooltipsOn() : GlobalUiSettings::tooltipsOn.load() != 0;

    if (huntingActive && huntingActive())
    {
        text = huntingNoticeText;
        instant = false;
        show = true;
    }
    if (toastIsShowing())
    {
        text = toastText;
        instant = false;
        show = true;
    }

    // This is still the visibility from the previous tick. A strip that has just appeared
    // therefore takes the other branch and starts with its text at full level, without a fade.
    if (stripVisible)
    {
        if (text != targetText)
        {
            targetText = text;
            // During a fade-out only the target is replaced; fadeTick picks up the latest one at
            // the bottom, so quick changes do not restart the fade.
            if (fadingOut)
            {
                if (text == shownText)
                    fadingOut = false; // the text came back: it fades in again
            }
            else if (instant)
            {
                shownText = text;
                repaint();
            }
            else
            {
                fadingOut = true;
                startFade();
            }
        }
    }
    else
    {
        if (text != shownText)
            repaint();
        shownText = targetText = text;
        alpha = 1.0f;
        fadingOut = false;
        fadeRunning = false;
        stopTimer (fadeTimerId);
    }
    stripVisible = show;
}

void MessageStrip::startFade()
{
    // The flag is set even when the strip is not driving, since an outside caller uses it to know
    // when fadeTick is due.
    fadeRunning = true;
    if (driving)
        startTimer (fadeTimerId, fadeIntervalMs);
}

// One timer serves both halves: about 10 ticks (100 ms) out, then about 18 ticks (180 ms) in. It
// stops only at full alpha.
void MessageStrip::fadeTick()
{
    if (fadingOut)
    {
        alpha -= fadeOutStep;
        if (alpha <= 0.0f)
        {
            alpha = 0.0f;
            shownText = targetText;
            fadingOut = false;
        }
    }
    else
    {
        alpha += fadeInStep;
        if (alpha >= 1.0f)
        {
            alpha = 1.0f;
            fadeRunning = false;
            stopTimer (fadeTimerId);
        }
    }
    repaint();
}

void MessageStrip::toastEndTick()
{
    if (toastActive && !toastIsShowing())
    {
        toastActive = false;
        repaint();
    }
}

void MessageStrip::startDriving()
{
    driving = true;
    startTimer (updateTimerId, updateIntervalMs);
    startTimer (toastTimerId, toastCheckIntervalMs);
    // Resumes a fade that stopDriving interrupted or that began before driving.
    if (fadeRunning)
        startTimer (fadeTimerId, fadeIntervalMs);
}

void MessageStrip::stopDriving()
{
    driving = false;
    stopTimer (updateTimerId);
    stopTimer (toastTimerId);
    stopTimer (fadeTimerId);
}

void MessageStrip::timerCallback (int timerId)
{
    if (timerId == updateTimerId)
        updateStrip();
    else if (timerId == toastTimerId)
        toastEndTick();
    else if (timerId == fadeTimerId)
        fadeTick();
}

float MessageStrip::getTextLevel() const noexcept
{
    // The curve is flat at both ends: alpha 0.25 gives about 0.16, 0.5 gives 0.5.
    return (3.0f - 2.0f * alpha) * alpha * alpha;
}

bool MessageStrip::chooseDrawnText (juce::String& text, float& level) const
{
    if (aboutPageRequested && aboutPageRequested())
        return false;

    if (toastIsShowing())
        text = toastText;
    else if (huntingActive && huntingActive())
        text = huntingNoticeText;
    else if (!(tooltipsOn ? tooltipsOn() : GlobalUiSettings::tooltipsOn.load() != 0))
        return false;
    else
        text = hoverText;

    level = 1.0f;
    // The choice above still decides whether anything is drawn, but a visible strip shows the text
    // the fade has reached, so a new toast appears only after the old text has faded out.
    if (stripVisible)
    {
        text = shownText;
        level = getTextLevel();
    }
    return true;
}

void MessageStrip::paint (juce::Graphics& g)
{
    juce::String text;
    float level = 1.0f;
    if (!chooseDrawnText (text, level))
        return;

    const auto box = juce::Rectangle<float> (stripArea.getX() + 2.0f, stripArea.getY() + 2.0f,
                                             juce::jmax (0.0f, stripArea.getWidth() - 4.0f),
                                             juce::jmax (0.0f, stripArea.getHeight() - 4.0f));
    const auto corner = windowHeight * 0.003f;
    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (box, corner);
    g.setColour (juce::Colour (0xff555555).withAlpha (0.7f));
    g.drawRoundedRectangle (box, corner, 1.0f);

    const auto textAlpha = level <= 0.0f ? 0 : (level >= 1.0f ? 255 : juce::roundToInt (level * 255.0f));
    // The box is already drawn here, so an empty or fully faded text leaves it standing.
    if (text.isEmpty() || textAlpha == 0)
        return;
    const auto b = windowHeight / designHeight;
    drawTextEllipsised (g, text, makeInterFont (fontHeight * b), textArea,
                        juce::Colours::white.withAlpha ((juce::uint8)textAlpha),
                        juce::Justification::centred);
}
