// The curve view's chips, menus and colour picker.
#include "IRGraph.h"

#include "display/DisplayText.h"
#include "presets/GlobalSettings.h"
#include "processor/PluginProcessor.h"

#include <cmath>

using namespace displaytext;

namespace
{
const juce::String backText()
{
    // The escaped bytes are the UTF-8 form of a left angle mark. They go through CharPointer_UTF8
    // because juce::String's plain char constructor accepts ASCII only.
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back"));
}

InlineMenu::Item separatorItem()
{
    return InlineMenu::Item::separator();
}
} // namespace

// The entries follow the band row numbers, so a change of row order has to be made here too. A row
// out of range gives an empty string, never a null pointer.
const char* IRGraph::bandCardLabel (int band) noexcept
{
    static const char* const labels[numBandRows]{ "LO",  "LO-MID", "HI-MID",   "HI",
                                                  "HPF", "LPF",    "LO SHELF", "HI SHELF" };
    return band >= 0 && band < numBandRows ? labels[band] : "";
}

// Hands the pages and the callback on to the openMenu hook, which takes over both. With no hook
// set nothing opens, and onChoice is dropped without being called.
void IRGraph::openMenuPages (juce::Component& anchor, juce::Point<int> point,
                             std::vector<InlineMenu::Page> pages, std::function<void (int)> onChoice)
{
    if (openMenu)
        openMenu (anchor, point, std::move (pages), std::move (onChoice));
}

//======================================================================================================
void IRGraph::setCurveRangeAndSave (float db)
{
    // Infinity and NaN are replaced by maxRange before the limits apply. The result is then held
    // to 2 to 26 dB, so 1 becomes 2 and 40 becomes 26.
    auto r = std::isfinite (db) ? db : maxRange;
    r = r < 2.0f ? 2.0f : std::min (26.0f, r);
    // The shared value and the settings entry both get the limited number, not the one passed in,
    // before this view takes it over.
    GlobalUiSettings::curveRangeDb.store (r);
    writeGlobalDoubleSetting (settingsKeys::curveRange, (double)r);
    setCurveRange (r);
}

void IRGraph::showRangeMenu()
{
    InlineMenu::Page page;
    // The id is the range in dB itself, so the callback can use it without a table. The tick
    // allows half a dB of difference: a range of 5.8 ticks 6, while a range of 8 ticks nothing.
    for (int id : { 3, 6, 12, 26 })
        page.emplace_back (id, juce::String (id) + " dB", true, std::abs (currentRange - (float)id) <= 0.5f);
    // The choice may arrive after this view has been deleted. The SafePointer is null by then,
    // which a captured plain `this` could not show.
    juce::Component::SafePointer<IRGraph> safe (this);
    openMenuPages (rangeChip, { 0, rangeChip.getHeight() }, { std::move (page) },
                   [safe] (int id)
                   {
                       if (safe != nullptr && id > 0)
                           safe->setCurveRangeAndSave ((float)id);
                   });
}

// Builds a main page and four sub-pages, in the same order as the items -101 to -104; each
// sub-page starts with the back item, -100. The callback passes on positive ids only, so these
// negative ones never reach applyAnalyserMenuChoice. The ticks come from the lastSpec values and
// the frozen flag.
void IRGraph::showAnalyserMenu()
{
    std::vector<InlineMenu::Page> pages (5);
    pages[0] = { InlineMenu::Item (1, "Freeze", true, analyser.frozen),
                 separatorItem(),
                 InlineMenu::Item (-101, "Range"),
                 InlineMenu::Item (-102, "Resolution"),
                 InlineMenu::Item (-103, "Speed"),
                 InlineMenu::Item (-104, "Tilt") };

    auto page = [this] (const char* title) {
        return InlineMenu::Page{ InlineMenu::Item (-100, backText()), InlineMenu::Item::header (title) };
    };

    pages[1] = page ("Range");
    // The id is 100 plus the range: 90 dB becomes 190 and is turned back by subtracting 100. 120
    // dB gives 220, which is why this block of ids runs up to 299.
    for (int v : { 60, 90, 120 })
        pages[1].emplace_back (100 + v, juce::String (v) + " dB", true, lastSpecRange == v);

    pages[2] = page ("Resolution");
    // The id is 300 plus the stored setting. The setting is 0 for automatic, otherwise the power
    // of two of the size: 311 stands for 11, and 2 to the 11th is 2048.
    pages[2].emplace_back (300, "Auto (follows the block size)", true, lastSpecResolution == 0);
    pages[2].emplace_back (311, "2048", true, lastSpecResolution == 11);
    pages[2].emplace_back (312, "4096", true, lastSpecResolution == 12);
    pages[2].emplace_back (313, "8192", true, lastSpecResolution == 13);

    pages[3] = page ("Speed");
    const char* const speeds[5]{ "Very slow", "Slow", "Medium", "Fast", "Very fast" };
    for (int i = 0; i < 5; ++i)
        pages[3].emplace_back (400 + i, speeds[i], true, lastSpecSpeed == i);

    pages[4] = page ("Tilt");
    pages[4].emplace_back (500, "Off", true, lastSpecTilt == 0);
    // Tilt is kept as a whole number of tenths of a dB: 45 has the id 545 and is shown as "4.5 dB
    // per octave".
    for (int t : { 15, 30, 45, 60 })
        pages[4].emplace_back (500 + t, juce::String (t / 10.0, 1) + " dB per octave", true,
                               lastSpecTilt == t);

    juce::Component::SafePointer<IRGraph> safe (this);
    openMenuPages (analyserChip, { 0, analyserChip.getHeight() }, std::move (pages),
                   [safe] (int id)
                   {
                       if (safe != nullptr && id > 0)
                           safe->applyAnalyserMenuChoice (id);
                   });
}

