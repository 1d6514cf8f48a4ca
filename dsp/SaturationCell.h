#pragma once

#include "dsp/SampleRateContext.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

// One-pole low-pass that tracks the DC of the sine shaper. It reads the host rate from the shared context
// each time its coefficient is recomputed; `rateFactor` says how many times faster than the host rate the
// owning stage runs (an oversampled stage), so the corner stays where it belongs at every rate.
class OnePoleLP : public stk::DSPClient
{
public:
    explicit OnePoleLP (SampleRateContext* sharedContext) noexcept
        : context (sharedContext)
    {
    }

    // The rate the filter runs at: the context's host rate times the stage's oversampling factor.
    double runRate (int rateFactor) const noexcept;

    void setCutoff (double cutoffHz, int rateFactor) noexcept;

    SampleRateContext* context = nullptr;
    double k = 1.0; // feedback coefficient exp (-2 pi fc / rate)
    double z = 0.0; // state
};

// N_735: a per-channel blend between the dry sample and a waveshaped copy of it. The blend amount glides
// over 50 ms; the shaper is an iterated cubic soft clip or a nested sine shaper with its own DC removal.
// Only channels 0 and 1 are processed; any other channel passes unchanged.
class N_735
{
public:
    enum ShaperKind
    {
        cubic = 0,
        sine = 1
    };

    explicit N_735 (SampleRateContext* context);
    virtual ~N_735() = default;

    static std::unique_ptr<N_735> create (SampleRateContext* context);

    // The rate given here is the rate at which the cell runs. The host rate itself always comes from the
    // context; the ratio of the two (rounded, at least 1) is kept as the cell's oversampling factor.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Tells a cell inside an oversampled stage that its stage now runs at factor x the host rate
    // (1 = base rate). Recomputes the trackers and the glide length; never allocates.
    void setOversamplingFactor (int factor) noexcept;
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }

    // amount = min (1, x) when x > 1e-4, else 0; both glides head for it.
    void setAmount (double x) noexcept;
    void setShaper (int kind) noexcept;
    void setCutoff (double cutoffHz) noexcept;

    // The per-sample entry used by the owning stage: a no-op until the first setAmount.
    void process (double& sample, int channel) noexcept { (this->*sampleProcess) (sample, channel); }

    void processSample (double& sample, int channel) noexcept;

    // A channel's block through the cell: process() on each sample in turn, with the shapes from
    // shapeBlock (within its bound of the per-sample shapes). The shaper is chosen once per block rather
    // than through the slot per sample and a settled glide is read once. Cells keep no state across
    // channels, so a stage may run its channels one after the other.
    void processChannel (double* samples, int numSamples, int channel) noexcept;

    // The two shapers; u is single precision by design.
    double cubicShaper (float u, int channel) noexcept;
    double sineShaper (float u, int channel) noexcept;

    // Channels 0 and 1 of `channels` (numChannels of them; further ones pass unchanged), with the result
    // of processChannel on each. A settled sine cell runs both in one loop, so that the two DC trackers'
    // recursions overlap.
    void processChannels (double* const* channels, int numChannels, int numSamples) noexcept;

    // One step of a fused stereo chain: a cell, or a gain where cell is nullptr.
    struct ChainStep
    {
        N_735* cell = nullptr;
        double gain = 1.0;
    };

    // The steps one after the other over a stereo pair, in one pass with both channels in the lanes of
    // each step: what each step's own block path gives (processChannels for a cell, a multiply for a
    // gain), bit for bit but for the payload of a NaN. Reads (inL, inR) and writes, or adds into, (outL,
    // outR), which may be the inputs. Returns false, touching nothing, unless every cell is settled on both
    // channels and the fused path is built (SSE2); the caller then runs the steps its own way.
    static bool processSettledChain (const ChainStep* steps, int numSteps, const double* inL,
                                     const double* inR, double* outL, double* outR, int n,
                                     bool addToOutput) noexcept;
    // Idle, or both glides at their target.
    bool isSettledOnBothChannels() const noexcept;

    // The shapes processChannel runs on, four lanes at a time. The sine shape: for a group of four all
    // near silence (|u| <= 1/8; a shorter one for |u| <= 1/64) a single-precision polynomial about the
    // resting value, within nearSilenceBound of the double-precision shape (half a step of the result and
    // the polynomial's own rounding); otherwise each lane up to |u| = 2 from a table of cubic segments, and
    // beyond (or not finite) by fastmath's sines. The cubic one in single precision, lane by lane. Within
    // shapeBound of plainShape over the whole float range (the shapes are O(1), the bound absolute), and
    // exactly the resting value for an input of +-0 or a subnormal one, whatever the other lanes hold. The
    // sine shape is before its DC tracker; the cubic one includes its output trim.
    static void shapeBlock (int kind, const float* u, float* out, int n) noexcept;
    // The samples shaped as one group from the start of a call (the DC trackers step in pairs within
    // it): a call's rounding depends on where its groups start.
    static constexpr int laneGroup = 4;
    static constexpr double shapeBound (int kind) noexcept { return kind == sine ? 2.0e-6 : 2.5e-7; }
    static constexpr double nearSilenceBound = 2.5e-8;
    // One shape the plain way (std::sin, the cubic passes in double): what shapeBlock approximates.
    static float plainShape (int kind, float u) noexcept;

    // The raw (undetrended) sine shaper output for input 0: the trackers' resting state.
    static float sineShaperRestValue() noexcept;

    static const float cubicOutputTrim; // 10^-0.2
    static const float sineOutputTrim;  // 10^0.2

    float amount = 0.5f;
    float cutoff = 3.0f;
    int shaperKind = cubic;
    int sampleRate = 44100;

private:
    template <bool sine> void processChannelWith (double* samples, int numSamples, int channel) noexcept;
    void processSettledSinePair (double* left, double* right, int numSamples) noexcept;

    void idleSample (double&, int) noexcept {}
    static float rawSineShape (float u) noexcept;
    double trackedSineOutput (float shape, int channel) noexcept;
    void updateTrackers() noexcept;
    int glideSteps() const noexcept;

    SampleRateContext* context = nullptr;
    void (N_735::*sampleProcess) (double&, int) noexcept = &N_735::idleSample;
    double (N_735::*shaper) (float, int) noexcept = &N_735::cubicShaper;
    OnePoleLP trackers[2];
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> glides[2];
    int oversamplingFactor = 1;
};
