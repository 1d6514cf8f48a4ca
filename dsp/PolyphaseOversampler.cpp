/*
 * Raises audio to a higher rate through a chain of half-band all-pass stages and brings it back
 * down, with a fractional delay that makes the total latency a whole number of samples.
 * processSamplesUp leaves its result in an internal buffer and returns a view of it; the caller
 * works on that view, and processSamplesDown reads the same buffer. initProcessing must come
 * first, as it sizes the buffers and sets the delay. Chains with the expected section counts run
 * in fused kernels, others stage by stage, over the same state vectors. Those states carry over
 * between blocks until reset.
 */
#include "dsp/PolyphaseOversampler.h"

#include "dsp/PairMath.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__)
// The kernels below depend on inlining to keep their states in registers across the helper calls.
// The attribute asks for it firmly, where plain inline is a hint the compiler may pass over.
#define Z517_OVERSAMPLER_INLINE inline __attribute__ ((always_inline))
#else
#define Z517_OVERSAMPLER_INLINE inline
#endif

namespace
{
// juce's snapToZero: the single-precision 1e-8.
inline void snap (double& v) noexcept
{
    // NaN fails both comparisons and is cleared along with the small values, so it does not stay
    // in an all-pass state from one block to the next.
    if (!(v < -(double)1.0e-8f || v > (double)1.0e-8f))
        v = 0.0;
}

// One first-order allpass section of a path: out = a x + s; s = x - a out.
inline double allpass (double a, double x, double& s) noexcept
{
    // With a = 0.5 and an impulse of 1 from rest, out is 0.5 and s becomes 0.75; the next outputs
    // are 0.75 and -0.375. The squares of the whole response add up to 1, as they must for a
    // filter that shifts phase and leaves the level alone.
    const auto out = a * x + s;
    s = x - a * out;
    return out;
}

// The two channels of a stereo pair as one value. Every operation is the plain double one per lane, so
// either form gives juce's samples exactly.
using Pair = pairmath::D2;

// snap on each lane: |v| above the threshold stays, anything else (NaN too) becomes +0.
Z517_OVERSAMPLER_INLINE Pair snapped (Pair p) noexcept
{
#if defined(__SSE2__)
    // -0.0 has just the sign bit set, so the and-not clears the sign and leaves |v|. The
    // comparison then gives a mask of ones or zeros per lane, and a NaN compares false and is
    // masked to 0.
    const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), p.v);
    return { _mm_and_pd (p.v, _mm_cmpgt_pd (magnitude, _mm_set1_pd ((double)1.0e-8f))) };
#else
    snap (p.l);
    snap (p.r);
    return p;
#endif
}

// One half-band stage's sections with their coefficients broadcast over both lanes and their states in
// locals (registers, once the constant loops are unrolled): D direct-path and E delayed-path sections.
template <int D, int E> struct Sections
{
    static constexpr int count = D + E;
    // Borrowed from the stage's pairsUp or pairsDown, which must stay unchanged while a kernel
    // runs. Direct-path sections come first, then the delayed ones.
    const Pair* a;
    Pair s[(size_t)count];

    // The states of channels c and c + 1 (Stereo) or of channel c alone (its pair's other lane is 0).
    template <bool Stereo>
    Z517_OVERSAMPLER_INLINE void load (const Pair* coefficients, const double* states, size_t stride,
                                       size_t c) noexcept
    {
        a = coefficients;
        // With two channels the stride is 2, so section 3 has its left state at 6 and its right
        // one at 7, and a single two-wide load fetches both.
        for (int k = 0; k < count; ++k)
            s[k] = Stereo ? Pair::load (states + (size_t)k * stride + c)
                          : Pair::of (states[(size_t)k * stride + c], 0.0);
    }

    // Back into the stage, with juce's end-of-block snap.
    template <bool Stereo>
    Z517_OVERSAMPLER_INLINE void save (double* states, size_t stride, size_t c) const noexcept
    {
        // A single channel stores its left lane alone. The slot after it belongs to the next
        // section, or lies past the end of the vector for the last one, so a two-wide store would
        // write outside this channel's state.
        for (int k = 0; k < count; ++k)
        {
            const auto v = snapped (s[k]);
            if (Stereo)
                v.store (states + (size_t)k * stride + c);
            else
                v.storeLeft (states + (size_t)k * stride + c);
        }
    }

    Z517_OVERSAMPLER_INLINE Pair section (int k, Pair x) noexcept
    {
        // The recurrence of allpass above, in both lanes. out has to be formed while s[k] still
        // holds what the previous sample left.
        const Pair out = a[k] * x + s[k];
        s[k] = x - a[k] * out;
        return out;
    }

    // Uses sections 0 to D - 1, and delayed uses the rest, so the two share no state and can be
    // called in either order for a given sample. Successive calls to the same path must follow the
    // order of the samples.
    Z517_OVERSAMPLER_INLINE Pair direct (Pair x) noexcept
    {
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
        for (int k = 0; k < D; ++k)
            x = section (k, x);
        return x;
    }

    Z517_OVERSAMPLER_INLINE Pair delayed (Pair x) noexcept
    {
#if defined(__GNUC__)
#pragma GCC unroll 16
#endif
        for (int k = D; k < count; ++k)
            x = section (k, x);
        return x;
    }
};

