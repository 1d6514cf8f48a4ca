/*
 * Saturates audio with N_735 waveshaping cells in two stages, and sets both up together with a
 * third, single cell. DifferenceSaturator runs the input through two cubic-then-sine chains, adds
 * chain 1 minus chain 2 to the dry signal and scales the sum. HammerPostPair shapes in place
 * through one cubic and one sine cell, then applies a trim given in dB. For a stereo pair both
 * first try a fused pass over settled cells and run cell by cell when it declines. Preparing
 * either stage zeroes the amounts of its cells, so amounts have to be set afterwards, as
 * prepareHammerPost does.
 */
#include "dsp/HammerPost.h"

#include <algorithm>
#include <cmath>

//==============================================================================
DifferenceSaturator::DifferenceSaturator (SampleRateContext* ctx)
    : context (ctx)
    , chain2Cubic (N_735::create (ctx))
    , chain1Cubic (N_735::create (ctx))
    , chain2Sine (N_735::create (ctx))
    , chain1Sine (N_735::create (ctx))
{
}

void DifferenceSaturator::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto* cell : { chain2Cubic.get(), chain1Cubic.get(), chain2Sine.get(), chain1Sine.get() })
        cell->prepare (spec);
    chain2Cubic->setShaper (N_735::cubic);
    chain1Cubic->setShaper (N_735::cubic);
    chain2Sine->setShaper (N_735::sine);
    chain1Sine->setShaper (N_735::sine);
    for (auto* cell : { chain2Cubic.get(), chain1Cubic.get(), chain2Sine.get(), chain1Sine.get() })
    {
        // The stored cutoff is applied again here, so a value given to setCutoff before prepare is
        // kept; amounts are not stored and start from zero until setAmounts is called.
        cell->setCutoff (cutoff);
        cell->setAmount (0.0);
    }
}

// All four cells take the same factor because the chains are subtracted sample by sample; a
// differing factor would put its own mismatch into the difference.
void DifferenceSaturator::setOversamplingFactor (int factor) noexcept
{
    for (auto* cell : { chain2Cubic.get(), chain1Cubic.get(), chain2Sine.get(), chain1Sine.get() })
        cell->setOversamplingFactor (factor);
}

// Here a is the drive, b the cubic amount and c the sine amount. Chain 2 gets b and c as they are,
// chain 1 the same plus an offset that grows with a, so a sets how far the chains differ.
void DifferenceSaturator::setAmounts (float a, float b, float c) noexcept
{
    // Each unit of a lowers the output by 2.5 dB: a = 1 gives a factor of about 0.75, and from a =
    // 40 (-100 dB) on the output is exactly zero.
    const float d = -2.5f * a;
    outputGain = d <= -100.0f ? 0.0f : std::pow (10.0f, d / 20.0f);
    chain2Cubic->setAmount (b);
    chain2Sine->setAmount (c);
    // Apart from float rounding this is b + 0.22 a: b = 0.5 and a = 0.5 give 0.61. With a = 0 it
    // is exactly b, so both chains then have equal amounts.
    chain1Cubic->setAmount (((b + 0.22f) - b) * (150.0f * a) / 150.0f + b);
    chain1Sine->setAmount (((c + 0.22f) - c) * (150.0f * a) / 150.0f + c);
}

void DifferenceSaturator::setCutoff (double cutoffHz) noexcept
{
    cutoff = (float)cutoffHz;
    for (auto* cell : { chain2Cubic.get(), chain1Cubic.get(), chain2Sine.get(), chain1Sine.get() })
        cell->setCutoff (cutoff);
}

void DifferenceSaturator::processChannel (double* p, int n, int ch) noexcept
{
    // processSample on each sample in turn, run through each cell a chunk at a time (cells keep their
    // state per channel, and chain 1 and chain 2 share no cell).
    constexpr int chunk = 256;
    double u[chunk], w[chunk];
    const double gain = (double)outputGain;
    for (int start = 0; start < n; start += chunk)
    {
        // The last chunk takes what is left: 600 samples run as 256, 256 and 88. With n = 0 the
        // loop does not run.
        const int m = std::min (chunk, n - start);
        double* x = p + start;
        std::copy (x, x + m, u);
        std::copy (x, x + m, w);
        chain1Cubic->processChannel (u, m, ch);
        chain1Sine->processChannel (u, m, ch);
        chain2Cubic->processChannel (w, m, ch);
        chain2Sine->processChannel (w, m, ch);
        // x still holds the dry input here, since the cells worked on the copies. With u = 0.30, w
        // = 0.28, x = 0.50 and a gain of 0.75 the result is 0.52 * 0.75 = 0.39.
        for (int i = 0; i < m; ++i)
            x[i] = (u[i] - w[i] + x[i]) * gain;
    }
}

