/*
 * Builds a parameter tree on a small stub processor and checks what a host would see: order,
 * names, ranges, defaults, and the conversion between proportion, plain value and text.
 * EngineSettings comes first, since createParameterLayout reads the defaults from it and the band
 * gain texts go on consulting it afterwards. The expected ranges and switch states stand in two
 * tables that together cover all 42 parameters. The last test turns to the real PluginProcessor
 * and compares its ranges with those ParameterSmoother uses.
 */
#include "dsp/EngineSettings.h"
#include "dsp/ParameterSmoother.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorStub.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace
{
// The smallest processor that owns a parameter tree built from the layout, the way the plug-in's
// processor does: settings first, then the identifier list, then the tree.
class LayoutTestProcessor : public testsupport::ProcessorStub
{
public:
    // Both arguments serve the layout: the callback changes settings before the defaults are read
    // from them, and the limits set the ends of the band gain and Voicing ranges.
    explicit LayoutTestProcessor (std::function<void (EngineSettings&)> prepareSettings = {},
                                  ParameterLimits limits = engineParameterLimits())
        : ProcessorStub ("LayoutTest", stereoBuses())
        , tree (*this, nullptr, ids::stateType, buildLayout (prepareSettings, limits))
    {
    }

    // The order of these three members matters. Members are initialised in declaration order, and
    // the initialiser of tree calls buildLayout, which uses settings and parameterIds. Moving tree
    // up would hand it objects that are not yet constructed. Destruction runs the other way, so
    // settings also outlives the parameters whose texts read it.
    EngineSettings settings;
    juce::StringArray parameterIds;
    juce::AudioProcessorValueTreeState tree;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        // An unknown identifier gives a null pointer. Throwing makes GoogleTest report a failure
        // that names the identifier, where the dereference below would bring down the whole run.
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    // The plain value the parameter holds after the host sets this proportion.
    float valueAfterHostSets (const juce::String& id, float proportion)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (proportion);
        // The parameter keeps a proportion; the conversion back also snaps to the interval. A host
        // value of 0.3 on a range of 0 to 8 is 2.4 and comes back as 2.
        return p.convertFrom0to1 (p.getValue());
    }

    // The text is parsed to a proportion and then converted, so the result includes clamping and
    // snapping. The parameter itself is not changed.
    float valueForTypedText (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    juce::String textForValue (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (value), 0);
    }

private:
    juce::AudioProcessorValueTreeState::ParameterLayout
    buildLayout (const std::function<void (EngineSettings&)>& prepareSettings, const ParameterLimits& limits)
    {
        // The default argument is an empty function, and calling an empty std::function throws.
        // The call has to come before createParameterLayout, which reads the defaults.
        if (prepareSettings)
            prepareSettings (settings);
        return createParameterLayout (settings, limits, parameterIds);
    }
};

// The identifier is held by reference, which works because it is bound to constants that live as
// long as the program.
struct ExpectedFloat
{
    const juce::String& id;
    float minimum, maximum, interval, skew;
    bool symmetric;
    float defaultValue;
};

