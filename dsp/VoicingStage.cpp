/*
 * Colours audio by passing it through chains of saturation cells with plain gains between them.
 * VoicingStage replaces its input with the result, while VoicingTwin works on a scratch copy and
 * adds that to its input. For two channels each processing path first offers its chain to
 * N_735::processSettledChain, which does all the steps in one pass when it returns true. Otherwise
 * the same steps run block by block from the start, so a refused pass must leave its input as it
 * was. Prepare comes first, then the drive constants, then the voicing.
 */
#include "dsp/VoicingStage.h"

#include <cmath>

namespace
{
// -18 dB gives 10^-0.9, about 0.126. At -100 dB and below the gain is exactly 0, not merely tiny.
double decibelsToGainOrZero (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}

// The twin's gains: into its core, back out, and the layer's level under the signal.
const double intoCore = std::pow (10.0, -1.15);
// Undoes the 23 dB of intoCore: 10^1.15 is about 14.1. These constants initialise from top to
// bottom, so this one and layerGain must stay above their product.
const double outOfCore = std::pow (10.0, 1.15);
// -65 dB. Together with the 23 dB back up, the scratch is multiplied by 10^-2.1, or -42 dB; with
// the 23 dB taken off on the way in, that makes 65 dB down.
const double layerGain = std::pow (10.0, -3.25);
// The two taken as one multiply (a rounding apart from the two in turn, 65 dB under the signal).
const double outOfCoreToLayer = outOfCore * layerGain;

void scaleBlock (juce::dsp::AudioBlock<double>& block, double gain) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (ch), gain,
                                               (int)block.getNumSamples());
}
} // namespace

//==============================================================================
VoicingCore::VoicingCore (SampleRateContext* ctx)
    : context (ctx)
    , sineCell (N_735::create (ctx))
    , cubicCell (N_735::create (ctx))
{
}

// Sets both cell amounts to 0 but leaves trimDb, the drive constants and mode alone. Until
// setVoicing runs again, the trim can belong to a voicing the cells no longer have. low must be
// below 0, since setVoicing divides by it.
void VoicingCore::prepare (const juce::dsp::ProcessSpec& spec, float low)
{
    sineCell->prepare (spec);
    cubicCell->prepare (spec);
    sineCell->setShaper (N_735::sine);
    cubicCell->setShaper (N_735::cubic);
    cutoff = 15.0f;
    sineCell->setCutoff (cutoff);
    cubicCell->setCutoff (cutoff);
    sineCell->setAmount (0.0);
    cubicCell->setAmount (0.0);
    rangeLow = low;
}

void VoicingCore::setOversamplingFactor (int factor) noexcept
{
    sineCell->setOversamplingFactor (factor);
    cubicCell->setOversamplingFactor (factor);
}

// Only stores the values; the cells take them up at the next setVoicing.
void VoicingCore::setDriveConstants (float k1a, float k1b, float k0a, float k0b) noexcept
{
    K1a = k1a;
    K1b = k1b;
    K0a = k0a;
    K0b = k0b;
}

// mode picks the law: K1a and K1b when true, K0a and K0b when false. It is read here and not while
// processing, so a change of mode or constants needs another call to this method.
void VoicingCore::setVoicing (float x) noexcept
{
    voicing.store (x);
    // Position in the lower half of the range: 0 at rangeLow and 1 at 0, so -50 in a range from
    // -100 gives 0.5. Nothing clamps it, so x must not fall below rangeLow.
    const float u = (x - rangeLow) / (0.0f - rangeLow);
    float a, b;
    if (x > 0.0f)
    {
        a = mode ? K1a : K0a;
        b = mode ? K1b : K0b;
        // These equal the trims of the lower branches at u = 1 (0.1 + 1.6 and 1.8 + 2.4) to within
        // rounding, as the amounts equal theirs, so crossing 0 makes no jump.
        trimDb = mode ? -1.7f : -4.2f;
    }
    else if (mode)
    {
        // The sine cell closes fully at the bottom of the range, while the cubic cell keeps a
        // floor of 0.01. At u = 0.5 the trim is -(0.1 + 0.8) = -0.9 dB.
        a = K1a * u;
        b = 0.01f + (K1b - 0.01f) * u;
        trimDb = -(0.1f + 1.6f * u);
    }
    else
    {
        // The same shape with a higher cubic floor, 0.2, and a deeper trim: about -3 dB at u =
        // 0.5.
        a = K0a * u;
        b = 0.2f + (K0b - 0.2f) * u;
        // The slope is the single-precision 2.3999999, one float step below 2.4f: the twin's trim law as
        // tuned (between the ends it gives slightly different trims than 2.4f would).
        trimDb = -(1.8f + 2.3999999f * u);
    }
    sineCell->setAmount (a);
    cubicCell->setAmount (b);
}

void VoicingCore::setCutoff (double cutoffHz) noexcept
{
    cutoff = (float)cutoffHz;
    sineCell->setCutoff (cutoff);
    cubicCell->setCutoff (cutoff);
}

