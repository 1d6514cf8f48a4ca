/*
 * Turns audio frames pulled from the processor's input and output FIFOs into two decaying spectrum
 * curves and paints one over the other. On a timer tick each channel slides new samples into its
 * window, makes tilted dB levels by FFT, and hands them to a path maker that smooths, decays and
 * maps them to a log-frequency curve. Both hand-overs use queues that the same call drains, so the
 * newest curve ends in latestPath, which painting and the peak search share.
 */
#include "SpectAnalyserComponent.h"

#include "processor/AnalyserFifo.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

//======================================================================================================
SpectrumDataMaker::SpectrumDataMaker()
{
    setFftOrder (12);
}

// The clamp limits the FFT to 256 .. 32768 points. Resizing the slots and resetting the queue
// drops pending spectra, so this must not overlap makeSpectrum or pullSpectrum.
void SpectrumDataMaker::setFftOrder (int order)
{
    fftOrder = juce::jlimit (8, 15, order);
    const auto n = 1 << fftOrder;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    window.assign ((size_t)n, 0.0f);
    juce::dsp::WindowingFunction<float>::fillWindowingTables (
        window.data(), (size_t)n, juce::dsp::WindowingFunction<float>::blackmanHarris, true);
    // Twice the FFT size, because JUCE's frequency-only transform works in place and needs 2 * n
    // floats.
    work.assign ((size_t)(2 * n), 0.0f);
    for (auto& slot : slots)
        slot.assign ((size_t)(2 * n), 0.0f);
    queue.reset();
}

void SpectrumDataMaker::makeSpectrum (const juce::AudioBuffer<float>& windowBuffer, float rate)
{
    lastRate = rate;
    const auto n = getFftSize();
    std::fill (work.begin(), work.end(), 0.0f);
    // A window shorter than the FFT leaves the zeros written above as padding.
    const auto available = std::min (n, windowBuffer.getNumSamples());
    if (windowBuffer.getNumChannels() > 0)
        std::copy_n (windowBuffer.getReadPointer (0), available, work.begin());
    juce::FloatVectorOperations::multiply (work.data(), window.data(), n);

    fft->performFrequencyOnlyForwardTransform (work.data(), true);

    const auto half = n / 2;
    // The window is normalised to an average of 1, so a full-scale sine centred on a bin has
    // magnitude n / 2; dividing by that puts it at 0 dB.
    const auto scale = 1.0f / (float)half;
    for (int i = 0; i < half; ++i)
    {
        const auto magnitude = work[(size_t)i];
        // NaN and infinity count as silence, and silence maps to -200 dB instead of log10 (0).
        const auto m = std::isfinite (magnitude) ? magnitude * scale : 0.0f;
        work[(size_t)i] = m > 0.0f ? std::max (-200.0f, 20.0f * std::log10 (m)) : -200.0f;
    }
    // The tilt pivots at 1 kHz: with tilt 3, 2 kHz gains 3 dB and 500 Hz loses 3 dB. Bin 0 is left
    // out because log2 (0) is minus infinity.
    for (int i = 1; i < half; ++i)
    {
        const auto f = ((float)i / (float)n) * rate;
        if (f > 0.0f)
            work[(size_t)i] += std::log2 (f / 1000.0f) * tilt;
    }
    // Clamped after the tilt, which could otherwise push a level back under the floor.
    const auto floorDb = analyserFloorDb;
    for (int i = 0; i < half; ++i)
        work[(size_t)i] = std::max (work[(size_t)i], floorDb);

    // The slot is published when scope is destroyed, after the copy. With a full queue the new
    // spectrum is dropped.
    const auto scope = queue.write (1);
    if (scope.blockSize1 > 0)
        std::copy (work.begin(), work.end(), slots[(size_t)scope.startIndex1].begin());
}

bool SpectrumDataMaker::pullSpectrum (std::vector<float>& out)
{
    const auto scope = queue.read (1);
    if (scope.blockSize1 <= 0)
        return false;
    const auto& slot = slots[(size_t)scope.startIndex1];
    out.resize (slot.size());
    std::copy (slot.begin(), slot.end(), out.begin());
    return true;
}

void SpectrumDataMaker::clearQueue()
{
    queue.reset();
}

//======================================================================================================
int SpectrumPathMaker::stepsPerTick (int rate, float speed) noexcept
{
    // Truncates: 48000 Hz at speed 10 gives 10.88, so 10 steps.
    return (int)((double)rate / 44100.0 * (double)speed);
}

