#pragma once

#include "display/BandBubble.h"
#include "display/BandResponseEngine.h"
#include "display/DisplayMenus.h"
#include "display/SpectAnalyserComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class PluginProcessor;

// What the dot layer shows for one section.
struct BandDot
{
    float x = 0.0f;
    float y = 0.0f;
    float frequency = 100.0f;
    float gainDb = 0.0f;
    bool on = true;
};

// The EQ-curve display: the measured total curve, the own curve of each of the eight sections, one dot
// per section, grid, scales, frequency labels or piano keys, and the spectra behind them. Two layers
// are cached as images (the background, and the section and total curves); everything else on the dot
// layer is drawn per paint. It reads the parameter tree, never keeps values of its own, and follows the
// process-wide display settings on a 40 ms pass. Message thread only.
class IRGraph : public juce::Component, public juce::MultiTimer, public juce::ChangeListener
{
public:
    using CurveProvider = std::function<std::vector<double>()>;

    static constexpr float designHeight = 689.0f;
    static constexpr float designWidth = 720.0f;

    // Timer ids.
    static constexpr int settingsTimerId = 0;
    static constexpr int refreshTimerId = 6;
    static constexpr int cardHideTimerId = 100;
    static constexpr int cardFadeTimerId = 101;
    static constexpr int pianoNoteTimerId = 102;
    static constexpr int colourStoreTimerId = 103;
    static constexpr int messageTimerId = 104;

    // The dot layer over the whole view; it takes no clicks.
    class Overlay : public juce::Component
    {
    public:
        explicit Overlay (IRGraph& ownerView);
        void paint (juce::Graphics& g) override;

    private:
        IRGraph& owner;
    };

    // A chip of the header strip: 0 a switch, 1 a menu, 2 the piano switch.
    class Chip : public juce::Component
    {
    public:
        Chip (int chipKind, const juce::String& chipName);
        ~Chip() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        const int kind;
        bool hovered = false;
        bool on = false;
        float scale = 1.0f;
        juce::String text;
        juce::Colour colour{ 0u };
        std::function<void()> onClick;
    };

    IRGraph (PluginProcessor& processor, CurveProvider provider);
    ~IRGraph() override;

    // The editor's provider: the processor's latest measurement, read under its IR lock.
    static CurveProvider processorCurveProvider (PluginProcessor& processor);

    //==================================================================================================
    // The editor's operations.
    void setSampleRate (float rate);
    void setActive (bool on);
    bool isActive() const noexcept { return active; }
    void setSoloBand (int band, bool flag);

    //==================================================================================================
    // Refresh. syncFromParameters re-reads everything (timer 6, resize, rate and range changes).
    // requestSync is for edits: dots and card follow at once, rows, the measured magnitudes and the
    // total curve wait for the next refresh tick (at most one per tick).
    void syncFromParameters();
    void requestSync();
    bool isSyncPending() const noexcept { return syncPending; }
    BandResponseParams readBandResponseParams() const;
    bool updateDotPositions();
    void applyGlobalSettings();

    //==================================================================================================
    // Mapping.
    float freqToX (float hz) const noexcept;
    float xToFreq (float x) const noexcept;
    float dbToY (float db) const noexcept;
    float yToDb (float y) const noexcept;
    // The analyser's level axis beside the plot: 0 dB at the plot's top, the floor at its bottom.
    float analyserLevelY (float db) const noexcept;
    std::pair<float, float> bandRegion (int band) const;
    void setCurveRange (float db);
    float effectiveCurveRange (float db) const noexcept; // what setCurveRange makes of a requested range
    float getCurrentRange() const noexcept { return currentRange; }

    //==================================================================================================
    // Painting.
    void paint (juce::Graphics& g) override;
    void resized() override;
    void renderBackground (float scale);
    void paintAnalyserOverlay (juce::Graphics& g);
    void renderOverlayImage (float scale);
    void drawGrid (juce::Graphics& g);
    void drawPianoKeys (juce::Graphics& g);
    void drawFrequencyLabels (juce::Graphics& g);
    void drawLevelLabels (juce::Graphics& g);
    void drawSectionCurve (juce::Graphics& g, int row);
    void drawAuditionShade (juce::Graphics& g);
    void drawHintLine (juce::Graphics& g);
    void drawPianoMarkers (juce::Graphics& g);
    void drawDots (juce::Graphics& g);
    void drawReadout (juce::Graphics& g);
    void drawReadoutBox (juce::Graphics& g, const juce::String& text, float x, float y);

