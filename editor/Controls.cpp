/*
 * Decides which parts of a knob or switch react to the mouse, and couples pairs of sliders. The
 * hit tests scale stored fractions by the current size, so the areas follow a resize. In the
 * linker, a press records start values and the driving side, a slider change turns the distance
 * from the start into a partner move, and the release ends the partner's gesture. The linker keeps
 * references to both sliders, so they must outlive it.
 */
#include "Controls.h"

//======================================================================================================
MSlider::MSlider (const juce::String& knobName)
{
    setName (knobName);
}

MSlider::~MSlider() = default;

// Also refreshes the labelPx fields, so it is more than a query. The right and bottom edges are
// outside: at 100 by 100 with the default fractions the strip covers x from 10 up to but not 90,
// and y from 80 up to but not 100.
bool MSlider::inLabelStrip (float x, float y)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    labelPxX = w * labelX;
    labelPxY = h * labelY;
    labelPxW = w * labelW;
    labelPxH = h * labelH;
    return x >= labelPxX && y >= labelPxY && x < labelPxX + labelPxW && y < labelPxY + labelPxH;
}

juce::Path MSlider::arcPath() const
{
    static const float arcs[3][8]{
        { 0.8f, 0.05f, 0.3f, 0.2f, 0.3f, 0.6f, 0.7f, 0.85f },
        { 0.2f, 0.05f, 0.7f, 0.2f, 0.7f, 0.6f, 0.3f, 0.85f },
        { 0.1f, 0.15f, 0.3f, 0.55f, 0.7f, 0.55f, 0.93f, 0.2f },
    };
    // An arcVariant outside 0 to 2 takes the nearest row, so the table is not read out of bounds.
    const auto& a = arcs[juce::jlimit (0, 2, arcVariant)];
    const auto w = (float)getWidth(), h = (float)getHeight();
    juce::Path path;
    path.startNewSubPath (w * a[0], h * a[1]);
    path.cubicTo (w * a[2], h * a[3], w * a[4], h * a[5], w * a[6], h * a[7]);
    return path;
}

bool MSlider::hitTest (int xi, int yi)
{
    const auto x = (float)xi, y = (float)yi;
    const auto w = (float)getWidth(), h = (float)getHeight();

    switch (hitMode)
    {
        case rectangle:
            return x >= w * rectX && y >= h * rectY && x < w * rectX + w * rectW && y < h * rectY + h * rectH;

        case circleOrLabel:
        {
            const auto cx = 0.5f * w * circleCentreX;
            const auto cy = 0.5f * h * circleCentreY;
            const auto r = (float)juce::jmin (getWidth() / 2, getHeight() / 2) * circleRadius;
            const auto dx = (double)(x - cx), dy = (double)(y - cy);
            // Evaluated before the circle test, as a short-circuit would leave the labelPx fields
            // stale after a hit on the circle.
            const auto inStrip = inLabelStrip (x, y);
            return dx * dx + dy * dy <= (double)r * (double)r || inStrip;
        }

        case curveOrLabel:
        {
            const auto inStrip = inLabelStrip (x, y);
            juce::Path stroked;
            // The band is 10 pixels to either side of the arc, whatever the knob's size.
            juce::PathStrokeType (20.0f).createStrokedPath (stroked, arcPath());
            return stroked.contains (x, y, 1.0f) || inStrip;
        }

        default:
            return true;
    }
}

void MSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
}

double MSlider::snapValue (double attemptedValue, DragMode)
{
    // Installs the forced interval in the range once; after that getInterval matches and the call
    // is skipped. The attempted value goes back unrounded, leaving the snapping to the range.
    if (snapIntervalOverride != -1.0 && snapIntervalOverride != getInterval())
        setRange (getMinimum(), getMaximum(), snapIntervalOverride);
    return attemptedValue;
}

//======================================================================================================
MToggleButton::MToggleButton() = default;
MToggleButton::~MToggleButton() = default;

bool MToggleButton::hitTest (int xi, int yi)
{
    const auto x = (float)xi, y = (float)yi;
    const auto w = (float)getWidth(), h = (float)getHeight();
    return x >= w * hitX && y >= h * hitY && x < w * hitX + w * hitW && y < h * hitY + h * hitH;
}

void MToggleButton::paint (juce::Graphics& g)
{
    juce::ToggleButton::paint (g);
}