// The units differ from row to row. The high-pass and low-pass rows hold step positions, 0 to 12
// and 0 to 8, not hertz. The shelf gains are fractions, so -0.5 to 1 is shown as -50.00 to 100.00.
// A symmetric skew bends both halves of the range away from the middle, which keeps 0 dB at
// proportion 0.5 for the band gains.
const ExpectedFloat expectedFloats[]{
    { ids::lbFreq, 20.0f, 420.0f, 1.0f, 0.4f, false, 80.0f },
    { ids::lmbFreq, 70.0f, 1000.0f, 1.0f, 0.5f, false, 250.0f },
    { ids::hmbFreq, 800.0f, 11500.0f, 1.0f, 0.65f, false, 2500.0f },
    { ids::hbFreq, 2500.0f, 18500.0f, 1.0f, 0.7f, false, 9000.0f },
    { ids::lbGain, -12.0f, 12.0f, 0.01f, 0.6f, true, 0.0f },
    { ids::lmbGain, -12.0f, 12.0f, 0.01f, 0.6f, true, 0.0f },
    { ids::hmbGain, -12.0f, 12.0f, 0.01f, 0.6f, true, 0.0f },
    { ids::hbGain, -12.0f, 12.0f, 0.01f, 0.6f, true, 0.0f },
    { ids::voicing, -100.0f, 100.0f, 0.1f, 1.0f, false, 0.0f },
    { ids::hpFreq, 0.0f, 12.0f, 1.0f, 1.0f, false, 0.0f },
    { ids::lpFreq, 0.0f, 8.0f, 1.0f, 1.0f, false, 8.0f },
    { ids::tremorGain, 0.0f, 1.0f, 0.001f, 1.0f, false, 0.0f },
    { ids::mainOut, -12.0f, 12.0f, 0.01f, 1.0f, false, 0.0f },
    { ids::trimOut, -12.0f, 12.0f, 0.01f, 1.0f, false, 0.0f },
    { ids::lbType, 0.0f, 2.0f, 1.0f, 1.0f, false, 0.0f },
    { ids::lmbType, 0.0f, 2.0f, 1.0f, 1.0f, false, 0.0f },
    { ids::hmbType, 0.0f, 2.0f, 1.0f, 1.0f, false, 1.0f },
    { ids::hbType, 0.0f, 2.0f, 1.0f, 1.0f, false, 2.0f },
    { ids::lsFreq, 20.0f, 5000.0f, 1.0f, 0.6f, false, 100.0f },
    { ids::lsGain, -0.5f, 1.0f, 0.0001f, 0.6f, false, 0.0f },
    { ids::hsFreq, 60.0f, 18000.0f, 1.0f, 1.0f, false, 10000.0f },
    { ids::hsGain, -0.5f, 1.0f, 0.0001f, 0.6f, false, 0.0f },
    { ids::mix, 0.0f, 100.0f, 0.1f, 1.0f, false, 0.0f },
};

// A map drops a repeated key without complaint, so a row entered twice would go unnoticed here;
// the test that uses it checks for 19 entries first.
const std::map<juce::String, bool> switchDefaults{
    { ids::infoDump, false },     { ids::bypass, false },  { ids::polarity, false },
    { ids::oversampling, false }, { ids::lbActive, true }, { ids::lmbActive, true },
    { ids::hmbActive, true },     { ids::hbActive, true }, { ids::lbStep, true },
    { ids::lmbStep, true },       { ids::hmbStep, true },  { ids::hbStep, true },
    { ids::hammer, false },       { ids::hpActive, true }, { ids::lpActive, true },
    { ids::lsActive, true },      { ids::hsActive, true }, { ids::dualMono, false },
    { ids::hpfPosition, true },
};
} // namespace

TEST (ParameterLayout, OffersFortyTwoParametersInHostOrderWithIdsNamesAndKinds)
{
    LayoutTestProcessor processor;
    const auto& parameters = processor.getParameters();
    // These two sizes are asserted, not just expected, because the loop below indexes both lists
    // up to numParameters.
    ASSERT_EQ (parameters.size(), numParameters);
    ASSERT_EQ (processor.parameterIds.size(), numParameters);

    int switches = 0;
    for (int i = 0; i < numParameters; ++i)
    {
        const auto& info = parameterTable[(size_t)i];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr) << i;
        EXPECT_EQ (withId->getParameterID(), info.id) << i;
        EXPECT_EQ (withId->getVersionHint(), 1) << info.id;
        EXPECT_EQ (withId->getName (1024), juce::String (info.displayName)) << info.id;
        // The unit label is empty, since a unit such as "dB" or "%" is already part of the value
        // text and a host that appends the label would show it twice.
        EXPECT_EQ (withId->getLabel(), juce::String()) << info.id;
        EXPECT_EQ (processor.parameterIds[i], info.id) << i;

        // The concrete JUCE class has to agree with the kind in the table. Each row must match
        // exactly one of the two casts, so the 19 switches leave 23 ranged parameters.
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameters[i]) != nullptr;
        const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]) != nullptr;
        EXPECT_EQ (isSwitch, info.kind == ParameterInfo::Kind::toggle) << info.id;
        EXPECT_EQ (isFloat, info.kind == ParameterInfo::Kind::ranged) << info.id;
        switches += isSwitch ? 1 : 0;
    }
    EXPECT_EQ (switches, 19);
}

