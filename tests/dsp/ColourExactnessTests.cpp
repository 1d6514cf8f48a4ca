// The colour stages against plain transcriptions of their per-sample laws, compared bit for bit: the order
// of operations and every single-precision step matter, since the tuning was made with exactly these
// numbers. The transcriptions are written from the stated laws, not from the stage code.

#include "ColourTestSignals.h"

#include "dsp/BandSaturation.h"
#include "dsp/SaturationCell.h"
#include "dsp/TremorStage.h"
#include "dsp/TxEmuCore.h"
#include "dsp/VoicingStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace colourtest;

namespace
{
// Test programme: a low sine whose level steps from well under the detector threshold to well above it,
// plus a little of a higher tone, different on each channel.
double programme (int channel, int i, double rate)
{
    const double level = (i / 2400) % 3 == 0 ? 0.002 : ((i / 2400) % 3 == 1 ? 0.05 : 0.6);
    const double t = i / rate;
    return level * std::sin (2.0 * pi * (channel == 0 ? 23.0 : 180.0) * t) +
           0.01 * std::sin (2.0 * pi * 1700.0 * t + channel);
}

// One transformer model, step by step as its laws read (both models share them; `hammer` selects the
// Hammer core's describing-function residue).
struct TransformerLaw
{
    bool hammer = false;
    double fs = 48000.0, f = 0, Q = 0, l = 0, m = 0, attack = 0.2, release = 0.25, thresholdDb = -33.0;
    double d = 0, beta = 0.15, t = 0, tanhBeta = 0;

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, cosW = 0, alpha = 0, attackC = 0, releaseC = 0;
    double threshold = 0, dcC = 0, followerC = 0;
    std::array<double, 513> T{};

    struct State
    {
        double s1 = 0, s2 = 0, e = 0, p1 = 0, p2 = 0, rPrev = 0, o = 0, D = 0;
    } state[2];

    void setUp()
    {
        const double fc = std::clamp (f, hammer ? 20.0 : 2.0, 0.49 * fs);
        const double w = 2.0 * pi * fc / fs;
        alpha = std::sin (w) / (2.0 * Q);
        cosW = std::cos (w);
        b0 = alpha / (1.0 + alpha);
        b1 = 0.0;
        b2 = -alpha / (1.0 + alpha);
        a1 = -2.0 * cosW / (1.0 + alpha);
        a2 = (1.0 - alpha) / (1.0 + alpha);
        attackC = std::exp (-1.0 / (std::max (attack, 1e-5) * fs));
        releaseC = std::exp (-1.0 / (std::max (release, 1e-5) * fs));
        threshold = std::max (thresholdDb <= -100.0 ? 0.0 : std::pow (10.0, thresholdDb / 20.0), 1e-6);
        dcC = std::exp (-50.26548245743669 / fs);
        followerC = std::exp (-1.0 / (0.01 * fs));
        tanhBeta = std::tanh (beta);

        T[0] = 1.0 - tanhBeta * tanhBeta;
        for (int i = 1; i <= 512; ++i)
        {
            const double A = 32.0 * i / 512.0;
            double sum = 0.0;
            for (int j = 0; j < 256; ++j)
            {
                const double s = std::sin (2.0 * pi * (j + 0.5) / 256.0);
                sum += s * (std::tanh (A * s + beta) - tanhBeta);
            }
            T[(size_t)i] = (2.0 / 256.0) * sum / A;
        }
    }

