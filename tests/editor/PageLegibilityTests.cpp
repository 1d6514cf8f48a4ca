#include "LookTestSupport.h"
#include "browser/KVBankBar.h"
#include "editor/ButtonLAF.h"
#include "editor/PluginEditor.h"
#include "editor/PluginGUI.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/ParameterTexts.h"
#include "processor/PluginProcessor.h"
#include "resources/Artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
// Relative luminance (WCAG) of a colour.
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (double a, double b)
{
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

// One printed line as the window shows it: where it stands and what it says.
struct LegendBox
{
    juce::String text;
    juce::Rectangle<float> box; // window pixels
    bool upright;
    juce::String source;
};

// What a reader gets from the pixels of a line's box: how many rows its letters span (columns for a
// turned line) and their contrast against the plate round the box.
struct Reading
{
    int span = 0;
    double contrast = 0;
};

// Gamma-encoded lightness, as the renderer blends: a pixel half covered by a stroke lies halfway.
double lightness (juce::Colour c)
{
    return 0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue();
}

Reading read (const juce::Image& image, const LegendBox& legend)
{
    const auto area =
        legend.box.expanded (1.0f).getSmallestIntegerContainer().getIntersection (image.getBounds());
    const auto around = area.expanded (2).getIntersection (image.getBounds());
    // The plate: the median pixel of a two-pixel ring round the box.
    std::vector<juce::Colour> ring;
    for (int y = around.getY(); y < around.getBottom(); ++y)
        for (int x = around.getX(); x < around.getRight(); ++x)
            if (!area.contains (x, y))
                ring.push_back (image.getPixelAt (x, y));
    if (ring.empty() || area.isEmpty())
        return {};
    std::nth_element (ring.begin(), ring.begin() + (long)ring.size() / 2, ring.end(),
                      [] (juce::Colour a, juce::Colour b) { return lightness (a) < lightness (b); });
    const auto plate = ring[ring.size() / 2];

    const auto along = legend.upright ? area.getWidth() : area.getHeight();
    const auto across = legend.upright ? area.getHeight() : area.getWidth();
    const auto pixel = [&] (int a, int c)
    {
        return legend.upright ? image.getPixelAt (area.getX() + a, area.getY() + c)
                              : image.getPixelAt (area.getX() + c, area.getY() + a);
    };
    // The letters are the pixels farthest from the plate's lightness, light or dark.
    double farthest = 0;
    for (int a = 0; a < along; ++a)
        for (int c = 0; c < across; ++c)
            farthest = std::max (farthest, std::abs (lightness (pixel (a, c)) - lightness (plate)));
    if (farthest < 1.0)
        return {};
    const auto coverage = [&] (juce::Colour p)
    { return std::abs (lightness (p) - lightness (plate)) / farthest; };

    // Along the line: the strongest pixel across each step; the letters' contrast is the median over
    // the steps that hold ink.
    std::vector<double> peaks;
    for (int a = 0; a < along; ++a)
    {
        double peak = 0, strongest = 0;
        for (int c = 0; c < across; ++c)
            if (coverage (pixel (a, c)) > strongest)
            {
                strongest = coverage (pixel (a, c));
                peak = contrast (luminance (pixel (a, c)), luminance (plate));
            }
        if (strongest >= 0.4)
            peaks.push_back (peak);
    }
    if (peaks.empty())
        return {};
    std::nth_element (peaks.begin(), peaks.begin() + (long)peaks.size() / 2, peaks.end());
    Reading r;
    r.contrast = peaks[peaks.size() / 2];

    // The span: rows holding a pixel at least 40 % covered.
    int first = -1, last = -1;
    for (int c = 0; c < across; ++c)
        for (int a = 0; a < along; ++a)
            if (coverage (pixel (a, c)) >= 0.4)
            {
                first = first < 0 ? c : first;
                last = c;
                break;
            }
    r.span = first < 0 ? 0 : last - first + 1;
    return r;
}

// Every line printed in the window: the faceplate's and those on the switches' faces, each mapped to
// where the window shows it.
std::vector<LegendBox> printedLines (PluginEditor& editor)
{
    std::vector<LegendBox> lines;
    auto& page = editor.getControlPage();
    const auto plateScale = (float)page.getWidth() / 744.0f;
    for (const auto& l : artwork::faceplateText())
        lines.push_back ({ l.text, l.box * plateScale, l.upright, "faceplate" });

    const auto compareOnB = editor.getAbButton().getToggleState();
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* button = dynamic_cast<juce::Button*> (child))
                if (auto* look = dynamic_cast<LAFs::ButtonLAF*> (&button->getLookAndFeel());
                    look != nullptr && look->getStyle() != 0)
                {
                    const auto strip = artwork::switchStrip (look->getStyle());
                    const auto frame =
                        (look->getStyle() == 17 && compareOnB ? 2 : 0) + (button->getToggleState() ? 1 : 0);
                    const auto bounds = editor.getLocalArea (button, button->getLocalBounds()).toFloat();
                    const auto sx = bounds.getWidth() / (float)strip.width;
                    const auto sy = bounds.getHeight() / (float)strip.frameHeight();
                    for (const auto& l : artwork::switchText (look->getStyle(), frame))
                        lines.push_back (
                            { l.text,
                              { bounds.getX() + l.box.getX() * sx, bounds.getY() + l.box.getY() * sy,
                                l.box.getWidth() * sx, l.box.getHeight() * sy },
                              l.upright,
                              button->getName() });
                }
            visit (*child);
        }
    };
    visit (editor);
    return lines;
}

