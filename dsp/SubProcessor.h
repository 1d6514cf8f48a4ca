#pragma once

#include "dsp/AnalogDrift.h"
#include "dsp/ControlFlags.h"
#include "dsp/DriftSvf.h"
#include "dsp/EngineSettings.h"
#include "dsp/EqBand.h"
#include "dsp/FilterStage.h"
#include "dsp/HammerPost.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/LinearRamp.h"
#include "dsp/ListenFilter.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/ParameterSmoother.h"
#include "dsp/PolyphaseOversampler.h"
#include "dsp/SampleRateContext.h"
#include "dsp/SaturationCell.h"
#include "dsp/TremorStage.h"
#include "dsp/TuningConstants.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

// The dry/wet stage at the end of the chain: a wet buffer and JUCE's mixer with the linear rule.
struct MixerStage
{
    MixerStage();

    juce::AudioBuffer<double> wetBuffer;
    juce::dsp::DryWetMixer<double> mixer;
};

// The EQ engine: every stage of the channel strip, the settings that drive them, the ramps, the
// oversamplers and the latency delay lines. The processor holds two: "main" runs the audio, "iir" is the
// analysis copy the curve display measures (no smoothing, no drift, no oversampling, no latency).
//
// Threads: parameterChanged and the control-flag, hunting and solo stores may come from any thread and
// only touch atomics. Everything else runs on the audio thread (or, for "iir", under the processor's IR
// lock). prepare may reallocate; processBlock never does.
class SubProcessor : public juce::MultiTimer
{
public:
    SubProcessor (SampleRateContext* context, const juce::String& engineName);
    ~SubProcessor() override;

    void timerCallback (int) override {}

    // Stops the engine's timers and its drift stages' timers. The processor calls it while it holds the
    // message thread, so that no timer callback runs into an engine that is being destroyed.
    void stopAllTimers()
    {
        stopTimer (6);
        for (auto* stage : { &transformerTR, &transformerHP, &lowShelf, &highShelf })
            stage->stopTimer (stage->timerId);
    }

    //==================================================================================================
    // Lifecycle.
    void bindSmoothedParameters (juce::AudioProcessorValueTreeState& tree);
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    // In place; any channel count up to the prepared one. A buffer longer than the prepared block is
    // processed in prepared-size pieces (the curve measurement passes 8192 samples at once).
    void processBlock (juce::AudioBuffer<double>& buffer) noexcept;

    // Lets the rings and delay lines follow the input while bypassed; the buffer is not changed.
    void processLatencyAlignedDry (const juce::AudioBuffer<double>& buffer) noexcept;

    //==================================================================================================
    // Settings hand-off: any thread, atomics only.
    void parameterChanged (const juce::String& identifier, float value) noexcept;
    void setBandGain (int band, float gainDb) noexcept;

    // Audio thread (start of every block) and prepare: consumes the dirty flags.
    void applyPendingChanges (bool fromPrepare) noexcept;

    //==================================================================================================
    // Editor gestures, message thread.
    void setControlEnabled (const juce::String& identifier, bool enabled) noexcept;
    bool isControlEnabled (const juce::String& identifier) const noexcept;
    void startFrequencyHunting (int band, int mode) noexcept;
    void stopFrequencyHunting() noexcept;

