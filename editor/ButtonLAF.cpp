/*
 * Draws a toggle button from picture frames, one for off and one for on, and paints the diagonal
 * grip lines of a resize corner. The button's look finds its component while painting: a layout
 * call raises a flag, and the next toggle drawn is attached as the button to listen to. From then
 * on mouse releases reach this object, and a momentary style uses them to start a timer that
 * switches the toggle off again. The corner's look needs the clear area and window size set
 * beforehand, as it works out from them how far its lines may reach.
 */
#include "ButtonLAF.h"

#include "resources/Artwork.h"

namespace LAFs
{
// The frame count given here stands only when the style has no picture strip; otherwise loadFace()
// replaces it with the strip's own.
ButtonLAF::ButtonLAF (int styleNumber, bool isMomentary)
    : style (styleNumber)
    , momentary (isMomentary)
    , frameCount (styleNumber == 17 ? 4 : 2)
{
    loadFace();
}

// The button may outlive this object, so both listener registrations are withdrawn before it goes.
ButtonLAF::~ButtonLAF()
{
    stopTimer (releaseTimerId);
    detach();
}

void ButtonLAF::loadFace()
{
    frames.clear();
    const auto strip = artwork::switchStrip (style);
    if (strip.exists())
    {
        frameCount = strip.frames;
        // Frames are sub-pictures of the shared cache: only the few of this style are drawn.
        for (int i = 0; i < frameCount; ++i)
            frames.push_back (artwork::switchFrame (style, i));
    }
    // A missing frame becomes a null image, which drawFace() skips, so a style without pictures
    // paints nothing.
    offFace = frames.size() > 0 ? frames[0] : juce::Image();
    onFace = frames.size() > 1 ? frames[1] : juce::Image();
}

const juce::Image& ButtonLAF::getFrame (int index) const
{
    // Static because the function returns a reference, which must stay valid after an out-of-range
    // index.
    static const juce::Image none;
    return juce::isPositiveAndBelow (index, (int)frames.size()) ? frames[(size_t)index] : none;
}

void ButtonLAF::setFaceLayout (float w, float h, float fw, float fh, float cx, float cy)
{
    width = w;
    height = h;
    // A centre of zero or less means the middle: width 40 with cx 0 gives 20.
    centreX = cx > 0.0f ? cx : width / 2.0f;
    centreY = cy > 0.0f ? cy : height / 2.0f;
    // The face height counts only along with a positive face width; otherwise the face fills the
    // whole area.
    if (fw > 0.0f)
    {
        faceWidth = fw;
        faceHeight = fh;
    }
    else
    {
        faceWidth = width;
        faceHeight = height;
    }
    attachPending = true;
}

void ButtonLAF::selectFramePair (bool secondPair)
{
    if (style != 17)
        return;
    // Frames 0 and 1 are the first off/on pair, 2 and 3 the second.
    const auto first = secondPair ? 2 : 0;
    offFace = getFrame (first);
    onFace = getFrame (first + 1);
    if (auto* b = button.getComponent())
        b->repaint();
}

juce::Colour ButtonLAF::glowColourFor (const juce::String& buttonName)
{
    // Byte-for-byte comparison of the component name.
    const auto low = buttonName == "kv_z517_lbstp_btn" || buttonName == "kv_z517_lmbstp_btn";
    return juce::Colour (low ? lowBandsGlow : highBandsGlow);
}

void ButtonLAF::attachTo (juce::Button& b)
{
    if (button.getComponent() != &b)
        detach();
    button = &b;
    // Removing before adding keeps a single registration when the same button is attached again.
    b.removeMouseListener (this);
    b.addMouseListener (this, true);
    b.removeListener (this);
    b.addListener (this);
}

void ButtonLAF::detach()
{
    if (auto* b = button.getComponent())
    {
        b->removeMouseListener (this);
        b->removeListener (this);
    }
    button = nullptr;
}

void ButtonLAF::drawFace (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area) const
{
    if (!image.isValid() || g.getClipBounds().isEmpty() || area.isEmpty())
        return;
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool, bool)
{
    if (attachPending)
    {
        attachTo (toggle);
        attachPending = false;
    }

    faceArea = { centreX - faceWidth / 2.0f, centreY - faceHeight / 2.0f, faceWidth, faceHeight };
    g.setOpacity (1.0f);

    // Style 0 paints nothing, yet it has been attached above, so its momentary release still
    // works.
    if (style == 0)
        return;

    if (toggle.getToggleState())
    {
        if (style == 12)
            drawGlow (g, toggle.getName());
        else
            drawFace (g, onFace, faceArea);
    }
    else
    {
        drawFace (g, offFace, faceArea);
    }
}

void ButtonLAF::drawGlow (juce::Graphics& g, const juce::String& buttonName)
{
    if (!onFace.isValid())
        return;

    const auto colour = glowColourFor (buttonName);
    const auto slot = colour.getARGB() == lowBandsGlow ? 0 : 1;
    auto& tinted = glowImages[(size_t)slot];

    // The tinted copy is built pixel by pixel, so it is kept per colour and rebuilt only when
    // absent or when its colour or size differs.
    if (!tinted.isValid() || glowColours[(size_t)slot] != colour.getARGB() ||
        tinted.getBounds() != onFace.getBounds())
    {
        // The symbol lives in the on frame's alpha; the colour comes from the button's name.
        tinted = juce::Image (juce::Image::ARGB, onFace.getWidth(), onFace.getHeight(), true);
        const juce::Image::BitmapData source (onFace, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (tinted, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < onFace.getHeight(); ++y)
            for (int x = 0; x < onFace.getWidth(); ++x)
                target.setPixelColour (x, y, colour.withAlpha (source.getPixelColour (x, y).getAlpha()));
        glowColours[(size_t)slot] = colour.getARGB();
    }

    // A face 50 wide gives d = 3, so the two halos reach 6 and 3 beyond the face.
    const auto d = juce::jmax (1.0f, faceWidth * 0.06f);
    const auto grown = [this] (float by)
    {
        return juce::Rectangle<float> (faceArea.getX() - by, faceArea.getY() - by,
                                       juce::jmax (0.0f, faceArea.getWidth() + 2.0f * by),
                                       juce::jmax (0.0f, faceArea.getHeight() + 2.0f * by));
    };

    // The widest, faintest layer goes first, so that the sharp symbol ends up on top.
    g.setOpacity (0.12f);
    drawFace (g, tinted, grown (2.0f * d));
    g.setOpacity (0.22f);
    drawFace (g, tinted, grown (d));
    g.setOpacity (1.0f);
    drawFace (g, tinted, faceArea);
}

void ButtonLAF::mouseUp (const juce::MouseEvent&)
{
    // Another release during the hold restarts the countdown.
    if (momentary)
        startTimer (releaseTimerId, holdMs);
}

void ButtonLAF::timerCallback (int timerID)
{
    if (timerID != releaseTimerId)
        return;
    // The timer would repeat, so it is stopped at its first tick.
    stopTimer (releaseTimerId);
    // Dark again without a second click reaching the owner.
    if (auto* b = button.getComponent())
        b->setToggleState (false, juce::dontSendNotification);
}

void ResizeCornerLAF::setClearArea (juce::Rectangle<float> area, juce::Point<int> windowSize)
{
    clearArea = area;
    window = windowSize;
}

void ResizeCornerLAF::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver,
                                         bool isMouseDragging)
{
    // The corner sits at the window's bottom right; the clear area in its own coordinates.
    const auto clear = clearArea - juce::Point<float> ((float)(window.x - w), (float)(window.y - h));
    const auto thickness = 1.0f;
    // A line x + y = w + h - s stays outside the clear area while s is below the two margins together.
    const auto reach =
        juce::jmin ((float)w, (float)h,
                    ((float)w - clear.getRight()) + ((float)h - clear.getBottom()) - 2.0f * thickness);
    // Too little room is left beside the clear area, or they overlap, so no lines are drawn.
    if (reach < 2.0f)
        return;
    g.setColour (juce::Colours::white.withAlpha (isMouseOver || isMouseDragging ? 0.7f : 0.45f));
    for (auto share : { 1.0f, 0.62f, 0.25f })
    {
        // For a 16 x 16 corner with 10 free on both sides, reach is min (16, 16, 18) = 16, and the
        // lines cut the edges 16, 9.92 and 4 from the corner point.
        const auto s = reach * share;
        g.drawLine ((float)w - s, (float)h, (float)w, (float)h - s, thickness);
    }
}
} // namespace LAFs
