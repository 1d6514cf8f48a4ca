#include "BandBubble.h"

#include "editor/FontLookAndFeel.h"

BandBubble::BandBubble()
{
    setName ("kPlotBubble");
    setInterceptsMouseClicks (true, true);
}

BandBubble::~BandBubble() = default;

void BandBubble::setContent (const BandCardContent& newContent)
{
    if (newContent == content)
        return;
    content = newContent;
    repaint();
}

void BandBubble::setScale (float newScale)
{
    scale = std::max (0.4f, newScale);
    resized();
}

juce::Point<int> BandBubble::getPreferredSize() const
{
    const auto w = (int)std::nearbyint (168.0f * scale);
    const auto h = (int)std::nearbyint ((content.isPeaking ? 106.0f : 74.0f) * scale);
    return { w, h };
}

void BandBubble::paint (juce::Graphics& g)
{
    const auto s = scale;
    auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xe0202026u));
    g.fillRoundedRectangle (area, 6.0f * s);
    g.setColour (content.colour.withAlpha (0.8f));
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f * s, 1.0f);

    auto inner = getLocalBounds().reduced ((int)std::lround (10.0f * s));
    g.setColour (content.colour);
    g.setFont (makeInterFont (12.0f * s));
    g.drawFittedText (content.name, inner.removeFromTop ((int)std::lround (18.0f * s)),
                      juce::Justification::centredLeft, 1);
    g.setColour (juce::Colour (0xffe8e8e8u));
    g.setFont (makeInterFont (12.5f * s));
    g.drawFittedText (content.frequencyText, inner.removeFromTop ((int)std::lround (20.0f * s)),
                      juce::Justification::centredLeft, 1);
    if (content.hasGain)
        g.drawFittedText (content.gainText, inner.removeFromTop ((int)std::lround (20.0f * s)),
                          juce::Justification::centredLeft, 1);
}
