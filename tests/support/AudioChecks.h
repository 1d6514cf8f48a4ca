#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace testsupport
{
// True when no sample of any channel is NaN or infinite.
template <typename Sample> bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace testsupport
