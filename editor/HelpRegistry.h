#pragma once

#include "editor/HelpTexts.h"

#include <juce_core/juce_core.h>

class PluginProcessor;

// Ties the hover help together: the snapshot of current values the help rules read, the control
// type of each parameter, the fixed texts of the components that are not parameters, the joining of
// a help into one line and the list of every text the message strip can show. Message thread.

// Shown by the strip while frequency hunting is on.
extern const juce::String huntingNoticeText;

// Empties the snapshot and fills it from the processor's parameters (raw values or switches) and the
// two session switches (meter mode, analyser panel). Changes nothing.
void snapshotParameterValues (const PluginProcessor& processor, ParameterSnapshot& snapshot);

// The control type (0..34) of a parameter identifier, compared byte for byte; -1 for anything else,
// the band switches and the stepped-frequency knobs included.
int helpIndexForParameter (const juce::String& id) noexcept;

// The fixed text of a component key (exact match of the whole key), else empty.
juce::String tooltipForComponentKey (const juce::String& key);

// Title, then ": " when a line follows, then line 1, then (when line 2 is not empty) a full stop
// unless line 1 already ends in punctuation, a space and line 2.
juce::String joinTooltip (const HintLines& hint);

// Every distinct, non-empty text the message strip can show for this processor: the fixed texts, the
// hunting notice and the help of every control type over sampled values (deterministic).
juce::StringArray collectDisplayTexts (const PluginProcessor& processor);

// The strip's text box in design units (window height 689).
constexpr float stripTextBoxWidth = 318.25f;
constexpr float stripTextBoxHeight = 38.0f;

// The strip's font height in design units: every text of collectDisplayTexts fits the text box. Fitted
// for the first processor of the process, then kept.
float messageStripFontHeight (const PluginProcessor& processor);