// The window as a fresh instance opens it, rendered at a whole multiple of the design size.
juce::Image renderWindow (PluginEditor& editor, int scale)
{
    editor.setSize (372 * scale, 689 * scale);
    looktest::render (editor); // the looks attach at the first paint after a layout
    return looktest::render (editor);
}

juce::Image enlarged (const juce::Image& image, int factor)
{
    return image.rescaled (image.getWidth() * factor, image.getHeight() * factor,
                           juce::Graphics::lowResamplingQuality);
}

// A scale label as a number in the parameter's own units ("−12", "+6", "2.5K"; the kilohertz scales'
// plain numbers are kilohertz); words give nothing.
std::optional<double> labelNumber (const juce::String& id, juce::String text)
{
    text = text.replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), "-").replace ("+", "");
    if (!text.containsOnly ("-0123456789.K") || text.isEmpty())
        return std::nullopt;
    auto value = text.upToFirstOccurrenceOf ("K", false, false).getDoubleValue();
    if (text.endsWith ("K") || id == ids::hmbFreq || id == ids::hbFreq)
        value *= 1000.0;
    return value;
}

// Every scale's ends against its parameter's texts there; and every label anywhere on a scale names
// the value the parameter takes at that label's tick.
TEST (PageScales, EndLegendsAndLabelsNameTheParameterValues)
{
    PluginProcessor processor;
    const auto minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const struct
    {
        const juce::String& id;
        juce::String legendAtMin, legendAtMax, textAtMin, textAtMax;
    } ends[]{
        // Mix is the dry share: 0 % dry is the processed signal alone.
        { ids::mix, "WET", "DRY", "0% D", "100% D" },
        { ids::voicing, minus + "100", "+100", "-100.0", "100.0" },
        { ids::tremorGain, "0", "1", "0.00", "1.00" },
        { ids::mainOut, minus + "12", "+12", "-12.0dB", "12.0dB" },
        { ids::trimOut, minus + "12", "+12", "-12.0dB", "12.0dB" },
        { ids::lsGain, minus + "50", "+100", "-50.00", "100.00" },
        { ids::hsGain, minus + "50", "+100", "-50.00", "100.00" },
        { ids::lsFreq, "20", "5K", "20", "5.0K" },
        { ids::hsFreq, "60", "18K", "60", "18.0K" },
        { ids::hpFreq, "OFF", "400", "OFF", "400" },
        { ids::lpFreq, "800", "OFF", "800", "OFF" },
        { ids::lbGain, minus + "12", "+12", "-12.0", "12.0" },
        { ids::lmbGain, minus + "12", "+12", "-12.0", "12.0" },
        { ids::hmbGain, minus + "12", "+12", "-12.0", "12.0" },
        { ids::hbGain, minus + "12", "+12", "-12.0", "12.0" },
        // The stepped bands: the range's top, which no step reaches, has a tick but no label; the top
        // label is the top step's.
        { ids::lbFreq, "20", "", "20", "420" },
        { ids::lmbFreq, "70", "1K", "70", "1.0K" },
        { ids::hmbFreq, "0.8", "11.5", "800", "11.5K" },
        { ids::hbFreq, "2.5", "", "2.5K", "18.5K" },
    };
    for (const auto& row : ends)
    {
        auto* param = processor.parameterTree.getParameter (row.id);
        ASSERT_NE (param, nullptr) << row.id;
        const auto marks = artwork::knobScale (row.id);
        ASSERT_FALSE (marks.empty()) << row.id;
        const auto legendAt = [&] (float proportion)
        {
            for (const auto& m : marks)
                if (m.proportion == proportion)
                    return m.labelled ? m.text : juce::String();
            ADD_FAILURE() << row.id << ": no tick at " << proportion;
            return juce::String ("?");
        };
        EXPECT_EQ (legendAt (0.0f), row.legendAtMin) << row.id;
        EXPECT_EQ (legendAt (1.0f), row.legendAtMax) << row.id;
        EXPECT_EQ (param->getText (0.0f, 16), row.textAtMin) << row.id;
        EXPECT_EQ (param->getText (1.0f, 16), row.textAtMax) << row.id;

        for (const auto& m : marks)
        {
            if (!m.labelled)
                continue;
            const auto text = param->getText (m.proportion, 16);
            if (const auto number = labelNumber (row.id, m.text))
                EXPECT_NEAR (*number, (double)parseValueText (text), std::abs (*number) * 0.005 + 0.005)
                    << row.id << ": label " << m.text << " stands where the parameter reads " << text;
            else if (m.text != "WET" && m.text != "DRY")
                EXPECT_EQ (m.text, text) << row.id;
        }
    }
}

