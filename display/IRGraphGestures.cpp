// What the user does to the band dots: hit test, clicks, drags, double-clicks, the wheel and the keys, and
// the writes they make. Every write goes to the parameter tree inside a host change gesture; a drag holds
// one gesture per parameter from mouse-down to mouse-up. Handlers read the values they start from in the
// tree (never from dots that may be a tick old) and raise the sync-pending mark rather than refreshing
// the whole view on every event.
#include "IRGraph.h"

#include "display/DisplayText.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/StepTables.h"

#include <algorithm>
#include <cmath>

using namespace displaytext;

namespace
{
// The pass filters are the two rows without a gain parameter. Callers test this before they index
// gainIds, so a new row without a gain has to be added here as well.
bool hasGainParameter (int band) noexcept
{
    return band != highPassRow && band != lowPassRow;
}

// Reduces a step count to -1, 0 or 1, because atLeastOneStep and the wheel loop need the direction
// and not the size.
int signOf (int n) noexcept
{
    return n > 0 ? 1 : (n < 0 ? -1 : 0);
}

// In the high-pass table position 0 means off and the real corner frequencies run from 1 up to
// this index.
int lastHpPosition()
{
    return hpfStepHz.size() - 1;
}
// The low-pass table is the other way round: its last index means off, so the highest real corner
// is one below this value.
int lastLpPosition()
{
    return lpfStepHz.size() - 1;
}

// Shown by addBandAt when it found no free band at all. If a free band exists but cannot reach the
// clicked frequency, a different message is built there.
const char* const allBandsInUse =
    "All four bands are in use. Delete returns a band's gain to 0 and frees it.";
} // namespace

//======================================================================================================
// Parameters.
void IRGraph::beginParameterGesture (const juce::String& id)
{
    if (id.isEmpty())
        return;
    auto* parameter = processor.parameterTree.getParameter (id);
    // A parameter that already has an open gesture is skipped, so each begin gets exactly one
    // matching end when endAllGestures walks the list.
    if (parameter == nullptr ||
        std::find (openGestures.begin(), openGestures.end(), parameter) != openGestures.end())
        return;
    parameter->beginChangeGesture();
    openGestures.push_back (parameter);
}

// The one path by which this view writes a value. It takes the plain value (Hz, dB, table
// position), snaps it to the parameter's legal steps and converts it to the 0 to 1 value that
// hosts work with.
void IRGraph::setParameterValue (const juce::String& id, float plainValue)
{
    if (id.isEmpty() || !std::isfinite (plainValue))
        return;
    auto* parameter = processor.parameterTree.getParameter (id);
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = parameter->convertTo0to1 (range.snapToLegalValue (plainValue));
    // The comparison is made after snapping, so a drag that moves less than one legal step sends
    // nothing. The finite check stops a NaN from a degenerate range reaching the host.
    if (!std::isfinite (normalised) || normalised == parameter->getValue())
        return; // nothing changes: the host hears nothing
    // During a drag the gesture is already open and must not be nested or closed early. For a
    // single write, such as a key press or a typed value, a gesture is opened and closed around
    // this one change.
    const auto open = std::find (openGestures.begin(), openGestures.end(), parameter) != openGestures.end();
    if (!open)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    if (!open)
        parameter->endChangeGesture();
}

