/*
 * Connects the host, the parameter tree and two engines of the same class: one processes the
 * audio, the other feeds the curve measurement. Audio enters through four callbacks, is cleaned of
 * non-finite samples under the callback lock, split into chunks of at most the prepared size and
 * processed in double precision. Parameter changes go straight to the audio engine but leave just
 * flags for the curve engine, which a message-thread timer later serves under irLock.
 * prepareToPlay has to run first: until then audio passes through untouched and no curve is
 * measured.
 */
#include "processor/PluginProcessor.h"

#include "platform/Clock.h"
#include "presets/DefaultPreset.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
// A type without a case of its own yields an empty string, so users of hostWrapperName must cope
// with an empty name.
juce::String wrapperName (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_Undefined:
            return "Undefined";
        case juce::AudioProcessor::wrapperType_VST:
            return "VST";
        case juce::AudioProcessor::wrapperType_VST3:
            return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:
            return "AU";
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
            return "AUv3";
        case juce::AudioProcessor::wrapperType_AAX:
            return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone:
            return "Standalone";
        case juce::AudioProcessor::wrapperType_Unity:
            return "Unity";
        case juce::AudioProcessor::wrapperType_LV2:
            return "LV2";
        default:
            return {};
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout
makeLayout (const SubProcessor& mainEngine, const PluginProcessor& p, juce::StringArray& parameterIds)
{
    // Runs while the processor is still being constructed, so it may read just those members
    // declared before parameterTree: the engine's settings, the four limits and parameterIds.
    // Moving one of them below the tree in the class would hand over an unconstructed value.
    // parameterIds goes in by reference and is the list that the listener and replay loops walk
    // later.
    return createParameterLayout (mainEngine.settings,
                                  ParameterLimits{ p.bandGainMin, p.bandGainMax, p.voicingMin, p.voicingMax },
                                  parameterIds);
}

// A buffer that refers to `numSamples` samples of the caller's channels from `start` (no copy).
template <typename Sample>
juce::AudioBuffer<Sample> chunkOf (juce::AudioBuffer<Sample>& buffer, int start, int numSamples) noexcept
{
    return juce::AudioBuffer<Sample> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                      numSamples);
}
} // namespace

//======================================================================================================
PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , mainEngine (&sampleRateContext, ids::mainEngineName)
    , iirEngine (&sampleRateContext, ids::iirEngineName)
    , parameterTree (*this, nullptr, ids::stateType, makeLayout (mainEngine, *this, parameterIds))
{
    hostWrapperName = wrapperName (wrapperType);
    systemName = juce::SystemStats::getOperatingSystemName();

    loadGlobalSettingsOnce();

    bypassParameter = parameterTree.getParameter (ids::bypass);

    // Registered before the default preset is applied, so the values it sets already reach
    // mainEngine through parameterChanged. irReady is still 0 at this point, so these changes
    // leave curveDirty alone; the replay in prepareToPlay raises it.
    for (const auto& id : parameterIds)
        if (parameterTree.getParameter (id) != nullptr)
            parameterTree.addParameterListener (id, this);

    // The Default preset: written when missing, then applied here unless the host is AAX (there the
    // first editor applies it). A failed write only leaves a message for the editor.
    pendingMessage = createDefaultPresetIfMissing (presetApplication);
    if (appliesDefaultAtConstruction (wrapperType))
        loadDefaultPresetOnce();

    meters.resetMeters();
    // No prepare has happened yet, so this works from the initial processSpec, whose block size is
    // 512.
    resetAnalysers();

    startTimer (latencyTimerId, 40);
    // The first tick is run by hand so that the engine's latency is known to the host when
    // construction ends, not 40 ms later. No curve view can be showing yet, so the tick stops
    // after syncLatency.
    timerCallback (latencyTimerId);

    setProcessingPrecision (doublePrecision);

    // The engine borrows the lock that the audio callbacks hold, so work it does under this lock
    // cannot overlap a block. The pointer stays valid for the engine's whole life because the lock
    // belongs to the base class, which is destroyed after the members.
    mainEngine.oversamplingLock = &getCallbackLock();
}