// Every line printed in the window, read from the window's pixels at the design size, with every
// switch off and then every switch on: its letters are at least 5 pixels tall (capitals of 10 on the
// faceplate) and stand out from the plate round them at 4.5:1 or more.
TEST (PageLegibility, EveryPrintedLineReadsAtTheDesignSize)
{
    PluginProcessor processor;
    PluginEditor editor (processor);
    looktest::runMessageLoop (30);
    auto& page = editor.getControlPage();
    page.timerCallback (PluginGUI::syncTimerId);

    // The words a user must find on the page, each in its own box.
    const juce::StringArray required{
        "BYPASS",  "OS",        "STEP",    "SHAPE", "GAIN dB", "kHz", "Hz",   "OP-AMP",   "INPUT TRANSFORMER",
        "KORVANE", "DUAL MONO", "HAMMER",  "POST",  "PRE",     "RMS", "PEAK", "IN",       "OUT",
        "A",       "B",         "VOICING", "MIX",   "WET",     "DRY", "TRIM", "MAIN OUT", "TREMOR GAIN"
    };
    juce::StringArray seen;
    for (bool on : { false, true })
    {
        std::function<void (juce::Component&)> flip = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* button = dynamic_cast<juce::Button*> (child);
                    button != nullptr && button != &page.getDumpInfoSwitch())
                    button->setToggleState (on, juce::dontSendNotification);
                flip (*child);
            }
        };
        flip (editor);
        const auto image = renderWindow (editor, 1);
        for (const auto& line : printedLines (editor))
        {
            seen.addIfNotAlreadyThere (line.text);
            const auto r = read (image, line);
            const auto where =
                line.text + " (" + line.source + ", " + line.box.toString() + (on ? ", on)" : ", off)");
            EXPECT_GE (r.span, 5) << where;
            EXPECT_GE (r.contrast, 4.5) << where;
        }
    }
    for (const auto& word : required)
        EXPECT_TRUE (seen.contains (word)) << word << " is printed nowhere";
}