// Returns the plain value, not the 0 to 1 one. An unknown or empty id reads as 0, which the on and
// stepped tests elsewhere treat as switched off.
float IRGraph::getParameterValue (const juce::String& id) const
{
    if (id.isEmpty())
        return 0.0f;
    const auto* raw = processor.parameterTree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

void IRGraph::endAllGestures()
{
    // Copied first: a host may call back into the view while a gesture ends.
    const auto parameters = std::move (openGestures);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. A callback that
    // starts a new gesture during the loop below then finds a clean list and its entry is not
    // lost.
    openGestures.clear();
    for (auto* parameter : parameters)
        parameter->endChangeGesture();
}

//======================================================================================================
// Band values.
float IRGraph::getBandFrequency (int band) const
{
    if (band < 0 || band >= numBandRows)
        return 0.0f;
    // The parameter holds a table position, not Hz. Position 0 (off) reports the frequency of
    // position 1, so a parked filter still has a place on the axis and a start value for a drag.
    if (band == highPassRow)
    {
        const auto position =
            juce::jlimit (0, lastHpPosition(), (int)std::round (getParameterValue (ids::hpFreq)));
        return hpfStepHz[std::max (1, position)];
    }
    if (band == lowPassRow)
    {
        const auto last = lastLpPosition();
        const auto position = juce::jlimit (0, last, (int)std::round (getParameterValue (ids::lpFreq)));
        // Off reports the entry below it, and the result is held under 95 % of half the sample
        // rate: at 44100 Hz nothing above 20947.5 Hz is returned, whatever the table says.
        return std::min (lpfStepHz[position < last ? position : last - 1], 0.95f * sampleRate / 2.0f);
    }
    return getParameterValue (frequencyIds[(size_t)band]);
}

float IRGraph::getBandGainDb (int band) const
{
    if (band < 0 || band >= numBandRows)
        return 0.0f;
    // The gain parameter, not the dot: a dot stops at the plot's edge, the gain need not.
    if (band <= hbRow)
        return getParameterValue (gainIds[(size_t)band]);
    // Shelves store their gain in a unit of their own, so it is converted here and converted back
    // by dbToShelfGain in gainRawValue. Everything between the two works in dB.
    if (band == lowShelfRow || band == highShelfRow)
        return shelfGainToDb (getParameterValue (gainIds[(size_t)band]));
    // A pass filter has no gain to read. The height of its dot is turned into dB so that a drag or
    // rebaseDrag still gets a usable vertical start value.
    return yToDb (dots[(size_t)band].y);
}

void IRGraph::setBandFrequency (int band, float hz)
{
    if (!std::isfinite (hz) || band < 0 || band >= numBandRows)
        return;
    if (band == highPassRow)
    {
        // Drags and typed values never park the filter: position 0 is off.
        if (const auto p = nearestEntry (hpfStepHz, hz, 1, lastHpPosition()); p >= 0)
            setParameterValue (ids::hpFreq, (float)p);
        return;
    }
    if (band == lowPassRow)
    {
        // The search stops one short of the end because the last entry is off. Parking is left to
        // nudgeBand and to the typed word "off".
        if (const auto p = nearestEntry (lpfStepHz, hz, 0, lastLpPosition() - 1); p >= 0)
            setParameterValue (ids::lpFreq, (float)p);
        return;
    }
    const auto& id = frequencyIds[(size_t)band];
    auto* parameter = processor.parameterTree.getParameter (id);
    if (parameter == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    // The limits are sorted first because a range may be declared with its start above its end,
    // and juce::jlimit needs the lower bound first.
    auto value = juce::jlimit (std::min (range.start, range.end), std::max (range.start, range.end), hz);
    // A stepped band lands on the nearest entry of its own table. Clamping comes before this, so a
    // value far outside the range picks the entry nearest the range's edge. A negative index means
    // no entry was found, and the clamped value is kept.
    if (band <= hbRow && getParameterValue (steppedIds[(size_t)band]) > 0.5f)
    {
        const auto& table = *stepLabelTables[(size_t)band];
        if (const auto i = nearestEntry (table, value, 0, table.size() - 1); i >= 0)
            value = table[i];
    }
    setParameterValue (id, value);
}

namespace
{
// The raw value a gain in dB is written as: 0.5 dB steps for a stepped band, the shelf gain value for a
// shelf, limited to the range (its start wins when the range is inverted).
float gainRawValue (const IRGraph& view, juce::RangedAudioParameter& parameter, int band, float db)
{
    auto value = db;
    // Doubling, rounding and halving gives the half-dB grid: 1.3 dB becomes 2.6, rounds to 3 and
    // is written as 1.5 dB.
    if (band <= hbRow && view.getParameterValue (view.steppedIds[(size_t)band]) > 0.5f)
        value = (float)(std::round (2.0 * (double)db) / 2.0);
    else if (band == lowShelfRow || band == highShelfRow)
        value = dbToShelfGain (db);
    const auto& range = parameter.getNormalisableRange();
    return std::max (range.start, std::min (value, range.end));
}

// A step the parameter's own interval would swallow (1 Hz at low frequencies, 0.0001 of a deep shelf cut)
// moves one legal step in its direction instead, within the range.
float atLeastOneStep (juce::RangedAudioParameter& parameter, float current, float target, int direction)
{
    const auto& range = parameter.getNormalisableRange();
    const auto lo = std::min (range.start, range.end), hi = std::max (range.start, range.end);
    // Current and target are both snapped before they are compared. With a 1 Hz interval, 20 Hz
    // and a target of 20.2 Hz both snap to 20, so an upward step returns 21 instead of standing
    // still.
    const auto snappedCurrent = range.snapToLegalValue (juce::jlimit (lo, hi, current));
    if (direction == 0 || range.interval <= 0.0f ||
        range.snapToLegalValue (juce::jlimit (lo, hi, target)) != snappedCurrent)
        return target;
    // The limit matters at the ends of the range: a step outwards from the edge stays at the edge.
    return juce::jlimit (lo, hi, snappedCurrent + (float)direction * range.interval);
}
} // namespace

void IRGraph::setBandGainDb (int band, float db)
{
    // Pass filters are refused here, which lets freeBand and the drag code hand in mixed
    // selections without writing to a parameter that does not exist.
    if (!std::isfinite (db) || band < 0 || band >= numBandRows || !hasGainParameter (band))
        return;
    const auto& id = gainIds[(size_t)band];
    if (auto* parameter = processor.parameterTree.getParameter (id))
        setParameterValue (id, gainRawValue (*this, *parameter, band, db));
}

//======================================================================================================
// Edits.
void IRGraph::soloFollows (int band)
{
    // While one band is soloed, editing another moves the solo to it and keeps its mode. With no
    // solo active nothing happens, so an edit never starts one.
    if (soloBand >= 0 && soloBand != band)
        setSoloBand (band, soloFlag);
}

void IRGraph::showCardAfterEdit (int band)
{
    showBandCard (band);
    // The pointer is not on this band, so no hover change will come along to close its card. The
    // delayed hide is asked for here instead.
    if (band != hoveredBand && card.isVisible())
        hideBandCardLater();
}

void IRGraph::clearSelection()
{
    // The selection ring is drawn with the dots, but the whole layer is marked for a new render
    // along with the repaint.
    selected.fill (false);
    overlayDirty = true;
    overlay.repaint();
}

void IRGraph::freeBand (int band)
{
    if (band < 0 || band >= numBandRows)
        return;
    // A band that belongs to the selection takes the other selected rows of the list with it; an
    // unselected band is reset alone. A gain of 0 is what marks a band as free for addBandAt, so
    // no separate flag has to be cleared.
    for (int k : { 0, 1, 2, 3, 6, 7 })
        if (k == band || (selected[(size_t)band] && selected[(size_t)k]))
            setBandGainDb (k, 0.0f);
    soloFollows (band);
    requestSync();
    showCardAfterEdit (band);
}

// Moves a band by steps, for the arrow keys and the wheel. If the band is part of the selection,
// all selected rows move by the same number of steps, each in its own unit and each stopped by its
// own range.
void IRGraph::nudgeBand (int band, int frequencySteps, int gainSteps, bool coarse)
{
    if (band < 0 || band >= numBandRows)
        return;
    for (int i = 0; i < numBandRows; ++i)
    {
        if (i != band && !(selected[(size_t)band] && selected[(size_t)i]))
            continue;
        const auto stepped = i <= hbRow && getParameterValue (steppedIds[(size_t)i]) > 0.5f;

        if (frequencySteps != 0)
        {
            if (i == highPassRow)
            {
                const auto position = (int)std::round (getParameterValue (ids::hpFreq));
                // Pass filters move through table positions, and here the off position is within
                // the limits. This is how the keys and the wheel can park a filter, which
                // setBandFrequency refuses to do.
                setParameterValue (ids::hpFreq,
                                   (float)juce::jlimit (0, lastHpPosition(), position + frequencySteps));
            }
            else if (i == lowPassRow)
            {
                const auto position = (int)std::round (getParameterValue (ids::lpFreq));
                setParameterValue (ids::lpFreq,
                                   (float)juce::jlimit (0, lastLpPosition(), position + frequencySteps));
            }
            else if (stepped)
            {
                const auto& table = *stepLabelTables[(size_t)i];
                // The step is taken on the table index, not in Hz. A frequency lying between
                // entries is first matched to its nearest entry and then moved from there, so one
                // step always ends on a table value.
                const auto at = nearestEntry (table, getBandFrequency (i), 0, table.size() - 1);
                if (at >= 0)
                    setBandFrequency (i, table[juce::jlimit (0, table.size() - 1, at + frequencySteps)]);
            }
            else if (auto* parameter = processor.parameterTree.getParameter (frequencyIds[(size_t)i]))
            {
                const auto current = getBandFrequency (i);
                // Steps are logarithmic, so they look equally wide along the axis. A fine step is
                // about 1 % (1000 Hz goes to 1010 Hz); a coarse one is a twelfth of an octave
                // (1000 Hz goes to about 1059.5 Hz).
                const auto octaves = (double)frequencySteps * (coarse ? 1.0 / 12.0 : 0.0144);
                const auto target = (float)((double)current * std::pow (2.0, octaves));
                setBandFrequency (i, atLeastOneStep (*parameter, current, target, signOf (frequencySteps)));
            }
        }

        if (gainSteps != 0 && hasGainParameter (i))
        {
            if (auto* parameter = processor.parameterTree.getParameter (gainIds[(size_t)i]))
            {
                // Coarse moves 1 dB, a stepped band 0.5 dB and other bands 0.1 dB. The shelves use
                // the same dB sizes even though their parameter is in another unit.
                const auto step = coarse ? 1.0f : (stepped ? 0.5f : 0.1f);
                auto raw = gainRawValue (*this, *parameter, i, getBandGainDb (i) + (float)gainSteps * step);
                // Stepped bands already move by half a dB and need no help. For the rest the check
                // compares raw values, current against new, so it relies on the raw value rising
                // when the dB value rises.
                if (!stepped)
                    raw = atLeastOneStep (*parameter, getParameterValue (gainIds[(size_t)i]), raw,
                                          signOf (gainSteps));
                setParameterValue (gainIds[(size_t)i], raw);
            }
        }
    }
    soloFollows (band);
    requestSync();
    showCardAfterEdit (band);
}

// Puts the first free band that can reach the frequency at the given point, switches it on and
// makes it the target of the keys. Bands are tried in index order, so a lower free band wins even
// if a later one would suit as well.
void IRGraph::addBandAt (float hz, float db)
{
    if (!std::isfinite (hz) || !std::isfinite (db))
        return;
    // The nearest frequency (on the log scale) that a free band can reach, for the message.
    float nearestReach = 0.0f;
    for (int i = 0; i <= hbRow; ++i)
    {
        auto* frequency = processor.parameterTree.getParameter (frequencyIds[(size_t)i]);
        // Free means a gain within 0.05 dB of zero. Whether the band is switched on plays no part,
        // so an off band that still holds a gain counts as in use.
        if (frequency == nullptr || std::abs (getParameterValue (gainIds[(size_t)i])) > 0.05f)
            continue;
        const auto& range = frequency->getNormalisableRange();
        const auto low = std::min (range.start, range.end), high = std::max (range.start, range.end);
        if (hz < low || hz > high)
        {
            const auto reach = hz < low ? low : high;
            // Distance is measured as a ratio. For 100 Hz with limits at 60 and 150 Hz, 60 is
            // nearer in Hz, but 150 is nearer on the log scale (0.41 against 0.51) and is the one
            // reported. The lower limit of 1 Hz keeps the division valid.
            if (nearestReach <= 0.0f || std::abs (std::log (reach / std::max (hz, 1.0f))) <
                                            std::abs (std::log (nearestReach / std::max (hz, 1.0f))))
                nearestReach = reach;
            continue;
        }

        setBandFrequency (i, hz);
        setBandGainDb (i, db);
        if (getParameterValue (onIds[(size_t)i]) < 0.5f)
            setParameterValue (onIds[(size_t)i], 1.0f);
        soloFollows (i);
        focusedBand = i;
        // JUCE expects a component to be on screen before it asks for keyboard focus, hence the
        // check.
        if (isShowing())
            grabKeyboardFocus();
        keyboardArmed = true;
        requestSync();
        showBandCard (i);
        return;
    }
    // Still 0 means no free band was turned away for its range, so there is no frequency to
    // suggest.
    if (nearestReach > 0.0f)
        showTransientMessage ("No free band reaches " + formatFrequency (hz) +
                              "; the nearest a free band goes is " + formatFrequency (nearestReach) + ".");
    else
        showTransientMessage (allBandsInUse);
}

// For the pass filters, on and audible are two things, the on switch and a position other than
// off. A filter that is on but parked is therefore moved to a real position by this call instead
// of being switched off.
void IRGraph::toggleBandOn (int band)
{
    if (band < 0 || band >= numBandRows)
        return;
    soloFollows (band);
    const auto parked =
        (band == highPassRow && (int)std::round (getParameterValue (ids::hpFreq)) <= 0) ||
        (band == lowPassRow && (int)std::round (getParameterValue (ids::lpFreq)) >= lastLpPosition());
    const auto& onId = onIds[(size_t)band];
    if (getParameterValue (onId) > 0.5f)
    {
        if (!parked)
        {
            setParameterValue (onId, 0.0f);
            requestSync();
            return;
        }
    }
    else
    {
        setParameterValue (onId, 1.0f);
        if (!parked)
        {
            requestSync();
            return;
        }
    }
    // Switched on but parked at OFF: the nearest real position makes it audible.
    if (band == highPassRow)
        setParameterValue (ids::hpFreq, 1.0f);
    else
        setParameterValue (ids::lpFreq, (float)(lastLpPosition() - 1));
    requestSync();
}

void IRGraph::toggleSoloFromCard (int band, bool flag)
{
    // Asking for the same band in the same mode clears the solo (-1 means none). The same band
    // with the other mode switches the mode and stays soloed.
    if (band == soloBand && flag == soloFlag)
        setSoloBand (-1, flag);
    else
        setSoloBand (band, flag);
}

void IRGraph::setBandShape (int band, int shape)
{
    if (band < 0 || band > hbRow)
        return;
    soloFollows (band);
    setParameterValue (shapeIds[(size_t)band], (float)shape);
    requestSync();
}

void IRGraph::toggleBandStepped (int band)
{
    if (band < 0 || band > hbRow)
        return;
    soloFollows (band);
    const auto& id = steppedIds[(size_t)band];
    // Only the switch is flipped. The current frequency and gain stay where they are until the
    // next edit, which then lands on the step table or the half-dB grid.
    setParameterValue (id, getParameterValue (id) > 0.5f ? 0.0f : 1.0f);
    requestSync();
}

void IRGraph::applyTypedFrequency (int band, const juce::String& text)
{
    if (band < 0 || band >= numBandRows)
        return;
    // The word is tested before parsing because off has no frequency. It maps to opposite ends:
    // position 0 for the high-pass, the last position for the low-pass.
    if ((band == highPassRow || band == lowPassRow) && text.trim().equalsIgnoreCase ("off"))
    {
        soloFollows (band);
        if (band == highPassRow)
            setParameterValue (ids::hpFreq, 0.0f);
        else
            setParameterValue (ids::lpFreq, (float)lastLpPosition());
        requestSync();
        return;
    }
    const auto hz = parseFrequencyText (text);
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // numbers. The solo is not moved for text that is refused.
    if (!(hz > 0.0f))
        return;
    soloFollows (band);
    setBandFrequency (band, hz);
    requestSync();
}

void IRGraph::applyTypedGain (int band, const juce::String& text)
{
    if (band < 0 || band >= numBandRows || !hasGainParameter (band))
        return;
    const auto db = parseGainText (text);
    // 0 dB is a valid entry, so failure is told apart by an empty optional and not by a special
    // number.
    if (!db.has_value())
        return;
    soloFollows (band);
    setBandGainDb (band, *db);
    requestSync();
}

//======================================================================================================
// Mouse.
int IRGraph::hitTestDot (juce::Point<float> point) const
{
    // The catch radius is 13 design units and grows with the height of the view, as the dots
    // themselves do.
    auto best = 13.0f * (float)getHeight() / designHeight;
    int result = -1;
    for (int i = 0; i < numBandRows; ++i)
    {
        const auto& dot = dots[(size_t)i];
        const auto distance = point.getDistanceFrom ({ dot.x, dot.y });
        // A dot must be nearer by more than half a pixel to win outright. Dots at 5.0 and 5.3
        // pixels count as tied, so the later one is taken unless the earlier one has the focus.
        if (distance < best - 0.5f)
        {
            result = i;
            best = distance;
        }
        else if (result >= 0 && std::abs (distance - best) < 0.5f &&
                 (i == focusedBand || result != focusedBand))
        {
            // A near tie: the focused band, else the later index.
            result = i;
            best = distance;
        }
    }
    return result;
}

// Bounds the pixels that drawReadout can touch for one pointer position, so a plain move repaints
// little. The parts are a column for the vertical line and the peak mark, a thin row for the
// horizontal line, and a block for the text box. The box reaches 28 units from the pointer (gap
// 10, height 18), inside the 30 allowed; larger sizes there need larger ones here.
juce::RectangleList<int> IRGraph::readoutArea (juce::Point<float> point) const
{
    const auto u = (double)getHeight() / designHeight;
    const auto x = roundEven (point.x), y = roundEven (point.y);
    const auto band = roundEven (36.0 * u), boxW = roundEven (330.0 * u), boxH = roundEven (30.0 * u);
    juce::RectangleList<int> area;
    area.add (juce::Rectangle<int>{ x - band, plotArea.getY(), 2 * band, plotArea.getHeight() });
    area.add (juce::Rectangle<int>{ plotArea.getX(), y - 3, plotArea.getWidth(), 6 });
    area.add (juce::Rectangle<int>{ x - boxW, y - boxH, 2 * boxW, 2 * boxH });
    area.clipTo (plotArea);
    return area;
}

void IRGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto previous = lastMousePosition;
    const auto wasInPlot = mouseInPlot;
    lastMousePosition = e.position;
    mouseInPlot = plotArea.contains (e.getPosition());

    // During a drag the dragged band stays the hovered one even when the pointer runs ahead of a
    // dot that has stopped at its limit.
    const auto band = dragging ? draggedBand : hitTestDot (e.position);
    // A change of hover alters which curve is emphasised, and curves live in the cached layer, so
    // it has to be rendered again. A move without such a change keeps the cache.
    if (band != hoveredBand)
    {
        hoveredBand = band;
        overlayDirty = true;
        if (band >= 0)
            showBandCard (band);
        else if (card.isVisible())
            hideBandCardLater();
        overlay.repaint();
    }
    else if (mouseInPlot || wasInPlot)
    {
        // Only where the readout was and where it is now.
        auto area = wasInPlot ? readoutArea (previous) : juce::RectangleList<int>();
        area.add (readoutArea (e.position));
        for (const auto& r : area)
            overlay.repaint (r);
    }

    if (band >= 0 || dragging)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (pianoShown && pianoStrip.contains (e.getPosition()))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void IRGraph::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void IRGraph::mouseExit (const juce::MouseEvent&)
{
    mouseInPlot = false;
    // Asking for this component's own focus, children excluded, leaves an open editor in the card
    // undisturbed when the pointer leaves.
    if (!dragging && hasKeyboardFocus (false))
        giveAwayKeyboardFocus();
    if (!dragging && hoveredBand >= 0)
    {
        hoveredBand = -1;
        overlayDirty = true;
    }
    if (card.isVisible())
        hideBandCardLater();
    overlay.repaint();
}

void IRGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position;
    const auto right = e.mods.isRightButtonDown();
    const auto d = hitTestDot (position);
    if (d < 0)
    {
        if (!right)
            hideBandCard();
        if (pianoShown && !right && pianoStrip.contains (e.getPosition()))
        {
            const auto f = xToFreq (position.x);
            // Converts the clicked frequency to the nearest note number, where 440 Hz is 69 and
            // each octave is 12: 261.6 Hz gives 60. The result is limited to the notes the strip
            // draws, and the marker is timed for 2.5 seconds.
            const auto note = roundEven (69.0 + 12.0 * std::log2 (std::max (1.0, (double)f) / 440.0));
            const auto range = pianoNoteRange();
            pianoNote = juce::jlimit (range.getStart(), range.getEnd(), note);
            startTimer (pianoNoteTimerId, 2500);
            repaint();
            return;
        }
        if (e.mods.isShiftDown() || right)
            return;
        if (std::any_of (selected.begin(), selected.end(), [] (bool s) { return s; }) &&
            plotArea.contains (e.getPosition()))
            clearSelection();
        return;
    }

    if (right)
    {
        showTraceColourMenu (d);
        return;
    }

    if (isShowing())
        grabKeyboardFocus();
    keyboardArmed = true;
    focusedBand = d;
    if (e.mods.isShiftDown())
    {
        selected[(size_t)d] = !selected[(size_t)d];
    }
    else
    {
        // Pressing a dot that is already selected keeps the selection, so the group can be
        // dragged. Pressing one outside it drops the selection and moves that dot alone.
        if (!selected[(size_t)d])
            clearSelection();
        soloFollows (d);
        dragging = true;
        draggedBand = d;
        hoveredBand = d;
        // Two copies with different lives: mouseDownPosition is moved by rebaseDrag when a
        // modifier changes, while pressPosition stays at the press and serves the help's axis.
        mouseDownPosition = pressPosition = position;
        dragStartFrequency = getBandFrequency (d);
        dragStartGainDb = getBandGainDb (d);
        startShift = false;
        startCtrl = e.mods.isCtrlDown();
        axisLock = 0;
        dragAxis = 0;
        // Start values are taken for all rows, but gestures are opened only for those that will
        // move. They are opened here and not on the first movement, so even a press without a drag
        // gives the host a begin and an end.
        for (int k = 0; k < numBandRows; ++k)
        {
            dragSet[(size_t)k] = k == d || selected[(size_t)k];
            startFrequencies[(size_t)k] = getBandFrequency (k);
            startGainsDb[(size_t)k] = getBandGainDb (k);
            if (dragSet[(size_t)k])
            {
                beginParameterGesture (frequencyIds[(size_t)k]);
                if (hasGainParameter (k))
                    beginParameterGesture (gainIds[(size_t)k]);
            }
        }
        showBandCard (d);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    overlayDirty = true;
    overlay.repaint();
}

// Makes the current pointer position and the current parameter values the new start of the drag.
// The axis lock is dropped too, so a newly pressed Ctrl chooses its axis from the movement that
// follows.
void IRGraph::rebaseDrag (juce::Point<float> at)
{
    axisLock = 0;
    mouseDownPosition = at;
    dragStartFrequency = getBandFrequency (draggedBand);
    dragStartGainDb = getBandGainDb (draggedBand);
    for (int k = 0; k < numBandRows; ++k)
    {
        startFrequencies[(size_t)k] = getBandFrequency (k);
        startGainsDb[(size_t)k] = getBandGainDb (k);
    }
}

void IRGraph::mouseDrag (const juce::MouseEvent& e)
{
    const auto a = draggedBand;
    if (!dragging || a < 0 || a >= numBandRows)
        return;
    lastMousePosition = e.position;

    const auto shift = e.mods.isShiftDown(), ctrl = e.mods.isCtrlDown();
    if (shift != startShift || ctrl != startCtrl)
    {
        // A modifier changed: continue from where the dot is now, so it never jumps.
        startShift = shift;
        startCtrl = ctrl;
        rebaseDrag (e.position);
    }

    const auto u = (float)getHeight() / designHeight;
    const auto delta = e.position - mouseDownPosition;
    // The lock waits for 3 design units of movement, since the first pixel or two say little about
    // direction. A movement of (5, 2) locks to 1, frequency only; (2, 5) locks to 2, gain only. It
    // then holds until a modifier changes.
    if (ctrl && axisLock == 0 && std::hypot (delta.x, delta.y) > 3.0f * u)
        axisLock = std::abs (delta.x) >= std::abs (delta.y) ? 1 : 2;

    // The help's axis follows the larger motion since the press; it never locks anything.
    if (axisLock != 0)
    {
        dragAxis = axisLock;
    }
    else
    {
        const auto total = e.position - pressPosition;
        if (std::hypot (total.x, total.y) > 3.0f * u)
            dragAxis = std::abs (total.x) >= std::abs (total.y) ? 1 : 2;
    }
    if (dragAxis != 0)
        lastDragAxis = dragAxis;

    const auto k = shift ? 0.25f : 1.0f;
    // Each event is worked out from the start values plus the whole movement, not from the
    // previous event. Snapping and limits therefore do not add up, and a value that hit its limit
    // comes back as soon as the pointer does. Shift counts a quarter of the movement.
    const auto x0 = freqToX (dragStartFrequency);
    const auto y0 = dbToY (dragStartGainDb);
    const auto F = xToFreq (x0 + (axisLock == 2 ? 0.0f : delta.x * k));
    const auto G = yToDb (y0 + (axisLock == 1 ? 0.0f : delta.y * k));

    for (int i = 0; i < numBandRows; ++i)
    {
        if (!dragSet[(size_t)i])
            continue;
        if (i == a)
        {
            setBandFrequency (i, F);
            if (hasGainParameter (i))
                setBandGainDb (i, G);
        }
        else
        {
            // Co-dragged bands keep their frequency ratio and dB offset to the dragged one.
            setBandFrequency (i, F / std::max (dragStartFrequency, 1.0f) * startFrequencies[(size_t)i]);
            if (hasGainParameter (i))
                setBandGainDb (i, startGainsDb[(size_t)i] + G - dragStartGainDb);
        }
    }
    requestSync();
}

void IRGraph::mouseUp (const juce::MouseEvent& e)
{
    // Done before the test for a drag, so no gesture can stay open at the host whatever state the
    // view is in.
    endAllGestures();
    if (!dragging)
        return;
    dragging = false;
    draggedBand = -1;
    dragSet.fill (false);
    dragAxis = 0;
    overlayDirty = true;
    hoveredBand = hitTestDot (e.position);
    if (hoveredBand < 0 && card.isVisible())
        hideBandCardLater();
    overlay.repaint();
}

void IRGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (const auto d = hitTestDot (e.position); d >= 0)
    {
        showBandCard (d);
        card.editFrequency();
        return;
    }
    if (!plotArea.contains (e.getPosition()))
        return;
    auto hz = xToFreq (e.position.x);
    const auto u = (float)getHeight() / designHeight;
    float peakX = 0.0f, peakY = 0.0f, peakDb = 0.0f;
    // The peak search works in coordinates relative to the plot, so the plot's left edge is taken
    // off and added back. Only the frequency jumps to the peak; the gain still comes from the
    // height of the click.
    if (analyser.findPeakNear (e.position.x - (float)plotArea.getX(), 24.0f * u, peakX, peakY, peakDb))
        hz = xToFreq ((float)plotArea.getX() + peakX);
    addBandAt (hz, yToDb (e.position.y));
}

void IRGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Wheel steps during a drag would be overwritten by the next drag event, which starts from the
    // stored values.
    if (dragging)
        return;
    const auto w = wheel.deltaY;
    if (!std::isfinite (w))
        return;
    int n = 0;
    if (std::abs (w) >= 0.02f)
    {
        // One step per 0.04 of wheel travel: 0.12 gives 3 steps. More than 3 are cut off below.
        n = roundEven (w / 0.04f);
    }
    else
    {
        // Small deltas (touchpads) add up to one step.
        wheelAccumulator += w;
        // Three touchpad events of 0.008 reach 0.024 and make one step, after which the sum starts
        // again from 0. A large delta also clears what was collected.
        if (std::abs (wheelAccumulator) < 0.02f)
            return;
        n = wheelAccumulator > 0.0f ? 1 : -1;
    }
    wheelAccumulator = 0.0f;
    if (n == 0)
        return;
    n = juce::jlimit (-3, 3, n);

    const auto u = (double)getHeight() / designHeight;
    // The strip is the rightmost 34 design units of the plot, the same 30 plus 4 in which
    // drawLevelLabels places the gain labels.
    const auto stripLeft = plotArea.getRight() - roundEven (30.0 * u) - roundEven (4.0 * u);
    const auto y = e.position.y, x = e.position.x;
    if (y >= (float)plotArea.getY() && y < (float)plotArea.getBottom() && x >= (float)stripLeft &&
        x < (float)plotArea.getRight())
    {
        // The range strip moves one step whatever the wheel carried.
        static constexpr float ranges[]{ 3.0f, 6.0f, 12.0f, 26.0f };
        // If the current range matches none of the four, counting starts from 12 dB. Wheel up goes
        // to the smaller range, which magnifies the curve.
        int at = 2;
        for (int i = 0; i < 4; ++i)
            if (std::abs (currentRange - ranges[i]) <= 0.5f)
            {
                at = i;
                break;
            }
        at = juce::jlimit (0, 3, n > 0 ? at - 1 : at + 1);
        setCurveRangeAndSave (ranges[at]);
        return;
    }

    const auto d = hitTestDot (e.position);
    if (d < 0)
        return;
    focusedBand = d;
    const auto filter = d == highPassRow || d == lowPassRow;
    // Single steps are sent one at a time so that each is sure to move at least one legal step;
    // one call with the whole count would give that assurance only once. Pass filters turn the
    // wheel into frequency, the other rows into gain.
    for (int i = 0; i < std::abs (n); ++i)
        nudgeBand (d, filter ? signOf (n) : 0, filter ? 0 : signOf (n), e.mods.isShiftDown());
}

