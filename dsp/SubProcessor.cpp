/*
 * Runs one engine's audio through a fixed chain of voicing, saturation, band, shelf, filter,
 * Hammer and op-amp stages, then mix, trim and polarity. Settings reach it as atomics with dirty
 * flags, raised by parameterChanged and taken at the start of a block, so prepare has to run
 * before processBlock does more than collect changes. processBlock cuts a block into sub-blocks
 * for the smoother, the bypass fade and the prepared size; processSubBlock then handles bypass
 * around processChain. When nothing but band frequencies moves, longer stretches run with fewer
 * stage calls. Three stages can run oversampled, with plain delays standing in for the
 * oversamplers when that is switched off, so the latency stays the same.
 */
#include "dsp/SubProcessor.h"

#include "dsp/BandSaturation.h"
#include "dsp/FilterDesign.h"
#include "dsp/OpAmpClipper.h"
#include "dsp/VoicingSetup.h"
#include "processor/Identifiers.h"
#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

namespace
{
// The channel count is raised to at least 1, so a layout without channels still gets an
// oversampler that can be built and prepared.
std::unique_ptr<PolyphaseOversampler> makeOversampler (int channels, int factorIndex)
{
    return std::make_unique<PolyphaseOversampler> ((size_t)std::max (1, channels), factorIndex);
}

// Decibels to a linear gain, with a hard floor: -20 dB gives 10^-1 = 0.1, while -100 dB and below
// give exactly 0 instead of a tiny factor, so the lowest settings are true silence.
double gainFromDb (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

bool isOn (const std::atomic<float>& setting) noexcept
{
    return setting.load (std::memory_order_relaxed) != 0.0f;
}

// Relaxed is enough here: where a value is paired with a dirty flag, the exchange in take supplies
// the ordering, and elsewhere a setting is read on its own.
float read (const std::atomic<float>& setting) noexcept
{
    return setting.load (std::memory_order_relaxed);
}

// Call it after the value has been stored. The releasing exchange makes that store visible to the
// thread whose take sees the 1.
void raise (EngineSettings::Flag& flag) noexcept
{
    flag.exchange (1, std::memory_order_acq_rel);
}

// Reads and clears the flag in one step, so a raise arriving between the two cannot be lost: it
// lands either before the exchange, and is handled now, or after it, and is handled at the next
// call.
bool take (EngineSettings::Flag& flag) noexcept
{
    return flag.exchange (0, std::memory_order_acq_rel) != 0;
}

} // namespace

// A window on the first channels and samples of existing storage, without copying any audio. Both
// counts are clamped to what the storage holds, so a request for 3 channels of a stereo buffer
// yields 2; callers that loop over channels clamp their own count the same way. The view must not
// outlive the storage or a resize of it.
juce::AudioBuffer<double> viewOf (juce::AudioBuffer<double>& storage, int numChannels,
                                  int numSamples) noexcept
{
    const auto channels = juce::jlimit (0, storage.getNumChannels(), numChannels);
    const auto samples = juce::jlimit (0, storage.getNumSamples(), numSamples);
    return juce::AudioBuffer<double> (storage.getArrayOfWritePointers(), channels, 0, samples);
}

// Starts fully wet with no latency of its own: the dry signal is delayed outside the mixer, by the
// engine's dry delay. The wet buffer's size here is provisional, as prepare sizes it again.
MixerStage::MixerStage()
    : wetBuffer (1, 4096)
{
    wetBuffer.clear();
    mixer.setMixingRule (juce::dsp::DryWetMixingRule::linear);
    mixer.setWetMixProportion (1.0);
    mixer.setWetLatency (0.0);
}

//======================================================================================================
SubProcessor::SubProcessor (SampleRateContext* context, const juce::String& engineName)
    : bands{ { EqBand (2, "LB"), EqBand (2, "LMB"), EqBand (3, "MHB"), EqBand (3, "HB") } }
    , voicingStage (context)
    , voicingTwin (context)
    , hammerPost (context)
    , hammerPostFilter (context)
    , sampleRateContext (context)
{
    hpFilter = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    hpFilter->setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lpFilter = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    lpFilter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    hammerPostShaper = N_735::create (context);

    mixer = std::make_unique<MixerStage>();

    curveLowPassA = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    curveLowPassB = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    for (auto* f : { curveLowPassA.get(), curveLowPassB.get() })
    {
        f->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f->setResonance (0.707);
    }

    // The engine's name alone picks its role. The main engine smooths, fades and oversamples; the
    // IIR engine is used for measuring a curve and jumps to its settings instead.
    name = engineName;
    isMainEngine = name == ids::mainEngineName;
    isIirEngine = name == ids::iirEngineName;
    analogDrift.setSteady (isIirEngine);
    oversamplingLock = &ownLock;

    createDelaysAndOversamplers();

    // The stages' own field defaults are not the settings' defaults: the first prepare applies every
    // setting, whether or not a value arrived before it.
    for (int b = 0; b < EngineSettings::numBands; ++b)
        for (auto* flag : { &settings.bandSwitchDirty[b], &settings.bandFrequencyDirty[b],
                            &settings.bandGainDirty[b], &settings.bandTypeDirty[b] })
            raise (*flag);
    for (auto* flag :
         { &settings.dualMonoDirty, &settings.voicingDirty, &settings.highPassDirty, &settings.lowPassDirty,
           &settings.lsFrequencyDirty, &settings.lsGainDirty, &settings.hsFrequencyDirty,
           &settings.hsGainDirty, &settings.mixDirty, &settings.switchesDirty })
        raise (*flag);

    // The host needs a latency before the first prepare: the estimate for the default rate, which is
    // also what prepare will find there whether or not oversampling is switched on.
    if (!isIirEngine)
    {
        // The three oversampled stages sit in series, so their delays add up: a design of 20
        // samples would report 60. Factor index 0 means no oversampling at this rate and therefore
        // no latency.
        const auto index = factorIndexForRate (spec.sampleRate);
        latencySamples.store (index == 0 ? 0 : 3 * oversamplerLatency (index), std::memory_order_release);
    }

    startTimer (6, 50);
}

SubProcessor::~SubProcessor()
{
    // Stopped before the members are destroyed, so that no timer callback can reach an engine that
    // is being taken apart.
    stopTimer (6);
}

// Picks the oversampler by host rate, the higher index for the lower rates: 44100 and 48000 give
// 2, 88200 and 96000 give 1, and 192000 gives 0, which stands for no oversampling. The limit of
// 96000 appears again as a test in the processing methods; the two have to agree, or a stage would
// lose its latency delay.
int SubProcessor::factorIndexForRate (double rate) noexcept
{
    if (rate < 88200.0)
        return 2;
    if (rate <= 96000.0)
        return 1;
    return 0;
}

// Builds a throw-away oversampler just to ask it for its delay, rounded to whole samples. It
// allocates, so it belongs in construction and not in processing.
int SubProcessor::oversamplerLatency (int factorIndex)
{
    // The integer-latency design adds its fractional-delay compensation once prepared.
    auto probe = makeOversampler (1, factorIndex);
    probe->initProcessing (1);
    return (int)std::lround (probe->getLatencyInSamples());
}

void SubProcessor::createDelaysAndOversamplers()
{
    // The delays are copies of one prototype and so start out with the same set-up. Their actual
    // delay times are set later by updateOversamplingLatency.
    const LatencyDelayLine prototype (500);
    dryDelay = std::make_unique<LatencyDelayLine> (prototype);
    bypassDelay = std::make_unique<LatencyDelayLine> (prototype);
    for (auto& d : stageDelays)
        d = std::make_unique<LatencyDelayLine> (prototype);

    oversamplerChannels = std::max (1, (int)spec.numChannels);
    // An oversampler is built for each stage at each factor index up front. A change of factor
    // during processing then only selects another one and resets it, without allocating.
    for (int i = 0; i < numFactorIndices; ++i)
        for (auto& stage : oversamplers)
            stage[(size_t)i] = makeOversampler (oversamplerChannels, i);

    for (auto& stage : oversamplers)
        for (auto& o : stage)
            o->reset();
}

// Maps a stage of the chain to its place in the arrays: the op-amp stage reads array 0 and the
// others read stage + 1, so stage 1 reads array 2. This works only while the op-amp has the
// highest stage number. The factor index is clamped, so an index out of range picks the nearest
// oversampler.
PolyphaseOversampler& SubProcessor::oversamplerFor (int stage, int factorIndex) const noexcept
{
    // The oversampler arrays are kept op-amp first; rings and delays follow the chain order.
    const auto array = stage == opAmpOversampled ? 0 : stage + 1;
    return *oversamplers[(size_t)array][(size_t)juce::jlimit (0, numFactorIndices - 1, factorIndex)];
}

//======================================================================================================
void SubProcessor::bindSmoothedParameters (juce::AudioProcessorValueTreeState& tree)
{
    // Only the audio engine smooths; the curve engine shows where the sound settles.
    if (!isMainEngine)
    {
        // Without a bound smoother the setting changes are applied directly, which is what
        // applySmoothedChange and processBlock test for.
        smoother.unbind();
        return;
    }

    // The slots slew in the host parameters' own normalised domain.
    ParameterSmoother::SlotRanges ranges;
    // Binding is all or nothing: one slot without a host parameter leaves the smoother unbound, so
    // that no slot runs with a range that was never filled in.
    for (int j = 0; j < ParameterSmoother::numSlots; ++j)
    {
        auto* parameter = tree.getParameter (ParameterSmoother::slotIdentifier (j));
        if (parameter == nullptr)
        {
            smoother.unbind();
            return;
        }
        ranges[(size_t)j] = parameter->getNormalisableRange();
    }
    smoother.bind (settings, ranges);
}

// Brings the engine to a resting state at a new rate, size and layout. The order matters: smoother
// first, then the pending settings, then spec, and after that the stages and ramps that read spec.
// Buffers are resized and may be reallocated, so it must not overlap with processing.
void SubProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    // A missing rate falls back to 44100, since the rate divides and scales in the filter and ramp
    // set-up.
    const auto rate = newSpec.sampleRate > 0.0 ? newSpec.sampleRate : 44100.0;
    const auto channels = (int)newSpec.numChannels;
    // At least 1, because the processing loops advance by this size and a step of 0 would never
    // reach the end of a block.
    const auto maxBlock = std::max (1, (int)newSpec.maximumBlockSize);

    if (smoother.isBound())
        smoother.prepare (rate);

    // Runs after the smoother has the new rate, as it snaps the smoother's slots. The engine's own
    // spec still holds the previous rate at this point, which is why the pass filters, the shelves
    // and the oversampling latency are set again further down.
    applyPendingChanges (true);

    spec = newSpec;
    spec.sampleRate = rate;
    spec.maximumBlockSize = (juce::uint32)maxBlock;
    analogDrift.prepare();

    if (isIirEngine)
    {
        // The curve must show where the sound settles, not a ramp towards it.
        for (auto& band : bands)
            for (auto* section : { &band.mainSection, &band.spareSection, &band.dipSection })
                section->smoothing = false;
        bandLimitStage.smoothing = false;
        dcHighPass.smoothing = false;
    }

    // The curve engine measures 8192 samples at once; give it room for them in one piece.
    const auto storageLength = isIirEngine ? std::max (maxBlock, iirMeasurementLength) : maxBlock;
    // A layout without channels still gets one channel of storage, so the views and write pointers
    // taken from these buffers stay valid.
    const auto storageChannels = std::max (1, channels);
    for (auto* b :
         { &bypassOutBuffer, &bypassDryBuffer, &workBuffer, &dryBuffer, &hammerDryBuffer, &crossfadeBuffer })
    {
        b->setSize (storageChannels, storageLength, false, false, false);
        b->clear();
    }
    // Larger than the other buffers because the oversampled op-amp stage saves its upsampled block
    // here before fading the Hammer post. With 512 samples there is room for 4096, enough for any
    // factor up to 8.
    hammerPostDryBuffer.setSize (storageChannels, 8 * storageLength, false, false, false);
    hammerPostDryBuffer.clear();