PluginProcessor::~PluginProcessor()
{
    // No timer may fire into a half-destroyed processor. Hosts may destroy an instance on their own thread
    // while the message thread is inside a timer callback, and stopping a timer does not wait for a running
    // callback: hold the message thread from here until the last member is destroyed.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        destructionLock = std::make_unique<juce::MessageManagerLock>();

    // Stopping a timer that was never started is harmless, so it does not matter whether
    // prepareToPlay ever ran.
    for (auto id : { meterTimerId, latencyTimerId, remeasureTimerId })
        stopTimer (id);
    mainEngine.stopAllTimers();
    iirEngine.stopAllTimers();
    slotSeeder.cancelPendingUpdate();

    // Must happen while both the tree and the engines exist; afterwards a parameter change no
    // longer reaches parameterChanged, which writes into mainEngine.
    for (const auto& id : parameterIds)
        parameterTree.removeParameterListener (id, this);
}

const juce::String PluginProcessor::getName() const
{
    return ids::productName;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return createPluginEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Mono to mono and stereo to stereo are accepted. Mono in with stereo out fails the last
    // comparison, and a disabled output fails the first test because it is neither set.
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

//======================================================================================================
// State chunk: parameters, session extras, the loaded preset and its baseline (PresetSession).

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    presetSession.getStateInformation (destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    presetSession.setStateInformation (data, sizeInBytes);
}

//======================================================================================================
// Preparation

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto channels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    // Clamped before the cast: a block size of -1 would otherwise turn into 4294967295 as an
    // unsigned number.
    processSpec = { sampleRate, (juce::uint32)std::max (0, samplesPerBlock), (juce::uint32)channels };
    preparedBlockSize = std::max (0, samplesPerBlock);

    // Both engines hold a pointer to this context, so the new rate has to be in place before
    // either of them is prepared.
    sampleRateContext.setSampleRate (sampleRate);
    sampleRateContext.resetDivisor();

    meters.setMeterRate (sampleRate);
    startTimer (meterTimerId, 50);

    mainEngine.bindSmoothedParameters (parameterTree);
    mainEngine.prepare (processSpec);

    // Comes after the engine's prepare so that the latency reported belongs to the new rate and
    // block size.
    syncLatency();

    // Room for every channel the host may pass (input and output layouts are equal).
    const auto scratchChannels =
        std::max ({ 1, channels, getTotalNumInputChannels(), getTotalNumOutputChannels() });
    // Sized here so that converting float blocks needs no allocation in the audio callback as long
    // as the host keeps to the prepared size. At least one sample is reserved even for a block
    // size of 0.
    doubleScratch.setSize (scratchChannels, std::max (1, samplesPerBlock), false, false, false);
    monoMixBuffer.setSize (1, std::max (1, samplesPerBlock), false, false, false);

    {
        // Keeps a timer tick on the message thread from measuring while the measurer and its
        // engine are being rebuilt. The curve is measured on one channel whatever the bus layout
        // is.
        const juce::ScopedLock lock (irLock);
        const juce::dsp::ProcessSpec curveSpec{ sampleRate, (juce::uint32)std::max (0, samplesPerBlock), 1 };
        irProcessor.prepare (curveSpec);
        iirEngine.prepare (curveSpec);
        irProcessor.render = [this] (juce::AudioBuffer<double>& b) { renderCurveBlock (b); };
        // Published last, with release: a thread that reads 1 with acquire also sees the prepared
        // engine and the render function.
        irReady.store (irProcessor.isReady() ? 1 : 0, std::memory_order_release);
    }

    editorSampleRate.store (sampleRate);

    resetAnalysers();

    // Sends the current values again although none has changed, so the freshly prepared engine
    // starts from the tree's state. Each call also requests a replay for iirEngine and a new
    // series of measurements. It has to follow the irReady store, since parameterChanged marks the
    // curve dirty just when irReady is non-zero.
    for (const auto& id : parameterIds)
        if (auto* value = parameterTree.getRawParameterValue (id))
            parameterChanged (id, value->load());

    // Placed after the replay so that the values just sent are among the changes applied before
    // the first block.
    mainEngine.applyPendingChanges (true);
}

void PluginProcessor::resetAnalysers()
{
    const auto block = (int)processSpec.maximumBlockSize;
    fftOrder.store (fftOrderForBlockSize (block));
    inputFifo.reset();
    outputFifo.reset();

    // The first frame starts with one block of silence.
    juce::AudioBuffer<float> silence (1, std::max (0, block));
    // A newly made AudioBuffer has undefined contents, so without this the analysers would begin
    // with garbage.
    silence.clear();
    inputFifo.push (silence);
    outputFifo.push (silence);
}

