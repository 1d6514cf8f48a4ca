/*
 * Builds the two menu pages and carries out the choice made on them. The pages are a snapshot:
 * switch states and installed manuals are read while building, so a menu must be built anew to
 * show a change. A chosen id comes back to handleChoice, which works through the optional
 * callbacks in Actions, the platform's openers and the global settings. Failures to open or store
 * something are reported as toasts. Two further functions convert window pixels to the menu's
 * unscaled units.
 */
#include "editor/MainMenu.h"

#include "editor/MessageStrip.h"

#include "platform/FileServices.h"
#include "platform/Folders.h"
#include "presets/BankFolder.h"
#include "presets/GlobalSettings.h"
#include "processor/Identifiers.h"

#include <cmath>

namespace mainMenu
{
namespace
{
void toast (const Actions& actions, const juce::String& text)
{
    if (actions.showToast)
        actions.showToast (text, 4000);
}

void call (const std::function<void()>& function)
{
    if (function)
        function();
}

void openQuickGuides (const Actions& actions)
{
    if (productInfo::quickGuideAddress.isEmpty())
    {
        toast (actions, quickGuidesMissingText);
        return;
    }
    if (const auto result = platform::openAddress (productInfo::quickGuideAddress); result.failed())
        toast (actions, "GUIDES - the web page could not be opened. " + result.getErrorMessage());
}

// A root that is empty or not an existing folder ends this silently; a toast appears only when the
// opener itself fails.
void showPresetFolder (const Actions& actions)
{
    const auto root = getBankRoot();
    if (root == juce::File() || platform::pathKind (root) != platform::PathKind::folder)
        return;
    if (const auto result = platform::openDocument (root); result.failed())
        toast (actions, "PRESETS - the preset folder could not be opened. " + result.getErrorMessage());
}

// Any non-zero value counts as on, so the result stored is strictly 0 or 1. Memory and settings
// file get the same value, and the new state is returned.
bool toggleIntSetting (std::atomic<int>& member, const char* key)
{
    const auto on = member.load() == 0;
    member.store (on ? 1 : 0);
    writeGlobalIntSetting (key, on ? 1 : 0);
    return on;
}
} // namespace

juce::File manualPath (const juce::String& code)
{
    // Without a documents root the result is an empty File, which manualInstalled rejects before
    // it asks for the path's kind. With one, the code goes into the file name unchanged: "EN_D"
    // ends in "User Guide-EN_D.pdf".
    const auto root = platform::sharedDocumentsRoot();
    if (root == juce::File())
        return {};
    return root.getChildFile ("Korvane")
        .getChildFile (ids::productName)
        .getChildFile ("User Guides")
        .getChildFile (ids::productName + " User Guide-" + code + ".pdf");
}

bool manualInstalled (const juce::File& path)
{
    return path != juce::File() && platform::pathKind (path) == platform::PathKind::regularFile;
}

// The dark file is the print file's code plus "_D". handleChoice spells out the same codes, so
// both places must change together when a language is added.
void addManualItems (InlineMenu::Page& page, const juce::String& code, int darkId, int printId)
{
    page.emplace_back (darkId, code + " - Dark", manualInstalled (manualPath (code + "_D")));
    page.emplace_back (printId, code + " - Print", manualInstalled (manualPath (code)));
}

std::vector<InlineMenu::Page> buildPages (bool labelsOn, bool tooltipsOn)
{
    InlineMenu::Page main{
        { about, "About" },
        { manualsPage, "Manuals" },
        { labels, labelsOn ? "Labels are ON" : "Labels are OFF", true, labelsOn },
        { tooltips, tooltipsOn ? "Tooltip is ON" : "Tooltip is OFF", true, tooltipsOn },
        { openPresetFolder, "Open Preset Folder" },
        { setDefaultSize, "Set Default Size" },
    };

    InlineMenu::Page manuals{
        { backToMain, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9  Back")) },
        InlineMenu::Item::header ("Manuals"),
        { quickGuides, "Quick Guides" },
        InlineMenu::Item::separator(),
    };
    addManualItems (manuals, "EN", manualEnDark, manualEn);
    addManualItems (manuals, "DE", manualDeDark, manualDe);
    addManualItems (manuals, "JA", manualJaDark, manualJa);

    // The order is fixed by the page ids: InlineMenu turns an id into an index with -id - 100, so
    // -100 is page 0 (main) and -101 is page 1 (manuals).
    return { std::move (main), std::move (manuals) };
}

std::vector<InlineMenu::Page> buildPages()
{
    return buildPages (GlobalUiSettings::labelsOn.load() != 0, GlobalUiSettings::tooltipsOn.load() != 0);
}

// The check is repeated here because the file may have gone since the page was built.
void openManual (const juce::File& path, const Actions& actions)
{
    // Only a regular file goes to the opener: a folder would open a file browser, a FIFO or device
    // would hang or misbehave in the viewer.
    if (!manualInstalled (path))
    {
        toast (actions, manualNotInstalledText);
        return;
    }
    if (const auto result = platform::openDocument (path); result.failed())
        toast (actions, "MANUAL - the guide could not be opened. " + result.getErrorMessage());
}

bool toggleLabels()
{
    return toggleIntSetting (GlobalUiSettings::labelsOn, settingsKeys::labelsOn);
}
bool toggleTooltips()
{
    return toggleIntSetting (GlobalUiSettings::tooltipsOn, settingsKeys::tooltipOn);
}

// The strip's top is rounded down twice, in pixels and after the division, so rounding cannot push
// the area into the strip. A 744 x 1378 window with design width 372 and scale 2 has the strip at
// pixel 1296, giving an area of 372 x 648. The lower limit of 1 keeps the height above zero in a
// tiny window.
juce::Rectangle<int> inlineMenuArea (int windowWidth, int windowHeight, float designWidth, float scale)
{
    const auto s = scale > 0.0f ? scale : 1.0f;
    const auto strip = MessageStrip::stripRectangle ((float)windowWidth, (float)windowHeight, designWidth);
    const auto top =
        juce::jlimit (1, 689, (int)std::floor ((float)strip.getSmallestIntegerContainer().getY() / s));
    return { 0, 0, juce::roundToInt ((float)windowWidth / s), top };
}

// Only y is limited. With scale 2 and an area ending at 648, the pixel (100, 1350) becomes (50,
// 675) and then (50, 648).
juce::Point<int> inlineMenuAnchor (juce::Point<int> pointInEditor, float scale, juce::Rectangle<int> area)
{
    const auto s = scale > 0.0f ? scale : 1.0f;
    const auto x = juce::roundToInt ((float)pointInEditor.x / s);
    const auto y = juce::roundToInt ((float)pointInEditor.y / s);
    return { x, juce::jmin (y, area.getBottom()) };
}

void handleChoice (int id, const Actions& actions)
{
    switch (id)
    {
        case about:
            call (actions.openAboutPage);
            break;
        case manualEn:
            openManual (manualPath ("EN"), actions);
            break;
        case manualDe:
            openManual (manualPath ("DE"), actions);
            break;
        case manualJa:
            openManual (manualPath ("JA"), actions);
            break;
        case manualEnDark:
            openManual (manualPath ("EN_D"), actions);
            break;
        case manualDeDark:
            openManual (manualPath ("DE_D"), actions);
            break;
        case manualJaDark:
            openManual (manualPath ("JA_D"), actions);
            break;
        case quickGuides:
            openQuickGuides (actions);
            break;
        case setDefaultSize:
            // An empty storeDefaultSize counts as a failed write, so the user gets the toast
            // rather than no response.
            if (actions.storeDefaultSize && actions.storeDefaultSize())
                call (actions.defaultSizeStored);
            else
                toast (actions, defaultSizeFailedText);
            break;
        case labels:
            // The switch is flipped before the callback so that the callback finds the new state.
            toggleLabels();
            call (actions.updateValueLabels);
            break;
        case tooltips:
            toggleTooltips();
            call (actions.repaintStrip);
            break;
        case openPresetFolder:
            showPresetFolder (actions);
            break;
        // The page-turning ids, -100 and -101, have no action here and end up in this branch as
        // well.
        default:
            break;
    }
}
} // namespace mainMenu
