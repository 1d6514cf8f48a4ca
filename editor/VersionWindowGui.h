#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

// The about page: a card with the logo, the product's name, version, build date, maker and the plug-in
// format and system, and a link to the maker's site. Built for the processor but used as a child page
// of the editor window, never given to the host. Message thread.
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    // The link to the maker's site; it opens through the platform layer (one argument, no shell)
    // rather than JUCE's browser launch, which builds a shell command line.
    class LinkButton : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        std::function<void (const juce::String& address)> onOpen;

    protected:
        void clicked() override;
        void clicked (const juce::ModifierKeys&) override { clicked(); }
    };

    explicit VersionWindowGui (PluginProcessor& processor);
    ~VersionWindowGui() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The card's regions for a page of the given size.
    struct Layout
    {
        juce::Rectangle<float> logo, text;
    };
    static Layout layoutFor (float width, float height) noexcept;

    // The text lines drawn in the text area, title first.
    juce::StringArray textLines() const;
    // The text height the lines are drawn at in a page of this size (fitted to the text area).
    float fittedTextHeight (float width, float height) const;
    // The first line's height relative to the others.
    static constexpr float titleScale = 1.6f;

    // A 7 x 7 Gaussian blur of radius 3 in place (the same result as JUCE's convolution kernel, with
    // pixels outside the image counting as transparent black), done as two separable passes.
    static void blurInPlace (juce::Image& image);
    // A snapshot of the component's local bounds at scale 1, blurred.
    static juce::Image takeBlurredSnapshot (juce::Component& component);

    // "About": asks for the page. Unless the page is already asked for and a snapshot exists, the
    // editor's picture is taken (without the page, which is still hidden) and blurred into `snapshot`.
    // Returns true when a new snapshot was taken. The editor's timer shows the page (applyRequest).
    bool requestOpen (juce::Component& editor, juce::Image& snapshot);
    // A click outside the link: the page is no longer wanted.
    void requestClose() noexcept { showRequested = 0; }
    // The editor's timer: when the request differs from what was last applied, shows (in front) or hides
    // the page, shows the controls when it is closed and hides them when it is open (showControls), and
    // records the request. Returns true when something changed (the editor then repaints).
    bool applyRequest (const std::function<void (bool show)>& showControls);
    // The editor's picture behind the card: black, the stretched snapshot, then the tint at 0.2.
    static void paintBackdrop (juce::Graphics& g, juce::Rectangle<int> window, const juce::Image& snapshot,
                               juce::Colour tint = juce::Colour (0xff232323));

    // Called with a message when the site cannot be opened (the editor shows it as a toast).
    std::function<void (const juce::String&)> onMessage;

    LinkButton linkButton;
    juce::String versionText;
    juce::String buildDate;
    juce::String buildYear;
    int showRequested = 0;
    int shownState = -1;
    int cardWidth = 480, cardHeight = 250;
    PluginProcessor& owner;
    juce::Image logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionWindowGui)
};
