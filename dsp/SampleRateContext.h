#pragma once

#include <cmath>
#include <vector>

namespace stk
{
// A block that wants to hear of host rate changes. The blocks of this system read the rate on demand
// and register none, but the hook keeps the context general.
class DSPClient
{
public:
    virtual ~DSPClient() = default;
    virtual void sampleRateChanged (double /*newRate*/, double /*oldRate*/) {}
};
} // namespace stk

// The current host sample rate for small DSP blocks that get no prepare call of their own. Owned by the
// processor, written only in prepareToPlay (never concurrently with processing).
class SampleRateContext
{
public:
    SampleRateContext() = default;

    void setSampleRate (double newRate)
    {
        if (! (newRate > 0.0) || newRate == rate)
            return;
        const auto old = rate;
        rate = newRate;
        for (auto* client : clients)
            client->sampleRateChanged (rate, old);
    }

    void resetDivisor()
    {
        if (divisor != 1)
            divisor = 1;
    }

    double effectiveRate() const noexcept { return rate / (double) divisor; }

    double rate = 44100.0;
    int divisor = 1;
    std::vector<stk::DSPClient*> clients;
};
