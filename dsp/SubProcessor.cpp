#include "dsp/SubProcessor.h"

#include "dsp/FilterDesign.h"
#include "dsp/VoicingSetup.h"
#include "processor/Identifiers.h"
#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

namespace
{
using Oversampler = juce::dsp::Oversampling<double>;

std::unique_ptr<Oversampler> makeOversampler (int channels, int factorIndex)
{
    return std::make_unique<Oversampler> ((size_t)std::max (1, channels), (size_t)factorIndex,
                                          Oversampler::filterHalfBandPolyphaseIIR, true, true);
}

double gainFromDb (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

bool isOn (const std::atomic<float>& setting) noexcept
{
    return setting.load (std::memory_order_relaxed) != 0.0f;
}

float read (const std::atomic<float>& setting) noexcept
{
    return setting.load (std::memory_order_relaxed);
}

void raise (EngineSettings::Flag& flag) noexcept
{
    flag.exchange (1, std::memory_order_acq_rel);
}

bool take (EngineSettings::Flag& flag) noexcept
{
    return flag.exchange (0, std::memory_order_acq_rel) != 0;
}

// The 21 controls whose enable flags gate sections of the chain.
const juce::String* const controlFlagIds[SubProcessor::numControlFlags] = {
    &ids::lbFreq,     &ids::lbStepFreqKnob,  &ids::lbGain,
    &ids::lmbFreq,    &ids::lmbStepFreqKnob, &ids::lmbGain,
    &ids::hmbFreq,    &ids::hmbStepFreqKnob, &ids::hmbGain,
    &ids::hbFreq,     &ids::hbStepFreqKnob,  &ids::hbGain,
    &ids::lsFreq,     &ids::lsGain,          &ids::hsFreq,
    &ids::hsGain,     &ids::hpFreq,          &ids::lpFreq,
    &ids::tremorGain, &ids::voicing,         &ids::mix,
};
} // namespace

juce::AudioBuffer<double> viewOf (juce::AudioBuffer<double>& storage, int numChannels,
                                  int numSamples) noexcept
{
    const auto channels = juce::jlimit (0, storage.getNumChannels(), numChannels);
    const auto samples = juce::jlimit (0, storage.getNumSamples(), numSamples);
    return juce::AudioBuffer<double> (storage.getArrayOfWritePointers(), channels, 0, samples);
}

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

    for (auto& flag : controlFlags)
        flag.store (1, std::memory_order_relaxed);

    curveLowPassA = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    curveLowPassB = std::make_unique<juce::dsp::StateVariableTPTFilter<double>>();
    for (auto* f : { curveLowPassA.get(), curveLowPassB.get() })
    {
        f->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        f->setResonance (0.707);
    }

    name = engineName;
    isMainEngine = name == ids::mainEngineName;
    isIirEngine = name == ids::iirEngineName;
    oversamplingLock = &ownLock;

    createDelaysAndOversamplers();

    // The host needs a latency before the first prepare: the estimate for the default rate, which is
    // also what prepare will find there whether or not oversampling is switched on.
    if (!isIirEngine)
    {
        const auto index = factorIndexForRate (spec.sampleRate);
        latencySamples.store (index == 0 ? 0 : 3 * oversamplerLatency (index), std::memory_order_release);
    }

    startTimer (6, 50);
}

SubProcessor::~SubProcessor()
{
    stopTimer (6);
}

int SubProcessor::factorIndexForRate (double rate) noexcept
{
    if (rate < 88200.0)
        return 2;
    if (rate <= 96000.0)
        return 1;
    return 0;
}

int SubProcessor::oversamplerLatency (int factorIndex)
{
    // The integer-latency design adds its fractional-delay compensation once prepared.
    auto probe = makeOversampler (1, factorIndex);
    probe->initProcessing (1);
    return (int)std::lround (probe->getLatencyInSamples());
}

void SubProcessor::createDelaysAndOversamplers()
{
    const LatencyDelayLine prototype (500);
    dryDelay = std::make_unique<LatencyDelayLine> (prototype);
    bypassDelay = std::make_unique<LatencyDelayLine> (prototype);
    for (auto& d : stageDelays)
        d = std::make_unique<LatencyDelayLine> (prototype);

    oversamplerChannels = std::max (1, (int)spec.numChannels);
    for (int i = 0; i < numFactorIndices; ++i)
        for (auto& stage : oversamplers)
            stage[(size_t)i] = makeOversampler (oversamplerChannels, i);

    for (auto& stage : oversamplers)
        for (auto& o : stage)
            o->reset();
}