// The first-order Thiran all-pass of the integer-latency compensation in its usual form (a fraction of
// at least 0.618, no whole sample): out = previous input + alpha (input - last out).
struct ThiranPair
{
    // x2 has no part in the output here, but it is kept current because saveDelay writes it back
    // for Thiran::process, which reads it when a whole extra sample is needed.
    Pair alpha, x1, x2, v;

    Z517_OVERSAMPLER_INLINE Pair process (Pair in) noexcept
    {
        // On the right v is the previous output, on the left the new one. With in, x1 and v all
        // equal to c the result is c again, so a steady level passes unchanged whatever alpha is.
        v = x1 + alpha * (in - v);
        x2 = x1;
        x1 = in;
        return v;
    }
};
} // namespace

struct PolyphaseOversampler::Stage
{
    // Designs one filter for raising the rate and one for lowering it, then flattens both into
    // coefficient lists with matching states. The design objects are temporary; the coefficients
    // are copied out of them.
    Stage (size_t channels, double widthUp, double stopbandUp, double widthDown, double stopbandDown)
    {
        using Design = juce::dsp::FilterDesign<double>;
        auto up = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthUp, stopbandUp);
        auto down = Design::designIIRLowpassHalfBandPolyphaseAllpassMethod (widthDown, stopbandDown);
        auto take = [] (Design::IIRPolyphaseAllpassStructure& s, std::vector<double>& into)
        {
            for (int i = 0; i < s.directPath.size(); ++i)
                into.push_back (s.directPath.getObjectPointer (i)->coefficients[0]);
            // Entry 0 of juce's delayed path is a plain one-sample delay, not an all-pass, so it
            // is left out. up obtains that delay by writing the path's output to the odd samples,
            // down by holding it until the next output.
            for (int i = 1; i < s.delayedPath.size(); ++i)
                into.push_back (s.delayedPath.getObjectPointer (i)->coefficients[0]);
        };
        take (up, coefficientsUp);
        take (down, coefficientsDown);
        // The fused kernels read these two-lane copies; the scalar up and down read the plain
        // vectors.
        for (auto c : coefficientsUp)
            pairsUp.push_back (Pair::broadcast (c));
        for (auto c : coefficientsDown)
            pairsDown.push_back (Pair::broadcast (c));
        // States interleaved by channel (section k of channel c at k * channels + c): a stereo pair's
        // two states sit side by side, as one SSE2 register holds them.
        v1Up.assign (channels * coefficientsUp.size(), 0.0);
        v1Down.assign (channels * coefficientsDown.size(), 0.0);
        delayDown.assign (channels, 0.0);
        numChannels = channels;
    }

    // An odd total gives the extra section to the direct path: 7 sections split into 4 and 3, and
    // 6 into 3 and 3. The lists hold no marker between the paths, so these methods must agree with
    // the order in which take filled them.
    int directUp() const noexcept { return (int)(coefficientsUp.size() - coefficientsUp.size() / 2); }
    int delayedUp() const noexcept { return (int)(coefficientsUp.size() / 2); }
    int directDown() const noexcept { return (int)(coefficientsDown.size() - coefficientsDown.size() / 2); }
    int delayedDown() const noexcept { return (int)(coefficientsDown.size() / 2); }

    // The stage's output is twice as long as its input. setSize is told neither to keep nor to
    // clear the contents, so the samples are unspecified until reset clears them.
    void initProcessing (size_t maximumInput)
    {
        buffer.setSize ((int)numChannels, (int)(maximumInput * 2), false, false, true);
    }

    void reset() noexcept
    {
        buffer.clear();
        for (auto* v : { &v1Up, &v1Down })
            std::fill (v->begin(), v->end(), 0.0);
        std::fill (delayDown.begin(), delayDown.end(), 0.0);
    }

    // This is a view and not a copy: what is written through it is what this stage's down reads
    // later. numSamples must fit within the length given to initProcessing.
    juce::dsp::AudioBlock<double> processed (size_t numSamples)
    {
        return juce::dsp::AudioBlock<double> (buffer).getSubBlock (0, numSamples);
    }

    // The stage on its own, for the designs the fused kernels below do not cover.
    template <typename Block> void up (const Block& input) noexcept
    {
        const auto* a = coefficientsUp.data();
        const auto stages = (int)coefficientsUp.size();
        const auto direct = stages - stages / 2;
        const auto n = input.getNumSamples();
        const auto channels = std::min (input.getNumChannels(), (size_t)numChannels);
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* out = buffer.getWritePointer ((int)ch);
            // Points at this channel's state for section 0; steps of stride then reach its other
            // sections.
            auto* s = v1Up.data() + ch;
            const auto stride = numChannels;
            const auto* x = input.getChannelPointer (ch);
            for (size_t i = 0; i < n; ++i)
            {
                auto d = x[i];
                for (int k = 0; k < direct; ++k)
                    d = allpass (a[k], d, s[(size_t)k * stride]);
                // Both paths take the same input sample. The direct one gives the even output and
                // the delayed one the odd, so input 3 yields outputs 6 and 7.
                out[i << 1] = d;
                auto e = x[i];
                for (int k = direct; k < stages; ++k)
                    e = allpass (a[k], e, s[(size_t)k * stride]);
                out[(i << 1) + 1] = e;
            }
        }
        for (auto& v : v1Up)
            snap (v);
    }

    // The length of output sets the work: n output samples consume 2 n samples from the buffer,
    // which must have been filled beforehand.
    void down (juce::dsp::AudioBlock<double>& output) noexcept
    {
        const auto* a = coefficientsDown.data();
        const auto stages = (int)coefficientsDown.size();
        const auto direct = stages - stages / 2;
        const auto n = output.getNumSamples();
        const auto channels = std::min (output.getNumChannels(), (size_t)numChannels);
        for (size_t ch = 0; ch < channels; ++ch)
        {
            const auto* in = buffer.getReadPointer ((int)ch);
            auto* s = v1Down.data() + ch;
            const auto stride = numChannels;
            auto* y = output.getChannelPointer (ch);
            auto held = delayDown[ch];
            for (size_t i = 0; i < n; ++i)
            {
                auto d = in[i << 1];
                for (int k = 0; k < direct; ++k)
                    d = allpass (a[k], d, s[(size_t)k * stride]);
                auto e = in[(i << 1) + 1];
                for (int k = direct; k < stages; ++k)
                    e = allpass (a[k], e, s[(size_t)k * stride]);
                // The odd sample's path result is used one output later, which supplies the delay
                // left out of the section list. The factor 0.5 averages the two paths, so a
                // constant input of 1 settles at (1 + 1) * 0.5 = 1.
                y[i] = (held + d) * 0.5;
                held = e;
            }
            // The last odd path result is still waiting for its partner, which arrives with the
            // first sample of the next block.
            delayDown[ch] = held;
        }
        for (auto& v : v1Down)
            snap (v);
    }

    size_t numChannels = 1;
    std::vector<double> coefficientsUp, coefficientsDown;
    std::vector<Pair> pairsUp, pairsDown;
    std::vector<double> v1Up, v1Down;
    std::vector<double> delayDown;
    juce::AudioBuffer<double> buffer;
};

