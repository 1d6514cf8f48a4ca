#include "ArtKit.h"
#include "ArtParts.h"
#include "processor/Identifiers.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterTexts.h"
#include "processor/StepTables.h"
#include "resources/Artwork.h"

#include <map>
#include <optional>

namespace artwork::detail
{
using namespace kit;

namespace
{
using juce::Colour;
using juce::ColourGradient;
using juce::Point;
using juce::Rectangle;
using juce::String;

const String minusSign = String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
constexpr juce::uint32 messageWellColour = 0xff0e0f11;
constexpr float brandRight = 724.0f;

// Capital heights in faceplate pixels; the design size shows half of them, so 10 is the smallest
// print that still reads there (5 pixels).
constexpr float smallCaps = 10.0f;
constexpr float legendCaps = 12.0f;
const Print scalePrint{ smallCaps, colours::scale, 0.02f };
const Print smallPrint{ smallCaps, colours::dim, 0.1f };
const Print titlePrint{ smallCaps, colours::dim, 0.2f };
const Print legendPrint{ legendCaps, colours::legend, 0.1f, false, 0.45f };

// Panels of the plate; every label stays inside one of them.
const Rectangle<float> panels[]{ { 6.0f, 66.0f, 258.0f, 338.0f },    { 6.0f, 410.0f, 258.0f, 366.0f },
                                 { 6.0f, 782.0f, 258.0f, 308.0f },   { 6.0f, 1096.0f, 258.0f, 196.0f },
                                 { 270.0f, 66.0f, 468.0f, 1006.0f }, { 270.0f, 1078.0f, 202.0f, 214.0f },
                                 { 478.0f, 1096.0f, 260.0f, 196.0f } };

// The gain section of each band (LB, LMB, HMB, HB): its shape buttons, step key and the limits of its
// row in the equaliser panel.
struct GainSection
{
    Rectangle<float> shapeRow, stepKey;
    float top, bottom;
};
const GainSection gainSections[4]{
    { { 538, 808, 120, 42 }, { 655, 931, 45, 45 }, 850, 1072 },
    { { 517, 569, 120, 42 }, { 625, 683, 45, 45 }, 611, 808 },
    { { 496, 346, 120, 42 }, { 598, 452, 45, 45 }, 388, 569 },
    { { 477, 133, 120, 42 }, { 575, 235, 45, 45 }, 175, 346 },
};

String signedNumber (int v)
{
    if (v > 0)
        return "+" + String (v);
    if (v < 0)
        return minusSign + String (-v);
    return "0";
}

// "80", "1K", "2.5K": hertz below a kilohertz, else kilohertz with "K".
String hertzLabel (float hz)
{
    auto text = frequencyText (hz, 8);
    return text.endsWith (".0K") ? text.dropLastCharacters (3) + "K" : text;
}

// "0.8", "2.5", "12": a number of kilohertz for the scales printed in kHz.
String kilohertzLabel (float hz)
{
    auto text = formatNumber ((double)hz / 1000.0, 1);
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

// A tick at the proportion; its label (empty: a tick alone) by priority: 0 always, 1 before the rest,
// 2 where room is left, spread evenly.
struct Mark
{
    float proportion;
    String text;
    int priority = 2;
};

// Places a value on the scale with the parameter's own limits and skew, so a mark on a skewed
// range is not spaced linearly. A value outside the range lands on the nearer end, and an id
// without a float range gives 0.
float rangeProportion (const String& id, float value)
{
    const auto r = floatParameterRange (id);
    if (!r.has_value())
        return 0.0f;
    const juce::NormalisableRange<float> range (r->minimum, r->maximum, 0.0f, r->skew, r->symmetricSkew);
    return range.convertTo0to1 (juce::jlimit (r->minimum, r->maximum, value));
}

// A band's step positions, labelled with their nominal frequencies; a range end that no step reaches
// keeps a tick but no label.
std::vector<Mark> stepMarks (const String& id, const juce::Array<float>& nominal, bool kilohertz, float home)
{
    std::vector<Mark> marks;
    for (int i = 0; i < nominal.size(); ++i)
    {
        const auto hz = nominal[i];
        const auto priority = (i == 0 || i == nominal.size() - 1) ? 0 : (hz == home ? 1 : 2);
        marks.push_back (
            { rangeProportion (id, hz), kilohertz ? kilohertzLabel (hz) : hertzLabel (hz), priority });
    }
    if (const auto r = floatParameterRange (id); r.has_value() && r->maximum > nominal.getLast())
        marks.push_back ({ 1.0f, {}, 0 });
    return marks;
}

std::vector<Mark> numberMarks (const String& id, std::initializer_list<int> values, float textScale = 1.0f)
{
    std::vector<Mark> marks;
    for (auto v : values)
        marks.push_back ({ rangeProportion (id, (float)v / textScale), signedNumber (v), 2 });
    marks.front().priority = marks.back().priority = 0;
    return marks;
}

std::vector<Mark> frequencyMarks (const String& id, std::initializer_list<float> values, float home)
{
    std::vector<Mark> marks;
    for (auto hz : values)
        marks.push_back ({ rangeProportion (id, hz), hertzLabel (hz), hz == home ? 1 : 2 });
    marks.front().priority = marks.back().priority = 0;
    return marks;
}

std::vector<Mark> positionMarks (const juce::StringArray& labels)
{
    std::vector<Mark> marks;
    for (int i = 0; i < labels.size(); ++i)
        marks.push_back (
            { (float)i / (float)(labels.size() - 1), labels[i], (i == 0 || i == labels.size() - 1) ? 0 : 2 });
    return marks;
}

// Band gains: a tick every 3 dB, labels every 6 dB (symmetric about 0).
std::vector<Mark> gainMarks (const String& id)
{
    std::vector<Mark> marks;
    for (int db = -12; db <= 12; db += 3)
        marks.push_back ({ rangeProportion (id, (float)db), db % 6 == 0 ? signedNumber (db) : String(),
                           std::abs (db) == 12 ? 0 : (db == 0 ? 1 : 2) });
    return marks;
}

std::vector<Mark> marksFor (const String& id)
{
    if (id == ids::lbFreq)
        return stepMarks (id, lbStepLabelHz, false, 80.0f);
    if (id == ids::lmbFreq)
        return stepMarks (id, lmbStepLabelHz, false, 250.0f);
    if (id == ids::hmbFreq)
        return stepMarks (id, hmbStepLabelHz, true, 2500.0f);
    if (id == ids::hbFreq)
        return stepMarks (id, hbStepLabelHz, true, 9000.0f);
    if (id == ids::lbGain || id == ids::lmbGain || id == ids::hmbGain || id == ids::hbGain)
        return gainMarks (id);
    if (id == ids::voicing)
        return numberMarks (id, { -100, 0, 100 });
    // Mix is the dry share: 0 is the processed signal alone.
    if (id == ids::mix)
        return { { 0.0f, "WET", 0 }, { 0.5f, "50", 1 }, { 1.0f, "DRY", 0 } };
    if (id == ids::hpFreq)
        return positionMarks (hpfStepLabels);
    if (id == ids::lpFreq)
        return positionMarks (lpfStepLabels);
    if (id == ids::tremorGain)
        return { { 0.0f, "0", 0 }, { 0.2f, "0.2" }, { 0.4f, "0.4" },
                 { 0.6f, "0.6" },  { 0.8f, "0.8" }, { 1.0f, "1", 0 } };
    if (id == ids::mainOut)
        return numberMarks (id, { -12, -6, 0, 6, 12 });
    if (id == ids::trimOut)
        return numberMarks (id, { -12, 0, 12 });
    if (id == ids::lsFreq)
        return frequencyMarks (id, { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f },
                               100.0f);
    if (id == ids::hsFreq)
        return frequencyMarks (id, { 60.0f, 3000.0f, 6000.0f, 9000.0f, 12000.0f, 15000.0f, 18000.0f }, 0.0f);
    if (id == ids::lsGain || id == ids::hsGain)
        return numberMarks (id, { -50, 0, 50, 100 }, 100.0f);
    return {};
}

// What the faceplate printed: every line, and each knob's scale with the labels that found room.
std::vector<PrintedText>& printedLines()
{
    static std::vector<PrintedText> lines;
    return lines;
}

std::map<String, std::vector<ScaleMark>>& printedScales()
{
    static std::map<String, std::vector<ScaleMark>> scales;
    return scales;
}

bool overlaps (const juce::Path& shape, Rectangle<float> box);

// Room already used on the faceplate: controls, the curved tracks with their thumbs, and what was
// printed so far.
std::vector<Rectangle<float>> taken;
std::vector<juce::Path> takenShapes;

bool roomFor (Rectangle<float> box)
{
    const auto inPanel =
        std::any_of (std::begin (panels), std::end (panels),
                     [&] (const Rectangle<float>& p) { return p.reduced (4.0f).contains (box); });
    const auto clear = box.expanded (3.0f);
    if (!inPanel || std::any_of (taken.begin(), taken.end(),
                                 [&] (const Rectangle<float>& t) { return t.intersects (clear); }))
        return false;
    return std::none_of (takenShapes.begin(), takenShapes.end(),
                         [&] (const juce::Path& shape) { return overlaps (shape, clear); });
}

// Chooses the labels and where each stands (one of its candidate centres, the first that has room):
// priority 0 and 1 first, then the rest, farthest from those already chosen first. A priority 0 label
// with no room anywhere takes its first place anyway.
using Placement = std::optional<Point<float>>;

template <typename CentresFor>
std::vector<Placement> chooseLabels (const std::vector<Mark>& marks, CentresFor centresFor)
{
    std::vector<Placement> chosen (marks.size());
    std::vector<bool> tried (marks.size(), false);
    const auto boxAt = [] (const Mark& m, Point<float> c)
    { return textBox (m.text, c, juce::Justification::centred, scalePrint); };
    const auto tryMark = [&] (size_t i)
    {
        tried[i] = true;
        if (marks[i].text.isEmpty())
            return;
        const std::vector<Point<float>> centres = centresFor (marks[i]);
        for (const auto& c : centres)
            if (roomFor (boxAt (marks[i], c)))
            {
                chosen[i] = c;
                break;
            }
        if (!chosen[i].has_value() && marks[i].priority == 0)
            chosen[i] = centres.front();
        if (chosen[i].has_value())
            taken.push_back (boxAt (marks[i], *chosen[i]));
    };
    for (int priority : { 0, 1 })
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i].priority == priority)
                tryMark (i);
    for (;;)
    {
        float best = -1.0f;
        size_t next = marks.size();
        for (size_t i = 0; i < marks.size(); ++i)
        {
            if (tried[i])
                continue;
            float nearest = 2.0f;
            for (size_t j = 0; j < marks.size(); ++j)
                if (chosen[j].has_value())
                    nearest = std::min (nearest, std::abs (marks[i].proportion - marks[j].proportion));
            if (nearest > best)
            {
                best = nearest;
                next = i;
            }
        }
        if (next == marks.size())
            break;
        tryMark (next);
    }
    return chosen;
}

void printScale (juce::Graphics& g, const String& id, const std::vector<Mark>& marks,
                 const std::vector<Placement>& chosen)
{
    auto& out = printedScales()[id];
    out.clear();
    for (size_t i = 0; i < marks.size(); ++i)
    {
        if (chosen[i].has_value())
            printText (g, marks[i].text, *chosen[i], juce::Justification::centred, scalePrint);
        out.push_back ({ marks[i].proportion, marks[i].text, chosen[i].has_value() });
    }
}

Point<float> knobCentreOnPage (int style, juce::Rectangle<int> bounds)
{
    const auto k = knobGeometry (style);
    return k.centre + Point<float> ((float)bounds.getX(), (float)bounds.getY() + k.faceTop);
}

// Centre of a label set just outside a round knob's tick ring, in the mark's direction: as close as its
// box allows, whatever the angle.
Point<float> roundLabelCentre (Point<float> c, float r, const Mark& m)
{
    const auto a = rotaryAngle (m.proportion);
    const auto size = textBox (m.text, {}, juce::Justification::centred, scalePrint);
    const auto clearance = r + 12.0f;
    for (auto reach = r + 9.0f;; reach += 0.5f)
    {
        const auto box = size.withCentre (onCircle (c, reach, a));
        const auto nearest = Point<float> (juce::jlimit (box.getX(), box.getRight(), c.x),
                                           juce::jlimit (box.getY(), box.getBottom(), c.y));
        if (nearest.getDistanceFrom (c) >= clearance || reach > r + 60.0f)
            return onCircle (c, reach, a);
    }
}

// An end label under its tick, turned in toward the knob's centre line.
Point<float> tuckedEndCentre (Point<float> c, float r, const Mark& m)
{
    const auto size = textBox (m.text, {}, juce::Justification::centred, scalePrint);
    const auto tip = onCircle (c, r + 9.0f, rotaryAngle (m.proportion));
    const auto inward = m.proportion == 0.0f ? 1.0f : -1.0f;
    const auto top = std::max (tip.y + 4.0f, c.y + r + 8.0f);
    return { tip.x + inward * (size.getWidth() * 0.5f - 3.0f), top + size.getHeight() * 0.5f };
}

void roundScale (juce::Graphics& g, const Placed& knob)
{
    const auto k = knobGeometry (knob.style);
    const auto c = knobCentreOnPage (knob.style, knob.bounds);
    const auto r = k.bodyRadius;
    const auto marks = marksFor (*knob.parameterId);
    const auto stepped = knob.style >= 1 && knob.style <= 4;

    // A fine arc of the travel; dots between the marks of the continuous knobs.
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, r + 5.0f, r + 5.0f, 0.0f, rotaryAngle (0), rotaryAngle (1), true);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.strokePath (arc, juce::PathStrokeType (1.0f));
    if (!stepped)
    {
        const int minor = r < 20 ? 11 : 31;
        for (int i = 0; i < minor; ++i)
        {
            const auto p = onCircle (c, r + 5.0f, rotaryAngle ((float)i / (float)(minor - 1)));
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.fillEllipse (Rectangle<float> (1.6f, 1.6f).withCentre (p));
        }
    }
    for (const auto& m : marks)
    {
        const auto a = rotaryAngle (m.proportion);
        juce::Path tick;
        tick.startNewSubPath (onCircle (c, r + 3.0f, a));
        tick.lineTo (onCircle (c, r + (m.text.isEmpty() && !stepped ? 6.5f : 9.0f), a));
        g.setColour (colours::scale.withAlpha (0.85f));
        g.strokePath (tick, juce::PathStrokeType (1.6f));
    }
    const auto chosen =
        chooseLabels (marks,
                      [&] (const Mark& m)
                      {
                          std::vector<Point<float>> at{ roundLabelCentre (c, r, m) };
                          // The ends may tuck in under their ticks, below the knob; the
                          // Voicing and Mix pair, side by side, always do.
                          if (m.proportion == 0.0f || m.proportion == 1.0f)
                              at.insert (knob.style == 9 ? at.begin() : at.end(), tuckedEndCentre (c, r, m));
                          return at;
                      });
    printScale (g, *knob.parameterId, marks, chosen);
}

