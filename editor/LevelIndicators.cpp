/*
 * Samples level sources on a timer and draws them as two numbers, and paints a round lamp whose
 * glow follows one level value. The 50 ms read timer drives the meter: it reads both sides, moves
 * their held RMS values, then compares texts, colours and mode with those of the last repaint. A
 * one-second timer per side does no more than let its held value start falling. The lamp has no
 * timer and paints the shownLevel it finds.
 */
#include "LevelIndicators.h"

#include "FontLookAndFeel.h"

IOMeter::IOMeter (Source inputRms, Source inputPeak, Source outputRms, Source outputPeak)
    : sources{ std::move (inputRms), std::move (inputPeak), std::move (outputRms), std::move (outputPeak) }
{
    for (auto& hold : holds)
    {
        hold.reset (44100.0, 0.005); // 220 steps
        hold.setCurrentAndTargetValue (floorDb);
    }
    startTimer (readTimerId, 50);
}

IOMeter::~IOMeter()
{
    for (auto id : { readTimerId, inputHoldTimerId, outputHoldTimerId })
        stopTimer (id);
}

// Side 0 uses sources 0 and 1, side 1 uses 2 and 3. An empty source reads as silence, and while
// inactive none is called.
void IOMeter::readSide (int side)
{
    auto& rms = side == 0 ? rmsIn : rmsOut;
    auto& peak = side == 0 ? peakIn : peakOut;
    const auto& rmsSource = sources[side * 2];
    const auto& peakSource = sources[side * 2 + 1];

    float peakReading = floorDb;
    if (inactive)
    {
        rms = -100.0f;
    }
    else
    {
        rms = (rmsSource ? rmsSource() : -100.0f) + 3.0f;
        peakReading = peakSource ? peakSource() : floorDb;
    }
    peak = juce::jlimit (floorDb, ceilingDb, peakReading);
    rms = juce::jlimit (floorDb, ceilingDb, rms);

    auto& hold = holds[side];
    // An equal level counts as a new maximum and restarts the 1000 ms, so a steady tone never lets
    // its hold fall.
    if (rms >= hold.getCurrentValue())
    {
        hold.setTargetValue (rms);
        hold.skip (300); // jumps there
        holdReleased[side] = false;
        startTimer (side == 0 ? inputHoldTimerId : outputHoldTimerId, 1000);
    }
    else if (holdReleased[side])
    {
        // A changed target restarts the 220-step ramp and 20 steps cover 1/11 of the gap; an
        // unchanged one lets the ramp run on. From 0 dB to a constant -60 dB that is about 5.5 dB
        // per tick, done after 11 ticks or 550 ms.
        hold.setTargetValue (rms);
        hold.skip (20);
    }
}

juce::String IOMeter::formatLevel (float db)
{
    // -0.04 rounds to -0.0, which equals 0.0 and is therefore replaced by a plain zero below.
    const auto rounded = std::round ((double)db * 10.0) / 10.0;
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}

juce::String IOMeter::textFor (int side) const
{
    return formatLevel (mode == 0 ? getPeak (side) : holds[side].getCurrentValue());
}

void IOMeter::timerCallback (int timerID)
{
    if (timerID == inputHoldTimerId || timerID == outputHoldTimerId)
    {
        holdReleased[timerID == inputHoldTimerId ? 0 : 1] = true;
        // Timers repeat by nature, so this one is stopped to fire once per hold.
        stopTimer (timerID);
        return;
    }
    if (timerID != readTimerId)
        return;

    readSide (0);
    readSide (1);

    const juce::String texts[2]{ textFor (0), textFor (1) };
    const bool over[2]{ peakIn >= 0.0f, peakOut >= 0.0f };
    // The colour flags are compared separately because in mode 1 the peak can cross 0 dB while the
    // RMS text stays the same.
    if (texts[0] != shownText[0] || texts[1] != shownText[1] || over[0] != shownOverZero[0] ||
        over[1] != shownOverZero[1] || mode != shownMode)
    {
        for (int side = 0; side < 2; ++side)
        {
            shownText[side] = texts[side];
            shownOverZero[side] = over[side];
        }
        shownMode = mode;
        repaint();
    }
}

void IOMeter::paint (juce::Graphics& g)
{
    if (mode != 0 && mode != 1)
        return;

    const auto height = juce::jlimit (0.1f, 10000.0f, 0.6f * (float)getHeight());
    if (font.getHeight() != height || font.getHorizontalScale() != 0.8f)
        font = makeInterFont (height).withHorizontalScale (0.8f);
    g.setFont (font);

    const auto w = getWidth(), h = getHeight();
    // Each side gets 45% of the width with a 10% gap: at 200 pixels, 0 to 90 and 110 to 200.
    const juce::Rectangle<int> areas[2]{ { 0, 0, (int)(0.45f * (float)w), h },
                                         { (int)(0.55f * (float)w), 0, (int)(0.45f * (float)w), h } };
    for (int side : { 1, 0 })
    {
        const auto colour = getPeak (side) >= 0.0f ? juce::Colour (0xffff0000) : juce::Colour (0xffffffff);
        g.setColour (colour.withMultipliedAlpha (0.75f));
        g.drawFittedText (textFor (side), areas[side], juce::Justification::centred, 1);
    }
}

//======================================================================================================
OpAmpLed::OpAmpLed()
{
    setInterceptsMouseClicks (false, false);
}

OpAmpLed::~OpAmpLed() = default;

void OpAmpLed::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto level = shownLevel;
    const auto d = 0.6f * juce::jmin (w, h);
    const auto r = d / 2.0f;
    const auto x0 = w / 2.0f - r, y0 = h / 2.0f - r;
    const juce::Colour orange (0xffffa726);

    if (level > 0.0f)
    {
        // The alpha is limited before the cast to eight bits; level 1 gives 0.6 * 255 = 153.
        const auto centreAlpha =
            (juce::uint8)juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.6f * level) * 255.0f);
        juce::ColourGradient glow (orange.withAlpha (centreAlpha), w / 2.0f, h / 2.0f,
                                   orange.withAlpha ((juce::uint8)0), w / 2.0f + juce::jmin (w, h) / 2.0f,
                                   h / 2.0f, true);
        g.setGradientFill (glow);
        g.fillEllipse (0.0f, 0.0f, w, h);
    }

    const auto base = juce::Colour (0xff3b3024).interpolatedWith (orange, level);
    juce::ColourGradient body (base.brighter (0.45f * level + 0.05f), w / 2.0f - 0.15f * d,
                               h / 2.0f - 0.2f * d, base.darker (0.3f), x0 + d, y0 + d, true);
    g.setGradientFill (body);
    g.fillEllipse (x0, y0, d, d);

    g.setColour (juce::Colour (0xa6000000));
    g.drawEllipse (x0, y0, d, d, 1.0f);

    const auto highlightAlpha =
        (juce::uint8)juce::roundToInt (juce::jlimit (0.0f, 1.0f, 0.35f * level + 0.08f) * 255.0f);
    g.setColour (juce::Colours::white.withAlpha (highlightAlpha));
    // The highlight measures 0.34 of the body's diameter and sits up and left of its centre.
    const auto size = juce::jmax (0.0f, d - 2.0f * 0.33f * d);
    g.fillEllipse (x0 + (0.33f * d - 0.1f * d), y0 + (0.33f * d - 0.12f * d), size, size);
}
