/*
 * Drives a ListenFilter with silence, impulses and tones, and checks both its output and the state
 * its getters report. Frequency responses are measured by recording an impulse response,
 * transforming it at single frequencies and comparing the level with a computed Butterworth curve
 * or with band-pass edge levels. The filter carries its fade, frequency and kind from one process
 * call to the next, so the order and length of the calls decide what the fade and glide tests see.
 * Cases that need a clean start prepare a filter of their own.
 */
#include "dsp/ListenFilter.h"
#include "processor/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int fadeSamples = 960; // 20 ms at 48 kHz

// Fills in every field whichever section is chosen, so changing the section alone moves the filter
// to another target. Sections 0 to 3 take their entry in the band arrays, 4 the high-pass
// position, 5 the low-pass position, 6 and 7 the shelf frequencies. The band types differ on
// purpose: 2, 1 and 0 are expected to give 1, 2 and 1.5 octaves.
ListenSelection select (int section)
{
    ListenSelection s;
    s.section = section;
    s.bandFrequencyHz = { 100.0f, 1000.0f, 3000.0f, 9000.0f };
    s.bandType = { 2, 1, 0, 2 };
    s.highPassPosition = 12; // 392 Hz
    s.lowPassPosition = 0;   // 815.803 Hz
    s.lowShelfFrequencyHz = 250.0f;
    s.highShelfFrequencyHz = 6000.0f;
    return s;
}

// Lets the fade settle at full strength on silence (the states stay at zero), then records the
// filter's impulse response.
std::vector<double> impulseResponse (ListenFilter& filter, const ListenSelection& s, int length = 32768)
{
    // Twice the fade length, 1920 samples, makes sure the fade has ended. Without it the impulse
    // would meet a mix of dry and filtered signal and the measured response would be wrong.
    juce::AudioBuffer<double> settle (1, 2 * fadeSamples);
    settle.clear();
    filter.process (settle, s);

    juce::AudioBuffer<double> impulse (1, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0);
    filter.process (impulse, s);
    return { impulse.getReadPointer (0), impulse.getReadPointer (0) + length };
}

// Magnitude of the response at one frequency (Fourier transform of the measured impulse response).
double magnitudeDb (const std::vector<double>& h, double frequency)
{
    // Sums the transform directly at the requested frequency, so a probe need not fall on an FFT
    // bin. A sum of magnitude 1 reads 0 dB and one of 0.5 about -6 dB.
    std::complex<double> sum;
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * (double)n);
    return 20.0 * std::log10 (std::abs (sum));
}

juce::AudioBuffer<double> sine (int channels, int samples, double frequency, int offset = 0)
{
    // The offset moves the phase on, so a tone made in successive blocks continues without a jump
    // when each block passes the number of samples before it.
    juce::AudioBuffer<double> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i,
                         std::sin (juce::MathConstants<double>::twoPi * frequency * (i + offset) / rate));
    return b;
}

// GoogleTest builds a new fixture for each test, so no fade or frequency carries over from one
// test to another.
class ListenFilterAt48k : public ::testing::Test
{
protected:
    void SetUp() override { filter.prepare (rate); }
    ListenFilter filter;
};
} // namespace

// Fourth-order Butterworth magnitude with the bilinear transform's frequency warping.
double butterworthDb (double frequency, double corner, bool highPass)
{
    // The bilinear transform maps a digital frequency f to an analogue one proportional to tan (pi
    // f / rate). Taking the ratio of two warped values cancels the constant factor.
    const auto warped = [] (double f) { return std::tan (juce::MathConstants<double>::pi * f / rate); };
    auto ratio = warped (frequency) / warped (corner);
    if (highPass)
        ratio = 1.0 / ratio;
    // The exponent is twice the order of four. At the corner the ratio is 1 and the result is
    // -3.01 dB; a warped ratio of 2 gives -10 log10 (257), about -24.1 dB.
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 8.0));
}