    //==================================================================================================
    bool isMain() const noexcept { return isMainEngine; }
    bool isIir() const noexcept { return isIirEngine; }
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_acquire); }
    int getOversamplingIndex() const noexcept { return oversamplingIndex; }
    bool isPrepared() const noexcept { return prepared; }

    // Oversampling factor index for a rate: 2 (4x) below 88.2 kHz, 1 (2x) up to 96 kHz, else 0.
    static int factorIndexForRate (double rate) noexcept;

    // Latency of one of the engine's oversamplers at factor index i (1x, 2x, 4x, 8x for 0..3), whole
    // base-rate samples.
    static int oversamplerLatency (int factorIndex);

    //==================================================================================================
    // Oversampled stages in chain order (index of historyRings, stageDelays and warmPending).
    enum OversampledStage
    {
        voicingOversampled = 0,
        bandSaturationOversampled = 1,
        opAmpOversampled = 2,
        numOversampledStages = 3
    };
    static constexpr int numFactorIndices = 4;
    static constexpr int historyLength = 256;
    static constexpr int numControlFlags = ControlFlags::numFlags;
    static constexpr int iirMeasurementLength = 8192;
    static constexpr int lowPassOffPosition = 8; // the LP's last position, "OFF"

    // Hunting modes.
    static constexpr int huntForcePlus12 = FrequencyHunting::forcePlus12;
    static constexpr int huntForceMinus12 = FrequencyHunting::forceMinus12;
    static constexpr int huntNormal = FrequencyHunting::normal;

    // Sections a solo or a listen selection names (soloSection).
    enum Section
    {
        noSection = -1,
        lbSection = 0,
        lmbSection = 1,
        mhbSection = 2,
        hbSection = 3,
        highPassSection = 4,
        lowPassSection = 5,
        lowShelfSection = 6,
        highShelfSection = 7
    };

    //==================================================================================================
    juce::String name{ "No Name" };
    float voicingMin = EngineSettings::voicingMin, voicingMax = EngineSettings::voicingMax;
    float bandGainMin = EngineSettings::bandGainMin, bandGainMax = EngineSettings::bandGainMax;

    // One atomic float per parameter plus dirty flags; its initial values are the host defaults.
    EngineSettings settings;

    juce::dsp::ProcessSpec spec{ 44100.0, 512, 2 };

    double dcHighPassFrequency = 4.92, dcHighPassQ = 0.707;

    TremorStage inputTransformer;

    // LB, LMB, MHB, HB.
    std::array<EqBand, 4> bands;

    FilterStage bandLimitStage{ FilterStage::lowPass };
    FilterStage dcHighPass{ FilterStage::highPass };

    // Tolerance draws of the bands, input transformer, HP/LP resonance and DC high-pass ("iir": steady).
    AnalogDrift analogDrift;

    VoicingStage voicingStage;
    VoicingTwin voicingTwin;

    std::unique_ptr<juce::dsp::StateVariableTPTFilter<double>> hpFilter, lpFilter;

    // The Hammer's two transformer filters and its model.
    DriftSvf<double> transformerTR{ "TXTR" }, transformerHP{ "TXHP" };
    TxEmuCore hammerModel;

    // The op-amp clipper's rails and knee (the clipper's own constants).
    static constexpr double opAmpPositiveRail = opAmp::positiveRail;
    static constexpr double opAmpNegativeRail = opAmp::negativeRail;
    static constexpr double opAmpKneeFraction = opAmp::kneeFraction;

    // Largest clipper overshoot in dB since the control page last exchanged it with -100.
    std::atomic<float> opAmpOvershootDb{ -100.0f };

    bool prepared = false;

    const TuningConstants& constants = tuningConstants;

    DriftSvf<double> lowShelf{ "lowShelf" }, highShelf{ "highShelf" };

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> voicingDrive; // dB, 2 s

    HammerPostPair hammerPost;
    DifferenceSaturator hammerPostFilter;
    std::unique_ptr<N_735> hammerPostShaper;

    std::unique_ptr<LatencyDelayLine> dryDelay, bypassDelay;

    // The seventeen smoothed settings (bound only in "main"). The processor compare-and-swaps
    // snapRequest from 0 to 2 around a preset or state load.
    ParameterSmoother smoother;
    std::atomic<int32_t>& snapRequest = smoother.snapRequest;

    // Per oversampled stage, one oversampler per factor index, in the order op-amp, voicing, band
    // saturation (see oversamplerFor).
    std::array<std::array<std::unique_ptr<PolyphaseOversampler>, numFactorIndices>, 3> oversamplers;

    struct HistoryRing
    {
        juce::AudioBuffer<double> samples;
        int writePosition = 0;
    };
    std::array<HistoryRing, numOversampledStages> historyRings;
    std::array<std::unique_ptr<LatencyDelayLine>, numOversampledStages> stageDelays;
    std::array<bool, numOversampledStages> warmPending{ false, false, false };
    bool oversamplersReady = false;
    int oversamplerChannels = 2; // channel count the oversamplers' filter stages were built for
    juce::AudioBuffer<double> warmScratch;

    int oversamplingIndex = 0;

    // Guards the latency switch inside prepare. Points at ownLock until the processor points "main"'s at
    // its audio callback lock.
    const juce::CriticalSection* oversamplingLock = nullptr;
    juce::CriticalSection ownLock;

    std::unique_ptr<MixerStage> mixer;
    // The wet proportion last handed to the mixer, and the samples its volume ramps may still take:
    // fully wet and settled, the mix gives the processed signal unchanged and is left out.
    double mixWetProportion = 1.0;
    int mixSettlingSamples = 0;
    bool mixerIsIdentity() const noexcept
    {
        return identityStagesLeftOut && mixWetProportion == 1.0 && mixSettlingSamples <= 0;
    }

    juce::AudioBuffer<double> bypassOutBuffer, workBuffer, dryBuffer, hammerDryBuffer, hammerPostDryBuffer;

    LinearRamp hammerRamp;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> voicingEnable;
    double hammerDriveDbPrevious = 0.0, hammerDriveDbCurrent = 0.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> opAmpDrive; // dB, 50 ms
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> hammerAmount{ 1.0 };
    using GainRamp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    GainRamp outputGain{ 1.0 }, trimGain{ 1.0 };
    LinearRamp bypassRamp;

    juce::AudioBuffer<double> bypassDryBuffer;

    LinearRamp polarityRamp, hpOnRamp, dcHighPassRamp, lowShelfRamp;
    int appliedHpPosition = 1;

    juce::AudioBuffer<double> crossfadeBuffer;

    double hammerAmountBase = 1.0;
    double opAmpDriveDbPrevious = 0.0, opAmpDriveDbCurrent = 0.0;
    bool hammerActive = false;

    ControlFlags controlFlags;
    bool voicingEnabled = true, polarityOn = false;
    std::atomic<int32_t> soloSection{ -1 };
    std::atomic<int32_t> soloEnabled{ 0 };

    // Total latency at the base rate, written by prepare and read by the processor's timer.
    std::atomic<int32_t> latencySamples{ 0 };

    std::unique_ptr<juce::dsp::StateVariableTPTFilter<double>> curveLowPassA, curveLowPassB;

    // The audition filter after trim ("main" only).
    ListenFilter listenFilter;

    FrequencyHunting hunting;

    // Counts parameterChanged calls (diagnostics and tests: the curve engine's replays).
    std::atomic<uint32_t> parameterChangeCount{ 0 };

    // While only band frequencies move, the stages other than the bands run once over each stretch of up
    // to a prepared block instead of once per grid sub-block (the bands still follow the grid). Off
    // runs every block through the sub-block scheme: tests compare the two.
    bool bandsOnlyBlocks = true;
    // Off runs the stages that leave the signal exactly as it is (the settled, fully wet mix) anyway.
    bool identityStagesLeftOut = true;
    uint64_t bandsOnlyStretchCount = 0; // stretches run that way (audio thread; tests read it)