    // The ramp starts at rest on the switch's current value, so an engine prepared with the Hammer
    // on does not fade it in. hammerActive has to agree with it, as runHammer clears the Hammer's
    // states whenever it finds this flag false on an active block.
    hammerRamp.reset (LinearRamp::lengthFor (rate, 0.02), isOn (settings.hammer) ? 1.0 : 0.0);
    hammerActive = isOn (settings.hammer);
    listenFilter.prepare (rate);

    // The stages are prepared for the storage length rather than the host's block, so the curve
    // engine's single long measurement fits as well.
    const juce::dsp::ProcessSpec stageSpec{ rate, (juce::uint32)storageLength,
                                            (juce::uint32)storageChannels };
    prepareStages (stageSpec);

    colour::prepareVoicingStages (stageSpec, voicingMin,
                                  smoothedSetting (ParameterSmoother::voicing, settings.voicing),
                                  voicingStage, voicingTwin, constants);

    for (auto* f : { lpFilter.get(), hpFilter.get() })
    {
        f->prepare (stageSpec);
        f->reset();
    }
    // Set again now that spec holds the new rate, with a deviation of 0: the plain response, until
    // the analog drift draws its first offset.
    updateLowPassCoefficients (0.0);
    updateHighPassCoefficients (0.0);

    filterdesign::prepareDriftStage (transformerTR, DriftSvf<double>::bumpOut, stageSpec, isMainEngine);
    filterdesign::prepareDriftStage (transformerHP, DriftSvf<double>::highPassOut, stageSpec, isMainEngine);
    hammerModel.prepare (stageSpec);
    // Within 1e-15 of std::tanh (below the output's own rounding) at about half the cost.
    hammerModel.approximateTanh = true;
    filterdesign::applyHammerTransformerSetup (transformerTR, transformerHP);

    // Reads the rate from spec, so it may only follow the assignment of spec above.
    prepareRampsAndGains();

    colour::prepareHammerPost (stageSpec, hammerPost, hammerPostFilter, *hammerPostShaper, constants);

    filterdesign::prepareDriftStage (lowShelf, DriftSvf<double>::lowShelfOut, stageSpec, isMainEngine);
    filterdesign::prepareDriftStage (highShelf, DriftSvf<double>::highShelfOut, stageSpec, isMainEngine);
    filterdesign::setShelfFrequency (lowShelf,
                                     smoothedSetting (ParameterSmoother::lsFrequency, settings.lsFrequency));
    filterdesign::setShelfGain (lowShelf, smoothedSetting (ParameterSmoother::lsGain, settings.lsGain));
    filterdesign::setShelfFrequency (highShelf,
                                     smoothedSetting (ParameterSmoother::hsFrequency, settings.hsFrequency));
    filterdesign::setShelfGain (highShelf, smoothedSetting (ParameterSmoother::hsGain, settings.hsGain));

    prepareOversampling (stageSpec);

    {
        auto mixerSpec = stageSpec;
        if (isIirEngine)
        {
            mixerSpec.maximumBlockSize = (juce::uint32)iirMeasurementLength;
            mixerSpec.numChannels = 1;
        }
        // The curve engine measures on one channel with a fixed length, so its mixer is sized for
        // that and not for the host's layout.
        mixer->wetBuffer.setSize ((int)mixerSpec.numChannels, (int)mixerSpec.maximumBlockSize, false, false,
                                  false);
        mixer->wetBuffer.clear();
        mixer->mixer.prepare (mixerSpec);
        mixer->mixer.reset();
        // The mixer has just been reset, so no volume ramp is left to wait for.
        mixSettlingSamples = 0;
    }

    for (auto* f : { curveLowPassA.get(), curveLowPassB.get() })
    {
        f->prepare (stageSpec);
        f->reset();
    }

    // Set last: until here processBlock only takes over settings and returns without touching the
    // audio.
    prepared = true;
}

void SubProcessor::prepareStages (const juce::dsp::ProcessSpec& s)
{
    inputTransformer.sampleRate = s.sampleRate > 0.0 ? s.sampleRate : 44100.0;
    inputTransformer.numChannels = std::max (1, (int)s.numChannels);
    // Ramps are off while the first targets go in, so the transformer begins at the current Tremor
    // gain instead of gliding to it. They are switched on afterwards for every engine but the
    // curve engine, whose response must not depend on a glide.
    inputTransformer.setRampsOn (false);
    inputTransformer.prepare (s);
    setInputTransformerTargets (TremorStage::targetsForTremorGain (
        smoothedSetting (ParameterSmoother::tremorGain, settings.tremorGain), 0.0));
    inputTransformer.setRampsOn (!isIirEngine);

    for (auto& band : bands)
        band.prepare (s);
    filterdesign::prepareBandLimit (bandLimitStage, s);
    filterdesign::prepareDcHighPass (dcHighPass, s);
}

// Puts the output gains and the crossfades on the values the settings ask for, so the first block
// after prepare does not fade in the trims, bypass or polarity. The crossfade ramps created here
// share one length, which limitSubBlock relies on when it uses the bypass ramp's length for a fade
// of the high-pass.
void SubProcessor::prepareRampsAndGains()
{
    const auto rate = spec.sampleRate;

    voicingDrive.reset (rate, 2.0);
    voicingDrive.setCurrentAndTargetValue (0.0);
    opAmpDrive.reset (rate, 0.05);
    opAmpDrive.setCurrentAndTargetValue (0.0);
    hammerAmount.reset (rate, 0.05);
    hammerAmount.setCurrentAndTargetValue (1.0);
    voicingEnable.reset (rate, 0.03);
    voicingEnable.setCurrentAndTargetValue (controlFlags.voicingFlagOn() ? 1.0 : 0.0);
    outputGain.reset (rate, 0.05);
    outputGain.setCurrentAndTargetValue (gainFromDb (read (settings.mainOut)));
    trimGain.reset (rate, 0.05);
    trimGain.setCurrentAndTargetValue (gainFromDb (read (settings.trimOut)));

    const auto rampLength = LinearRamp::lengthFor (rate, 0.02);
    bypassRamp.reset (rampLength, isOn (settings.bypass) ? 1.0 : 0.0);
    polarityRamp.reset (rampLength, isOn (settings.polarity) ? 1.0 : 0.0);
    // The same conditions as in the chain, apart from a solo: switched on, a position other than
    // 0, and the control's flag on. A solo that excludes the high-pass therefore fades it out
    // during the first blocks.
    const auto hpOn =
        isOn (settings.hpActive) && (int)read (settings.hpPosition) != 0 && controlFlags.highPassFlagOn();
    hpOnRamp.reset (rampLength, hpOn ? 1.0 : 0.0);
    const auto lsOn = isOn (settings.lsActive) && controlFlags.lowShelfFlagsOn();
    lowShelfRamp.reset (rampLength, lsOn ? 1.0 : 0.0);
    // The DC high-pass has no switch. Its ramp leaves 1 only while the filter is being moved
    // between the pre and post position.
    dcHighPassRamp.reset (rampLength, 1.0);
    // Previous and current are equal, so no drive ramp is pending; the next beginChain shifts
    // these values and ramps from 0 dB.
    hammerDriveDbPrevious = hammerDriveDbCurrent = 0.0;
    opAmpDriveDbPrevious = opAmpDriveDbCurrent = 0.0;
    // Taken over directly: without this a post setting would look like a change, and the first
    // blocks would fade both high-passes out and in again.
    appliedHpPosition = (int)read (settings.hpPostHammer);
}

//======================================================================================================
// Oversampling and latency

void SubProcessor::prepareOversampling (const juce::dsp::ProcessSpec& s)
{
    for (auto* d : { dryDelay.get(), bypassDelay.get(), stageDelays[0].get(), stageDelays[1].get(),
                     stageDelays[2].get() })
        d->prepare (s);

    const auto channels = std::max (1, (int)s.numChannels);
    // The rings hold the latest base-rate input of each oversampled stage. They are cleared
    // together with the pending flags, since audio from before the prepare must not be fed into a
    // freshly reset oversampler.
    for (auto& ring : historyRings)
    {
        ring.samples.setSize (channels, historyLength, false, false, false);
        ring.samples.clear();
        ring.writePosition = 0;
    }
    warmScratch.setSize (channels, historyLength, false, false, false);
    warmScratch.clear();
    warmPending.fill (false);

    // The oversamplers' filter stages keep the channel count they were built with; rebuild them only if
    // a wider layout arrives (never with the mono and stereo layouts the processor accepts).
    if (channels > oversamplerChannels)
    {
        oversamplerChannels = channels;
        for (int i = 0; i < numFactorIndices; ++i)
            for (auto& stage : oversamplers)
                stage[(size_t)i] = makeOversampler (channels, i);
    }

    for (auto& stage : oversamplers)
        for (auto& o : stage)
        {
            // Sizes the latency-compensation delay for the channels that will run through it.
            o->numChannels = (size_t)channels;
            o->initProcessing ((size_t)std::max (1u, s.maximumBlockSize));
            o->reset();
        }

    // Has to be true before the call below, which otherwise stops after choosing the factor and
    // leaves the delays and the reported latency as they were.
    oversamplersReady = true;
    updateOversamplingLatency();
}

// Chooses the active factor from the switch and the rate: at 48000 the index is 2 with
// oversampling on and 0 with it off. It allocates nothing and takes no lock, so a running block
// can call it.
void SubProcessor::selectOversamplingFactor() noexcept
{
    const auto newIndex = isOn (settings.oversampling) ? factorIndexForRate (spec.sampleRate) : 0;
    // An unchanged factor must return here: the resets below would wipe the filter states of
    // oversamplers that are in use.
    if (newIndex == oversamplingIndex)
        return;

    oversamplingIndex = newIndex;
    for (int stage = 0; stage < numOversampledStages; ++stage)
        oversamplerFor (stage, newIndex).reset();
    // The oversamplers chosen now start empty. Each stage fills its own from the history ring the
    // next time it runs, which is why the flags are kept per stage.
    if (newIndex != 0)
        warmPending.fill (true);
}

// Sets the stage delays, the dry and bypass delays and the reported latency together, so that all
// paths arrive at the same time. The latency follows from the rate alone and not from the switch:
// toggling oversampling leaves it unchanged, and the host has nothing to compensate again.
void SubProcessor::updateOversamplingLatency()
{
    int total = 0;
    {
        const juce::ScopedLock lock (*oversamplingLock);

        selectOversamplingFactor();
        if (!oversamplersReady)
            return;

        std::array<int, numOversampledStages> stageLatency{ 0, 0, 0 };
        // The index for the rate, deliberately not oversamplingIndex, which is 0 while
        // oversampling is switched off although the stage delays are still needed then.
        const auto k = factorIndexForRate (spec.sampleRate);
        if (!isIirEngine && k != 0)
            for (int stage = 0; stage < numOversampledStages; ++stage)
                stageLatency[(size_t)stage] =
                    (int)std::lround (oversamplerFor (stage, k).getLatencyInSamples());

        for (int stage = 0; stage < numOversampledStages; ++stage)
        {
            stageDelays[(size_t)stage]->setDelay ((double)stageLatency[(size_t)stage]);
            total += stageLatency[(size_t)stage];
        }
        // The dry and the bypassed signal skip all three stages, so they wait for the sum: with 20
        // samples per stage, 60.
        dryDelay->setDelay ((double)total);
        bypassDelay->setDelay ((double)total);
    }

    // Published outside the lock and only on a change.
    if (latencySamples.load (std::memory_order_relaxed) != total)
        latencySamples.store (total, std::memory_order_release);
}

// Appends a block to a circular history. With a history of 8, a write position of 6 and a block of
// 11, the first 3 samples are skipped, the writing starts at slot (6 + 3) % 8 = 1, 7 samples go to
// slots 1 to 7 and the last one to slot 0. The position becomes 17 % 8 = 1, which is the slot of
// the oldest sample.
void SubProcessor::writeHistoryRing (HistoryRing& ring, const juce::AudioBuffer<double>& block) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = std::min (ring.samples.getNumChannels(), block.getNumChannels());
    // Only the last historyLength samples of the block can stay in the ring.
    const auto kept = std::min (n, historyLength);
    const auto skipped = n - kept;
    const auto start = (ring.writePosition + skipped) % historyLength;
    const auto first = std::min (kept, historyLength - start);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = block.getReadPointer (ch, skipped);
        auto* out = ring.samples.getWritePointer (ch);
        std::copy (in, in + first, out + start);
        std::copy (in + first, in + kept, out);
    }
    ring.writePosition = (ring.writePosition + n) % historyLength;
}

