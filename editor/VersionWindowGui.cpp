/*
 * Paints a card with a logo, product lines and a link, and prepares the blurred picture of the
 * window that lies behind it. layoutFor splits the card by its shape, fittedTextHeight finds one
 * text size that fits, and paint works both out again on every call. Opening takes two steps:
 * requestOpen takes the picture and records the wish, then applyRequest compares that wish with
 * the state on show and switches visibility. The blur runs in integer arithmetic as a horizontal
 * and a vertical pass.
 */
#include "editor/VersionWindowGui.h"

#include "editor/ColourPalette.h"
#include "editor/FontLookAndFeel.h"
#include "editor/MainMenu.h"
#include "platform/FileServices.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "resources/Artwork.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct PageColours
{
    juce::Colour card, outline, text, link;
};

const PageColours& pageColours()
{
    // Copied from the palette on the first call and kept for the process, so a later palette
    // change would not show here.
    static const PageColours colours{ ColourPalette::instance()[4], ColourPalette::instance()[65],
                                      ColourPalette::instance()[21], ColourPalette::instance()[47] };
    return colours;
}

// Line advance as a multiple of the text height.
constexpr float lineAdvance = 1.45f;
// The bottom of the page belongs to the link button (its middle sits at 95 % of the height).
constexpr float textBottomLimit = 0.89f;

juce::Rectangle<float> usableTextArea (const VersionWindowGui::Layout& layout, float width, float height,
                                       bool wide)
{
    auto area = layout.text.reduced (layout.text.getWidth() * 0.06f, 0.0f);
    auto top = area.getY() + height * 0.06f;
    // In the tall layout the text region can start above the logo's bottom edge. On a 300 x 400
    // card the logo ends at 105, so the text starts at 117 instead of 104.
    if (!wide)
        top = juce::jmax (top, layout.logo.getBottom() + height * 0.03f);
    // On a 400 high card the text ends at 356 at the latest, clear of the link button, which
    // resized places at 368.
    const auto bottom = juce::jmin (area.getBottom(), height * textBottomLimit);
    juce::ignoreUnused (width);
    return { area.getX(), top, area.getWidth(), juce::jmax (0.0f, bottom - top) };
}

float blockHeight (float textHeight, int numLines)
{
    // The title counts as titleScale rows, just as paint advances y, so the block centred there
    // matches what is drawn.
    return textHeight * lineAdvance * (VersionWindowGui::titleScale + (float)(numLines - 1));
}

// Weights of the 7-tap kernel in 16-bit fixed point, summing to exactly 65536. The product of two
// equals the normalised 7 x 7 kernel of JUCE's createGaussianBlur (3), which is separable.
std::array<uint32_t, 7> blurWeights()
{
    std::array<double, 7> w{};
    double sum = 0.0;
    for (int i = 0; i < 7; ++i)
    {
        const auto d = (double)(i - 3);
        w[(size_t)i] = std::exp (-(d * d) / (2.0 * 3.0 * 3.0));
        sum += w[(size_t)i];
    }
    std::array<uint32_t, 7> fixed{};
    uint32_t total = 0;
    for (size_t i = 0; i < 7; ++i)
    {
        fixed[i] = (uint32_t)std::lround (w[i] / sum * 65536.0);
        total += fixed[i];
    }
    // Rounding each weight can leave the total slightly off 65536; the middle tap takes the
    // difference, so a flat area keeps its brightness. If the total is too large, the unsigned
    // subtraction wraps and the addition wraps back.
    fixed[3] += 65536u - total;
    return fixed;
}
} // namespace

void VersionWindowGui::LinkButton::clicked()
{
    // Replaces HyperlinkButton's own launch of the address, so without onOpen a click does
    // nothing. toString (false) leaves out GET parameters.
    if (onOpen)
        onOpen (getURL().toString (false));
}