//======================================================================================================
// Fused kernels: every stage of the chain per base-rate sample, a stereo pair (or one channel) at a time,
// with every state in a register. The samples and the order of every operation are those of the stage by
// stage form (a stage's outputs never depend on another stage's states, and each stage's states are still
// snapped at the end of the call), so the result is the same; what goes is the intermediate buffers, the
// per-section loads and stores of the states, the loops' overhead and the stages' recursions running one
// after the other (and the compensation delay's, which now overlaps them).
namespace
{
template <bool Stereo>
Z517_OVERSAMPLER_INLINE Pair input (const double* l, const double* r, size_t i) noexcept
{
    // For a single channel r is null and is not read; the idle lane carries zeros through the
    // kernel.
    return Stereo ? Pair::of (l[i], r[i]) : Pair::of (l[i], 0.0);
}

// Two successive output samples a, b of each channel at i.
template <bool Stereo>
Z517_OVERSAMPLER_INLINE void output2 (double* l, double* r, size_t i, Pair a, Pair b) noexcept
{
    // Regroups by channel what the kernel holds by sample: a = (1, 10) and b = (2, 20) store 1, 2
    // at l and 10, 20 at r.
    Pair::lefts (a, b).store (l + i);
    if (Stereo)
        Pair::rights (a, b).store (r + i);
}

// Two successive input samples of each channel at i, as two pairs.
template <bool Stereo>
Z517_OVERSAMPLER_INLINE void input2 (const double* l, const double* r, size_t i, Pair& a, Pair& b) noexcept
{
    // Undoes the grouping of output2: two successive samples per channel are loaded, then
    // rearranged so that a holds both channels at i and b both channels at i + 1.
    const Pair left = Pair::load (l + i);
    const Pair right = Stereo ? Pair::load (r + i) : Pair::broadcast (0.0);
    a = Pair::lefts (left, right);
    b = Pair::rights (left, right);
}

template <bool Stereo> Z517_OVERSAMPLER_INLINE Pair loadHeld (const double* v, size_t c) noexcept
{
    return Stereo ? Pair::load (v + c) : Pair::of (v[c], 0.0);
}

template <bool Stereo> Z517_OVERSAMPLER_INLINE void saveHeld (Pair p, double* v, size_t c) noexcept
{
    if (Stereo)
        p.store (v + c);
    else
        p.storeLeft (v + c);
}
} // namespace

