/*
 * Builds the control page, ties its knobs and switches to the processor's parameters and keeps the
 * picture in step with them. The constructor creates the controls, attaches them by component name
 * and only then starts three timers, whose passes use the pointers stored on the way. Edits reach
 * the parameters through the attachments or through a gesture opened here. Changes from elsewhere
 * are picked up by polling in stepTimerPass, and meterTimerPass drives the lamp and the meter. The
 * bands array, the hunting flag and the processor's per-control enabled flags are the state these
 * paths share, and the destructor has to undo what they left open.
 */
#include "PluginGUI.h"

#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/StepTables.h"
#include "resources/Artwork.h"

namespace
{
// Section groups of the Ctrl+Alt gesture, in pass order (a name may repeat).
const std::array<std::array<const juce::String*, 3>, 11> sectionGroups{ {
    { &ids::lpFreq, &ids::lpFreq, &ids::lpFreq },
    { &ids::hbFreq, &ids::hbStepFreqKnob, &ids::hbGain },
    { &ids::hmbFreq, &ids::hmbStepFreqKnob, &ids::hmbGain },
    { &ids::lmbFreq, &ids::lmbStepFreqKnob, &ids::lmbGain },
    { &ids::lbFreq, &ids::lbStepFreqKnob, &ids::lbGain },
    { &ids::hpFreq, &ids::hpFreq, &ids::hpFreq },
    { &ids::lsFreq, &ids::lsGain, &ids::lsGain },
    { &ids::hsFreq, &ids::hsGain, &ids::hsGain },
    { &ids::tremorGain, &ids::tremorGain, &ids::tremorGain },
    { &ids::mix, &ids::mix, &ids::mix },
    { &ids::voicing, &ids::voicing, &ids::voicing },
} };

// The names the section gesture can switch off; the page switches any of them back on when it closes.
const std::array<const juce::String*, 21> sectionNames{
    &ids::lpFreq,          &ids::hbFreq,         &ids::hbStepFreqKnob, &ids::hbGain,          &ids::hmbFreq,
    &ids::hmbStepFreqKnob, &ids::hmbGain,        &ids::lmbFreq,        &ids::lmbStepFreqKnob, &ids::lmbGain,
    &ids::lbFreq,          &ids::lbStepFreqKnob, &ids::lbGain,         &ids::hpFreq,          &ids::lsFreq,
    &ids::lsGain,          &ids::hsFreq,         &ids::hsGain,         &ids::tremorGain,      &ids::mix,
    &ids::voicing,
};

// Finds the smallest rectangle holding each pixel with non-zero alpha, by visiting the whole
// image. An invalid or fully transparent image gives an empty rectangle, which bandRepaintArea
// answers by repainting the whole page.
juce::Rectangle<int> opaqueBox (const juce::Image& image)
{
    if (!image.isValid())
        return {};
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Starts inside out, so the first opaque pixel sets all four edges and a right edge still at
    // -1 means that none was found.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the + 1: opaque columns 10 to 14 give a width of 5.
    return { left, top, right - left + 1, bottom - top + 1 };
}

// The local static is filled on the first call, so the pixel scans cost time once only and later
// calls just hand out the reference.
const std::array<juce::Rectangle<int>, 4>& overlayBoxes()
{
    // Scanned once per process; every page copies them.
    static const std::array<juce::Rectangle<int>, 4> boxes{ opaqueBox (artwork::bandOverlay (0)),
                                                            opaqueBox (artwork::bandOverlay (1)),
                                                            opaqueBox (artwork::bandOverlay (2)),
                                                            opaqueBox (artwork::bandOverlay (3)) };
    return boxes;
}

// Picks the styles that turn by vertical movement alone. In buildControls these are the four band
// gains (5 to 8), the two pass filters (10 and 11) and the two shelf gains (16 and 18); addKnob
// lets the other styles follow horizontal movement too.
bool usesVerticalDrag (int style)
{
    switch (style)
    {
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 11:
        case 16:
        case 18:
            return true;
        default:
            return false;
    }
}

// Reads one channel, or the mean of two neighbouring ones when the bus is at least stereo. The
// mean is taken of the dB figures themselves: -10 and -20 give -15. The second channel must sit at
// first + 1.
float meanOrFirst (const Meters& meters, int first, bool pair)
{
    const auto a = meters.getMeterDb (first);
    return (float)(pair ? (a + meters.getMeterDb (first + 1)) * 0.5 : a);
}
} // namespace

//======================================================================================================
PluginGUI::PluginGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , ioMeter (
          [this] { return meanOrFirst (processor.meters, 8, processor.getTotalNumInputChannels() >= 2); },
          [this] { return meanOrFirst (processor.meters, 4, processor.getMainBusNumOutputChannels() > 1); },
          [this] { return meanOrFirst (processor.meters, 10, processor.getTotalNumInputChannels() >= 2); },
          [this] { return meanOrFirst (processor.meters, 6, processor.getMainBusNumOutputChannels() > 1); })
{
    // Has to come first: attachParameters walks the lists filled here, and the loop after it reads
    // frequency knobs that the attachments have already set to their parameter values.
    buildControls();
    attachParameters();

    // The stepped knobs start at their band's position; with the step switch on, the asynchronous
    // notification then snaps the band to that position's nominal frequency.
    for (int band : { 3, 2, 1, 0 })
    {
        auto& entry = bands[(size_t)band];
        auto& stepped = entry.stepFreq->slider;
        stepped.setValue (
            nearestStepIndex (band, (int)entry.freq->slider.getValue(), (float)stepped.getValue()),
            juce::sendNotificationAsync);
    }

    background = artwork::faceplate();
    // Also listens to nested children, so presses and moves on the knobs arrive in the page's own
    // mouse methods with eventComponent naming the knob.
    addMouseListener (this, true);

    // The passes dereference knob and switch pointers without checks, so the timers may start only
    // once buildControls has filled them.
    startTimer (syncTimerId, 100);
    startTimer (labelTimerId, 500);
    startTimer (meterTimerId, 30);

    // Meter mode from the session: 2 = peak; anything else (or nothing) = RMS hold.
    const auto stored = processor.getStoredExtraValue (ids::meterMode, ids::extraElement);
    // A session without a stored mode gives -1, which compares unequal to 2 like any other value.
    const auto mode = stored.isVoid() ? -1 : (int)stored;
    // Set without notification, because buttonClicked would write the mode straight back to the
    // session and ask for a refresh. The meter's own mode is therefore set by hand below.
    meterModeA.setToggleState (mode == 2, juce::dontSendNotification);
    meterModeB.setToggleState (mode == 2, juce::dontSendNotification);
    ioMeter.mode = mode == 2 ? 0 : 1;
    // Up to here both toggles carried the session id as their name. From now on findSwitch finds
    // them under the new name only, and returns the first of the two.
    meterModeA.setName ("kMeter");
    meterModeB.setName ("kMeter");
    ioMeter.setName ("kMeter");

    // Runs the step branch of buttonClicked by hand, so each gain knob has the snap interval that
    // fits its step switch even if that switch never reported a change.
    for (int band : { 0, 1, 2, 3 })
        buttonClicked (bands[(size_t)band].step);
    // Sets the labels at once instead of leaving them wrong until the first label tick half a
    // second later.
    updateValueLabels();

    for (int band = 0; band < 4; ++band)
        overlays[(size_t)band] = artwork::bandOverlay (band);
    // The result is dropped on purpose: the call does the pixel scan now, so the first band
    // repaint doesn't have to wait for it.
    overlayBoxes();
}

