/*
 * Turns a set of EQ settings into eight curves in dB over one logarithmic frequency grid.
 * Preparing for a sample rate sizes the transforms, buffers and filter stages and marks every
 * curve stale, so it has to come before any update. An update then copies the changed inputs of
 * each row into the stored parameters, loads them into that row's own stage, sends an impulse
 * through it and resamples the spectrum onto the grid. The rows share one impulse buffer and one
 * spectrum buffer, so they are measured strictly one after another. Lookups between grid points
 * only read the finished rows.
 */
#include "BandResponseEngine.h"

#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

float shelfGainToDb (float x) noexcept
{
    const auto level = std::max (0.001f, 1.0f + 2.0f * x);
    return std::max (-100.0f, 20.0f * std::log10 (level));
}

// Inverts the level formula: +6.02 dB is level 2 and gives x = 0.5. A NaN fails the comparison
// and, like -100 dB or less, gives -0.5, the x of level zero.
float dbToShelfGain (float db) noexcept
{
    if (db > -100.0f)
        return (std::pow (10.0f, db / 20.0f) - 1.0f) * 0.5f;
    return -0.5f;
}

namespace
{
// The length grows with the rate so that bins stay equally fine at the usual rates: 48000 / 8192,
// 96000 / 16384 and 192000 / 32768 are all about 5.9 Hz.
int fftOrderForRate (double rate) noexcept
{
    if (rate >= 176400.0)
        return 15;
    if (rate >= 88200.0)
        return 14;
    return 13;
}

constexpr int bandKinds[4]{ 2, 2, 3, 3 };
const char* const bandNames[4]{ "plotLB", "plotLMB", "plotHMB", "plotHB" };
} // namespace

BandResponseEngine::BandResponseEngine()
    : frequencyGrid ((size_t)gridSize, 100.0f)
    , fft (std::make_unique<juce::dsp::FFT> (13))
{
    // Zero rows over a grid of equal frequencies make a lookup before the first prepare return 0
    // dB.
    for (auto& row : rows)
        row.assign ((size_t)gridSize, 0.0f);
    for (int b = 0; b < 4; ++b)
        bands[(size_t)b] = std::make_unique<EqBand> (bandKinds[b], bandNames[b]);

    // The shelves' own drift timers would only draw zero deviations; they stay quiet.
    lowShelf.stopTimer (lowShelf.timerId);
    highShelf.stopTimer (highShelf.timerId);

    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);

    // The stages capture this and look the filters up at call time, so they hold only as long as
    // the engine stays at its address.
    for (int b = 0; b < 4; ++b)
        stages[(size_t)b] = [this, b] (juce::AudioBuffer<double>& buffer)
        { bands[(size_t)b]->process (buffer); };
    stages[highPassRow] = [this] (juce::AudioBuffer<double>& buffer)
    {
        // The block is a view of the buffer's own memory, so the replacing context leaves the
        // filtered signal in the buffer, where the measurement reads it.
        juce::dsp::AudioBlock<double> block (buffer);
        highPass.process (juce::dsp::ProcessContextReplacing<double> (block));
    };
    stages[lowPassRow] = [this] (juce::AudioBuffer<double>& buffer)
    {
        juce::dsp::AudioBlock<double> block (buffer);
        lowPass.process (juce::dsp::ProcessContextReplacing<double> (block));
    };
    stages[lowShelfRow] = [this] (juce::AudioBuffer<double>& buffer) { lowShelf.process (buffer); };
    stages[highShelfRow] = [this] (juce::AudioBuffer<double>& buffer) { highShelf.process (buffer); };
}

BandResponseEngine::~BandResponseEngine() = default;