// Rises are taken at once; falls run linearly in dB down to the floor. makePath advances each
// running fall by one more step, so a fall still moves when stepsPerTick gives 0.
void SpectrumPathMaker::updateDecay (const std::vector<float>& levels)
{
    const auto bins = levels.size();
    if (bins != decay.size() || sampleRate != decayRate)
    {
        decay.resize (bins);
        decayRate = sampleRate;
        // Length of a whole fall in steps: 8820 at 44.1 kHz. At 100 steps per tick plus makePath's
        // one, that is about 88 calls, whatever level the fall starts from.
        const auto ramp = (int)std::floor (sampleRate * 0.2);
        for (auto& d : decay)
        {
            d.current = d.target = floorDb;
            d.countdown = 0;
            d.step = 0.0f;
            d.rampLength = ramp;
        }
    }

    const auto steps = stepsPerTick (sampleRate, decaySpeed);
    for (size_t i = 0; i < bins; ++i)
    {
        auto& d = decay[i];
        const auto v = levels[i];
        if (v > d.current)
        {
            d.current = d.target = v;
            d.countdown = 0;
            continue;
        }

        if (d.countdown > 0)
        {
            // Landing on the target when few steps remain keeps the level from overshooting the
            // floor.
            if (steps < d.countdown)
            {
                d.current += (float)steps * d.step;
                d.countdown -= steps;
            }
            else
            {
                d.current = d.target;
                d.countdown = 0;
            }
        }

        // Starts a fall once: afterwards the target is the floor, so later quiet calls continue
        // the same ramp rather than restart it.
        if (!juce::approximatelyEqual (d.target, floorDb))
        {
            d.target = floorDb;
            // Rates under 5 Hz give a ramp of 0 steps, which would divide by zero.
            if (d.rampLength > 0)
            {
                d.countdown = d.rampLength;
                d.step = (floorDb - d.current) / (float)d.rampLength;
            }
            else
            {
                d.current = floorDb;
                d.countdown = 0;
            }
        }
    }
}

void SpectrumPathMaker::makePath (std::vector<float>& levels, juce::Rectangle<float> bounds, int fftSize,
                                  float binWidth, int rate)
{
    // Both fields must be set before updateDecay, which reads them for its reset and step count.
    floorDb = analyserFloorDb;
    sampleRate = rate;

    const auto bins = std::min ((size_t)(fftSize / 2), levels.size());
    shown.resize (bins);
    for (size_t i = 0; i < bins; ++i)
        shown[i] = levels[i];
    // Smooths from low to high bins using the already smoothed neighbour: -80 followed by -40
    // becomes 0.25 * -80 + 0.75 * -40 = -50 dB.
    for (size_t i = 1; i < bins; ++i)
        shown[i] = 0.25f * shown[i - 1] + 0.75f * shown[i];

    updateDecay (shown);
    for (size_t i = 0; i < bins; ++i)
    {
        auto& d = decay[i];
        if (d.countdown > 0)
        {
            d.countdown -= 1;
            d.current = d.countdown == 0 ? d.target : d.current + d.step;
            shown[i] = d.current;
        }
        else
        {
            shown[i] = d.target;
        }
    }

    const auto scope = queue.write (1);
    if (scope.blockSize1 <= 0)
        return;
    auto& path = slots[(size_t)scope.startIndex1];
    path.clear();
    // Returning here still publishes the cleared slot, so no bins yields an empty path.
    if (bins == 0)
        return;

    const auto top = bounds.getY();
    const auto h = bounds.getHeight();
    const auto w = bounds.getWidth();
    auto yOf = [&] (float level) { return analyserLevelToY (level, top, h, floorDb); };

    // Bin 0 has no place on a log axis, so it is pinned to x = 0.
    auto y0 = yOf (shown[0]);
    path.startNewSubPath (0.0f, std::isfinite (y0) ? y0 : h);
    const auto lo = std::log10 (std::max (1.0e-3f, minFrequency));
    const auto hi = std::log10 (std::max (1.0, rate / 2.0));
    for (size_t k = 1; k < bins; ++k)
    {
        const auto y = yOf (shown[k]);
        if (!std::isfinite (y))
            continue;
        // Position between lo and hi on a log scale. With minFrequency 20, rate 48000 and width
        // 1000, 1 kHz gives t = 0.552 and x = 551. Bins below minFrequency pile up at x = 0.
        const auto t = juce::jlimit (0.0, 1.0, (std::log10 ((double)k * binWidth) - lo) / (hi - lo));
        path.lineTo ((float)std::floor (t * w), y);
    }
}