TEST (ParameterLayout, FloatRangesSkewsAndDefaults)
{
    LayoutTestProcessor processor;
    int floats = 0;

    for (const auto& expected : expectedFloats)
    {
        SCOPED_TRACE (expected.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&processor.parameter (expected.id));
        ASSERT_NE (p, nullptr);
        ++floats;

        // For a plain skew the value is start + (end - start) * proportion ^ (1 / skew). The LB
        // frequency at proportion 0.5 gives 20 + 400 * 0.5 ^ 2.5, about 90.7, so the lower
        // frequencies get the larger part of the travel.
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, expected.minimum);
        EXPECT_EQ (range.end, expected.maximum);
        EXPECT_EQ (range.interval, expected.interval);
        EXPECT_EQ (range.skew, expected.skew);
        EXPECT_EQ (range.symmetricSkew, expected.symmetric);

        EXPECT_EQ (p->get(), expected.defaultValue);
        // The cast goes to the base class because AudioParameterFloat makes its getDefaultValue
        // private. The default has been through a proportion and back, hence a comparison with
        // tolerance where get() above is compared exactly.
        EXPECT_FLOAT_EQ (
            p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()),
            expected.defaultValue);

        // The conversions are JUCE's own skew law for a plain range of the same values.
        const juce::NormalisableRange<float> plain (expected.minimum, expected.maximum, expected.interval,
                                                    expected.skew, expected.symmetric);
        // The comparisons in this loop are exact, so the layout's conversion functions must round
        // just as JUCE's do. A formula that is merely equivalent on paper could fail in the last
        // bit.
        for (float proportion : { 0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f })
        {
            EXPECT_EQ (range.convertFrom0to1 (proportion), plain.convertFrom0to1 (proportion)) << proportion;
            const auto value = plain.convertFrom0to1 (proportion);
            EXPECT_EQ (range.convertTo0to1 (value), plain.convertTo0to1 (value)) << proportion;
        }
    }
    EXPECT_EQ (floats, 23);
}

TEST (ParameterLayout, SwitchDefaults)
{
    LayoutTestProcessor processor;
    ASSERT_EQ (switchDefaults.size(), 19u);

    for (const auto& [id, on] : switchDefaults)
    {
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&processor.parameter (id));
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->get(), on) << id;
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue(), on ? 1.0f : 0.0f)
            << id;
    }
}

TEST (ParameterLayout, DefaultsAreReadFromTheEngineSettings)
{
    // Each of the four values differs from the usual default: 80 becomes 100, 0 becomes 25, bypass
    // turns on and the filter position turns off. A layout with defaults of its own would fail all
    // the checks.
    LayoutTestProcessor processor (
        [] (EngineSettings& s)
        {
            s.bandFrequency[0] = 100.0f;
            s.mix = 25.0f;
            s.bypass = std::numeric_limits<float>::quiet_NaN(); // not a number: on
            s.hpPostHammer = 0.0f;
        });

    EXPECT_EQ (processor.parameter (ids::lbFreq)
                   .convertFrom0to1 (processor.parameter (ids::lbFreq).getDefaultValue()),
               100.0f);
    EXPECT_FLOAT_EQ (
        processor.parameter (ids::mix).convertFrom0to1 (processor.parameter (ids::mix).getDefaultValue()),
        25.0f);
    EXPECT_EQ (processor.parameter (ids::bypass).getDefaultValue(), 1.0f);
    EXPECT_EQ (processor.parameter (ids::hpfPosition).getDefaultValue(), 0.0f);
}

TEST (ParameterLayout, ZeroCrossingRangesLandOnExactZero)
{
    LayoutTestProcessor processor;

    for (const auto* id : { &ids::lbGain, &ids::lmbGain, &ids::hmbGain, &ids::hbGain })
    {
        const auto value = processor.valueAfterHostSets (*id, 0.5f);
        EXPECT_EQ (value, 0.0f) << *id;
        // Negative zero compares equal to zero, so the line above would let it through. The sign
        // bit has to be tested separately, or a text such as "-0.0" could appear.
        EXPECT_FALSE (std::signbit (value)) << *id;
        EXPECT_EQ (processor.parameter (*id).getCurrentValueAsText(), "0.0") << *id; // stepped by default
    }

    // Other ranges that cross zero: a proportion just off the middle still snaps onto exactly 0.
    for (const auto* id : { &ids::voicing, &ids::mainOut, &ids::trimOut })
    {
        auto& p = processor.parameter (*id);
        EXPECT_EQ (processor.valueAfterHostSets (*id, 0.5f), 0.0f) << *id;
        // On Voicing this offset is 200 * 0.00001 = 0.002, well under half of its 0.1 step. On the
        // output gains it is 24 * 0.00001 = 0.00024 against a step of 0.01. Both must come back as
        // exactly 0.
        EXPECT_EQ (processor.valueAfterHostSets (*id, 0.5f + 1.0e-5f), 0.0f) << *id;
        EXPECT_EQ (p.convertFrom0to1 (p.convertTo0to1 (0.0f)), 0.0f) << *id;
    }

    // Zero is not in the middle of the -0.5 to 1 range, so there is no round proportion for it and
    // the test goes through convertTo0to1. The second value, 0.00004, is just under half of the
    // 0.0001 step.
    for (const auto* id : { &ids::lsGain, &ids::hsGain })
    {
        auto& p = processor.parameter (*id);
        EXPECT_EQ (p.convertFrom0to1 (p.convertTo0to1 (0.0f)), 0.0f) << *id;
        EXPECT_EQ (p.convertFrom0to1 (p.convertTo0to1 (0.00004f)), 0.0f) << *id;
        EXPECT_EQ (p.getCurrentValueAsText(), "0.00") << *id;
    }
}