// Plays a stage's recent input through an oversampler and throws the result away, so that its
// filters hold the state they would have had if they had been running. Without it, switching
// oversampling on would start from silence.
void SubProcessor::warmOversampler (PolyphaseOversampler& oversampler, const HistoryRing& ring) noexcept
{
    const auto channels = std::min (ring.samples.getNumChannels(), warmScratch.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = ring.samples.getReadPointer (ch);
        auto* out = warmScratch.getWritePointer (ch);
        // The write position is also the oldest sample, so reading from there restores the order
        // in time. The filters need the history oldest first.
        for (int i = 0; i < historyLength; ++i)
            out[i] = in[(ring.writePosition + i) % historyLength];
    }

    // The history is fed in pieces no longer than the block size the oversampler was prepared for.
    const auto piece = std::max (1, (int)spec.maximumBlockSize);
    const auto processChannels = std::min ((int)spec.numChannels, warmScratch.getNumChannels());
    if (processChannels <= 0)
        return;
    juce::dsp::AudioBlock<double> whole (warmScratch);
    whole = whole.getSubsetChannelBlock (0, (size_t)processChannels);
    for (int start = 0; start < historyLength; start += piece)
    {
        auto part = whole.getSubBlock ((size_t)start, (size_t)std::min (piece, historyLength - start));
        // Both directions run, because the upsampling and the downsampling filters each have a
        // past. The audio is written back into the scratch buffer, which is filled anew for the
        // next warm-up.
        oversampler.processSamplesUp (part);
        oversampler.processSamplesDown (part);
    }
}

// Runs a stage either at the raised rate or at the base rate with the same delay. In the main
// engine at up to 96 kHz the history ring and the stage delay are fed in both cases, so either
// path can take over with a proper past. The stage function receives the block and the factor it
// runs at, 1 meaning the base rate.
template <typename StageFn>
void SubProcessor::runOversampledStage (int stage, juce::AudioBuffer<double>& block,
                                        StageFn&& stageFn) noexcept
{
    const auto n = block.getNumSamples();
    if (n == 0)
        return;

    const auto oversampled = isOn (settings.oversampling) && oversamplingIndex != 0 && isMainEngine;

    if (isMainEngine && spec.sampleRate <= 96000.0)
    {
        auto& ring = historyRings[(size_t)stage];
        // The warm-up comes before the ring takes the present block. The other way round, this
        // block would pass through the oversampler twice: once as history and once as audio.
        if (oversampled && warmPending[(size_t)stage])
        {
            warmOversampler (oversamplerFor (stage, oversamplingIndex), ring);
            warmPending[(size_t)stage] = false;
        }
        writeHistoryRing (ring, block);

        if (oversampled)
        {
            // The delay's output is not used on this path, but its contents must stay current for
            // the moment oversampling is switched off.
            stageDelays[(size_t)stage]->pushBlock (block);

            auto& o = oversamplerFor (stage, oversamplingIndex);
            const auto channels = std::min ((size_t)block.getNumChannels(), o.numChannels);
            // Built from the pointers, not copied from a temporary block: a copy right after the delay
            // line's stores costs a stalled wide load from the stack per call.
            juce::dsp::AudioBlock<double> base (block.getArrayOfWritePointers(), channels, (size_t)n);
            const juce::dsp::AudioBlock<const double> input (block.getArrayOfReadPointers(), channels,
                                                             (size_t)n);
            auto up = o.processSamplesUp (input);
            stageFn (up, (int)o.getOversamplingFactor());
            o.processSamplesDown (base);
            return;
        }

        // With oversampling off the delay replaces the oversampler's latency, so the stage still
        // comes out aligned with the dry path.
        stageDelays[(size_t)stage]->process (block);
    }

    juce::dsp::AudioBlock<double> base (block);
    stageFn (base, 1);
}

// Takes the place of the chain while bypassed: the rings, the stage delays and the dry delay go on
// recording the input. When the bypass ends, they then hold recent audio instead of samples from
// before it began. Above 96 kHz the delays are 0 and there is nothing to keep up.
void SubProcessor::processLatencyAlignedDry (const juce::AudioBuffer<double>& buffer) noexcept
{
    if (!isMainEngine || spec.sampleRate > 96000.0 || !prepared)
        return;

    for (int stage = 0; stage < numOversampledStages; ++stage)
    {
        writeHistoryRing (historyRings[(size_t)stage], buffer);
        stageDelays[(size_t)stage]->pushBlock (buffer);
    }
    dryDelay->pushBlock (buffer);
}

//======================================================================================================
// Settings hand-off

void SubProcessor::parameterChanged (const juce::String& identifier, float value) noexcept
{
    // Counts the notifications themselves, including those that carry an unchanged value or an
    // identifier no setting answers to.
    parameterChangeCount.fetch_add (1, std::memory_order_relaxed);
    storeSetting (identifier, value);
}

// Files a value under its identifier and marks what depends on it. The step switch and the gain of
// a band have side effects and are caught first; everything else goes through the table lookup,
// where an unknown identifier is ignored.
void SubProcessor::storeSetting (const juce::String& identifier, float value) noexcept
{
    for (int b = 0; b < EngineSettings::numBands; ++b)
    {
        const auto& band = ids::bands[(size_t)b];
        if (identifier == band.step)
        {
            // The step switch changes how the stored frequency is read: send the frequency again.
            settings.bandStep[b].store (value);
            // Calls itself with the frequency's identifier and the stored, unchanged value. That
            // value then runs through the normal route, where its dirty flag makes applySlotValue
            // read it with the new step setting.
            storeSetting (band.freq, read (settings.bandFrequency[b]));
            return;
        }
        if (identifier == band.gain)
        {
            settings.bandGain[b].store (value);
            setBandGain (b, value);
            return;
        }
    }

    auto slot = settings.find (identifier);
    if (slot.value == nullptr)
        return;
    // Value first, flag second: a flag seen before its value would let the audio side apply the
    // old one and clear the flag, and the change would be lost.
    slot.value->store (value);
    if (slot.dirty != nullptr)
        raise (*slot.dirty);
}

// Works out the gain a band really gets. The gain the user set stays in bandGain, and the possibly
// forced one goes to effectiveBandGain. If the hunting state returns no value, neither the
// effective gain nor its flag is touched.
void SubProcessor::setBandGain (int band, float gainDb) noexcept
{
    if (!juce::isPositiveAndBelow (band, EngineSettings::numBands))
        return;

    // While hunting, every stored band gain is forced; the stored value itself stays as it came.
    if (const auto effective = hunting.effectiveGain (gainDb))
    {
        settings.effectiveBandGain[band].store (*effective);
        raise (settings.bandGainDirty[band]);
    }
}

// Takes every raised flag once and brings the stages in line with the settings. From prepare the
// values are applied at once; from a running block, smoothed ones are handed to the smoother,
// which applies them at its own points in time.
void SubProcessor::applyPendingChanges (bool fromPrepare) noexcept
{
    // Slots are snapped before anything is applied, because the calls below read the slots'
    // current values and would otherwise set the stages to a point halfway through a glide.
    if (smoother.isBound() && fromPrepare)
        smoother.snapAllSlots();

    for (int b = 0; b < EngineSettings::numBands; ++b)
        applyBandChanges (b, fromPrepare);

    if (take (settings.voicingDirty))
        applySmoothedChange (ParameterSmoother::voicing, settings.voicing, fromPrepare);

    // A new position goes in with a deviation of 0, replacing the last drift offset until the
    // drift draws another one.
    if (take (settings.highPassDirty))
        updateHighPassCoefficients (0.0);
    if (take (settings.lowPassDirty))
        updateLowPassCoefficients (0.0);

    applyShelfChanges (fromPrepare);

    if (take (settings.dualMonoDirty))
        for (auto& band : bands)
            band.perSide = isOn (settings.dualMono);

    if (take (settings.switchesDirty))
    {
        // While audio runs, only the factor is selected: the switch does not alter the latency, so
        // the delays need no update, and the lock in updateOversamplingLatency is avoided.
        if (fromPrepare)
            updateOversamplingLatency();
        else
            selectOversamplingFactor();
    }
}

void SubProcessor::applyShelfChanges (bool fromPrepare) noexcept
{
    if (take (settings.lsFrequencyDirty))
        applySmoothedChange (ParameterSmoother::lsFrequency, settings.lsFrequency, fromPrepare);
    if (take (settings.lsGainDirty))
        applySmoothedChange (ParameterSmoother::lsGain, settings.lsGain, fromPrepare);
    if (take (settings.hsFrequencyDirty))
        applySmoothedChange (ParameterSmoother::hsFrequency, settings.hsFrequency, fromPrepare);
    if (take (settings.hsGainDirty))
        applySmoothedChange (ParameterSmoother::hsGain, settings.hsGain, fromPrepare);
    if (take (settings.mixDirty))
        applySmoothedChange (ParameterSmoother::mix, settings.mix, fromPrepare);
}

// Three routes for one change: without a smoother the stored setting goes straight to the stage,
// from prepare the slot's present value is applied at once, and in a running block the smoother is
// merely asked to apply the slot again.
void SubProcessor::applySmoothedChange (int slot, const std::atomic<float>& setting,
                                        bool fromPrepare) noexcept
{
    if (!smoother.isBound())
        applySlotValue (slot, read (setting));
    else if (fromPrepare)
        applySmoothedParameter (slot);
    else
        smoother.requestReapply (slot);
}

// The slot is marked with the very value handed to the stage, so the smoother's record of what was
// applied cannot drift away from what the stage holds.
void SubProcessor::applySmoothedParameter (int slot) noexcept
{
    const auto v = smoother.slotCurrentValue (slot);
    applySlotValue (slot, v);
    smoother.markApplied (slot, v);
}

// The one place where a slot's value reaches its stage, used by the smoother, by prepare and by
// the bands-only path. The values are in the setting's own units; band frequency and gain slots
// are recognised by range, the others by name.
void SubProcessor::applySlotValue (int slot, float v) noexcept
{
    if (ParameterSmoother::isBandFrequencySlot (slot))
    {
        // The four frequency slots follow each other from lbFrequency on, so the difference is the
        // band index. The gain slots are laid out the same way from lbGain.
        const auto b = slot - ParameterSmoother::lbFrequency;
        auto& band = bands[(size_t)b];
        // The table lookup belongs here and not where the setting is stored: a stored frequency
        // keeps its raw value, and the step switch can be toggled back and forth without losing
        // it.
        band.frequency = isOn (settings.bandStep[b]) ? quantiseToStepTable (bandStepHz (b), v) : v;
        band.updateBandFilters();
        return;
    }

    if (ParameterSmoother::isBandGainSlot (slot))
    {
        // A moving band gain is forced while hunting, like a stored one.
        if (const auto g = hunting.effectiveGain (v))
        {
            auto& band = bands[(size_t)(slot - ParameterSmoother::lbGain)];
            band.gainDb = *g;
            band.updateBandFilters();
        }
        return;
    }

    switch (slot)
    {
        case ParameterSmoother::voicing:
            applyVoicing (v);
            break;
        case ParameterSmoother::lsFrequency:
            filterdesign::setShelfFrequency (lowShelf, v);
            break;
        case ParameterSmoother::lsGain:
            filterdesign::setShelfGain (lowShelf, v);
            break;
        case ParameterSmoother::hsFrequency:
            filterdesign::setShelfFrequency (highShelf, v);
            break;
        case ParameterSmoother::hsGain:
            filterdesign::setShelfGain (highShelf, v);
            break;
        case ParameterSmoother::mix:
        {
            // The setting is the percentage of dry signal, so it is turned round: 0 gives a wet
            // share of 1, 25 gives 0.75 and 100 gives 0. Values outside that range are clamped.
            const auto wet = juce::jlimit (0.0, 1.0, 1.0 - (double)v / 100.0);
            if (wet != mixWetProportion)
            {
                // The mixer's volumes ramp over 50 ms (juce::dsp::DryWetMixer's fixed ramp).
                mixWetProportion = wet;
                // Counts how long the mixer may still be ramping, at 48 kHz floor (2400) + 1 =
                // 2401 samples. finishChain counts it down as it mixes.
                mixSettlingSamples = (int)std::floor (0.05 * spec.sampleRate) + 1;
            }
            mixer->mixer.setWetMixProportion (wet);
            break;
        }
        default:
            // "Tremor Gain" is read at the input transformer's drift points, the gains per sub-block.
            break;
    }
}

