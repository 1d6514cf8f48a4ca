/*
 * Turns a snapshot of parameter values and a control type into the lines of hover help.
 * hintTextFor wraps the snapshot in a Reader, finds the band if there is one, and picks the texts
 * itself or through a hint function that compares values with fixed limits. Nothing is stored
 * between calls, so the same snapshot and control type give the same text. Values missing from the
 * snapshot don't fail: they fall back to defaults chosen per reading.
 */
#include "editor/HelpTexts.h"

#include "processor/Identifiers.h"

#include <array>
#include <cmath>

// A linear search that returns the first match. Reader uses the index for values too, so the two
// arrays have to keep the same length and order.
int ParameterSnapshot::indexOf (const juce::String& id) const noexcept
{
    for (int i = 0; i < ids.size(); ++i)
        if (ids.getReference (i) == id)
            return i;
    return -1;
}

namespace
{
// Gains this close to 0 count as 0, so a knob resting at 0.00005 through rounding still gets the
// zero text.
constexpr float nearZeroLimit = 0.0001f;

// A view of the snapshot with fallbacks for missing identifiers. It holds a reference, so it may
// not outlive the snapshot; hintTextFor keeps it for one call.
struct Reader
{
    const ParameterSnapshot& snapshot;

    bool has (const juce::String& id) const noexcept { return snapshot.indexOf (id) >= 0; }

    // A missing value reads as 0 and can't be told from a real 0; callers that need the difference
    // ask has.
    float v (const juce::String& id) const noexcept
    {
        const auto index = snapshot.indexOf (id);
        return index >= 0 ? snapshot.values.getUnchecked (index) : 0.0f;
    }

    // whenAbsent decides for a missing switch. A stored value has to be above 0.5, so exactly 0.5
    // is off.
    bool on (const juce::String& id, bool whenAbsent = false) const noexcept
    {
        const auto index = snapshot.indexOf (id);
        return index >= 0 ? snapshot.values.getUnchecked (index) > 0.5f : whenAbsent;
    }

    // Halves away from zero.
    int position (const juce::String& id) const noexcept { return (int)std::round (v (id)); }

    // A band whose switch is missing counts as on, so its help describes the EQ and not the drive.
    bool bandOn (int band) const noexcept { return on (ids::bands[(size_t)band].active, true); }

