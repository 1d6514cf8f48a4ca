/*
 * Turns parameter values and the processor's magnitudes into the band dots, the total curve and
 * the chips of the plot. Parameters are read into bandParams, which feeds the response engine and
 * then the dots; syncFromParameters also rebuilds the curve path if its inputs differ, and asks
 * the overlay to repaint. One timer drives that sync, a second polls the process-wide
 * GlobalUiSettings, and the others are one-shots or the card's fade. A sync does nothing until
 * resized has given the plot an area. Remembered last values and dirty flags keep idle ticks from
 * redrawing.
 */
#include "IRGraph.h"

#include "display/DisplayText.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

using namespace displaytext;

namespace
{
constexpr juce::uint32 accentColour = 0xfff2b134u;

juce::Colour argb (juce::uint32 v)
{
    return juce::Colour (v);
}

// Rounding halves away from zero.
int roundAway (double v) noexcept
{
    // 2.5 gives 3 here but 2 with displaytext::roundEven. Table positions and shapes go through
    // this one, pixel layout through the other.
    return (int)std::round (v);
}
} // namespace

//======================================================================================================
IRGraph::Overlay::Overlay (IRGraph& ownerView)
    : owner (ownerView)
{
    // resized stretches the overlay over the whole view, so without this it would take the clicks
    // meant for the view beneath it.
    setInterceptsMouseClicks (false, false);
}

void IRGraph::Overlay::paint (juce::Graphics& g)
{
    owner.paintAnalyserOverlay (g);
}

