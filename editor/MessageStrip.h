#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The message strip along the bottom of the window: a dark box that shows, by priority, a toast, the
// frequency-hunting notice or the hover help (the last only while tooltips are on), and fades from
// one text to the next. The editor feeds it the hover text and calls its three ticks from its timers
// (or lets the strip run its own with startDriving); tests call the ticks directly. Message thread.
class MessageStrip : public juce::Component, private juce::MultiTimer
{
public:
    static constexpr int updateIntervalMs = 30;
    static constexpr int fadeIntervalMs = 10;
    static constexpr int toastCheckIntervalMs = 100;
    static constexpr int toastDurationMs = 4000;
    static constexpr int startupToastDurationMs = 8000;
    static constexpr float fadeOutStep = 0.1f;
    static constexpr float fadeInStep = 1.0f / 18.0f;
    static constexpr float designHeight = 689.0f;

    MessageStrip();
    ~MessageStrip() override;

    // The strip and its text box in window pixels, for a window of w x h pixels and design width d.
    static juce::Rectangle<float> stripRectangle (float windowWidth, float windowHeight,
                                                  float designWidth) noexcept;
    static juce::Rectangle<float> textBox (float windowHeight) noexcept;

    // Places the component over the strip of such a window (the component's parent is the window).
    void layoutInWindow (int windowWidth, int windowHeight, float designWidth);

    // Text height in design units (689 per window height).
    void setFontHeight (float designUnits);
    float getFontHeight() const noexcept { return fontHeight; }

    // True when the text, at the strip's font, fits its text box in a window of this height.
    bool fitsText (const juce::String& text, float windowHeight) const;

    // The help of the control under the mouse; `sameControl` marks a change of the same control's
    // text (its value changed), which is shown without a fade.
    void setHoverText (const juce::String& text, bool sameControl);

    // A new toast replaces the current one at once and restarts the lifetime.
    void showToast (const juce::String& text, int durationMs = toastDurationMs);
    bool toastIsShowing() const noexcept;
    const juce::String& getToastText() const noexcept { return toastText; }

    // Every 30 ms: chooses the text and starts a fade when it changes.
    void updateStrip();
    // Every 10 ms while isFadeRunning: the fade itself.
    void fadeTick();
    // Every 100 ms: repaints once when a toast has ended.
    void toastEndTick();

    // Runs the three ticks from the strip's own timers.
    void startDriving();
    void stopDriving();

    bool isFadeRunning() const noexcept { return fadeRunning; }
    bool isFadingOut() const noexcept { return fadingOut; }
    bool isStripVisible() const noexcept { return stripVisible; }
    float getAlpha() const noexcept { return alpha; }
    // The drawn level of the text: a smoothstep of the fade.
    float getTextLevel() const noexcept;
    const juce::String& getShownText() const noexcept { return shownText; }
    const juce::String& getTargetText() const noexcept { return targetText; }

    // What the strip would draw now: false when nothing at all is drawn, else the text and its level.
    bool chooseDrawnText (juce::String& text, float& level) const;

    void paint (juce::Graphics&) override;

    // Sources; the defaults read the global tooltip switch, no hunting, no about page and JUCE's
    // millisecond counter.
    std::function<bool()> tooltipsOn;
    std::function<bool()> huntingActive;
    std::function<bool()> aboutPageRequested;
    std::function<uint32_t()> clock;

private:
    void timerCallback (int timerId) override;
    void startFade();
    uint32_t now() const { return clock ? clock() : juce::Time::getMillisecondCounter(); }

    juce::Rectangle<float> stripArea, textArea; // local coordinates
    float windowHeight = designHeight;
    float fontHeight = 15.0f;

    juce::String toastText;
    uint32_t toastDeadlineMs = 0;
    bool toastHasDeadline = false;
    bool toastActive = false;

    juce::String hoverText;
    bool hoverTextRefreshed = false;

    juce::String shownText, targetText;
    float alpha = 1.0f;
    bool fadingOut = false;
    bool stripVisible = false;
    bool fadeRunning = false;
    bool driving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageStrip)
};
