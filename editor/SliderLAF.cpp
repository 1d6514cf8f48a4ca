/*
 * Draws a rotary knob as one picture out of a strip and runs the fading value label beneath it. A
 * layout change only marks an attach as pending; the next drawRotarySlider binds to the slider it
 * is handed, listens to its mouse and sets up its text box, which leads back into
 * createSliderTextBox and getSliderLayout. Mouse events then start and stop three timers, and
 * timerCallback moves the label's alpha and decides when it can be edited. Slider and label are
 * held through SafePointers, since either may be deleted first.
 */
#include "SliderLAF.h"

#include "FontLookAndFeel.h"
#include "resources/Artwork.h"

namespace LAFs
{
namespace
{
constexpr juce::uint32 labelTextColour = 0xffffffff;
// ARGB: the alpha byte a6 is 166 of 255, so the resting label is black at about 65 %, while
// editing makes it opaque.
constexpr juce::uint32 labelBackground = 0xa6000000;
constexpr juce::uint32 labelEditingBackground = 0xff000000;
constexpr juce::uint32 noOutline = 0x00000000;
} // namespace

SliderLAF::SliderLAF (int styleNumber)
    : style (styleNumber)
    , labelFont (makeInterFont (17.0f))
{
    loadFace();
}

SliderLAF::~SliderLAF()
{
    for (auto id : { fadeInTimerId, fadeOutTimerId, leaveTimerId })
        stopTimer (id);
    // In the page's Knob the slider is destroyed before its look, so both pointers are null by
    // now. The removals matter where a slider or label outlives this object.
    if (auto* l = label.getComponent())
        l->removeListener (this);
    if (auto* s = slider.getComponent())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
        s->removeKeyListener (this);
    }
}

float SliderLAF::centreFactorFor (int styleNumber) noexcept
{
    return artwork::knobFaceCentreFactor (styleNumber);
}

void SliderLAF::loadFace()
{
    // One set of frames at a time: switching the variant replaces it.
    const auto strip = artwork::knobStrip (style);
    // No strip means 0 frames: getFrame then returns a null image and drawRotarySlider draws
    // nothing.
    frameCount = strip.exists() ? strip.frames : 0;
    frameStyle = style;
    frameLit = variant == 1;
}

juce::Image SliderLAF::getFrame (int index) const
{
    if (!juce::isPositiveAndBelow (index, frameCount))
        return {};
    return artwork::knobFrame (frameStyle, frameLit, index);
}

int SliderLAF::frameIndexFor (float position) const noexcept
{
    // With 101 frames, position 0.254 gives 25.4 and so frame 25. With 0 frames the result is 0 or
    // -1, which drawRotarySlider's range test rejects.
    return (int)std::round ((float)(frameCount - 1) * position);
}

void SliderLAF::setFaceLayout (float w, float h, float fw, float fh, float cx, float cy)
{
    width = w;
    height = h;
    // Zero or less means "not given": width 90 with cx 0 puts the centre at 45.
    centreX = cx > 0.0f ? cx : width / 2.0f;
    centreY = cy > 0.0f ? cy : height / 2.0f;
    faceWidth = fw > 0.0f ? fw : width;
    faceHeight = fh > 0.0f ? fh : height;
    // The text box depends on these sizes, but the slider may not be known yet, so the work waits
    // for the next paint.
    attachPending = true;
}

void SliderLAF::setVariant (bool lit)
{
    variant = lit ? 1 : 0;
    loadFace();
    if (auto* s = slider.getComponent())
        s->repaint();
}

void SliderLAF::setShowLabel (bool show)
{
    showLabel = show;
    attachPending = true;
    // Before the first paint there is no slider; attachPending then makes applyTextBox do this
    // later.
    if (auto* s = slider.getComponent())
    {
        if (show)
            s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, (int)width, (int)(height * 0.01f));
        else
            s->setTextBoxStyle (juce::Slider::NoTextBox, false, 1, 1);
    }
}

void SliderLAF::attachTo (juce::Slider& s)
{
    // A look moved to another slider must let go of the first, or that one would keep driving this
    // label.
    if (auto* old = slider.getComponent(); old != nullptr && old != &s)
    {
        old->removeListener (this);
        old->removeMouseListener (this);
        old->removeKeyListener (this);
    }
    slider = &s;
    // Removing before adding keeps a single registration however often a layout change attaches
    // again. The true below passes on events from the slider's children too, so the pointer over
    // the value label counts as hovering.
    s.removeListener (this);
    s.addListener (this);
    s.removeMouseListener (this);
    s.addMouseListener (this, true);
    s.removeKeyListener (this);
    s.addKeyListener (this);
}

