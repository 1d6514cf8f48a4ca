/*
 * Checks the help texts of the plugin's controls, from looking a text up to joining its lines for
 * display. In the table-driven tests, pairs of identifier and value become a ParameterSnapshot,
 * hintTextFor turns that snapshot and a control type into HintLines, and joinTooltip makes one
 * string of them. Further tests cover the fixed texts found by component key and the mapping from
 * parameter identifiers to those same control types. The ProcessorFixture tests fill the snapshot
 * from a live PluginProcessor instead, and check the full list of texts and the font height
 * derived with it.
 */
#include "editor/HelpRegistry.h"
#include "editor/HelpTexts.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>

namespace
{
using Entries = std::initializer_list<std::pair<const juce::String*, float>>;

// Builds a snapshot holding just the listed parameters, in list order. Identifiers that are left
// out stay absent rather than being set to a default, so a table row can also test what the help
// says when a value cannot be found.
ParameterSnapshot snapshotOf (Entries entries)
{
    ParameterSnapshot snapshot;
    // The table stores pointers to the identifiers, so their text is first read here, while a test
    // runs, and not while the table itself is being initialised. Every pointer must therefore be
    // valid, as it is dereferenced without a check.
    for (const auto& [id, value] : entries)
        snapshot.add (*id, value);
    return snapshot;
}

// One row of the table: the snapshot to build, the control type to ask for and the full joined
// text expected. The texts are compared character by character, so any change of wording in the
// help needs the same change here.
struct HintCase
{
    // Printed when a check fails. All rows run in one loop inside one test, so this name is what
    // tells which row went wrong.
    const char* name;
    // An initializer_list does not own its elements. The arrays behind these lists live as long as
    // hintCases because they are written in place in its braces; a list built elsewhere from
    // temporaries and stored here would dangle.
    Entries entries;
    // The number of the control: 0 to 7 alternate gain and frequency for the four bands, 8 to 11
    // do the same for the two shelves, 25 to 28 are the band shapes and 29 to 32 the stepped
    // switches. The valid range ends at 34.
    int type;
    // Plain ASCII, with -- in place of a long dash, because juce::String expects 7-bit text when
    // it is built from a const char*.
    const char* expected;
};

// The joined help of one control type for one snapshot.
const HintCase hintCases[] = {
    // Band gain: zero (exact and within the near-zero limit), on and off, boost and cut, shapes.
    { "LB zero, band on", { { &ids::lbGain, 0.0f } }, 0, "Boost: lifts weight. Cut: removes buildup" },
    { "LB 0.00005 counts as zero",
      { { &ids::lbGain, 0.00005f }, { &ids::lbActive, 1.0f } },
      0,
      "Boost: lifts weight. Cut: removes buildup" },
    { "LB zero, band off",
      { { &ids::lbGain, 0.0f }, { &ids::lbActive, 0.0f } },
      0,
      "Band off: the gain becomes a drive knob. Adds punch & grit to the whole signal. 0 is clean" },
    { "LMB zero", {}, 2, "Boost: adds body. Cut: reduces buildup" },
    { "HMB zero", {}, 4, "Boost: adds presence. Cut: reduces bite" },
    { "HB zero", {}, 6, "Boost: lifts brightness. Cut: reduces harshness" },
    { "LB -3 bell",
      { { &ids::lbGain, -3.0f }, { &ids::lbType, 2.0f }, { &ids::lbActive, 1.0f } },
      0,
      "Cuts with a focused bell response. Q narrows as gain rises -- broad at low levels, precise when "
      "pushed" },
    { "LB -3 bell, band off",
      { { &ids::lbGain, -3.0f }, { &ids::lbType, 2.0f }, { &ids::lbActive, 0.0f } },
      0,
      "Band off: lighter grit than a boost. 0 is clean. Frequency & shape don't change the drive" },
    { "LB +3 band off",
      { { &ids::lbGain, 3.0f }, { &ids::lbActive, 0.0f } },
      0,
      "Band off: adds punch & grit to the whole signal. Frequency & shape don't change the drive" },
    { "LB +2 contour (shape below 0.5)",
      { { &ids::lbGain, 2.0f }, { &ids::lbType, 0.49f } },
      0,
      "Boosts with paired dip sculpted automatically. Complementary dip sculpted automatically -- adds "
      "without congesting" },
    { "LMB cut X2 (shape 0.5)",
      { { &ids::lmbGain, -2.0f }, { &ids::lmbType, 0.5f } },
      2,
      "Cuts body with X2. Broader paired sculpting. X2 deepens the complementary shaping -- bolder & more "
      "dramatic" },
    { "HMB boost X2",
      { { &ids::hmbGain, 4.0f }, { &ids::hmbType, 1.0f } },
      4,
      "Adds presence with deeper shaping. Assertive, bold lift. X2 deepens the complementary shaping -- "
      "bolder & more dramatic" },
    { "HB boost bell, shape absent",
      { { &ids::hbGain, 1.0f } },
      6,
      "Boosts with a focused bell. Avoid 7-8kHz for sibilance. Q narrows as gain rises -- broad at low "
      "levels, precise when pushed" },
    { "HB cut shape 1.5 is bell",
      { { &ids::hbGain, -1.0f }, { &ids::hbType, 1.5f } },
      6,
      "Cuts top-end emphasis with a focused bell response. Q narrows as gain rises -- broad at low levels, "
      "precise when pushed" },

    // Frequency zones and their boundaries.
    { "LB 60", { { &ids::lbFreq, 60.0f } }, 1, "Sub-bass floor. Physical weight below the fundamental" },
    { "LB 60.5", { { &ids::lbFreq, 60.5f } }, 1, "Bass fundamental zone. Core note weight & power" },
    { "LB 281, band off",
      { { &ids::lbFreq, 281.0f }, { &ids::lbActive, 0.0f } },
      1,
      "Low-mid overlap zone. Can affect boxiness here. Band off: frequency doesn't change the drive" },
    { "LMB 450", { { &ids::lmbFreq, 450.0f } }, 3, "Core body & warmth zone. Density & fullness" },
    { "LMB 701", { { &ids::lmbFreq, 701.0f } }, 3, "Upper body into midrange. Punch & forwardness" },
    { "HMB 7000", { { &ids::hmbFreq, 7000.0f } }, 5, "Upper presence zone. Crack, bite, & definition" },
    { "HMB 7001", { { &ids::hmbFreq, 7001.0f } }, 5, "Presence-to-air zone. Sheen & top-end detail" },
    { "HB 6200", { { &ids::hbFreq, 6200.0f } }, 7, "Presence sweet spot. Clarity without sibilance" },
    { "HB 7000 sibilance",
      { { &ids::hbFreq, 7000.0f } },
      7,
      "Sibilance zone. Use with care on vocals & hats. 7kHz only when the source tolerates it. 9kHz is "
      "cleaner" },
    { "HB 7000 sibilance, band off",
      { { &ids::hbFreq, 7000.0f }, { &ids::hbActive, 0.0f } },
      7,
      "Sibilance zone. Use with care on vocals & hats. Band off: frequency doesn't change the drive" },
    { "HB 8001", { { &ids::hbFreq, 8001.0f } }, 7, "Sheen & air zone. Openness & shimmer" },
    { "HB 13001", { { &ids::hbFreq, 13001.0f } }, 7, "Extreme air zone. Shimmer at the very top" },

    // Shelves with the filter states of the other side.
    { "LS gain zero, HPF off", { { &ids::lsGain, 0.0f } }, 8, "+ve: adds foundation. -ve: lightens lows" },
    { "LS gain 0.1, HPF 3",
      { { &ids::lsGain, 0.1f }, { &ids::hpFreq, 3.0f } },
      8,
      "Adds a touch of foundation. HPF is trimming the sub floor" },
    { "LS gain 0.36, HPF 3.5 rounds to 4",
      { { &ids::lsGain, 0.36f }, { &ids::hpFreq, 3.5f } },
      8,
      "Bold low-end voicing. HPF is tightening the low end & shifting weight upward" },
    { "LS gain 0.6, HPF 8",
      { { &ids::lsGain, 0.6f }, { &ids::hpFreq, 8.0f } },
      8,
      "Heavy low-end lift. HPF is strongly limiting bass foundation" },
    { "LS gain -0.1", { { &ids::lsGain, -0.1f } }, 8, "Subtle low-end restraint" },
    { "LS gain -0.36", { { &ids::lsGain, -0.36f } }, 8, "Deep low-end cut" },
    { "LS freq, zero gain", { { &ids::lsFreq, 50.0f } }, 9, "This sets where the shelf will begin acting" },
    { "LS freq 80 lift",
      { { &ids::lsGain, 0.2f }, { &ids::lsFreq, 80.0f } },
      9,
      "The lift begins low, focusing on deep foundation" },
    { "LS freq 141 restraint",
      { { &ids::lsGain, -0.2f }, { &ids::lsFreq, 141.0f } },
      9,
      "The restraint begins high enough to pull back broader low-end weight" },
    { "HS gain zero, LPF absent reads 0",
      {},
      10,
      "+ve: opens air. -ve: softens brightness. LPF is heavily restraining brightness & extension" },
    { "HS gain 0.2, LPF 8",
      { { &ids::hsGain, 0.2f }, { &ids::lpFreq, 8.0f } },
      10,
      "Adds clear air & brightness" },
    { "HS gain -0.2, LPF 5",
      { { &ids::hsGain, -0.2f }, { &ids::lpFreq, 5.0f } },
      10,
      "Practical top-end cleanup. LPF is clearly softening & curating the top end" },
    { "HS gain 0.5, LPF 6.6 rounds to 7",
      { { &ids::hsGain, 0.5f }, { &ids::lpFreq, 6.6f } },
      10,
      "Bold top-end voicing. LPF is gently smoothing the final top edge" },
    { "HS freq 10000 lift",
      { { &ids::hsGain, 0.3f }, { &ids::hsFreq, 10000.0f }, { &ids::lpFreq, 8.0f } },
      11,
      "The lift is focused more on sheen & openness" },
    { "HS freq 5000 restraint",
      { { &ids::hsGain, -0.3f }, { &ids::hsFreq, 5000.0f }, { &ids::lpFreq, 8.0f } },
      11,
      "The restraint begins low enough to soften presence as well as air" },

    // High-pass and low-pass.
    { "HPF switch off",
      { { &ids::hpFreq, 5.0f } },
      12,
      "Rolls off low end with a resonant peak at cutoff. Resonant peak travels with the cutoff as you "
      "sweep" },
    { "HPF on at 0",
      { { &ids::hpActive, 1.0f }, { &ids::hpFreq, 0.0f } },
      12,
      "HPF is effectively bypassed" },
    { "HPF on 3, no Hammer",
      { { &ids::hpActive, 1.0f }, { &ids::hpFreq, 3.0f } },
      12,
      "Trims the sub floor. Resonant peak adds boundary punch. TREMOR pairs well here -- adds weight above "
      "the "
      "floor" },
    { "HPF on 7, no Hammer",
      { { &ids::hpActive, 1.0f }, { &ids::hpFreq, 7.0f } },
      12,
      "Tightens the low end. Resonant peak at the cutoff" },
    { "HPF on 9, Hammer, position absent",
      { { &ids::hpActive, 1.0f }, { &ids::hpFreq, 9.0f }, { &ids::hammer, 1.0f } },
      12,
      "Strongly limits bass. Resonant peak defines the boundary. Op-amp & Hammer get the full lows, then HPF "
      "cleans" },
    { "HPF on 2, Hammer, pre",
      { { &ids::hpActive, 1.0f },
        { &ids::hpFreq, 2.0f },
        { &ids::hammer, 1.0f },
        { &ids::hpfPosition, 0.0f } },
      12,
      "Trims the sub floor. Resonant peak adds boundary punch. Lows tightened before the op-amp & Hammer" },
    { "LPF switch off",
      {},
      13,
      "Rolls off high frequencies above the cutoff point. Musically active even at 20kHz -- not fully "
      "transparent" },
    { "LPF 8", { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 8.0f } }, 13, "LPF is effectively bypassed" },
    { "LPF 7",
      { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 7.0f } },
      13,
      "Smooths the final top edge. Not transparent at 20kHz. A small Hi Shelf boost restores air with the "
      "smoother top" },
    { "LPF 6",
      { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 6.0f } },
      13,
      "Light rolloff. Gentle polish at the very top. Subtle enough to be invisible in many contexts" },
    { "LPF 4",
      { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 4.0f } },
      13,
      "Clearly softens & curates the top end. Effective on harsh digital sources or brittle transients" },
    { "LPF 0",
      { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 0.0f } },
      13,
      "Heavy filtering. Lo-fi or creative coloration territory. At 800Hz the LPF becomes a strong character "
      "tool" },
    { "LPF 2",
      { { &ids::lpActive, 1.0f }, { &ids::lpFreq, 2.0f } },
      13,
      "Heavily restrains brightness & extension. Warm & vintage character. Presence & air reduced" },

    // Switches and the output section.
    { "Hammer on",
      { { &ids::hammer, 1.0f } },
      14,
      "Output transformer in. Adds weight, body & grit. The body breathes with the bass. Drive with OUT or "
      "VOICE" },
    { "Hammer off",
      {},
      14,
      "Adds the output transformer: weight, body & grit. Like buying the unit with its "
      "transformer fitted" },
    { "HPF position absent is post",
      {},
      15,
      "Op-amp & Hammer get the full lows, then HPF cleans. Richer, weightier, more baked-in character. "
      "Default" },
    { "HPF position pre",
      { { &ids::hpfPosition, 0.0f } },
      15,
      "HPF tightens the lows before the op-amp & Hammer. Cleaner drive, more control, more headroom" },
    { "Out 0, no Hammer",
      {},
      16,
      "Level into the op-amp, before MIX. Push it to drive the op-amp. The LED shows it biting" },
    { "Out 6, Hammer",
      { { &ids::mainOut, 6.0f }, { &ids::hammer, 1.0f } },
      16,
      "Pushes more level into the op-amp & Hammer. Hold SHIFT to move TRIM the opposite way" },
    { "Out 6.1",
      { { &ids::mainOut, 6.1f } },
      16,
      "Drives the op-amp hard. Watch the LED. Hold SHIFT to level-match with TRIM" },
    { "Trim, Out up",
      { { &ids::mainOut, 1.0f } },
      17,
      "Final output level, after MIX. Tone unchanged. Drive with OUT, level-match here" },
    { "Trim, Out 0",
      {},
      17,
      "Final output level, after MIX. Tone unchanged. Hold SHIFT on OUT to move both together" },
    { "Voicing zero, Hammer",
      { { &ids::hammer, 1.0f } },
      18,
      "Clockwise: op-amp punch. Counter-clockwise: cleaner lows. Clockwise also drives Hammer, up to +30" },
    { "Voicing 30, Hammer",
      { { &ids::voicing, 30.0f }, { &ids::hammer, 1.0f } },
      18,
      "Drives the op-amp: punch & grit. The LED shows it. Also pushing Hammer's saturation" },
    { "Voicing 31, Hammer",
      { { &ids::voicing, 31.0f }, { &ids::hammer, 1.0f } },
      18,
      "Drives the op-amp: punch & grit. The LED shows it. Hammer's drive is maxed; the op-amp keeps "
      "climbing" },
    { "Voicing up, no Hammer",
      { { &ids::voicing, 5.0f } },
      18,
      "Drives the op-amp: punch & grit. The LED shows it. Level stays put - only the peaks get driven" },
    { "Voicing down, no Hammer",
      { { &ids::voicing, -5.0f } },
      18,
      "No effect with Hammer off. Turn Hammer on to clean its low end" },
    { "Tremor zero",
      {},
      19,
      "Adds the input transformer's breathing sub lift. Pairs with a LOW band cut to keep it tidy" },
    { "Tremor up",
      { { &ids::tremorGain, 0.5f } },
      19,
      "Input transformer: breathing sub-bass lift under the EQ. The weight moves with the low end of the "
      "music" },
    { "OS on",
      { { &ids::oversampling, 1.0f } },
      20,
      "Oversamples the drive stages for cleaner highs. 4x below 88.2kHz, 2x up to 96kHz, off above" },
    { "Mix absent",
      {},
      21,
      "Fully wet signal. No dry signal blended. Turn right to blend in the dry signal" },
    { "Mix 45",
      { { &ids::mix, 45.0f } },
      21,
      "Light parallel blend. Processing character preserved. Visualizer is for wet signal only" },
    { "Mix 45.1",
      { { &ids::mix, 45.1f } },
      21,
      "Equal wet & dry blend. Parallel processing at 50/50. Visualizer is for wet signal only" },
    { "Mix 96",
      { { &ids::mix, 96.0f } },
      21,
      "Dry signal only. Plugin has no audible effect. Turn left to bring in the processing" },
    { "Polarity on keeps its full stop",
      { { &ids::polarity, 1.0f } },
      22,
      "Polarity inverted -- 180 degree phase flip active. Use to correct polarity in multi-mic setups" },
    { "Dual mono off",
      {},
      23,
      "Both sides drift together, like one stereo unit. Turn on for two-unit behavior on buses & pairs" },
    { "Meter peak",
      { { &ids::meterMode, 1.0f } },
      24,
      "Instantaneous level detection. Click to switch to RMS metering" },
    { "Meter RMS", {}, 24, "Averaged level, reflects perceived loudness. Click to switch to Peak metering" },
    { "Shape absent, band on",
      {},
      25,
      "Bell: proportional Q -- narrows as gain increases. Broad & musical at gentle levels, precise when "
      "pushed" },
    { "Shape 0, band off",
      { { &ids::hmbType, 0.0f }, { &ids::hmbActive, 0.0f } },
      27,
      "Contour: boost & paired dip happen simultaneously. Band off: shape doesn't change the drive" },
    { "Stepped absent",
      {},
      29,
      "Stepped mode -- designer-curated frequency sweet spots. Each step placed by ear where instruments "
      "actually "
      "live" },
    { "Continuous",
      { { &ids::hbStep, 0.0f } },
      32,
      "Continuous mode -- full frequency range freedom. Use to chase a resonance the stepped positions "
      "miss" },
    { "Visualizer open",
      { { &ids::analyserPanel, 1.0f } },
      33,
      "Closes the spectrum visualizer. Zoom level is a global preference, not saved per preset" },
    { "Bypass on",
      { { &ids::bypass, 1.0f } },
      34,
      "Bypassed -- the plugin passes the input through. The host's own bypass follows this button. Presets "
      "carry "
      "it" },
    { "Outside the types", {}, 35, "" },
    { "Negative type", {}, -1, "" },
};