// Reads a frequency as an index into the step table, with fractions cut off: 3.9 picks entry 3.
// Negative values pick the first entry, and NaN or infinity count as 0. A number larger than the
// table is taken as a frequency already: with 12 entries, 250.7 comes back as 250. An empty table
// gives back the whole number as well.
float quantiseToStepTable (const juce::Array<float>& table, float frequency) noexcept
{
    // The clamp keeps the conversion to int in range, as converting a larger float is undefined.
    const auto whole =
        std::isfinite (frequency) ? (int)std::trunc (juce::jlimit (-1.0e6f, 1.0e6f, frequency)) : 0;
    if (whole > table.size() || table.isEmpty())
        return (float)whole;
    return table[juce::jlimit (0, table.size() - 1, whole)];
}

// Handles the four flags of one band. Switch and type take effect at once, whereas frequency and
// gain go through the smoother if there is one.
void SubProcessor::applyBandChanges (int b, bool fromPrepare) noexcept
{
    auto& band = bands[(size_t)b];

    // Flat is the reverse of the switch. The band's filters are not recomputed here, as its
    // frequency, gain and type remain what they were.
    if (take (settings.bandSwitchDirty[b]))
        band.flat = !isOn (settings.bandActive[b]);

    if (take (settings.bandFrequencyDirty[b]))
        applySmoothedChange (ParameterSmoother::lbFrequency + b, settings.bandFrequency[b], fromPrepare);

    if (take (settings.bandGainDirty[b]))
    {
        if (smoother.isBound())
        {
            // The slot reads the stored gain and forces it while hunting when it applies it.
            if (fromPrepare)
                applySmoothedParameter (ParameterSmoother::lbGain + b);
            else
                smoother.requestReapply (ParameterSmoother::lbGain + b);
        }
        else
        {
            // Without a smoother nothing else applies the hunting rule on the way to the band, so
            // this reads the effective gain and not the one the user set.
            band.gainDb = read (settings.effectiveBandGain[b]);
            band.updateBandFilters();
        }
    }

    if (take (settings.bandTypeDirty[b]))
    {
        // The type is clamped to 0 to 2 before use. Types 0 and 1 run the main and dip sections as
        // a cascade, type 2 does not; the flags must be set before the filters are recomputed.
        band.type = juce::jlimit (0, 2, (int)read (settings.bandType[b]));
        band.mainSection.cascade = band.type != 2;
        band.dipSection.cascade = band.type != 2;
        band.updateBandFilters();
    }
}

// The stages take the new voicing straight away, but the drives and the Hammer amount only get new
// targets. They move as processSubBlock skips their ramps by the length of each sub-block.
void SubProcessor::applyVoicing (float voicing) noexcept
{
    const auto targets =
        colour::applyVoicing (voicing, voicingStage, voicingTwin, *hammerPostShaper, constants);
    voicingDrive.setTargetValue (targets.voicingDriveDb);
    opAmpDrive.setTargetValue (targets.opAmpDriveDb);
    hammerAmount.setTargetValue (targets.hammerAmount);
}

// The deviation offsets the filter's Q for the analog drift, and 0 gives the nominal response. The
// position is read afresh from the setting, so a redraw also picks up the latest one.
void SubProcessor::updateHighPassCoefficients (double deviation) noexcept
{
    filterdesign::updateHighPassCoefficients (*hpFilter, read (settings.hpPosition), deviation,
                                              spec.sampleRate);
}

void SubProcessor::updateLowPassCoefficients (double deviation) noexcept
{
    filterdesign::updateLowPassCoefficients (*lpFilter, read (settings.lpPosition), deviation,
                                             spec.sampleRate);
}

//======================================================================================================
// Processing

void SubProcessor::processBlock (juce::AudioBuffer<double>& buffer) noexcept
{
    // Comes before the test below, so changes that arrive ahead of the first prepare are taken
    // over as well.
    applyPendingChanges (false);

    if (!prepared)
        return;

    const auto n = buffer.getNumSamples();
    // The longest piece that both the prepared block size and the buffers can take. A host block
    // of 1000 samples with a piece of 512 runs as 512 and 488 when nothing else cuts it.
    const auto piece = std::max (1, std::min ((int)spec.maximumBlockSize, workBuffer.getNumSamples()));
    auto subBlock = [&buffer] (int offset, int count) noexcept
    {
        return juce::AudioBuffer<double> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset,
                                          count);
    };

    if (!smoother.isBound())
    {
        if (n <= piece)
        {
            // The whole buffer is passed on rather than a view, because a view does not carry
            // JUCE's mark for a cleared buffer, which beginWorkAndDry looks at.
            processSubBlock (buffer);
            return;
        }
        for (int start = 0; start < n; start += piece)
        {
            auto part = subBlock (start, std::min (piece, n - start));
            processSubBlock (part);
        }
        return;
    }

    // Starts the smoother's block before the test for the bands-only path, which asks which slots
    // are moving in this block.
    smoother.beginBlockSmoothing();
    if (bandsOnlyBlockAllowed (buffer))
    {
        processBandsOnlyBlock (buffer, piece);
        return;
    }
    // The smoother decides where to cut. It calls back to shorten a sub-block, to apply the slots
    // that are due and to process the samples.
    smoother.runSubBlocks (
        n, [this, piece] (int d) noexcept { return limitSubBlock (d, piece); },
        [this] (int slot, float v) noexcept { applySlotValue (slot, v); },
        [&] (int offset, int count) noexcept
        {
            if (offset == 0 && count == n)
            {
                processSubBlock (buffer);
                return;
            }
            auto part = subBlock (offset, count);
            processSubBlock (part);
        });
}

// Shortens a proposed sub-block so that fades end on its boundary, where the next step can act.
// With a fade of 960 samples at position 700, 260 remain, and a proposal of 512 becomes 260.
int SubProcessor::limitSubBlock (int d, int piece) const noexcept
{
    d = std::min (d, piece);

    // The pre/post switch moves the HP and the DC high-pass only once both have faded out: end the
    // sub-block where their fade-out ends, so the move happens on time.
    const auto hpMoves = (int)read (settings.hpPostHammer) != appliedHpPosition;
    // The ramp's target is set only when the sub-block runs, so a switched setting is recognised
    // here by the two disagreeing. The coming fade has its full length ahead, hence the limit to
    // getLength.
    const auto bypassMoves = (read (settings.bypass) >= 0.5f) != (bypassRamp.getTarget() >= 0.5);
    if (hpMoves || bypassMoves)
        d = std::min (d, bypassRamp.getLength());
    if (hpMoves)
        for (const auto* ramp : { &hpOnRamp, &dcHighPassRamp })
            if (ramp->getTarget() <= 0.0 && ramp->isRunning())
                d = std::min (d, ramp->getLength() - ramp->getPosition());

    // A bypass fade ends on a sub-block boundary.
    if (bypassRamp.isRunning())
        d = std::min (d, bypassRamp.getLength() - bypassRamp.getPosition());
    // At least one sample, or the loop that cuts the block would stop advancing.
    return std::max (1, d);
}

// The output gain as it is now, in whichever form is in use: the last one the smoother produced,
// or the stored decibels converted.
double SubProcessor::outputGainInEffect (int slot, const std::atomic<float>& setting) const noexcept
{
    return smoother.isBound() ? smoother.lastGain (slot) : gainFromDb (read (setting));
}

int SubProcessor::soloedSection() const noexcept
{
    return soloEnabled.load (std::memory_order_relaxed) != 0 ? soloSection.load (std::memory_order_relaxed)
                                                             : (int)noSection;
}

// Puts the bypass around the chain in one of three ways: while the fade runs, chain and delayed
// input are both computed and blended; when fully bypassed, only the delayed input passes;
// otherwise only the chain runs. The delays and histories get the input in all three cases at the
// rates that use them.
void SubProcessor::processSubBlock (juce::AudioBuffer<double>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    if (n == 0)
        return;

    // Moved to the end of this sub-block before the chain reads them, so beginChain sees the
    // values to be reached by its last sample.
    voicingDrive.skip (n);
    opAmpDrive.skip (n);
    hammerAmount.skip (n);
    // Read once for the whole sub-block, as the setting can change on another thread before
    // finishChain uses it.
    polarityOn = isOn (settings.polarity);

    // Bypass always crossfades in "main", polarity on or not: switching at once from the inverted wet
    // signal to the dry one would step by twice the signal.
    const auto bypassTarget = isOn (settings.bypass) ? 1.0 : 0.0;
    if (isMainEngine)
        bypassRamp.setTarget (bypassTarget);
    else
        bypassRamp.jumpTo (bypassTarget);

    const auto channels = std::min (buffer.getNumChannels(), bypassDryBuffer.getNumChannels());

    if (bypassRamp.isRunning())
    {
        auto dry = viewOf (bypassDryBuffer, channels, n);
        // Copied before the chain runs, because the chain works in place on the buffer.
        for (int ch = 0; ch < channels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, n);
        if (isMainEngine)
            bypassDelay->process (dry);

        processChain (buffer);

        bypassRamp.advance (n);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            const auto* d = dry.getReadPointer (ch);
            for (int k = 0; k < n; ++k)
            {
                // The weight of the dry signal. At 1 the delayed input is copied as it is and at 0
                // the chain's output is left alone, so both ends of the fade are exact and free of
                // rounding.
                const auto w = bypassRamp.valueInBlock (k);
                if (w >= 1.0)
                    out[k] = d[k];
                else if (w > 0.0)
                    out[k] += (d[k] - out[k]) * w;
            }
        }
        return;
    }

    bypassRamp.advance (n);

    if (bypassRamp.getTarget() >= 0.5)
    {
        // Leaving bypass starts from the gains in effect now.
        outputGain.setCurrentAndTargetValue (
            outputGainInEffect (ParameterSmoother::mainOut, settings.mainOut));
        trimGain.setCurrentAndTargetValue (outputGainInEffect (ParameterSmoother::trimOut, settings.trimOut));

        // The chain does not run here, so its histories and delays take the input through this
        // call instead.
        processLatencyAlignedDry (buffer);
        if (isMainEngine)
        {
            auto out = viewOf (bypassOutBuffer, channels, n);
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, 0, buffer, ch, 0, n);
            bypassDelay->process (out);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, out, ch, 0, n);
        }
        return;
    }

    // The bypass delay records the input although nothing is bypassed. A fade that starts in the
    // next sub-block then finds the past samples it has to play.
    if (isMainEngine && spec.sampleRate <= 96000.0)
        bypassDelay->pushBlock (buffer);
    processChain (buffer);
}

// Collects what the drift depends on, the current gains, positions and the length of the
// sub-block, and advances the drift by it. The result says which values were drawn anew. Call it
// once per sub-block and in order, as the drift steps with each call.
const AnalogDriftDraws& SubProcessor::drawAnalogDrift (int numSamples) noexcept
{
    AnalogDriftInputs in;
    in.sampleRate = spec.sampleRate;
    in.numSamples = numSamples;
    for (int b = 0; b < EngineSettings::numBands; ++b)
        in.bandGainDb[(size_t)b] = smoothedSetting (ParameterSmoother::lbGain + b, settings.bandGain[b]);
    in.tremorGain = smoothedSetting (ParameterSmoother::tremorGain, settings.tremorGain);
    in.highPassPosition = filterdesign::highPassPosition (read (settings.hpPosition));
    in.lowPassPosition = filterdesign::lowPassPosition (read (settings.lpPosition));
    in.dcHighPassFrequencyHz = dcHighPassFrequency;
    return analogDrift.update (in);
}