    static juce::String noteName (int midiNote);
    static bool isBlackKey (int midiNote) noexcept;
    juce::Rectangle<float> pianoKeyRect (int midiNote) const;
    juce::Range<int> pianoNoteRange() const;
    float totalCurveDbAt (float hz) const;
    static juce::String formatFrequency (float hz);
    static juce::String formatGainDb (float db);
    static juce::Colour dimmed (juce::Colour c);
    static const juce::String& hintText();
    static const juce::String& waitingText();
    // Where the waiting text goes: centred in the plot, moved off any dot it would lie under.
    juce::Rectangle<float> waitingTextBox() const;
    // The top of the hint strip along the plot's bottom.
    float hintStripTop() const noexcept;
    static const char* bandCardLabel (int band) noexcept;

    //==================================================================================================
    // Band card (filled and placed by the view).
    BandCardContent makeBandCardContent (int band) const;
    void placeBandCard();
    void showBandCard (int band);
    void hideBandCard();
    void hideBandCardLater();

    //==================================================================================================
    // Gestures on the dots, keys and the wheel; every write goes to the tree inside a host gesture.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;

    int hitTestDot (juce::Point<float> point) const;
    void clearSelection();
    void freeBand (int band);
    void nudgeBand (int band, int frequencySteps, int gainSteps, bool coarse);
    void addBandAt (float hz, float db);
    void setBandFrequency (int band, float hz);
    void setBandGainDb (int band, float db);
    float getBandGainDb (int band) const;
    // The frequency a band stands at in the tree (HP and LP: the dot's frequency of their position).
    float getBandFrequency (int band) const;

    void beginParameterGesture (const juce::String& id);
    void setParameterValue (const juce::String& id, float plainValue);
    float getParameterValue (const juce::String& id) const;
    void endAllGestures();

    // The card's operations.
    void toggleBandOn (int band);
    void toggleSoloFromCard (int band, bool flag);
    void setBandShape (int band, int shape);
    void toggleBandStepped (int band);
    void applyTypedFrequency (int band, const juce::String& text);
    void applyTypedGain (int band, const juce::String& text);

    // Typed values (0 = not understood) and value texts, in the classic locale.
    static float parseFrequencyText (const juce::String& text);
    // The typed gain in dB, or nothing when the text is not understood.
    static std::optional<float> parseGainText (const juce::String& text);
    // The index of the table entry nearest to x rounded (halves away from zero), among [first, last];
    // the first wins ties; -1 for an empty table.
    static int nearestEntry (const juce::Array<float>& table, float x, int first, int last);
    // The parts of the dot layer a crosshair readout at the point covers (its two lines and its box).
    juce::RectangleList<int> readoutArea (juce::Point<float> point) const;

    //==================================================================================================
    // Chips and menus.
    void showRangeMenu();
    void setCurveRangeAndSave (float db);
    void showAnalyserMenu();
    void applyAnalyserMenuChoice (int id);
    void setAnalyserFrozen (bool frozen);
    void showTraceColourMenu (int band);
    void applyColourMenuChoice (int band, int id, juce::Rectangle<int> dotArea);
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void showTransientMessage (const juce::String& text);

    // The menu seam: by default the editor's opener (editorMenuOpener); tests record here.
    std::function<void (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                        std::function<void (int)> onChoice)>
        openMenu;

    // Opens the colour picker's call-out box; by default asynchronously and modal. Tests open it without
    // the modal state, which needs a window on screen.
    std::function<juce::CallOutBox&(std::unique_ptr<juce::Component>, juce::Rectangle<int>, juce::Component*)>
        launchCallOut;

    void timerCallback (int timerID) override;