juce::dsp::Oversampling<double>& SubProcessor::oversamplerFor (int stage, int factorIndex) const noexcept
{
    // The oversampler arrays are kept op-amp first; rings and delays follow the chain order.
    const auto array = stage == opAmpOversampled ? 0 : stage + 1;
    return *oversamplers[(size_t)array][(size_t)juce::jlimit (0, numFactorIndices - 1, factorIndex)];
}

//======================================================================================================
void SubProcessor::bindSmoothedParameters (juce::AudioProcessorValueTreeState&)
{
    // The smoothing slots are not wired yet: settings apply directly, as in the curve engine.
    smoothingBound = false;
}

void SubProcessor::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    const auto rate = newSpec.sampleRate > 0.0 ? newSpec.sampleRate : 44100.0;
    const auto channels = (int)newSpec.numChannels;
    const auto maxBlock = std::max (1, (int)newSpec.maximumBlockSize);

    if (smoothingBound)
    {
        controlStep = std::max (1, (int)std::floor (rate * 0.005));
        snapRequest.store (0);
        blockPhase = 0;
    }

    applyPendingChanges (true);

    spec = newSpec;
    spec.sampleRate = rate;
    spec.maximumBlockSize = (juce::uint32)maxBlock;
    inputDriftSamples = 1.0e12;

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
    const auto storageChannels = std::max (1, channels);
    for (auto* b :
         { &bypassOutBuffer, &bypassDryBuffer, &workBuffer, &dryBuffer, &hammerDryBuffer, &crossfadeBuffer })
    {
        b->setSize (storageChannels, storageLength, false, false, false);
        b->clear();
    }
    hammerPostDryBuffer.setSize (storageChannels, 8 * storageLength, false, false, false);
    hammerPostDryBuffer.clear();

    hammerRamp.reset (LinearRamp::lengthFor (rate, 0.02), isOn (settings.hammer) ? 1.0 : 0.0);
    hammerActive = isOn (settings.hammer);

    const juce::dsp::ProcessSpec stageSpec{ rate, (juce::uint32)storageLength,
                                            (juce::uint32)storageChannels };
    prepareStages (stageSpec);

    colour::prepareVoicingStages (stageSpec, voicingMin, read (settings.voicing), voicingStage, voicingTwin,
                                  constants);

    for (auto* f : { lpFilter.get(), hpFilter.get() })
    {
        f->prepare (stageSpec);
        f->reset();
    }
    updateLowPassCoefficients (0.0);
    updateHighPassCoefficients (0.0);

    filterdesign::prepareDriftStage (transformerTR, DriftSvf<double>::bumpOut, stageSpec, isMainEngine);
    filterdesign::prepareDriftStage (transformerHP, DriftSvf<double>::highPassOut, stageSpec, isMainEngine);
    hammerModel.prepare (stageSpec);
    filterdesign::applyHammerTransformerSetup (transformerTR, transformerHP);

    prepareRampsAndGains();

    colour::prepareHammerPost (stageSpec, hammerPost, hammerPostFilter, *hammerPostShaper, constants);

    filterdesign::prepareDriftStage (lowShelf, DriftSvf<double>::lowShelfOut, stageSpec, isMainEngine);
    filterdesign::prepareDriftStage (highShelf, DriftSvf<double>::highShelfOut, stageSpec, isMainEngine);
    filterdesign::setShelfFrequency (lowShelf, read (settings.lsFrequency));
    filterdesign::setShelfGain (lowShelf, read (settings.lsGain));
    filterdesign::setShelfFrequency (highShelf, read (settings.hsFrequency));
    filterdesign::setShelfGain (highShelf, read (settings.hsGain));

    prepareOversampling (stageSpec);

    {
        auto mixerSpec = stageSpec;
        if (isIirEngine)
        {
            mixerSpec.maximumBlockSize = (juce::uint32)iirMeasurementLength;
            mixerSpec.numChannels = 1;
        }
        mixer->wetBuffer.setSize ((int)mixerSpec.numChannels, (int)mixerSpec.maximumBlockSize, false, false,
                                  false);
        mixer->wetBuffer.clear();
        mixer->mixer.prepare (mixerSpec);
        mixer->mixer.reset();
    }

    for (auto* f : { curveLowPassA.get(), curveLowPassB.get() })
    {
        f->prepare (stageSpec);
        f->reset();
    }

    prepared = true;
}