// Runs each table row through lookup and joining. Many rows sit on either side of a limit: at 60
// the low band is still in the sub-bass zone and at 60.5 in the next one, so the upper end of a
// zone belongs to it. Shapes work the same way: 0.49 gives Contour, 0.5 gives X2 and 1.5 gives
// Bell.
TEST (HelpTexts, TextsFollowTheSnapshot)
{
    // Filter positions are rounded before a text is chosen: 3.5 for the HPF reads as 4, and 6.6
    // for the LPF as 7. The shelf texts go by these positions alone; no shelf row sets a filter
    // switch, yet the filter sentence still appears.
    for (const auto& c : hintCases)
    {
        // What an absent value means depends on the parameter. A missing band switch counts as on,
        // a missing HPF or LPF switch as off, a missing HPF position as post and a missing shape
        // as Bell. A missing LPF position reads as 0, its heaviest setting, so the high shelf rows
        // that expect no LPF sentence have to set it to 8.
        const auto hint = hintTextFor (snapshotOf (c.entries), c.type);
        // With an empty title, joinTooltip puts no "Title: " in front, so the expected texts begin
        // directly with the first line.
        EXPECT_TRUE (hint.title.isEmpty()) << c.name;
        EXPECT_EQ (joinTooltip (hint), juce::String (c.expected)) << c.name;
    }
}