TEST_F (ListenFilterAt48k, ResponsesFollowTheSelectedSection)
{
    struct Probe
    {
        double frequency, expectedDb, toleranceDb;
    };
    struct Case
    {
        const char* what;
        int section;
        ListenFilter::Kind kind;
        std::vector<Probe> probes;
    };

    const auto lowPassProbes = [] (double corner)
    {
        std::vector<Probe> probes;
        for (double ratio : { 0.1, 0.5, 1.0, 2.0, 4.0 })
            probes.push_back ({ corner * ratio, butterworthDb (corner * ratio, corner, false), 0.02 });
        return probes;
    };
    const auto highPassProbes = [] (double corner)
    {
        // The highest ratio is 3 because four times the 6000 Hz corner would be 24000 Hz, the
        // Nyquist frequency, where the warping tangent has its pole.
        std::vector<Probe> probes;
        for (double ratio : { 0.25, 0.5, 1.0, 2.0, 3.0 })
            probes.push_back ({ corner * ratio, butterworthDb (corner * ratio, corner, true), 0.02 });
        return probes;
    };

    // The HP and LP corners are read from the step tables at positions 12 and 0, the ones select()
    // sets, so the two places must change together. For the 1.5-octave band the lower edge lies at
    // 3000 / 2^0.75, about 1784 Hz.
    const std::vector<Case> cases = {
        // Band-pass: unity at the centre, -3 dB about half the bandwidth exponent (octaves) either side.
        { "LB Peak, 1 octave",
          0,
          ListenFilter::bandPass,
          { { 100.0, 0.0, 0.02 },
            { 100.0 * std::sqrt (2.0), -3.0, 0.3 },
            { 100.0 / std::sqrt (2.0), -3.0, 0.3 } } },
        { "LMB Punchx2, 2 octaves",
          1,
          ListenFilter::bandPass,
          { { 1000.0, 0.0, 0.02 }, { 2000.0, -3.0, 0.3 }, { 500.0, -3.0, 0.3 } } },
        { "MHB Punchx1, 1.5 octaves",
          2,
          ListenFilter::bandPass,
          { { 3000.0, 0.0, 0.02 }, { 3000.0 / std::pow (2.0, 0.75), -3.0, 0.3 } } },
        // What the HP removes: a fourth-order low-pass at its frequency.
        { "HP 400", 4, ListenFilter::lowPass, lowPassProbes ((double)hpfStepHz[12]) },
        // What the LP removes: a fourth-order high-pass at its frequency.
        { "LP 800", 5, ListenFilter::highPass, highPassProbes ((double)lpfStepHz[0]) },
        { "LS 250", 6, ListenFilter::lowPass, lowPassProbes (250.0) },
        { "HS 6000", 7, ListenFilter::highPass, highPassProbes (6000.0) },
    };

    for (const auto& c : cases)
    {
        // A filter per case starts from off, and so directly at its target frequency. A shared one
        // would still be gliding from the previous case's frequency.
        ListenFilter f;
        f.prepare (rate);
        const auto h = impulseResponse (f, select (c.section));
        EXPECT_EQ (f.getKind(), c.kind) << c.what;
        EXPECT_EQ (f.getFadeGain(), 1.0) << c.what;
        for (const auto& p : c.probes)
            EXPECT_NEAR (magnitudeDb (h, p.frequency), p.expectedDb, p.toleranceDb)
                << c.what << " at " << p.frequency;
    }
}