void SubProcessor::prepareStages (const juce::dsp::ProcessSpec& s)
{
    inputTransformer.sampleRate = s.sampleRate > 0.0 ? s.sampleRate : 44100.0;
    inputTransformer.numChannels = std::max (1, (int)s.numChannels);
    inputTransformer.setRampsOn (false);
    inputTransformer.prepare (s);
    inputTransformer.setTargets (TremorStage::targetsForTremorGain (read (settings.tremorGain), 0.0));
    inputTransformer.setRampsOn (!isIirEngine);

    for (auto& band : bands)
        band.prepare (s);
    filterdesign::prepareBandLimit (bandLimitStage, s);
    filterdesign::prepareDcHighPass (dcHighPass, s);
}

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
    voicingEnable.setCurrentAndTargetValue (flagOn (controlFlagIndex (ids::voicing)) ? 1.0 : 0.0);
    outputGain.reset (rate, 0.05);
    outputGain.setCurrentAndTargetValue (gainFromDb (read (settings.mainOut)));
    trimGain.reset (rate, 0.05);
    trimGain.setCurrentAndTargetValue (gainFromDb (read (settings.trimOut)));

    const auto rampLength = LinearRamp::lengthFor (rate, 0.02);
    bypassRamp.reset (rampLength, isOn (settings.bypass) ? 1.0 : 0.0);
    polarityRamp.reset (rampLength, isOn (settings.polarity) ? 1.0 : 0.0);
    const auto hpOn = isOn (settings.hpActive) && read (settings.hpPosition) != 0.0f &&
                      flagOn (controlFlagIndex (ids::hpFreq));
    hpOnRamp.reset (rampLength, hpOn ? 1.0 : 0.0);
    const auto lsOn = isOn (settings.lsActive) && flagOn (controlFlagIndex (ids::lsFreq)) &&
                      flagOn (controlFlagIndex (ids::lsGain));
    lowShelfRamp.reset (rampLength, lsOn ? 1.0 : 0.0);
    dcHighPassRamp.reset (rampLength, 1.0);
    hammerDriveDbPrevious = hammerDriveDbCurrent = 0.0;
    opAmpDriveDbPrevious = opAmpDriveDbCurrent = 0.0;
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

    oversamplersReady = true;
    updateOversamplingLatency();
}

void SubProcessor::selectOversamplingFactor() noexcept
{
    const auto newIndex = isOn (settings.oversampling) ? factorIndexForRate (spec.sampleRate) : 0;
    if (newIndex == oversamplingIndex)
        return;

    oversamplingIndex = newIndex;
    for (int stage = 0; stage < numOversampledStages; ++stage)
        oversamplerFor (stage, newIndex).reset();
    if (newIndex != 0)
        warmPending.fill (true);
}

void SubProcessor::updateOversamplingLatency()
{
    int total = 0;
    {
        const juce::ScopedLock lock (*oversamplingLock);

        selectOversamplingFactor();
        if (!oversamplersReady)
            return;

        std::array<int, numOversampledStages> stageLatency{ 0, 0, 0 };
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
        dryDelay->setDelay ((double)total);
        bypassDelay->setDelay ((double)total);
    }

    if (latencySamples.load (std::memory_order_relaxed) != total)
        latencySamples.store (total, std::memory_order_release);
}

void SubProcessor::writeHistoryRing (HistoryRing& ring, const juce::AudioBuffer<double>& block) noexcept
{
    const auto n = block.getNumSamples();
    const auto channels = std::min (ring.samples.getNumChannels(), block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = block.getReadPointer (ch);
        auto* out = ring.samples.getWritePointer (ch);
        auto pos = ring.writePosition;
        for (int i = 0; i < n; ++i)
        {
            out[pos] = in[i];
            pos = (pos + 1) % historyLength;
        }
    }
    ring.writePosition = (ring.writePosition + n) % historyLength;
}