// Order matters: timers stop first so no pass meets controls that are being taken apart, then
// state held outside the page is put back, and last the attachments and looks are detached.
PluginGUI::~PluginGUI()
{
    for (auto id : { syncTimerId, labelTimerId, meterTimerId })
        stopTimer (id);
    // A page closed in the middle of hunting gets no mouseUp, so the processor has to be told
    // here.
    if (huntingActive)
        processor.stopFrequencyHunting();
    // These flags live in the processor and outlast the page. Closing it with Ctrl+Alt held would
    // otherwise leave a section switched off with no page polling for the release.
    for (auto* name : sectionNames)
        if (!processor.isControlEnabled (*name))
            processor.setControlEnabled (*name, true);
    // The same applies to a drag of a stepped knob cut short: each begun gesture needs its end, or
    // the host goes on treating the parameter as held. The exchange clears the flag while reading
    // it, and the pointer difference gives the band index.
    for (auto& band : bands)
        if (std::exchange (band.stepGestureOpen, false))
            if (auto* param = parameter (ids::bands[(size_t)(&band - bands.data())].freq))
                param->endChangeGesture();

    // Attachments and the linker refer to the sliders and buttons, so they go while those still
    // exist.
    buttonAttachments.clear();
    sliderAttachments.clear();
    linker.reset();
    // A component must not keep a look that is destroyed before it, so each one returns to the
    // default look first.
    for (auto& k : knobs)
        k->slider.setLookAndFeel (nullptr);
    for (auto& [button, look] : switchLookOf)
        button->setLookAndFeel (nullptr);
}

// Gives null for an id the tree doesn't know, so callers check before opening a gesture or
// attaching.
juce::RangedAudioParameter* PluginGUI::parameter (const juce::String& id) const
{
    return processor.parameterTree.getParameter (id);
}

//======================================================================================================
PluginGUI::Knob& PluginGUI::makeKnob (int style, const juce::String& name)
{
    // Held through a unique_ptr, so the returned reference and the pointers kept in bands stay
    // valid while the vector grows.
    return *knobs.emplace_back (std::make_unique<Knob> (style, name));
}

// Creates a switch and records it with its look, but doesn't show it; addSwitch does that. The
// pair in switchLookOf is what attachment, layout, lookup by name and the destructor work from.
// The look isn't owned here, as several switches may share one.
MToggleButton& PluginGUI::makeSwitch (LAFs::ButtonLAF* look, const juce::String& name)
{
    auto& button = *switches.emplace_back (std::make_unique<MToggleButton>());
    button.setName (name);
    switchLookOf.emplace_back (&button, look);
    return button;
}

// Shows a finished knob and remembers its place. Children added later lie on top, so the order of
// calls decides which control gets the mouse where two share a rectangle.
void PluginGUI::addKnob (Knob& knob, juce::Rectangle<int> grid)
{
    if (knob.look.getStyle() == 14)
        knob.look.setShowLabel (false);
    knob.slider.setSliderStyle (usesVerticalDrag (knob.look.getStyle())
                                    ? juce::Slider::RotaryVerticalDrag
                                    : juce::Slider::RotaryHorizontalVerticalDrag);
    if (&knob.slider.getLookAndFeel() != &knob.look)
        knob.slider.setLookAndFeel (&knob.look);
    knob.slider.addListener (this);
    addAndMakeVisible (knob.slider);
    // Only the unscaled grid rectangle is kept; resized works out the pixels from it each time.
    placements.push_back ({ &knob.slider, grid });
}

// Expects the name to be set already, since the hit values for the band switches are chosen by
// name.
void PluginGUI::addSwitch (MToggleButton& button, LAFs::ButtonLAF& look, juce::Rectangle<int> grid)
{
    const auto& name = button.getName();
    if (name == ids::hbActive || name == ids::lbActive)
        std::tie (button.hitX, button.hitY, button.hitW, button.hitH) = std::tuple (0.1f, 0.2f, 0.7f, 0.6f);
    else if (name == ids::hmbActive || name == ids::lmbActive)
        std::tie (button.hitX, button.hitY, button.hitW, button.hitH) = std::tuple (0.1f, 0.2f, 0.83f, 0.6f);
    if (look.getStyle() == 0)
        button.setAlpha (128.0f / 255.0f);
    // The button flips its state before it calls its listeners, so buttonClicked can read the new
    // state from it.
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
    placements.push_back ({ &button, grid });
}

// Looks up the look that makeSwitch recorded. A button that isn't in the list is silently not
// added. The call inside the loop must not touch switchLookOf, as that would upset the iteration.
void PluginGUI::addSwitch (MToggleButton& button, juce::Rectangle<int> grid)
{
    for (auto& [b, look] : switchLookOf)
        if (b == &button)
            addSwitch (button, *look, grid);
}