// Checks the edges of the type range, and that a type leads back to the band it belongs to.
TEST (HelpTexts, TypesOutsideTheRangeAreEmptyAndBandsMapByType)
{
    // The values -1 and 35 are the direct neighbours of the valid range 0 to 34, and 1000 lies far
    // outside it. An empty snapshot is enough, since the type alone must decide that all lines
    // stay empty.
    for (const auto type : { -1, 35, 1000 })
        EXPECT_EQ (hintTextFor ({}, type), HintLines{}) << type;

    // Pairs of type and band. Types 0 to 7 hold two per band, so 5 gives band 2 and 7 gives band
    // 3. The shapes start at 25 and the stepped switches at 29, so 27 gives 2 and 32 gives 3. The
    // result 4 stands for no band: shelves, the meter, the visualizer and numbers out of range all
    // return it.
    const std::pair<int, int> bands[] = { { 0, 0 },  { 1, 0 },  { 25, 0 }, { 29, 0 }, { 2, 1 },
                                          { 30, 1 }, { 5, 2 },  { 27, 2 }, { 7, 3 },  { 32, 3 },
                                          { 8, 4 },  { 24, 4 }, { 33, 4 }, { -1, 4 }, { 35, 4 } };
    for (const auto& [type, band] : bands)
        EXPECT_EQ (bandIndexForHint (type), band) << type;
}