void SubProcessor::warmOversampler (juce::dsp::Oversampling<double>& oversampler,
                                    const HistoryRing& ring) noexcept
{
    const auto channels = std::min (ring.samples.getNumChannels(), warmScratch.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = ring.samples.getReadPointer (ch);
        auto* out = warmScratch.getWritePointer (ch);
        for (int i = 0; i < historyLength; ++i)
            out[i] = in[(ring.writePosition + i) % historyLength];
    }

    const auto piece = std::max (1, (int)spec.maximumBlockSize);
    const auto processChannels = std::min ((int)spec.numChannels, warmScratch.getNumChannels());
    if (processChannels <= 0)
        return;
    juce::dsp::AudioBlock<double> whole (warmScratch);
    whole = whole.getSubsetChannelBlock (0, (size_t)processChannels);
    for (int start = 0; start < historyLength; start += piece)
    {
        auto part = whole.getSubBlock ((size_t)start, (size_t)std::min (piece, historyLength - start));
        oversampler.processSamplesUp (part);
        oversampler.processSamplesDown (part);
    }
}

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
        if (oversampled && warmPending[(size_t)stage])
        {
            warmOversampler (oversamplerFor (stage, oversamplingIndex), ring);
            warmPending[(size_t)stage] = false;
        }
        writeHistoryRing (ring, block);

        if (oversampled)
        {
            stageDelays[(size_t)stage]->pushBlock (block);

            auto& o = oversamplerFor (stage, oversamplingIndex);
            const auto channels = std::min ((size_t)block.getNumChannels(), o.numChannels);
            juce::dsp::AudioBlock<double> base (block);
            base = base.getSubsetChannelBlock (0, channels);
            auto up = o.processSamplesUp (base);
            stageFn (up, (int)o.getOversamplingFactor());
            o.processSamplesDown (base);
            return;
        }

        stageDelays[(size_t)stage]->process (block);
    }

    juce::dsp::AudioBlock<double> base (block);
    stageFn (base, 1);
}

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
    parameterChangeCount.fetch_add (1, std::memory_order_relaxed);
    storeSetting (identifier, value);
}

void SubProcessor::storeSetting (const juce::String& identifier, float value) noexcept
{
    for (int b = 0; b < EngineSettings::numBands; ++b)
    {
        const auto& band = ids::bands[(size_t)b];
        if (identifier == band.step)
        {
            // The step switch changes how the stored frequency is read: send the frequency again.
            settings.bandStep[b].store (value);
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
    slot.value->store (value);
    if (slot.dirty != nullptr)
        raise (*slot.dirty);
}

void SubProcessor::setBandGain (int band, float gainDb) noexcept
{
    if (!juce::isPositiveAndBelow (band, EngineSettings::numBands))
        return;

    switch (huntingMode.load (std::memory_order_acquire))
    {
        case huntForcePlus12:
            settings.effectiveBandGain[band].store (12.0f);
            break;
        case huntForceMinus12:
            settings.effectiveBandGain[band].store (-12.0f);
            break;
        case huntNormal:
            settings.effectiveBandGain[band].store (gainDb);
            break;
        default:
            return;
    }
    raise (settings.bandGainDirty[band]);
}

void SubProcessor::applyPendingChanges (bool fromPrepare) noexcept
{
    for (int b = 0; b < EngineSettings::numBands; ++b)
        applyBandChanges (b, fromPrepare);

    if (take (settings.voicingDirty))
        applyVoicing (read (settings.voicing));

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
        if (fromPrepare)
            updateOversamplingLatency();
        else
            selectOversamplingFactor();
    }
}

void SubProcessor::applyShelfChanges (bool) noexcept
{
    if (take (settings.lsFrequencyDirty))
        filterdesign::setShelfFrequency (lowShelf, read (settings.lsFrequency));
    if (take (settings.lsGainDirty))
        filterdesign::setShelfGain (lowShelf, read (settings.lsGain));
    if (take (settings.hsFrequencyDirty))
        filterdesign::setShelfFrequency (highShelf, read (settings.hsFrequency));
    if (take (settings.hsGainDirty))
        filterdesign::setShelfGain (highShelf, read (settings.hsGain));
    if (take (settings.mixDirty))
        mixer->mixer.setWetMixProportion (juce::jlimit (0.0, 1.0, 1.0 - (double)read (settings.mix) / 100.0));
}

float quantiseToStepTable (const juce::Array<float>& table, float frequency) noexcept
{
    const auto whole =
        std::isfinite (frequency) ? (int)std::trunc (juce::jlimit (-1.0e6f, 1.0e6f, frequency)) : 0;
    if (whole > table.size() || table.isEmpty())
        return (float)whole;
    return table[juce::jlimit (0, table.size() - 1, whole)];
}

void SubProcessor::applyBandChanges (int b, bool) noexcept
{
    auto& band = bands[(size_t)b];

    if (take (settings.bandSwitchDirty[b]))
        band.flat = !isOn (settings.bandActive[b]);

    if (take (settings.bandFrequencyDirty[b]))
    {
        const auto f = read (settings.bandFrequency[b]);
        band.frequency = isOn (settings.bandStep[b]) ? quantiseToStepTable (bandStepHz (b), f) : f;
        band.updateBandFilters();
    }

    if (take (settings.bandGainDirty[b]))
    {
        band.gainDb = read (settings.effectiveBandGain[b]);
        band.updateBandFilters();
    }

    if (take (settings.bandTypeDirty[b]))
    {
        band.type = (int)read (settings.bandType[b]);
        band.mainSection.cascade = band.type != 2;
        band.dipSection.cascade = band.type != 2;
        band.updateBandFilters();
    }
}

void SubProcessor::applyVoicing (float voicing) noexcept
{
    const auto targets =
        colour::applyVoicing (voicing, voicingStage, voicingTwin, *hammerPostShaper, constants);
    voicingDrive.setTargetValue (targets.voicingDriveDb);
    opAmpDrive.setTargetValue (targets.opAmpDriveDb);
    hammerAmount.setTargetValue (targets.hammerAmount);
}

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
    applyPendingChanges (false);

    if (!prepared)
        return;

    const auto n = buffer.getNumSamples();
    const auto piece = std::max (1, std::min ((int)spec.maximumBlockSize, workBuffer.getNumSamples()));
    if (n <= piece)
    {
        processPiece (buffer);
        return;
    }

    for (int start = 0; start < n; start += piece)
    {
        juce::AudioBuffer<double> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (piece, n - start));
        processPiece (part);
    }
}