    double step (double x, State& s) const
    {
        const double u = s.s1 + b0 * x;
        s.s1 = b1 * x - a1 * u + s.s2;
        s.s2 = b2 * x - a2 * u;

        const double c = std::abs (u) > s.e ? attackC : releaseC;
        s.e = c * s.e + (1.0 - c) * std::abs (u);
        const double k = std::clamp (s.e / threshold, 0.0, 1.0);
        const double X = k * k * (3.0 - 2.0 * k);

        const double A = std::pow (10.0, (X * m + l) / 40.0);
        const double Z = A * alpha, Y = alpha / A, N = 1.0 / (1.0 + Y);
        const double y = (1.0 + Z) * N * x + s.p1;
        s.p1 = -2.0 * cosW * N * x - (-2.0 * cosW * N) * y + s.p2;
        s.p2 = (1.0 - Z) * N * x - (1.0 - Y) * N * y;

        double r;
        if (hammer)
        {
            s.D = followerC * s.D + (1.0 - followerC) * std::abs (u);
            const double a = d * s.D * pi / 2.0;
            const double z = 16.0 * a;
            double G;
            if (z >= 0.0 && z < 512.0)
            {
                const int j = (int)std::floor (z);
                G = T[(size_t)j] + (T[(size_t)j + 1] - T[(size_t)j]) * (z - j);
            }
            else
                G = T[512] * 32.0 / a;
            r = (std::tanh (d * u + beta) - tanhBeta) / d - G * u;
        }
        else
            r = (std::tanh (d * u + beta) - tanhBeta) / d - u;

        const double o = r - s.rPrev + dcC * s.o;
        s.rPrev = r;
        s.o = o;
        return y + t * (1.0 - 0.5 * (X * X * X)) * o;
    }
};

// Runs `process` and the law over the same two-channel programme in uneven blocks and asserts equality.
template <typename Process> void expectSameAsLaw (Process&& process, TransformerLaw& law, const char* what)
{
    const int blocks[] = { 480, 37, 1024, 1, 256, 700 };
    int position = 0;
    for (int round = 0; round < 6; ++round)
        for (int n : blocks)
        {
            juce::AudioBuffer<double> buffer (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, programme (ch, position + i, law.fs));
            process (buffer);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i),
                               law.step (programme (ch, position + i, law.fs), law.state[ch]))
                        << what << ", channel " << ch << ", sample " << position + i;
            position += n;
        }
}
} // namespace

TEST (ColourExactness, TremorStageFollowsItsLawBitForBit)
{
    // (frequency, offset, depth, amount): the rest setting, a flat lift with no depth, the full "Tremor
    // Gain" setting and a strong made-up one.
    const TremorStage::Targets settings[] = {
        { (double)7.83f, 0.0, 0.0, 0.0 },
        { 12.0, 1.2, 0.0, 0.6 },
        { TremorStage::targetsForTremorGain (1.0, 0.03) },
        { 180.0, -2.0, 5.0, 1.0 },
    };
    for (const auto& target : settings)
    {
        TremorStage stage;
        stage.prepare (specAt (48000.0));
        stage.setTargets (target);

        TransformerLaw law;
        law.f = target.frequencyHz;
        law.Q = 0.9;
        law.l = target.offsetDb;
        law.m = target.depthDb;
        law.d = 2.5;
        law.t = target.amount;
        law.setUp();
        expectSameAsLaw ([&] (juce::AudioBuffer<double>& b) { stage.process (b); }, law, "tremor");
    }
}

TEST (ColourExactness, TxEmuCoreFollowsItsLawBitForBit)
{
    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        const double amount = rate == 44100.0 ? 0.35 : 1.0;
        TxEmuCore core;
        core.prepare (specAt (rate));
        core.amount = amount;

        TransformerLaw law;
        law.hammer = true;
        law.fs = rate;
        law.f = 180.0;
        law.Q = 0.7;
        law.l = 0.3;
        law.m = 0.55;
        law.d = 4.0;
        law.t = amount;
        law.setUp();
        for (int i = 0; i < TxEmuCore::gainTableSize; ++i)
            ASSERT_EQ (core.gainTableAt (i), law.T[(size_t)i]) << "table " << i;
        expectSameAsLaw ([&] (juce::AudioBuffer<double>& b) { core.process (b); }, law, "hammer core");
    }
}