// Creates the controls in stacking order. Two overlaps depend on it: a stepped knob covers the
// frequency knob it shares a rectangle with, and the shape buttons cover their shape knob. All
// rectangles are in the grid units that toPage converts.
void PluginGUI::buildControls()
{
    const auto ownSwitch = [this] (int style, const juce::String& name) -> MToggleButton&
    {
        // One look for each switch, kept in switchLooks, in contrast to the looks shared by the
        // step and shape buttons.
        auto& look = *switchLooks.emplace_back (std::make_unique<LAFs::ButtonLAF> (style, false));
        return makeSwitch (&look, name);
    };
    const auto knob = [this] (int style, const juce::String& name, juce::Rectangle<int> grid) -> Knob&
    {
        auto& k = makeKnob (style, name);
        addKnob (k, grid);
        return k;
    };
    const auto toggle = [this, ownSwitch] (int style, const juce::String& name, juce::Rectangle<int> grid)
    {
        auto& b = ownSwitch (style, name);
        addSwitch (b, grid);
        return &b;
    };
    // Number of positions per band, lowest band first. A knob's range ends at one less, so band 0
    // runs from 0 to 13 and band 3 from 0 to 8; the value serves as an index into that band's
    // frequency table.
    static constexpr int stepCounts[4]{ 14, 14, 10, 9 };
    const auto stepped = [this, knob] (int band, juce::Rectangle<int> grid)
    {
        // This knob gets no parameter attachment. Its position is derived from the band's
        // frequency, and turning it writes to the frequency knob instead.
        auto& k = makeKnob (0, ids::bands[(size_t)band].stepFreqKnob);
        k.slider.setRange (0.0, stepCounts[band] - 1, 1.0);
        k.slider.setDoubleClickReturnValue (true, 0.0);
        k.look.setShowLabel (false);
        addKnob (k, grid);
        bands[(size_t)band].stepFreq = &k;
        juce::ignoreUnused (knob);
    };
    const auto stepSwitch = [this] (int band, juce::Rectangle<int> grid)
    {
        auto& b = makeSwitch (&stepLook, ids::bands[(size_t)band].step);
        addSwitch (b, grid);
        bands[(size_t)band].step = &b;
    };
    const auto shapeButtons = [this] (int band, int x, int y)
    {
        // Three areas of 40 units side by side fill the 120 units of the shape knob: for the top
        // band they start at 477, 517 and 557. The index k is also the value buttonClicked gives
        // the knob.
        for (int k = 0; k < 3; ++k)
        {
            auto& b = makeSwitch (&clickAreaLook, ids::bands[(size_t)band].type);
            addSwitch (b, { x + 40 * k, y, 40, 42 });
            bands[(size_t)band].shapeButtons[(size_t)k] = &b;
        }
    };

    // "Dump Info" first of all: never placed.
    dumpInfo.setName (ids::infoDump);
    // This button is a member and not made by makeSwitch, so it is registered by hand; without the
    // entry addSwitch would find no look and attachParameters would pass it by.
    switchLookOf.emplace_back (&dumpInfo, &clickAreaLook);
    addSwitch (dumpInfo, {});

    // Indices into bands and ids::bands, which must run in the same order, lowest band first.
    constexpr int lb = 0, lmb = 1, hmb = 2, hb = 3;
    mixKnob = &knob (9, ids::mix, { 163, 435, 100, 125 });
    lpKnob = &knob (11, ids::lpFreq, { 141, 164, 119, 194 });
    lpSwitch = toggle (8, ids::lpActive, { 166, 136, 65, 38 });

    bands[hb].on = toggle (13, ids::hbActive, { 306, 130, 120, 54 });
    bands[hb].gain = &knob (8, ids::hbGain, { 483, 165, 119, 194 });
    bands[hb].freq = &knob (4, ids::hbFreq, { 307, 187, 129, 160 });
    stepped (hb, { 307, 187, 129, 160 });
    bands[hb].shape = &knob (14, ids::hbType, { 477, 133, 120, 42 });
    stepSwitch (hb, { 575, 235, 45, 45 });
    shapeButtons (hb, 477, 133);

    voicingKnob = &knob (9, ids::voicing, { 67, 435, 100, 125 });
    bands[hmb].on = toggle (13, ids::hmbActive, { 300, 341, 120, 54 });
    bands[hmb].gain = &knob (7, ids::hmbGain, { 506, 381, 121, 203 });
    bands[hmb].freq = &knob (3, ids::hmbFreq, { 300, 398, 143, 176 });
    stepped (hmb, { 300, 398, 143, 176 });
    bands[hmb].shape = &knob (14, ids::hmbType, { 496, 346, 120, 42 });
    stepSwitch (hmb, { 598, 452, 45, 45 });
    shapeButtons (hmb, 496, 346);

    mainOutKnob = &knob (13, ids::mainOut, { 67, 574, 100, 125 });
    trimKnob = &knob (19, ids::trimOut, { 161, 595, 70, 70 });
    // Takes references to both sliders, so it can be made only after them, and the destructor
    // drops it before them.
    linker = std::make_unique<SliderLinker> (mainOutKnob->slider, trimKnob->slider);
    linker->setParameters (parameter (ids::mainOut), parameter (ids::trimOut));

    addAndMakeVisible (ioMeter);
    placements.push_back ({ &ioMeter, { 82, 720, 170, 48 } });
    addAndMakeVisible (opAmpLed);
    placements.push_back ({ &opAmpLed, { 77, 543, 24, 24 } });

    meterModeA.setName (ids::meterMode);
    meterModeB.setName (ids::meterMode);
    auto& lookA = *switchLooks.emplace_back (std::make_unique<LAFs::ButtonLAF> (24, false));
    auto& lookB = *switchLooks.emplace_back (std::make_unique<LAFs::ButtonLAF> (25, false));
    switchLookOf.emplace_back (&meterModeA, &lookA);
    switchLookOf.emplace_back (&meterModeB, &lookB);
    // Added after the meter, whose upper part they overlap (the toggles span 700 to 753, the meter
    // starts at 720), so clicks there reach the toggles.
    addSwitch (meterModeA, lookA, { 84, 700, 69, 53 });
    addSwitch (meterModeB, lookB, { 179, 700, 69, 53 });

    bands[lmb].on = toggle (14, ids::lmbActive, { 297, 564, 120, 54 });
    bands[lmb].gain = &knob (6, ids::lmbGain, { 532, 605, 119, 214 });
    bands[lmb].freq = &knob (2, ids::lmbFreq, { 294, 623, 155, 192 });
    stepped (lmb, { 294, 623, 155, 192 });
    bands[lmb].shape = &knob (14, ids::lmbType, { 517, 569, 120, 42 });
    stepSwitch (lmb, { 625, 683, 45, 45 });
    shapeButtons (lmb, 517, 569);

    hpSwitch = toggle (9, ids::hpActive, { 101, 810, 65, 38 });
    hpKnob = &knob (10, ids::hpFreq, { 59, 838, 124, 236 });
    bands[lb].on = toggle (14, ids::lbActive, { 310, 803, 120, 54 });
    bands[lb].gain = &knob (5, ids::lbGain, { 557, 843, 124, 236 });
    bands[lb].freq = &knob (1, ids::lbFreq, { 283, 861, 177, 219 });
    stepped (lb, { 283, 861, 177, 219 });
    bands[lb].shape = &knob (14, ids::lbType, { 538, 808, 120, 42 });
    stepSwitch (lb, { 655, 931, 45, 45 });
    tremorKnob = &knob (12, ids::tremorGain, { 260, 1079, 214, 135 });
    shapeButtons (lb, 538, 808);

    lsGainKnob = &knob (16, ids::lsGain, { 39, 1130, 109, 161 });
    lsFreqKnob = &knob (15, ids::lsFreq, { 148, 1149, 105, 140 });
    lsSwitch = toggle (10, ids::lsActive, { 68, 1102, 160, 38 });
    hsFreqKnob = &knob (17, ids::hsFreq, { 491, 1149, 104, 140 });
    hsGainKnob = &knob (18, ids::hsGain, { 596, 1130, 109, 161 });
    hsSwitch = toggle (11, ids::hsActive, { 518, 1103, 160, 38 });

    bypassSwitch = toggle (2, ids::bypass, { 8, 7, 45, 38 });
    toggle (3, ids::polarity, { 88, 335, 56, 56 });
    toggle (4, ids::oversampling, { 56, 7, 45, 38 });
    toggle (15, ids::hammer, { 8, 1336, 45, 38 });
    toggle (5, ids::dualMono, { 8, 1295, 45, 38 });
}