void SubProcessor::applyBandDraws (const std::array<AnalogDriftDraws::Band, 4>& draws) noexcept
{
    for (int b = 0; b < EngineSettings::numBands; ++b)
    {
        auto& band = bands[(size_t)b];
        const auto& draw = draws[(size_t)b];
        band.gainDrift[0] = draw.gainDriftLeft;
        band.gainDrift[1] = draw.gainDriftRight;
        band.driftJitter = draw.driftJitter;
        band.driftPeriodMs = draw.driftPeriodMs;
    }
}

// The targets are also kept here, so that inputTransformerSettled can compare the transformer's
// present values with them.
void SubProcessor::setInputTransformerTargets (const TremorStage::Targets& targets) noexcept
{
    inputTransformerTargets = targets;
    inputTransformer.setTargets (targets);
}

// Exact comparison is intended: a tolerance would report the end of the ramp too early, and the
// bands-only path would then run several sub-blocks in one call while the ramp still steps per
// call.
bool SubProcessor::inputTransformerSettled() const noexcept
{
    // A ramp lands exactly on its target when it ends; until then its value is short of it.
    const auto& t = inputTransformerTargets;
    return inputTransformer.getCurrentFrequency() == t.frequencyHz &&
           inputTransformer.getCurrentOffsetDb() == t.offsetDb &&
           inputTransformer.getCurrentDepthDb() == t.depthDb &&
           inputTransformer.getCurrentAmount() == t.amount;
}

// Advances the drift by one sub-block and passes on the results. The bands take their draws each
// time; the filters are recomputed only when something was redrawn, so their coefficients are left
// alone in between.
void SubProcessor::updateAnalogDrift (int numSamples) noexcept
{
    const auto& d = drawAnalogDrift (numSamples);
    applyBandDraws (d.bands);

    if (d.inputTransformerRedrawn)
        setInputTransformerTargets (d.inputTransformer);
    if (d.highPassRedrawn)
        updateHighPassCoefficients (d.highPassQDeviation);
    if (d.lowPassRedrawn)
        updateLowPassCoefficients (d.lowPassQDeviation);
    if (d.dcHighPassRedrawn)
        dcHighPass.setFrequency ((float)d.dcHighPassFrequencyHz, -1.0f);
}

// Runs a stage with a fade in and out around it. The ramp must already have been advanced by this
// block, as its start and end values decide the case: fully on runs the stage alone, fully off
// costs nothing, and in between the input is kept and blended in by the ramp.
template <typename StageFn>
void SubProcessor::runCrossfadedStage (juce::AudioBuffer<double>& work, const LinearRamp& ramp,
                                       StageFn&& stage) noexcept
{
    const auto n = work.getNumSamples();
    const auto g0 = ramp.blockStartValue();
    const auto g1 = ramp.currentValue();

    if (g0 >= 1.0 && g1 >= 1.0)
    {
        stage (work);
        return;
    }
    if (g0 <= 0.0 && g1 <= 0.0)
        return;

    const auto channels = std::min (work.getNumChannels(), crossfadeBuffer.getNumChannels());
    auto dry = viewOf (crossfadeBuffer, channels, n);
    for (int ch = 0; ch < channels; ++ch)
        dry.copyFrom (ch, 0, work, ch, 0, n);

    // Fading out, only the samples in which the ramp is still above 0 need the stage.
    const auto m =
        ramp.getTarget() > 0.0 ? n : juce::jlimit (0, n, ramp.getLength() - ramp.getBlockStartPosition() - 1);
    // With a ramp of 960 samples at position 900, m is 59: sample 59 is the one that reaches 0 and
    // takes the dry signal alone. The stage is called on the head only, so its state stops where
    // it was last heard.
    if (m > 0)
    {
        auto head = juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, 0, m);
        stage (head);
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = work.getWritePointer (ch);
        const auto* d = dry.getReadPointer (ch);
        for (int k = 0; k < n; ++k)
        {
            const auto g = ramp.valueInBlock (k);
            if (g <= 0.0)
                out[k] = d[k];
            else if (g < 1.0)
                out[k] = d[k] + (out[k] - d[k]) * g;
        }
    }
}

// Runs a stage over a whole stretch while its coefficients still change at the right samples. The
// predicate tells which segments carry a redraw, apply takes it over, and runs says whether the
// stage is on at all.
template <typename RedrawnFn, typename ApplyFn, typename StageFn>
void SubProcessor::runBetweenRedraws (juce::AudioBuffer<double>& work, const BandsOnlyPlan& plan, bool runs,
                                      RedrawnFn&& redrawn, ApplyFn&& apply, StageFn&& stage) noexcept
{
    // The stage runs up to each redraw's sub-block start, takes the redraw there, and goes on: what a
    // call per sub-block does, in as few calls as the redraws allow.
    const auto n = work.getNumSamples();
    const auto channels = work.getNumChannels();
    auto done = 0;
    auto runTo = [&] (int end) noexcept
    {
        if (runs && end > done)
        {
            auto part =
                juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, done, end - done);
            stage (part);
        }
        done = end;
    };
    // With three segments of 64 samples and a redraw in the second, the stage runs over samples 0
    // to 63, takes the redraw, and runs over 64 to 191. If it is off, the redraws are still
    // applied, so it has current coefficients when it comes on.
    for (int i = 0; i < plan.numSegments; ++i)
    {
        const auto& segment = plan.segments[(size_t)i];
        if (!redrawn (segment))
            continue;
        runTo (segment.start);
        apply (segment);
    }
    runTo (n);
}

// High-pass and then DC high-pass, at whichever of the two positions in the chain is in use.
// Without a plan they crossfade by their ramps, with one they run between their redraws.
void SubProcessor::runHighPassStages (juce::AudioBuffer<double>& work, const BandsOnlyPlan* plan) noexcept
{
    auto highPass = [this] (juce::AudioBuffer<double>& b) noexcept
    {
        juce::dsp::AudioBlock<double> block (b);
        hpFilter->process (juce::dsp::ProcessContextReplacing<double> (block));
    };
    auto dcBlock = [this] (juce::AudioBuffer<double>& b) noexcept { dcHighPass.process (b); };

    if (plan == nullptr)
    {
        runCrossfadedStage (work, hpOnRamp, highPass);
        runCrossfadedStage (work, dcHighPassRamp, dcBlock);
        return;
    }

    // A bands-only stretch has both ramps at rest: each stage runs whole or not at all, and its redraws
    // apply either way.
    runBetweenRedraws (
        work, *plan, hpOnRamp.currentValue() >= 1.0,
        [] (const BandsOnlySegment& s) noexcept { return s.highPassRedrawn; },
        [this] (const BandsOnlySegment& s) noexcept { updateHighPassCoefficients (s.highPassQDeviation); },
        highPass);
    runBetweenRedraws (
        work, *plan, dcHighPassRamp.currentValue() >= 1.0,
        [] (const BandsOnlySegment& s) noexcept { return s.dcHighPassRedrawn; },
        [this] (const BandsOnlySegment& s) noexcept
        { dcHighPass.setFrequency ((float)s.dcHighPassFrequencyHz, -1.0f); },
        dcBlock);
}

// Multiplies by a gain that moves evenly in decibels from the previous drive to the current one;
// with invert it runs the opposite way and takes the drive back after a shaper. The span gives the
// length of the full ramp when only its head is processed, so a fading Hammer keeps the slope of
// the whole sub-block.
void SubProcessor::applyDecibelRamp (double* const* channels, int numChannels, int numSamples, bool invert,
                                     int span) const noexcept
{
    auto d = hammerDriveDbPrevious, c = hammerDriveDbCurrent;
    if (invert)
    {
        d = -d;
        c = -c;
    }
    // Two drives of 0 dB give a gain of 1 throughout, so the audio can stay untouched.
    if (d == 0.0 && c == 0.0)
        return;

    // The gains of the last call with the same drives and length are kept: a settled drive costs no
    // power of ten per sub-block.
    auto& cached = decibelRampCache[invert ? 1 : 0];
    // The ramp is divided over the span, or over the samples given if these are more. From 0 to 6
    // dB in 480 steps the ratio is 10^(6 / 9600), and the last sample gets 10^(6 / 20), about 2.
    const auto steps = (double)std::max ({ 1, numSamples, span });
    // Boost and inverse have an entry each, because they alternate within a sub-block and would
    // evict one another from a single one.
    if (!(cached.from == d && cached.to == c && cached.steps == steps))
    {
        cached.from = d;
        cached.to = c;
        cached.steps = steps;
        cached.ratio = std::pow (10.0, (c - d) / (steps * 20.0));
        cached.start = std::pow (10.0, d / 20.0);
    }
    const auto r = cached.ratio;
    const auto g0 = cached.start;
    // Every channel takes the same gains: the pair in one loop walks the gain once.
    int ch = 0;
    if (numChannels >= 2)
    {
        auto* x = channels[0];
        auto* y = channels[1];
        auto gain = g0;
        for (int k = 0; k < numSamples; ++k)
        {
            // The gain steps before it is used, so the first sample is already one step away from
            // the previous drive and the last one lands on the current drive, where the next
            // sub-block begins.
            gain *= r;
            x[k] *= gain;
            y[k] *= gain;
        }
        ch = 2;
    }
    for (; ch < numChannels; ++ch)
    {
        auto* x = channels[ch];
        auto gain = g0;
        for (int k = 0; k < numSamples; ++k)
        {
            gain *= r;
            x[k] *= gain;
        }
    }
}

// Runs the Hammer's transformers and model with their fade, and leaves the state of that fade in
// three members for the Hammer post, which follows later in the op-amp stage. It therefore has to
// run before that stage in the same sub-block.
void SubProcessor::runHammer (juce::AudioBuffer<double>& work, double e) noexcept
{
    const auto n = work.getNumSamples();
    const auto channels = work.getNumChannels();
    const auto on = isOn (settings.hammer);

    if (isMainEngine)
        hammerRamp.setTarget (on ? 1.0 : 0.0);
    else
        hammerRamp.jumpTo (on ? 1.0 : 0.0);

    // Still active after switching off until the fade has ended, as the tail has to be computed to
    // be faded.
    const auto active = on || hammerRamp.isRunning();
    hammerRamp.advance (n);
    const auto p = hammerRamp.getBlockStartPosition();
    // How many samples are still audible: all when on or fading in, none when off, and when fading
    // out those before the ramp reaches 0. With 960 samples in the ramp and a start at 900, 59
    // remain.
    const auto m = hammerRamp.getTarget() >= 1.0
                       ? n
                       : (hammerRamp.ranInBlock() ? juce::jlimit (0, n, hammerRamp.getLength() - p - 1) : 0);

    // Handed over to the Hammer post, which must use the same part of the fade even when it runs
    // at a higher rate.
    hammerRunning = active;
    hammerStartPosition = p;
    hammerAudibleSamples = m;

    if (active)
    {
        if (!hammerActive)
        {
            // Switched on: start from cleared states, not from where it was left.
            transformerTR.reset();
            transformerHP.reset();
            hammerModel.reset();
        }

        const auto fading = hammerRamp.ranInBlock();
        auto dry = viewOf (hammerDryBuffer, channels, n);
        if (fading)
            for (int ch = 0; ch < channels; ++ch)
                dry.copyFrom (ch, 0, work, ch, 0, n);

        // Blends the voicing's Hammer amount in by the voicing enable e: at e = 0 the base amount
        // holds, at 1 it is scaled by the voicing. With an amount of 0.4 and e at 0.5 the factor
        // is 1 - 0.6 * 0.5 = 0.7. Negative results are cut to 0.
        hammerModel.amount =
            std::max (0.0, (1.0 - (1.0 - hammerAmount.getCurrentValue()) * e) * hammerAmountBase);

        if (m >= 1)
        {
            auto head = juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, 0, m);
            transformerTR.process (head);
            transformerHP.process (head);
            hammerModel.process (head);
        }

        if (fading)
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* out = work.getWritePointer (ch);
                const auto* d = dry.getReadPointer (ch);
                // Beyond the audible head, work still holds the input, which equals the dry copy,
                // so the blend leaves those samples as they are.
                for (int k = 0; k < n; ++k)
                    out[k] = d[k] + (out[k] - d[k]) * hammerRamp.valueInBlock (k);
            }
    }

    // Remembered for the next sub-block, so that a later start is recognised and clears the states
    // once.
    hammerActive = active;
}