void SubProcessor::processPiece (juce::AudioBuffer<double>& buffer) noexcept
{
    // The smoothing loop cuts bound blocks into sub-blocks; until it is wired every piece is one.
    processSubBlock (buffer);
}

void SubProcessor::processSubBlock (juce::AudioBuffer<double>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    if (n == 0)
        return;

    voicingDrive.skip (n);
    opAmpDrive.skip (n);
    hammerAmount.skip (n);
    polarityOn = isOn (settings.polarity);

    const auto bypassed = isOn (settings.bypass);
    bypassRamp.jumpTo (bypassed ? 1.0 : 0.0);

    if (bypassed)
    {
        outputGain.setCurrentAndTargetValue (gainFromDb (read (settings.mainOut)));
        trimGain.setCurrentAndTargetValue (gainFromDb (read (settings.trimOut)));
        processLatencyAlignedDry (buffer);
        if (isMainEngine)
            bypassDelay->process (buffer);
        return;
    }

    if (isMainEngine && spec.sampleRate <= 96000.0)
        bypassDelay->pushBlock (buffer);
    processChain (buffer);
}

void SubProcessor::processChain (juce::AudioBuffer<double>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), workBuffer.getNumChannels());

    auto work = viewOf (workBuffer, channels, n);
    auto dry = viewOf (dryBuffer, channels, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        work.copyFrom (ch, 0, buffer, ch, 0, n);
        dry.copyFrom (ch, 0, buffer, ch, 0, n);
    }
    if (isMainEngine)
        dryDelay->process (dry);

    // The colour stages are not wired yet: each oversampled stage runs as identity, but through its
    // real oversampler or latency delay, so the chain already has the latency it reports.
    auto identity = [] (juce::dsp::AudioBlock<double>&, int) noexcept {};
    runOversampledStage (voicingOversampled, work, identity);
    runOversampledStage (bandSaturationOversampled, work, identity);
    runOversampledStage (opAmpOversampled, work, identity);

    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, work, ch, 0, n);
}

//======================================================================================================
// Control flags and hunting

int SubProcessor::controlFlagIndex (const juce::String& identifier) const noexcept
{
    for (int i = 0; i < numControlFlags; ++i)
        if (identifier == *controlFlagIds[i])
            return i;
    return -1;
}

void SubProcessor::setControlEnabled (const juce::String& identifier, bool enabled) noexcept
{
    const auto index = controlFlagIndex (identifier);
    if (index >= 0)
        controlFlags[(size_t)index].store (enabled ? 1 : 0, std::memory_order_relaxed);
}

bool SubProcessor::isControlEnabled (const juce::String& identifier) const noexcept
{
    const auto index = controlFlagIndex (identifier);
    return index < 0 || flagOn (index);
}

void SubProcessor::startFrequencyHunting (int band, int mode) noexcept
{
    huntedBand = band;
    huntingMode.store (mode, std::memory_order_release);
    if (band >= 1 && band <= 4)
        parameterChanged (ids::bands[(size_t)band - 1].gain, read (settings.bandGain[band - 1]));
}

void SubProcessor::stopFrequencyHunting() noexcept
{
    huntedBand = -1;
    huntingMode.store (huntNormal, std::memory_order_release);
    for (int b = 0; b < EngineSettings::numBands; ++b)
        parameterChanged (ids::bands[(size_t)b].gain, read (settings.bandGain[b]));
}
