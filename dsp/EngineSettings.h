#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

// The engine's settings block: one atomic 32-bit float per parameter, written from any thread by the
// engine's parameterChanged and read by the audio thread, plus the dirty flags that the audio thread
// exchanges with 0 at the start of a block. The constructor defaults are the host parameters'
// defaults (the parameter layout reads them from here). Plain data: the engine holds it as a member
// and owns all logic around it. Bands are indexed 0 = LB, 1 = LMB, 2 = HMB (the engine's "MHB"), 3 = HB.
struct EngineSettings
{
    static constexpr int numBands = 4;

    // Limits shared with the processor's fields of the same names.
    static constexpr float bandGainMin = -12.0f;
    static constexpr float bandGainMax = 12.0f;
    static constexpr float voicingMin = -100.0f;
    static constexpr float voicingMax = 100.0f;

    // Settings, in the order of the engine's hand-off table.
    std::atomic<float> bypass{ 0.0f };
    std::atomic<float> polarity{ 0.0f };
    std::atomic<float> oversampling{ 0.0f };
    std::atomic<float> bandActive[numBands]{ { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f } };
    std::atomic<float> bandStep[numBands]{ { 1.0f }, { 1.0f }, { 1.0f }, { 1.0f } };
    std::atomic<float> bandFrequency[numBands]{ { 80.0f }, { 250.0f }, { 2500.0f }, { 9000.0f } }; // Hz
    std::atomic<float> bandGain[numBands]{ { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };               // dB
    std::atomic<float> tremorGain{ 0.0f };
    std::atomic<float> mainOut{ 0.0f }; // dB
    std::atomic<float> trimOut{ 0.0f }; // dB
    std::atomic<float> hammer{ 0.0f };
    std::atomic<float> voicing{ 0.0f }; // -100..100
    std::atomic<float> hpActive{ 1.0f };
    std::atomic<float> hpPosition{ 0.0f }; // 0..12, 0 = off
    std::atomic<float> lpActive{ 1.0f };
    std::atomic<float> lpPosition{ 8.0f }; // 0..8, 8 = off
    std::atomic<float> bandType[numBands]{
        { 0.0f }, { 0.0f }, { 1.0f }, { 2.0f }
    }; // 0 Punchx1, 1 Punchx2, 2 Peak
    std::atomic<float> lsActive{ 1.0f };
    std::atomic<float> lsFrequency{ 100.0f }; // Hz
    std::atomic<float> lsGain{ 0.0f };
    std::atomic<float> hsActive{ 1.0f };
    std::atomic<float> hsFrequency{ 10000.0f }; // Hz
    std::atomic<float> hsGain{ 0.0f };
    std::atomic<float> mix{ 0.0f }; // 0 fully processed .. 100 fully dry
    std::atomic<float> dualMono{ 0.0f };
    std::atomic<float> hpPostHammer{ 1.0f }; // 0 pre, 1 post

    // The gain hunting lets through, per band (written by the engine's setBandGain).
    std::atomic<float> effectiveBandGain[numBands]{ { 0.0f }, { 0.0f }, { 0.0f }, { 0.0f } };

    // Dirty flags: writers store 1, the audio thread exchanges them with 0.
    using Flag = std::atomic<std::uint8_t>;
    Flag bandSwitchDirty[numBands]{ { 0 }, { 0 }, { 0 }, { 0 } };
    Flag bandFrequencyDirty[numBands]{ { 0 }, { 0 }, { 0 }, { 0 } };
    Flag bandGainDirty[numBands]{ { 0 }, { 0 }, { 0 }, { 0 } };
    Flag bandTypeDirty[numBands]{ { 0 }, { 0 }, { 0 }, { 0 } };
    Flag dualMonoDirty{ 0 };
    Flag voicingDirty{ 0 };
    Flag highPassDirty{ 0 }; // HP switch and position
    Flag lowPassDirty{ 0 };  // LP switch and position
    Flag lsFrequencyDirty{ 0 };
    Flag lsGainDirty{ 0 };
    Flag hsFrequencyDirty{ 0 };
    Flag hsGainDirty{ 0 };
    Flag mixDirty{ 0 };
    Flag switchesDirty{ 0 }; // shared by bypass, oversampling and Hammer

    // The setting and dirty flag an identifier names. `value` is null for an identifier the engine does
    // not hold ("Dump Info" included); `dirty` is null where the setting is read each block. For a band
    // gain `dirty` is the band's gain flag, which the engine raises through its hunting-aware store;
    // a step switch has no flag of its own (it re-derives the band frequency).
    struct Slot
    {
        std::atomic<float>* value = nullptr;
        Flag* dirty = nullptr;
    };

    Slot find (const juce::String& id) noexcept;
    const std::atomic<float>* findValue (const juce::String& id) const noexcept;

    EngineSettings() = default;
    EngineSettings (const EngineSettings&) = delete;
    EngineSettings& operator= (const EngineSettings&) = delete;
};