// The lookup compares whole identifiers with case and answers -1 when there is no match. Callers
// use the result as an index into the values, so they have to know that the identifier is present
// or test for -1 first.
TEST (HelpTexts, SnapshotFindsTheFirstEntryByExactIdentifier)
{
    ParameterSnapshot snapshot;
    snapshot.add ("a", 1.0f);
    snapshot.add ("b", 2.0f);
    // Adding an identifier again does not overwrite the earlier entry. The lookup for "a" still
    // returns index 0, so the value seen is 1 and not 3.
    snapshot.add ("a", 3.0f);
    EXPECT_EQ (snapshot.indexOf ("a"), 0);
    EXPECT_EQ (snapshot.indexOf ("b"), 1);
    EXPECT_EQ (snapshot.indexOf ("A"), -1);
    // An empty identifier is treated as not found and does not match some first entry.
    EXPECT_EQ (snapshot.indexOf ({}), -1);
}

// The texts of the fixed components are found by exact key, and an unknown key gives an empty
// string instead of an error.
TEST (HelpRegistry, FixedTextsMatchTheWholeKeyOnly)
{
    // Some keys begin with another key, such as kPreset and kPresetBrowser or kAB and kABCopy, so
    // matching by prefix would return the wrong text. The rows with an empty result try near
    // misses: a shortened key, another case, a trailing space, an extra letter and no key at all.
    const std::pair<const char*, const char*> cases[] = {
        { "kPreset",
          "PRESET - click the name to open the bank; the arrows step to the preset before or after." },
        { "kPresetBrowser",
          "PRESET BANK - a click loads a preset, the star keeps a favorite, and SAVE AS writes a new file." },
        { "kMenu",
          "MENU - About, the manuals, the Labels and Tooltip switches, Open Preset Folder, and Set Default "
          "Size." },
        { "kAB",
          "A/B - two compare slots. Click to switch to the other one; the settings you leave are kept there. "
          "Never saved with the preset." },
        { "kABCopy", "A/B COPY - copies the slot you are on over the other one, so both sides start from the "
                     "same sound." },
        { "kMeter",
          "METER - the input and output levels. Click either one to switch both between peak and RMS "
          "reading." },
        { "kPlotIn",
          "IN - draws the spectrum of the signal entering the plugin. Off hides it. The choice is shared "
          "by every open instance." },
        { "kPlotOut",
          "OUT - draws the spectrum leaving the plugin, after the EQ. Off hides it. The choice is shared "
          "by every open instance." },
        { "kPlotAnalyser",
          "ANALYZER - freeze the spectrum; set range, resolution, speed, tilt (4.5 dB/oct reads "
          "flat). Shared, but freeze is per window." },
        { "kPlotRange",
          "RANGE - how many dB the EQ scale covers: 3, 6, 12 or 26. Shared by every open instance." },
        { "kPlotPiano",
          "KEYS - swaps the frequency labels for a piano keyboard, so a band reads as a note. Shared by "
          "every open instance." },
        { "kPlotBubble",
          "BAND CARD - power, frequency, gain, shape, staircase. Double-click to type. S solos the "
          "band, B it alone. Never saved." },
        { "kPlot", "" },
        { "kmenu", "" },
        { "KMENU", "" },
        { "kMenu ", "" },
        { "kMenuX", "" },
        { "kPresetBrowse", "" },
        { "", "" },
    };
    for (const auto& [key, text] : cases)
        EXPECT_EQ (tooltipForComponentKey (key), juce::String (text)) << key;
}