void SliderLAF::applyTextBox()
{
    auto* s = slider.getComponent();
    if (s == nullptr)
        return;
    if (showLabel)
    {
        // The size given here is nominal (a height of 90 x 0.01 truncates to 0); getSliderLayout
        // sets the real box.
        s->setTextBoxStyle (juce::Slider::TextBoxBelow, false, (int)width, (int)(height * 0.01f));
        // A fade left running would go on changing the alpha that is set to 0 below.
        for (auto id : { fadeInTimerId, fadeOutTimerId, leaveTimerId })
            stopTimer (id);
        setLabelAlpha (0.0f); // hidden until hovered
    }
    else
    {
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 1, 1);
    }
}

void SliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float,
                                  juce::Slider& s)
{
    // Runs once after each layout or label change, from inside paint, because this call hands over
    // the slider.
    if (attachPending)
    {
        attachTo (s);
        attachPending = false;
        applyTextBox();
    }

    faceArea = {};
    // Until setFaceLayout has run, all four are 0 and the face area stays empty, so nothing is
    // drawn.
    if (centreX > 0.0f || centreY > 0.0f || faceWidth > 0.0f || faceHeight > 0.0f)
    {
        const auto first = getFrame (0);
        const auto w = faceWidth;
        // The height follows the frame's proportions, not faceHeight: a 100 x 120 frame at face
        // width 50 is drawn 60 high. Without a frame it is 0, which leaves the area empty.
        const auto h = first.isValid() ? w * ((float)first.getHeight() / (float)first.getWidth()) : 0.0f;
        const auto faceCentreY = centreY * centreFactorFor (style);
        faceArea = { centreX - w / 2.0f, faceCentreY - h / 2.0f, w, h };
    }

    const auto index = frameIndexFor (position);
    if (!juce::isPositiveAndBelow (index, frameCount) || g.getClipBounds().isEmpty())
        return;
    const auto frame = getFrame (index);
    if (frame.isValid() && !faceArea.isEmpty())
        g.drawImage (frame, faceArea, juce::RectanglePlacement::stretchToFit);
}

juce::Rectangle<int> SliderLAF::parentArea (const juce::Slider& s) const
{
    // The label's size and offset are fractions of this area, so knobs with the same parent get
    // text boxes of equal size.
    if (auto* parent = s.getParentComponent())
        return parent->getLocalBounds();
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return { 0, 0, 372, 689 }; // headless: the page's design size
}

juce::Rectangle<float> SliderLAF::labelTextArea (const juce::Slider& s) const
{
    // The label is centred under the knob and cut by the knob's own bounds; inside it JUCE keeps a
    // border of 5 pixels left and right and 1 above and below.
    const auto area = parentArea (s);
    // Truncated exactly as in getSliderLayout. A 372 x 689 parent gives 74 x 17, which leaves 64 x
    // 15 for text; a knob narrower than 68 cuts the width further.
    const auto tw = (float)(int)((float)area.getWidth() * 0.2f);
    const auto th = (float)(int)((float)area.getHeight() * 0.025f);
    return { juce::jmin (tw - 10.0f, (float)(int)width - 4.0f), th - 2.0f };
}

juce::Font SliderLAF::fittedLabelFont (juce::Slider& s) const
{
    // The design height, lowered where the knob's longest texts would not fit the visible strip.
    auto font = makeInterFont ((float)parentArea (s).getHeight() * 0.022f).withHorizontalScale (0.8f);
    const auto box = labelTextArea (s);
    if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return font;
    // The ends and the middle of the range are measured through the slider's own text conversion,
    // so a unit suffix counts towards the width.
    juce::StringArray texts;
    const auto range = s.getRange();
    for (auto v : { range.getStart(), range.getEnd(), range.getStart() + range.getLength() * 0.5 })
        texts.add (s.getTextFromValue (v));
    // One line in the strip's width; the design height is the most it may take.
    font.setHeight (
        fitFontHeight (box.withHeight (juce::jmin (box.getHeight() + 2.0f, font.getHeight())), texts, font));
    return font;
}

// The slider owns the returned label; this class keeps a SafePointer to it for the fades and
// listens for editorShown.
juce::Label* SliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* l = juce::LookAndFeel_V2::createSliderTextBox (s);
    if (auto* old = label.getComponent(); old != nullptr && old != l)
        old->removeListener (this);
    label = l;
    if (l->getJustificationType() != juce::Justification::centred)
    {
        l->setJustificationType (juce::Justification::centred);
        l->repaint();
    }
    // Kept as a member because editorShown derives the typing font from it.
    labelFont = fittedLabelFont (s);
    l->setFont (labelFont);
    l->setColour (juce::Label::textColourId, juce::Colour (labelTextColour));
    l->setColour (juce::Label::textWhenEditingColourId, juce::Colour (labelTextColour));
    l->setColour (juce::Label::backgroundColourId, juce::Colour (labelBackground));
    l->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (labelEditingBackground));
    l->setColour (juce::Label::outlineColourId, juce::Colour (noOutline));
    l->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (noOutline));
    l->setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (labelTextColour));
    l->addListener (this);
    return l;
}

juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& s)
{
    const auto area = parentArea (s);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { 0, 0, (int)width, (int)height };

    // Share of the parent's height by which the label's middle is raised above the knob's bottom
    // edge.
    const auto k = style == 12 ? 0.02f
                   : (style == 5 || style == 6 || style == 7 || style == 8 || style == 10 || style == 11)
                       ? 0.015f
                       : 0.0125f;
    const auto tw = (int)((float)area.getWidth() * 0.2f);
    const auto th = (int)((float)area.getHeight() * 0.025f);
    // A 90 x 90 knob of style 12 in a 372 x 689 parent: x = 45 - 37 = 8 and y = 76 - 8 = 68, so
    // the 17 high box ends at 85, inside the knob.
    const auto x = (int)(width / 2.0f) - tw / 2;
    const auto y = (int)(height - (float)area.getHeight() * k) - th / 2;
    layout.textBoxBounds = { x, y, tw, th };
    s.repaint();
    return layout;
}

void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&)
{
    // Nothing: the label's editing background shows through. Font and justification were set once
    // when the editor opened (editorShown); setting them here would repaint from inside paint.
}

void SliderLAF::editorShown (juce::Label*, juce::TextEditor& editor)
{
    const auto fontHeight = juce::jlimit (0.1f, 10000.0f, labelFont.getHeight() * 0.95f);
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);
    editor.applyFontToAllText (makeInterFont (fontHeight).withHorizontalScale (0.95f));
}

bool SliderLAF::labelActive() const
{
    // timerCallback relies on this test before it uses both pointers.
    return slider.getComponent() != nullptr && label.getComponent() != nullptr && showLabel;
}

void SliderLAF::setLabelAlpha (float alpha)
{
    if (auto* l = label.getComponent())
        l->setAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

void SliderLAF::mouseEnter (const juce::MouseEvent&)
{
    if (!labelActive())
        return;
    // Moving from the knob onto its label sends an exit and then an enter; stopping the leave
    // timer here keeps the label from fading.
    stopTimer (fadeOutTimerId);
    stopTimer (leaveTimerId);
    startTimer (fadeInTimerId, 25);
}

void SliderLAF::mouseMove (const juce::MouseEvent& e)
{
    // A move also cancels a pending fade-out. With the label already full, the restarted timer
    // stops again after one tick.
    if (!isTimerRunning (fadeInTimerId))
        mouseEnter (e);
}

void SliderLAF::mouseExit (const juce::MouseEvent&)
{
    // No fade starts here: the leave timer first checks for a held drag or an open editor.
    if (labelActive())
        startTimer (leaveTimerId, 50);
}

void SliderLAF::mouseDown (const juce::MouseEvent& e)
{
    // The swap modifier is set at each press, as a right-button drag needs the right button itself
    // as modifier. Other presses, including the right button for styles up to 4, keep the earlier
    // setting.
    auto* s = slider.getComponent();
    if (s == nullptr)
        return;
    // Ctrl (or, away from the frequency knobs, the right button) swaps to a fine velocity drag.
    if (e.mods.isLeftButtonDown())
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::ctrlModifier);
    else if (e.mods.isRightButtonDown() && style > 4)
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::rightButtonModifier);
}

void SliderLAF::timerCallback (int timerID)
{
    if (!labelActive())
    {
        // Label gone or switched off: each timer ends itself at its next tick.
        stopTimer (timerID);
        return;
    }

    auto* l = label.getComponent();
    auto* s = slider.getComponent();
    // Read before this tick's step: from hidden, the first fade-in tick still sees 0 and the
    // second makes the label editable.
    const auto alpha = l->getAlpha();
    // Typing opens on a single click exactly while the label can be seen; leaving the focus commits.
    l->setEditable (alpha >= 0.01f, false, false);

    if (timerID == fadeInTimerId)
    {
        // 0.2 every 25 ms takes a hidden label to full in five ticks, 125 ms.
        setLabelAlpha (alpha + 0.2f);
        if (l->getAlpha() >= 1.0f)
            stopTimer (fadeInTimerId);
    }
    else if (timerID == leaveTimerId)
    {
        for (auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            auto* under = source.getComponentUnderMouse();
            if ((under == s || under == l) && (source.isDragging() || !source.isMouse()))
                return; // held: wait for the release
        }
        // While a value is being typed the timer keeps polling, so the fade begins only after the
        // editor has closed.
        if (!l->isBeingEdited())
        {
            stopTimer (leaveTimerId);
            startTimer (fadeOutTimerId, 50);
        }
    }
    else if (timerID == fadeOutTimerId)
    {
        // 0.1 every 50 ms, about half a second in all.
        setLabelAlpha (alpha - 0.1f);
        if (l->getAlpha() <= 0.0f)
        {
            stopTimer (fadeOutTimerId);
            // True discards the text: an editor opened during the fade closes without changing the
            // value.
            l->hideEditor (true);
        }
    }
}
} // namespace LAFs
