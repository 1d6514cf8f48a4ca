#pragma once

#include <juce_core/juce_core.h>

// Value-to-text and text-to-value functions of the host parameters. Value-to-text functions take the
// plain (already snapped) value and a maximum length, which none of them uses. Numbers are always
// written and read with a full stop as decimal separator, whatever the process locale.

// "ON" above 0.5, else "OFF".
juce::String onOffText (float value, int maxLength);
// "LS ON" / "LS OFF".
juce::String lowShelfSwitchText (float value, int maxLength);
// "HS ON" / "HS OFF".
juce::String highShelfSwitchText (float value, int maxLength);
// "Post Hammer" above 0.5, else "Pre Hammer".
juce::String hpfPositionText (float value, int maxLength);
// Always " ": the hidden state-change switch shows nothing.
juce::String infoText (float value, int maxLength);
// Hz below 1000 ("80"), else kHz with one decimal and "K" ("2.5K").
juce::String frequencyText (float value, int maxLength);
// Band gain without unit: two decimals while the band is unstepped (step switch setting 0), else one.
juce::String bandGainText (float value, int maxLength, float stepSwitchSetting);
juce::String voicingText (float value, int maxLength);    // one decimal
juce::String tremorGainText (float value, int maxLength); // two decimals
juce::String decibelText (float value, int maxLength);    // one decimal and "dB"
juce::String shelfGainText (float value, int maxLength);  // value x 100, two decimals
juce::String bandTypeText (float value, int maxLength);   // "Punchx1", "Punchx2", "Peak"
juce::String highPassText (float value, int maxLength);   // label of the high-pass position
juce::String lowPassText (float value, int maxLength);    // label of the low-pass position
juce::String mixText (float value, int maxLength);        // "50% D", "50.5% D"

// The text's leading number as JUCE reads it (0 when there is none; "nan" and "inf" read as such).
float numberFromText (const juce::String& text);
// A frequency with an optional unit word; a unit word starting with "k" means kHz ("2.5 kHz" = 2500).
// A text whose leading number is not finite gives that non-finite value (so the caller's default
// applies).
float parseValueText (const juce::String& text);
// Index of the entry of `table` nearest to x (the lower index on a tie), -1 for an empty table.
int nearestTableIndex (const juce::Array<float>& table, double x);
// The low-pass position whose frequency is nearest to the typed frequency.
float lowPassFromText (const juce::String& text);
// Typed shelf gains are shown values (x 100).
float shelfGainFromText (const juce::String& text);
// The number before the first "%".
float mixFromText (const juce::String& text);
// 1 or 0: the switch's own on and off texts first (when they tell the states apart), then on/yes/true,
// off/no/false, then a leading whole number that is not 0.
float switchTextToValue (const juce::String& text, const juce::String& onText, const juce::String& offText);

// Near-zero values (strictly between -0.00001 and 0.000001) become exactly 0, so they never show as
// "-0.00".
double zeroNearZero (float value) noexcept;

// Fixed notation with `decimals` > 0 decimals; with 0, general notation (up to six significant digits).
juce::String formatNumber (double value, int decimals);