// Applies Main Out or Trim in one of two ways: with the smoother's gain for each sample, or with a
// straight ramp over the sub-block.
void SubProcessor::applyOutputGain (juce::AudioBuffer<double>& target, int n, int slot, bool perSample,
                                    GainRamp& gain) noexcept
{
    if (perSample)
    {
        smoother.applyGainArray (target, slot);
        // The unused ramp follows the smoother's last gain, so that a later sub-block without
        // per-sample gains carries on from there and does not jump.
        gain.setCurrentAndTargetValue (smoother.lastGain (slot));
    }
    else
    {
        // The start value has to be read before the skip, which moves the ramp to the end of this
        // sub-block.
        const auto g0 = gain.getCurrentValue();
        gain.skip (n);
        ParameterSmoother::applyLinearGainRamp (target, n, g0, gain.getCurrentValue());
    }
}

// The Hammer post without oversampling: drive up, shaper, post stages, drive down, all on the
// audible head, then the fade against the saved input. It relies on the values runHammer left for
// this sub-block.
void SubProcessor::runHammerPostAtBaseRate (juce::AudioBuffer<double>& work) noexcept
{
    const auto n = work.getNumSamples();
    const auto channels = std::min (work.getNumChannels(), hammerPostDryBuffer.getNumChannels());
    const auto m = hammerAudibleSamples;
    const auto fading = hammerRamp.ranInBlock();

    // The same stages serve both rates. They are told that they run at the base rate in case they
    // were last used oversampled.
    colour::setHammerPostOversamplingFactor (1, hammerPost, hammerPostFilter, *hammerPostShaper);

    auto dry = viewOf (hammerPostDryBuffer, channels, n);
    if (fading)
        for (int ch = 0; ch < channels; ++ch)
            dry.copyFrom (ch, 0, work, ch, 0, n);

    if (m >= 1)
    {
        auto head = juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, 0, m);
        auto* const* x = head.getArrayOfWritePointers();
        // The ramp covers m samples but is laid out over n, so a shortened head follows the same
        // gain curve as a full sub-block would.
        applyDecibelRamp (x, channels, m, false, n);
        hammerPostShaper->processChannels (x, channels, m);
        hammerPost.process (head);
        hammerPostFilter.process (head);

        // The curve engine draws what the oversampled sound keeps: two low-passes at rate / 2.1 stand in
        // for the oversampler's filters.
        if (isIirEngine && isOn (settings.oversampling))
        {
            auto whole = juce::dsp::AudioBlock<double> (work);
            for (auto* f : { curveLowPassA.get(), curveLowPassB.get() })
            {
                f->setCutoffFrequency (spec.sampleRate / 2.1);
                f->process (juce::dsp::ProcessContextReplacing<double> (whole));
            }
        }
        // The inverse over the same samples and span, so the drive only pushes the signal further
        // into the shaper and does not change its level on the way out.
        applyDecibelRamp (x, channels, m, true, n);
    }

    if (fading)
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = work.getWritePointer (ch);
            const auto* d = dry.getReadPointer (ch);
            for (int k = 0; k < n; ++k)
                out[k] = d[k] + (out[k] - d[k]) * hammerRamp.valueInBlock (k);
        }
}

// The op-amp clipper and then the Hammer post on the upsampled block. The Hammer's fade is kept in
// base-rate samples, so its positions are converted by the ratio of the two lengths.
void SubProcessor::runOpAmpStageOversampled (juce::dsp::AudioBlock<double>& up, int baseSamples) noexcept
{
    processOpAmpClipper (up, opAmpDriveDbPrevious, opAmpDriveDbCurrent, opAmpOvershootDb);

    if (!hammerRunning)
        return;

    const auto total = (int)up.getNumSamples();
    // Limited to 16, the size of the pointer array below, besides what the dry buffer and the
    // block provide.
    const auto channels = std::min ({ (int)up.getNumChannels(), hammerPostDryBuffer.getNumChannels(), 16 });
    // For 2048 upsampled samples from 512 the ratio is 4.
    const auto F = std::max (1.0, (double)total / (double)std::max (1, baseSamples));
    const auto factor = (int)std::lround (F);
    const auto p = hammerStartPosition;
    const auto fading = hammerRamp.ranInBlock();
    // The audible part in upsampled samples. With a factor of 4, a ramp of 960 and a start at 900,
    // it is 4 * 60 - 1 = 239: sample 239 is the one where the ramp reaches 0.
    const auto c =
        hammerRamp.getTarget() >= 1.0
            ? total
            : (fading ? juce::jlimit (0, total, (int)(F * (double)(hammerRamp.getLength() - p)) - 1) : 0);

    colour::setHammerPostOversamplingFactor (factor, hammerPost, hammerPostFilter, *hammerPostShaper);

    std::array<double*, 16> x{};
    for (int ch = 0; ch < channels; ++ch)
        x[(size_t)ch] = up.getChannelPointer ((size_t)ch);

    // Saved before the shaper overwrites the block, but after the clipper: the fade is between the
    // signal with and without the Hammer post, and both have passed the op-amp.
    if (fading)
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (hammerPostDryBuffer.getWritePointer (ch), x[(size_t)ch],
                                               total);

    if (c >= 1)
    {
        applyDecibelRamp (x.data(), channels, c, false, total);
        hammerPostShaper->processChannels (x.data(), channels, c);
        auto head = up.getSubsetChannelBlock (0, (size_t)channels).getSubBlock (0, (size_t)c);
        hammerPost.processBlock (head);
        int ch = 0;
        // The first two channels are filtered as a pair, any further ones singly, so ch must go on
        // from 2 or a channel would be filtered twice.
        if (channels >= 2)
        {
            hammerPostFilter.processPair (x[0], x[1], c);
            ch = 2;
        }
        for (; ch < channels; ++ch)
            hammerPostFilter.processChannel (x[(size_t)ch], c, ch);
        applyDecibelRamp (x.data(), channels, c, true, total);
    }

    if (fading)
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* out = x[(size_t)ch];
            const auto* d = hammerPostDryBuffer.getReadPointer (ch);
            for (int j = 0; j < total; ++j)
            {
                // The ramp is read between base-rate samples: at a factor of 4, sample j = 1 lies
                // 0.5 past the start position. The gain thus rises smoothly instead of standing
                // still for 4 samples at a time.
                const auto g = hammerRamp.valueAtFractional ((double)p + (double)(j + 1) / F);
                out[j] = d[j] + (out[j] - d[j]) * g;
            }
        }
}

// Sets the values the whole sub-block works with, before any stage runs. The drives' previous and
// current values shift on each call, so it must be called exactly once per sub-block or stretch.
SubProcessor::ChainStart SubProcessor::beginChain (int n) noexcept
{
    ChainStart start;

    // 1. Voicing enable: the flag switches the stage at once and fades its drives over 30 ms.
    voicingEnabled = controlFlags.voicingFlagOn();
    if (isMainEngine)
    {
        voicingEnable.setTargetValue (voicingEnabled ? 1.0 : 0.0);
        voicingEnable.skip (n);
    }
    else
    {
        voicingEnable.setCurrentAndTargetValue (voicingEnabled ? 1.0 : 0.0);
    }
    const auto e = voicingEnable.getCurrentValue();
    start.voicingEnableValue = e;

    // 2. Gain targets.
    const auto bound = smoother.isBound();
    const auto G =
        ParameterSmoother::gainFromDb (smoothedSetting (ParameterSmoother::mainOut, settings.mainOut));
    const auto T =
        ParameterSmoother::gainFromDb (smoothedSetting (ParameterSmoother::trimOut, settings.trimOut));
    // Per-sample gains need a bound smoother that has valid gains for the slot. The choice is kept
    // in the result, so the targets set here and the later applyOutputGain follow the same route.
    start.perSampleOutput = bound && smoother.gainsValid (ParameterSmoother::mainOut);
    start.perSampleTrim = bound && smoother.gainsValid (ParameterSmoother::trimOut);
    if (isMainEngine)
    {
        if (!start.perSampleOutput)
            outputGain.setTargetValue (G);
        if (!start.perSampleTrim)
            trimGain.setTargetValue (T);
    }
    else
    {
        outputGain.setCurrentAndTargetValue (G);
        trimGain.setCurrentAndTargetValue (T);
    }

    // 3. Per-sub-block drives.
    hammerDriveDbPrevious = hammerDriveDbCurrent;
    // The new drive is scaled by the voicing enable. The stages ramp from the previous to the
    // current value, so each sub-block starts at the drive where the last one ended.
    hammerDriveDbCurrent = e * voicingDrive.getCurrentValue();
    opAmpDriveDbPrevious = opAmpDriveDbCurrent;
    opAmpDriveDbCurrent = e * opAmpDrive.getCurrentValue();
    return start;
}

// The stages ahead of the bands. Both go through runOversampledStage even if they have nothing to
// do, as that keeps their delay and their history going.
void SubProcessor::runStagesBeforeBands (juce::AudioBuffer<double>& work) noexcept
{
    // 7. Voicing stage (oversampled). The oversampler runs even while the stage is off, so the stage's
    // delay never changes.
    runOversampledStage (voicingOversampled, work,
                         [this] (juce::dsp::AudioBlock<double>& block, int factor) noexcept
                         {
                             // Leaving the block untouched here still sends it up and down through
                             // the oversampler.
                             if (!voicingEnabled)
                                 return;
                             voicingStage.setOversamplingFactor (factor);
                             voicingStage.processBlock (block);
                         });

    // 8. Band saturation (oversampled): its amount follows every band's gain, switched on or not.
    const std::array<float, 4> saturation{ bands[0].saturationAmount, bands[1].saturationAmount,
                                           bands[2].saturationAmount, bands[3].saturationAmount };
    runOversampledStage (bandSaturationOversampled, work,
                         [&saturation] (juce::dsp::AudioBlock<double>& block, int) noexcept
                         { processBandSaturation (block, saturation); });
}