    //==================================================================================================
    // Model (read by the painter, the editor's help and the tests).
    const float maxRange = 26.0f;
    PluginProcessor& processor;
    CurveProvider curveProvider;
    SpectAnalyserComponent analyser;
    Overlay overlay;
    BandBubble card;
    BandResponseEngine responses;
    juce::Rectangle<int> plotArea, chipStrip, pianoStrip;
    float sampleRate = 44100.0f;
    float minFrequency = 10.0f;
    float minDb = -26.0f, maxDb = 26.0f;
    float currentRange = 0.0f;
    bool pianoShown = false;
    bool active = true; // an active view counts as showing the curve (the processor measures for it)
    juce::Image backgroundImage;
    float backgroundScale = 1.0f;
    bool backgroundDirty = true;
    juce::Image overlayImage;
    float overlayScale = 1.0f;
    bool overlayDirty = true;
    juce::Rectangle<int> overlayContent; // the pixels of overlayImage that anything was drawn into
    juce::Component::SafePointer<juce::CallOutBox> colourPickerBox;
    juce::Component::SafePointer<juce::ColourSelector> colourSelector;
    int pendingColourBand = -1;
    juce::Path totalCurve;
    std::vector<double> lastMagnitudes;
    juce::Rectangle<int> lastPlotArea;
    float lastSampleRate = -1.0f, lastMinDb = 1.0e9f, lastMaxDb = 1.0e9f;
    BandResponseParams bandParams;
    std::array<BandDot, numBandRows> dots;
    std::array<juce::Colour, numBandRows> sectionColours;
    int hoveredBand = -1, draggedBand = -1, cardBand = -1, colourMenuBand = -1;
    juce::String transientMessage;
    std::vector<juce::RangedAudioParameter*> openGestures;
    float cardAlpha = 1.0f;
    int pianoNote = -1;
    int soloBand = -1;
    bool soloFlag = false;
    int lastSpecRange = 0, lastSpecResolution = -1, lastSpecSpeed = -1, lastSpecTilt = -1;

    // Interaction state the gestures fill in (read by the painter).
    std::array<bool, numBandRows> selected{};
    juce::Point<float> lastMousePosition;
    bool mouseInPlot = false;
    bool dragging = false;
    int axisLock = 0; // 0 none, 1 frequency only, 2 gain only
    // The axis a drag works on (0 undecided, 1 frequency, 2 gain) and the last one decided; the editor's
    // help shows the gain text while a dot's gain is dragged.
    int dragAxis = 0, lastDragAxis = 0;
    bool dragWorksOnGain() const noexcept { return dragAxis == 2 || (dragAxis == 0 && lastDragAxis == 2); }

    // Identifier tables by section (empty where a section has none).
    std::array<juce::String, numBandRows> onIds, frequencyIds, gainIds;
    std::array<juce::String, 4> steppedIds, shapeIds;
    std::array<const juce::Array<float>*, 4> stepLabelTables{};

    // Drag, keyboard and wheel state of the gestures: the focused band takes keys and the wheel; a drag
    // moves the drag set from the start values, re-based whenever Shift or Ctrl changes (which also frees the
    // Ctrl lock, axisLock). pressPosition is where the drag began (the help's axis).
    int focusedBand = -1;
    bool keyboardArmed = false;
    std::array<bool, numBandRows> dragSet{};
    juce::Point<float> mouseDownPosition, pressPosition;
    float dragStartFrequency = 0.0f, dragStartGainDb = 0.0f;
    std::array<float, numBandRows> startFrequencies{}, startGainsDb{};
    bool startShift = false, startCtrl = false;
    float wheelAccumulator = 0.0f;

    Chip inChip{ 0, "kPlotIn" };
    Chip outChip{ 0, "kPlotOut" };
    Chip rangeChip{ 1, "kPlotRange" };
    Chip analyserChip{ 1, "kPlotAnalyser" };
    Chip pianoChip{ 2, "kPlotPiano" };

    // Counters for tests and benchmarks.
    int backgroundRenders = 0, overlayRenders = 0, curveRebuilds = 0, providerCalls = 0;

private:
    float readRaw (const juce::String& id, float fallback) const;
    void refreshCard();
    void openMenuPages (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                        std::function<void (int)> onChoice);
    void writeColourNow (int band);
    void soloFollows (int band);
    void rebaseDrag (juce::Point<float> at);
    void showCardAfterEdit (int band);
    void restoreCardOpacity();

    bool syncPending = false;
    juce::Rectangle<float> overlayDrawn; // plot coordinates, while the curve layer renders
    // x of every bin of the total curve for the plot, rate and bin count it was built for.
    std::vector<float> binX;
    juce::Rectangle<int> binXPlot;
    float binXRate = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IRGraph)
};
