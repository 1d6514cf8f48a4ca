#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's typefaces: Inter Medium as the default sans-serif face, Inter SemiBold Italic for
// italic text in that face. One instance is shared by every open editor of the process.
class Z517FontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    Z517FontLookAndFeel();
    ~Z517FontLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    juce::Typeface::Ptr getMediumTypeface() const { return medium; }
    juce::Typeface::Ptr getItalicTypeface() const { return semiBoldItalic; }

private:
    juce::Typeface::Ptr medium;
    juce::Typeface::Ptr semiBoldItalic;
};

// The live instance while any holder keeps it, else a fresh one.
std::shared_ptr<Z517FontLookAndFeel> getSharedFontLookAndFeel();

// A font of the embedded faces at the given height; works without a look-and-feel being installed.
juce::Font makeInterFont (float height, bool italic = false);

// Text fitting for the message strip and toasts.
juce::TextLayout layoutTextBlock (const juce::String& text, const juce::Font& font, float maxWidth,
                                  juce::Colour colour, juce::Justification justification);
bool allLinesFit (const juce::StringArray& texts, const juce::Font& font, juce::Rectangle<float> box);
float fitFontHeight (juce::Rectangle<float> box, const juce::StringArray& texts, const juce::Font& baseFont);
void drawTextEllipsised (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                         juce::Rectangle<float> box, juce::Colour colour, juce::Justification justification);