//======================================================================================================
IRGraph::Chip::Chip (int chipKind, const juce::String& chipName)
    : kind (chipKind)
{
    setName (chipName);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

IRGraph::Chip::~Chip() = default;

void IRGraph::Chip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void IRGraph::Chip::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void IRGraph::Chip::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

// Kind 0 is a text toggle tinted while on, kind 1 a text with a drop-down triangle that looks the
// same whether `on` is set or not, and any other kind draws a small keyboard. All sizes follow
// `scale`, which resized sets.
void IRGraph::Chip::paint (juce::Graphics& g)
{
    const auto s = scale;
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto corner = 5.0f * s;

    juce::Colour background;
    if (kind == 2 && on)
        background = hovered ? colour.brighter (0.08f) : colour;
    else if (kind == 0 && on)
        background = withAlphaByte (colour, hovered ? 107 : 87);
    else
        background = argb (hovered ? 0x33ffffffu : 0x1effffffu);
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    juce::Colour outline;
    if (kind == 2 && on)
        outline = colour.darker (0.35f);
    else if (kind == 0 && on)
        outline = withAlphaByte (colour, 0xe6);
    else
        outline = argb (0x30ffffffu);
    g.setColour (outline);
    // The half-pixel inset centres the one-pixel line on whole pixels; the lower limit of 0 keeps
    // the size from going negative on a chip that has not been laid out.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), corner, 1.0f);

    const auto chipFont = font (13.0f * s);
    if (kind == 0)
    {
        g.setColour (argb (on ? 0xfff4f4f4u : 0x8cffffffu));
        drawLine (g, text, chipFont, { 0.0f, 0.0f, w, h }, juce::Justification::centred, true);
    }
    else if (kind == 1)
    {
        // Everything is spaced in units of b. At scale 1 and a width of 100, b is 8: the text box
        // runs from 8 to 84 and the triangle from 84 to 92, so the two do not overlap.
        const auto b = (float)roundEven (8.0 * s);
        g.setColour (argb (0xfff4f4f4u));
        drawLine (g, text, chipFont, { b, 0.0f, w - 3.0f * b, h }, juce::Justification::centredLeft, true);
        const auto cx = w - b - b / 2.0f;
        juce::Path triangle;
        triangle.addTriangle (cx - b / 2.0f, h / 2.0f - b / 4.0f, cx + b / 2.0f, h / 2.0f - b / 4.0f, cx,
                              h / 2.0f + 0.3f * b);
        g.setColour (withAlphaByte (colour, hovered ? 255 : 217));
        g.fillPath (triangle);
    }
    else
    {
        // Five light keys share the width left after the margins. At scale 1 a chip of 34 by 24
        // gives keys 4 apart and 12 high, the first drawn from x = 7.5.
        const auto p = std::max (0.0f, w - 14.0f * s) / 5.0f;
        const auto k = std::max (0.0f, h - 12.0f * s);
        const auto top = 6.0f * s;
        const auto x0 = 7.0f * s;
        g.setColour (on ? colour.brighter (0.12f) : argb (0x8cffffffu));
        for (int i = 0; i < 5; ++i)
            g.fillRect (x0 + (float)i * p + 0.5f, top, p - 1.0f, k);
        g.setColour (argb (on ? 0xff383838u : 0xff141418u));
        // Dark keys sit on the borders after light keys 1, 2 and 4. Border 3 stays empty, like the
        // one between E and F when the keys are read as C to G.
        for (int j : { 1, 2, 4 })
            g.fillRect (x0 + (float)j * p - 0.3f * p, top, 0.6f * p, 0.58f * k);
    }
}

//======================================================================================================
IRGraph::IRGraph (PluginProcessor& p, CurveProvider provider)
    : processor (p)
    , curveProvider (std::move (provider))
    , analyser (p)
    , overlay (*this)
{
    // The destructor calls curveViewHidden only while `active` is set, so a view already hidden
    // through setActive (false) is not reported a second time.
    processor.curveViewShown();
    setInterceptsMouseClicks (true, true);
    setName ("kPlot");

    // These tables are indexed by BandResponseRow, so their order must follow that enum; the
    // stepped and shape tables cover just its first four rows.
    onIds = { ids::lbActive, ids::lmbActive, ids::hmbActive, ids::hbActive,
              ids::hpActive, ids::lpActive,  ids::lsActive,  ids::hsActive };
    frequencyIds = { ids::lbFreq, ids::lmbFreq, ids::hmbFreq, ids::hbFreq,
                     ids::hpFreq, ids::lpFreq,  ids::lsFreq,  ids::hsFreq };
    // The two pass filters have no gain parameter. Their empty ids stay in place to keep the
    // shelves at their row index.
    gainIds = { ids::lbGain, ids::lmbGain, ids::hmbGain, ids::hbGain, {}, {}, ids::lsGain, ids::hsGain };
    steppedIds = { ids::lbStep, ids::lmbStep, ids::hmbStep, ids::hbStep };
    shapeIds = { ids::lbType, ids::lmbType, ids::hmbType, ids::hbType };
    stepLabelTables = { &lbStepLabelHz, &lmbStepLabelHz, &hmbStepLabelHz, &hbStepLabelHz };
    for (int i = 0; i < numBandRows; ++i)
        sectionColours[(size_t)i] = juce::Colour (GlobalUiSettings::bandColours[(size_t)i].load());

    // Children added later lie in front: the overlay covers the analyser, the card covers the
    // overlay, and the chips come on top. The card stays invisible until a band needs it.
    addAndMakeVisible (analyser);
    addAndMakeVisible (overlay);
    addChildComponent (card);

    inChip.text = "IN";
    inChip.colour = argb (0xffe8e8e8u);
    outChip.text = "OUT";
    outChip.colour = argb (0xff8fb4d6u);
    rangeChip.colour = argb (accentColour);
    pianoChip.colour = argb (0xffac9b54u);
    analyserChip.text = "ANALYZER";
    analyserChip.colour = argb (accentColour);
    for (auto* chip : { &inChip, &outChip, &rangeChip, &analyserChip, &pianoChip })
        addAndMakeVisible (*chip);

    juce::Component::SafePointer<IRGraph> safe (this);
    analyserChip.onClick = [safe]
    {
        if (safe != nullptr)
            safe->showAnalyserMenu();
    };
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    // The starting state is set by hand because applyGlobalSettings acts only on differences: a
    // setting that already matches the chip would leave the analyser's hidden flags untouched.
    inChip.on = GlobalUiSettings::showInputSpectrum.load() == 1;
    outChip.on = GlobalUiSettings::showOutputSpectrum.load() == 1;
    analyser.setInputHidden (!inChip.on);
    analyser.setOutputHidden (!outChip.on);

    // The chip is not flipped here. The new value goes into the shared setting and the settings
    // file, and applyGlobalSettings then finds the difference and updates chip and view, by the
    // same path as a change made elsewhere.
    auto toggle = [safe] (std::atomic<int>& setting, const char* key, Chip IRGraph::*chip)
    {
        if (safe == nullptr)
            return;
        const auto v = ((*safe).*chip).on ? 0 : 1;
        setting.store (v);
        writeGlobalIntSetting (key, v);
        safe->applyGlobalSettings();
    };
    inChip.onClick = [toggle]
    { toggle (GlobalUiSettings::showInputSpectrum, settingsKeys::inputSpectrumOn, &IRGraph::inChip); };
    outChip.onClick = [toggle]
    { toggle (GlobalUiSettings::showOutputSpectrum, settingsKeys::outputSpectrumOn, &IRGraph::outChip); };
    pianoChip.onClick = [toggle]
    { toggle (GlobalUiSettings::showPiano, settingsKeys::pianoOn, &IRGraph::pianoChip); };
    rangeChip.onClick = [safe]
    {
        if (safe != nullptr)
            safe->showRangeMenu();
    };

    pianoShown = GlobalUiSettings::showPiano.load() == 1;
    pianoChip.on = pianoShown;

    // The opener is looked up at each call, not captured, so one installed after this view was
    // built is still found. While none is installed, the request is dropped.
    openMenu = [] (juce::Component& anchor, juce::Point<int> point, std::vector<InlineMenu::Page> pages,
                   std::function<void (int)> onChoice)
    {
        if (auto& opener = editorMenuOpener())
            opener (anchor, point, std::move (pages), std::move (onChoice));
    };

    launchCallOut = [] (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                        juce::Component* parent) -> juce::CallOutBox&
    { return juce::CallOutBox::launchAsynchronously (std::move (content), area, parent); };

    applyGlobalSettings();

    card.onPowerClicked = [this] (int band) { toggleBandOn (band); };
    card.onSoloClicked = [this] (int band, bool flag) { toggleSoloFromCard (band, flag); };
    card.onShapeClicked = [this] (int band, int shape) { setBandShape (band, shape); };
    card.onStepClicked = [this] (int band) { toggleBandStepped (band); };
    card.onFrequencyTyped = [this] (int band, const juce::String& text) { applyTypedFrequency (band, text); };
    card.onGainTyped = [this] (int band, const juce::String& text) { applyTypedGain (band, text); };
    // The mouse over the card or an open value editor holds the card; leaving it starts the hide delay.
    card.onMouseOver = [this]
    {
        stopTimer (cardHideTimerId);
        stopTimer (cardFadeTimerId);
        restoreCardOpacity();
    };
    card.onMouseLeft = [this] { hideBandCardLater(); };
    card.onValueEditorShown = [this] (bool shown)
    {
        // An open editor holds the card just as the mouse does. Closing it restarts the hide delay
        // and takes the keyboard focus back, but only while the view is on screen, since a
        // component that is not showing cannot take it.
        if (shown)
        {
            card.onMouseOver();
            return;
        }
        hideBandCardLater();
        if (isShowing())
            grabKeyboardFocus();
    };

    // Called without a comparison, unlike in applyGlobalSettings, so that the dB limits and the
    // chip's text are set even when the stored range equals the starting one.
    setCurveRange (GlobalUiSettings::curveRangeDb.load());
    responses.prepare (sampleRate);

    startTimer (refreshTimerId, 30);
    startTimer (settingsTimerId, 40);
}

IRGraph::CurveProvider IRGraph::processorCurveProvider (PluginProcessor& p)
{
    // The result is built before the lock is released, so the caller can work on it without
    // holding irLock. The lambda refers to the processor, which must therefore outlive it.
    return [&p]
    {
        const juce::ScopedLock lock (p.irLock);
        return p.irProcessor.getMagnitudes();
    };
}

IRGraph::~IRGraph()
{
    if (active)
        processor.curveViewHidden();
    endAllGestures();
    // The solo lives in the engines, not in the view; without this a closed view would leave a
    // section soloed.
    setSoloBand (-1, false);
    if (colourSelector != nullptr)
        colourSelector->removeChangeListener (this);
    if (colourPickerBox != nullptr)
        colourPickerBox->dismiss();
    // A running store timer means the last picked colour has not been written yet. This test has
    // to come before the timer is stopped, or that colour would be lost.
    if (isTimerRunning (colourStoreTimerId) && pendingColourBand >= 0)
        writeColourNow (pendingColourBand);
    stopTimer (colourStoreTimerId);
    for (int id : { settingsTimerId, refreshTimerId, cardHideTimerId, cardFadeTimerId, pianoNoteTimerId,
                    messageTimerId })
        stopTimer (id);
}

//======================================================================================================
float IRGraph::freqToX (float hz) const noexcept
{
    // The axis is logarithmic: the geometric mean of minFrequency and half the sample rate falls
    // on the middle of the plot. The lower limit of 0.001 keeps 0 Hz out of the logarithm, and the
    // clamp puts anything off the axis on the nearer edge.
    const auto lo = std::log10 ((double)minFrequency);
    const auto hi = std::log10 ((double)sampleRate * 0.5);
    const auto c = juce::jlimit (lo, hi, std::log10 (std::max (0.001, (double)hz)));
    return (float)(plotArea.getWidth() * (c - lo) / (hi - lo) + plotArea.getX());
}

float IRGraph::xToFreq (float x) const noexcept
{
    const auto lo = std::log10 ((double)minFrequency);
    const auto hi = std::log10 ((double)sampleRate * 0.5);
    // Positions outside the plot give the frequency of the nearer edge, and the minimum width of 1
    // avoids a division by zero before the first layout.
    const auto t = juce::jlimit (0.0, 1.0, (double)(x - plotArea.getX()) / std::max (plotArea.getWidth(), 1));
    return (float)std::pow (10.0, lo + (hi - lo) * t);
}

float IRGraph::dbToY (float db) const noexcept
{
    // maxDb lies on the top edge. With limits of -12 and 12 and a height of 240, 0 dB lies 120
    // below the top and -6 dB 180 below. Nothing is clamped here; the dots and the curve limit the
    // result themselves.
    return (float)plotArea.getHeight() * (db - maxDb) / (minDb - maxDb) + (float)plotArea.getY();
}

float IRGraph::yToDb (float y) const noexcept
{
    return (y - (float)plotArea.getY()) * (minDb - maxDb) / (float)std::max (plotArea.getHeight(), 1) + maxDb;
}

float IRGraph::analyserLevelY (float db) const noexcept
{
    // Traces have their own axis, independent of the curve's range: with a floor of -90, a level
    // of -45 dB lies halfway down.
    return analyserLevelToY (db, (float)plotArea.getY(), (float)plotArea.getHeight(), analyserFloorDb);
}

std::pair<float, float> IRGraph::bandRegion (int band) const
{
    if (band < 0 || band >= numBandRows)
        return { 0.0f, 0.0f };
    const auto f = dots[(size_t)band].frequency;
    if (band <= hbRow)
    {
        const auto shape = bandParams.bandShape[(size_t)band];
        const auto p = shape == 2 ? 1.0f : (shape == 1 ? 2.0f : 1.5f);
        const auto low = f * std::pow (2.0f, -p / 2.0f);
        return { low, std::max (f * std::pow (2.0f, p / 2.0f), low) };
    }
    if (band == highPassRow || band == lowShelfRow)
        return { 0.0f, std::max (f, 0.0f) };
    return { f, std::max (1.0e9f, f) };
}

// A value below 2 dB or one that is not finite becomes maxRange, not 2: a stored 1 opens the full
// range. This also keeps a stored 0 from making the span that dbToY divides by zero.
float IRGraph::effectiveCurveRange (float db) const noexcept
{
    auto r = std::isfinite (db) ? db : maxRange;
    if (r < 2.0f)
        r = std::max (maxRange, 2.0f);
    return std::min (r, maxRange);
}

void IRGraph::setCurveRange (float db)
{
    const auto r = effectiveCurveRange (db);
    currentRange = r;
    minDb = -r;
    maxDb = r;
    rangeChip.text =
        juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (roundAway (r)) + " dB";
    rangeChip.repaint();
    backgroundDirty = true;
    overlayDirty = true;
    // An empty remembered area makes the comparison in syncFromParameters fail, which forces the
    // curve to be rebuilt.
    lastPlotArea = {};
    syncFromParameters();
    repaint();
}

//======================================================================================================
float IRGraph::readRaw (const juce::String& id, float fallback) const
{
    if (id.isEmpty())
        return 0.0f;
    auto* parameter = processor.parameterTree.getParameter (id);
    auto* raw = processor.parameterTree.getRawParameterValue (id);
    if (parameter == nullptr || raw == nullptr)
        return 0.0f;
    const auto v = raw->load();
    if (std::isfinite (v))
        return v;
    // A value that is not a number would never compare equal and recompute its row on every tick: it
    // reads as the parameter's default.
    const auto d = parameter->convertFrom0to1 (parameter->getDefaultValue());
    return std::isfinite (d) ? d : fallback;
}

BandResponseParams IRGraph::readBandResponseParams() const
{
    BandResponseParams out;
    // huntedBand counts from 1, so row 0 is hunted when it reads 1. While a force mode is on, the
    // curve and the dot show the forced gain of plus or minus 12 dB in place of the parameter.
    const auto huntedBand = processor.mainEngine.hunting.huntedBand;
    const auto huntingMode = processor.mainEngine.hunting.huntingMode.load();
    for (int i = 0; i < 4; ++i)
    {
        out.bandFrequency[(size_t)i] = readRaw (frequencyIds[(size_t)i], out.bandFrequency[(size_t)i]);
        out.bandGain[(size_t)i] = readRaw (gainIds[(size_t)i], out.bandGain[(size_t)i]);
        if (huntedBand == i + 1 && huntingMode == SubProcessor::huntForcePlus12)
            out.bandGain[(size_t)i] = 12.0f;
        else if (huntedBand == i + 1 && huntingMode == SubProcessor::huntForceMinus12)
            out.bandGain[(size_t)i] = -12.0f;
        out.bandShape[(size_t)i] = juce::jlimit (0, 2, roundAway (readRaw (shapeIds[(size_t)i], 2.0f)));
    }
    // The pass filters' parameters carry a position in their step table, not a frequency. A raw
    // 2.6 selects entry 3, and the clamp keeps later table lookups in bounds.
    out.hpPosition = juce::jlimit (0, hpfStepHz.size() - 1, roundAway (readRaw (ids::hpFreq, 0.0f)));
    out.lpPosition = juce::jlimit (0, lpfStepHz.size() - 1, roundAway (readRaw (ids::lpFreq, 8.0f)));
    out.lsFrequency = readRaw (ids::lsFreq, out.lsFrequency);
    out.lsGain = readRaw (ids::lsGain, out.lsGain);
    out.hsFrequency = readRaw (ids::hsFreq, out.hsFrequency);
    out.hsGain = readRaw (ids::hsGain, out.hsGain);
    return out;
}

// Works from bandParams and the measured rows, so both have to be up to date before it. Returns
// true when a dot moved or switched, which lets callers skip the repaint otherwise.
bool IRGraph::updateDotPositions()
{
    bool changed = false;
    const auto top = (float)plotArea.getY();
    const auto bottom = (float)plotArea.getBottom();
    for (int i = 0; i < numBandRows; ++i)
    {
        float f = 100.0f, g = 0.0f;
        bool on = readRaw (onIds[(size_t)i], 1.0f) > 0.5f;
        if (i <= hbRow)
        {
            f = bandParams.bandFrequency[(size_t)i];
            g = bandParams.bandGain[(size_t)i];
        }
        else if (i == highPassRow)
        {
            const auto position = bandParams.hpPosition;
            // Position 0 means off. The dot then waits at entry 1, shown as off, so there is still
            // something to grab. A pass filter has no gain, so its dot sits at the level of its
            // own response there.
            f = hpfStepHz[position >= 1 ? position : 1];
            g = responses.responseAt (highPassRow, f);
            on = on && position > 0;
        }
        else if (i == lowPassRow)
        {
            const auto last = lpfStepHz.size() - 1;
            const auto position = bandParams.lpPosition;
            // Here the last position is the off one: in a table of nine entries, position 8 places
            // the dot at entry 7 and marks it off.
            f = lpfStepHz[position < last ? position : last - 1];
            // Keeps the dot inside the axis at low rates; at 44100 Hz the limit is 20947.5 Hz.
            f = std::min (f, 0.95f * sampleRate / 2.0f);
            g = responses.responseAt (lowPassRow, f);
            on = on && position < last;
        }
        else
        {
            f = i == lowShelfRow ? bandParams.lsFrequency : bandParams.hsFrequency;
            // The shelf parameters are raw values x with a far-side level of 1 + 2x, so 0.5 means
            // a level of 2, about +6 dB.
            g = shelfGainToDb (i == lowShelfRow ? bandParams.lsGain : bandParams.hsGain);
        }

        const auto x = freqToX (f);
        // A dot beyond the visible range stays on the edge, while gainDb keeps the real value for
        // the texts.
        const auto y = juce::jlimit (top, bottom, dbToY (g));
        auto& dot = dots[(size_t)i];
        if (dot.x != x || dot.y != y || dot.frequency != f || dot.gainDb != g || dot.on != on)
        {
            dot = { x, y, f, g, on };
            changed = true;
        }
    }
    return changed;
}

void IRGraph::refreshCard()
{
    if (card.isVisible() && cardBand >= 0)
    {
        card.setContent (makeBandCardContent (cardBand));
        placeBandCard();
    }
}

// Moves the dots and the card at once but leaves measuring and the curve to the next refresh tick,
// so a burst of changes costs one rebuild per tick. With that timer stopped no tick would come, so
// the full sync runs right away.
void IRGraph::requestSync()
{
    if (getWidth() <= 0 || plotArea.getWidth() <= 0 || plotArea.getHeight() <= 0)
        return;
    bandParams = readBandResponseParams();
    const auto dotsChanged = updateDotPositions();
    refreshCard();
    if (dotsChanged)
        overlay.repaint();
    syncPending = true;
    if (!isTimerRunning (refreshTimerId))
        syncFromParameters();
}

void IRGraph::syncFromParameters()
{
    if (getWidth() <= 0 || plotArea.getWidth() <= 0 || plotArea.getHeight() <= 0)
        return;
    syncPending = false;

    bandParams = readBandResponseParams();
    // Has to run before updateDotPositions, because the pass-filter dots take their height from
    // the rows measured here.
    if (responses.update (bandParams))
        overlayDirty = true;

    if (curveProvider)
    {
        auto m = curveProvider();
        ++providerCalls;
        // A value that is not finite draws as 0 dB; replacing it before the comparison keeps a NaN from
        // rebuilding the curve on every tick.
        for (auto& v : m)
            if (!std::isfinite (v))
                v = 1.0;

        const auto same = m == lastMagnitudes && plotArea == lastPlotArea && sampleRate == lastSampleRate &&
                          minDb == lastMinDb && maxDb == lastMaxDb;
        if (!same)
        {
            lastMagnitudes = std::move (m);
            lastPlotArea = plotArea;
            lastSampleRate = sampleRate;
            lastMinDb = minDb;
            lastMaxDb = maxDb;
            overlayDirty = true;
            ++curveRebuilds;
            totalCurve.clear();

            const auto n = lastMagnitudes.size();
            // The x positions depend only on the bin count, the plot and the rate, so a change of
            // level alone reuses them. Bin j of n lies at rate * j / 2n: at 48000 Hz with 1024
            // bins, bin 1 is 23.4375 Hz.
            if (binX.size() != n || binXPlot != plotArea || binXRate != sampleRate)
            {
                binX.resize (n);
                for (size_t j = 0; j < n; ++j)
                    binX[j] = freqToX ((float)((double)sampleRate * (double)j / (2.0 * (double)n)));
                binXPlot = plotArea;
                binXRate = sampleRate;
            }
            // Two pixels of overshoot let a curve that leaves the range run just outside the plot
            // instead of along its border.
            const auto top = (float)plotArea.getY() - 2.0f;
            const auto bottom = (float)plotArea.getBottom() + 2.0f;
            bool started = false;
            totalCurve.preallocateSpace ((int)n * 3 + 3);
            for (size_t j = 0; j < n; ++j)
            {
                const auto v = lastMagnitudes[j];
                const auto f = (double)sampleRate * (double)j / (2.0 * (double)n);
                // freqToX puts everything below minFrequency on the left edge, where these points
                // would pile up in a vertical line. Those from half of it upwards are kept so the
                // curve starts at the edge.
                if (f < 0.5 * minFrequency)
                    continue;
                const auto db = v > 0.0 ? std::max (-120.0, 20.0 * std::log10 (v)) : -120.0;
                const auto y = juce::jlimit (top, bottom, dbToY ((float)db));
                if (!started)
                {
                    totalCurve.startNewSubPath (binX[j], y);
                    started = true;
                }
                else
                {
                    totalCurve.lineTo (binX[j], y);
                }
            }
        }
    }

    const auto dotsChanged = updateDotPositions();
    refreshCard();
    if (overlayDirty || dotsChanged)
        overlay.repaint();
}

// Brings the view in line with the shared settings. Each one is compared with what was last
// applied, so calling this on every settings tick costs little and repaints only on a change.
void IRGraph::applyGlobalSettings()
{
    const auto in = GlobalUiSettings::showInputSpectrum.load() == 1;
    const auto out = GlobalUiSettings::showOutputSpectrum.load() == 1;
    if (inChip.on != in)
    {
        inChip.on = in;
        inChip.repaint();
        analyser.setInputHidden (!in);
        analyser.repaint();
    }
    if (outChip.on != out)
    {
        outChip.on = out;
        outChip.repaint();
        analyser.setOutputHidden (!out);
        analyser.repaint();
    }

    // Compared as applied: a stored range the axis cannot take (below 2 dB) must not re-apply every pass.
    const auto range = GlobalUiSettings::curveRangeDb.load();
    if (effectiveCurveRange (range) != currentRange)
        setCurveRange (range);

    const auto piano = GlobalUiSettings::showPiano.load() == 1;
    if (piano != pianoShown)
    {
        pianoShown = piano;
        pianoChip.on = piano;
        pianoChip.repaint();
        pianoNote = -1;
        backgroundDirty = true;
        repaint();
    }

    const auto specRange = GlobalUiSettings::analyserRangeDb.load();
    if (specRange != lastSpecRange)
    {
        lastSpecRange = specRange;
        // The sign of the setting does not matter: 90 and -90 both give a floor of -90. The floor
        // is shared, so this moves the axis of every analyser in the process.
        analyserFloorDb = -(float)std::abs (specRange);
        backgroundDirty = true;
        repaint();
    }
    const auto resolution = GlobalUiSettings::analyserResolution.load();
    if (resolution != lastSpecResolution)
    {
        lastSpecResolution = resolution;
        analyser.resolutionOrder = resolution;
    }
    const auto speed = GlobalUiSettings::analyserSpeed.load();
    if (speed != lastSpecSpeed)
    {
        lastSpecSpeed = speed;
        analyser.setSpeedIndex (speed);
    }
    const auto tilt = GlobalUiSettings::analyserTiltTenths.load();
    if (tilt != lastSpecTilt)
    {
        lastSpecTilt = tilt;
        // The setting counts tenths, so 45 becomes a tilt of 4.5.
        analyser.setTilt ((float)tilt * 0.1f);
    }

    bool coloursChanged = false;
    for (int i = 0; i < numBandRows; ++i)
    {
        const juce::Colour c (GlobalUiSettings::bandColours[(size_t)i].load());
        if (c != sectionColours[(size_t)i])
        {
            sectionColours[(size_t)i] = c;
            coloursChanged = true;
        }
    }
    if (coloursChanged)
    {
        overlayDirty = true;
        if (card.isVisible() && cardBand >= 0)
            card.setContent (makeBandCardContent (cardBand));
        overlay.repaint();
    }
}

//======================================================================================================
void IRGraph::setSampleRate (float rate)
{
    if (!std::isfinite (rate) || rate <= 0.0f)
        return;
    sampleRate = rate;
    // Marks every row stale, so the sync below measures them all at the new rate. Half the rate is
    // the right end of the axis, which is why the background is redrawn too.
    responses.prepare (rate);
    backgroundDirty = true;
    syncFromParameters();
    repaint();
}

void IRGraph::setSoloBand (int band, bool flag)
{
    // A flag without a band is dropped, so (-1, true) counts as "no solo" and returns early if
    // that is already the state.
    flag = flag && band >= 0;
    if (band == soloBand && flag == soloFlag)
        return;
    soloBand = band;
    soloFlag = flag;
    for (auto* engine : { &processor.mainEngine, &processor.iirEngine })
    {
        engine->soloSection.store (band);
        engine->soloEnabled.store (flag ? 1 : 0);
    }
    if (processor.irReady.load() == 1)
        processor.curveDirty.store (true);
    overlayDirty = true;
    if (card.isVisible() && cardBand >= 0)
        card.setContent (makeBandCardContent (cardBand));
    overlay.repaint();
}

void IRGraph::setActive (bool on)
{
    if (on == active)
        return;
    active = on;
    if (on)
        processor.curveViewShown();
    else
        processor.curveViewHidden();
    if (on)
    {
        startTimer (refreshTimerId, 30);
    }
    else
    {
        stopTimer (refreshTimerId);
        // Hiding the view ends its solo, since the user could no longer see or release it there.
        // The settings timer keeps running and checks visibility itself.
        setSoloBand (-1, false);
    }
    if (analyser.running != on)
    {
        analyser.running = on;
        if (on)
        {
            analyser.startTimer (SpectAnalyserComponent::tickIntervalMs);
        }
        else
        {
            analyser.stopTimer();
            return;
        }
    }
    if (on)
    {
        overlayDirty = true;
        overlay.repaint();
    }
}

//======================================================================================================
void IRGraph::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto u = (double)h / designHeight;
    // The layout is proportional to the view. For 1000 by 500 the chip strip is 28 high, the plot
    // starts at (15, 30) and measures 945 by 450, and the piano strip lies below its bottom edge
    // at 480.
    const auto S = roundEven (0.055 * h);
    chipStrip = { 0, 0, w, S };
    const auto X = roundEven (0.015 * w);
    const auto Y = S + roundEven (0.004 * h);
    const auto W = roundEven (0.945 * w);
    const auto H = roundEven (0.9 * h);
    plotArea = { X, Y, W, H };
    pianoStrip = { X, Y + H + roundEven (2.0 * u), W, roundEven (0.03 * h) };
    analyser.setBounds (plotArea);
    overlay.setBounds (0, 0, w, h);

    const auto ch = roundEven (24.0 * u);
    const auto cy = S / 2 - ch / 2;
    const auto gap = roundEven (6.0 * u);
    // Chips are placed from the plot's right edge leftwards, so the order of the calls below is
    // their order from right to left.
    auto right = X + W;
    auto place = [&] (Chip& chip, int width)
    {
        chip.setBounds (right - width, cy, width, ch);
        right -= width + gap;
    };
    place (outChip, roundEven (46.0 * u));
    place (inChip, roundEven (46.0 * u));
    place (rangeChip, roundEven (78.0 * u));
    place (analyserChip, roundEven (100.0 * u));
    pianoChip.setBounds (X, cy, roundEven (34.0 * u), ch);
    for (auto* chip : { &inChip, &outChip, &rangeChip, &analyserChip, &pianoChip })
        chip->scale = (float)u;
    card.setScale ((float)u);

    if (card.isVisible())
        placeBandCard();

    backgroundDirty = overlayDirty = true;
    lastPlotArea = {};
    syncFromParameters();
}