// Pairs controls with parameters purely by component name. A control whose name matches no
// parameter gets no attachment and no message, apart from the count check at the end.
void PluginGUI::attachParameters()
{
    // Attached before the page listens, so the initial copies of the parameter values reach only the
    // controls.
    for (auto& [button, look] : switchLookOf)
    {
        const auto& name = button->getName();
        // The three shape buttons all carry the type parameter's id, and a two-state attachment
        // can't express a choice of three. Their clicks go through the shape knob, which has the
        // attachment. The meter toggles belong to the session and not to a parameter.
        const auto isShapeButton =
            std::any_of (bands.begin(), bands.end(),
                         [b = button] (const Band& band) {
                             return std::find (band.shapeButtons.begin(), band.shapeButtons.end(), b) !=
                                    band.shapeButtons.end();
                         });
        if (isShapeButton || button == &meterModeA || button == &meterModeB)
            continue;
        if (auto* param = parameter (name))
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*param, *button));
    }
    for (auto& k : knobs)
        if (auto* param = parameter (k->slider.getName()))
            sliderAttachments.push_back (
                std::make_unique<juce::SliderParameterAttachment> (*param, k->slider));
    // Catches a misspelt or missing id in debug builds. The 18 are the info button, four band
    // switches, four step switches, four filter and shelf switches and five general ones; the 23
    // are all 27 knobs less the four stepped ones. Adding a control means changing the numbers.
    jassert (buttonAttachments.size() == 18 && sliderAttachments.size() == 23);
}

//======================================================================================================
MSlider* PluginGUI::findKnob (const juce::String& name)
{
    // Linear search that stops at the first match; null means there is no such knob, which
    // sectionPasses allows for.
    for (auto& k : knobs)
        if (k->slider.getName() == name)
            return &k->slider;
    return nullptr;
}

LAFs::SliderLAF* PluginGUI::findKnobLook (const juce::String& name)
{
    for (auto& k : knobs)
        if (k->slider.getName() == name)
            return &k->look;
    return nullptr;
}

MToggleButton* PluginGUI::findSwitch (const juce::String& name)
{
    // Where names repeat, as with the shape buttons, the one registered first is returned.
    for (auto& [button, look] : switchLookOf)
        if (button->getName() == name)
            return dynamic_cast<MToggleButton*> (button);
    return nullptr;
}

//======================================================================================================
float PluginGUI::nearestStepIndex (int band, int frequency, float currentValue)
{
    // Distances are measured against the frequency cut to a whole number. With the strict
    // comparison a tie keeps the earlier entry: between neighbours at 100 and 200, a frequency of
    // 150 picks the 100. An empty table leaves the knob where it is.
    const auto& table = bandStepLabelHz (band);
    if (table.isEmpty())
        return currentValue;
    float best = 99999.0f;
    int index = 0;
    for (int i = 0; i < table.size(); ++i)
    {
        const auto distance = std::abs (table[i] - (float)frequency);
        if (distance < best)
        {
            best = distance;
            index = i;
        }
    }
    return (float)index;
}

juce::Rectangle<int> PluginGUI::overlayBox (int band)
{
    // Clamps the band, so an index out of range gives the nearest band's box and no read beyond
    // the array.
    return overlayBoxes()[(size_t)juce::jlimit (0, 3, band)];
}

// The grid has twice the resolution of the design size, hence the 0.5. At exactly the design size
// the mix knob's { 163, 435, 100, 125 } becomes { 81, 217, 50, 62 }. Position and size are cut to
// whole pixels separately, so controls of equal grid size also come out equal on the page.
juce::Rectangle<int> PluginGUI::toPage (juce::Rectangle<int> grid) const
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto sx = [w] (int v) { return (int)((float)v * 0.5f * w / (float)designWidth); };
    const auto sy = [h] (int v) { return (int)((float)v * 0.5f * h / (float)designHeight); };
    return { sx (grid.getX()), sy (grid.getY()), sx (grid.getWidth()), sy (grid.getHeight()) };
}