// The year is the last four characters of productInfo::buildDate, so that text must end in the
// year. It is read from the constant, not from the member, and so does not depend on member order.
VersionWindowGui::VersionWindowGui (PluginProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
    , linkButton (productInfo::makerSiteText, juce::URL (productInfo::makerSiteAddress))
    , versionText (productInfo::versionText)
    , buildDate (productInfo::buildDate)
    , buildYear (productInfo::buildDate.getLastCharacters (4))
    , owner (processorToUse)
    , logo (artwork::aboutLogo())
{
    // Changing the size calls resized, which already places linkButton.
    setBounds (getX(), getY(), cardWidth, cardHeight);

    linkButton.setTooltip (productInfo::makerSiteAddress);
    linkButton.setColour (juce::HyperlinkButton::textColourId, pageColours().link);
    linkButton.setFont (makeInterFont (14.0f), true, juce::Justification::centred);
    linkButton.onOpen = [this] (const juce::String& address)
    {
        // The page hides the message strip: close it so that the message is seen.
        if (const auto result = platform::openAddress (address); result.failed() && onMessage)
        {
            requestClose();
            onMessage ("LINK - the web site could not be opened. " + result.getErrorMessage());
        }
    };
    addAndMakeVisible (linkButton);
}

VersionWindowGui::~VersionWindowGui() = default;

VersionWindowGui::Layout VersionWindowGui::layoutFor (float w, float h) noexcept
{
    Layout layout;
    const auto side = 0.3f * w;
    // A square card takes the other branch. At 600 x 400 the logo is 180 wide, from 60 to 240
    // across and 110 to 290 down, and the text gets x from 300 to 600.
    if (w > h)
    {
        layout.logo = juce::Rectangle<float> (side, side).withCentre ({ 0.25f * w, 0.5f * h });
        const auto t = juce::jmin (w, 0.5f * w);
        layout.text = { w - t, 0.0f, t, h };
    }
    else
    {
        // The text region is the lower 80 % and may overlap the logo; usableTextArea moves the
        // text below it.
        layout.logo = juce::Rectangle<float> (side, side).withCentre ({ 0.5f * w, 0.15f * h });
        const auto t = juce::jmin (h, 0.8f * h);
        layout.text = { 0.0f, h - t, w, t };
    }
    return layout;
}

juce::StringArray VersionWindowGui::textLines() const
{
    // The UTF-8 wrapper is needed because juce::String expects plain char literals to be ASCII.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const juce::String copyright (juce::CharPointer_UTF8 ("\xc2\xa9 "));
    // The title must stay first: fittedTextHeight and paint enlarge index 0 by titleScale.
    return { ids::productName, "Version " + versionText, "Built " + buildDate,
             copyright + buildYear + " " + productInfo::makerName,
             owner.hostWrapperName + dot + owner.systemName };
}

// Returns 0 where there is no room for text; paint then stops after the logo.
float VersionWindowGui::fittedTextHeight (float w, float h) const
{
    const auto wide = w > h;
    const auto area = usableTextArea (layoutFor (w, h), w, h, wide);
    const auto lines = textLines();
    // 12 units at the design height and in proportion otherwise: a card twice as high starts at
    // 24.
    auto height = h * 12.0f / (float)cardHeight;
    if (area.isEmpty() || height <= 0.0f)
        return 0.0f;

    // Each line on one row: a row a little taller than its text leaves no room for a second line,
    // so shrink until every line fits the width on its own.
    for (int attempt = 0; attempt < 60; ++attempt)
    {
        bool fits = true;
        for (int i = 0; i < lines.size() && fits; ++i)
        {
            const auto lineHeight = height * (i == 0 ? titleScale : 1.0f);
            fits = allLinesFit ({ lines[i] }, makeInterFont (lineHeight),
                                { area.getWidth(), lineHeight * 1.2f });
        }
        if (fits)
            break;
        // Sixty steps of 5 % end at about 4.6 % of the starting height, which bounds the search
        // even when nothing fits.
        height *= 0.95f;
    }
    // And the whole block within the area's height.
    const auto block = blockHeight (height, lines.size());
    // Block height is proportional to text height, so one scaling is enough: a block of 300 in an
    // area of 240 gives a factor of 0.8. The smaller text still fits the width.
    if (block > area.getHeight())
        height *= area.getHeight() / block;
    return height;
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto& colours = pageColours();
    const auto corner = 0.02f * w;

    g.setColour (colours.card);
    // Must follow setColour, which replaces the whole fill including its opacity.
    g.setOpacity (0.92f);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setOpacity (1.0f);
    g.setColour (colours.outline);
    // The half-pixel inset centres the 1-pixel line on whole pixels, so it stays sharp and inside
    // the card.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, corner, 1.0f);

    const auto wide = w > h;
    const auto layout = layoutFor (w, h);
    if (logo.isValid())
        g.drawImage (logo, layout.logo, juce::RectanglePlacement::stretchToFit);

    const auto textHeight = fittedTextHeight (w, h);
    if (textHeight <= 0.0f)
        return;
    const auto area = usableTextArea (layout, w, h, wide);
    const auto lines = textLines();
    auto y = area.getCentreY() - blockHeight (textHeight, lines.size()) / 2.0f;
    g.setColour (colours.text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto lineHeight = textHeight * (i == 0 ? titleScale : 1.0f);
        const auto row = juce::Rectangle<float> (area.getX(), y, area.getWidth(), lineHeight * lineAdvance);
        g.setFont (makeInterFont (lineHeight));
        g.drawText (lines[i], row, juce::Justification::centred, false);
        y += row.getHeight();
    }
}

void VersionWindowGui::resized()
{
    // The button covers roughly 92 % to 98 % of the height, below textBottomLimit.
    const auto c = (int)(0.9 * getWidth());
    const auto d = (int)(0.06 * getHeight());
    linkButton.setBounds ((int)(0.5 * getWidth()) - c / 2, (int)(0.95 * getHeight()) - d / 2, c, d);
}

void VersionWindowGui::blurInPlace (juce::Image& image)
{
    if (!image.isValid())
        return;
    // Copies of a juce::Image share their pixels; without this, other holders of the picture would
    // see it blurred too.
    image.duplicateIfShared();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    // rowValues counts bytes, not pixels. Alpha, where present, gets the same weights as the
    // colours, which keeps premultiplied pixels consistent.
    const auto width = data.width, height = data.height, channels = data.pixelStride;
    const auto rowValues = width * channels;
    static const auto weights = blurWeights();
    const auto w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];

    // Horizontal pass into 16-bit values with 8 bits of fraction. Pixels outside count as 0, as in
    // JUCE's kernel.
    std::vector<uint16_t> rows ((size_t)rowValues * (size_t)height);
    // The first and last three pixels lack neighbours and go through edgeValue. For ten pixels of
    // 4 bytes those are values 0 to 11 and 28 to 39, with 12 to 27 on the fast path.
    const auto edge = juce::jmin (rowValues, 3 * channels);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = data.getLinePointer (y);
        uint16_t* target = rows.data() + (size_t)rowValues * (size_t)y;
        auto edgeValue = [&] (int i)
        {
            // Missing neighbours are skipped without rescaling, so borders darken: in a white area
            // the outermost pixel keeps about 59 % in this pass.
            const auto x = i / channels, c = i % channels;
            uint32_t sum = 0;
            for (int sx = juce::jmax (0, x - 3); sx <= juce::jmin (width - 1, x + 3); ++sx)
                sum += weights[(size_t)(sx - x + 3)] * source[sx * channels + c];
            target[i] = (uint16_t)((sum + 128u) >> 8);
        };
        for (int i = 0; i < edge; ++i)
            edgeValue (i);
        const auto c1 = channels, c2 = 2 * channels, c3 = 3 * channels;
        for (int i = edge; i < rowValues - c3; ++i)
        {
            // Mirrored taps share a weight, so each pair is added first and four multiplications
            // serve seven taps.
            const uint32_t sum = w0 * ((uint32_t)source[i - c3] + source[i + c3]) +
                                 w1 * ((uint32_t)source[i - c2] + source[i + c2]) +
                                 w2 * ((uint32_t)source[i - c1] + source[i + c1]) + w3 * source[i];
            // At most 255 x 65536 >> 8 = 65280, which fits 16 bits; the 128 rounds to nearest.
            target[i] = (uint16_t)((sum + 128u) >> 8);
        }
        // In an image less than six pixels wide the fast loop is empty, and jmax keeps this loop
        // from repeating values the first one wrote.
        for (int i = juce::jmax (edge, rowValues - c3); i < rowValues; ++i)
            edgeValue (i);
    }

    // Vertical pass back into the image; sums stay below 2^32 (65536 x 65280 plus the rounding).
    auto row = [&] (int y) { return rows.data() + (size_t)rowValues * (size_t)y; };
    for (int y = 0; y < height; ++y)
    {
        // This pass reads only from rows, so overwriting the image does not disturb the lines
        // still to come.
        uint8_t* target = data.getLinePointer (y);
        if (y >= 3 && y + 3 < height)
        {
            const uint16_t *r0 = row (y - 3), *r1 = row (y - 2), *r2 = row (y - 1), *r3 = row (y),
                           *r4 = row (y + 1), *r5 = row (y + 2), *r6 = row (y + 3);
            for (int i = 0; i < rowValues; ++i)
            {
                const uint32_t sum = w0 * ((uint32_t)r0[i] + r6[i]) + w1 * ((uint32_t)r1[i] + r5[i]) +
                                     w2 * ((uint32_t)r2[i] + r4[i]) + w3 * r3[i];
                // The sum carries 8 + 16 bits of fraction. A flat 100 was stored as 25600; times
                // 65536 and shifted down by 24 it is 100 again. Adding 1 << 23 rounds to nearest.
                target[i] = (uint8_t)juce::jmin (255u, (sum + (1u << 23)) >> 24);
            }
            continue;
        }
        for (int i = 0; i < rowValues; ++i)
        {
            uint32_t sum = 0;
            // Rows above and below the image count as 0, like the pixels beyond the sides.
            for (int sy = juce::jmax (0, y - 3); sy <= juce::jmin (height - 1, y + 3); ++sy)
                sum += weights[(size_t)(sy - y + 3)] * row (sy)[i];
            target[i] = (uint8_t)juce::jmin (255u, (sum + (1u << 23)) >> 24);
        }
    }
}

