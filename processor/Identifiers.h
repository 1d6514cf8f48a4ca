#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Every fixed string through which the system names parameters, session values, state-chunk and
// preset elements. The constants are inline so that any translation unit that includes this header
// may use them from its own static initialisers: they are always built first. Compare identifiers by
// content (juce::String::operator==), never by address.
namespace ids
{
// Parameters, in host order.
inline const juce::String infoDump{ "kv_z517_infodump_btn" };
inline const juce::String bypass{ "kv_z517_bypass_btn" };
inline const juce::String polarity{ "kv_z517_pol_btn" };
inline const juce::String oversampling{ "kv_z517_os_btn" };
inline const juce::String lbActive{ "kv_z517_eq1act_btn" };
inline const juce::String lmbActive{ "kv_z517_eq2act_btn" };
inline const juce::String hmbActive{ "kv_z517_eq3act_btn" };
inline const juce::String hbActive{ "kv_z517_eq4act_btn" };
inline const juce::String lbStep{ "kv_z517_lbstp_btn" };
inline const juce::String lmbStep{ "kv_z517_lmbstp_btn" };
inline const juce::String hmbStep{ "kv_z517_mhbstp_btn" };
inline const juce::String hbStep{ "kv_z517_hbstp_btn" };
inline const juce::String lbFreq{ "kv_z517_eq1freq_sldr" };
inline const juce::String lmbFreq{ "kv_z517_eq2freq_sldr" };
inline const juce::String hmbFreq{ "kv_z517_eq3freq_sldr" };
inline const juce::String hbFreq{ "kv_z517_eq4freq_sldr" };
inline const juce::String lbGain{ "kv_z517_eq1gain_sldr" };
inline const juce::String lmbGain{ "kv_z517_eq2gain_sldr" };
inline const juce::String hmbGain{ "kv_z517_eq3gain_sldr" };
inline const juce::String hbGain{ "kv_z517_eq4gain_sldr" };
inline const juce::String hammer{ "kv_z517_hammeractv_btn" };
inline const juce::String voicing{ "kv_z517_voicing_sldr" };
inline const juce::String hpActive{ "kv_z517_hpactv_btn" };
inline const juce::String hpFreq{ "kv_z517_hpf_sldr" }; // a position 0..12, not a frequency
inline const juce::String lpActive{ "kv_z517_lpactv_btn" };
inline const juce::String lpFreq{ "kv_z517_lpf_btn" }; // a position 0..8, not a frequency
inline const juce::String tremorGain{ "kv_z517_trgain_btn" };
inline const juce::String mainOut{ "kv_z517_outgain_btn" };
inline const juce::String trimOut{ "kv_z517_trimout_s" };
inline const juce::String lbType{ "kv_z517_lbtype_sldr" };
inline const juce::String lmbType{ "kv_z517_lmbtype_sldr" };
inline const juce::String hmbType{ "kv_z517_mhbtype_sldr" };
inline const juce::String hbType{ "kv_z517_hbtype_sldr" };
inline const juce::String lsActive{ "kv_z517_lsactv_btn" };
inline const juce::String lsFreq{ "kv_z517_lsfreq_sldr" };
inline const juce::String lsGain{ "kv_z517_lsfgain_sldr" }; // low shelf gain ("lsf")
inline const juce::String hsActive{ "kv_z517_hsactv_btn" };
inline const juce::String hsFreq{ "kv_z517_hsfreq_sldr" };
inline const juce::String hsGain{ "kv_z517_lsgain_sldr" }; // high shelf gain, despite its name
inline const juce::String mix{ "kv_z517_mix_sldr" };
inline const juce::String dualMono{ "kv_z517_dualmono_btn" };
inline const juce::String hpfPosition{ "kv_z517_hpfpos_btn" };

// Stepped-frequency knobs of bands 1..4 (controls, not parameters: they set the band's frequency).
inline const juce::String lbStepFreqKnob{ "kv_z517_eq1stpfreq_sldr" };
inline const juce::String lmbStepFreqKnob{ "kv_z517_eq2stpfreq_sldr" };
inline const juce::String hmbStepFreqKnob{ "kv_z517_eq3stpfreq_sldr" };
inline const juce::String hbStepFreqKnob{ "kv_z517_eq4stpfreq_sldr" };

// Engine-internal keys of the transformer model's by-identifier setter.
inline const juce::String txEmuType{ "kv_z517_txemutype_sldr" };
inline const juce::String txEmuAmount{ "kv_z517_txemu_sldr" };

// Session extras.
inline const juce::String analyserPanel{ "kv_z612_plotter_btn" };
inline const juce::String meterMode{ "kv_z517_iometermode_btn" };
inline const juce::String windowWidth{ "kv_z517_wwidth" };
inline const juce::String windowHeight{ "kv_z517_wheight" };
inline const juce::String versionStamp{ "kv_z517_version" };

// Preset-file extras (presetName is also a legacy state-chunk extra).
inline const juce::String presetName{ "kv_z517_presetname" };
inline const juce::String presetNote{ "kv_z517_presetnote" };
inline const juce::String presetTags{ "kv_z517_presettags" };

// State-chunk attributes (versionCode is also a preset-file extra).
inline const juce::String loadedName{ "kv_z517_loadedname" };
inline const juce::String loadedPath{ "kv_z517_loadedpath" };
inline const juce::String loadedTime{ "kv_z517_loadedmtime" };
inline const juce::String sessionFormat{ "kv_z517_sessionfmt" };
inline const juce::String versionCode{ "kv_z517_versioncode" };

// Legacy extras of the Default preset, read once by the settings migration.
inline const juce::String legacyTooltips{ "kv_z517_tooltip_b" };
inline const juce::String legacyLabels{ "kv_z517_glbl_btn" };
inline const juce::String legacyInputTrace{ "kv_z612_inplot_btn" };
inline const juce::String legacyOutputTrace{ "kv_z612_outplot_btn" };
inline const juce::String legacyCurveRange{ "kv_z517_iirrange_sldr" };

// Element names, product name, extension, engine names and separators.
inline const juce::String paramElement{ "PARAM" };
inline const juce::String extraElement{ "EXTRA" };
inline const juce::String presetBaselineElement{ "PresetBaseline" };
inline const juce::String stateType{ "Z517" }; // parameter-tree state type, chunk and preset root
inline const juce::String productName{ "Z517 Daviro" };
inline const juce::String presetExtension{ ".Z517Preset" };
inline const juce::String mainEngineName{ "main" };
inline const juce::String iirEngineName{ "iir" };
inline const juce::String roleSeparator{ juce::CharPointer_UTF8 (" \xe2\x80\x94 ") }; // space, em dash, space
inline const juce::String favouritesSeparator{ "\n" };

// The identifiers of one EQ band (0 = LB, 1 = LMB, 2 = HMB, 3 = HB).
struct BandIds
{
    const juce::String& active;
    const juce::String& step;
    const juce::String& freq;
    const juce::String& gain;
    const juce::String& type;
    const juce::String& stepFreqKnob;
};

inline const std::array<BandIds, 4> bands{ {
    { lbActive, lbStep, lbFreq, lbGain, lbType, lbStepFreqKnob },
    { lmbActive, lmbStep, lmbFreq, lmbGain, lmbType, lmbStepFreqKnob },
    { hmbActive, hmbStep, hmbFreq, hmbGain, hmbType, hmbStepFreqKnob },
    { hbActive, hbStep, hbFreq, hbGain, hbType, hbStepFreqKnob },
} };

constexpr int numBands = 4;
} // namespace ids

// One host parameter: identifier, display name and kind, in host order.
struct ParameterInfo
{
    enum class Kind
    {
        toggle, // juce::AudioParameterBool
        ranged  // juce::AudioParameterFloat (positions and shapes included)
    };

    const juce::String& id;
    const char* displayName;
    Kind kind;
};

constexpr int numParameters = 42;

// The 42 parameters in host order (their index towards the host).
extern const std::array<ParameterInfo, numParameters> parameterTable;

// Index of a parameter identifier in parameterTable, -1 when it names no parameter.
int parameterIndex (const juce::String& id) noexcept;

// The table entry of a parameter identifier, nullptr when it names no parameter.
const ParameterInfo* findParameter (const juce::String& id) noexcept;