void IRGraph::timerCallback (int timerID)
{
    switch (timerID)
    {
        case refreshTimerId:
            syncFromParameters();
            break;
        case settingsTimerId:
            if (isVisible())
            {
                applyGlobalSettings();
                // Both calls are made on each tick; written inside the || below, the second would
                // be skipped whenever the first returned true.
                const auto inChanged = analyser.input.takePathChanged();
                const auto outChanged = analyser.output.takePathChanged();
                if (inChanged || outChanged)
                    analyser.repaint();
            }
            break;
        case cardHideTimerId:
            stopTimer (cardHideTimerId);
            // The conditions are tested when the delay ends, not when it starts: a card that is
            // being edited, dragged for, hovered or pointed at through its dot stays. It is not
            // retried here; another hide request has to start the delay again.
            if (card.isVisible() && !card.isEditing() && draggedBand < 0 && cardBand != hoveredBand &&
                !card.isMouseOverOrDragging (true))
            {
                cardAlpha = 1.0f;
                startTimer (cardFadeTimerId, 25);
            }
            break;
        case cardFadeTimerId:
            // From 1.0 the eighth step leaves 0.04 and the ninth goes below zero, so the fade
            // lasts about 225 ms. Full opacity is then restored on the hidden card, or it would
            // next appear nearly transparent.
            cardAlpha -= 0.12f;
            if (cardAlpha <= 0.0f)
            {
                stopTimer (cardFadeTimerId);
                card.setVisible (false);
                card.setAlpha (1.0f);
                cardBand = -1;
                overlayDirty = true;
                overlay.repaint();
            }
            else
            {
                card.setAlpha (cardAlpha);
            }
            break;
        case pianoNoteTimerId:
            stopTimer (pianoNoteTimerId);
            pianoNote = -1;
            overlay.repaint();
            break;
        case colourStoreTimerId:
            stopTimer (colourStoreTimerId);
            if (pendingColourBand >= 0)
                writeColourNow (pendingColourBand);
            break;
        case messageTimerId:
            stopTimer (messageTimerId);
            transientMessage.clear();
            overlay.repaint();
            break;
        default:
            break;
    }
}

void IRGraph::showTransientMessage (const juce::String& text)
{
    transientMessage = text;
    // Starting a running timer restarts its interval, so a new message gets its full 2.5 seconds
    // even if it replaces an older one.
    startTimer (messageTimerId, 2500);
    overlay.repaint();
}