//======================================================================================================
SliderLinker::SliderLinker (juce::Slider& a, juce::Slider& b)
    : first (a)
    , second (b)
{
    first.addListener (this);
    second.addListener (this);
    first.addMouseListener (this, true);
    second.addMouseListener (this, true);
}

SliderLinker::~SliderLinker()
{
    // Ends an open gesture while its parameter is still known, so a linker destroyed in mid-drag
    // leaves no gesture without an end.
    closePartnerGesture();
    first.removeListener (this);
    second.removeListener (this);
    first.removeMouseListener (this);
    second.removeMouseListener (this);
}

void SliderLinker::setParameters (juce::RangedAudioParameter* a, juce::RangedAudioParameter* b)
{
    closePartnerGesture();
    parameters[0] = a;
    parameters[1] = b;
}

bool SliderLinker::oppositeHeld (juce::ModifierKeys mods) noexcept
{
    return mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown();
}

bool SliderLinker::sameHeld (juce::ModifierKeys mods) noexcept
{
    return mods.isShiftDown() && mods.isAltDown() && !mods.isCtrlDown();
}

void SliderLinker::takeStartValues()
{
    startFirst = first.getValue();
    startSecond = second.getValue();
}

void SliderLinker::setActiveSideFrom (const juce::Component* component)
{
    // The linker also hears the sliders' child components; an event from one of those matches
    // neither address and keeps the previous side.
    if (component == &first)
        activeSide = 0;
    else if (component == &second)
        activeSide = 1;
}

void SliderLinker::mouseDown (const juce::MouseEvent& e)
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (oppositeHeld (mods) || sameHeld (mods))
    {
        takeStartValues();
        setActiveSideFrom (e.eventComponent);
    }
    // The press starts the gesture with the keys held now, so its first move is already linked
    // (otherwise that move would only take new start values and the partner would lag by it).
    lastOpposite = oppositeHeld (mods);
    lastSame = sameHeld (mods);
}

void SliderLinker::mouseUp (const juce::MouseEvent&)
{
    closePartnerGesture();
}

void SliderLinker::openPartnerGesture (int partnerSide)
{
    auto* parameter = parameters[partnerSide];
    // A null parameter still lets the partner move, just without a gesture. The second test makes
    // begin run once however many moves the drag has.
    if (parameter == nullptr || parameter == gestureParameter)
        return;
    closePartnerGesture();
    parameter->beginChangeGesture();
    gestureParameter = parameter;
}

void SliderLinker::closePartnerGesture()
{
    if (auto* parameter = std::exchange (gestureParameter, nullptr))
        parameter->endChangeGesture();
}

// Moving the partner synchronously re-enters this method with the partner as the moved slider.
// That side is not the active one, so neither branch at the end runs and the echo stops there.
void SliderLinker::sliderValueChanged (juce::Slider* moved)
{
    if (moved != &first && moved != &second)
        return;

    const auto mods = juce::ModifierKeys::currentModifiers;
    const auto opposite = oppositeHeld (mods);
    const auto same = sameHeld (mods);

    if (opposite != lastOpposite || same != lastSame)
    {
        // Keys changed in mid-drag: measuring restarts from the present values, so this move has a
        // delta of 0 and the partner doesn't jump.
        takeStartValues();
        setActiveSideFrom (moved);
    }
    lastOpposite = opposite;
    lastSame = same;

    if (!opposite && !same && !alwaysLinked)
        return;

    const auto movedIsFirst = moved == &first;
    // Measured from the start, not the previous move, so rounding or clamping of the partner
    // doesn't build up. With starts 2 and 1, moving the first to 5 gives 3: the second goes to -2
    // mirrored, or to 4 otherwise.
    const auto delta = moved->getValue() - (movedIsFirst ? startFirst : startSecond);
    // invert counts only for alwaysLinked without keys; the keys override it.
    const auto mirrored = opposite || (!opposite && !same && invert);

    if (movedIsFirst && activeSide == 0)
    {
        openPartnerGesture (1);
        second.setValue (mirrored ? startSecond - delta : startSecond + delta, notification);
    }
    else if (!movedIsFirst && secondDrives && activeSide == 1)
    {
        openPartnerGesture (0);
        first.setValue (mirrored ? startFirst - delta : startFirst + delta, notification);
    }
}