// The section counts are template arguments, so these kernels suit just the chains that kindFor
// accepts. With other counts the offsets used by load and save would not match the stage's
// vectors.
struct PolyphaseOversampler::Fused
{
    template <int D0, int E0, bool Stereo>
    static void up1 (Stage& s0, const double* l, const double* r, size_t n, size_t c) noexcept
    {
        Sections<D0, E0> f0;
        f0.template load<Stereo> (s0.pairsUp.data(), s0.v1Up.data(), s0.numChannels, c);
        auto* outL = s0.buffer.getWritePointer ((int)c);
        auto* outR = Stereo ? s0.buffer.getWritePointer ((int)c + 1) : nullptr;
        for (size_t i = 0; i < n; ++i)
        {
            const Pair x = input<Stereo> (l, r, i);
            const Pair y0 = f0.direct (x);
            const Pair y1 = f0.delayed (x);
            output2<Stereo> (outL, outR, i << 1, y0, y1);
        }
        f0.template save<Stereo> (s0.v1Up.data(), s0.numChannels, c);
    }

    template <int D0, int E0, int D1, int E1, bool Stereo>
    static void up2 (Stage& s0, Stage& s1, const double* l, const double* r, size_t n, size_t c) noexcept
    {
        Sections<D0, E0> f0;
        Sections<D1, E1> f1;
        f0.template load<Stereo> (s0.pairsUp.data(), s0.v1Up.data(), s0.numChannels, c);
        f1.template load<Stereo> (s1.pairsUp.data(), s1.v1Up.data(), s1.numChannels, c);
        // Output goes to the second stage's buffer alone. The first stage's results feed f1
        // directly and its own buffer is not written.
        auto* outL = s1.buffer.getWritePointer ((int)c);
        auto* outR = Stereo ? s1.buffer.getWritePointer ((int)c + 1) : nullptr;
        for (size_t i = 0; i < n; ++i)
        {
            const Pair x = input<Stereo> (l, r, i);
            const Pair y0 = f0.direct (x);
            const Pair y1 = f0.delayed (x);
            // y0 comes before y1 in time, so f1 takes y0 through both paths before it sees y1; the
            // reverse would advance its states out of order. Base sample 3 fills outputs 12 to 15.
            const Pair z0 = f1.direct (y0);
            const Pair z1 = f1.delayed (y0);
            const Pair z2 = f1.direct (y1);
            const Pair z3 = f1.delayed (y1);
            output2<Stereo> (outL, outR, i << 2, z0, z1);
            output2<Stereo> (outL, outR, (i << 2) + 2, z2, z3);
        }
        f0.template save<Stereo> (s0.v1Up.data(), s0.numChannels, c);
        f1.template save<Stereo> (s1.v1Up.data(), s1.numChannels, c);
    }