// Undoes the id scheme of showAnalyserMenu: the hundreds pick the setting and the rest is its
// value, so 412 would be speed 12. A new item has to stay within its block, and ids outside the
// blocks do nothing.
void IRGraph::applyAnalyserMenuChoice (int id)
{
    // The atomic already holds the new value when applyGlobalSettings runs, so keep the store
    // first.
    auto store = [this] (std::atomic<int>& setting, const char* key, int value)
    {
        setting.store (value);
        writeGlobalIntSetting (key, value);
        applyGlobalSettings();
    };
    // Freezing toggles the state of this view only; unlike the other choices it is not written to
    // the settings.
    if (id == 1)
        setAnalyserFrozen (!analyser.frozen);
    else if (id >= 100 && id <= 299)
        store (GlobalUiSettings::analyserRangeDb, settingsKeys::analyserRange, id - 100);
    else if (id >= 300 && id <= 399)
        store (GlobalUiSettings::analyserResolution, settingsKeys::analyserResolution, id - 300);
    else if (id >= 400 && id <= 499)
        store (GlobalUiSettings::analyserSpeed, settingsKeys::analyserSpeed, id - 400);
    else if (id >= 500 && id <= 599)
        store (GlobalUiSettings::analyserTiltTenths, settingsKeys::analyserTilt, id - 500);
}

void IRGraph::setAnalyserFrozen (bool frozen)
{
    // This flag also sets the tick in showAnalyserMenu and is what the Freeze item inverts, so
    // change it through this method to keep the chip's text and colour in step.
    analyser.frozen = frozen;
    analyserChip.text = frozen ? "FROZEN" : "ANALYZER";
    analyserChip.colour = juce::Colour (frozen ? 0xff8fb4d6u : 0xfff2b134u);
    analyserChip.repaint();
}

//======================================================================================================
void IRGraph::showTraceColourMenu (int band)
{
    if (band < 0 || band >= numBandRows)
        return;
    // The colour picker reports only that its colour changed, not for which band.
    // changeListenerCallback takes the band from here.
    colourMenuBand = band;
    const auto& dot = dots[(size_t)band];
    const juce::Point<int> at ((int)dot.x, (int)dot.y);
    // A 16 by 16 square centred on the dot. It is captured by value, so the picker opens where the
    // dot was when the menu appeared, even if the dot has moved since.
    const juce::Rectangle<int> dotArea (at.x - 8, at.y - 8, 16, 16);
    InlineMenu::Page page{ InlineMenu::Item (1, "Color of " + juce::String (bandCardLabel (band)) + "..."),
                           InlineMenu::Item (2, "Reset color") };
    juce::Component::SafePointer<IRGraph> safe (this);
    openMenuPages (*this, at, { std::move (page) },
                   [safe, band, dotArea] (int id)
                   {
                       if (safe != nullptr && id > 0)
                           safe->applyColourMenuChoice (band, id, dotArea);
                   });
}

void IRGraph::applyColourMenuChoice (int band, int id, juce::Rectangle<int> dotArea)
{
    if (band < 0 || band >= numBandRows)
        return;
    // A reset is stored and written at once, without the delay that changes from the picker go
    // through.
    if (id == 2)
    {
        const auto colour = GlobalUiSettings::defaultBandColours[(size_t)band];
        GlobalUiSettings::bandColours[(size_t)band].store (colour);
        writeBandColour (band, colour);
        applyGlobalSettings();
        return;
    }
    if (id != 1)
        return;

    const auto u = (float)getHeight() / designHeight;
    auto selector = std::make_unique<juce::ColourSelector> (
        juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4, 6);
    selector->setName (bandCardLabel (band));
    // The starting colour is set without notification and before this view starts listening, so
    // opening the picker does not count as a change of colour.
    selector->setCurrentColour (sectionColours[(size_t)band], juce::dontSendNotification);
    selector->setSize (roundEven (230.0 * u), roundEven (250.0 * u));
    selector->addChangeListener (this);
    // Taken before the move below, after which the unique_ptr is empty and the call-out has the
    // ownership.
    colourSelector = selector.get();

    auto* top = getTopLevelComponent();
    // The call-out is placed in the top-level component, so the dot's square has to be converted
    // to that component's coordinates.
    const auto target = top->getLocalArea (this, dotArea);
    if (launchCallOut)
        colourPickerBox = &launchCallOut (std::move (selector), target, top);
}

// Reads the colour at the moment of writing, so a delayed call stores the latest colour rather
// than the one that started the wait.
void IRGraph::writeColourNow (int band)
{
    if (band >= 0 && band < numBandRows)
        writeBandColour (band, GlobalUiSettings::bandColours[(size_t)band].load());
}

void IRGraph::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    const auto b = colourMenuBand;
    if (selector == nullptr || b < 0 || b >= numBandRows)
        return;
    // Alpha is forced to full, so a picked band colour is always opaque; the drawing code adds its
    // own transparency.
    const auto colour = selector->getCurrentColour().withAlpha ((juce::uint8)0xff);
    GlobalUiSettings::bandColours[(size_t)b].store (colour.getARGB());
    // One pending write at a time: another band's change stores the waiting one at once.
    if (isTimerRunning (colourStoreTimerId) && pendingColourBand >= 0 && pendingColourBand != b)
        writeColourNow (pendingColourBand);
    pendingColourBand = b;
    // Starting a running timer begins its 400 ms again, so a drag through the picker does not
    // write a setting at every step. The line below still applies each change at once.
    startTimer (colourStoreTimerId, 400);
    applyGlobalSettings();
}
