/*
 * Prepares two bands, the fixed filters, a drifting shelf and a low-pass up front, then runs 200
 * noise blocks through them while their settings change. An activity watch spans the loop, and its
 * allocation, lock and wait counts must all be zero. Each block sets new values first, then
 * processes one shared buffer in place, stage after stage.
 */
#include "dsp/EqBand.h"
#include "dsp/FilterDesign.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

// What the engine does on the audio thread with these stages (set values and shapes, re-run the band model,
// process ramping and drifting blocks) allocates nothing and takes no lock.
TEST (EqRealtime, ProcessingAndSettingValuesNeitherAllocatesNorLocks)
{
    const juce::dsp::ProcessSpec spec{ 48000.0, 512, 2 };
    EqBand lb (2, "LB"), hb (3, "HB");
    for (auto* band : { &lb, &hb })
    {
        band->type = 0;
        band->mainSection.cascade = band->dipSection.cascade = true;
        band->frequency = 2000.0f;
        band->gainDb = 6.0f;
        band->driftPeriodMs = 7.0f;
        band->prepare (spec);
    }
    FilterStage bandLimit (FilterStage::lowPass), dcHighPass (FilterStage::highPass);
    filterdesign::prepareBandLimit (bandLimit, { 96000.0, 512, 2 });
    filterdesign::prepareDcHighPass (dcHighPass, spec);
    DriftSvf<double> shelf ("lowShelf");
    filterdesign::prepareDriftStage (shelf, DriftSvf<double>::lowShelfOut, spec, true);
    juce::dsp::StateVariableTPTFilter<double> lp;
    lp.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    lp.prepare (spec);

    juce::AudioBuffer<double> buffer (2, 512);
    juce::Random random (3);

    // Counting starts only here, after the buffer and all preparation, so setup allocations stay
    // out of the result.
    testsupport::ScopedActivityWatch watch;
    for (int block = 0; block < 200; ++block)
    {
        // Fresh noise each block keeps the in-place results of the previous block from feeding
        // back and building up.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextDouble() - 0.5);

        for (auto* band : { &lb, &hb })
        {
            // Sweeps -12 to +12 dB in 1 dB steps, then jumps back, so cuts, unity and boosts all
            // occur.
            band->gainDb = (float)(block % 25) - 12.0f;
            band->gainDrift[0] = 0.001f * (float)(block % 7);
            band->gainDrift[1] = 0.002f * (float)(block % 5);
            // Hits blocks 20, 60, 100, 140 and 180 with types 0, 1, 2, 0, 1: cascades switch off
            // at 100 and return at 140.
            if (block % 40 == 20)
            {
                // Shape changes fade the dip and the second biquads in or out.
                band->type = (block / 40) % 3;
                band->mainSection.cascade = band->dipSection.cascade = band->type != 2;
            }
            band->updateBandFilters();
            band->process (buffer);
        }
        filterdesign::setDcHighPassDeviation (dcHighPass, 0.001 * (block % 3));
        dcHighPass.process (buffer);
        bandLimit.process (buffer);
        filterdesign::setShelfGain (shelf, 0.01 * (block % 50));
        filterdesign::setShelfFrequency (shelf, 100.0 + block);
        shelf.process (buffer);
        filterdesign::updateLowPassCoefficients (lp, (float)(block % 9), 0.001 * (block % 4),
                                                 spec.sampleRate);
        // The block is a non-owning view, so the low-pass writes straight into the buffer.
        juce::dsp::AudioBlock<double> audio (buffer);
        lp.process (juce::dsp::ProcessContextReplacing<double> (audio));
    }
    // Copied before the assertions, so their own activity cannot alter the figures.
    const auto counts = watch.counts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
    EXPECT_EQ (counts.waits, 0);
}
