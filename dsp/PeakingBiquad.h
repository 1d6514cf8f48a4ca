#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

// Peaking section whose gain at the Nyquist frequency is prescribed to match the analog prototype
// (Orfanidis, JAES 1997), so a bell high in the band keeps its analog shape instead of being pinched
// to 0 dB at fs/2 as a bilinear cookbook peak is. Gain at the centre is exactly `gain`, and the gain at
// the prototype's lower band edge is exactly sqrt(gain).
class PeakingBiquad
{
public:
    enum Topology
    {
        directForm1 = 0,
        directForm2 = 1,
        transposedForm1 = 2,
        transposedForm2 = 3
    };

    struct Coefficients
    {
        double b0, b1, b2, a1, a2; // H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
    };

    PeakingBiquad() = default;
    PeakingBiquad (const PeakingBiquad&) = delete;
    PeakingBiquad& operator= (const PeakingBiquad&) = delete;

    // Stores the rate, sizes the state for the channel count, sets the frequency range to
    // [fs / 24576, fs / 2.125], clears the state and recomputes.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Fills every state value with `value` (callers pass 0).
    void reset (double value = 0.0) noexcept;

    double processSample (int channel, double x) noexcept;

    // Runs `numSamples` samples of one channel in place (coefficients read once), then flushes.
    void processSamples (int channel, double* data, int numSamples) noexcept;

    // Channel 0 of two sections (the left and right sides of a stage) over two channels in one loop, with
    // the result of processSamples on each; both must use transposedForm2 (canRunTogether).
    static bool canRunTogether (const PeakingBiquad& a, const PeakingBiquad& b) noexcept
    {
        return a.topology == transposedForm2 && b.topology == transposedForm2 && !a.state[4].empty() &&
               !b.state[4].empty();
    }
    static void processPair (PeakingBiquad& left, PeakingBiquad& right, double* l, double* r,
                             int numSamples) noexcept;
    // The same with a second section after each first one (a fourth-order side), all four in one loop.
    static void processCascadedPair (PeakingBiquad& firstLeft, PeakingBiquad& secondLeft,
                                     PeakingBiquad& firstRight, PeakingBiquad& secondRight, double* l,
                                     double* r, int numSamples) noexcept;

    // Up to four sections per side in one loop (lefts[k] after lefts[k - 1] on l, rights on r), with the
    // result of processSamples on each in turn; every section must pass canRunTogether.
    static void processChainOfPairs (PeakingBiquad* const* lefts, PeakingBiquad* const* rights, int count,
                                     double* l, double* r, int numSamples) noexcept;

    // Every channel of the context, sample by sample; a bypassed context copies input to output.
    template <typename ProcessContext> void processBlock (const ProcessContext& context) noexcept
    {
        auto&& in = context.getInputBlock();
        auto&& out = context.getOutputBlock();
        const auto channels = juce::jmin (in.getNumChannels(), out.getNumChannels());
        const auto n = (int)juce::jmin (in.getNumSamples(), out.getNumSamples());

        if (context.isBypassed)
        {
            if (context.usesSeparateInputAndOutputBlocks())
                out.copyFrom (in);
            return;
        }

        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* src = in.getChannelPointer (ch);
            auto* dst = out.getChannelPointer (ch);
            if (src != dst)
                std::copy (src, src + n, dst);
            processSamples ((int)ch, dst, n);
        }
    }

    // Designs the section from frequency, bandwidthFactor and gain.
    void updateCoefficients() noexcept;
    // Designs two sections at once (two lanes of SSE2 registers where available): the result of
    // updateCoefficients on each, bit for bit.
    static void updateCoefficientsPair (PeakingBiquad& a, PeakingBiquad& b) noexcept;

    // Takes the design inputs and the resulting coefficients of a section prepared at the same rate: the
    // same result as setting the inputs and calling updateCoefficients, without computing the design.
    void copyDesignFrom (const PeakingBiquad& other) noexcept;

    // State values at or below 1e-8 in magnitude (the single-precision constant) become 0.
    void flushState() noexcept;

    Coefficients getCoefficients() const noexcept;
    double getNyquistGain() const noexcept { return nyquistGain; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getFrequencyLow() const noexcept { return frequencyLow; }
    double getFrequencyHigh() const noexcept { return frequencyHigh; }

    // Design inputs; the owner calls updateCoefficients after changing them.
    double frequency = 20.0;      // Hz
    double bandwidthFactor = 0.5; // bandwidth as a fraction of the centre frequency (1 / Q)
    double gain = 1.0;            // linear gain at the centre
    int topology = transposedForm2;

private:
    static void storeIfChanged (std::atomic<double>& slot, double value) noexcept;
    // Clamps and records the design inputs and brings the warped values up to date; false (with the
    // section set to pass through) when the gain is 1 or not a number.
    bool beginDesign (double& G, double& w0, double& dw) noexcept;
    // Records a design's result (a pass-through if it is not finite).
    void finishDesign (double G, double GB, double G1, double a1, double a2, double b0, double b1,
                       double b2) noexcept;
    void setPassThrough() noexcept;

    const double referenceGain = 1.0;
    const double twoPi = juce::MathConstants<double>::twoPi;
    double sampleRate = 44100.0;

    // Per-channel state: direct form 1 and transposed form 1 use 0..3; direct form 2 and transposed
    // form 2 use 4 and 5.
    std::vector<double> state[6];

    // Normalised set (a0 = 1, feedback stored negated), written only when a value changes. Relaxed: a
    // reader on another thread needs each value whole, not an order among them.
    std::atomic<double> normA0{ 1.0 }, negA1{ 0.0 }, negA2{ 0.0 }, normB0{ 1.0 }, normB1{ 0.0 },
        normB2{ 0.0 };
    double rawA0 = 1.0, rawA1 = 0.0, rawA2 = 0.0, rawB0 = 1.0, rawB1 = 0.0, rawB2 = 0.0;

    // Design inputs of the current coefficients.
    std::atomic<double> designG0{ 1.0 }, designG{ 1.0 }, designGB{ 1.0 }, designW0{ 0.0 }, designDw{ 0.0 };
    double nyquistGain = 1.0;

    // tan^2 of the half centre and half lower-edge frequencies for the last (w0, dw).
    bool warpedValid = false;
    double warpedW0 = 0.0, warpedDw = 0.0, warpedJ = 0.0, warpedM = 0.0, warpedOverJ = 0.0, warpedOverM = 0.0;

    double frequencyLow = 20.0, frequencyHigh = 20000.0;
    double twoPiOverFs = juce::MathConstants<double>::twoPi / 44100.0;
};