// Takes no lock itself: the timer branches that call computeResponse already hold irLock.
void PluginProcessor::renderCurveBlock (juce::AudioBuffer<double>& buffer)
{
    iirEngine.processBlock (buffer);
}

//======================================================================================================
// Audio callback

template <typename Sample> bool PluginProcessor::sanitiseBuffer (juce::AudioBuffer<Sample>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();

    // x * 0 is 0 for every finite x and NaN for infinities and NaN, so one sum tells whether the block
    // is clean without branching per sample.
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        // Once the sum is NaN it stays NaN: samples 0.5, infinity, -1 give 0, NaN, NaN. This
        // depends on strict floating-point rules; a fast-math build may fold the product to 0 and
        // miss bad samples.
        for (int i = 0; i < n; ++i)
            sum += (double)data[i] * 0.0;
    }
    if (std::isfinite (sum))
        return false;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (!std::isfinite (data[i]))
                data[i] = Sample (0);
    }
    return true;
}

// The template body lives in this source file, so these two instantiations are what other source
// files link against. Another sample type needs its own line here.
template bool PluginProcessor::sanitiseBuffer (juce::AudioBuffer<float>&) noexcept;
template bool PluginProcessor::sanitiseBuffer (juce::AudioBuffer<double>&) noexcept;

void PluginProcessor::noteCallbackTiming (int numSamples) noexcept
{
    const auto rate = getSampleRate();
    // Rounded up to whole milliseconds: 512 samples at 48000 Hz last 10.67 ms and are stored as
    // 11. With no valid rate the duration is 0, which leaves isAudioRunning with its 250 ms
    // minimum.
    const auto duration = rate > 0.0 ? std::ceil ((double)numSamples * 1000.0 / rate) : 0.0;
    blockDurationMs.store ((int32_t)std::min (duration, 2147483647.0), std::memory_order_relaxed);
    lastCallbackMs.store ((int32_t)platform::millisecondCounter(), std::memory_order_release);
}

bool PluginProcessor::isAudioRunning() const noexcept
{
    const auto now = platform::millisecondCounter();
    const auto duration = (uint32_t)std::max (0, blockDurationMs.load (std::memory_order_relaxed));
    // A stored 11 ms gives 33, so 250 applies; 4096 samples at 44100 Hz are stored as 93 and give
    // 279. Long blocks therefore do not look like a stopped host between two callbacks.
    const auto threshold = 3u * duration > 250u ? 3u * duration : 250u;
    const auto last = (uint32_t)lastCallbackMs.load (std::memory_order_acquire);
    // Unsigned subtraction survives the counter's wrap-around: with last at 4294967290 and now at
    // 4 the difference is 10.
    return (uint32_t)(now - last) < threshold;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // Stamped before waiting for the lock, so a callback held up there already counts as running
    // audio.
    noteCallbackTiming (buffer.getNumSamples());
    const juce::ScopedLock lock (getCallbackLock());
    // Done before meters, analysers or the engine read the block, because a NaN that enters a
    // recursive filter keeps circulating in its state.
    sanitiseBuffer (buffer);
    processChunked (buffer, Road::normal);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    noteCallbackTiming (buffer.getNumSamples());
    const juce::ScopedLock lock (getCallbackLock());
    sanitiseBuffer (buffer);
    processChunked (buffer, Road::normal);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock lock (getCallbackLock());
    sanitiseBuffer (buffer);
    noteCallbackTiming (buffer.getNumSamples());
    processChunked (buffer, Road::bypassed);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedLock lock (getCallbackLock());
    sanitiseBuffer (buffer);
    noteCallbackTiming (buffer.getNumSamples());
    processChunked (buffer, Road::bypassed);
}

template <typename Sample>
void PluginProcessor::processChunked (juce::AudioBuffer<Sample>& buffer, Road road) noexcept
{
    // Until the host has prepared us there is nothing sized to process with: pass the audio through.
    if (preparedBlockSize <= 0)
        return;

    const auto n = buffer.getNumSamples();
    const auto c = preparedBlockSize;
    // With 512 prepared, a block of 1000 is handled as 512 samples from 0 and 488 from 512. The
    // chunks refer to the host's own memory, so results land in place and nothing has to be joined
    // afterwards.
    if (c < n)
    {
        for (int start = 0; start < n; start += c)
        {
            auto chunk = chunkOf (buffer, start, std::min (c, n - start));
            processRoad (chunk, road);
        }
        return;
    }
    processRoad (buffer, road);
}

