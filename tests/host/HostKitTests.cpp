// The host kit's own pieces that need no plug-in: WAV files, rate conversion, settings and the demo.

#include "DemoSignal.h"
#include "HostTestSupport.h"

namespace
{
// Only names a path in a uniquely named folder that does not exist yet and creates nothing, so a
// test can delete the file's whole parent folder without touching anything else in the temporary
// directory.
juce::File scratchFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile ("z517-hostkit-", {}, false)
        .getChildFile (name);
}

// Counts upward zero crossings of channel 0 in the window and divides by its duration. The window
// must lie inside the buffer. One crossing more or less shifts the result by rate / length: 500
// crossings in 24000 samples at 48 kHz give 1000 Hz, 501 give 1002 Hz.
double frequencyOf (const juce::AudioBuffer<float>& b, double rate, int start, int length)
{
    int crossings = 0;
    for (int i = start + 1; i < start + length; ++i)
        if (b.getSample (0, i - 1) < 0.0f && b.getSample (0, i) >= 0.0f)
            ++crossings;
    return crossings * rate / length;
}
} // namespace

TEST (HostKitWav, RoundTripKeepsSamplesRateAndChannels)
{
    const auto source = hosttest::sine (2, 44100.0, 997.0, 0.8f, 0.25);
    for (int bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (bits);
        const auto file = scratchFile ("round-trip.wav");
        ASSERT_TRUE (hostkit::writeWavFile (file, source, 44100.0, bits).wasOk());
        juce::AudioBuffer<float> back;
        double rate = 0;
        ASSERT_TRUE (hostkit::readAudioFile (file, back, rate).wasOk());
        // The samples are in memory by now, so deleting the folder before the checks means a
        // failed one leaves no files behind.
        file.getParentDirectory().deleteRecursively();

        EXPECT_EQ (rate, 44100.0);
        ASSERT_EQ (back.getNumChannels(), 2);
        ASSERT_EQ (back.getNumSamples(), source.getNumSamples());
        // Two quantisation steps for integer depths: at 16 bits 2 / 32768, about 0.00006. The
        // separate 32-bit case also keeps the shift from reaching int's sign bit.
        const float step = bits == 32 ? 1.0e-7f : 2.0f / (float)(1 << (bits - 1));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < source.getNumSamples(); i += 7)
                ASSERT_NEAR (back.getSample (ch, i), source.getSample (ch, i), step) << i;
    }
}

TEST (HostKitWav, RefusesWhatItCannotDo)
{
    juce::AudioBuffer<float> b;
    double rate = 0;
    EXPECT_TRUE (hostkit::readAudioFile (juce::File ("/nonexistent/in.wav"), b, rate).failed());

    const auto notAudio = scratchFile ("text.wav");
    // The folder has to exist before the text is written; the read below then fails on the file's
    // content, not on its absence.
    notAudio.getParentDirectory().createDirectory();
    notAudio.replaceWithText ("not audio");
    EXPECT_TRUE (hostkit::readAudioFile (notAudio, b, rate).failed());
    notAudio.getParentDirectory().deleteRecursively();

    EXPECT_TRUE (
        hostkit::writeWavFile (scratchFile ("x.wav"), hosttest::sine (1, 48000, 1000, 0.5f, 0.01), 48000, 20)
            .failed());
}

// Up and down: the tone keeps its frequency, level and timing; going down, what the new rate cannot
// hold is filtered away instead of folding back.
TEST (HostKitResample, KeepsToneLevelAndTiming)
{
    struct Case
    {
        double from, to;
    };
    for (const auto c : { Case{ 44100, 48000 }, Case{ 48000, 96000 }, Case{ 96000, 44100 } })
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        const auto tone = hosttest::sine (1, c.from, 1000.0, 0.5f, 1.0);
        const auto converted = hostkit::resample (tone, c.from, c.to);
        EXPECT_NEAR (converted.getNumSamples(), c.to, 1);
        // The middle half second keeps the converter's edges out of the measurement. There one
        // crossing is worth 2 Hz, so the 4 Hz tolerance below allows two.
        const int start = (int)(0.25 * c.to), length = (int)(0.5 * c.to);
        EXPECT_NEAR (frequencyOf (converted, c.to, start, length), 1000.0, 4.0);
        EXPECT_NEAR (converted.getRMSLevel (0, start, length), 0.5f / std::sqrt (2.0f), 0.005f);

        const auto burst = hosttest::toneBurst (1, c.from, 0.5, 0.25);
        const auto movedBurst = hostkit::resample (burst, c.from, c.to);
        // The reference burst is generated directly at the target rate, so the delay is counted in
        // output samples and may not exceed one.
        EXPECT_NEAR (hosttest::delayOf (hosttest::toneBurst (1, c.to, 0.5, 0.25), movedBurst), 0.0, 1.0);
    }

    // 30 kHz lies above the 22.05 kHz limit of the new rate and would fold to 44.1 - 30 = 14.1
    // kHz. Unfiltered, its RMS would be about 0.35; the limit of 0.0005 demands roughly 57 dB of
    // rejection, measured from 0.1 to 0.4 s.
    const auto high = hosttest::sine (1, 96000, 30000.0, 0.5f, 0.5);
    const auto down = hostkit::resample (high, 96000, 44100);
    EXPECT_LT (down.getRMSLevel (0, 4410, 13230), 0.5f * 0.001f) << "30 kHz must not alias to 14.1 kHz";
}

TEST (HostKitSettings, ParsesKeyEqualsValue)
{
    hostkit::ParameterSetting s;
    ASSERT_TRUE (hostkit::parseParameterSetting (" LB Gain = -3.5 ", s));
    EXPECT_EQ (s.key, "LB Gain");
    EXPECT_EQ (s.text, "-3.5");
    ASSERT_TRUE (hostkit::parseParameterSetting ("kv_z517_mix_sldr=50% D", s));
    EXPECT_EQ (s.text, "50% D");
    // The first equals sign splits key from text, so later ones stay in the text.
    ASSERT_TRUE (hostkit::parseParameterSetting ("a=b=c", s));
    EXPECT_EQ (s.text, "b=c");
    EXPECT_FALSE (hostkit::parseParameterSetting ("=3", s));
    EXPECT_FALSE (hostkit::parseParameterSetting ("novalue", s));
}

TEST (HostKitDemo, IsRepeatableStereoAndHasHeadroom)
{
    const auto a = hostkit::makeDemoSignal (48000.0, 8.0);
    const auto b = hostkit::makeDemoSignal (48000.0, 8.0);
    ASSERT_EQ (a.getNumChannels(), 2);
    ASSERT_EQ (a.getNumSamples(), 384000);
    for (int i = 0; i < a.getNumSamples(); i += 101)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));

    // A peak of half of full scale leaves about 6 dB of headroom.
    EXPECT_NEAR (a.getMagnitude (0, a.getNumSamples()), 0.5f, 0.01f);
    EXPECT_LT (hosttest::correlation (a, 0, a, 1, 0, a.getNumSamples()), 0.999) << "the two sides differ";
    EXPECT_GT (a.getRMSLevel (0, 0, a.getNumSamples()), 0.05f);
    EXPECT_TRUE (hosttest::allFinite (a));
    EXPECT_EQ (a.getSample (0, 0), 0.0f) << "fades in";
}