// Curved sliders: labels stand in a column left of the upright tracks and in a row under the bottom
// arc. Ticks and labels start beyond the thumb's half width, so the thumb never covers its mark.
constexpr float curveTickFrom = thumbAcross * 0.5f + 5.0f, curveTickTo = curveTickFrom + 5.0f;

Point<float> curveSide (int style)
{
    return knobGeometry (style).arc == 2 ? Point<float> (0, 1) : Point<float> (-1, 0);
}

Point<float> curveOrigin (const Placed& knob)
{
    return { (float)knob.bounds.getX(), (float)knob.bounds.getY() + knobGeometry (knob.style).faceTop };
}

// The track with the thumb's width, on the page.
juce::Path trackShape (const Placed& knob)
{
    juce::Path track;
    juce::PathStrokeType (thumbAcross + 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (track, curvePath (knob.style),
                            juce::AffineTransform::translation (curveOrigin (knob)));
    return track;
}

bool overlaps (const juce::Path& shape, Rectangle<float> box)
{
    if (!shape.getBounds().intersects (box))
        return false;
    for (auto y = box.getY(); y <= box.getBottom(); y += 1.0f)
        for (auto x = box.getX(); x <= box.getRight(); x += 1.0f)
            if (shape.contains (x, y))
                return true;
    return false;
}

Point<float> curveLabelCentre (const Placed& knob, const Mark& m)
{
    const auto p = curveOrigin (knob) + curvePoint (knob.style, m.proportion);
    const auto n = curveSide (knob.style);
    const auto size = textBox (m.text, {}, juce::Justification::centred, scalePrint);
    const auto track = trackShape (knob);
    // Beyond the tick, then further out while the curving track still reaches the box.
    auto reach =
        curveTickTo + 4.0f + 0.5f * (size.getWidth() * std::abs (n.x) + size.getHeight() * std::abs (n.y));
    for (int i = 0; i < 32 && overlaps (track, size.withCentre (p + n * reach).expanded (3.0f)); ++i)
        reach += 1.0f;
    return p + n * reach;
}

const Placed& placedFor (const String& id)
{
    for (const auto& knob : placedKnobs())
        if (*knob.parameterId == id)
            return knob;
    jassertfalse;
    return placedKnobs().front();
}

void curveScale (juce::Graphics& g, const Placed& knob)
{
    const auto origin = curveOrigin (knob);
    const auto marks = marksFor (*knob.parameterId);
    const auto n = curveSide (knob.style);
    if (knob.style == 12)
        for (int i = 0; i < 26; ++i)
        {
            const auto p = origin + curvePoint (knob.style, (float)i / 25.0f);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.fillEllipse (Rectangle<float> (1.6f, 1.6f).withCentre (p + n * (curveTickFrom + 2.0f)));
        }
    for (const auto& m : marks)
    {
        const auto p = origin + curvePoint (knob.style, m.proportion);
        juce::Path tick;
        tick.startNewSubPath (p + n * curveTickFrom);
        tick.lineTo (p + n * (m.text.isEmpty() ? curveTickTo - 2.0f : curveTickTo));
        g.setColour (colours::scale.withAlpha (0.85f));
        g.strokePath (tick, juce::PathStrokeType (1.6f));
    }
    const auto chosen = chooseLabels (marks, [&] (const Mark& m)
                                      { return std::vector<Point<float>>{ curveLabelCentre (knob, m) }; });
    printScale (g, *knob.parameterId, marks, chosen);
}

// The upright "GAIN dB" beside a band's gain scale, left of its labels.
Point<float> gainLegendCentre (int band)
{
    const auto& knob = placedFor (ids::bands[(size_t)band].gain);
    float left = 1.0e6f;
    for (const auto& m : marksFor (*knob.parameterId))
        if (m.text.isNotEmpty())
            left = std::min (
                left, textBox (m.text, curveLabelCentre (knob, m), juce::Justification::centred, scalePrint)
                          .getX());
    const auto mid = curveOrigin (knob) + curvePoint (knob.style, 0.5f);
    return { left - 8.0f - smallCaps * 0.5f, mid.y };
}

const String gainLegend = "GAIN dB";

Rectangle<float> stepLegendBox (int band)
{
    const auto key = gainSections[band].stepKey;
    return textBox ("STEP", { key.getCentreX(), key.getBottom() + 3.0f + smallCaps * 0.5f },
                    juce::Justification::centred, smallPrint);
}

// What a band's off ring surrounds: its gain track with the thumb, scale and legend, and its step key,
// inside the band's row of the equaliser panel.
Rectangle<float> gainSectionArea (int band)
{
    const auto& section = gainSections[band];
    const auto& knob = placedFor (ids::bands[(size_t)band].gain);
    auto area = curvePath (knob.style)
                    .getBounds()
                    .translated (curveOrigin (knob).x, curveOrigin (knob).y)
                    .expanded (thumbAcross * 0.5f + 2.0f);
    for (const auto& m : marksFor (*knob.parameterId))
        if (m.text.isNotEmpty())
            area = area.getUnion (
                textBox (m.text, curveLabelCentre (knob, m), juce::Justification::centred, scalePrint));
    const auto legend = gainLegendCentre (band);
    area = area.getUnion (
        Rectangle<float> (smallCaps, printedWidth (gainLegend, smallCaps, 0.12f)).withCentre (legend));
    area = area.getUnion (section.stepKey).getUnion (stepLegendBox (band)).expanded (7.0f, 4.0f);
    return area.withTop (std::max (area.getY(), section.top + 9.0f))
        .withBottom (std::min (area.getBottom(), section.bottom - 9.0f))
        .withRight (std::min (area.getRight(), 738.0f - 10.0f));
}

void panel (juce::Graphics& g, Rectangle<float> r, float corner = 10.0f)
{
    g.setGradientFill (ColourGradient (Colour (0xff26292d), r.getX(), r.getY(), Colour (0xff1f2225), r.getX(),
                                       r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (r.translated (0.5f, 0.8f), corner, 1.2f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

// The pale shape goes first, shifted down and right, so the dark floor leaves just a thin lip of
// it. The last gradient shades the top 6 pixels, as if the upper edge cast a shadow into the
// recess.
void well (juce::Graphics& g, Rectangle<float> r, float corner)
{
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRoundedRectangle (r.translated (0.7f, 1.0f), corner);
    g.setColour (Colour (0xff0a0b0c));
    g.fillRoundedRectangle (r, corner);
    g.setGradientFill (ColourGradient (juce::Colours::black.withAlpha (0.7f), r.getX(), r.getY(),
                                       juce::Colours::black.withAlpha (0.0f), r.getX(), r.getY() + 6.0f,
                                       false));
    g.fillRoundedRectangle (r, corner);
}

// The editor lays its message box over this rectangle of the plate; a plain recess holds it, as a
// display window, and nothing is printed there.
const Rectangle<float> messageWindow{ 65.0f, 1296.0f, 670.0f, 76.0f };

void messageWell (juce::Graphics& g)
{
    const auto r = messageWindow;
    // Bevel round the opening: shadowed top and left edges, a catch of light on the lower lip.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle (r.expanded (2.0f).translated (0.0f, 1.0f), 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (r.expanded (2.0f), 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (r.expanded (1.0f).translated (0.0f, -0.5f), 4.0f);
    // The floor goes on last and with square corners, so the whole of messageWindow has one flat
    // colour.
    g.setColour (Colour (messageWellColour));
    g.fillRect (r);
}

// The plate over `area`; `part` redraws only that piece of it, with the same grain.
void brushedPlate (juce::Graphics& g, Rectangle<int> area, std::optional<Rectangle<int>> part = {})
{
    // The gradient and the rows below are set by area and not by this piece, so a redrawn part
    // matches the plate around it.
    const auto fill = part.value_or (area).getIntersection (area);
    g.setGradientFill (
        ColourGradient (Colour (0xff212428), 0, 0, Colour (0xff17191c), 0, (float)area.getBottom(), false));
    g.fillRect (fill);
    juce::Random random (517); // fixed seed: the same grain on every build
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // The number is drawn before the row is skipped, so that row y gets the same value
        // whichever part is painted. Moving this line below the test would shift the sequence, and
        // a redrawn patch would show a different grain from the plate beside it.
        const auto v = random.nextFloat();
        if (y < fill.getY() || y >= fill.getBottom())
            continue;
        g.setColour ((v > 0.5f ? juce::Colours::white : juce::Colours::black)
                         .withAlpha (0.012f + 0.02f * std::abs (v - 0.5f)));
        g.fillRect (fill.getX(), y, fill.getWidth(), 1);
    }
}

// The Dual Mono key's legend stands over the key, in a corner cut from the low shelf panel.
const Point<float> dualMonoLegendAt{ 10.0f, 1285.0f };
const Print keyLegendPrint{ smallCaps, colours::legend, 0.08f };

juce::Path keyLegendNotch()
{
    const auto right =
        dualMonoLegendAt.x + printedWidth ("DUAL MONO", smallCaps, keyLegendPrint.tracking) + 6.0f;
    juce::Path notch;
    notch.addRoundedRectangle (-20.0f, dualMonoLegendAt.y - smallCaps * 0.5f - 6.0f, right + 20.0f, 60.0f,
                               7.0f);
    return notch;
}

void cutNotch (juce::Graphics& g, const juce::Path& notch, Rectangle<int> page, Rectangle<float> panelArea)
{
    g.saveState();
    g.reduceClipRegion (notch);
    brushedPlate (g, page, notch.getBounds().getSmallestIntegerContainer());
    // The panel's edge casts its shadow into the cut, as it does onto the plate below it.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (notch, juce::PathStrokeType (1.2f), juce::AffineTransform::translation (0.5f, 0.8f));
    g.restoreState();
    g.saveState();
    juce::Path panelShape;
    panelShape.addRoundedRectangle (panelArea, 10.0f);
    g.reduceClipRegion (panelShape);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.strokePath (notch, juce::PathStrokeType (2.0f));
    g.restoreState();
}

Rectangle<float> legend (juce::Graphics& g, const String& text, Point<float> at,
                         const Print& style = legendPrint,
                         juce::Justification just = juce::Justification::centred)
{
    const auto box = printText (g, text, at, just, style);
    taken.push_back (box);
    return box;
}
} // namespace

// Sums a bell in the middle and up to two narrower dips at 0.58 of the half width. The factors
// make the curve fill the area: at height 100 the base line is at 60, the bell rises 60 to the top
// edge and a dip falls 40 to the bottom edge. Any shape other than 0 or 1 is the bell alone.
juce::Path shapeGlyph (int shape, Rectangle<float> area)
{
    juce::Path p;
    const auto base = area.getY() + area.getHeight() * 0.6f;
    const auto peak = area.getHeight() * 0.6f;
    const auto dip = area.getHeight() * 0.4f;
    const int n = 48;
    for (int i = 0; i <= n; ++i)
    {
        const auto u = (float)i / (float)n * 2.0f - 1.0f; // -1..1 across the glyph
        auto y = peak * std::exp (-(u * u) / 0.055f);
        if (shape == 0 || shape == 1)
            y -= dip * std::exp (-((u + 0.58f) * (u + 0.58f)) / 0.03f);
        if (shape == 1)
            y -= dip * std::exp (-((u - 0.58f) * (u - 0.58f)) / 0.03f);
        const Point<float> pt (area.getCentreX() + u * area.getWidth() * 0.5f, base - y);
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

juce::Image drawFaceplate()
{
    juce::Image image (juce::Image::RGB, 744, 1378, true);
    juce::Graphics g (image);
    TextLog log;
    printedScales().clear();
    taken.clear();
    takenShapes.clear();

    brushedPlate (g, image.getBounds());
    // The low shelf panel's lower left corner is cut away, so the Dual Mono key's legend stands on the
    // bare plate with the key, apart from the panel's own legends.
    const auto notchArea = keyLegendNotch();

    // Header with the bank bar's slot.
    g.setGradientFill (ColourGradient (Colour (0xff121416), 0, 0, Colour (0xff0e0f11), 0, 60, false));
    g.fillRect (0, 0, 744, 60);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (0, 60, 744, 1);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRect (0, 59, 744, 1);
    well (g, { 108.0f, 6.0f, 410.0f, 40.0f }, 6.0f);
    // The oversampling key carries its name; the bypass key a symbol, so its name stands under it.
    printText (g, "BYPASS", { 30.5f, 52.0f }, juce::Justification::centred,
               Print{ smallCaps, colours::dim, 0.03f });

    // Panels.
    panel (g, { 6.0f, 66.0f, 258.0f, 338.0f });
    panel (g, { 6.0f, 410.0f, 258.0f, 366.0f });
    panel (g, { 6.0f, 782.0f, 258.0f, 308.0f });
    panel (g, { 6.0f, 1096.0f, 258.0f, 196.0f });
    cutNotch (g, notchArea, image.getBounds(), { 6.0f, 1096.0f, 258.0f, 196.0f });
    panel (g, { 270.0f, 66.0f, 468.0f, 1006.0f });
    panel (g, { 270.0f, 1078.0f, 202.0f, 214.0f });
    panel (g, { 478.0f, 1096.0f, 260.0f, 196.0f });

    taken.push_back (printText (g, "LOW PASS", { 20.0f, 82.0f }, juce::Justification::left, titlePrint));
    taken.push_back (printText (g, "HIGH PASS", { 20.0f, 798.0f }, juce::Justification::left, titlePrint));
    taken.push_back (printText (g, "EQUALISER", { 284.0f, 82.0f }, juce::Justification::left, titlePrint));
    // Response glyphs below the filter titles.
    for (auto [y, highPass] : { std::pair{ 106.0f, false }, std::pair{ 822.0f, true } })
    {
        juce::Path curve;
        for (int i = 0; i <= 30; ++i)
        {
            const auto u = (float)i / 30.0f;
            const auto v = highPass ? 1.0f - u : u;
            const auto drop = v < 0.55f ? 0.0f : std::pow ((v - 0.55f) / 0.45f, 1.6f);
            const Point<float> p (22.0f + u * 56.0f, y - 8.0f + drop * 18.0f);
            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (22.0f, y + 10.0f, 56.0f, 1.0f);
        glowStroke (g, curve, colours::accent.withAlpha (0.75f), 1.6f, 2.5f, 0.4f);
        taken.push_back ({ 18.0f, y - 12.0f, 64.0f, 26.0f });
    }

    // Band rows: thin rules between them in the knob column.
    for (auto y : { 340.0f, 560.0f, 799.0f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (284.0f, y, 180.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (284.0f, y + 1.0f, 180.0f, 1.0f);
    }

    // Wells under the step switches, named under each key; the LED and the read-out window.
    for (int band = 0; band < 4; ++band)
    {
        const auto key = gainSections[band].stepKey;
        well (g, Rectangle<float> (38.0f, 38.0f).withCentre (key.getCentre()), 19.0f);
        taken.push_back (printText (g, "STEP", stepLegendBox (band).getCentre(), juce::Justification::centred,
                                    smallPrint));
    }
    well (g, Rectangle<float> (18.0f, 18.0f).withCentre ({ 89.0f, 555.0f }), 9.0f);
    taken.push_back (printText (g, "OP-AMP", { 106.0f, 555.0f }, juce::Justification::left, smallPrint));
    well (g, { 80.0f, 716.0f, 174.0f, 54.0f }, 5.0f);
    g.setColour (Colour (0xff04141a));
    g.fillRoundedRectangle (82.0f, 718.0f, 170.0f, 50.0f, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (166.0f, 722.0f, 1.0f, 42.0f);

    // Controls take their room first: no mark goes under one.
    for (const auto& r : { Rectangle<int> (166, 136, 65, 38), Rectangle<int> (306, 130, 120, 54),
                           Rectangle<int> (300, 341, 120, 54), Rectangle<int> (297, 564, 120, 54),
                           Rectangle<int> (310, 803, 120, 54), Rectangle<int> (101, 810, 65, 38),
                           Rectangle<int> (168, 791, 56, 84), Rectangle<int> (68, 1102, 160, 38),
                           Rectangle<int> (518, 1103, 160, 38), Rectangle<int> (88, 335, 56, 56),
                           Rectangle<int> (84, 700, 164, 70), Rectangle<int> (77, 543, 24, 24) })
        taken.push_back (r.toFloat());
    for (const auto& s : gainSections)
        taken.push_back (s.stepKey);
    for (const auto& knob : placedKnobs())
    {
        const auto k = knobGeometry (knob.style);
        if (knob.style == 14)
            taken.push_back (knob.bounds.toFloat());
        else if (!k.curved)
        {
            juce::Path body;
            body.addEllipse (Rectangle<float> (2.0f * k.bodyRadius + 6.0f, 2.0f * k.bodyRadius + 6.0f)
                                 .withCentre (knobCentreOnPage (knob.style, knob.bounds)));
            takenShapes.push_back (body);
        }
        else
            takenShapes.push_back (trackShape (knob));
    }

    // Names of the controls.
    legend (g, "VOICING", { 117.0f, 424.0f });
    legend (g, "MIX", { 213.0f, 424.0f });
    legend (g, "MAIN OUT", { 117.0f, 686.0f });
    legend (g, "TRIM", { 196.0f, 664.0f }, smallPrint);
    legend (g, "PHASE", { 58.0f, 363.0f }, smallPrint);
    legend (g, "TREMOR GAIN", { 367.0f, 1236.0f });
    legend (g, "INPUT TRANSFORMER", { 367.0f, 1258.0f }, smallPrint);
    legend (g, "GAIN", { 93.5f, 1270.0f }, smallPrint);
    legend (g, "FREQ", { 200.5f, 1270.0f }, smallPrint);
    legend (g, "FREQ", { 543.0f, 1270.0f }, smallPrint);
    legend (g, "GAIN", { 650.5f, 1270.0f }, smallPrint);
    // The two keys at the bottom have the message window at their right: Dual Mono's name stands in the
    // cut above it, Hammer's over its own key, between the two.
    printText (g, "DUAL MONO", dualMonoLegendAt, juce::Justification::left, keyLegendPrint);
    printText (g, "HAMMER", { 31.0f, 1343.0f }, juce::Justification::centred,
               Print{ smallCaps, colours::legend, 0.0f });

    // Band names under the frequency knobs with their units, the shape buttons' name beside them.
    const struct
    {
        const char* name;
        int band;
        const char* unit;
    } bandNames[]{ { "HB", 3, "kHz" }, { "HMB", 2, "kHz" }, { "LMB", 1, "Hz" }, { "LB", 0, "Hz" } };
    for (const auto& b : bandNames)
    {
        const auto& knob = placedFor (ids::bands[(size_t)b.band].freq);
        const auto k = knobGeometry (knob.style);
        const auto c = knobCentreOnPage (knob.style, knob.bounds);
        const auto y = c.y + k.bodyRadius + 14.0f;
        legend (g, b.name, { c.x, y }, Print{ 13.0f, colours::legend, 0.04f, true, 0.5f });
        legend (g, b.unit, { c.x, y + 17.0f }, smallPrint);
        const auto row = gainSections[b.band].shapeRow;
        legend (g, "SHAPE", { row.getRight() + 8.0f, row.getCentreY() }, smallPrint,
                juce::Justification::left);
    }
    for (int band = 0; band < 4; ++band)
        taken.push_back (
            printTurned (g, gainLegend, gainLegendCentre (band), Print{ smallCaps, colours::dim, 0.12f }));

    // Product and maker in the equaliser's title row, opposite its title.
    const Print product{ 14.0f, colours::legend, 0.02f, true, 0.5f };
    const auto productBox =
        printText (g, "Z517 Daviro", { brandRight, 83.0f }, juce::Justification::right, product);
    taken.push_back (productBox);
    g.setColour (colours::accent.withAlpha (0.7f));
    g.fillRect (productBox.getX(), 96.0f, productBox.getWidth(), 1.0f);
    taken.push_back (printText (g, "KORVANE", { brandRight, 107.0f }, juce::Justification::right,
                                Print{ smallCaps, colours::dim, 0.36f }));

    // Scales last: their labels take the room the names left.
    for (const auto& knob : placedKnobs())
    {
        if (knob.style == 14)
            continue;
        if (knobGeometry (knob.style).curved)
            curveScale (g, knob);
        else
            roundScale (g, knob);
    }

    messageWell (g);
    printedLines() = log.lines;
    return image;
}

juce::Image drawBandOverlay (int band)
{
    juce::Image image (juce::Image::ARGB, 744, 1378, true);
    juce::Graphics g (image);
    const auto r = gainSectionArea (juce::jlimit (0, 3, band));
    juce::Path ring;
    ring.addRoundedRectangle (r, 16.0f);
    const Colour red (0xffff2a2a);
    // A glow inside and outside the line, kept within the band's row.
    for (int i = 5; i >= 1; --i)
    {
        g.setColour (red.withAlpha (0.08f));
        g.strokePath (ring, juce::PathStrokeType (2.2f + 12.0f * (float)i / 5.0f));
    }
    g.setColour (red);
    g.strokePath (ring, juce::PathStrokeType (2.2f));
    g.setColour (Colour (0xffffb0a0).withAlpha (0.6f));
    g.strokePath (ring, juce::PathStrokeType (0.8f));
    return image;
}

std::vector<PrintedText> faceplateLines()
{
    return printedLines();
}

std::vector<ScaleMark> faceplateScale (const juce::String& parameterId)
{
    const auto& scales = printedScales();
    const auto found = scales.find (parameterId);
    return found == scales.end() ? std::vector<ScaleMark>() : found->second;
}

// Builds a round badge from the outside in: shadow, metal bezel, dark face, then the mark and the
// two texts. Sizes derive from the outer radius of 214, while the grid, the curve and the texts
// have fixed sizes and would not follow a change to it.
juce::Image drawAboutLogo()
{
    juce::Image image (juce::Image::ARGB, 512, 512, true);
    juce::Graphics g (image);
    const Point<float> c (256.0f, 256.0f);
    const auto outer = 214.0f;
    juce::Path badge;
    badge.addEllipse (Rectangle<float> (2 * outer, 2 * outer).withCentre (c));
    softShadow (g, badge, { 6.0f, 10.0f }, 14.0f, 0.6f);
    // Machined bezel.
    g.setGradientFill (ColourGradient (Colour (0xffe3e6ea), c.x - outer * 0.7f, c.y - outer * 0.7f,
                                       Colour (0xff50565d), c.x + outer * 0.7f, c.y + outer * 0.7f, false));
    g.fillPath (badge);
    for (float rr = outer - 24.0f; rr < outer - 1.0f; rr += 2.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.drawEllipse (Rectangle<float> (2 * rr, 2 * rr).withCentre (c), 0.8f);
    }
    const auto inner = outer - 26.0f;
    juce::Path face;
    face.addEllipse (Rectangle<float> (2 * inner, 2 * inner).withCentre (c));
    g.setGradientFill (ColourGradient (Colour (0xff2a2e33), c.x - inner * 0.5f, c.y - inner * 0.6f,
                                       Colour (0xff0b0c0e), c.x + inner * 0.5f, c.y + inner * 0.9f, true));
    g.fillPath (face);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (face, juce::PathStrokeType (3.0f));

    // The mark: a response curve rising into a bell between two dips, over a fine grid.
    g.saveState();
    // The grid lines are as long as the face is wide, so those away from the middle would run out
    // over the bezel without this clip. It is lifted again before the texts are drawn.
    g.reduceClipRegion (face);
    for (int i = -6; i <= 6; ++i)
    {
        g.setColour (colours::accent.withAlpha (i == 0 ? 0.18f : 0.07f));
        g.fillRect (c.x + (float)i * 28.0f, c.y - inner, 1.0f, 2 * inner);
        g.fillRect (c.x - inner, c.y + (float)i * 28.0f, 2 * inner, 1.0f);
    }
    const auto curve =
        shapeGlyph (1, Rectangle<float> (300.0f, 180.0f).withCentre (c.translated (0, -28.0f)));
    // The glyph ends at 150 pixels either side of the centre, so these two points lie straight
    // below its ends and the area closes with vertical sides. The copy leaves curve itself open
    // for the glowing stroke.
    juce::Path fill (curve);
    fill.lineTo (c.x + 150.0f, c.y + 80.0f);
    fill.lineTo (c.x - 150.0f, c.y + 80.0f);
    fill.closeSubPath();
    g.setGradientFill (ColourGradient (colours::accent.withAlpha (0.35f), c.x, c.y - 110.0f,
                                       colours::accent.withAlpha (0.0f), c.x, c.y + 60.0f, false));
    g.fillPath (fill);
    glowStroke (g, curve, colours::accent.brighter (0.3f), 7.0f, 16.0f, 0.8f);
    g.restoreState();

    drawLegend (g, "Z517", c.translated (0, 96.0f), 58.0f, juce::Colours::black.withAlpha (0.6f), true,
                0.02f);
    drawLegend (g, "Z517", c.translated (0, 93.0f), 58.0f, colours::legend, true, 0.02f);
    drawLegend (g, "DAVIRO", c.translated (0, 140.0f), 18.0f, colours::accent.brighter (0.4f), false, 0.5f);
    return image;
}

// Makes a sheet of 3 x 3 tiles, each 40 x 42. The column picks the shape and the row the state in
// which that shape is chosen, so the lit tiles lie on the diagonal: row 1 shows shape 1 lit
// between two plain ones.
juce::Image drawShapeSprite()
{
    juce::Image image (juce::Image::ARGB, 120, 126, true);
    juce::Graphics g (image);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const auto tile = Rectangle<float> ((float)col * 40.0f, (float)row * 42.0f, 40.0f, 42.0f);
            const auto area = tile.reduced (3.0f, 8.0f);
            const auto glyph = shapeGlyph (col, area);
            const bool lit = row == col;
            if (lit)
            {
                // The glyph runs from the area's left edge to its right edge, so joining it to the
                // two bottom corners gives a closed area under the curve.
                juce::Path fill (glyph);
                fill.lineTo (area.getRight(), area.getBottom());
                fill.lineTo (area.getX(), area.getBottom());
                fill.closeSubPath();
                g.setColour (juce::Colours::white.withAlpha (0.3f));
                g.fillPath (fill);
            }
            g.setColour (juce::Colours::white.withAlpha (lit ? 1.0f : 0.9f));
            g.strokePath (glyph, juce::PathStrokeType (lit ? 2.4f : 1.7f, juce::PathStrokeType::curved,
                                                       juce::PathStrokeType::rounded));
            g.setColour (juce::Colours::white.withAlpha (lit ? 0.5f : 0.25f));
            g.fillRect (area.getX(), area.getBottom() + 2.0f, area.getWidth(), 1.0f);
        }
    return image;
}
} // namespace artwork::detail