// The cell: the glide's value taken to single precision, the blend in double, the cubic passes stored
// back as single, the nested sines in single precision and the DC tracker in double.
TEST (ColourExactness, SaturationCellFollowsItsLawBitForBit)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    const float cubicTrim = std::pow (10.0f, -0.2f), sineTrim = std::pow (10.0f, 0.2f);

    auto cubicLaw = [&] (float u)
    {
        float b = std::min (1.0f, std::max (-1.0f, u));
        for (int pass = 0; pass < 3; ++pass)
            b = (float)((1.0 - (double)b * (double)b / 3.0) * (1.5 * (double)b));
        return (double)(b * cubicTrim);
    };
    auto rawSineLaw = [] (float u)
    {
        auto p4 = [] (float v) { return (v * v) * (v * v); };
        const float s1 = std::sin (u);
        const float s2 = std::sin (p4 (s1) * p4 (s1) + s1 - 0.1f);
        const float s3 = std::sin (p4 (s2) + s2 - 0.1f);
        return s3 * s3 + s3 - 0.1f;
    };

    for (int kind : { (int)N_735::cubic, (int)N_735::sine })
        for (int factor : { 1, 4 })
        {
            N_735 cell (&context);
            cell.prepare (specAt (48000.0 * factor));
            cell.setShaper (kind);
            cell.setCutoff (25.0);

            const double k = std::exp (-2.0 * pi * 25.0 / (48000.0 * factor));
            double z[2] = { rawSineLaw (0.0f), rawSineLaw (0.0f) };
            juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> glide[2];
            for (auto& g : glide)
                g.reset ((int)std::floor (0.05 * 48000.0 * factor));

            // Amounts change mid-glide; the signal runs hot enough to reach the cubic clamp.
            const double amounts[] = { 0.7, 0.25, 1.0, 0.0 };
            int position = 0;
            for (double amount : amounts)
            {
                cell.setAmount (amount);
                for (auto& g : glide)
                    g.setTargetValue ((double)(float)amount);
                for (int i = 0; i < 3000 * factor; ++i, ++position)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const double x = 1.6 * programme (ch, position / factor, 48000.0) +
                                         (ch == 0 ? 0.3 : -0.2) * std::sin (position * 0.001);
                        const float f = (float)glide[ch].getNextValue();
                        const float u = (float)((double)f * x);
                        double y;
                        if (kind == N_735::cubic)
                            y = cubicLaw (u);
                        else
                        {
                            double e = (double)rawSineLaw (u);
                            z[ch] = (1.0 - k) * e + k * z[ch];
                            e = e - z[ch];
                            y = e * (double)sineTrim;
                        }
                        const double expected = (1.0 - (double)f) * x + y;

                        double sample = x;
                        cell.process (sample, ch);
                        ASSERT_EQ (sample, expected)
                            << (kind == N_735::cubic ? "cubic" : "sine") << " x" << factor << ", sample "
                            << position << ", channel " << ch;
                    }
            }
        }
}

TEST (ColourExactness, VoicingTrimsAndAmountsInSinglePrecision)
{
    SampleRateContext context;
    VoicingCore core (&context);
    core.prepare (specAt (48000.0), -100.0f);
    core.setDriveConstants (0.1f, 0.199f, 0.1f, 0.56f);
    for (float x : { -100.0f, -75.0f, -33.3f, -10.0f, -1.0f, 0.0f })
    {
        const float u = (x - -100.0f) / (0.0f - -100.0f);
        core.mode = true;
        core.setVoicing (x);
        EXPECT_EQ (core.trimDb, -(0.1f + 1.6f * u)) << x;
        EXPECT_EQ (core.cellA().amount, 0.1f * u) << x;
        EXPECT_EQ (core.cellB().amount, 0.01f + (0.199f - 0.01f) * u) << x;
        core.mode = false;
        core.setVoicing (x);
        EXPECT_EQ (core.trimDb, -(1.8f + 2.3999999f * u)) << x;
        EXPECT_EQ (core.cellB().amount, 0.2f + (0.56f - 0.2f) * u) << x;
    }
    // The twin's slope is one float step below 2.4f, which shows between the ends of the range.
    core.setVoicing (-75.0f);
    EXPECT_EQ (core.trimDb, -2.39999986f);
    EXPECT_NE (core.trimDb, -(1.8f + 2.4f * 0.25f));
}