void PluginGUI::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // The info button keeps its empty bounds and so can't be hit; it is only clicked from code.
    for (const auto& placed : placements)
        if (placed.component != &dumpInfo)
            placed.component->setBounds (toPage (placed.grid));

    // Needs the new bounds from the loop above. A shared look ends up with the size of the last
    // button that uses it, which works because the step switches are all one size, as are the
    // shape buttons. The zero-sized info button shares the shape buttons' look and comes first in
    // the list, so its size is overwritten.
    for (auto& [button, look] : switchLookOf)
        look->setFaceLayout ((float)button->getWidth(), (float)button->getHeight(), 0, 0, 0, 0);

    for (auto& k : knobs)
    {
        auto& s = k->slider;
        const auto style = k->look.getStyle();
        k->look.setFaceLayout ((float)s.getWidth(), (float)s.getHeight(), 0, 0, 0, 0);
        // Pixels of movement for the full range: one knob height unless a case below asks for
        // more. The lower limit of 1 keeps a knob of no height from passing zero.
        s.setMouseDragSensitivity (juce::jmax (1, s.getHeight()));

        // Sets up a circular hit area plus a label area, and a finer drag: with drag at 2, a knob
        // 88 pixels high needs 176 pixels for its full range.
        const auto circle =
            [&s] (float cx, float cy, float rf, float lx, float ly, float lw, float lh, int drag)
        {
            s.hitMode = MSlider::circleOrLabel;
            std::tie (s.circleCentreX, s.circleCentreY, s.circleRadius) = std::tuple (cx, cy, rf);
            std::tie (s.labelX, s.labelY, s.labelW, s.labelH) = std::tuple (lx, ly, lw, lh);
            s.setMouseDragSensitivity (juce::jmax (1, drag * s.getHeight()));
        };
        // Sets up an arc-shaped hit area plus a label area and leaves the drag distance at one
        // knob height.
        const auto curve = [&s] (int arc, float lx, float ly, float lw, float lh)
        {
            s.hitMode = MSlider::curveOrLabel;
            s.arcVariant = arc;
            std::tie (s.labelX, s.labelY, s.labelW, s.labelH) = std::tuple (lx, ly, lw, lh);
        };

        // Must cover the same style numbers that buildControls hands out. The shape knobs (14) and
        // the shelf gains (16 and 18) fall through to the default and react over their whole
        // bounds.
        switch (style)
        {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
                circle (1.0f, 0.816f, 1.0f, 0.1f, 0.8f, 0.8f, 0.2f, 2);
                break;
            case 15:
            case 17:
                circle (1.0f, 0.8f, 1.0f, 0.1f, 0.75f, 0.8f, 0.25f, 2);
                break;
            case 9:
            case 13:
                circle (1.0f, 0.816f, 0.8f, 0.05f, 0.72f, 0.9f, 0.3f, 3);
                break;
            case 19:
                circle (1.0f, 0.5f, 0.6f, 0.0f, 0.5f, 1.0f, 0.5f, 3);
                break;
            case 5:
            case 6:
            case 7:
            case 8:
                curve (MSlider::rightBulging, 0.1f, 0.8f, 0.8f, 0.2f);
                break;
            case 10:
            case 11:
                curve (MSlider::leftBulging, 0.1f, 0.8f, 0.8f, 0.2f);
                break;
            case 12:
                curve (MSlider::bottomArc, 0.25f, 0.6f, 0.5f, 0.3f);
                break;
            default:
                s.hitMode = MSlider::wholeBounds;
                break;
        }
    }
}

void PluginGUI::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // An overlay belongs to a band that is switched off; for a band that is on, the loop moves
    // along without drawing.
    for (int band = 0; band < 4; ++band)
    {
        const auto& entry = bands[(size_t)band];
        if (entry.on->getToggleState() || !overlays[(size_t)band].isValid())
            continue;
        auto& gain = entry.gain->slider;
        // The opacity follows the knob's travel, from 0.4 at the lowest gain through 0.7 at mid
        // travel to 1.0 at the top. This is why a gain change has to repaint the page area and not
        // just the knob.
        const auto p = (float)gain.valueToProportionOfLength (gain.getValue());
        g.setOpacity (0.4f + 0.6f * p);
        g.drawImage (overlays[(size_t)band], getLocalBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);
        // The opacity stays set in the graphics context, so it is put back before the next
        // drawing.
        g.setOpacity (1.0f);
    }
}

// Converts the overlay's opaque box from image pixels to page pixels, so a gain change redraws
// just that part. Without a usable box or image it falls back to the whole page.
juce::Rectangle<int> PluginGUI::bandRepaintArea (int band) const
{
    const auto box = overlayBox (band);
    const auto& overlay = overlays[(size_t)band];
    if (box.getWidth() <= 0 || box.getHeight() <= 0 || !overlay.isValid())
        return getLocalBounds();
    // The overlay is stretched over the whole page, so the two axes have separate factors.
    const auto sx = (float)getWidth() / (float)overlay.getWidth();
    const auto sy = (float)getHeight() / (float)overlay.getHeight();
    auto area =
        box.toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).getSmallestIntegerContainer();
    // Two extra pixels on each side cover edges softened by the scaling. With a factor of 0.5, a
    // box from 101 to 151 covers 50.5 to 75.5, is rounded outwards to 50 to 76 and ends as 48 to
    // 78.
    area = { area.getX() - 2, area.getY() - 2, area.getWidth() + 4, area.getHeight() + 4 };
    return area.getIntersection (getLocalBounds());
}

void PluginGUI::repaintBand (int band)
{
    repaint (bandRepaintArea (band));
    // Asked for separately, because the knob's bounds need not lie within the overlay's box.
    bands[(size_t)band].gain->slider.repaint();
}

//======================================================================================================
void PluginGUI::setBandFrequencyFromStep (int band)
{
    // Moves the band's real frequency knob to the table entry of the stepped position, and the
    // knob's attachment carries it to the parameter. A position beyond the table changes nothing.
    auto& entry = bands[(size_t)band];
    const auto& labels = bandStepLabelHz (band);
    const auto position = (int)entry.stepFreq->slider.getValue();
    if (!juce::isPositiveAndBelow (position, labels.size()))
        return;
    const auto target = (double)labels[position];
    auto& freq = entry.freq->slider;
    // Leaves before a gesture is opened, so the host sees no empty edit.
    if (freq.getValue() == target)
        return;

    // The attachment passes a value set in code on without a gesture: give it one (a drag of the stepped
    // knob has one open from press to release).
    auto* param = parameter (ids::bands[(size_t)band].freq);
    const auto ownGesture = param != nullptr && !entry.stepGestureOpen;
    if (ownGesture)
        param->beginChangeGesture();
    // Must be synchronous: the attachment then writes the parameter before the gesture ends,
    // whereas a queued notification would arrive after it.
    freq.setValue (target, juce::sendNotificationSync);
    if (ownGesture)
        param->endChangeGesture();
}

// Returns -1 for anything but a stepped knob, which callers use to ignore events from other
// components.
int PluginGUI::bandOfStepKnob (const juce::Component* c) const
{
    for (int band = 0; band < 4; ++band)
        if (c == &bands[(size_t)band].stepFreq->slider)
            return band;
    return -1;
}