//======================================================================================================
// Keys.
bool IRGraph::keyPressed (const juce::KeyPress& key)
{
    // Returning false hands the key on, so shortcuts of the host keep working until a dot has been
    // clicked or a band added.
    if (!keyboardArmed)
        return false;
    // The band whose card is open comes before the focused one, so the keys act on what the user
    // is looking at.
    const auto p = card.isVisible() && cardBand >= 0 ? cardBand : focusedBand;
    if (p < 0 || p >= numBandRows)
        return false;

    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const auto shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        freeBand (p);
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        hideBandCard();
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey ||
        code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const auto fs = code == juce::KeyPress::leftKey ? -1 : (code == juce::KeyPress::rightKey ? 1 : 0);
        const auto gs = code == juce::KeyPress::upKey ? 1 : (code == juce::KeyPress::downKey ? -1 : 0);
        nudgeBand (p, fs, gs, shift);
        return true;
    }

    juce::juce_wchar c = 0;
    // Letters are taken from the key code, in either case, and only other keys fall back to the
    // typed character. With Alt held the typed character may not be the letter on the key.
    if (code >= 'A' && code <= 'Z')
        c = (juce::juce_wchar) (code - 'A' + 'a');
    else if (code >= 'a' && code <= 'z')
        c = (juce::juce_wchar)code;
    else
        c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());

    if (c == 's' && alt && !ctrl && !shift)
    {
        // Alt+S and plain S toggle the two solo modes. Pressing the key of the active mode ends
        // the solo; pressing the other one changes the mode on the same band.
        setSoloBand (soloBand == p && soloFlag ? -1 : p, true);
    }
    else if (shift || ctrl || alt)
    {
        return false;
    }
    else if (c == 's')
    {
        setSoloBand (p != soloBand || soloFlag ? p : -1, false);
    }
    else if (c == 'e')
    {
        // The card's own power handler is used, so the key and the button cannot drift apart. The
        // key counts as handled even if no handler is set.
        if (card.onPowerClicked)
            card.onPowerClicked (p);
    }
    else
    {
        return false;
    }
    showCardAfterEdit (p);
    return true;
}

void IRGraph::focusLost (FocusChangeType)
{
    // The card's value editor borrows the focus and gives it back when it closes: the keys stay armed.
    if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && card.isParentOf (focused))
        return;
    keyboardArmed = false;
}