TEST (ParameterLayout, SteppedPositionsSnapToTheNearestStepInsideTheRange)
{
    LayoutTestProcessor processor;
    auto& hp = processor.parameter (ids::hpFreq);
    EXPECT_EQ (hp.getNormalisableRange().snapToLegalValue (12.7f), 12.0f);
    EXPECT_EQ (hp.getNormalisableRange().snapToLegalValue (-1.0f), 0.0f);
    EXPECT_EQ (hp.getNormalisableRange().snapToLegalValue (3.49f), 3.0f);
    EXPECT_EQ (hp.getNormalisableRange().snapToLegalValue (3.5f), 4.0f);

    // A host proportion between two positions picks the nearer one.
    EXPECT_EQ (processor.valueAfterHostSets (ids::lpFreq, 2.4f / 8.0f), 2.0f);
    // 0.8 of the range 0 to 2 is 1.6, and the nearest whole position is 2.
    EXPECT_EQ (processor.valueAfterHostSets (ids::lbType, 0.8f), 2.0f);
    EXPECT_EQ (processor.valueAfterHostSets (ids::lbFreq, 1.0f), 420.0f);
}

// Steps are counted from the start of the range, not from zero. With -12, 12 and 0.01 the value
// 0.004 lies 1200.4 steps up, which rounds to step 1200, and that step must be exactly 0 and not a
// small remainder of the multiplication.
TEST (ParameterLayout, SnapToIntervalWithZero)
{
    struct Case
    {
        float start, end, interval, value, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The row with interval 0.3 has steps at -0.5, -0.2, 0.1 and so on. Its value 0.05 is as far
    // from 0 as from 0.1, but 0 is not a step there, so 0.1 is expected.
    const Case cases[]{
        { 0.0f, 12.0f, 1.0f, 12.7f, 12.0f },      // nearest step, then clamped
        { 0.0f, 12.0f, 1.0f, -1.0f, 0.0f },       //
        { 0.0f, 12.0f, 1.0f, 6.5f, 7.0f },        // halves go up
        { -12.0f, 12.0f, 0.01f, 0.004f, 0.0f },   // zero step is exact
        { -12.0f, 12.0f, 0.01f, -0.004f, 0.0f },  //
        { -12.0f, 12.0f, 0.01f, 0.006f, 0.01f },  //
        { -0.5f, 1.0f, 0.0001f, 0.00004f, 0.0f }, //
        { -0.5f, 1.0f, 0.3f, 0.05f, 0.1f },       // zero is no step here: nothing is forced
        { 20.0f, 420.0f, 1.0f, 80.4f, 80.0f },    //
        { 20.0f, 420.0f, 0.0f, 80.4f, 80.4f },    // no interval: clamp only
        { 20.0f, 420.0f, 0.0f, 500.0f, 420.0f },  //
        { 5.0f, 5.0f, 1.0f, 7.0f, 5.0f },         // empty range gives its start
        { 0.0f, 8.0f, 1.0f, nan, 0.0f },          // not a number lands on the start
    };

    for (const auto& c : cases)
    {
        // The function takes the value before the interval, while the table lists the interval
        // first. All are floats, so swapping them would still compile.
        const auto result = snapToIntervalWithZero (c.start, c.end, c.value, c.interval);
        // Zero and the ends must be exact; inner grid steps carry the 32-bit rounding of the interval.
        if (c.expected == 0.0f || c.expected == c.start || c.expected == c.end)
            EXPECT_EQ (result, c.expected)
                << c.start << ".." << c.end << " step " << c.interval << " value " << c.value;
        else
            EXPECT_NEAR (result, c.expected, 1.0e-5f) << c.start << ".." << c.end << " step " << c.interval;
        EXPECT_FALSE (std::signbit (result) && result == 0.0f) << "negative zero for " << c.value;
    }
}

// Text that parses to NaN or infinity must give the parameter's default instead of an end of its
// range. Several defaults happen to be an end, such as 0 for Mix, and cannot tell the two apart.
// LP Freq is therefore moved to position 5, where clamping would give 0 or 8.
TEST (ParameterLayout, NonFiniteTypedTextGivesTheDefault)
{
    LayoutTestProcessor processor ([] (EngineSettings& s)
                                   { s.lpPosition = 5.0f; }); // a default that is not an end

    for (const auto& parameter : expectedFloats)
    {
        // The table still lists 8 for LP Freq, so the changed default is put in here.
        const auto expected = parameter.id == ids::lpFreq ? 5.0f : parameter.defaultValue;

        // "1e999" is ordinary number text but too large for a double, so it turns into infinity
        // while being parsed.
        for (const char* text : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" })
            EXPECT_FLOAT_EQ (processor.valueForTypedText (parameter.id, text), expected)
                << parameter.id << " '" << text << "'";
    }

    // Finite nonsense is not a default: it reads as 0, then clamps.
    EXPECT_EQ (processor.valueForTypedText (ids::lbFreq, "abc"), 20.0f);
    EXPECT_EQ (processor.valueForTypedText (ids::mix, "abc"), 0.0f);
}

// Each parameter reads typed text in its own unit. LP Freq takes a frequency and picks the nearest
// position, so "5k" gives 2, whereas HP Freq takes the position itself, so "40" is clamped to 12.
// A shelf gain is typed in percent: "12.5" becomes 0.125. The band frequencies take hertz and need
// a "k" for kilohertz; a bare "2.5" is 2.5 Hz and ends at the 800 Hz minimum.
TEST (ParameterLayout, TypedTextThroughTheHostFace)
{
    LayoutTestProcessor processor;
    struct Case
    {
        const juce::String& id;
        const char* text;
        float expected;
    };
    const Case cases[]{
        { ids::lpFreq, "5k", 2.0f },          // 5040.357 Hz
        { ids::lpFreq, "20000", 8.0f },       // the "OFF" position
        { ids::lpFreq, "OFF", 0.0f },         // reads as 0 Hz: the nearest is 800
        { ids::lpFreq, "3.5 kHz", 1.0f },     //
        { ids::hpFreq, "40", 12.0f },         // a position, clamped
        { ids::hpFreq, "3", 3.0f },           //
        { ids::hmbFreq, "2.5 kHz", 2500.0f }, //
        { ids::hmbFreq, "2.5", 800.0f },      // clamped to the minimum
        { ids::hbFreq, "12.34k", 12340.0f },  //
        { ids::lsFreq, " 150 Hz ", 150.0f },  //
        { ids::mix, "50% D", 50.0f },         //
        { ids::mix, "50", 50.0f },            //
        { ids::mix, "75%", 75.0f },           //
        { ids::lsGain, "100", 1.0f },         //
        { ids::lsGain, "-60", -0.5f },        // clamped
        { ids::hsGain, "12.5", 0.125f },      //
        { ids::lbGain, "-3.27", -3.27f },     //
        { ids::lbGain, "30", 12.0f },         //
        { ids::mainOut, "-3.5dB", -3.5f },    //
        { ids::voicing, "12.5", 12.5f },      //
        { ids::tremorGain, "0.35", 0.35f },   //
        { ids::hbType, "1", 1.0f },           //
        { ids::bypass, "yes", 1.0f },         //
        { ids::bypass, "TRUE", 1.0f },        //
        { ids::bypass, "1", 1.0f },           //
        { ids::bypass, "On", 1.0f },          //
        { ids::bypass, "no", 0.0f },          //
        { ids::bypass, "0", 0.0f },           //
        { ids::bypass, "Off", 0.0f },         //
        { ids::lsActive, "LS ON", 1.0f },     //
        { ids::lsActive, "ls off", 0.0f },    //
        { ids::hsActive, "hs off", 0.0f },    //
        { ids::hpfPosition, "pre hammer", 0.0f },
        { ids::hpfPosition, "Post Hammer", 1.0f },
        { ids::infoDump, "on", 1.0f }, // its texts are blank: only words and numbers count
        { ids::infoDump, " ", 0.0f },  //
    };

    // Parsing goes through a proportion and back, so the plain value may differ in its last
    // digits; hence the tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR (processor.valueForTypedText (c.id, c.text), c.expected, 1.0e-5f)
            << c.id << " '" << c.text << "'";
}

TEST (ParameterLayout, ValueTextsThroughTheHostFace)
{
    LayoutTestProcessor processor;
    struct Case
    {
        const juce::String& id;
        float value;
        const char* expected;
    };
    // Frequencies change to "K" at 1000, so 999 stays "999" and 1000 becomes "1.0K". "OFF" sits at
    // opposite ends for the two filters: position 0 of the high-pass, position 8 of the low-pass.
    // Mix drops the decimal for whole values, giving "50% D" but "50.5% D".
    const Case cases[]{
        { ids::lbFreq, 80.0f, "80" },
        { ids::hmbFreq, 2500.0f, "2.5K" },
        { ids::hbFreq, 18500.0f, "18.5K" },
        { ids::lmbFreq, 999.0f, "999" },
        { ids::lmbFreq, 1000.0f, "1.0K" },
        { ids::hpFreq, 0.0f, "OFF" },
        { ids::hpFreq, 12.0f, "400" },
        { ids::lpFreq, 0.0f, "800" },
        { ids::lpFreq, 8.0f, "OFF" },
        { ids::lbType, 0.0f, "Punchx1" },
        { ids::hmbType, 1.0f, "Punchx2" },
        { ids::hbType, 2.0f, "Peak" },
        { ids::mix, 50.0f, "50% D" },
        { ids::mix, 50.5f, "50.5% D" },
        { ids::mix, 0.0f, "0% D" },
        { ids::lsGain, -0.5f, "-50.00" },
        { ids::hsGain, 1.0f, "100.00" },
        { ids::mainOut, -3.5f, "-3.5dB" },
        { ids::trimOut, 0.0f, "0.0dB" },
        { ids::voicing, 12.5f, "12.5" },
        { ids::tremorGain, 0.35f, "0.35" },
        { ids::bypass, 1.0f, "ON" },
        { ids::bypass, 0.0f, "OFF" },
        { ids::lsActive, 1.0f, "LS ON" },
        { ids::hsActive, 0.0f, "HS OFF" },
        { ids::hpfPosition, 1.0f, "Post Hammer" },
        { ids::hpfPosition, 0.0f, "Pre Hammer" },
        { ids::infoDump, 1.0f, " " },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.textForValue (c.id, c.value), juce::String (c.expected))
            << c.id << " " << c.value;
}

TEST (ParameterLayout, BandGainTextFollowsItsOwnStepSwitch)
{
    LayoutTestProcessor processor;
    auto& lbGain = processor.parameter (ids::lbGain);
    lbGain.setValueNotifyingHost (lbGain.convertTo0to1 (-3.27f));
    // Kept so the test can show that the step switch changes the text and leaves the stored value
    // as it was.
    const auto proportion = lbGain.getValue();

    EXPECT_EQ (lbGain.getCurrentValueAsText(), "-3.3"); // stepped by default

    // The switch is written straight into settings, not through its parameter. The text follows at
    // once, so the formatter reads the setting on each call and does not keep a copy from when the
    // layout was built.
    processor.settings.bandStep[0] = 0.0f;
    EXPECT_EQ (lbGain.getCurrentValueAsText(), "-3.27");
    EXPECT_EQ (lbGain.getValue(), proportion);                         // the gain itself is untouched
    EXPECT_EQ (processor.textForValue (ids::lmbGain, -3.27f), "-3.3"); // other bands keep their own switch

    // Index 1 belongs to LMB. With both switches off the two gains show two decimals, and turning
    // band 0 back on must affect LB alone.
    processor.settings.bandStep[1] = 0.0f;
    EXPECT_EQ (processor.textForValue (ids::lmbGain, -3.27f), "-3.27");
    processor.settings.bandStep[0] = 1.0f;
    EXPECT_EQ (lbGain.getCurrentValueAsText(), "-3.3");
}

// The tree's type name becomes the root tag of the saved state, so it has to stay the same for
// stored sessions to be recognised.
TEST (ParameterLayout, ParameterTreeStateUsesTheStateType)
{
    LayoutTestProcessor processor;
    EXPECT_EQ (processor.tree.state.getType().toString(), "Z517");
    EXPECT_EQ (processor.tree.getParameter (ids::hsGain)->getName (100),
               "HS Gain"); // "lsgain" is the high shelf
    EXPECT_EQ (processor.tree.getParameter (ids::lsGain)->getName (100), "LS Gain");
}

TEST (ParameterLayout, RangeTableHoldsEveryFloatAndTheLimitsSetTheVariableEnds)
{
    // The table must give a range for each ranged parameter and none for a switch. An identifier
    // outside the parameter table gets an empty optional as well.
    for (const auto& info : parameterTable)
        EXPECT_EQ (floatParameterRange (info.id).has_value(), info.kind == ParameterInfo::Kind::ranged)
            << info.id;
    EXPECT_FALSE (floatParameterRange ("kv_z517_eq1stpfreq_sldr").has_value());

    // The processor's limit fields decide the band-gain and Voicing ends, in the table and in the tree.
    const ParameterLimits limits{ -6.0f, 9.0f, -50.0f, 40.0f };
    // The four limits differ in size, so a mix-up between minimum and maximum, or between band
    // gain and Voicing, would show.
    LayoutTestProcessor processor ({}, limits);
    struct Case
    {
        const juce::String& id;
        float minimum, maximum;
    };
    // Main Out and LS Gain are the control cases: their ends must stay put. Main Out has the same
    // -12 to 12 as the usual band gain, so it would reveal a limit applied too widely.
    for (const auto& c : { Case{ ids::lbGain, -6.0f, 9.0f }, Case{ ids::hbGain, -6.0f, 9.0f },
                           Case{ ids::voicing, -50.0f, 40.0f }, Case{ ids::mainOut, -12.0f, 12.0f },
                           Case{ ids::lsGain, -0.5f, 1.0f } })
    {
        const auto range = floatParameterRange (c.id, limits);
        ASSERT_TRUE (range.has_value()) << c.id;
        EXPECT_EQ (range->minimum, c.minimum) << c.id;
        EXPECT_EQ (range->maximum, c.maximum) << c.id;
        EXPECT_EQ (processor.parameter (c.id).getNormalisableRange().start, c.minimum) << c.id;
        EXPECT_EQ (processor.parameter (c.id).getNormalisableRange().end, c.maximum) << c.id;
    }
}

// The smoother has a set of ranges of its own, and they must agree with the host's bit for bit. If
// they drifted apart, the same proportion would mean one value to the host and another to the
// smoother.
TEST (ParameterLayout, SmoothingSlotsSlewInTheProcessorsOwnParameterRanges)
{
    PluginProcessor processor;
    const auto& ranges = ParameterSmoother::defaultRanges();

    for (int j = 0; j < ParameterSmoother::numSlots; ++j)
    {
        const auto& id = ParameterSmoother::slotIdentifier (j);
        auto* parameter = processor.parameterTree.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto& host = parameter->getNormalisableRange();
        const auto& mine = ranges[(size_t)j];
        EXPECT_EQ (mine.start, host.start) << id;
        EXPECT_EQ (mine.end, host.end) << id;
        // The 65 proportions run from 0 to 1 with both ends included. Sixty-fourths are exact in
        // binary, so the inputs add no rounding of their own.
        for (int k = 0; k <= 64; ++k)
        {
            const auto p = (float)k / 64.0f;
            ASSERT_EQ (mine.convertFrom0to1 (p), host.convertFrom0to1 (p)) << id << " at " << p;
            // A straight-line value without skew or snapping, so it often falls between two steps:
            // on a range of 20 to 420, k = 1 gives 26.25. That makes the snapping check below do
            // real work.
            const auto v = host.start + (host.end - host.start) * p;
            ASSERT_EQ (mine.convertTo0to1 (v), host.convertTo0to1 (v)) << id << " at " << v;
            ASSERT_EQ (mine.snapToLegalValue (v), host.snapToLegalValue (v)) << id << " at " << v;
        }
    }
}