juce::AudioBuffer<double> PluginProcessor::scratchFor (const juce::AudioBuffer<float>& chunk) noexcept
{
    const auto channels = chunk.getNumChannels();
    const auto n = chunk.getNumSamples();
    if (channels > doubleScratch.getNumChannels() || n > doubleScratch.getNumSamples())
    {
        // Outside the host contract (more than was prepared): grow, keeping what is there.
        doubleScratch.setSize (std::max (channels, doubleScratch.getNumChannels()),
                               std::max (n, doubleScratch.getNumSamples()), false, false, true);
    }
    auto view = viewOf (doubleScratch, channels, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* in = chunk.getReadPointer (ch);
        auto* out = view.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            out[i] = (double)in[i];
    }
    return view;
}

template <typename Sample>
void PluginProcessor::processRoad (juce::AudioBuffer<Sample>& chunk, Road road) noexcept
{
    // Float chunks are widened into doubleScratch, processed there and narrowed back; double
    // chunks are processed in place. Both sample types therefore run through the same engine code.
    if constexpr (std::is_same_v<Sample, float>)
    {
        if (chunk.getNumSamples() == 0)
            return;
        auto scratch = scratchFor (chunk);
        if (road == Road::normal)
            processWithMeters (scratch);
        else
            processBypassedChunk (scratch);
        for (int ch = 0; ch < chunk.getNumChannels(); ++ch)
        {
            const auto* in = scratch.getReadPointer (ch);
            auto* out = chunk.getWritePointer (ch);
            for (int i = 0; i < chunk.getNumSamples(); ++i)
                out[i] = (float)in[i];
        }
    }
    else
    {
        if (road == Road::normal)
            processWithMeters (chunk);
        else
            processBypassedChunk (chunk);
    }
}

void PluginProcessor::processWithMeters (juce::AudioBuffer<double>& chunk) noexcept
{
    // A chunk without samples leaves the meters where they are (they fall on their own timer).
    if (chunk.getNumSamples() == 0)
        return;

    const auto busChannels = (int)processSpec.numChannels;
    const auto totalInputs = getTotalNumInputChannels();
    // Read once per chunk so that the input and output analysers get the same answer even if the
    // parameter changes in between.
    const auto bypassed = mainEngine.settings.bypass.load (std::memory_order_relaxed) != 0.0f;

    // The engine overwrites the chunk, so the input has to be measured and fed to its analyser
    // before processBlock, the output after it. Both feeds can share monoMixBuffer because they
    // run one after the other.
    meters.measureInput (chunk, busChannels, totalInputs);
    feedAnalyser (chunk, monoMixBuffer, inputFifo, bypassed);
    mainEngine.processBlock (chunk);
    feedAnalyser (chunk, monoMixBuffer, outputFifo, bypassed);
    meters.measureOutput (chunk, busChannels, totalInputs);
}

void PluginProcessor::processBypassedChunk (juce::AudioBuffer<double>& chunk) noexcept
{
    if (chunk.getNumSamples() == 0)
        return;
    // Replaces the engine's normal processBlock when the host bypasses the plug-in; meters and
    // analysers get nothing on this road. The delay works on what the first call left in the
    // chunk, so the two must stay in this order.
    mainEngine.processLatencyAlignedDry (chunk);
    mainEngine.bypassDelay->process (chunk);
}

//======================================================================================================
// Parameter listener and timers

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Just mainEngine is told directly. iirEngine may be in the middle of a measurement, so it
    // gets its values later from the latency timer, under irLock.
    mainEngine.parameterChanged (parameterID, newValue);
    iirNeedsReplay.store (true, std::memory_order_relaxed);
    // Each change restarts the full count: 20 ticks of 50 ms, about one second of repeats after
    // the last change.
    remeasureCountdown.store (remeasureTicks, std::memory_order_relaxed);
    // A flag instead of starting the timer here, since this may run on the audio thread; the
    // latency tick starts it on the message thread.
    startRemeasure.store (true, std::memory_order_relaxed);

    // Raised last, with release: a timer tick that sees it also sees the replay request above.
    if (irReady.load (std::memory_order_acquire) != 0)
        curveDirty.store (true, std::memory_order_release);
}