TEST (ColourExactness, BandSaturationCurve)
{
    std::vector<double> input;
    for (int i = -400; i <= 400; ++i)
        input.push_back (i * 0.0137 + 1e-3 * std::sin (i));
    for (float amount : { 0.3f, 1.0f })
    {
        juce::AudioBuffer<double> buffer (1, (int)input.size());
        std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
        juce::dsp::AudioBlock<double> block (buffer);
        processBandSaturation (block, { amount, 0.0f, amount, 0.0f });
        const double a = (double)amount + 0.0 + (double)amount + 0.0;
        const double w = 2.0 * a / (2.0 * a + 1.0);
        // The stage's tanh is the four-lane one: within its stated bound of the law.
        for (size_t i = 0; i < input.size(); ++i)
        {
            const double x = input[i];
            ASSERT_NEAR (buffer.getSample (0, (int)i),
                         x + w * (std::tanh (1.1 * (0.2 * (x * x) + x)) / 1.1 - x), bandSaturationBound)
                << x;
        }
    }
}

// The stages run their cells a channel block at a time, with the four-lane shapes; that path must give
// what the per-sample slot gives, within the shapes' bound (the sine's through its tracker and trim: twice
// the bound, times the trim), through glides, amount 0, signed zeros, repeated inputs and values that are
// not finite.
TEST (ColourExactness, CellBlockPathMatchesTheSamplePath)
{
    SampleRateContext context;
    context.setSampleRate (48000.0);
    const double inf = std::numeric_limits<double>::infinity();

    // Values that are not finite poison a sine cell's tracker for good, so they get a run of their own.
    for (bool notFinite : { false, true })
    {
        std::vector<double> input;
        for (int i = 0; i < 6000; ++i)
        {
            double v = 0.8 * std::sin (0.01 * i) + 0.3 * std::sin (0.37 * i);
            if (i % 1500 >= 1200)
                v *= 3.0; // well past the cubic clamp
            if (i % 1500 < 200)
                v = 0.0; // silence
            else if (i % 1500 < 260)
                v = i % 2 ? -0.0 : 0.25; // signed zeros and a repeated value
            if (notFinite)
                v = i == 4000 ? inf : (i == 4001 ? -inf : (i == 4002 ? std::nan ("") : v));
            input.push_back (v);
        }

        for (int kind : { (int)N_735::cubic, (int)N_735::sine })
            for (int channel : { 0, 1, 2 })
            {
                const auto bound = kind == N_735::sine
                                       ? 2.0 * N_735::shapeBound (kind) * (double)N_735::sineOutputTrim
                                       : N_735::shapeBound (kind);
                N_735 bySample (&context), byBlock (&context);
                for (auto* cell : { &bySample, &byBlock })
                {
                    cell->prepare (specAt (48000.0, 512, 3));
                    cell->setShaper (kind);
                    cell->setCutoff (25.0);
                }
                int position = 0;
                // Idle until the first amount, then amounts that glide, settle, and go to 0.
                for (double amount : { -1.0, 0.6, 0.0, 1.0, 0.3, 0.0 })
                {
                    if (amount >= 0.0)
                    {
                        bySample.setAmount (amount);
                        byBlock.setAmount (amount);
                    }
                    for (int n : { 700, 1, 3500, 33 })
                    {
                        n = std::min (n, (int)input.size() - position);
                        std::vector<double> a (input.begin() + position, input.begin() + position + n), b = a;
                        for (auto& s : a)
                            bySample.process (s, channel);
                        byBlock.processChannel (b.data(), n, channel);
                        for (int i = 0; i < n; ++i)
                        {
                            if (std::isnan (a[(size_t)i]))
                            {
                                ASSERT_TRUE (std::isnan (b[(size_t)i])) << position + i;
                                continue;
                            }
                            // Zeros keep their sign, and so does every sample further from 0 than the bound.
                            if (a[(size_t)i] == 0.0 || std::abs (a[(size_t)i]) > bound)
                            {
                                ASSERT_EQ (std::signbit (a[(size_t)i]), std::signbit (b[(size_t)i]))
                                    << position + i;
                            }
                            if (std::isinf (a[(size_t)i]))
                            {
                                ASSERT_EQ (a[(size_t)i], b[(size_t)i]) << position + i;
                                continue;
                            }
                            ASSERT_NEAR (a[(size_t)i], b[(size_t)i], bound)
                                << (kind == N_735::cubic ? "cubic" : "sine") << ", channel " << channel
                                << ", sample " << position + i;
                        }
                        position = (position + n) % (int)input.size();
                    }
                }
            }
    }
}