void PluginGUI::sliderValueChanged (juce::Slider* slider)
{
    // A stepped knob moves the frequency only while its step switch is on; with it off, the
    // notification has no effect on the parameter.
    for (int band : { 0, 1, 2, 3 })
        if (slider == &bands[(size_t)band].stepFreq->slider && bands[(size_t)band].step->getToggleState())
            setBandFrequencyFromStep (band);

    for (int band = 0; band < 4; ++band)
        if (slider == &bands[(size_t)band].gain->slider)
            repaintBand (band);
}

// The stepped knob has no attachment to open a gesture for it, so its drag opens one on the
// frequency parameter. The whole drag then counts as one edit however many positions it crosses.
void PluginGUI::sliderDragStarted (juce::Slider* slider)
{
    const auto band = bandOfStepKnob (slider);
    if (band < 0 || bands[(size_t)band].stepGestureOpen)
        return;
    if (auto* param = parameter (ids::bands[(size_t)band].freq))
    {
        param->beginChangeGesture();
        // Tells setBandFrequencyFromStep not to nest a gesture of its own, and sliderDragEnded and
        // the destructor that one must be closed.
        bands[(size_t)band].stepGestureOpen = true;
    }
}

void PluginGUI::sliderDragEnded (juce::Slider* slider)
{
    const auto band = bandOfStepKnob (slider);
    // Reads and clears the flag in one go, so a gesture that never opened isn't ended and an open
    // one is ended once.
    if (band < 0 || !std::exchange (bands[(size_t)band].stepGestureOpen, false))
        return;
    if (auto* param = parameter (ids::bands[(size_t)band].freq))
        param->endChangeGesture();
}

void PluginGUI::applyMeterMode (bool on)
{
    ioMeter.mode = on ? 0 : 1;
}

void PluginGUI::buttonClicked (juce::Button* button)
{
    if (button == &meterModeA || button == &meterModeB)
    {
        auto& other = button == &meterModeA ? meterModeB : meterModeA;
        const auto on = button->getToggleState();
        // The two toggles act as one switch. The other follows silently, or it would call back
        // into this method.
        if (other.getToggleState() != on)
            other.setToggleState (on, juce::dontSendNotification);
        applyMeterMode (on);
        // Stores the same coding the constructor reads: 2 for on, 1 for off. The refresh request
        // is served by the next stepTimerPass.
        processor.setStoredExtra (on ? 2 : 1, ids::meterMode, ids::extraElement);
        processor.controlPageRefresh.store (1);
        return;
    }

    for (int band = 0; band < 4; ++band)
    {
        auto& entry = bands[(size_t)band];
        for (int k = 0; k < 3; ++k)
            if (button == entry.shapeButtons[(size_t)k])
            {
                auto& shape = entry.shape->slider;
                // Clicking the shape already chosen does nothing, so no empty gesture is sent.
                if (shape.getValue() == (double)k)
                    return;
                auto* param = parameter (ids::bands[(size_t)band].type);
                if (param != nullptr)
                    param->beginChangeGesture();
                // Sent synchronously so that the knob's attachment writes the parameter inside the
                // gesture around it.
                shape.setValue ((double)k, juce::sendNotificationSync);
                if (param != nullptr)
                    param->endChangeGesture();
                return;
            }

        if (button == entry.step)
        {
            auto& gain = entry.gain->slider;
            // With stepping on the gain moves in steps of 0.5, otherwise 0.01. The text is
            // refreshed at once because no value change follows to do it.
            gain.snapIntervalOverride = entry.step->getToggleState() ? 0.5 : 0.01;
            gain.updateText();
            return;
        }
    }
}

// Here 1 means on, unlike the stored coding where on is 2. If the first toggle changes, its
// notification runs buttonClicked, which sets the second, stores the mode and requests a refresh;
// the second line then finds nothing to change.
void PluginGUI::setMeterModeToggles (int mode)
{
    meterModeA.setToggleState (mode == 1, juce::sendNotificationSync);
    meterModeB.setToggleState (mode == 1, juce::sendNotificationSync);
}

// Changes the toggles and the meter without writing to the session or asking for a refresh. As
// buttonClicked isn't reached, the meter's mode is applied here directly.
void PluginGUI::setMeterModeTogglesQuietly (int mode)
{
    meterModeA.setToggleState (mode == 1, juce::dontSendNotification);
    meterModeB.setToggleState (mode == 1, juce::dontSendNotification);
    applyMeterMode (mode == 1);
}

// Moves each stepped knob to the position nearest its band's frequency without notifying, so a
// frequency between two positions is kept and not snapped.
void PluginGUI::syncSteppedKnobs()
{
    for (int band : { 3, 2, 1, 0 })
    {
        auto& entry = bands[(size_t)band];
        auto& stepped = entry.stepFreq->slider;
        stepped.setValue (
            nearestStepIndex (band, (int)entry.freq->slider.getValue(), (float)stepped.getValue()),
            juce::dontSendNotification);
    }
}

void PluginGUI::updateValueLabels()
{
    const auto wanted =
        GlobalUiSettings::labelsOn.load() != 0 || juce::ModifierKeys::currentModifiers.isShiftDown();
    // The mix knob stands for the whole list, so these labels must be switched together and only
    // here. The stepped and shape knobs are left out, as their labels stay off.
    const auto current = mixKnob->look.getShowLabel();
    if (wanted == current)
        return;
    for (auto* k : { mixKnob, voicingKnob, mainOutKnob, lpKnob, bands[3].freq, bands[3].gain, bands[2].freq,
                     bands[2].gain, bands[1].freq, bands[1].gain, bands[0].freq, bands[0].gain, hpKnob,
                     tremorKnob, lsFreqKnob, lsGainKnob, hsFreqKnob, hsGainKnob, trimKnob })
        k->look.setShowLabel (wanted);
}

//======================================================================================================
void PluginGUI::timerCallback (int timerID)
{
    if (timerID == syncTimerId)
        stepTimerPass();
    else if (timerID == labelTimerId)
        updateValueLabels();
    else if (timerID == meterTimerId)
        meterTimerPass();
}