void DifferenceSaturator::processPair (double* left, double* right, int n) noexcept
{
    // processChannel on both, the two channels of each cell together. Settled, each chain runs fused from
    // the input into its own buffer; else its cells one after the other on a copy. Chunks stay even, so
    // the sine trackers' pairs keep to the block's even frames either way.
    constexpr int chunk = 256;
    double u[2][chunk], w[2][chunk];
    double* us[2] = { u[0], u[1] };
    double* ws[2] = { w[0], w[1] };
    const N_735::ChainStep chain1[] = { { chain1Cubic.get() }, { chain1Sine.get() } };
    const N_735::ChainStep chain2[] = { { chain2Cubic.get() }, { chain2Sine.get() } };
    const double gain = (double)outputGain;
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        double* x[2] = { left + start, right + start };
        // The fused pass writes to u and leaves the input alone, which chain 2 and the final sum
        // still need. Each chain is tried on its own in each chunk, so one may run fused while the
        // other goes cell by cell.
        if (!N_735::processSettledChain (chain1, 2, x[0], x[1], u[0], u[1], m, false))
        {
            for (int c = 0; c < 2; ++c)
                std::copy (x[c], x[c] + m, u[c]);
            chain1Cubic->processChannels (us, 2, m);
            chain1Sine->processChannels (us, 2, m);
        }
        if (!N_735::processSettledChain (chain2, 2, x[0], x[1], w[0], w[1], m, false))
        {
            for (int c = 0; c < 2; ++c)
                std::copy (x[c], x[c] + m, w[c]);
            chain2Cubic->processChannels (ws, 2, m);
            chain2Sine->processChannels (ws, 2, m);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < m; ++i)
                x[c][i] = (u[c][i] - w[c][i] + x[c][i]) * gain;
    }
}

void DifferenceSaturator::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    int ch = 0;
    if (numChannels >= 2)
    {
        processPair (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
        // Channels 0 and 1 are done, so the loop below must start at 2 or they would be saturated
        // twice. A mono buffer skips the pair and goes through the loop as channel 0.
        ch = 2;
    }
    for (; ch < numChannels; ++ch)
        processChannel (buffer.getWritePointer (ch), n, ch);
}

void DifferenceSaturator::processBlock (juce::dsp::AudioBlock<double>& block) noexcept
{
    const int numChannels = (int)block.getNumChannels();
    const int n = (int)block.getNumSamples();
    int ch = 0;
    if (numChannels >= 2)
    {
        processPair (block.getChannelPointer (0), block.getChannelPointer (1), n);
        ch = 2;
    }
    for (; ch < numChannels; ++ch)
        processChannel (block.getChannelPointer ((size_t)ch), n, ch);
}

//==============================================================================
HammerPostPair::HammerPostPair (SampleRateContext* ctx)
    : context (ctx)
    , sine (N_735::create (ctx))
    , cubic (N_735::create (ctx))
{
}

void HammerPostPair::prepare (const juce::dsp::ProcessSpec& spec)
{
    sine->prepare (spec);
    cubic->prepare (spec);
    sine->setShaper (N_735::sine);
    cubic->setShaper (N_735::cubic);
    sine->setCutoff (cutoff);
    cubic->setCutoff (cutoff);
    sine->setAmount (0.0);
    cubic->setAmount (0.0);
}

void HammerPostPair::setOversamplingFactor (int factor) noexcept
{
    sine->setOversamplingFactor (factor);
    cubic->setOversamplingFactor (factor);
}