// Each knob's value label fits its texts at both ends of the range into the part of the label the knob's
// bounds let show, at every size ("-12.0dB" under the narrow Trim knob), and stays the design height
// where they fit.
TEST (PageLegibility, ValueLabelsFitTheirStrips)
{
    PluginProcessor processor;
    GlobalUiSettings::labelsOn = 1;
    PluginEditor editor (processor);
    auto& page = editor.getControlPage();
    page.updateValueLabels();
    for (auto size :
         { juce::Point<int> (372, 689), juce::Point<int> (744, 1378), juce::Point<int> (520, 963) })
    {
        editor.setSize (size.x, size.y);
        looktest::render (editor);
        for (const auto& placement : page.getPlacements())
        {
            auto* knob = dynamic_cast<MSlider*> (placement.component);
            if (knob == nullptr)
                continue;
            auto* look = page.findKnobLook (knob->getName());
            auto* label = look != nullptr ? look->getLabel() : nullptr;
            if (label == nullptr || !look->getShowLabel())
                continue;
            const auto visible =
                juce::jmin ((float)label->getWidth() - 10.0f, (float)knob->getWidth() - 4.0f);
            for (auto v : { knob->getMinimum(), knob->getMaximum() })
            {
                const auto text = knob->getTextFromValue (v);
                EXPECT_LE (label->getFont().getStringWidthFloat (text), visible + 0.5f)
                    << knob->getName() << " " << text << " at " << size.toString();
            }
            EXPECT_LE (label->getFont().getHeight(), (float)size.y * 0.022f + 0.01f);
        }
    }
    GlobalUiSettings::labelsOn = GlobalUiSettings::defaultLabelsOn;
}

// The resize grip draws in the window's margin: the message strip's box looks the same with the grip
// as without it, at the design size and larger.
TEST (PageLegibility, ResizeGripKeepsClearOfTheMessageStrip)
{
    PluginProcessor processor;
    PluginEditor editor (processor);
    for (int scale : { 1, 2, 3 })
    {
        const auto with = renderWindow (editor, scale);
        juce::ResizableCornerComponent* corner = nullptr;
        for (auto* child : editor.getChildren())
            if (auto* c = dynamic_cast<juce::ResizableCornerComponent*> (child))
                corner = c;
        ASSERT_NE (corner, nullptr);
        ASSERT_TRUE (corner->isVisible());
        corner->setVisible (false);
        const auto without = looktest::render (editor);
        corner->setVisible (true);

        const auto strip =
            MessageStrip::stripRectangle ((float)editor.getWidth(), (float)editor.getHeight(), 372.0f)
                .getSmallestIntegerContainer();
        int changedInStrip = 0, changedInCorner = 0;
        for (int y = corner->getY(); y < corner->getBottom(); ++y)
            for (int x = corner->getX(); x < corner->getRight(); ++x)
                if (with.getPixelAt (x, y) != without.getPixelAt (x, y))
                    ++(strip.contains (x, y) ? changedInStrip : changedInCorner);
        EXPECT_EQ (changedInStrip, 0) << scale << "x";
        EXPECT_GT (changedInCorner, 4) << scale << "x: the grip still shows";
    }
}

// The page as a user first sees it, at the design size, that picture enlarged three times pixel for
// pixel (so a reviewer sees what each pixel holds), and at 2x.
TEST (PageSnapshots, DesignSizeEnlargedAndDoubled)
{
    PluginProcessor processor;
    PluginEditor editor (processor);
    looktest::runMessageLoop (30);
    editor.getControlPage().timerCallback (PluginGUI::syncTimerId);

    const auto one = renderWindow (editor, 1);
    ASSERT_EQ (one.getBounds(), juce::Rectangle<int> (372, 689));
    looktest::writePng (one, "page/page-1x.png");
    const auto three = enlarged (one, 3);
    looktest::writePng (three, "page/page-1x-enlarged-3x.png");
    // The enlargement in three bands, each small enough to view whole.
    for (int part = 0; part < 3; ++part)
        looktest::writePng (three.getClippedImage ({ 0, part * 689, three.getWidth(), 689 }),
                            "page/page-1x-enlarged-3x-part" + juce::String (part + 1) + ".png");
    looktest::writePng (renderWindow (editor, 2), "page/page-2x.png");

    // A preset named in Japanese, as the bar shows it.
    editor.getBankBar()->setPresetName (
        juce::String (juce::CharPointer_UTF8 ("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84 Vocal")));
    looktest::writePng (renderWindow (editor, 2).getClippedImage ({ 0, 0, 744, 60 }),
                        "page/bank-bar-japanese-2x.png");
}
} // namespace
