#pragma once

// A small X11 client for tests that look at a real window on a (virtual) display: the top-level
// windows, their geometry, a grab of the whole screen, and asking a window to close. Xlib stays in
// XScreen.cpp, away from JUCE's names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xscreen
{
struct Window
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;

    bool sameGeometry (const Window& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

struct Grab
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0xffRRGGBB, rows top to bottom
};

class Display
{
public:
    // Opens $DISPLAY; X errors are counted, never fatal (Xlib's default handler would end the process).
    Display();
    ~Display();
    Display (const Display&) = delete;
    Display& operator= (const Display&) = delete;

    bool isOpen() const { return display != nullptr; }
    int screenWidth() const;
    int screenHeight() const;

    // The mapped children of the root window (without a window manager, the applications' own windows).
    std::vector<Window> mappedTopWindows();
    // The window's geometry now, or nothing when it has gone.
    std::optional<Window> geometry (unsigned long id);
    Grab grabScreen();
    // Sends WM_DELETE_WINDOW, as a window manager's close button does.
    bool askToClose (unsigned long id);

    static int errorCount();

private:
    void* display = nullptr;
};
} // namespace xscreen