void BandResponseEngine::prepare (double newSampleRate)
{
    // A rejected rate leaves the earlier setup, with its curves, fully in force.
    if (!std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    sampleRate = newSampleRate;
    const auto order = fftOrderForRate (sampleRate);
    if (fft->getSize() != (1 << order))
        fft = std::make_unique<juce::dsp::FFT> (order);
    const auto n = fft->getSize();
    if (halfFft == nullptr || halfFft->getSize() != n / 2)
        halfFft = std::make_unique<juce::dsp::FFT> (order - 1);
    // The work arrays get their full size here, which lets a measurement run without allocating.
    packed.assign ((size_t)(n / 2), {});
    packedSpectrum.assign ((size_t)(n / 2), {});
    // One entry more than half the length, because the split also produces the bin at half the
    // rate.
    twiddles.resize ((size_t)(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        twiddles[(size_t)k] = std::polar (1.0f, (float)(-2.0 * juce::MathConstants<double>::pi * k / n));
    // The maximum block is the whole transform length, since a stage receives the impulse signal
    // in a single call.
    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32)n, 1 };

    for (auto& band : bands)
    {
        band->prepare (spec);
        band->driftOn = false;
        band->flat = false;
        band->freqDrift[0] = band->qDrift[0] = band->gainDrift[0] = 0.0f;
        band->freqDrift[1] = band->qDrift[1] = band->gainDrift[1] = -1.0f;
        for (auto* section : { &band->mainSection, &band->spareSection, &band->dipSection })
            section->smoothing = false;
    }

    for (auto* shelf : { &lowShelf, &highShelf })
    {
        shelf->type = shelf == &lowShelf ? DriftSvf<double>::lowShelfOut : DriftSvf<double>::highShelfOut;
        shelf->glideOn = false;
        shelf->prepare (spec);
        shelf->driftAmountPercent.store (0.0);
        shelf->forceRedraw.store (1);
        shelf->deviation1.store (0.0);
        shelf->deviation2.store (0.0);
    }

    for (auto* filter : { &highPass, &lowPass })
    {
        filter->prepare (spec);
        filter->reset();
    }

    impulseBuffer.setSize (1, n, false, false, false);
    spectrumBuffer.assign ((size_t)(2 * n), 0.0f);

    // Equal steps in log10 from 10 Hz (exponent 1) to half the rate. At 48000 Hz the exponent ends
    // at about 4.38, so each of the 255 steps raises the frequency by roughly 3.1 %.
    const auto hiDecade = std::log10 (sampleRate / 2.0);
    for (int i = 0; i < gridSize; ++i)
        frequencyGrid[(size_t)i] = (float)std::pow (10.0, 1.0 + i * (hiDecade - 1.0) / (gridSize - 1));

    prepared = true;
    // The curves depend on the rate as well as on the parameters, so the next update must measure
    // every row even if no parameter moved.
    rowValid.fill (false);
}

bool BandResponseEngine::rowInputsEqual (const BandResponseParams& a, const BandResponseParams& b,
                                         int row) noexcept
{
    switch (row)
    {
        case lbRow:
        case lmbRow:
        case hmbRow:
        case hbRow:
            return a.bandFrequency[(size_t)row] == b.bandFrequency[(size_t)row] &&
                   a.bandGain[(size_t)row] == b.bandGain[(size_t)row] &&
                   a.bandShape[(size_t)row] == b.bandShape[(size_t)row];
        case highPassRow:
            return a.hpPosition == b.hpPosition;
        case lowPassRow:
            return a.lpPosition == b.lpPosition;
        case lowShelfRow:
            return a.lsFrequency == b.lsFrequency && a.lsGain == b.lsGain;
        case highShelfRow:
            return a.hsFrequency == b.hsFrequency && a.hsGain == b.hsGain;
        default:
            return true;
    }
}

// Must cover the same fields as rowInputsEqual. A field compared but not copied would cause a new
// measurement on each update; one copied but not compared would leave an old curve standing.
void BandResponseEngine::copyRowInputs (BandResponseParams& to, const BandResponseParams& from,
                                        int row) noexcept
{
    switch (row)
    {
        case lbRow:
        case lmbRow:
        case hmbRow:
        case hbRow:
            to.bandFrequency[(size_t)row] = from.bandFrequency[(size_t)row];
            to.bandGain[(size_t)row] = from.bandGain[(size_t)row];
            to.bandShape[(size_t)row] = from.bandShape[(size_t)row];
            break;
        case highPassRow:
            to.hpPosition = from.hpPosition;
            break;
        case lowPassRow:
            to.lpPosition = from.lpPosition;
            break;
        case lowShelfRow:
            to.lsFrequency = from.lsFrequency;
            to.lsGain = from.lsGain;
            break;
        case highShelfRow:
            to.hsFrequency = from.hsFrequency;
            to.hsGain = from.hsGain;
            break;
        default:
            break;
    }
}

bool BandResponseEngine::update (const BandResponseParams& newParams)
{
    if (!prepared)
        return false;

    bool changed = false;
    for (int row = 0; row < numBandRows; ++row)
    {
        // Equality alone is not enough: after prepare the stored parameters may match while the
        // row still holds no curve for this rate.
        if (rowValid[(size_t)row] && rowInputsEqual (params, newParams, row))
            continue;
        // The copy comes first because computeRow takes its settings from the stored parameters,
        // not from the argument.
        copyRowInputs (params, newParams, row);
        computeRow (row);
        rowValid[(size_t)row] = true;
        changed = true;
    }
    return changed;
}

void BandResponseEngine::fillFlat (int row) noexcept
{
    std::fill (rows[(size_t)row].begin(), rows[(size_t)row].end(), 0.0f);
}

void BandResponseEngine::setFilter (juce::dsp::StateVariableTPTFilter<double>& filter, double cutoff,
                                    double resonance)
{
    filter.setCutoffFrequency (cutoff);
    filter.setResonance (resonance);
    filter.reset();
}

// Loads the stored parameters into the row's stage and measures it. It neither checks nor sets the
// row's valid flag; update does that.
void BandResponseEngine::computeRow (int row)
{
    if (row < 0 || row >= numBandRows)
        return;

    // Cutoffs stay below half the rate, where the tangent in this kind of filter design grows
    // without bound. At 44100 Hz the limit is 20727 Hz.
    const auto top = 0.47 * sampleRate;
    switch (row)
    {
        case lbRow:
        case lmbRow:
        case hmbRow:
        case hbRow:
        {
            auto& band = *bands[(size_t)row];
            band.type = juce::jlimit (0, 2, params.bandShape[(size_t)row]);
            band.mainSection.cascade = band.type != 2;
            band.dipSection.cascade = band.type != 2;
            band.frequency = (float)juce::jlimit (5.0, top, (double)params.bandFrequency[(size_t)row]);
            band.gainDb = params.bandGain[(size_t)row];
            band.updateBandFilters();
            break;
        }
        case highPassRow:
        {
            const auto p = params.hpPosition;
            const auto q = std::min (p, hpfStepHz.size() - 1);
            // Position 0 and negative ones mean a flat row; positions past the table use its last
            // entry. The early return skips the measurement, so the measure count does not rise.
            if (p < 0 || q == 0)
            {
                fillFlat (row);
                return;
            }
            setFilter (highPass, hpfStepHz[q], hpfStepQ[q]);
            break;
        }
        case lowPassRow:
        {
            const auto p = juce::jlimit (0, lpfStepHz.size() - 1, params.lpPosition);
            // The low-pass runs the other way round: the last table position is the flat one, and
            // negative positions use the first entry.
            if (p == lpfStepHz.size() - 1)
            {
                fillFlat (row);
                return;
            }
            setFilter (lowPass, std::min (top, (double)lpfStepHz[p]), lpfStepQ[p]);
            break;
        }
        case lowShelfRow:
        case highShelfRow:
        {
            auto& shelf = row == lowShelfRow ? lowShelf : highShelf;
            const auto f = row == lowShelfRow ? params.lsFrequency : params.hsFrequency;
            shelf.cutoff = juce::jlimit (5.0, top, (double)f);
            shelf.updateCoefficients();
            // The gain is stored before the change flag is raised, so that code seeing the flag
            // finds the new value.
            shelf.baseGain.store (row == lowShelfRow ? params.lsGain : params.hsGain);
            shelf.baseChanged.store (1);
            shelf.updateCoefficients();
            shelf.reset();
            break;
        }
        default:
            return;
    }
    measureRow (row, stages[(size_t)row]);
}

// The stage must work in place on the one-channel buffer. An empty stage or a row out of range
// leaves the curves and the count untouched.
void BandResponseEngine::measureRow (int row, const Stage& stage)
{
    if (row < 0 || row >= numBandRows || !stage)
        return;

    const auto n = fft->getSize();
    ++measureCount;

    // A silent run first: whatever state the stage kept from an earlier measurement dies away, and a
    // shelf takes its pending gain.
    impulseBuffer.clear();
    stage (impulseBuffer);
    // The silent run may have left a decaying tail in the buffer, which would otherwise add to the
    // impulse.
    impulseBuffer.clear();
    // A unit impulse has magnitude 1 in every bin, so the output spectrum is the response itself
    // and needs no scaling.
    impulseBuffer.setSample (0, 0, 1.0);
    impulseBuffer.setNotClear();
    stage (impulseBuffer);

    realMagnitudes (impulseBuffer.getReadPointer (0));

    const auto binWidth = sampleRate / n;
    const auto half = n / 2;
    auto& out = rows[(size_t)row];
    for (int j = 0; j < gridSize; ++j)
    {
        // Fractional bin position, blended on linear magnitudes. With 48000 Hz and 8192 points,
        // 100 Hz lies at 17.07: 93 % of bin 17 and 7 % of bin 18. At half the rate i stops at 4095
        // and t reaches 1, which selects bin 4096.
        const auto c = frequencyGrid[(size_t)j] / binWidth;
        const auto i = juce::jlimit (0, half - 1, (int)c);
        const auto k = std::min (i + 1, half);
        const auto t = juce::jlimit (0.0, 1.0, c - i);
        auto m = spectrumBuffer[(size_t)i] + (spectrumBuffer[(size_t)k] - spectrumBuffer[(size_t)i]) * t;
        // Keeps the logarithm away from zero; the stored value is then limited to 60 dB either
        // way.
        m = std::max (m, 1.0e-6);
        const auto db = std::max (-120.0, 20.0 * std::log10 (m));
        out[(size_t)j] = (float)juce::jlimit (-60.0, 60.0, db);
    }
}

void BandResponseEngine::realMagnitudes (const double* samples) noexcept
{
    const auto n = fft->getSize();
    const auto half = n / 2;
    // A single NaN or infinity would spread through the transform into all bins, so such samples
    // count as zero.
    auto finite = [] (double v) { return std::isfinite (v) ? (float)v : 0.0f; };
    for (int i = 0; i < half; ++i)
        packed[(size_t)i] = { finite (samples[2 * i]), finite (samples[2 * i + 1]) };
    halfFft->perform (packed.data(), packedSpectrum.data(), false);

    // X[k] = E[k] + w^k O[k], with E and O the transforms of the even and odd samples:
    // E = (Z[k] + conj Z[N/2 - k]) / 2, O = -i (Z[k] - conj Z[N/2 - k]) / 2.
    for (int k = 0; k <= half; ++k)
    {
        // The half-length spectrum is periodic, hence the modulo: k = 0 and k = half both read
        // entry 0. For half = 4096, k = 1 pairs with entry 4095. The minus sign on mi below
        // supplies the conjugate.
        const auto z = packedSpectrum[(size_t)(k % half)];
        const auto m = packedSpectrum[(size_t)((half - k) % half)];
        const auto zr = z.real(), zi = z.imag(), mr = m.real(), mi = -m.imag();
        const auto er = 0.5f * (zr + mr), ei = 0.5f * (zi + mi);
        const auto orr = 0.5f * (zi - mi), oi = -0.5f * (zr - mr);
        const auto w = twiddles[(size_t)k];
        const auto xr = er + w.real() * orr - w.imag() * oi;
        const auto xi = ei + w.real() * oi + w.imag() * orr;
        spectrumBuffer[(size_t)k] = std::sqrt (xr * xr + xi * xi);
    }
}

float BandResponseEngine::responseAt (int row, float frequencyHz) const noexcept
{
    if (row < 0 || row >= numBandRows || frequencyGrid.size() < 2)
        return 0.0f;
    const auto lo = std::log10 ((double)frequencyGrid.front());
    const auto hi = std::log10 ((double)frequencyGrid.back());
    if (!(hi > lo))
        return rows[(size_t)row].front();
    // Non-finite frequencies and those under 1 Hz become 1 Hz, which the limit below maps to the
    // first grid point. Frequencies above half the rate get the last one.
    const auto f = std::isfinite (frequencyHz) ? std::max (1.0f, frequencyHz) : 1.0f;
    // Inverts the grid formula. At 48000 Hz, 1000 Hz gives 2 * 255 / 3.38, about 150.9, so the
    // result lies nine tenths of the way from point 150 to 151, interpolated in dB.
    const auto pos = juce::jlimit (0.0, (double)(gridSize - 1),
                                   (std::log10 ((double)f) - lo) * (gridSize - 1) / (hi - lo));
    const auto i = (int)pos;
    const auto& r = rows[(size_t)row];
    return (float)(r[(size_t)i] + (r[(size_t)std::min (i + 1, gridSize - 1)] - r[(size_t)i]) * (pos - i));
}