// The page does not appear here but in applyRequest. Returns true when a new picture was taken; a
// repeated call while the request stands keeps a valid picture and returns false.
bool VersionWindowGui::requestOpen (juce::Component& editor, juce::Image& snapshot)
{
    // Taken before the request is recorded, so the editor paints without the backdrop; kept while the
    // page is asked for, since a new picture would show the card itself.
    const auto keep = showRequested != 0 && snapshot.isValid();
    if (!keep)
        snapshot = takeBlurredSnapshot (editor);
    showRequested = 1;
    return !keep;
}

bool VersionWindowGui::applyRequest (const std::function<void (bool show)>& showControls)
{
    // Request and state agree, so there is nothing to switch; repeated calls have no effect until
    // the request changes.
    if (showRequested == shownState)
        return false;
    // On opening, toFront gets false, so the page comes up without taking the keyboard focus.
    const auto open = showRequested != 0;
    setVisible (open);
    if (open)
        toFront (false); // above the controls and the browser the editor added after it
    // Page and controls take turns: opening passes false to hide the controls, closing passes true
    // to bring them back.
    if (showControls)
        showControls (!open);
    shownState = showRequested;
    return true;
}

void VersionWindowGui::paintBackdrop (juce::Graphics& g, juce::Rectangle<int> window,
                                      const juce::Image& snapshot, juce::Colour tint)
{
    // Opaque black goes first because the blur leaves the borders of a picture with alpha partly
    // transparent. Without a picture, the black shows under the tint.
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (window);
    if (snapshot.isValid())
        g.drawImage (snapshot, window.toFloat(), juce::RectanglePlacement::stretchToFit);
    // withAlpha replaces the tint's own alpha, so it is laid on at 20 % whatever colour is passed.
    g.setColour (tint.withAlpha (0.2f));
    g.fillRect (window);
}

juce::Image VersionWindowGui::takeBlurredSnapshot (juce::Component& component)
{
    // Local bounds: getBounds lies in the parent's coordinates, so a window placed at an offset would
    // capture the wrong area.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    // At scale 1.0 a picture pixel is one component pixel, so the blur reaches three of those to
    // each side.
    blurInPlace (image);
    return image;
}
