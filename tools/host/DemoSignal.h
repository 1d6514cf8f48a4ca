#pragma once

#include "HostKit.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace hostkit
{
// A short stereo groove made here, so the demo needs no sample files: a four-chord pad, bass, a plucked
// arpeggio, kick, snare and hats at 120 BPM (eight seconds are four bars), peaking at -6 dBFS. The same
// rate and length always give the same samples.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds = 8.0);

// Settings that make the strip audible on the demo: a little low and high band lift, a low-mid dip,
// the Hammer stage and some voicing. Keys are the plug-in's parameter ids.
std::vector<ParameterSetting> demoSettings();
} // namespace hostkit