// Caches the conversion so that std::pow runs only when outputGainDb has changed: -6 dB gives
// about 0.501, -100 dB or less gives zero.
float HammerPostPair::outputGainLinear() noexcept
{
    // Written as a negated equality, which also holds for NaN, so a NaN setting is converted again
    // on each call.
    if (!(outputGainDb == gainForDb))
    {
        gainForDb = outputGainDb;
        gainLinear = outputGainDb <= -100.0f ? 0.0f : std::pow (10.0f, outputGainDb / 20.0f);
    }
    return gainLinear;
}

// Works in place and returns whether the fused pass ran. On false the caller has to run the cells
// and apply the gain itself; on true the trim is already included.
bool HammerPostPair::processSettledPair (double* left, double* right, int n, double gain) noexcept
{
    // Both cells and the trim in one pass over the pair, as the steps one after the other give them.
    const N_735::ChainStep steps[] = { { cubic.get() }, { sine.get() }, { nullptr, gain } };
    return N_735::processSettledChain (steps, 3, left, right, left, right, n, false);
}

void HammerPostPair::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();
    const double gain = (double)outputGainLinear();
    int ch = 0;
    // Setting ch to 2 keeps the trim loop off the pair, whose gain the fused pass has applied.
    // Otherwise ch stays 0 and the loop trims every channel, including those past the second,
    // which get the trim but no shaping.
    if (numChannels >= 2 && processSettledPair (data[0], data[1], n, gain))
        ch = 2;
    else
    {
        // The cubic cell over every channel, then the sine cell (cells touch channels 0 and 1 only).
        cubic->processChannels (data, std::min (numChannels, 2), n);
        sine->processChannels (data, std::min (numChannels, 2), n);
    }
    for (; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (data[ch], gain, n);
}

void HammerPostPair::processBlock (juce::dsp::AudioBlock<double>& block) noexcept
{
    const int numChannels = (int)block.getNumChannels();
    const int n = (int)block.getNumSamples();

    // Has to come before the channel pointers are fetched, as an empty block has no channel 0.
    if (numChannels == 0)
        return;
    double* channels[2] = { block.getChannelPointer (0),
                            numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    const double gain = (double)outputGainLinear();
    int ch = 0;
    if (numChannels >= 2 && processSettledPair (channels[0], channels[1], n, gain))
        ch = 2;
    else
    {
        // The channel count passed on is 1 for a mono block, which covers the null second pointer.
        cubic->processChannels (channels, std::min (numChannels, 2), n);
        sine->processChannels (channels, std::min (numChannels, 2), n);
    }
    for (; ch < numChannels; ++ch)
    {
        auto* p = block.getChannelPointer ((size_t)ch);
        for (int i = 0; i < n; ++i)
            p[i] *= gain;
    }
}

//==============================================================================
namespace colour
{
void prepareHammerPost (const juce::dsp::ProcessSpec& spec, HammerPostPair& hammerPost,
                        DifferenceSaturator& hammerPostFilter, N_735& hammerPostShaper,
                        const TuningConstants& constants)
{
    // Set before prepare, which hands this value to both cells.
    hammerPost.cutoff = 20.0f;
    hammerPost.prepare (spec);
    hammerPost.sineCell().setAmount (constants.hammerPostSineAmount);
    hammerPost.cubicCell().setAmount (constants.hammerPostCubicAmount);

    hammerPostFilter.prepare (spec);
    // The same cubic and sine amounts as the pair above, so chain 2 matches its settings and chain
    // 1 is offset from them by the difference amount. The argument order is difference, cubic,
    // sine.
    hammerPostFilter.setAmounts ((float)constants.hammerPostDifferenceAmount,
                                 (float)constants.hammerPostCubicAmount,
                                 (float)constants.hammerPostSineAmount);

    hammerPostShaper.prepare (spec);
    hammerPostShaper.setShaper (N_735::cubic);
    // Only the shaper and cutoff are chosen for this cell; unlike the other two stages it is given
    // no amount here.
    hammerPostShaper.setCutoff (11.0);
}

void setHammerPostOversamplingFactor (int factor, HammerPostPair& hammerPost,
                                      DifferenceSaturator& hammerPostFilter, N_735& hammerPostShaper) noexcept
{
    hammerPost.setOversamplingFactor (factor);
    hammerPostFilter.setOversamplingFactor (factor);
    hammerPostShaper.setOversamplingFactor (factor);
}
} // namespace colour