// Steps 10 to 19. With a plan, the work spans several sub-blocks and the pass filters take their
// redraws inside it; without one, the redraws have already been applied and the stages run
// straight through.
void SubProcessor::runStagesAfterBands (juce::AudioBuffer<double>& work, const ChainStart& start,
                                        const BandsOnlyPlan* plan) noexcept
{
    const auto n = work.getNumSamples();
    // Read once, so all sections in this call agree on which one is soloed.
    const auto V = soloedSection();
    auto mayRun = [V] (int section) noexcept { return V == noSection || V == section; };

    // 10. Voicing twin.
    voicingTwin.process (work);

    // 11. Low shelf, crossfaded.
    {
        const auto lsOn =
            mayRun (lowShelfSection) && isOn (settings.lsActive) && controlFlags.lowShelfFlagsOn();
        if (isMainEngine)
            lowShelfRamp.setTarget (lsOn ? 1.0 : 0.0);
        else
            lowShelfRamp.jumpTo (lsOn ? 1.0 : 0.0);
        // Advance first, then use: runCrossfadedStage reads the start and end of the block just
        // advanced.
        lowShelfRamp.advance (n);
        runCrossfadedStage (work, lowShelfRamp,
                            [this] (juce::AudioBuffer<double>& b) noexcept { lowShelf.process (b); });
    }

    // 12. High shelf and 13. low-pass switch at once; the LP's last position is "OFF".
    if (mayRun (highShelfSection) && isOn (settings.hsActive) && controlFlags.highShelfFlagsOn())
        highShelf.process (work);

    {
        const auto lowPassRuns =
            mayRun (lowPassSection) && isOn (settings.lpActive) &&
            filterdesign::lowPassPosition (read (settings.lpPosition)) < lowPassOffPosition &&
            controlFlags.lowPassFlagOn();
        auto lowPass = [this] (juce::AudioBuffer<double>& b) noexcept
        {
            juce::dsp::AudioBlock<double> block (b);
            lpFilter->process (juce::dsp::ProcessContextReplacing<double> (block));
        };
        if (plan != nullptr)
            runBetweenRedraws (
                work, *plan, lowPassRuns,
                [] (const BandsOnlySegment& s) noexcept { return s.lowPassRedrawn; },
                [this] (const BandsOnlySegment& s) noexcept
                { updateLowPassCoefficients (s.lowPassQDeviation); },
                lowPass);
        else if (lowPassRuns)
            lowPass (work);
    }

    // 14. High-pass and DC high-pass, pre position. A pre/post change fades both out, moves them and fades
    // them in at the new place.
    {
        // W says whether the high-pass should be heard at all, X where it should sit: 0 before the
        // Hammer and 1 after it.
        const auto W = mayRun (highPassSection) && isOn (settings.hpActive) &&
                       filterdesign::highPassPosition (read (settings.hpPosition)) != 0 &&
                       controlFlags.highPassFlagOn();
        const auto X = (int)read (settings.hpPostHammer) != 0 ? 1 : 0;
        if (isMainEngine)
        {
            if (X != appliedHpPosition && hpOnRamp.currentValue() <= 0.0 &&
                dcHighPassRamp.currentValue() <= 0.0)
                appliedHpPosition = X;
            // While X differs from the applied position both targets are 0. Once both ramps have
            // arrived there the position is taken over, and the targets return to 1 in the same
            // call, so the filters fade in at the new place without a silent gap in between.
            hpOnRamp.setTarget (W && X == appliedHpPosition ? 1.0 : 0.0);
            dcHighPassRamp.setTarget (X == appliedHpPosition ? 1.0 : 0.0);
        }
        else
        {
            appliedHpPosition = X;
            hpOnRamp.jumpTo (W ? 1.0 : 0.0);
            dcHighPassRamp.jumpTo (1.0);
        }
        hpOnRamp.advance (n);
        dcHighPassRamp.advance (n);
        // The filter states are used in one place per sub-block: either here or at step 19, since
        // the position does not change between the two tests.
        if (appliedHpPosition == 0)
            runHighPassStages (work, plan);
    }

    // 15. Band limit above 48 kHz.
    if (filterdesign::bandLimitRuns (spec.sampleRate))
        bandLimitStage.process (work);

    // 16. Main Out: the level into the op-amp and the Hammer.
    applyOutputGain (work, n, ParameterSmoother::mainOut, start.perSampleOutput, outputGain);

    // 17. Hammer transformers and model.
    runHammer (work, start.voicingEnableValue);

    // 18. Op-amp stage (oversampled, "main"), with the Hammer post.
    runOversampledStage (opAmpOversampled, work,
                         [this, n, &work] (juce::dsp::AudioBlock<double>& block, int factor) noexcept
                         {
                             // Upsampled data lives in the oversampler's own block. At a factor of
                             // 1 the block refers to the samples of work itself, so the base-rate
                             // functions can take the buffer directly.
                             if (factor > 1)
                             {
                                 runOpAmpStageOversampled (block, n);
                                 return;
                             }
                             if (isMainEngine)
                                 processOpAmpClipper (work.getArrayOfWritePointers(), work.getNumChannels(),
                                                      n, opAmpDriveDbPrevious, opAmpDriveDbCurrent,
                                                      opAmpOvershootDb);
                             if (hammerRunning)
                                 runHammerPostAtBaseRate (work);
                         });

    // 19. High-pass and DC high-pass, post position.
    if (appliedHpPosition == 1)
        runHighPassStages (work, plan);
}

// Returns a view on the buffer's own channels as the work area and fills the dry copy, delayed by
// the latency of the whole chain. It must run before any stage, as these overwrite the input.
juce::AudioBuffer<double> SubProcessor::beginWorkAndDry (juce::AudioBuffer<double>& buffer, int channels,
                                                         juce::AudioBuffer<double>& dry) noexcept
{
    const auto n = buffer.getNumSamples();
    // Has to be read first: asking the buffer for its write pointers, as is done below, drops
    // JUCE's mark for a cleared buffer.
    const auto cleared = buffer.hasBeenCleared();
    // The copy is skipped when the mixer would ignore it. Engines other than the main one get it
    // regardless of the mixer.
    const auto dryNeeded = !isMainEngine || !mixerIsIdentity() || cleared;
    if (cleared)
        dry.clear();
    else if (dryNeeded)
        for (int ch = 0; ch < channels; ++ch)
            dry.copyFrom (ch, 0, buffer, ch, 0, n);

    auto work = juce::AudioBuffer<double> (buffer.getArrayOfWritePointers(), channels, 0, n);
    if (cleared)
        work.clear();

    // The dry delay takes the input either way. If it were skipped while the mix is fully wet, a
    // later turn of the mix would bring up old samples.
    if (isMainEngine)
    {
        if (dryNeeded)
            dryDelay->process (dry);
        else
            dryDelay->pushBlock (work);
    }
    return work;
}

// The last part of the chain: mix, trim, listen filter and polarity. The mix needs the dry signal
// from beginWorkAndDry, which has the same delay as work, or the sum would comb-filter.
void SubProcessor::finishChain (juce::AudioBuffer<double>& buffer, juce::AudioBuffer<double>& work,
                                const juce::AudioBuffer<double>& dry, const ChainStart& start) noexcept
{
    const auto n = work.getNumSamples();
    const auto channels = work.getNumChannels();

    // 20. Dry/wet mix ("main"): with the mix control's flag off the processed signal is its own dry
    // input, so the mix has no effect. Fully wet and settled, it would multiply by 1 and add 0.
    if (isMainEngine && !mixerIsIdentity())
    {
        auto& m = mixer->mixer;
        const auto& dryInput = controlFlags.mixFlagOn() ? dry : work;
        m.pushDrySamples (juce::dsp::AudioBlock<const double> (dryInput.getArrayOfReadPointers(),
                                                               (size_t)channels, (size_t)n));
        m.mixWetSamples (juce::dsp::AudioBlock<double> (work));
        // Only samples that pass through the mixer count towards the end of its ramp, as its
        // volumes move only then.
        mixSettlingSamples = std::max (0, mixSettlingSamples - n);
    }
    // The work view is the buffer's own channels: nothing to copy back.
    jassert (channels == 0 || work.getReadPointer (0) == buffer.getReadPointer (0));

    // 21. Trim.
    applyOutputGain (buffer, n, ParameterSmoother::trimOut, start.perSampleTrim, trimGain);

    // 22. Listen filter ("main"): a selected section that is not soloed.
    if (isMainEngine)
    {
        ListenSelection selection;
        // With solo on, the chain itself leaves out the other sections, so the listen filter is
        // told that nothing is selected.
        selection.section = soloEnabled.load (std::memory_order_relaxed) != 0
                                ? (int)noSection
                                : soloSection.load (std::memory_order_relaxed);
        for (int b = 0; b < EngineSettings::numBands; ++b)
        {
            selection.bandFrequencyHz[(size_t)b] =
                smoothedSetting (ParameterSmoother::lbFrequency + b, settings.bandFrequency[b]);
            selection.bandType[(size_t)b] = juce::jlimit (0, 2, (int)read (settings.bandType[b]));
        }
        selection.highPassPosition = filterdesign::highPassPosition (read (settings.hpPosition));
        selection.lowPassPosition = filterdesign::lowPassPosition (read (settings.lpPosition));
        selection.lowShelfFrequencyHz =
            smoothedSetting (ParameterSmoother::lsFrequency, settings.lsFrequency);
        selection.highShelfFrequencyHz =
            smoothedSetting (ParameterSmoother::hsFrequency, settings.hsFrequency);
        listenFilter.process (buffer, selection);
    }

    // 23. Polarity, fading through silence.
    {
        const auto target = polarityOn ? 1.0 : 0.0;
        if (isMainEngine)
            polarityRamp.setTarget (target);
        else
            polarityRamp.jumpTo (target);
        polarityRamp.advance (n);

        // At rest the polarity is either a plain negation or nothing at all; the loop over the
        // ramp is needed only while it moves.
        const auto g0 = polarityRamp.blockStartValue();
        const auto g1 = polarityRamp.currentValue();
        if (g0 >= 1.0 && g1 >= 1.0)
        {
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::negate (buffer.getWritePointer (ch), buffer.getReadPointer (ch),
                                                     n);
        }
        else if (!(g0 <= 0.0 && g1 <= 0.0))
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* x = buffer.getWritePointer (ch);
                for (int k = 0; k < n; ++k)
                {
                    // The gain goes from 1 to -1 in a straight line: 0.5 at g = 0.25, silence at
                    // 0.5 and -1 at the end. The signal therefore flips without a step.
                    const auto g = polarityRamp.valueInBlock (k);
                    if (g >= 1.0)
                        x[k] = -x[k];
                    else if (g > 0.0)
                        x[k] *= 1.0 - 2.0 * g;
                }
            }
        }
    }
}

// The plain chain for one sub-block, with its stages in their numbered order.
// processBandsOnlyStretch repeats this order over several sub-blocks, so a change to the steps
// here has to be made there too.
void SubProcessor::processChain (juce::AudioBuffer<double>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), workBuffer.getNumChannels());
    const auto V = soloedSection();
    auto mayRun = [V] (int section) noexcept { return V == noSection || V == section; };

    // 1.-3. Voicing enable, gain targets, drives.
    const auto start = beginChain (n);

    // 4. The work view and the dry path, delayed like the wet one.
    auto dry = viewOf (dryBuffer, channels, n);
    // The dry copy is made here because work shares its memory with buffer.
    auto work = beginWorkAndDry (buffer, channels, dry);

    // 5. Tolerances.
    updateAnalogDrift (n);

    // 6. Input transformer.
    if (controlFlags.inputTransformerFlagOn())
        inputTransformer.process (work);

    // 7., 8. Voicing stage and band saturation.
    runStagesBeforeBands (work);

    // 9. Bands.
    for (int b = 0; b < EngineSettings::numBands; ++b)
        if (mayRun (b) && controlFlags.bandMayRun (b))
            bands[(size_t)b].process (work);

    // 10.-19.
    runStagesAfterBands (work, start, nullptr);

    // 20.-23. Mix, trim, listen filter, polarity.
    finishChain (buffer, work, dry, start);
}

//======================================================================================================
// Bands-only stretches

