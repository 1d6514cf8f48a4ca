#include "dsp/EqBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr double sineFrequency = 1000.0 / EqBand::phi;

// A band set up as the engine runs it: ramps on, the model re-run every 16 ms with small deviations.
struct DriftingBand
{
    EqBand band;

    DriftingBand (int kind, int type)
        : band (kind, "MHB")
    {
        band.type = type;
        band.mainSection.cascade = band.dipSection.cascade = type != 2;
        band.frequency = 1000.0f;
        band.gainDb = 12.0f;
        band.driftPeriodMs = 16.0f;
        band.gainDrift[0] = 0.004f;
        band.gainDrift[1] = -0.003f;
        band.prepare ({ fs, (juce::uint32)blockSize, 2 });
    }

    void setType (int type)
    {
        band.type = type;
        band.mainSection.cascade = band.dipSection.cascade = type != 2;
        band.updateBandFilters();
    }
};

// Stereo sine at the dip's centre (where a Punch shape differs most from "Peak"), block by block.
struct SineSource
{
    int64_t t = 0;
    void fill (juce::AudioBuffer<double>& b)
    {
        const auto w = juce::MathConstants<double>::twoPi * sineFrequency / fs;
        for (int i = 0; i < b.getNumSamples(); ++i, ++t)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.setSample (ch, i, 0.25 * std::sin (w * (double)t + 0.5 * ch));
    }
};

// The largest second difference in [from, to) relative to the signal's local amplitude (its peak within
// a period either side). A sine of any amplitude, also one that swells or fades smoothly, stays near
// 2 (1 - cos w); a discontinuity stands out at once.
double largestRelativeCurvature (const std::vector<double>& y, size_t from, size_t to)
{
    const auto period = (size_t)std::ceil (fs / sineFrequency);
    double worst = 0.0;
    for (auto i = std::max<size_t> (from, period + 2); i < std::min (to, y.size() - period); ++i)
    {
        double amplitude = 0.0;
        for (auto j = i - period; j <= i + period; ++j)
            amplitude = std::max (amplitude, std::abs (y[j]));
        const auto curvature = std::abs (y[i] - 2.0 * y[i - 1] + y[i - 2]);
        worst = std::max (worst, curvature / std::max (amplitude, 1.0e-9));
    }
    return worst;
}
} // namespace

// Switching between "Peak" and a Punch shape while audio runs moves the output smoothly from one
// settled sound to the other (the sine may swell or fade, but never jumps), also when the dip and the
// second biquads come back after having been idle, and the band then sounds exactly like one that had
// the new shape all along.
TEST (EqShapeSwitch, ChangingShapeWhileRunningDoesNotClick)
{
    // Blocks: Punch, then "Peak" from block 40, Punch again from block 80, "Peak" again from block 120.
    constexpr int blocks = 160;
    for (int kind : { 2, 3 })
    {
        for (int punch : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "kind " << kind << " Punch type " << punch);
            DriftingBand switched (kind, punch), punchAll (kind, punch), peakAll (kind, 2);
            SineSource source;
            std::vector<double> out[3][2];
            juce::AudioBuffer<double> in (2, blockSize), b (2, blockSize);

            for (int k = 0; k < blocks; ++k)
            {
                if (k == 40 || k == 120)
                    switched.setType (2);
                else if (k == 80)
                    switched.setType (punch);

                source.fill (in);
                int which = 0;
                for (auto* d : { &switched, &punchAll, &peakAll })
                {
                    b.makeCopyOf (in, true);
                    d->band.process (b);
                    for (int ch = 0; ch < 2; ++ch)
                        out[which][ch].insert (out[which][ch].end(), b.getReadPointer (ch),
                                               b.getReadPointer (ch) + blockSize);
                    ++which;
                }
            }

            const auto n = (size_t)blocks * blockSize;
            const auto sineCurvature =
                2.0 * (1.0 - std::cos (juce::MathConstants<double>::twoPi * sineFrequency / fs));
            // The main section's own gain glide (coefficients stepping on the 16-sample grid at up to
            // 27.6 dB) bends the sine by up to about three times its curvature; a stale or suddenly
            // added or removed section did so by about a hundred times.
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int sw : { 40, 80, 120 })
                {
                    const auto from = (size_t)(sw - 1) * blockSize;
                    EXPECT_LE (largestRelativeCurvature (out[0][ch], from, from + (size_t)4 * blockSize),
                               5.0 * sineCurvature)
                        << "channel " << ch << " switch at block " << sw;
                }

                // 20 ms of fade plus the filters' decay later the switched band is the settled band.
                for (int sw : { 40, 80, 120 })
                {
                    const auto& expected = sw == 80 ? out[1][ch] : out[2][ch];
                    const auto from = (size_t)(sw + 12) * blockSize, to = (size_t)(sw + 40) * blockSize;
                    double worst = 0.0;
                    for (auto i = from; i < std::min (to, n); ++i)
                        worst = std::max (worst, std::abs (out[0][ch][i] - expected[i]));
                    EXPECT_LT (worst, 1.0e-6) << "channel " << ch << " after the switch at block " << sw;
                }
            }
        }
    }
}
