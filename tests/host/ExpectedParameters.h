/*
 * Gives host tests a fixed list of parameters to compare a loaded plug-in with, and turns a
 * parameter's string id into the id that a VST3 or LV2 host sees. Two small builders fill in the
 * entries that share a pattern, and range() turns an entry into the JUCE range it stands for. The
 * position in the list is part of the expectation, so a new entry has to go where the host will
 * see it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace hosttest
{
// The parameters a host must see, in host order, written down here independently of the plug-in's own
// tables: a change on either side shows up as a difference. Texts are those the plug-in shows at the
// range's ends and at the default (band gains with their step switches on, as by default).
struct ExpectedParameter
{
    // The strings are held as bare pointers, so an entry must be given text that lives as long as
    // the table, as literals do.
    const char* id;
    const char* name;
    // Decides how range() reads the entry. The id's ending does not: "kv_z517_lpf_btn" is a range
    // of nine steps.
    bool isSwitch;
    // A skew below 1 gives the low end more travel. For LB Freq, the default 80 is 60 / 400 = 0.15
    // of the way up, and 0.15 to the power 0.4 puts it at about 0.47 of the control.
    float minimum, maximum, interval, skew;
    // When set, the skew works outwards from the middle of the range instead of up from the
    // minimum.
    bool symmetricSkew;
    float defaultValue;
    const char* textAtMinimum;
    const char* textAtDefault;
    const char* textAtMaximum;

    // For a switch the numeric fields are ignored and the range is 0 to 1 in steps of 1.
    juce::NormalisableRange<float> range() const
    {
        return isSwitch ? juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f)
                        : juce::NormalisableRange<float> (minimum, maximum, interval, skew, symmetricSkew);
    }
};

// The text at the default follows the default itself, so on = true gives "OFF", "ON", "ON".
// Switches with other wording, such as "LS ON", are written out in full in the table.
inline ExpectedParameter onOff (const char* id, const char* name, bool on)
{
    return { id, name, true, 0, 1, 1, 1, false, on ? 1.0f : 0.0f, "OFF", on ? "ON" : "OFF", "ON" };
}

// The symmetric skew keeps 0 dB at the centre and spreads out small gains: 6 dB is half of the
// upper side, 0.5 to the power 0.6 is 0.66, so it lies at about 0.83 of the travel.
inline ExpectedParameter bandGain (const char* id, const char* name)
{
    return { id, name, false, -12, 12, 0.01f, 0.6f, true, 0, "-12.0", "0.0", "12.0" };
}

inline const std::vector<ExpectedParameter>& expectedParameters()
{
    // Built once on the first call and shared by later ones, so the returned reference stays valid
    // between calls. Texts need not equal the stored value: HP Freq stores a step from 0 to 12 and
    // shows "OFF" or "400", and LS Gain stores -0.5 to 1 and shows it times 100.
    static const std::vector<ExpectedParameter> table{
        { "kv_z517_infodump_btn", "Dump Info", true, 0, 1, 1, 1, false, 0, " ", " ", " " },
        onOff ("kv_z517_bypass_btn", "Bypass", false),
        onOff ("kv_z517_pol_btn", "Polarity", false),
        onOff ("kv_z517_os_btn", "OS", false),
        onOff ("kv_z517_eq1act_btn", "LB SW", true),
        onOff ("kv_z517_eq2act_btn", "LMB SW", true),
        onOff ("kv_z517_eq3act_btn", "HMB SW", true),
        onOff ("kv_z517_eq4act_btn", "HB SW", true),
        onOff ("kv_z517_lbstp_btn", "LB Step SW", true),
        onOff ("kv_z517_lmbstp_btn", "LMB Step SW", true),
        onOff ("kv_z517_mhbstp_btn", "HMB Step SW", true),
        onOff ("kv_z517_hbstp_btn", "HB Step SW", true),
        { "kv_z517_eq1freq_sldr", "LB Freq", false, 20, 420, 1, 0.4f, false, 80, "20", "80", "420" },
        { "kv_z517_eq2freq_sldr", "LMB Freq", false, 70, 1000, 1, 0.5f, false, 250, "70", "250", "1.0K" },
        { "kv_z517_eq3freq_sldr", "HMB Freq", false, 800, 11500, 1, 0.65f, false, 2500, "800", "2.5K",
          "11.5K" },
        { "kv_z517_eq4freq_sldr", "HB Freq", false, 2500, 18500, 1, 0.7f, false, 9000, "2.5K", "9.0K",
          "18.5K" },
        bandGain ("kv_z517_eq1gain_sldr", "LB Gain"),
        bandGain ("kv_z517_eq2gain_sldr", "LMB Gain"),
        bandGain ("kv_z517_eq3gain_sldr", "HMB Gain"),
        bandGain ("kv_z517_eq4gain_sldr", "HB Gain"),
        onOff ("kv_z517_hammeractv_btn", "Hammer SW", false),
        { "kv_z517_voicing_sldr", "Voicing", false, -100, 100, 0.1f, 1, false, 0, "-100.0", "0.0", "100.0" },
        onOff ("kv_z517_hpactv_btn", "HP SW", true),
        { "kv_z517_hpf_sldr", "HP Freq", false, 0, 12, 1, 1, false, 0, "OFF", "OFF", "400" },
        onOff ("kv_z517_lpactv_btn", "LP SW", true),
        { "kv_z517_lpf_btn", "LP Freq", false, 0, 8, 1, 1, false, 8, "800", "OFF", "OFF" },
        { "kv_z517_trgain_btn", "Tremor Gain", false, 0, 1, 0.001f, 1, false, 0, "0.00", "0.00", "1.00" },
        { "kv_z517_outgain_btn", "Main Out", false, -12, 12, 0.01f, 1, false, 0, "-12.0dB", "0.0dB",
          "12.0dB" },
        { "kv_z517_trimout_s", "Trim Out", false, -12, 12, 0.01f, 1, false, 0, "-12.0dB", "0.0dB", "12.0dB" },
        { "kv_z517_lbtype_sldr", "LB Type", false, 0, 2, 1, 1, false, 0, "Punchx1", "Punchx1", "Peak" },
        { "kv_z517_lmbtype_sldr", "LMB Type", false, 0, 2, 1, 1, false, 0, "Punchx1", "Punchx1", "Peak" },
        { "kv_z517_mhbtype_sldr", "HMB Type", false, 0, 2, 1, 1, false, 1, "Punchx1", "Punchx2", "Peak" },
        { "kv_z517_hbtype_sldr", "HB Type", false, 0, 2, 1, 1, false, 2, "Punchx1", "Peak", "Peak" },
        { "kv_z517_lsactv_btn", "LS SW", true, 0, 1, 1, 1, false, 1, "LS OFF", "LS ON", "LS ON" },
        { "kv_z517_lsfreq_sldr", "LS Freq", false, 20, 5000, 1, 0.6f, false, 100, "20", "100", "5.0K" },
        { "kv_z517_lsfgain_sldr", "LS Gain", false, -0.5f, 1, 0.0001f, 0.6f, false, 0, "-50.00", "0.00",
          "100.00" },
        { "kv_z517_hsactv_btn", "HS SW", true, 0, 1, 1, 1, false, 1, "HS OFF", "HS ON", "HS ON" },
        { "kv_z517_hsfreq_sldr", "HS Freq", false, 60, 18000, 1, 1, false, 10000, "60", "10.0K", "18.0K" },
        { "kv_z517_lsgain_sldr", "HS Gain", false, -0.5f, 1, 0.0001f, 0.6f, false, 0, "-50.00", "0.00",
          "100.00" },
        { "kv_z517_mix_sldr", "Mix", false, 0, 100, 0.1f, 1, false, 0, "0% D", "0% D", "100% D" },
        onOff ("kv_z517_dualmono_btn", "Dual Mono", false),
        { "kv_z517_hpfpos_btn", "HPF Pos", true, 0, 1, 1, 1, false, 1, "Pre Hammer", "Post Hammer",
          "Post Hammer" },
    };
    return table;
}

// JUCE's VST3 client turns a parameter's string id into its 32-bit ParamID: the id's hash with the top
// bit cleared.
inline juce::String vst3ParamIdFor (const char* id)
{
    // The hash is a signed int, so it is made unsigned before masking and the decimal text never
    // has a minus sign: a hash of -1 would give 2147483647.
    return juce::String (static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu);
}

// For the uri "urn:x" and the id "a" the result is "des:urn:x:a". Starting from a juce::String
// makes each + join text, which two bare char pointers could not do.
inline juce::String lv2ParamIdFor (const char* uri, const char* id)
{
    return juce::String ("des:") + uri + ":" + id;
}
} // namespace hosttest