TEST_F (ListenFilterAt48k, FadesInAndOutOverTwentyMilliseconds)
{
    // A tone deep in the stop band of the low-pass that auditions the HP: the output is the dry
    // tone times (1 - fade).
    const auto s = select (4);
    // At 12 kHz the 392 Hz low-pass is more than 120 dB down, so what remains during the fade is
    // practically the dry share alone. The extra 480 samples show the output after the fade has
    // finished.
    auto tone = sine (2, fadeSamples + 480, 12000.0);
    const auto dry = tone;
    filter.process (tone, s);

    for (int i = 0; i < fadeSamples; ++i)
    {
        // The gain has already moved by one step at the first sample: 1/960 at i = 0, and exactly
        // 1 at i = 959.
        const auto g = (double)(i + 1) / fadeSamples;
        ASSERT_NEAR (tone.getSample (0, i), dry.getSample (0, i) * (1.0 - g), 2.0e-3) << i;
    }
    EXPECT_LT (tone.getMagnitude (0, fadeSamples, 480), 1.0e-3);

    // Clearing the selection fades the filter out over the same time, in 64-sample sub-blocks.
    ListenSelection none;
    int done = 0;
    // Fifteen blocks of 64 make exactly 960 samples, so the fade reaches zero at the end of the
    // last one. The first tone was 1440 samples long, 360 whole periods at 12 kHz, so starting
    // again at offset 0 keeps the phase continuous.
    for (; done < fadeSamples; done += 64)
    {
        auto block = sine (2, 64, 12000.0, done);
        const auto blockDry = block;
        filter.process (block, none);
        for (int i = 0; i < 64; ++i)
        {
            const auto g = 1.0 - (double)(done + i + 1) / fadeSamples;
            ASSERT_NEAR (block.getSample (1, i), blockDry.getSample (1, i) * (1.0 - g), 2.0e-3) << done + i;
        }
    }
    EXPECT_EQ (filter.getFadeGain(), 0.0);

    // Then it stops: the signal passes untouched.
    auto after = sine (2, 256, 1000.0, done);
    const auto afterDry = after;
    // The kind is read after one further call following the end of the fade, and the samples must
    // then match exactly, not merely closely.
    filter.process (after, none);
    EXPECT_EQ (filter.getKind(), ListenFilter::off);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (after.getSample (ch, i), afterDry.getSample (ch, i));
}

TEST_F (ListenFilterAt48k, MovingBetweenBandsGlidesExponentiallyAndSwitchesBandwidthAtOnce)
{
    juce::AudioBuffer<double> block (2, 48); // 1 ms
    block.clear();

    filter.process (block, select (0));
    EXPECT_DOUBLE_EQ (filter.getFrequency(), 100.0); // from off, it starts at the new frequency
    EXPECT_EQ (filter.getBandwidthOctaves(), 1.0);

    filter.process (block, select (1));
    EXPECT_EQ (filter.getBandwidthOctaves(), 2.0);
    // The glide covers the factor of 10 from 100 to 1000 Hz in 20 ms, so each millisecond
    // multiplies the frequency by 10^(1/20). The first step gives about 112.2 Hz.
    EXPECT_NEAR (filter.getFrequency(), 100.0 * std::pow (10.0, 0.05), 1.0e-9);

    // The call above was the first millisecond, so this loop brings the total to ten, where the
    // frequency is about 316.2 Hz.
    for (int ms = 2; ms <= 10; ++ms)
        filter.process (block, select (1));
    EXPECT_NEAR (filter.getFrequency(), std::sqrt (100.0 * 1000.0), 1.0e-9); // halfway, geometrically

    for (int ms = 11; ms <= 19; ++ms)
        filter.process (block, select (1));
    EXPECT_LT (filter.getFrequency(), 1000.0);
    filter.process (block, select (1));
    // Exact equality requires the glide to land on the target itself, not on a product of steps
    // that rounding leaves slightly beside it.
    EXPECT_EQ (filter.getFrequency(), 1000.0);
}

TEST_F (ListenFilterAt48k, OffPositionsAndNoSelectionLeaveTheSignalAlone)
{
    struct Case
    {
        const char* what;
        ListenSelection selection;
    };
    auto hpOff = select (4);
    // The two off positions are at opposite ends: 0 for the high-pass and 8 for the low-pass.
    // Position 0 of the low-pass, which select() sets, is a real step at 815.803 Hz.
    hpOff.highPassPosition = 0;
    auto lpOff = select (5);
    lpOff.lowPassPosition = 8;
    auto beyond = select (8);
    const Case cases[] = {
        { "no section", ListenSelection{} }, { "HP OFF", hpOff }, { "LP OFF", lpOff }, { "section 8", beyond }
    };

    for (const auto& c : cases)
    {
        ListenFilter f;
        f.prepare (rate);
        auto b = sine (2, 512, 440.0);
        const auto dry = b;
        f.process (b, c.selection);
        EXPECT_EQ (f.getKind(), ListenFilter::off) << c.what;
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (b.getSample (0, i), dry.getSample (0, i)) << c.what;
    }

    // Moving from a band to the HP at "OFF" fades the filter out.
    juce::AudioBuffer<double> block (1, fadeSamples);
    block.clear();
    // One block is exactly one fade long, so this call brings the gain to 1 and the next brings it
    // back to 0. The third call is needed before the kind is checked.
    filter.process (block, select (0));
    filter.process (block, hpOff);
    EXPECT_EQ (filter.getFadeGain(), 0.0);
    filter.process (block, hpOff);
    EXPECT_EQ (filter.getKind(), ListenFilter::off);
}