// Covers how the title and two lines become one string. The title is followed by a colon if any
// line follows, and the lines are parted by a full stop unless the first already ends in a
// punctuation mark.
TEST (HelpRegistry, JoiningPunctuation)
{
    // Each HintLines is title, first line, second line. "Line one" and "Line two" give "Line one.
    // Line two", while "Why?" keeps its own mark and gets just a space. A dash does not count as
    // an ending, so "Dash -" becomes "Dash -. b". Empty parts bring no separator, and nothing is
    // added after the last part.
    const std::pair<HintLines, const char*> cases[] = {
        { { "", "Line one.", "Line two" }, "Line one. Line two" },
        { { "", "Line one", "Line two" }, "Line one. Line two" },
        { { "", "Really!", "b" }, "Really! b" },
        { { "", "Why?", "b" }, "Why? b" },
        { { "", "Note:", "b" }, "Note: b" },
        { { "", "List;", "b" }, "List; b" },
        { { "", "Dash -", "b" }, "Dash -. b" },
        { { "", "", "Line two" }, "Line two" },
        { { "", "Line one", "" }, "Line one" },
        { { "Title", "", "" }, "Title" },
        { { "Title", "a", "" }, "Title: a" },
        { { "Title", "", "b" }, "Title: b" },
        { { "Title", "a", "b" }, "Title: a. b" },
        { {}, "" },
    };
    for (const auto& [hint, expected] : cases)
        EXPECT_EQ (joinTooltip (hint), juce::String (expected)) << expected;
}