float VoicingCore::trimGain() const noexcept
{
    // -1.7 dB gives about 0.822 and -4.2 dB about 0.617.
    return trimDb <= -100.0f ? 0.0f : std::pow (10.0f, trimDb / 20.0f);
}

void VoicingCore::process (juce::AudioBuffer<double>& buffer) noexcept
{
    auto block = juce::dsp::AudioBlock<double> (buffer);
    processBlock (block);
}

void VoicingCore::processBlock (juce::dsp::AudioBlock<double>& block) noexcept
{
    const int numChannels = (int)block.getNumChannels();
    const int n = (int)block.getNumSamples();
    // The code below takes the pointer of channel 0 without asking, so an empty block has to leave
    // here.
    if (numChannels == 0)
        return;

    if (numChannels == 2)
    {
        double* left = block.getChannelPointer (0);
        double* right = block.getChannelPointer (1);
        // A step is either a cell or, with a null cell, a plain gain. The order must match the
        // block-wise path below, or the sound would change whenever the cells settle.
        const N_735::ChainStep steps[] = { { cubicCell.get() },
                                           { sineCell.get() },
                                           { nullptr, (double)trimGain() } };
        if (N_735::processSettledChain (steps, 3, left, right, left, right, n, false))
            return;
    }

    // Cell B over every channel, then cell A (cells touch channels 0 and 1 only).
    double* channels[2] = { block.getChannelPointer (0),
                            numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    // A mono block passes a null second pointer with a count of 1. With more than two channels the
    // count stays at 2, the size of the pointer array.
    cubicCell->processChannels (channels, std::min (numChannels, 2), n);
    sineCell->processChannels (channels, std::min (numChannels, 2), n);

    // The trim covers the whole block, so a third channel is scaled even though it passed no cell.
    scaleBlock (block, (double)trimGain());
}

//==============================================================================
DrivePair::DrivePair (SampleRateContext* ctx)
    : context (ctx)
    , first (N_735::create (ctx))
    , second (N_735::create (ctx))
{
}

// Leaves both amounts at 0 and the cut-off at 15 Hz, so setDrive and setCutoff have to follow.
void DrivePair::prepare (const juce::dsp::ProcessSpec& spec)
{
    first->prepare (spec);
    second->prepare (spec);
    first->setShaper (N_735::cubic);
    second->setShaper (N_735::cubic);
    cutoff = 15.0f;
    first->setCutoff (cutoff);
    second->setCutoff (cutoff);
    first->setAmount (0.0);
    second->setAmount (0.0);
}

void DrivePair::setOversamplingFactor (int factor) noexcept
{
    first->setOversamplingFactor (factor);
    second->setOversamplingFactor (factor);
}

void DrivePair::setDrive (double x) noexcept
{
    first->setAmount (std::min (x, 1.0));
    second->setAmount (x > 1.0 ? x - 1.0 : 0.0);
}

void DrivePair::setCutoff (double cutoffHz) noexcept
{
    cutoff = (float)cutoffHz;
    first->setCutoff (cutoff);
    second->setCutoff (cutoff);
}

void DrivePair::process (juce::AudioBuffer<double>& buffer) noexcept
{
    auto block = juce::dsp::AudioBlock<double> (buffer);
    processBlock (block);
}

void DrivePair::processBlock (juce::dsp::AudioBlock<double>& block) noexcept
{
    const int numChannels = (int)block.getNumChannels();
    const int n = (int)block.getNumSamples();
    if (numChannels == 2)
    {
        double* left = block.getChannelPointer (0);
        double* right = block.getChannelPointer (1);
        const N_735::ChainStep steps[] = { { first.get() }, { second.get() } };
        // The count is passed by hand and must match the number of steps listed above.
        if (N_735::processSettledChain (steps, 2, left, right, left, right, n, false))
            return;
    }
    // Each sample through cell 1 and then cell 2; the cells are independent, so cell 2 may follow cell 1
    // block-wise.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* p = block.getChannelPointer ((size_t)ch);
        first->processChannel (p, n, ch);
        second->processChannel (p, n, ch);
    }
}

//==============================================================================
VoicingStage::VoicingStage (SampleRateContext* ctx)
    : context (ctx)
    , core (ctx)
    , drivePair (ctx)
{
}

void VoicingStage::prepare (const juce::dsp::ProcessSpec& spec, float rangeLow)
{
    core.prepare (spec, rangeLow);
    // Selects the K1 law. It must be set before the next setVoicing, which is where it is read.
    core.mode = true;
    drivePair.prepare (spec);
}

void VoicingStage::setOversamplingFactor (int factor) noexcept
{
    // Both parts must get the same factor, since they process the same block at the same rate.
    core.setOversamplingFactor (factor);
    drivePair.setOversamplingFactor (factor);
}

void VoicingStage::process (juce::AudioBuffer<double>& buffer) noexcept
{
    auto block = juce::dsp::AudioBlock<double> (buffer);
    processBlock (block);
}