private:
    //==================================================================================================
    void createDelaysAndOversamplers();
    void prepareOversampling (const juce::dsp::ProcessSpec& s);
    void updateOversamplingLatency();
    void selectOversamplingFactor() noexcept;
    void warmOversampler (PolyphaseOversampler& oversampler, const HistoryRing& ring) noexcept;
    static void writeHistoryRing (HistoryRing& ring, const juce::AudioBuffer<double>& block) noexcept;
    PolyphaseOversampler& oversamplerFor (int stage, int factorIndex) const noexcept;

    void storeSetting (const juce::String& identifier, float value) noexcept;
    void prepareStages (const juce::dsp::ProcessSpec& s);
    void prepareRampsAndGains();
    void applyBandChanges (int band, bool fromPrepare) noexcept;
    void applyVoicing (float voicing) noexcept;
    void applyShelfChanges (bool fromPrepare) noexcept;
    void updateHighPassCoefficients (double deviation) noexcept;
    void updateLowPassCoefficients (double deviation) noexcept;

    // Smoothing: hands a slot's value to its stage (applySlotValue) and records it as applied.
    void applySlotValue (int slot, float value) noexcept;
    void applySmoothedParameter (int slot) noexcept;
    // A dirty flag of a smoothed setting was consumed: re-apply at the next grid boundary, or (prepare)
    // at once; unbound engines apply the setting itself.
    void applySmoothedChange (int slot, const std::atomic<float>& setting, bool fromPrepare) noexcept;
    // The sub-block limits of the HP move and the bypass fade.
    int limitSubBlock (int samples, int piece) const noexcept;
    float smoothedSetting (int slot, const std::atomic<float>& setting) const noexcept
    {
        return smoother.readSmoothedSetting (slot, setting);
    }
    double outputGainInEffect (int slot, const std::atomic<float>& setting) const noexcept;

    void processSubBlock (juce::AudioBuffer<double>& buffer) noexcept;
    void processChain (juce::AudioBuffer<double>& buffer) noexcept;
    void updateAnalogDrift (int numSamples) noexcept;
    const AnalogDriftDraws& drawAnalogDrift (int numSamples) noexcept;

    // The input transformer's targets as last set, and whether its ramps have arrived at them (then a
    // call over several sub-blocks gives what a call per sub-block gives).
    void setInputTransformerTargets (const TremorStage::Targets& targets) noexcept;
    bool inputTransformerSettled() const noexcept;
    TremorStage::Targets inputTransformerTargets;
    void applyBandDraws (const std::array<AnalogDriftDraws::Band, 4>& draws) noexcept;

    // One grid sub-block of a bands-only stretch: where it lies in the stretch, the slot values due at
    // its start, its drift draws for the bands and the filter redraws that take effect at its start.
    struct BandsOnlySegment
    {
        int start = 0, count = 0;
        int numApplied = 0;
        std::array<int, ParameterSmoother::numSlots> appliedSlot{};
        std::array<float, ParameterSmoother::numSlots> appliedValue{};
        std::array<AnalogDriftDraws::Band, 4> bandDraws{};
        bool highPassRedrawn = false, lowPassRedrawn = false, dcHighPassRedrawn = false;
        double highPassQDeviation = 0.0, lowPassQDeviation = 0.0, dcHighPassFrequencyHz = 0.0;
    };
    static constexpr int maxBandsOnlySegments = 64;
    // The widest lane group a stage forms from the start of its call (the saturation cells shape four
    // samples at once and choose the shape per group; their DC trackers step two samples at once), so a
    // call's rounding depends on where it starts. A stretch only goes on past a sub-block that ends a
    // multiple of this after the stretch's start: then every group of the one call over the stretch is
    // a group of the sub-block's own call, and the stretch gives the plain chain's output bit for bit.
    static constexpr int bandsOnlyLaneGroup = N_735::laneGroup;
    struct BandsOnlyPlan
    {
        std::array<BandsOnlySegment, maxBandsOnlySegments> segments;
        int numSegments = 0;
    };
    BandsOnlyPlan bandsOnlyPlan;

    // The block may run as bands-only stretches: only band frequencies move, and nothing else that a
    // sub-block would step (ramps, drives, gains, bypass, the HP move, the listen filter) is moving or
    // about to move.
    bool bandsOnlyBlockAllowed (const juce::AudioBuffer<double>& buffer) const noexcept;
    void processBandsOnlyBlock (juce::AudioBuffer<double>& buffer, int piece) noexcept;
    void processBandsOnlyStretch (juce::AudioBuffer<double>& buffer) noexcept;

    // The chain in parts, shared by the sub-block and the bands-only paths. With a plan, the HP, LP
    // and DC high-pass take their redraws at the planned sub-block starts.
    struct ChainStart
    {
        double voicingEnableValue = 1.0;
        bool perSampleOutput = false, perSampleTrim = false;
    };
    ChainStart beginChain (int numSamples) noexcept;
    void runStagesBeforeBands (juce::AudioBuffer<double>& work) noexcept;
    void runStagesAfterBands (juce::AudioBuffer<double>& work, const ChainStart& start,
                              const BandsOnlyPlan* plan) noexcept;
    // The work view (the chain runs in place on the caller's buffer) and the dry copy, delayed like
    // the wet path; without a mix to feed, the dry path's delay line only takes the input.
    juce::AudioBuffer<double> beginWorkAndDry (juce::AudioBuffer<double>& buffer, int channels,
                                               juce::AudioBuffer<double>& dry) noexcept;
    void finishChain (juce::AudioBuffer<double>& buffer, juce::AudioBuffer<double>& work,
                      const juce::AudioBuffer<double>& dry, const ChainStart& start) noexcept;
    template <typename RedrawnFn, typename ApplyFn, typename StageFn>
    void runBetweenRedraws (juce::AudioBuffer<double>& work, const BandsOnlyPlan& plan, bool runs,
                            RedrawnFn&& redrawn, ApplyFn&& apply, StageFn&& stage) noexcept;

    // Soloed section (soloEnabled) or -1: every section may run.
    int soloedSection() const noexcept;

    // The LS, HP and DC high-pass rule: in place at 1, skipped at 0, else the first samples in which the
    // ramp is above 0 run the stage and every sample is blended with the dry copy by the ramp.
    template <typename StageFn>
    void runCrossfadedStage (juce::AudioBuffer<double>& work, const LinearRamp& ramp,
                             StageFn&& stage) noexcept;
    void runHighPassStages (juce::AudioBuffer<double>& work, const BandsOnlyPlan* plan) noexcept;

    // The Hammer's transformers and model (base rate), and its post stages at the base rate.
    void runHammer (juce::AudioBuffer<double>& work, double voicingEnableValue) noexcept;
    void runHammerPostAtBaseRate (juce::AudioBuffer<double>& work) noexcept;
    // Main Out or Trim Out on target: the smoother's per-sample gains for the slot while they are valid,
    // else the gain's own linear ramp over the block.
    void applyOutputGain (juce::AudioBuffer<double>& target, int n, int slot, bool perSample,
                          GainRamp& gain) noexcept;
    // The op-amp stage inside its oversampler: clipper, then the Hammer post on the oversampled block.
    void runOpAmpStageOversampled (juce::dsp::AudioBlock<double>& up, int baseSamples) noexcept;

    // Exponential gain ramp from the previous to the current Hammer drive (negated when `invert`) over
    // `span` samples, applied to the first `numSamples`.
    void applyDecibelRamp (double* const* channels, int numChannels, int numSamples, bool invert,
                           int span) const noexcept;
    struct DecibelRampGains
    {
        double from = std::numeric_limits<double>::quiet_NaN(), to = 0.0, steps = 0.0;
        double ratio = 1.0, start = 1.0;
    };
    mutable std::array<DecibelRampGains, 2> decibelRampCache; // audio thread only

    // Runs one of the three oversampled stages on `block` with its ring, delay line and oversampler.
    template <typename StageFn>
    void runOversampledStage (int stage, juce::AudioBuffer<double>& block, StageFn&& stageFn) noexcept;

    bool isMainEngine = false, isIirEngine = false;
    SampleRateContext* sampleRateContext = nullptr;

    // Per-sub-block state of the Hammer shared by the op-amp stage: active, ramp start position and
    // the samples in which it is still audible.
    bool hammerRunning = false;
    int hammerStartPosition = 0, hammerAudibleSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubProcessor)
};

// Frequency of a band with its step switch on: the frequency truncated to whole hertz, which for the
// band ranges (20 Hz and up, tables of at most 14 entries) is always the result; a smaller whole number
// would pick that entry of the table.
float quantiseToStepTable (const juce::Array<float>& table, float frequency) noexcept;

// A view of the first `numSamples` samples of `numChannels` channels of `storage` (no allocation).
juce::AudioBuffer<double> viewOf (juce::AudioBuffer<double>& storage, int numChannels,
                                  int numSamples) noexcept;