    int shape (int band) const noexcept
    {
        const auto& id = ids::bands[(size_t)band].type;
        // Without this test a missing type would read as 0 and give the Contour texts instead of
        // the bell at index 2.
        if (!has (id))
            return 2;
        // The limits lie halfway between whole numbers: 0 gives Contour, 1 gives X2, 2 and above
        // give the bell.
        const auto x = v (id);
        return x < 0.5f ? 0 : (x < 1.5f ? 1 : 2);
    }
};

bool nearZero (float x) noexcept
{
    return std::abs (x) <= nearZeroLimit;
}

HintLines lines (const char* line1, const char* line2 = "")
{
    return { {}, line1, line2 };
}

// Second line of the low shelf hints, taken from the HPF knob's position, not from a frequency: 1
// to 3, 4 to 7, and 8 upward have their own text. Position 0 gives an empty string, so the hint
// stays at one line.
juce::String hpfStateText (const Reader& r)
{
    const auto p = r.position (ids::hpFreq);
    if (p == 0)
        return {};
    if (p <= 3)
        return "HPF is trimming the sub floor";
    if (p <= 7)
        return "HPF is tightening the low end & shifting weight upward";
    return "HPF is strongly limiting bass foundation";
}

// Runs the other way from the HPF: position 8 has no text and lower ones describe stronger
// filtering. The default covers 0 to 3, and also a missing lpFreq, which reads as 0.
juce::String lpfStateText (const Reader& r)
{
    switch (r.position (ids::lpFreq))
    {
        case 4:
        case 5:
            return "LPF is clearly softening & curating the top end";
        case 6:
        case 7:
            return "LPF is gently smoothing the final top edge";
        case 8:
            return {};
        default:
            return "LPF is heavily restraining brightness & extension";
    }
}

// [band][shape] = { cut, boost }
constexpr std::array<std::array<std::array<const char*, 2>, 3>, 4> bandShapeTexts{ {
    { { { "Cuts with Contour shaping. Dip protects surrounding area.",
          "Boosts with paired dip sculpted automatically." },
        { "Cuts with X2 shaping. Broader sculpting around the cut.",
          "Boosts with deeper paired shaping. Bold lift." },
        { "Cuts with a focused bell response.", "Boosts with a focused bell response." } } },
    { { { "Pulls back body. Contour dip protects surrounding area.",
          "Adds body with paired dip sculpted automatically." },
        { "Cuts body with X2. Broader paired sculpting.",
          "Adds body with deeper shaping. Bold & assertive lift." },
        { "Cuts body with a focused bell response.", "Boosts body with a focused bell response." } } },
    { { { "Pulls back presence. Contour dip protects surrounding area.",
          "Adds presence with paired dip sculpted automatically." },
        { "Cuts presence with X2. Broader paired sculpting.",
          "Adds presence with deeper shaping. Assertive, bold lift." },
        { "Cuts upper-mid bite with a focused bell response.",
          "Boosts presence with a focused bell response." } } },
    { { { "Softens brightness. Contour dip protects surrounding area.",
          "Adds brightness with paired dip sculpted automatically." },
        { "Cuts top-end with X2. Broader paired sculpting.",
          "Adds brightness with deeper shaping. Bold & assertive lift." },
        { "Cuts top-end emphasis with a focused bell response.",
          "Boosts with a focused bell. Avoid 7-8kHz for sibilance." } } },
} };

// [band] = { boost, cut } of a band that is on at zero gain.
constexpr std::array<std::array<const char*, 2>, 4> zeroGainTexts{ {
    { "Boost: lifts weight", "Cut: removes buildup" },
    { "Boost: adds body", "Cut: reduces buildup" },
    { "Boost: adds presence", "Cut: reduces bite" },
    { "Boost: lifts brightness", "Cut: reduces harshness" },
} };

// Indexed by Reader::shape like the middle level of bandShapeTexts, so the order Contour, X2, bell
// has to match in both.
constexpr std::array<const char*, 3> gainShapeLine2{
    "Complementary dip sculpted automatically -- adds without congesting",
    "X2 deepens the complementary shaping -- bolder & more dramatic",
    "Q narrows as gain rises -- broad at low levels, precise when pushed",
};

// Zero gain is tested first, then band on, then band off. A band that is off still gets a hint at
// any gain, since its texts describe the gain knob as a drive.
HintLines bandGainHint (const Reader& r, int band)
{
    const auto x = r.v (ids::bands[(size_t)band].gain);
    const auto on = r.bandOn (band);
    if (nearZero (x))
    {
        if (!on)
            return lines ("Band off: the gain becomes a drive knob",
                          "Adds punch & grit to the whole signal. 0 is clean");
        // This table lists boost before cut, while bandShapeTexts lists cut before boost.
        return lines (zeroGainTexts[(size_t)band][0], zeroGainTexts[(size_t)band][1]);
    }
    if (on)
    {
        const auto shape = (size_t)r.shape (band);
        // Cut is 0 and boost is 1. Band 1 with the bell at +3 picks "Boosts body with a focused
        // bell response." and the line about Q narrowing.
        return lines (bandShapeTexts[(size_t)band][shape][x > 0.0f ? 1 : 0], gainShapeLine2[shape]);
    }
    return lines (x > 0.0f ? "Band off: adds punch & grit to the whole signal."
                           : "Band off: lighter grit than a boost. 0 is clean.",
                  "Frequency & shape don't change the drive");
}

// The zone depends on the frequency alone, with limits that differ per band; the band switch and
// the sibilance range affect just the second line.
HintLines bandFrequencyHint (const Reader& r, int band)
{
    const auto f = r.v (ids::bands[(size_t)band].freq);
    const char* zone = "";
    bool sibilance = false;
    switch (band)
    {
        case 0:
            // The chain takes the first limit not exceeded, so limits are inclusive and must rise:
            // 60 Hz is still sub-bass, 61 Hz is in the bass fundamental zone.
            zone = f <= 60.0f    ? "Sub-bass floor. Physical weight below the fundamental"
                   : f <= 150.0f ? "Bass fundamental zone. Core note weight & power"
                   : f <= 280.0f ? "Upper bass zone. Warmth & body"
                                 : "Low-mid overlap zone. Can affect boxiness here";
            break;
        case 1:
            zone = f <= 200.0f   ? "Low body zone. Weight & warmth"
                   : f <= 450.0f ? "Core body & warmth zone. Density & fullness"
                   : f <= 700.0f ? "Low presence zone. Forwardness & projection"
                                 : "Upper body into midrange. Punch & forwardness";
            break;
        case 2:
            zone = f <= 2000.0f   ? "Lower presence zone. Forwardness & definition"
                   : f <= 4000.0f ? "Core presence zone. Attack & cut-through"
                   : f <= 7000.0f ? "Upper presence zone. Crack, bite, & definition"
                                  : "Presence-to-air zone. Sheen & top-end detail";
            break;
        default:
            // These bounds repeat those of the sibilance zone below and have to change with them.
            // At 7000 Hz both apply; at 6200 Hz neither does.
            sibilance = f > 6200.0f && f <= 8000.0f;
            zone = f <= 6000.0f    ? "Lower HIGH zone. Definition & edge"
                   : f <= 6200.0f  ? "Presence sweet spot. Clarity without sibilance"
                   : f <= 8000.0f  ? "Sibilance zone. Use with care on vocals & hats"
                   : f <= 13000.0f ? "Sheen & air zone. Openness & shimmer"
                                   : "Extreme air zone. Shimmer at the very top";
            break;
    }
    // Being off takes precedence: the sibilance advice is dropped, while the zone stays.
    if (!r.bandOn (band))
        return lines (zone, "Band off: frequency doesn't change the drive");
    return lines (zone, sibilance ? "7kHz only when the source tolerates it. 9kHz is cleaner" : "");
}

HintLines lowShelfGainHint (const Reader& r)
{
    const auto g = r.v (ids::lsGain);
    // First match wins, so the limits must fall from top to bottom. A gain exactly on a limit
    // takes the milder text on either side, hence > above zero and >= below: 0.2 gives "Builds
    // fuller low-end weight" and -0.2 gives "Practical low-end cleanup".
    const char* line1 = nearZero (g)  ? "+ve: adds foundation. -ve: lightens lows"
                        : g > 0.5f    ? "Heavy low-end lift"
                        : g > 0.35f   ? "Bold low-end voicing"
                        : g > 0.2f    ? "Pushes the tone toward a heavier, broader footing"
                        : g > 0.1f    ? "Builds fuller low-end weight"
                        : g > 0.0f    ? "Adds a touch of foundation"
                        : g >= -0.1f  ? "Subtle low-end restraint"
                        : g >= -0.2f  ? "Practical low-end cleanup"
                        : g >= -0.35f ? "Strong low-end cut"
                                      : "Deep low-end cut";
    // The second line describes the HPF, so this hint can change when that knob moves though the
    // shelf doesn't.
    return { {}, line1, hpfStateText (r) };
}

HintLines lowShelfFrequencyHint (const Reader& r)
{
    const auto g = r.v (ids::lsGain);
    const auto f = r.v (ids::lsFreq);
    // The three branches each assign it, so the null never reaches the result. The gain's sign
    // picks the wording and the frequency the reach: 0.3 at 100 Hz gives "The lift reaches upward
    // into bass body".
    const char* line1 = nullptr;
    if (nearZero (g))
        line1 = "This sets where the shelf will begin acting";
    else if (g > 0.0f)
        line1 = f <= 80.0f    ? "The lift begins low, focusing on deep foundation"
                : f <= 140.0f ? "The lift reaches upward into bass body"
                              : "The lift begins high enough to affect broader low-end weight";
    else
        line1 = f <= 80.0f    ? "The restraint begins low, trimming deep foundation first"
                : f <= 140.0f ? "The restraint reaches into bass body & bloom"
                              : "The restraint begins high enough to pull back broader low-end weight";
    return { {}, line1, hpfStateText (r) };
}

HintLines highShelfGainHint (const Reader& r)
{
    const auto g = r.v (ids::hsGain);
    // Same limits and same handling of the borders as in lowShelfGainHint; changing one alone
    // would make the two shelves grade equal gains differently.
    const char* line1 = nearZero (g)  ? "+ve: opens air. -ve: softens brightness"
                        : g > 0.5f    ? "Heavy top-end lift"
                        : g > 0.35f   ? "Bold top-end voicing"
                        : g > 0.2f    ? "Pushes the tone into a brighter, more open voicing"
                        : g > 0.1f    ? "Adds clear air & brightness"
                        : g > 0.0f    ? "Adds a touch of openness"
                        : g >= -0.1f  ? "Softens the top slightly"
                        : g >= -0.2f  ? "Practical top-end cleanup"
                        : g >= -0.35f ? "Strong top-end restraint"
                                      : "Deep top-end cut";
    return { {}, line1, lpfStateText (r) };
}

HintLines highShelfFrequencyHint (const Reader& r)
{
    const auto g = r.v (ids::hsGain);
    const auto f = r.v (ids::hsFreq);
    // Built like lowShelfFrequencyHint, with limits of 5000 and 10000 Hz, both inclusive: a boost
    // at 10000 Hz still gets the sheen text.
    const char* line1 = nullptr;
    if (nearZero (g))
        line1 = "This sets where the shelf will begin acting";
    else if (g > 0.0f)
        line1 = f <= 5000.0f    ? "The lift begins low enough to affect presence as well as air"
                : f <= 10000.0f ? "The lift is focused more on sheen & openness"
                                : "The lift is concentrated at the extreme top";
    else
        line1 = f <= 5000.0f    ? "The restraint begins low enough to soften presence as well as air"
                : f <= 10000.0f ? "The restraint is focused more on sheen & top-end openness"
                                : "The restraint is concentrated at the extreme top";
    return { {}, line1, lpfStateText (r) };
}

HintLines highPassHint (const Reader& r)
{
    // A missing switch counts as off here, unlike the band switches, and gives the general
    // introduction.
    if (!r.on (ids::hpActive))
        return lines ("Rolls off low end with a resonant peak at cutoff",
                      "Resonant peak travels with the cutoff as you sweep");
    const auto p = r.position (ids::hpFreq);
    // Position 0 is reported as bypassed even with the filter on. It has to be tested before p <=
    // 3, which it would also satisfy.
    if (p == 0)
        return lines ("HPF is effectively bypassed");
    const char* line1 = p <= 3   ? "Trims the sub floor. Resonant peak adds boundary punch"
                        : p <= 7 ? "Tightens the low end. Resonant peak at the cutoff"
                                 : "Strongly limits bass. Resonant peak defines the boundary";
    const char* line2 = "";
    // With Hammer on, the HPF's place in the chain decides the line; a missing hpfPosition counts
    // as on. With Hammer off, positions above 3 leave the line empty.
    if (r.on (ids::hammer))
        line2 = r.on (ids::hpfPosition, true) ? "Op-amp & Hammer get the full lows, then HPF cleans"
                                              : "Lows tightened before the op-amp & Hammer";
    else if (p <= 3)
        line2 = "TREMOR pairs well here -- adds weight above the floor";
    return lines (line1, line2);
}

HintLines lowPassHint (const Reader& r)
{
    if (!r.on (ids::lpActive))
        return lines ("Rolls off high frequencies above the cutoff point",
                      "Musically active even at 20kHz -- not fully transparent");
    // The tests go down from 8 and up to 7, 6, 4 or 5, then 0 and below. What is left for the
    // final return is 1 to 3, so the p <= 0 test has to stay before it.
    const auto p = r.position (ids::lpFreq);
    if (p >= 8)
        return lines ("LPF is effectively bypassed");
    if (p == 7)
        return lines ("Smooths the final top edge. Not transparent at 20kHz",
                      "A small Hi Shelf boost restores air with the smoother top");
    if (p == 6)
        return lines ("Light rolloff. Gentle polish at the very top",
                      "Subtle enough to be invisible in many contexts");
    if (p == 4 || p == 5)
        return lines ("Clearly softens & curates the top end",
                      "Effective on harsh digital sources or brittle transients");
    if (p <= 0)
        return lines ("Heavy filtering. Lo-fi or creative coloration territory",
                      "At 800Hz the LPF becomes a strong character tool");
    return lines ("Heavily restrains brightness & extension",
                  "Warm & vintage character. Presence & air reduced");
}

HintLines mainOutHint (const Reader& r)
{
    const auto x = r.v (ids::mainOut);
    const auto h = r.on (ids::hammer);
    // Exactly 0 belongs to the low-level texts and exactly 6 to the middle ones. Hammer changes
    // only the first line.
    if (x <= 0.0f)
        return lines (h ? "Less drive into the op-amp & Hammer" : "Level into the op-amp, before MIX",
                      "Push it to drive the op-amp. The LED shows it biting");
    if (x <= 6.0f)
        return lines (h ? "Pushes more level into the op-amp & Hammer" : "Pushes more level into the op-amp",
                      "Hold SHIFT to move TRIM the opposite way");
    return lines (h ? "Drives the op-amp & Hammer hard" : "Drives the op-amp hard",
                  "Watch the LED. Hold SHIFT to level-match with TRIM");
}

HintLines voicingHint (const Reader& r)
{
    const auto x = r.v (ids::voicing);
    const auto h = r.on (ids::hammer);
    // Tested before the sign, so tiny values on either side get the neutral text.
    if (nearZero (x))
        return lines ("Clockwise: op-amp punch. Counter-clockwise: cleaner lows",
                      h ? "Clockwise also drives Hammer, up to +30" : "Counter-clockwise needs Hammer on");
    // Hammer off is checked before the limit of 30, which concerns Hammer alone: 40 gives "Level
    // stays put" without Hammer and "Hammer's drive is maxed" with it.
    if (x > 0.0f)
        return lines ("Drives the op-amp: punch & grit. The LED shows it",
                      !h           ? "Level stays put - only the peaks get driven"
                      : x <= 30.0f ? "Also pushing Hammer's saturation"
                                   : "Hammer's drive is maxed; the op-amp keeps climbing");
    if (h)
        return lines ("Cleans Hammer's low-end grit", "Tightens the deep lows. The body stays");
    return lines ("No effect with Hammer off", "Turn Hammer on to clean its low end");
}

HintLines mixHint (const Reader& r)
{
    const auto x = r.v (ids::mix);
    // The scale counts the dry share: low is wet, high is dry. A missing mix takes the fully wet
    // text.
    if (!r.has (ids::mix) || x <= 5.0f)
        return lines ("Fully wet signal. No dry signal blended", "Turn right to blend in the dry signal");
    if (x <= 45.0f)
        return lines ("Light parallel blend. Processing character preserved",
                      "Visualizer is for wet signal only");
    // Reached only above 45, so this text covers the values around 50 up to and including 55.
    if (x <= 55.0f)
        return lines ("Equal wet & dry blend. Parallel processing at 50/50",
                      "Visualizer is for wet signal only");
    if (x <= 95.0f)
        return lines ("Dry signal dominant. Processing adds character to taste",
                      "Visualizer is for wet signal only");
    return lines ("Dry signal only. Plugin has no audible effect", "Turn left to bring in the processing");
}

HintLines bandShapeHint (const Reader& r, int band)
{
    static constexpr std::array<std::array<const char*, 2>, 3> texts{ {
        { "Contour: boost & paired dip happen simultaneously",
          "Inspired by classic passive EQs -- adds focus without congesting the mix" },
        { "Contour X2: deeper, bolder paired shaping",
          "More dramatic than Contour. Use for assertive sculpting" },
        { "Bell: proportional Q -- narrows as gain increases",
          "Broad & musical at gentle levels, precise when pushed" },
    } };
    const auto& shapeTexts = texts[(size_t)r.shape (band)];
    return lines (shapeTexts[0],
                  r.bandOn (band) ? shapeTexts[1] : "Band off: shape doesn't change the drive");
}

// The text pair for on comes before the pair for off; swapped pairs would still compile.
HintLines switchHint (bool on, const char* on1, const char* on2, const char* off1, const char* off2)
{
    return on ? lines (on1, on2) : lines (off1, off2);
}
} // namespace

