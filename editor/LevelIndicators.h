#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The control page's level read-out: input level on the left, output on the right, in dB with one
// decimal, red from 0 dB up (the colour follows the peak in both modes). Mode 0 shows the peaks,
// mode 1 held RMS levels (RMS + 3 dB, held 1000 ms, then falling). Repaints only when what it shows
// changes. Message thread.
class IOMeter : public juce::Component, public juce::MultiTimer
{
public:
    using Source = std::function<float()>;

    static constexpr int readTimerId = 0, inputHoldTimerId = 1, outputHoldTimerId = 2;
    static constexpr float floorDb = -60.0f, ceilingDb = 12.0f;

    IOMeter (Source inputRms, Source inputPeak, Source outputRms, Source outputPeak);
    ~IOMeter() override;

    void paint (juce::Graphics&) override;
    void timerCallback (int timerID) override;

    bool inactive = false; // Bypass on or audio stopped: reads as silence
    int mode = 0;          // 0 peak, 1 RMS hold

    // What the last repaint showed (left = input, right = output).
    const juce::String& getShownText (int side) const noexcept { return shownText[side != 0 ? 1 : 0]; }
    bool getShownOverZero (int side) const noexcept { return shownOverZero[side != 0 ? 1 : 0]; }
    float getHold (int side) const noexcept { return holds[side != 0 ? 1 : 0].getCurrentValue(); }
    float getPeak (int side) const noexcept { return side != 0 ? peakOut : peakIn; }
    // One decimal; a level that rounds to zero reads "0.0", never "-0.0".
    static juce::String formatLevel (float db);

private:
    void readSide (int side);
    juce::String textFor (int side) const;

    Source sources[4]; // input RMS, input peak, output RMS, output peak
    float rmsIn = -100.0f, rmsOut = -100.0f;
    float peakIn = floorDb, peakOut = floorDb;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> holds[2];
    bool holdReleased[2]{ true, true };
    juce::String shownText[2];
    bool shownOverZero[2]{ false, false };
    int shownMode = -1;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOMeter)
};

// The op-amp LED: dark while the clipper is idle, glowing orange with its drive. The page's timer sets
// the levels and repaints it.
class OpAmpLed : public juce::Component
{
public:
    OpAmpLed();
    ~OpAmpLed() override;
    void paint (juce::Graphics&) override;

    float heldLevel = 0.0f;
    float shownLevel = 0.0f;
    int holdCounter = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpAmpLed)
};
