/*
 * Talks to the X server through Xlib on a connection that the constructor opens and the destructor
 * closes. Whatever queries the server needs isOpen() to be true first. Top-level windows are found
 * by listing the root's children and passing each through geometry(), which drops those that are
 * gone or not viewable. A grab reads the root window's image and converts it to 0xffRRGGBB pixels.
 * X errors do not stop a call; they add to one counter.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>

namespace xscreen
{
namespace
{
// Shared by every Display, because Xlib keeps one error handler per process. It is never reset, so
// compare the counts before and after a step.
std::atomic<int> errors{ 0 };

int countError (::Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

::Display* dpy (void* d)
{
    return static_cast<::Display*> (d);
}
} // namespace

Display::Display()
{
    XSetErrorHandler (countError);
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    // JUCE looks up the window manager's atoms only if they exist; without a window manager none do, so
    // its windows would take no WM_DELETE_WINDOW. Interning them here, before the application starts,
    // gives it the atoms a desktop session has (they live as long as the server).
    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        XInternAtom (dpy (display), name, False);
    XSync (dpy (display), False);
}

Display::~Display()
{
    if (display != nullptr)
        XCloseDisplay (dpy (display));
}

int Display::errorCount()
{
    return errors.load();
}

int Display::screenWidth() const
{
    return DisplayWidth (dpy (display), DefaultScreen (dpy (display)));
}

int Display::screenHeight() const
{
    return DisplayHeight (dpy (display), DefaultScreen (dpy (display)));
}

std::optional<Window> Display::geometry (unsigned long id)
{
    XWindowAttributes attributes{};
    // A window can be destroyed between being listed and being queried. The call then returns 0,
    // and the X error goes to the counter.
    if (XGetWindowAttributes (dpy (display), (::Window)id, &attributes) == 0)
        return std::nullopt;
    Window w;
    w.id = id;
    w.x = attributes.x;
    w.y = attributes.y;
    w.width = attributes.width;
    w.height = attributes.height;
    // JUCE writes the title as UTF8_STRING, which XFetchName does not return: take the bytes as they are.
    XTextProperty name{};
    if (XGetWMName (dpy (display), (::Window)id, &name) != 0 && name.value != nullptr)
    {
        w.name.assign (reinterpret_cast<const char*> (name.value), name.nitems);
        XFree (name.value);
    }
    // A window that is unmapped, or has an unmapped ancestor, gives nothing although it still
    // exists.
    return attributes.map_state == IsViewable ? std::optional<Window> (w) : std::nullopt;
}

std::vector<Window> Display::mappedTopWindows()
{
    std::vector<Window> result;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XSync (dpy (display), False);
    if (XQueryTree (dpy (display), DefaultRootWindow (dpy (display)), &root, &parent, &children, &count) == 0)
        return result;
    // Xlib lists the children in stacking order, bottom first, and the result keeps that order.
    for (unsigned int i = 0; i < count; ++i)
        if (auto w = geometry (children[i]))
            result.push_back (*w);
    if (children != nullptr)
        XFree (children);
    return result;
}

Grab Display::grabScreen()
{
    Grab grab;
    XSync (dpy (display), False);
    const auto width = screenWidth(), height = screenHeight();
    auto* image = XGetImage (dpy (display), DefaultRootWindow (dpy (display)), 0, 0, (unsigned)width,
                             (unsigned)height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return grab;
    grab.width = width;
    grab.height = height;
    grab.pixels.resize ((size_t)width * (size_t)height);
    // Scales one colour channel to 8 bits by its mask. With mask 0xf800 the shift is 11 and the
    // width 5 bits, so a full channel of 31 becomes 31 << 3 = 248; a 10-bit channel loses its two
    // lowest bits.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // A zero mask has no set bit at which the loop below could stop.
        if (mask == 0)
            return 0u;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        const auto bits = (unsigned)__builtin_popcountl (mask);
        const auto value = (unsigned)((pixel & mask) >> shift);
        return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            grab.pixels[(size_t)y * (size_t)width + (size_t)x] =
                0xff000000u | (channel (p, image->red_mask) << 16) | (channel (p, image->green_mask) << 8) |
                channel (p, image->blue_mask);
        }
    XDestroyImage (image);
    return grab;
}

bool Display::askToClose (unsigned long id)
{
    auto* d = dpy (display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window)id;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // True means the event was sent, not that the window has closed.
    const auto sent = XSendEvent (d, (::Window)id, False, NoEventMask, &event) != 0;
    XSync (d, False);
    return sent;
}
} // namespace xscreen
