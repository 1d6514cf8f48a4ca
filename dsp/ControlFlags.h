#pragma once

#include "dsp/EngineSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// The editor's per-control enable flags: each is keyed by the identifier of one control, and a section
// of the chain runs only while its flags allow, so the user can audition the sound without it.
// Written on the message thread, read by the audio thread once per use; all start on.
class ControlFlags
{
public:
    enum Flag
    {
        lbFrequency = 0,
        lbStepFrequency,
        lbGain,
        lmbFrequency,
        lmbStepFrequency,
        lmbGain,
        hmbFrequency,
        hmbStepFrequency,
        hmbGain,
        hbFrequency,
        hbStepFrequency,
        hbGain,
        lsFrequency,
        lsGain,
        hsFrequency,
        hsGain,
        highPass,
        lowPass,
        tremorGain,
        voicing,
        mix,
        numFlags
    };

    ControlFlags() noexcept;

    // The flag an identifier keys (compared by content), -1 for any other identifier.
    static int indexOf (const juce::String& identifier) noexcept;
    static const juce::String& identifierOf (int flag) noexcept;

    // Stores `value` into the identifier's flag (0 off, anything else on); other identifiers change nothing.
    void setControlEnabled (const juce::String& identifier, int32_t value) noexcept;

    // The identifier's flag is on; true for every identifier without a flag.
    bool isControlEnabled (const juce::String& identifier) const noexcept;

    bool isOn (int flag) const noexcept;
    void enableAll() noexcept;

    // What the chain asks, section by section.
    bool bandMayRun (int band) const noexcept; // any of the band's three flags (band 0..3)
    bool lowShelfFlagsOn() const noexcept;     // both LS flags
    bool highShelfFlagsOn() const noexcept;    // both HS flags
    bool highPassFlagOn() const noexcept { return isOn (highPass); }
    bool lowPassFlagOn() const noexcept { return isOn (lowPass); }
    bool inputTransformerFlagOn() const noexcept { return isOn (tremorGain); }
    bool voicingFlagOn() const noexcept { return isOn (voicing); }
    bool mixFlagOn() const noexcept { return isOn (mix); }

private:
    std::array<std::atomic<int32_t>, numFlags> flags;
};

// Frequency hunting: while the user sweeps a band's frequency, band gains are forced to +12 dB (mode 0)
// or -12 dB (mode 1) so the band is easy to hear; mode 2 is normal. The band number is not consulted:
// while hunting, every band gain that is stored or moves is forced. The stored gains never change, so
// stopping re-applies all four and every band returns to its own gain.
class FrequencyHunting
{
public:
    static constexpr int32_t forcePlus12 = 0;
    static constexpr int32_t forceMinus12 = 1;
    static constexpr int32_t normal = 2;

    // The gain a band runs with for a stored gain under `mode`; empty for a mode that applies nothing.
    static std::optional<float> effectiveGain (int32_t mode, float storedGainDb) noexcept;

    // The same under the current mode (audio thread, or any thread storing a band gain).
    std::optional<float> effectiveGain (float storedGainDb) const noexcept
    {
        return effectiveGain (huntingMode.load (std::memory_order_acquire), storedGainDb);
    }

    bool isHunting() const noexcept { return huntingMode.load (std::memory_order_acquire) != normal; }

    // Message thread. `reapplyBandGain` (int bandIndex 0..3) must hand that band's stored gain to the
    // engine's normal hand-off (its parameterChanged), which stores it through effectiveGain.

    // Hunts band 1..4 with `mode` and re-applies that band's gain; any other band number only sets the mode.
    template <typename ReapplyFn> void start (int band, int32_t mode, ReapplyFn&& reapplyBandGain)
    {
        huntedBand = band;
        huntingMode.store (mode, std::memory_order_release);
        if (band >= 1 && band <= EngineSettings::numBands)
            reapplyBandGain (band - 1);
    }

    // Ends hunting and re-applies all four band gains, in band order.
    template <typename ReapplyFn> void stop (ReapplyFn&& reapplyBandGain)
    {
        huntedBand = -1;
        huntingMode.store (normal, std::memory_order_release);
        for (int b = 0; b < EngineSettings::numBands; ++b)
            reapplyBandGain (b);
    }

    int32_t huntedBand = 0; // 1..4 while hunting, -1 after it ended; message thread only
    std::atomic<int32_t> huntingMode{ normal };
};