bool SpectrumPathMaker::pullPath (juce::Path& out)
{
    const auto scope = queue.read (1);
    if (scope.blockSize1 <= 0)
        return false;
    // Swapping avoids a copy but leaves the caller's old path in the slot, so makePath has to
    // clear a slot before drawing into it.
    out.swapWithPath (slots[(size_t)scope.startIndex1]);
    return true;
}

//======================================================================================================
AnalyserChannel::AnalyserChannel (AnalyserFifo& fifo)
    : source (fifo)
{
    frame.setSize (1, AnalyserFifo::frameLength);
    setFftOrder (12);
}

// Keeps the window and the spectrum buffer in step with the clamped size. The audio history is
// lost, so the window refills from silence.
void AnalyserChannel::setFftOrder (int order)
{
    dataMaker.setFftOrder (order);
    const auto n = dataMaker.getFftSize();
    windowBuffer.setSize (1, n, false, true, false);
    windowBuffer.clear();
    spectrum.assign ((size_t)(2 * n), 0.0f);
}

void AnalyserChannel::discardPending()
{
    while (source.pull (frame))
    {
    }
}

void AnalyserChannel::makeOneSpectrum (juce::Rectangle<float> bounds, double sampleRate)
{
    dataMaker.makeSpectrum (windowBuffer, (float)sampleRate);
    ++spectraMade;
    const auto n = dataMaker.getFftSize();
    while (dataMaker.pullSpectrum (spectrum))
        pathMaker.makePath (spectrum, bounds, n, (float)(sampleRate / n), (int)sampleRate);
    // Keeps only the newest path; when nothing was queued, latestPath stays as it was.
    while (pathMaker.pullPath (latestPath))
    {
    }
    if (latestPath != shownPath)
    {
        shownPath = latestPath;
        pathChanged = true;
    }
}

// However many frames are waiting, at most one spectrum is made per call, and the decay advances
// with it. If no frame arrived while running, the curve stands still.
void AnalyserChannel::update (juce::Rectangle<float> bounds, double sampleRate, bool stopped)
{
    const auto n = windowBuffer.getNumSamples();
    if (stopped)
    {
        discardPending();
        if (!windowBuffer.hasBeenCleared())
            windowBuffer.clear();
        // Spectra of the silent window keep coming, so the curve sinks through the decay instead
        // of freezing.
        makeOneSpectrum (bounds, sampleRate);
        return;
    }

    bool arrived = false;
    while (source.pull (frame))
    {
        arrived = true;
        const auto length = frame.getNumSamples();
        auto* w = windowBuffer.getWritePointer (0);
        const auto* in = frame.getReadPointer (0);
        if (length >= n)
        {
            std::copy_n (in + (length - n), n, w);
        }
        else
        {
            // The ranges can overlap, hence memmove. With n = 4096 and 512 new samples, the latest
            // 3584 move to the front and the new ones fill the end.
            std::memmove (w, w + length, sizeof (float) * (size_t)(n - length));
            std::copy_n (in, length, w + (n - length));
        }
    }
    if (arrived)
        makeOneSpectrum (bounds, sampleRate);
}

//======================================================================================================
SpectAnalyserComponent::SpectAnalyserComponent (PluginProcessor& p)
    : processor (p)
    , input (p.inputFifo)
    , output (p.outputFifo)
{
    // Clicks pass through this component, while its children can still receive them.
    setInterceptsMouseClicks (false, true);
    setOpaque (false);
    startTimer (tickIntervalMs);
}

SpectAnalyserComponent::~SpectAnalyserComponent()
{
    stopTimer();
}

void SpectAnalyserComponent::setSpeedIndex (int index)
{
    const auto speed = analyserSpeedSteps[(size_t)juce::jlimit (0, 4, index)];
    input.pathMaker.decaySpeed = speed;
    output.pathMaker.decaySpeed = speed;
}

void SpectAnalyserComponent::setTilt (float dbPerOctave)
{
    input.dataMaker.tilt = dbPerOctave;
    output.dataMaker.tilt = dbPerOctave;
}

int SpectAnalyserComponent::chosenOrder() const noexcept
{
    // A positive resolutionOrder overrides the processor's setting.
    return resolutionOrder > 0 ? resolutionOrder : processor.fftOrder.load();
}