    template <bool Stereo, bool WithDelay>
    static Z517_OVERSAMPLER_INLINE void store (double* l, double* r, size_t i, Pair y, ThiranPair& t) noexcept
    {
        // The delay acts on the finished base-rate sample, before the lanes are written to their
        // channels.
        if (WithDelay)
            y = t.process (y);
        y.storeLeft (l + i);
        if (Stereo)
            y.storeRight (r + i);
    }

    template <bool Stereo> static ThiranPair loadDelay (const Thiran& d, size_t c) noexcept
    {
        return { Pair::broadcast (d.alpha), loadHeld<Stereo> (d.x1.data(), c),
                 loadHeld<Stereo> (d.x2.data(), c), loadHeld<Stereo> (d.previous.data(), c) };
    }

    // The kernel works on a copy of the delay's history, so this has to follow the loop or the
    // next block would start from old values. alpha is not written back, as process leaves it
    // unchanged.
    template <bool Stereo> static void saveDelay (const ThiranPair& t, Thiran& d, size_t c) noexcept
    {
        saveHeld<Stereo> (t.x1, d.x1.data(), c);
        saveHeld<Stereo> (t.x2, d.x2.data(), c);
        saveHeld<Stereo> (t.v, d.previous.data(), c);
    }

    template <int D0, int E0, bool Stereo, bool WithDelay>
    static void down1 (Stage& s0, Thiran& delay, double* l, double* r, size_t n, size_t c) noexcept
    {
        Sections<D0, E0> f0;
        f0.template load<Stereo> (s0.pairsDown.data(), s0.v1Down.data(), s0.numChannels, c);
        Pair held0 = loadHeld<Stereo> (s0.delayDown.data(), c);
        auto t = WithDelay ? loadDelay<Stereo> (delay, c) : ThiranPair{};
        const auto* inL = s0.buffer.getReadPointer ((int)c);
        const auto* inR = Stereo ? s0.buffer.getReadPointer ((int)c + 1) : nullptr;
        const Pair half = Pair::broadcast (0.5);
        for (size_t i = 0; i < n; ++i)
        {
            Pair a0, a1;
            input2<Stereo> (inL, inR, i << 1, a0, a1);
            // held0 still has the previous odd sample's path result when y is formed, so it is
            // replaced only on the next line.
            const Pair y = (held0 + f0.direct (a0)) * half;
            held0 = f0.delayed (a1);
            store<Stereo, WithDelay> (l, r, i, y, t);
        }
        f0.template save<Stereo> (s0.v1Down.data(), s0.numChannels, c);
        saveHeld<Stereo> (held0, s0.delayDown.data(), c);
        if (WithDelay)
            saveDelay<Stereo> (t, delay, c);
    }

    template <int D0, int E0, int D1, int E1, bool Stereo, bool WithDelay>
    static void down2 (Stage& s0, Stage& s1, Thiran& delay, double* l, double* r, size_t n, size_t c) noexcept
    {
        Sections<D0, E0> f0;
        Sections<D1, E1> f1;
        f0.template load<Stereo> (s0.pairsDown.data(), s0.v1Down.data(), s0.numChannels, c);
        f1.template load<Stereo> (s1.pairsDown.data(), s1.v1Down.data(), s1.numChannels, c);
        Pair held0 = loadHeld<Stereo> (s0.delayDown.data(), c);
        Pair held1 = loadHeld<Stereo> (s1.delayDown.data(), c);
        auto t = WithDelay ? loadDelay<Stereo> (delay, c) : ThiranPair{};
        // Input comes from the second stage's buffer, the one the caller last worked on, and the
        // result goes straight to the output channels.
        const auto* inL = s1.buffer.getReadPointer ((int)c);
        const auto* inR = Stereo ? s1.buffer.getReadPointer ((int)c + 1) : nullptr;
        const Pair half = Pair::broadcast (0.5);
        for (size_t i = 0; i < n; ++i)
        {
            Pair a0, a1, a2, a3;
            input2<Stereo> (inL, inR, i << 2, a0, a1);
            input2<Stereo> (inL, inR, (i << 2) + 2, a2, a3);
            // Four input samples make two at twice the base rate, m0 and m1, and those make one
            // output. held1 is renewed between them, so m1 combines the results of a1 and a2,
            // while a3 waits for the next base sample.
            const Pair m0 = (held1 + f1.direct (a0)) * half;
            held1 = f1.delayed (a1);
            const Pair m1 = (held1 + f1.direct (a2)) * half;
            held1 = f1.delayed (a3);
            const Pair y = (held0 + f0.direct (m0)) * half;
            held0 = f0.delayed (m1);
            store<Stereo, WithDelay> (l, r, i, y, t);
        }
        f0.template save<Stereo> (s0.v1Down.data(), s0.numChannels, c);
        f1.template save<Stereo> (s1.v1Down.data(), s1.numChannels, c);
        saveHeld<Stereo> (held0, s0.delayDown.data(), c);
        saveHeld<Stereo> (held1, s1.delayDown.data(), c);
        if (WithDelay)
            saveDelay<Stereo> (t, delay, c);
    }