void VoicingStage::processBlock (juce::dsp::AudioBlock<double>& block) noexcept
{
    if (block.getNumChannels() == 2)
    {
        // Settled, the whole stage in one pass over the pair: the same products in the same order.
        double* left = block.getChannelPointer (0);
        double* right = block.getChannelPointer (1);
        // driveDb pushes the signal harder into the cells and is taken off again at the end: 6
        // gives -12 dB in and +12 dB out. At -82 or below the gain in is exactly 0, and at 118 or
        // above the gain out is.
        const N_735::ChainStep steps[] = { { nullptr, decibelsToGainOrZero ((double)driveDb - 18.0) },
                                           { &core.cellB() },
                                           { &core.cellA() },
                                           { nullptr, (double)core.trimGain() },
                                           { &drivePair.cell1() },
                                           { &drivePair.cell2() },
                                           { nullptr, decibelsToGainOrZero (18.0 - (double)driveDb) } };
        if (N_735::processSettledChain (steps, 7, left, right, left, right, (int)block.getNumSamples(),
                                        false))
            return;
    }
    // Reached when the whole chain was refused or the block is not stereo. The core and the drive
    // pair each try their own shorter chain again, so one that has settled can still run in a
    // single pass.
    scaleBlock (block, decibelsToGainOrZero ((double)driveDb - 18.0));
    core.processBlock (block);
    drivePair.processBlock (block);
    scaleBlock (block, decibelsToGainOrZero (18.0 - (double)driveDb));
}

//==============================================================================
VoicingTwin::VoicingTwin (SampleRateContext* ctx)
    : context (ctx)
    , core (ctx)
    , drivePair (ctx)
    , difference (ctx)
{
}

void VoicingTwin::prepare (const juce::dsp::ProcessSpec& spec, float rangeLow)
{
    core.prepare (spec, rangeLow);
    // Selects the K0 law for the twin's core, again ahead of setVoicing.
    core.mode = false;
    drivePair.prepare (spec);
    difference.prepare (spec);
    // Sized for the largest announced block so that process need not allocate; at least one
    // channel and one sample are kept even if the spec says 0.
    scratch.setSize ((int)juce::jmax (1u, spec.numChannels), (int)juce::jmax (1u, spec.maximumBlockSize));
    scratch.clear();
}

void VoicingTwin::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (numChannels == 0 || n == 0)
        return;

    // Read once up front, because writing to the buffer drops JUCE's cleared flag: asked again
    // after the first channel is written, it would give another answer for the second.
    const bool inputClear = buffer.hasBeenCleared();
    // The last argument keeps the memory already there when it is large enough; only a block
    // beyond the prepared size allocates.
    scratch.setSize (numChannels, n, false, false, true);

    // Settled, the layer in two passes around the difference stage (the same products in the same order):
    // the copy, its gain and the core into the scratch, then the drive pair and the gains out, added back.
    const bool fused = numChannels == 2 && !inputClear && core.cellA().isSettledOnBothChannels() &&
                       core.cellB().isSettledOnBothChannels();
    bool intoDone = false;
    if (fused)
    {
        const N_735::ChainStep into[] = {
            { nullptr, intoCore }, { &core.cellB() }, { &core.cellA() }, { nullptr, (double)core.trimGain() }
        };
        // Reads the buffer and writes only the scratch, so the dry signal is still there for the
        // layer to be added to.
        intoDone =
            N_735::processSettledChain (into, 4, buffer.getReadPointer (0), buffer.getReadPointer (1),
                                        scratch.getWritePointer (0), scratch.getWritePointer (1), n, false);
    }
    if (!intoDone)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // A cleared input still sends zeros through the layer, so the cells keep running
            // during silence.
            if (inputClear)
                juce::FloatVectorOperations::clear (scratch.getWritePointer (ch), n);
            else
                scratch.copyFrom (ch, 0, buffer, ch, 0, n);
        }
        scratch.applyGain (intoCore);
        core.process (scratch);
    }

    // Sits between the core and the drive pair on both paths, which is why the fused version needs
    // two passes and not one.
    difference.process (scratch);

    if (numChannels == 2 && !inputClear)
    {
        const N_735::ChainStep outOf[] = { { &drivePair.cell1() },
                                           { &drivePair.cell2() },
                                           { nullptr, outOfCoreToLayer } };
        // The final true adds the result to the buffer; the other chains pass false and overwrite.
        // If this pass is refused, the drive pair below starts again from the same scratch.
        if (N_735::processSettledChain (outOf, 3, scratch.getReadPointer (0), scratch.getReadPointer (1),
                                        buffer.getWritePointer (0), buffer.getWritePointer (1), n, true))
            return;
    }

    drivePair.process (scratch);
    scratch.applyGain (outOfCoreToLayer);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // With nothing but silence in the buffer, the layer is copied in and no sum is needed.
        if (inputClear)
            buffer.copyFrom (ch, 0, scratch, ch, 0, n);
        else
            buffer.addFrom (ch, 0, scratch, ch, 0, n);
    }
}