void SpectAnalyserComponent::timerCallback()
{
    const auto rate = processor.editorSampleRate.load();
    if (!std::isfinite (rate) || rate <= 0.0)
        return;

    // Emptying the FIFOs keeps old audio from showing up on release; the paths stay untouched.
    if (frozen)
    {
        input.discardPending();
        output.discardPending();
        return;
    }

    bool bypassed = false;
    if (auto* bypass = processor.parameterTree.getRawParameterValue (ids::bypass))
        bypassed = bypass->load() > 0.5f;
    const auto stopped = bypassed || !processor.isAudioRunning();

    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float)getWidth(), (float)getHeight());
    input.update (bounds, rate, stopped);
    output.update (bounds, rate, stopped);

    // Checked after the updates, so a new size applies from the next tick. Only the output's order
    // is compared, so both channels must change together.
    const auto order = chosenOrder();
    if (order != output.getFftOrder())
    {
        input.setFftOrder (order);
        output.setFftOrder (order);
    }
}

// Inverse of yForDb, using the same floor and height as the drawn curves.
float SpectAnalyserComponent::dbAtY (float y) const noexcept
{
    return analyserYToLevel (y, 0.0f, (float)getHeight(), analyserFloorDb);
}

float SpectAnalyserComponent::yForDb (float db) const noexcept
{
    return analyserLevelToY (db, 0.0f, (float)getHeight(), analyserFloorDb);
}

// The output curve wins when both are visible. The pointer refers to a member that the next tick
// may change.
const juce::Path* SpectAnalyserComponent::peakSourcePath() const noexcept
{
    if (!outputHidden)
        return &output.latestPath;
    if (!inputHidden)
        return &input.latestPath;
    return nullptr;
}

// Finds the highest local peak within tolerance of x that stands out by at least 3 dB. On false,
// the three results are left unwritten.
bool SpectAnalyserComponent::findPeakNear (float x, float tolerance, float& peakX, float& peakY,
                                           float& peakDb) const
{
    const auto* path = peakSourcePath();
    if (path == nullptr || path->isEmpty())
        return false;

    std::vector<float> xs, ys;
    for (juce::PathFlatteningIterator it (*path); it.next();)
    {
        xs.push_back (it.x2);
        ys.push_back (it.y2);
    }
    const auto count = (int)xs.size();
    if (count < 3)
        return false;

    int best = -1;
    for (int i = 1; i < count - 1; ++i)
    {
        if (std::abs (xs[(size_t)i] - x) > tolerance || ys[(size_t)i] > ys[(size_t)i - 1] ||
            ys[(size_t)i] > ys[(size_t)i + 1])
            continue;
        // y grows downwards, so these walks go downhill from the peak to the valley on each side,
        // even beyond the tolerance.
        int j = i;
        while (j > 0 && ys[(size_t)j - 1] >= ys[(size_t)j])
            --j;
        int k = i;
        while (k < count - 1 && ys[(size_t)k + 1] >= ys[(size_t)k])
            ++k;
        // Measured against the higher valley: a -20 dB peak between -26 and -22 dB has a
        // prominence of 2 and is skipped.
        const auto prominence =
            dbAtY (ys[(size_t)i]) - std::max (dbAtY (ys[(size_t)j]), dbAtY (ys[(size_t)k]));
        if (prominence < 3.0f)
            continue;
        if (best < 0 || ys[(size_t)i] < ys[(size_t)best])
            best = i;
    }
    if (best < 0)
        return false;
    peakX = xs[(size_t)best];
    peakY = ys[(size_t)best];
    peakDb = dbAtY (peakY);
    return true;
}

void SpectAnalyserComponent::fillSpectrum (juce::Graphics& g, const juce::Path& path,
                                           juce::Colour colour) const
{
    if (path.isEmpty())
        return;
    // Closes a copy, so the outline stroked in paint stays open. Going down to twice the height
    // keeps the bottom edge out of view.
    auto closed = path;
    closed.lineTo ((float)getWidth(), 2.0f * (float)getHeight());
    closed.lineTo (0.0f, 2.0f * (float)getHeight());
    closed.closeSubPath();
    g.setColour (colour);
    g.fillPath (closed);
}

void SpectAnalyserComponent::paint (juce::Graphics& g)
{
    ++paintCount;
    const auto& in = input.latestPath;
    const auto& out = output.latestPath;
    if (!inputHidden)
    {
        fillSpectrum (g, in, inputColour);
        if (!in.isEmpty())
        {
            // 0x73 is about 45 % opacity; the cast selects the 0 .. 255 overload of withAlpha.
            g.setColour (inputColour.withAlpha ((juce::uint8)0x73));
            g.strokePath (in, juce::PathStrokeType (1.0f));
        }
    }
    if (!outputHidden)
    {
        fillSpectrum (g, out, outputColour);
        if (!out.isEmpty())
        {
            g.setColour (outputColour.withAlpha ((juce::uint8)0x8c));
            g.strokePath (out, juce::PathStrokeType (1.0f));
        }
    }
}