    // The section counts of juce's designs for the first two stages (the 2x and 4x chains).
    static constexpr int up0Direct = 4, up0Delayed = 3, up1Direct = 3, up1Delayed = 2;
    // The same constants serve the test in kindFor and the template arguments of the kernels, so
    // the two cannot drift apart when a count is edited.
    static constexpr int down0Direct = 3, down0Delayed = 3, down1Direct = 2, down1Delayed = 2;

    template <bool Stereo>
    static void up (PolyphaseOversampler& o, const double* l, const double* r, size_t n, size_t c) noexcept
    {
        // Callers have already checked that fusedKind is not none, so whatever is not fourTimes is
        // taken as the single-stage chain.
        if (o.fusedKind == fourTimes)
            up2<up0Direct, up0Delayed, up1Direct, up1Delayed, Stereo> (*o.stages[0], *o.stages[1], l, r, n,
                                                                       c);
        else
            up1<up0Direct, up0Delayed, Stereo> (*o.stages[0], l, r, n, c);
    }

    template <bool Stereo, bool WithDelay>
    static void down (PolyphaseOversampler& o, double* l, double* r, size_t n, size_t c) noexcept
    {
        if (o.fusedKind == fourTimes)
            down2<down0Direct, down0Delayed, down1Direct, down1Delayed, Stereo, WithDelay> (
                *o.stages[0], *o.stages[1], o.delay, l, r, n, c);
        else
            down1<down0Direct, down0Delayed, Stereo, WithDelay> (*o.stages[0], o.delay, l, r, n, c);
    }

    // Compares the lengths the designs produced with the fixed ones of the kernels. Three or more
    // stages, or any differing count, give none, and the chain then runs stage by stage. An empty
    // chain gives none as well.
    static int kindFor (const std::vector<std::unique_ptr<Stage>>& stages) noexcept
    {
        auto matches = [] (const Stage& s, int du, int eu, int dd, int ed) {
            return s.directUp() == du && s.delayedUp() == eu && s.directDown() == dd && s.delayedDown() == ed;
        };
        if (stages.empty() || !matches (*stages[0], up0Direct, up0Delayed, down0Direct, down0Delayed))
            return none;
        if (stages.size() == 1)
            return twoTimes;
        if (stages.size() == 2 && matches (*stages[1], up1Direct, up1Delayed, down1Direct, down1Delayed))
            return fourTimes;
        return none;
    }
};