void PluginProcessor::syncLatency()
{
    const juce::ScopedLock lock (latencyLock);
    const auto latency = mainEngine.getLatencySamples();
    // The timer comes by every 40 ms, so without this test the host would be asked to handle a
    // latency change on each tick.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID == meterTimerId)
    {
        meters.timerTick();
        return;
    }

    if (timerID == latencyTimerId)
    {
        syncLatency();

        // Nobody sees the curve: the dirty mark and any owed repeats wait for the next view.
        if (curveViewsShowing() == 0)
            return;

        // Cleared before measuring, not after: a change that arrives during the measurement raises
        // the mark again and is picked up by the next tick. Many changes within one tick cost a
        // single measurement.
        if (curveDirty.exchange (false, std::memory_order_acq_rel))
        {
            if (irReady.load (std::memory_order_acquire) == 1)
            {
                const juce::ScopedLock lock (irLock);
                // Which parameters changed is not recorded, so the whole list is sent. The flag is
                // cleared before the values are read, so a change during the loop requests another
                // replay.
                if (iirNeedsReplay.exchange (false, std::memory_order_acq_rel))
                    for (const auto& id : parameterIds)
                        if (auto* value = parameterTree.getRawParameterValue (id))
                            iirEngine.parameterChanged (id, value->load());
                irProcessor.computeResponse();
            }
            else
            {
                // The measurer is not ready, so the mark is put back and the next tick tries
                // again.
                curveDirty.store (true, std::memory_order_release);
            }
        }

        // Outside the dirty test on purpose: the re-measurement branch also sets this flag when it
        // pauses for lack of a view, and then the curve need not be dirty.
        if (startRemeasure.exchange (false, std::memory_order_acq_rel))
            startTimer (remeasureTimerId, 50);
        return;
    }

    if (timerID == remeasureTimerId)
    {
        if (curveViewsShowing() == 0)
        {
            // The rest of the count runs when a view shows: the first measurement after a prepare
            // is not yet settled, and the repeats are what put the view right.
            startRemeasure.store (true, std::memory_order_relaxed);
            stopTimer (remeasureTimerId);
            return;
        }
        if (irReady.load (std::memory_order_acquire) == 1)
        {
            const juce::ScopedLock lock (irLock);
            irProcessor.computeResponse();
        }
        // fetch_sub returns the value before the subtraction, so a count of 20 yields 20, 19 and
        // so on down to 1, and the timer stops on the twentieth tick. Ticks on which the measurer
        // is not ready count as well.
        if (remeasureCountdown.fetch_sub (1, std::memory_order_acq_rel) <= 1)
            stopTimer (remeasureTimerId);
    }
}

void PluginProcessor::setControlEnabled (const juce::String& parameterID, bool enabled)
{
    mainEngine.setControlEnabled (parameterID, enabled);
    iirEngine.setControlEnabled (parameterID, enabled);
}

bool PluginProcessor::isControlEnabled (const juce::String& parameterID) const
{
    // Asking one engine is enough because setControlEnabled sends each change to both.
    return mainEngine.isControlEnabled (parameterID);
}

void PluginProcessor::startFrequencyHunting (int band, int mode)
{
    mainEngine.startFrequencyHunting (band, mode);
    iirEngine.startFrequencyHunting (band, mode);
    // Hunting does not pass through parameterChanged, so the curve is marked here. This brings one
    // fresh measurement on the next tick with a visible view, without a parameter replay or a
    // series of repeats.
    if (irReady.load (std::memory_order_acquire) != 0)
        curveDirty.store (true, std::memory_order_release);
}

void PluginProcessor::stopFrequencyHunting()
{
    // Both engines leave hunting together; if iirEngine were left out, the measured curve would no
    // longer follow the audio.
    mainEngine.stopFrequencyHunting();
    iirEngine.stopFrequencyHunting();
    if (irReady.load (std::memory_order_acquire) != 0)
        curveDirty.store (true, std::memory_order_release);
}

//======================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this factory for a new instance and take ownership of the
    // returned pointer, hence the plain new.
    return new PluginProcessor();
}