bool SubProcessor::bandsOnlyBlockAllowed (const juce::AudioBuffer<double>& buffer) const noexcept
{
    // Decides whether a block may take the bands-only path. Any doubt answers no, which costs just
    // time, as the plain chain gives the right result in all cases; a wrong yes would alter the
    // sound. A new ramp or setting that is stepped per sub-block needs a test here as well.
    if (!bandsOnlyBlocks || !isMainEngine || !smoother.isBound() || spec.sampleRate > 96000.0 ||
        buffer.hasBeenCleared() || !smoother.onlyBandFrequenciesMoving())
        return false;

    // A pending warm-up means that the oversampler has just been switched in; the block that does
    // the warming goes through the plain chain.
    for (const auto pending : warmPending)
        if (pending)
            return false;

    // Bypass, and the sub-block limits (the HP move, the bypass fade).
    if (isOn (settings.bypass) || bypassRamp.getTarget() != 0.0 || bypassRamp.isRunning() ||
        (int)read (settings.hpPostHammer) != appliedHpPosition)
        return false;

    // Drives, their enable and the gains stand still, so every sub-block would take the same values.
    const auto voicingTarget = controlFlags.voicingFlagOn() ? 1.0 : 0.0;
    if (voicingDrive.isSmoothing() || opAmpDrive.isSmoothing() || hammerAmount.isSmoothing() ||
        voicingEnable.isSmoothing() || voicingEnable.getTargetValue() != voicingTarget)
        return false;
    const auto e = voicingEnable.getCurrentValue();
    // The previous and current drives must be equal and also match what beginChain would compute
    // now. Otherwise a drive ramp would be laid out over the stretch instead of over its first
    // sub-block.
    if (hammerDriveDbPrevious != hammerDriveDbCurrent ||
        hammerDriveDbCurrent != e * voicingDrive.getCurrentValue() ||
        opAmpDriveDbPrevious != opAmpDriveDbCurrent ||
        opAmpDriveDbCurrent != e * opAmpDrive.getCurrentValue())
        return false;
    // The gain ramps must stand on the gain the settings ask for at present, not merely have
    // finished their last move, as beginChain is about to set these targets.
    const auto G =
        ParameterSmoother::gainFromDb (smoothedSetting (ParameterSmoother::mainOut, settings.mainOut));
    const auto T =
        ParameterSmoother::gainFromDb (smoothedSetting (ParameterSmoother::trimOut, settings.trimOut));
    if (outputGain.isSmoothing() || outputGain.getTargetValue() != G || trimGain.isSmoothing() ||
        trimGain.getTargetValue() != T)
        return false;

    // Every crossfade at rest on the target the chain would give it.
    const auto V = soloedSection();
    auto mayRun = [V] (int section) noexcept { return V == noSection || V == section; };
    // At rest is not enough: the target must also be the one the chain is going to set, or the
    // ramp would start moving inside the stretch.
    auto restsOn = [] (const LinearRamp& ramp, bool on) noexcept
    { return !ramp.isRunning() && ramp.getTarget() == (on ? 1.0 : 0.0); };
    const auto lsOn = mayRun (lowShelfSection) && isOn (settings.lsActive) && controlFlags.lowShelfFlagsOn();
    const auto hpOn = mayRun (highPassSection) && isOn (settings.hpActive) &&
                      filterdesign::highPassPosition (read (settings.hpPosition)) != 0 &&
                      controlFlags.highPassFlagOn();
    // Includes hammerActive, since a Hammer that is just being switched on clears its states in
    // runHammer.
    if (!restsOn (polarityRamp, isOn (settings.polarity)) || !restsOn (hammerRamp, isOn (settings.hammer)) ||
        !restsOn (lowShelfRamp, lsOn) || !restsOn (hpOnRamp, hpOn) || !restsOn (dcHighPassRamp, true) ||
        hammerActive != isOn (settings.hammer))
        return false;

    // The listen filter follows the moving band frequencies per sub-block: only while it is off.
    if (listenFilter.getKind() != ListenFilter::off ||
        (soloEnabled.load (std::memory_order_relaxed) == 0 &&
         soloSection.load (std::memory_order_relaxed) != (int)noSection))
        return false;

    return true;
}

// Plans the sub-blocks ahead without processing them, then runs them as one stretch of at most
// piece samples. The smoother advances during planning, so the values it applies are recorded with
// their segment and handed to the stages later.
void SubProcessor::processBandsOnlyBlock (juce::AudioBuffer<double>& buffer, int piece) noexcept
{
    const auto n = buffer.getNumSamples();
    auto& plan = bandsOnlyPlan;
    int offset = 0;
    while (offset < n)
    {
        // The sub-blocks the smoother would cut, as runSubBlocks cuts them, up to a prepared block.
        plan.numSegments = 0;
        int length = 0;
        // Each pass of the outer loop takes at least one segment: length is 0 at first and
        // limitSubBlock keeps the count within piece, so neither test below can fail and offset
        // moves on.
        while (offset < n && plan.numSegments < maxBandsOnlySegments)
        {
            const auto left = n - offset;
            const auto moving = smoother.anySlotMoving();
            // While a slot moves, sub-blocks end on the smoother's grid, so one that starts in the
            // middle of a cell is cut to what is left of it.
            const auto d = limitSubBlock (
                moving ? std::min (left, ParameterSmoother::gridSize - smoother.blockPhase) : left, piece);
            const auto count = std::min (left, std::max (1, d));
            // A stretch continues only from a multiple of bandsOnlyLaneGroup, so that later
            // sub-blocks begin where a lane group does. The test comes before the smoother is
            // touched, which leaves the refused sub-block to open the next stretch.
            if (length + count > piece || length % bandsOnlyLaneGroup != 0)
                break;

            auto& segment = plan.segments[(size_t)plan.numSegments];
            segment.start = length;
            segment.count = count;
            segment.numApplied = 0;
            // Values fall due at the start of a grid cell only. They are written down here in
            // their order, for the bands to take at their own segment.
            if (moving && smoother.blockPhase == 0)
                smoother.applyDueSlots (
                    [&segment] (int slot, float v) noexcept
                    {
                        if (segment.numApplied < ParameterSmoother::numSlots)
                        {
                            segment.appliedSlot[(size_t)segment.numApplied] = slot;
                            segment.appliedValue[(size_t)segment.numApplied] = v;
                            ++segment.numApplied;
                        }
                    });
            smoother.advanceSmoothing (count);

            ++plan.numSegments;
            length += count;
            offset += count;
        }

        // offset already points past the planned segments, so the stretch begins length samples
        // before it.
        auto stretch = juce::AudioBuffer<double> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                                  offset - length, length);
        processBandsOnlyStretch (stretch);
    }
}

void SubProcessor::processBandsOnlyStretch (juce::AudioBuffer<double>& buffer) noexcept
{
    // processSubBlock and processChain over the whole stretch. Everything a sub-block would step is at
    // rest (bandsOnlyBlockAllowed), so one call over the stretch takes the values every sub-block call
    // would; what happens at sub-block starts (the drift draws, the input transformer, the bands and the
    // filter redraws) still happens at each one.
    const auto n = buffer.getNumSamples();
    const auto& plan = bandsOnlyPlan;
    ++bandsOnlyStretchCount;

    voicingDrive.skip (n);
    opAmpDrive.skip (n);
    hammerAmount.skip (n);
    polarityOn = isOn (settings.polarity);
    // The bypass is known to be off and at rest. Advancing its ramp and feeding its delay does
    // what processSubBlock does around the plain chain.
    bypassRamp.setTarget (0.0);
    bypassRamp.advance (n);
    bypassDelay->pushBlock (buffer);

    const auto channels = std::min (buffer.getNumChannels(), workBuffer.getNumChannels());
    const auto V = soloedSection();
    auto mayRun = [V] (int section) noexcept { return V == noSection || V == section; };

    const auto start = beginChain (n);

    auto dry = viewOf (dryBuffer, channels, n);
    auto work = beginWorkAndDry (buffer, channels, dry);

    auto segmentOf = [&work, channels] (const BandsOnlySegment& s) noexcept
    { return juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, s.start, s.count); };

    // The drift draws of every sub-block in their order; the input transformer runs right after them,
    // sub-block by sub-block while its ramps move (they step once per call), and over runs of sub-blocks
    // once they have arrived. The bands' draws and the filters' redraws wait for their stages.
    const auto inputTransformerOn = controlFlags.inputTransformerFlagOn();
    // The range of settled sub-blocks not yet processed. With segments of 64 samples, a ramp in
    // the first and rest in the next three, it grows from 64 to 256 and is run in one call.
    int settledFrom = 0, settledTo = 0;
    auto runSettledInputTransformer = [&]() noexcept
    {
        if (settledTo > settledFrom)
        {
            auto part = juce::AudioBuffer<double> (work.getArrayOfWritePointers(), channels, settledFrom,
                                                   settledTo - settledFrom);
            inputTransformer.process (part);
        }
        settledFrom = settledTo;
    };
    for (int i = 0; i < plan.numSegments; ++i)
    {
        auto& segment = bandsOnlyPlan.segments[(size_t)i];
        // One draw per sub-block with that sub-block's length, as the drift is timed by these
        // calls. The results are copied into the segment because the stages that need them run
        // only after the loop.
        const auto& d = drawAnalogDrift (segment.count);
        segment.bandDraws = d.bands;
        segment.highPassRedrawn = d.highPassRedrawn;
        segment.highPassQDeviation = d.highPassQDeviation;
        segment.lowPassRedrawn = d.lowPassRedrawn;
        segment.lowPassQDeviation = d.lowPassQDeviation;
        segment.dcHighPassRedrawn = d.dcHighPassRedrawn;
        segment.dcHighPassFrequencyHz = d.dcHighPassFrequencyHz;
        if (d.inputTransformerRedrawn)
        {
            // Samples before the redraw must still run with the old targets, so the waiting range
            // goes first.
            runSettledInputTransformer();
            setInputTransformerTargets (d.inputTransformer);
        }
        // The draws above happen even with the transformer off, so the drift takes the same course
        // either way.
        if (!inputTransformerOn)
            continue;
        if (inputTransformerSettled())
        {
            settledTo = segment.start + segment.count;
            continue;
        }
        // This sub-block comes after the waiting ones in time, and the transformer has a state, so
        // the range is finished before it.
        runSettledInputTransformer();
        auto part = segmentOf (segment);
        inputTransformer.process (part);
        settledFrom = settledTo = segment.start + segment.count;
    }
    // Runs the range left open at the end of the stretch.
    runSettledInputTransformer();

    runStagesBeforeBands (work);

    // The bands sub-block by sub-block: the due frequencies, then the sub-block's draws.
    for (int i = 0; i < plan.numSegments; ++i)
    {
        const auto& segment = plan.segments[(size_t)i];
        // The frequencies take effect before the band processes the segment, as in the plain path,
        // where the smoother applies due slots before it hands out the samples.
        for (int k = 0; k < segment.numApplied; ++k)
            applySlotValue (segment.appliedSlot[(size_t)k], segment.appliedValue[(size_t)k]);
        applyBandDraws (segment.bandDraws);
        auto part = segmentOf (segment);
        for (int b = 0; b < EngineSettings::numBands; ++b)
            if (mayRun (b) && controlFlags.bandMayRun (b))
                bands[(size_t)b].process (part);
    }

    // With the Hammer on in an oversampled chain, the stages after the bands over the whole stretch
    // differ from the plain chain by a few 1e-9 at some block sizes, though none of them does when it
    // alone runs per sub-block: there they run sub-block by sub-block, each after its sub-block's
    // redraws, as the plain chain runs them (about 8 % more time in that chain while bands move).
    if (isOn (settings.hammer) && isOn (settings.oversampling) && oversamplingIndex != 0)
        for (int i = 0; i < plan.numSegments; ++i)
        {
            const auto& segment = plan.segments[(size_t)i];
            // Redraws are applied ahead of the segment's stages, and runStagesAfterBands gets no
            // plan, so it does not look for them again.
            if (segment.highPassRedrawn)
                updateHighPassCoefficients (segment.highPassQDeviation);
            if (segment.lowPassRedrawn)
                updateLowPassCoefficients (segment.lowPassQDeviation);
            if (segment.dcHighPassRedrawn)
                dcHighPass.setFrequency ((float)segment.dcHighPassFrequencyHz, -1.0f);
            auto part = segmentOf (segment);
            // The same start goes to each segment: the gains and drives are at rest, so beginChain
            // would give equal values for all of them.
            runStagesAfterBands (part, start, nullptr);
        }
    else
        runStagesAfterBands (work, start, &plan);
    // Mix, trim and polarity run once over the whole stretch, as their ramps stand still or, in
    // the mixer's case, move by the sample.
    finishChain (buffer, work, dry, start);
}

//======================================================================================================
// Control flags and hunting

void SubProcessor::setControlEnabled (const juce::String& identifier, bool enabled) noexcept
{
    controlFlags.setControlEnabled (identifier, enabled ? 1 : 0);
}

bool SubProcessor::isControlEnabled (const juce::String& identifier) const noexcept
{
    return controlFlags.isControlEnabled (identifier);
}

// Starts hunting on a band. The callback sends a band's stored gain through parameterChanged
// again, so setBandGain works out the effective gain under the new state while the stored one
// keeps its value.
void SubProcessor::startFrequencyHunting (int band, int mode) noexcept
{
    hunting.start (band, mode,
                   [this] (int b)
                   { parameterChanged (ids::bands[(size_t)b].gain, read (settings.bandGain[b])); });
}

// Ends the hunting and sends the stored gains again by the same route, which lets the bands return
// to the gains the user set.
void SubProcessor::stopFrequencyHunting() noexcept
{
    hunting.stop ([this] (int b)
                  { parameterChanged (ids::bands[(size_t)b].gain, read (settings.bandGain[b])); });
}