//======================================================================================================
PolyphaseOversampler::PolyphaseOversampler (size_t channels, int factorIndex)
    : numChannels (std::max ((size_t)1, channels))
    , channelsBuilt (std::max ((size_t)1, channels))
{
    // The stage designs of juce's maximum-quality polyphase IIR oversampler.
    for (int n = 0; n < factorIndex; ++n)
    {
        // The first stage gets half the transition width, 0.05 up and 0.06 down, and later ones
        // 0.10 and 0.12. Stopbands start at -90 dB up and -75 dB down and ease by 10 dB per stage.
        // The values are rounded in float before they are widened, which can change a design's
        // last digits.
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        stages.push_back (std::make_unique<Stage> (channelsBuilt, (double)twUp,
                                                   (double)(-90.0f + 10.0f * (float)n), (double)twDown,
                                                   (double)(-75.0f + 10.0f * (float)n)));
        factor *= 2;
    }
    fusedKind = Fused::kindFor (stages);

    // The latency before compensation, as juce computes it (phase of the equivalent filters at a very low
    // frequency), taken from juce's own oversampler with the same designs.
    if (factorIndex > 0)
    {
        // One channel is enough, since the latency depends on the filters and not on the channel
        // count. The last argument leaves juce's integer compensation off, so the figure that
        // comes back still has its fraction.
        juce::dsp::Oversampling<double> reference (
            1, (size_t)factorIndex, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
        uncompensatedLatency = reference.getLatencyInSamples();
    }
}

PolyphaseOversampler::~PolyphaseOversampler() = default;

void PolyphaseOversampler::initProcessing (size_t maximumInput)
{
    // Each stage is told the length of its own input and allocates twice that: a maximum of 512
    // gives buffers of 1024, then 2048.
    auto samples = maximumInput;
    for (auto& stage : stages)
    {
        stage->initProcessing (samples);
        samples *= 2;
    }
    dummyBuffer.setSize ((int)channelsBuilt, (int)maximumInput, false, false, true);

    for (auto* v : { &delay.x1, &delay.x2, &delay.previous })
        v->assign (std::max (channelsBuilt, numChannels), 0.0);
    // Tops the latency up to a whole number. A latency of 4.25 needs 0.75 and totals 5; 4.75 would
    // need 0.25, which is below 0.618, so it takes 1.25 and totals 6. A latency that is whole
    // already gives 1.0 here and is set to no delay.
    fractionalDelay = 1.0 - (uncompensatedLatency - std::floor (uncompensatedLatency));
    if (fractionalDelay == 1.0)
        fractionalDelay = 0.0;
    else if (fractionalDelay < 0.618)
        fractionalDelay += 1.0;
    delay.setDelay (fractionalDelay);

    // Set before reset, which skips the stages while ready is false and would leave their new
    // buffers uncleared.
    ready = true;
    reset();
}

void PolyphaseOversampler::reset() noexcept
{
    if (ready)
        for (auto& stage : stages)
            stage->reset();
    dummyBuffer.clear();
    delay.reset();
}

double PolyphaseOversampler::getLatencyInSamples() const noexcept
{
    // A whole number up to rounding, once initProcessing has chosen fractionalDelay.
    return uncompensatedLatency + fractionalDelay;
}

juce::dsp::AudioBlock<double>
PolyphaseOversampler::processSamplesUp (const juce::dsp::AudioBlock<const double>& input) noexcept
{
    // Without initProcessing there are no buffers, and the caller gets an empty block. Otherwise
    // the result is a view of internal memory that the next call reuses. input may be at most
    // maximumInput samples long, the length the buffers were sized for.
    if (!ready)
        return {};
    // With no stages the rate stays the same; the samples go through dummyBuffer so that the
    // caller still gets a writable block.
    if (stages.empty())
    {
        auto block = juce::dsp::AudioBlock<double> (dummyBuffer).getSubBlock (0, input.getNumSamples());
        block.getSubsetChannelBlock (0, std::min (input.getNumChannels(), block.getNumChannels()))
            .copyFrom (input);
        return block;
    }

    const auto n = input.getNumSamples();
    if (fusedKind != none)
    {
        const auto channels = std::min (input.getNumChannels(), channelsBuilt);
        // Channels are taken two at a time: of three, 0 and 1 run as a pair and 2 runs alone in
        // the single-channel form.
        size_t c = 0;
        for (; c + 1 < channels; c += 2)
            Fused::up<true> (*this, input.getChannelPointer (c), input.getChannelPointer (c + 1), n, c);
        if (c < channels)
            Fused::up<false> (*this, input.getChannelPointer (c), nullptr, n, c);
        return stages.back()->processed (n * factor);
    }

    stages.front()->up (input);
    auto block = stages.front()->processed (n * 2);
    // Each pass reads the previous stage's buffer through block and leaves twice as many samples
    // in its own, so n becomes 2 n, then 4 n, then 8 n.
    for (size_t i = 1; i < stages.size(); ++i)
    {
        stages[i]->up (block);
        block = stages[i]->processed (block.getNumSamples() * 2);
    }
    return block;
}

// The input is not a parameter: it is whatever the caller left in the block processSamplesUp
// returned. output should have the length of that call's input, so that the samples read here are
// the ones just written.
void PolyphaseOversampler::processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept
{
    if (!ready)
        return;
    if (stages.empty())
    {
        output.copyFrom (
            juce::dsp::AudioBlock<double> (dummyBuffer)
                .getSubsetChannelBlock (0, std::min (output.getNumChannels(), (size_t)channelsBuilt))
                .getSubBlock (0, output.getNumSamples()));
        return;
    }

    if (fusedKind != none)
    {
        const auto n = output.getNumSamples();
        const auto channels = std::min (output.getNumChannels(), channelsBuilt);
        // The compensation delay in the same loop in its usual form; any other form runs after.
        const auto fusedDelay = fractionalDelay > 0.0 && delay.whole == 0 && delay.fractional &&
                                channels <= delay.previous.size();
        size_t c = 0;
        for (; c + 1 < channels; c += 2)
        {
            auto* l = output.getChannelPointer (c);
            auto* r = output.getChannelPointer (c + 1);
            if (fusedDelay)
                Fused::down<true, true> (*this, l, r, n, c);
            else
                Fused::down<true, false> (*this, l, r, n, c);
        }
        if (c < channels)
        {
            auto* l = output.getChannelPointer (c);
            if (fusedDelay)
                Fused::down<false, true> (*this, l, nullptr, n, c);
            else
                Fused::down<false, false> (*this, l, nullptr, n, c);
        }
        // Reached when the delay's settings need the general form. The kernels then ran without
        // it, so the delay is applied once in either case.
        if (fractionalDelay > 0.0 && !fusedDelay)
            delay.process (output);
        return;
    }

    // For 64 output samples and three stages this reaches 256. The last stage then writes 256
    // samples into the middle one's buffer, that one writes 128 into the first one's, and the
    // first writes 64 to output. The overwritten buffers held intermediate results of the way up,
    // which are no longer needed.
    auto samples = output.getNumSamples();
    for (size_t n = 0; n + 1 < stages.size(); ++n)
        samples *= 2;
    for (size_t n = stages.size() - 1; n > 0; --n)
    {
        auto block = stages[n - 1]->processed (samples);
        stages[n]->down (block);
        samples /= 2;
    }
    stages.front()->down (output);

    if (fractionalDelay > 0.0)
        delay.process (output);
}

void PolyphaseOversampler::Thiran::setDelay (double samples) noexcept
{
    // As juce's DelayLine sets a Thiran delay: a fraction below 0.618 borrows a whole sample.
    const auto d = std::max (0.0, samples);
    // A delay of 1.25 splits into 1 and 0.25, then becomes 0 and 1.25, giving alpha = -0.25 /
    // 2.25, about -0.111. A delay of 0.75 stays as it is and gives 0.25 / 1.75, about 0.143.
    whole = (int)std::floor (d);
    auto fraction = d - (double)whole;
    if (fraction < 0.618 && whole >= 1)
    {
        fraction += 1.0;
        --whole;
    }
    // Two past inputs are kept per channel, enough for one whole sample on top of the one the
    // filter itself looks back.
    whole = std::min (whole, 1);
    // With no fraction alpha comes out as 1, which would put the recursion's pole on the unit
    // circle, so process copies the sample instead of filtering it.
    fractional = fraction != 0.0;
    alpha = (1.0 - fraction) / (1.0 + fraction);
}

void PolyphaseOversampler::Thiran::reset() noexcept
{
    for (auto* v : { &x1, &x2, &previous })
        std::fill (v->begin(), v->end(), 0.0);
}

void PolyphaseOversampler::Thiran::process (juce::dsp::AudioBlock<double>& block) noexcept
{
    // Per sample: the input and the one before (or the two before, one whole sample further back),
    // out = older + alpha (newer - last out).
    const auto channels = std::min (block.getNumChannels(), previous.size());
    const auto n = block.getNumSamples();
    for (size_t c = 0; c < channels; ++c)
    {
        auto* x = block.getChannelPointer (c);
        auto a1 = x1[c], a2 = x2[c], v = previous[c];
        for (size_t i = 0; i < n; ++i)
        {
            // The input is read first because x[i] is overwritten with the output at the end of
            // the pass.
            const auto in = x[i];
            const auto newer = whole == 0 ? in : a1;
            const auto older = whole == 0 ? a1 : a2;
            const auto out = fractional ? older + alpha * (newer - v) : newer;
            v = out;
            // a2 takes the older input before a1 is replaced. Both move on even when this form of
            // the delay reads just one of them, so the stored history stays complete for the next
            // block.
            a2 = a1;
            a1 = in;
            x[i] = out;
        }
        x1[c] = a1;
        x2[c] = a2;
        previous[c] = v;
    }
}