// The ordinals returned here are the control types that hintTextFor takes, so both numberings have
// to change together. An identifier without help of its own gives -1, which hintTextFor answers
// with empty lines.
TEST (HelpRegistry, OrdinalsOfIdentifiers)
{
    // A filter's switch and its position share one ordinal, 12 for the HPF and 13 for the LPF, so
    // both show the same help. The band switches give -1, although their state does change the
    // texts of the gain, frequency and shape of that band.
    const std::pair<const juce::String*, int> cases[] = {
        { &ids::lbGain, 0 },          { &ids::lbFreq, 1 },
        { &ids::lmbGain, 2 },         { &ids::hbFreq, 7 },
        { &ids::lsGain, 8 },          { &ids::lsFreq, 9 },
        { &ids::hsGain, 10 },         { &ids::hsFreq, 11 },
        { &ids::hpActive, 12 },       { &ids::hpFreq, 12 },
        { &ids::lpActive, 13 },       { &ids::lpFreq, 13 },
        { &ids::hammer, 14 },         { &ids::hpfPosition, 15 },
        { &ids::mainOut, 16 },        { &ids::trimOut, 17 },
        { &ids::voicing, 18 },        { &ids::tremorGain, 19 },
        { &ids::oversampling, 20 },   { &ids::mix, 21 },
        { &ids::polarity, 22 },       { &ids::dualMono, 23 },
        { &ids::meterMode, 24 },      { &ids::lbType, 25 },
        { &ids::hbType, 28 },         { &ids::lbStep, 29 },
        { &ids::hbStep, 32 },         { &ids::analyserPanel, 33 },
        { &ids::bypass, 34 },         { &ids::lbActive, -1 },
        { &ids::hbActive, -1 },       { &ids::lbStepFreqKnob, -1 },
        { &ids::hbStepFreqKnob, -1 }, { &ids::lsActive, -1 },
        { &ids::infoDump, -1 },       { &ids::windowWidth, -1 },
    };
    for (const auto& [id, ordinal] : cases)
        EXPECT_EQ (helpIndexForParameter (*id), ordinal) << *id;
    // The snapshot order further down has this identifier in lower case. Neither a different case
    // nor, in the next check, a trailing space may match.
    EXPECT_EQ (helpIndexForParameter ("KV_Z517_EQ1GAIN_SLDR"), -1);
    EXPECT_EQ (helpIndexForParameter (ids::lbGain + " "), -1);
}

// Gives each test a processor of its own. GoogleTest constructs a new fixture object per test, so
// parameter values and stored extras set in one test cannot reach another.
struct ProcessorFixture : ::testing::Test
{
    PluginProcessor processor;