TEST_F (ListenFilterAt48k, FrequencyIsClampedToTenHertzAndBelowNyquist)
{
    struct Case
    {
        int section;
        float frequency;
        double expected;
    };
    // The upper limit is 0.45 times the rate, 21600 Hz here, and the last case shows that the
    // limit itself passes unchanged. NaN must end at the lower limit instead of reaching the
    // coefficients.
    const Case cases[] = {
        { 6, 5.0f, 10.0 },
        { 6, 0.0f, 10.0 },
        { 7, 30000.0f, 0.45 * rate },
        { 0, std::numeric_limits<float>::quiet_NaN(), 10.0 },
        { 3, 21600.0f, 21600.0 },
    };
    juce::AudioBuffer<double> block (1, 16);
    for (const auto& c : cases)
    {
        ListenFilter f;
        f.prepare (rate);
        auto s = select (c.section);
        s.lowShelfFrequencyHz = s.highShelfFrequencyHz = c.frequency;
        // The index is limited to 0 to 3 because sections 6 and 7 would run past the four bands.
        // For those, the shelf frequency set above is the one that counts.
        s.bandFrequencyHz[(size_t)juce::jlimit (0, 3, c.section)] = c.frequency;
        block.clear();
        // From off the filter takes its target without gliding, so a single short block is enough
        // to read the clamped frequency.
        f.process (block, s);
        EXPECT_DOUBLE_EQ (f.getFrequency(), c.expected) << c.section << " " << c.frequency;
    }
}

TEST_F (ListenFilterAt48k, FiltersTheFirstTwoChannelsAlike)
{
    const auto s = select (1);
    auto three = sine (3, 4096, 150.0);
    const auto dry = three;
    filter.process (three, s);

    ListenFilter mono;
    mono.prepare (rate);
    auto one = sine (1, 4096, 150.0);
    mono.process (one, s);

    for (int i = 0; i < 4096; ++i)
    {
        ASSERT_EQ (three.getSample (0, i), three.getSample (1, i));
        // Equality with a mono filter shows that neither the channel count nor the neighbouring
        // channels affect the result, while the third channel keeps its input.
        ASSERT_EQ (three.getSample (0, i), one.getSample (0, i));
        ASSERT_EQ (three.getSample (2, i), dry.getSample (2, i));
    }
    // 150 Hz is well outside LMB's band: the filter does cut it.
    EXPECT_LT (three.getMagnitude (0, 2048, 2048), 0.5 * dry.getMagnitude (0, 2048, 2048));
}

TEST_F (ListenFilterAt48k, PrepareStartsSilentSoTheFilterFadesInAgain)
{
    juce::AudioBuffer<double> block (1, 2 * fadeSamples);
    block.clear();
    filter.process (block, select (0));
    ASSERT_EQ (filter.getFadeGain(), 1.0);

    filter.prepare (44100.0);
    EXPECT_EQ (filter.getKind(), ListenFilter::off);
    EXPECT_EQ (filter.getFadeGain(), 0.0);

    juce::AudioBuffer<double> one (1, 1);
    one.clear();
    filter.process (one, select (0));
    // At 44.1 kHz the fade takes 882 samples, so one sample gives 1/882. A value of 1/960 would
    // mean the step of the old rate was still in use.
    EXPECT_DOUBLE_EQ (filter.getFadeGain(), 1.0 / std::floor (44100.0 * 0.02));
}
