/*
 * Synthesises the demo groove sample by sample and lists the parameter settings that go with it.
 * Envelopes and note choices follow from the time of the current sample; only the kick's phase,
 * the previous noise value and the seeded generator carry over from one sample to the next. The
 * mix is scaled to its peak after the loop and then faded at both ends.
 */
#include "DemoSignal.h"

#include <cmath>

namespace hostkit
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

double noteHz (int midiNote)
{
    // Equal temperament with note 69 at 440 Hz: note 57 is twelve semitones lower and gives 220
    // Hz.
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

struct Chord
{
    int bass;
    int tones[3];
};

// Am, F, C, G.
constexpr Chord progression[] = {
    { 45, { 57, 60, 64 } }, { 41, { 53, 57, 60 } }, { 48, { 55, 60, 64 } }, { 43, { 55, 59, 62 } }
};

// Additive, band-limited tone: partial k at amplitude `weight(k)`, only below 0.45 of the rate.
template <typename Weight>
double partials (double hz, double t, double rate, int maxPartials, Weight&& weight)
{
    double sum = 0.0;
    // Stopping below the Nyquist frequency prevents aliasing at low rates. A 1000 Hz tone at a
    // rate of 8000 has its limit at 3600 Hz and gets partials 1 to 3, whatever maxPartials allows
    // beyond that.
    for (int k = 1; k <= maxPartials && k * hz < 0.45 * rate; ++k)
        sum += weight (k) * std::sin (twoPi * k * hz * t);
    return sum;
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds)
{
    // At least one sample, so a length of zero seconds still gives a valid buffer.
    const int length = juce::jmax (1, (int)std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> out (2, length);
    out.clear();

    const double beat = 0.5;
    const double bar = 4.0 * beat;
    juce::Random noise (517);
    double kickPhase = 0.0, lastNoise = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // At t = 2.6 s this is bar 1 (the F chord), 0.6 s into it: beatIndex is 1 and eighthIndex
        // is 2, so the snare sounds and the hat does not.
        const int barIndex = (int)(t / bar);
        const auto& chord = progression[barIndex % 4];
        const double inBar = t - barIndex * bar;
        const double inBeat = std::fmod (t, beat);
        const int beatIndex = (int)(inBar / beat);
        const double inEighth = std::fmod (t, beat / 2.0);
        const int eighthIndex = (int)(inBar / (beat / 2.0));

        double left = 0.0, right = 0.0;

        // Pad: two slightly detuned saw-like voices per chord tone, one per side.
        const double padEnv = juce::jmin (1.0, inBar / 0.08) * juce::jmin (1.0, (bar - inBar) / 0.05);
        // padEnv reaches zero at the bar lines, which hides the jump in the waveforms when the
        // chord changes.
        for (int tone : chord.tones)
        {
            const double hz = noteHz (tone);
            const auto saw = [] (int k) { return 1.0 / k; };
            left += 0.045 * padEnv * partials (hz * 0.999, t, sampleRate, 16, saw);
            right += 0.045 * padEnv * partials (hz * 1.001, t, sampleRate, 16, saw);
        }

        // Bass on every beat.
        {
            const double hz = noteHz (chord.bass);
            const double env = std::exp (-inBeat * 4.0) * juce::jmin (1.0, inBeat / 0.004);
            const double v = 0.30 * env *
                             (std::sin (twoPi * hz * t) + 0.35 * std::sin (twoPi * 2.0 * hz * t) +
                              0.12 * std::sin (twoPi * 3.0 * hz * t));
            left += v;
            right += v;
        }

        // Plucked arpeggio an octave up, in eighths, alternating sides.
        {
            // The eighths walk through the three chord tones and start over with each bar. Higher
            // partials decay faster, so a pluck gets duller as it rings.
            const int tone = chord.tones[eighthIndex % 3] + 12;
            const double hz = noteHz (tone);
            const double v =
                0.11 * juce::jmin (1.0, inEighth / 0.002) *
                partials (hz, inEighth, sampleRate, 10,
                          [inEighth] (int k) { return std::exp (-inEighth * (4.0 + 3.0 * k)) / k; });
            // Even eighths lean left: the gains are 0.7 * 1.4 = 0.98 left and 0.42 right, and odd
            // ones swap them.
            const double pan = (eighthIndex % 2 == 0) ? 0.3 : 0.7;
            left += v * (1.0 - pan) * 1.4;
            right += v * pan * 1.4;
        }

        // Kick on beats 1 and 3: a falling sine.
        if (beatIndex % 2 == 0)
        {
            // The phase is summed up because the pitch glides from 140 towards 45 Hz; computing it
            // as frequency times time would distort the glide. Resetting it at the beat starts
            // every kick alike.
            if (inBeat < 1.0 / sampleRate)
                kickPhase = 0.0;
            const double hz = 45.0 + 95.0 * std::exp (-inBeat * 28.0);
            kickPhase += twoPi * hz / sampleRate;
            const double v = 0.55 * std::exp (-inBeat * 7.0) * std::sin (kickPhase);
            left += v;
            right += v;
        }

        // Drawn for every sample, even when neither snare nor hat sounds, so the sequence does not
        // depend on the pattern and `bright` is always the difference of two neighbours.
        const double white = noise.nextDouble() * 2.0 - 1.0;
        const double bright = white - lastNoise; // first difference tilts the noise up
        lastNoise = white;

        // Snare on beats 2 and 4.
        if (beatIndex % 2 == 1)
        {
            const double v = 0.20 * std::exp (-inBeat * 16.0) * white +
                             0.12 * std::exp (-inBeat * 22.0) * std::sin (twoPi * 185.0 * inBeat);
            left += v;
            right += v;
        }

        // Closed hats on the off-beats.
        if (eighthIndex % 2 == 1)
        {
            const double v = 0.05 * std::exp (-inEighth * 55.0) * bright;
            left += v * 0.8;
            right += v;
        }

        out.setSample (0, i, (float)left);
        out.setSample (1, i, (float)right);
    }

    const auto peak = out.getMagnitude (0, length);
    if (peak > 0.0f)
        out.applyGain (0.5f / peak);

    // Ten milliseconds, or half the signal if that is shorter, so the two ramps never overlap.
    // They come after the scaling and can only lower the level.
    const int fade = juce::jmin (length / 2, (int)(0.01 * sampleRate));
    out.applyGainRamp (0, fade, 0.0f, 1.0f);
    out.applyGainRamp (length - fade, fade, 1.0f, 0.0f);
    return out;
}

std::vector<ParameterSetting> demoSettings()
{
    // The `true` in each entry marks the setting optional: render() then skips an id the plug-in
    // does not have instead of failing.
    return { { "kv_z517_eq1gain_sldr", "3", true },  { "kv_z517_eq2gain_sldr", "-2", true },
             { "kv_z517_eq4gain_sldr", "4", true },  { "kv_z517_hammeractv_btn", "on", true },
             { "kv_z517_voicing_sldr", "25", true }, { "kv_z517_trgain_btn", "0.3", true } };
}
} // namespace hostkit