    // Sets a parameter by its plain value, in the unit the snapshot is expected to report, so
    // tests can write -4.5 for a gain instead of a normalised number.
    void setValue (const juce::String& id, float value)
    {
        auto* parameter = processor.parameterTree.getParameter (id);
        // A fatal assertion leaves just this helper, not the test that called it. It prevents the
        // null pointer from being used below, but the calling test goes on and may report
        // follow-up failures.
        ASSERT_NE (parameter, nullptr) << id;
        // The host-facing setter takes a value from 0 to 1, so the plain value first goes through
        // the parameter's own range.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};

// Fixes three things about a snapshot taken from the processor: which identifiers it holds and in
// what order, that its values are plain and not normalised, and that old content is replaced.
TEST_F (ProcessorFixture, SnapshotHoldsRawValuesAndSwitchesInOrder)
{
    setValue (ids::lbGain, -4.5f);
    setValue (ids::mix, 30.0f);
    setValue (ids::hpFreq, 5.0f);
    setValue (ids::lbActive, 0.0f);

    ParameterSnapshot snapshot;
    // An entry left from earlier use. It is missing from the expected order below, so the test
    // fails if the function appends to the snapshot without clearing it.
    snapshot.add ("stale", 9.0f);
    snapshotParameterValues (processor, snapshot);

    // Spelled out as literals, so the check also fails when the text of an identifier constant
    // changes. The comparison of string arrays depends on order and case; a new parameter in the
    // snapshot must be added at the same place here.
    const juce::StringArray expectedOrder{
        "kv_z517_lsfgain_sldr", "kv_z517_lsfreq_sldr",    "kv_z517_lsgain_sldr",  "kv_z517_hsfreq_sldr",
        "kv_z517_eq1act_btn",   "kv_z517_eq2act_btn",     "kv_z517_eq3act_btn",   "kv_z517_eq4act_btn",
        "kv_z517_eq1gain_sldr", "kv_z517_eq2gain_sldr",   "kv_z517_eq3gain_sldr", "kv_z517_eq4gain_sldr",
        "kv_z517_eq1freq_sldr", "kv_z517_eq2freq_sldr",   "kv_z517_eq3freq_sldr", "kv_z517_eq4freq_sldr",
        "kv_z517_lbtype_sldr",  "kv_z517_lmbtype_sldr",   "kv_z517_mhbtype_sldr", "kv_z517_hbtype_sldr",
        "kv_z517_hpactv_btn",   "kv_z517_lpactv_btn",     "kv_z517_hpf_sldr",     "kv_z517_lpf_btn",
        "kv_z517_hpfpos_btn",   "kv_z517_hammeractv_btn", "kv_z517_outgain_btn",  "kv_z517_trimout_s",
        "kv_z517_voicing_sldr", "kv_z517_trgain_btn",     "kv_z517_os_btn",       "kv_z517_mix_sldr",
        "kv_z517_pol_btn",      "kv_z517_dualmono_btn",   "kv_z517_bypass_btn",   "kv_z517_iometermode_btn",
        "kv_z517_lbstp_btn",    "kv_z517_lmbstp_btn",     "kv_z517_mhbstp_btn",   "kv_z517_hbstp_btn",
        "kv_z612_plotter_btn",
    };
    EXPECT_EQ (snapshot.ids, expectedOrder);
    // The two arrays run in parallel: an index found in ids is used in values. Unequal lengths
    // would make the lookups below read the wrong element or past the end, so the test stops here
    // in that case.
    ASSERT_EQ (snapshot.values.size(), expectedOrder.size());

    // The plain values went through the normalised range and back, so they are compared with a
    // small tolerance. The switch is compared exactly.
    EXPECT_FLOAT_EQ (snapshot.values[snapshot.indexOf (ids::lbGain)], -4.5f);
    EXPECT_FLOAT_EQ (snapshot.values[snapshot.indexOf (ids::mix)], 30.0f);
    EXPECT_FLOAT_EQ (snapshot.values[snapshot.indexOf (ids::hpFreq)], 5.0f);
    EXPECT_EQ (snapshot.values[snapshot.indexOf (ids::lbActive)], 0.0f);
    // The two endings pick out seven switches: the four band switches, the HPF and LPF switches
    // and Hammer. Each has to read exactly 0 or 1, including those this test never set, because no
    // value in between is allowed for them.
    for (const auto& id : snapshot.ids)
        if (id.endsWith ("act_btn") || id.endsWith ("actv_btn"))
        {
            const auto v = snapshot.values[snapshot.indexOf (id)];
            EXPECT_TRUE (v == 0.0f || v == 1.0f) << id;
        }
}

// The meter mode and the visualizer panel are read from the processor's stored extras. A stored 2
// means on and gives 1 in the snapshot; the other values tried, and no value at all, give 0.
TEST_F (ProcessorFixture, SessionSwitchesComeFromTheirExtras)
{
    struct Case
    {
        const char* name;
        // A default-constructed var is void, which marks an extra that the row does not store.
        juce::var meter, panel;
        float expectedMeter, expectedPanel;
    };
    // Text is converted to a number first: "2" counts as on, while "-2" becomes a negative number
    // and is off. The values 1 and 3 show that on means exactly 2, not nonzero and not at least 2.
    const Case cases[] = {
        { "absent", {}, {}, 0.0f, 0.0f },    { "two gives on", 2, 2, 1.0f, 1.0f },
        { "one is off", 1, 1, 0.0f, 0.0f },  { "three is off", 3, 0, 0.0f, 0.0f },
        { "text 2", "2", "-2", 1.0f, 0.0f },
    };
    // All rows share one processor and nothing removes an extra again. The row named "absent" must
    // therefore stay first; placed later, it would see what the row before it had stored.
    for (const auto& c : cases)
    {
        if (!c.meter.isVoid())
            processor.setStoredExtra (c.meter, ids::meterMode, ids::extraElement);
        if (!c.panel.isVoid())
            processor.setStoredExtra (c.panel, ids::analyserPanel, ids::extraElement);
        ParameterSnapshot snapshot;
        snapshotParameterValues (processor, snapshot);
        EXPECT_EQ (snapshot.values[snapshot.indexOf (ids::meterMode)], c.expectedMeter) << c.name;
        EXPECT_EQ (snapshot.values[snapshot.indexOf (ids::analyserPanel)], c.expectedPanel) << c.name;
    }
}

// Checks the list of all texts that can be displayed: the same on every call, without empty
// entries or repeats, and starting with the fixed texts in a set order.
TEST_F (ProcessorFixture, DisplayTextsAreDeterministicCompleteAndDistinct)
{
    const auto texts = collectDisplayTexts (processor);
    // Collecting twice has to give equal lists, order included. It also shows that the first call
    // left nothing behind in the processor that would alter the second.
    EXPECT_EQ (collectDisplayTexts (processor), texts);

    // Covers the twelve component texts, the heading after them and at least one more text, so the
    // fixed positions checked below exist.
    ASSERT_GE (texts.size(), 14);
    // The bound must equal the number of keys in the array. A juce::StringArray returns an empty
    // string for an index past its end, so a larger bound would compare a real text with the empty
    // result of an empty key.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (texts[i],
                   tooltipForComponentKey (juce::StringArray{
                       "kPreset", "kPresetBrowser", "kMenu", "kAB", "kABCopy", "kMeter", "kPlotIn",
                       "kPlotOut", "kPlotAnalyser", "kPlotRange", "kPlotPiano", "kPlotBubble" }[i]));
    EXPECT_EQ (texts[12], "FREQUENCY HUNTING MODE");

    std::set<juce::String> distinct;
    for (const auto& text : texts)
    {
        EXPECT_TRUE (text.isNotEmpty());
        // Inserting into a set reports false in the second member when the value was already
        // there, so a repeated text is named in the failure message.
        EXPECT_TRUE (distinct.insert (text).second) << "twice: " << text;
    }
    EXPECT_EQ (std::count (texts.begin(), texts.end(), juce::String ("FREQUENCY HUNTING MODE")), 1);

    // The session switches' help, in both states, is part of the list.
    for (const auto* expected :
         { "Instantaneous level detection. Click to switch to RMS metering",
           "Averaged level, reflects perceived loudness. Click to switch to Peak metering",
           "Closes the spectrum visualizer. Zoom level is a global preference, not saved per "
           "preset",
           "Opens the spectrum visualizer. Shows EQ curve plus real-time input & output "
           "spectrum" })
        EXPECT_TRUE (texts.contains (expected)) << expected;

    // Texts of sampled values from several types.
    for (const auto* expected :
         { "HPF is effectively bypassed", "LPF is effectively bypassed",
           "Extreme air zone. Shimmer at the very top",
           "Bypassed -- the plugin passes the input through. The host's own bypass follows "
           "this button. Presets carry it" })
        EXPECT_TRUE (texts.contains (expected)) << expected;
}

// The list has to contain both states of the two session switches whatever their state is now.
// Otherwise anything measured from it would change when the user clicks one of them.
TEST_F (ProcessorFixture, DisplayTextsDoNotDependOnTheSessionSwitchesNow)
{
    const auto before = collectDisplayTexts (processor);
    // The stored value 2 turns both switches on, as in the test of the extras above. The first
    // list was taken while neither had been set.
    processor.setStoredExtra (2, ids::meterMode, ids::extraElement);
    processor.setStoredExtra (2, ids::analyserPanel, ids::extraElement);
    auto after = collectDisplayTexts (processor);
    auto sortedBefore = before;
    // Both lists are sorted before the comparison, so the order may follow the current state while
    // the content may not. The argument false means that case counts in the sort. The first list
    // is copied so that it stays as it was collected.
    sortedBefore.sort (false);
    after.sort (false);
    EXPECT_EQ (after, sortedBefore);
}

// The font height for the message strip has to be larger than 5 and no larger than the text box. A
// repeated call on the unchanged processor must return exactly the same number, without a
// tolerance.
TEST_F (ProcessorFixture, StripFontFitsEveryText)
{
    const auto height = messageStripFontHeight (processor);
    EXPECT_GT (height, 5.0f);
    EXPECT_LE (height, stripTextBoxHeight);
    EXPECT_EQ (messageStripFontHeight (processor), height);
}
} // namespace