// Compares the controls' state with what is shown and changes only what differs, so a quiet page
// costs little at ten passes a second. Changes from the host or a preset reach the picture here
// without callbacks of their own.
void PluginGUI::stepTimerPass()
{
    // Dimming of the filter and shelf knobs by their section switches.
    const auto dim = [] (juce::Component& c, bool on)
    {
        const auto alpha = on ? 1.0f : 0.6f;
        if (c.getAlpha() != alpha)
            c.setAlpha (alpha);
    };
    dim (lpKnob->slider, lpSwitch->getToggleState());
    dim (hpKnob->slider, hpSwitch->getToggleState());
    dim (lsFreqKnob->slider, lsSwitch->getToggleState());
    dim (lsGainKnob->slider, lsSwitch->getToggleState());
    dim (hsFreqKnob->slider, hsSwitch->getToggleState());
    dim (hsGainKnob->slider, hsSwitch->getToggleState());

    // A refresh request becomes exactly one "Dump Info" toggle, whatever value was stored.
    if (processor.controlPageRefresh.exchange (0) != 0)
        dumpInfo.triggerClick();

    // Lit only when the filter is on and away from the end of its range, the maximum here and the
    // minimum for the other filter. Whole numbers are compared: if a minimum were 20, a value of
    // 20.7 would still count as resting there.
    const auto lpLit =
        lpSwitch->getToggleState() && (int)lpKnob->slider.getValue() != (int)lpKnob->slider.getMaximum();
    if (lpKnob->look.isLit() != lpLit)
        lpKnob->look.setVariant (lpLit);
    const auto hpLit =
        hpSwitch->getToggleState() && (int)hpKnob->slider.getValue() != (int)hpKnob->slider.getMinimum();
    if (hpKnob->look.isLit() != hpLit)
        hpKnob->look.setVariant (hpLit);

    for (int band : { 3, 2, 1, 0 })
    {
        auto& entry = bands[(size_t)band];
        auto& gain = entry.gain->slider;
        // The knob's alpha doubles as the memory of the last state handled: 1.0 for on, 0.95 for
        // off, with 0.97 as the dividing line. Each change of the band switch is thus acted on
        // once. A knob switched off by the section gesture is left alone, since its alpha of 0.5
        // belongs to that gesture.
        const auto enabled = processor.isControlEnabled (gain.getName());
        if (entry.on->getToggleState() && gain.getAlpha() < 0.97f && enabled)
        {
            entry.gain->look.setVariant (true);
            gain.setAlpha (1.0f);
            repaintBand (band);
        }
        else if (!entry.on->getToggleState() && gain.getAlpha() > 0.97f && enabled)
        {
            entry.gain->look.setVariant (false);
            gain.setAlpha (0.95f);
            repaintBand (band);
        }
    }

    for (int band : { 0, 1, 2, 3 })
    {
        auto& entry = bands[(size_t)band];
        auto& stepped = entry.stepFreq->slider;
        const auto stepOn = entry.step->getToggleState();
        // Worked out afresh in each pass, so a frequency changed by any route is noticed.
        const auto nearest =
            nearestStepIndex (band, (int)entry.freq->slider.getValue(), (float)stepped.getValue());
        if (stepOn && !stepped.isVisible())
        {
            // The value is set before the direct call below, which reads it. That call is needed
            // because setValue sends nothing when the knob already stands at the nearest position,
            // and the frequency would then stay off its step.
            stepped.setValue (nearest, juce::sendNotificationAsync);
            stepped.setVisible (true);
            sliderValueChanged (&stepped);
            repaint (stepped.getBounds());
        }
        else if (!stepOn && stepped.isVisible())
        {
            // Uncovers the continuous frequency knob underneath; the frequency itself stays as it
            // was.
            stepped.setVisible (false);
            repaint (stepped.getBounds());
        }
        else if (stepOn && (int)stepped.getValue() != (int)nearest)
        {
            // The frequency was moved by something else, so the stepped knob follows silently. A
            // notification would snap the frequency and overwrite the value that just arrived.
            stepped.setValue (nearest, juce::dontSendNotification);
        }
    }

    sectionPasses();
}

// While Ctrl and Alt are held, each section the pointer passes over is switched off; they all come
// back when either key is released. The keys are polled, so a section crossed between two passes
// can be missed.
void PluginGUI::sectionPasses()
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    const auto bothHeld = mods.isCtrlDown() && mods.isAltDown();

    const auto controlsOf = [this] (const std::array<const juce::String*, 3>& group)
    {
        std::array<juce::Component*, 3> found{};
        // A name that repeats in a group gives the same knob again, which only means the same
        // settings are applied twice.
        for (size_t i = 0; i < 3; ++i)
            found[i] = findKnob (*group[i]);
        return found;
    };

    if (bothHeld)
    {
        const auto mouse = pointerPosition();
        for (const auto& group : sectionGroups)
        {
            const auto controls = controlsOf (group);
            const auto over = std::any_of (controls.begin(), controls.end(),
                                           [mouse] (juce::Component* c)
                                           { return c != nullptr && c->getBounds().contains (mouse); });
            if (!over)
                continue;
            // Once a group is fully off it is skipped, so holding the keys over it doesn't repeat
            // the work in each pass.
            const auto anyEnabled =
                std::any_of (group.begin(), group.end(),
                             [this] (auto* name) { return processor.isControlEnabled (*name); });
            if (!anyEnabled)
                continue;
            // Two things are switched: the processor's flag, which stepTimerPass and the
            // destructor consult, and the component, which stops reacting to the mouse.
            for (auto* name : group)
                processor.setControlEnabled (*name, false);
            for (auto* c : controls)
                if (c != nullptr)
                {
                    c->setAlpha (0.5f);
                    c->setEnabled (false);
                    c->repaint();
                }
        }
    }

    if (!mods.isCtrlDown() || !mods.isAltDown())
    {
        for (const auto& group : sectionGroups)
        {
            // Skips groups that are fully enabled, which is the usual case, so releasing the keys
            // causes one repaint and not one per pass.
            const auto anyDisabled =
                std::any_of (group.begin(), group.end(),
                             [this] (auto* name) { return !processor.isControlEnabled (*name); });
            if (!anyDisabled)
                continue;
            for (auto* name : group)
                processor.setControlEnabled (*name, true);
            for (auto* c : controlsOf (group))
                if (c != nullptr)
                {
                    // Full alpha is right for a band that is on. For one that is off, the next
                    // stepTimerPass sees a gain knob above 0.97 and sets it back to 0.95.
                    c->setAlpha (1.0f);
                    c->setEnabled (true);
                    c->repaint();
                }
        }
    }
}