// Maps a band's gain, frequency, type and step controls to its index, so 26, the type of the
// second band, gives 1. The 4 for other controls means no band and is past the end of the four-row
// tables here, so it must not be used as their index.
int bandIndexForHint (int controlType) noexcept
{
    switch (controlType)
    {
        case 0:
        case 1:
        case 25:
        case 29:
            return 0;
        case 2:
        case 3:
        case 26:
        case 30:
            return 1;
        case 4:
        case 5:
        case 27:
        case 31:
            return 2;
        case 6:
        case 7:
        case 28:
        case 32:
            return 3;
        default:
            return 4;
    }
}

// The case numbers are those that helpIndexForParameter returns; renumbering means changing that
// table, this switch and bandIndexForHint together.
HintLines hintTextFor (const ParameterSnapshot& snapshot, int controlType)
{
    const Reader r{ snapshot };
    const auto band = bandIndexForHint (controlType);

    switch (controlType)
    {
        case 0:
        case 2:
        case 4:
        case 6:
            return bandGainHint (r, band);
        case 1:
        case 3:
        case 5:
        case 7:
            return bandFrequencyHint (r, band);
        case 8:
            return lowShelfGainHint (r);
        case 9:
            return lowShelfFrequencyHint (r);
        case 10:
            return highShelfGainHint (r);
        case 11:
            return highShelfFrequencyHint (r);
        case 12:
            return highPassHint (r);
        case 13:
            return lowPassHint (r);
        case 14:
            return switchHint (r.on (ids::hammer), "Output transformer in. Adds weight, body & grit",
                               "The body breathes with the bass. Drive with OUT or VOICE",
                               "Adds the output transformer: weight, body & grit",
                               "Like buying the unit with its transformer fitted");
        case 15:
            // The default of on matches highPassHint, so both hints agree on a snapshot without
            // hpfPosition.
            return switchHint (r.on (ids::hpfPosition, true),
                               "Op-amp & Hammer get the full lows, then HPF cleans",
                               "Richer, weightier, more baked-in character. Default",
                               "HPF tightens the lows before the op-amp & Hammer",
                               "Cleaner drive, more control, more headroom");
        case 16:
            return mainOutHint (r);
        case 17:
            return lines ("Final output level, after MIX. Tone unchanged",
                          r.v (ids::mainOut) > 0.0f ? "Drive with OUT, level-match here"
                                                    : "Hold SHIFT on OUT to move both together");
        case 18:
            return voicingHint (r);
        case 19:
            return nearZero (r.v (ids::tremorGain))
                       ? lines ("Adds the input transformer's breathing sub lift",
                                "Pairs with a LOW band cut to keep it tidy")
                       : lines ("Input transformer: breathing sub-bass lift under the EQ",
                                "The weight moves with the low end of the music");
        case 20:
            return switchHint (r.on (ids::oversampling), "Oversamples the drive stages for cleaner highs",
                               "4x below 88.2kHz, 2x up to 96kHz, off above",
                               "Drive stages run at the session sample rate",
                               "Turn on for cleaner highs when driving hard");
        case 21:
            return mixHint (r);
        case 22:
            return switchHint (r.on (ids::polarity), "Polarity inverted -- 180 degree phase flip active.",
                               "Use to correct polarity in multi-mic setups",
                               "Polarity normal. Signal phase is unchanged.",
                               "Click to invert -- useful for multi-mic alignment");
        case 23:
            return switchHint (r.on (ids::dualMono), "Left & right drift independently, like two units",
                               "A subtle analog difference between the sides",
                               "Both sides drift together, like one stereo unit",
                               "Turn on for two-unit behavior on buses & pairs");
        case 24:
            // On means peak and off means RMS; the second line names the mode that a click leads
            // to.
            return switchHint (
                r.on (ids::meterMode), "Instantaneous level detection", "Click to switch to RMS metering",
                "Averaged level, reflects perceived loudness", "Click to switch to Peak metering");
        case 25:
        case 26:
        case 27:
        case 28:
            return bandShapeHint (r, band);
        case 29:
        case 30:
        case 31:
        case 32:
            // A missing step switch counts as stepped, the same default as for a band's active
            // switch.
            return switchHint (r.on (ids::bands[(size_t)band].step, true),
                               "Stepped mode -- designer-curated frequency sweet spots",
                               "Each step placed by ear where instruments actually live",
                               "Continuous mode -- full frequency range freedom",
                               "Use to chase a resonance the stepped positions miss");
        case 33:
            // The first line names what a click will do, so the on state shows the closing text.
            return switchHint (r.on (ids::analyserPanel), "Closes the spectrum visualizer",
                               "Zoom level is a global preference, not saved per preset",
                               "Opens the spectrum visualizer",
                               "Shows EQ curve plus real-time input & output spectrum");
        case 34:
            return lines (r.on (ids::bypass) ? "Bypassed -- the plugin passes the input through"
                                             : "Active -- click to bypass the whole plugin",
                          "The host's own bypass follows this button. Presets carry it");
        default:
            // Unknown types, including the -1 of helpIndexForParameter, give empty lines, from
            // which joinTooltip makes an empty string.
            return {};
    }
}
