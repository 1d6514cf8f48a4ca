#pragma once

#include "editor/InlineMenu.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The product's own facts, shown by the about page and used by the main menu.
namespace productInfo
{
inline const juce::String versionText{ "3.1.5" };
inline const juce::String buildDate{ "Nov 25 2026" };
inline const juce::String makerName{ "Korvane" };
// The maker's site and the quick-guide page: until the owner gives the real addresses, the site is the
// reserved example domain and the quick guides have none.
inline const juce::String makerSiteAddress{ "https://www.example.com/" };
inline const juce::String makerSiteText{ "www.example.com" };
inline const juce::String quickGuideAddress{};
} // namespace productInfo

// The main menu behind the menu button: its two pages and what each choice does.
namespace mainMenu
{
enum ItemId
{
    about = 1,
    manualEn = 3,
    manualDe = 4,
    manualJa = 5,
    manualEnDark = 6,
    manualDeDark = 7,
    manualJaDark = 8,
    quickGuides = 9,
    setDefaultSize = 10,
    labels = 11,
    tooltips = 12,
    openPresetFolder = 17,
    backToMain = -100,
    manualsPage = -101
};

inline const juce::String manualNotInstalledText{ "MANUAL - that guide is not installed on this computer." };
inline const juce::String defaultSizeFailedText{
    "SIZE - could not write the Default preset. The default size was NOT changed."
};
inline const juce::String quickGuidesMissingText{ "GUIDES - the quick guides are not online yet." };

// <documents root>/Korvane/Z517 Daviro/User Guides/Z517 Daviro User Guide-<code>.pdf; empty when
// the documents root cannot be found. Codes: "EN", "DE", "JA" (print) and "EN_D", "DE_D", "JA_D" (dark).
juce::File manualPath (const juce::String& code);

// A manual is installed when its path names a regular file (not a folder, device or anything else).
bool manualInstalled (const juce::File& path);

// Appends the dark and the print item of one language, each enabled when its file is installed.
void addManualItems (InlineMenu::Page& page, const juce::String& code, int darkId, int printId);

// Both pages, the switches' texts and ticks as given.
std::vector<InlineMenu::Page> buildPages (bool labelsOn, bool tooltipsOn);
// Both pages as the global settings stand now.
std::vector<InlineMenu::Page> buildPages();

// What the choices need from the editor window; every member may be empty.
struct Actions
{
    std::function<void()> openAboutPage;
    std::function<void (const juce::String& text, int durationMs)> showToast;
    std::function<bool()> storeDefaultSize;  // true when the Default was written
    std::function<void()> defaultSizeStored; // asks the control page to refresh
    std::function<void()> updateValueLabels; // after the labels switch changed
    std::function<void()> repaintStrip;      // after the tooltip switch changed
};

// Opens an installed manual with the desktop's program; a manual that is not a regular file, or an
// opener that cannot start, gives a toast instead.
void openManual (const juce::File& path, const Actions& actions);

// Flips the labels or tooltip switch, stores it in the settings file and returns the new state.
bool toggleLabels();
bool toggleTooltips();

// Where inline menus may open in a window of w x h pixels (design width d) drawn at `scale` (1 when
// not above 0): from the top down to the message strip's top, in the menu's unscaled units, so that
// no menu covers the strip.
juce::Rectangle<int> inlineMenuArea (int windowWidth, int windowHeight, float designWidth, float scale);
// An anchor in editor pixels in the menu's unscaled units, never below the area's bottom.
juce::Point<int> inlineMenuAnchor (juce::Point<int> pointInEditor, float scale, juce::Rectangle<int> area);

// The action of a chosen id (called after the menu has closed); unknown ids do nothing.
void handleChoice (int id, const Actions& actions);
} // namespace mainMenu