void PluginGUI::meterTimerPass()
{
    const auto running = processor.isAudioRunning();
    // Takes the overshoot collected since the last pass and resets it to the floor. This happens
    // even when audio has stopped, so an old value can't light the lamp later.
    const auto overshoot = processor.mainEngine.opAmpOvershootDb.exchange (-100.0f);
    const auto drive = running ? overshoot : -100.0f;

    // Values near the floor give 0. Anything above starts at 0.3 and reaches full brightness at 3
    // dB: 0 dB gives 0.3, 1.5 dB gives 0.65, 3 dB or more gives 1.0.
    auto target = drive > -99.0f ? 0.3f + 0.7f * juce::jlimit (0.0f, 3.0f, drive) / 3.0f : 0.0f;
    // An equal or brighter level is taken at once and held for five passes, about 150 ms, so that
    // a short peak can be seen.
    if (target >= opAmpLed.heldLevel)
    {
        opAmpLed.heldLevel = target;
        opAmpLed.holdCounter = 5;
    }
    else if (opAmpLed.holdCounter > 0)
    {
        --opAmpLed.holdCounter;
        target = opAmpLed.heldLevel;
    }
    else
    {
        // After the hold the level shrinks by 0.72 per pass: 1.0, 0.72, 0.52, 0.37 and so on. The
        // cut at 0.03 ends the tail, which multiplying alone would never bring to zero.
        target = opAmpLed.heldLevel * 0.72f;
        if (target < 0.03f)
            target = 0.0f;
        opAmpLed.heldLevel = target;
    }
    // Skips repaints for differences too small to see.
    if (std::abs (target - opAmpLed.shownLevel) > 0.004f)
    {
        opAmpLed.shownLevel = target;
        opAmpLed.repaint();
    }

    ioMeter.inactive = bypassSwitch->getToggleState() || !running;

    if (huntingActive)
    {
        // During hunting the page below this line is redrawn in each pass. It scales with the
        // window: at a height of 689 the area starts at 245 and is 444 high.
        const auto top = juce::roundToInt ((float)getHeight() * 245.15f / 689.0f);
        repaint (0, top, getWidth(), getHeight() - top);
    }
}

//======================================================================================================
void PluginGUI::setBandKnobsWheel (bool enabled)
{
    // Covers the three knobs of each band that startHuntingAt uses as its area. With their wheel
    // handling off, wheel moves no longer change their values.
    for (auto& entry : bands)
        for (auto* k : { entry.freq, entry.stepFreq, entry.gain })
            k->slider.setScrollWheelEnabled (enabled);
}

void PluginGUI::startHuntingAt (juce::Point<int> position, bool shiftHeld)
{
    // The position is in page coordinates. Each band reacts within the rectangle around its
    // frequency and gain knobs, including the gap between them, and the processor counts bands
    // from 1. A position outside them all starts nothing.
    bool started = false;
    for (int band = 0; band < 4; ++band)
    {
        const auto& entry = bands[(size_t)band];
        const auto area = entry.freq->slider.getBounds()
                              .getUnion (entry.stepFreq->slider.getBounds())
                              .getUnion (entry.gain->slider.getBounds());
        if (area.contains (position))
        {
            processor.startFrequencyHunting (band + 1, shiftHeld ? 1 : 0);
            started = true;
        }
    }
    if (started && !huntingActive)
    {
        huntingActive = true;
        setBandKnobsWheel (false);
        repaint();
    }
}

// A visible stepped knob covers the frequency knob, whose look would then get no mouse events.
// They are passed on as if the pointer were at the look's centre, so the actual position plays no
// part. Events from other components are ignored.
void PluginGUI::forwardToFrequencyLook (const juce::MouseEvent& e, int kind)
{
    const auto band = bandOfStepKnob (e.eventComponent);
    if (band < 0)
        return;
    auto& look = bands[(size_t)band].freq->look;
    const juce::Point<float> centre ((float)(look.getWidth() / 2), (float)(look.getHeight() / 2));
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent synthetic (e.source, centre, juce::ModifierKeys::currentModifiers, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, &look, &look, now, centre, now, 1, false);
    switch (kind)
    {
        case 0:
            look.mouseMove (synthetic);
            break;
        case 1:
            look.mouseEnter (synthetic);
            break;
        case 2:
            look.mouseExit (synthetic);
            break;
        default:
            look.mouseDown (synthetic);
            break;
    }
}

void PluginGUI::mouseMove (const juce::MouseEvent& e)
{
    forwardToFrequencyLook (e, 0);
}
void PluginGUI::mouseEnter (const juce::MouseEvent& e)
{
    forwardToFrequencyLook (e, 1);
}
void PluginGUI::mouseExit (const juce::MouseEvent& e)
{
    forwardToFrequencyLook (e, 2);
}

void PluginGUI::mouseDown (const juce::MouseEvent& e)
{
    forwardToFrequencyLook (e, 3);

    // Only a press with the right button, on the page itself or on one of the band knobs, goes
    // further; other controls keep their own right click.
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (!mods.isRightButtonDown())
        return;
    const auto* pressed = e.eventComponent;
    bool bandKnob = pressed == this;
    for (const auto& entry : bands)
        for (auto* k : { entry.freq, entry.stepFreq, entry.gain })
            bandKnob = bandKnob || pressed == &k->slider;
    if (!bandKnob)
        return;
    // The event may carry coordinates of a child, so it is converted to the page's before the
    // areas are compared.
    startHuntingAt (e.getEventRelativeTo (this).getPosition(), mods.isShiftDown());
}

// Releasing a button ends the hunting wherever the pointer is by then; without hunting there is
// nothing to undo.
void PluginGUI::mouseUp (const juce::MouseEvent&)
{
    if (!huntingActive)
        return;
    processor.stopFrequencyHunting();
    huntingActive = false;
    // The page may be deleted within the 200 ms, so the delayed call holds a weak reference and
    // does nothing if it is gone. The delay keeps the last wheel moves of the gesture from turning
    // a knob.
    juce::WeakReference<PluginGUI> weak (this);
    juce::Timer::callAfterDelay (200,
                                 [weak]
                                 {
                                     if (auto* page = weak.get())
                                     {
                                         page->setBandKnobsWheel (true);
                                         page->repaint();
                                     }
                                 });
    repaint();
}

void PluginGUI::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // While hunting with the right button held, the wheel move stops here and isn't passed on to
    // the parent.
    if (huntingActive && juce::ModifierKeys::currentModifiers.isRightButtonDown())
        return;
    juce::Component::mouseWheelMove (e, wheel);
}
