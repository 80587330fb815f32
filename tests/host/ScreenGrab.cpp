/*
 * Reads the root window through Xlib, either copying a rectangle of its pixels or counting its
 * viewable children. Each call opens its own display connection, so calls share no state.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace host
{
namespace
{
// Closes the connection on every return path, early ones included.
struct DisplayConnection
{
    DisplayConnection() : display (XOpenDisplay (nullptr)) {}
    ~DisplayConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    Display* display;
};
} // namespace

std::vector<std::uint32_t> grabScreen (int x, int y, int width, int height)
{
    DisplayConnection connection;
    if (connection.display == nullptr || width <= 0 || height <= 0)
        return {};

    // The rectangle must lie wholly on the screen: otherwise the server raises a BadMatch error,
    // on which Xlib's default handler ends the process.
    XImage* image = XGetImage (connection.display, DefaultRootWindow (connection.display), x, y,
                               (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    // Keeps the low 24 bits and forces the top byte opaque, so black 0x000000 becomes 0xff000000.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels[(size_t) row * (size_t) width + (size_t) column]
                = 0xff000000u | (std::uint32_t) (XGetPixel (image, column, row) & 0xffffffu);
    XDestroyImage (image);
    return pixels;
}

int countMappedTopWindows()
{
    DisplayConnection connection;
    if (connection.display == nullptr)
        return -1;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (connection.display, DefaultRootWindow (connection.display), &root, &parent, &children, &count) == 0)
        return -1;

    int mapped = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (connection.display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            ++mapped;
    }
    // The list belongs to the caller, and is null when the root has no children.
    if (children != nullptr)
        XFree (children);
    return mapped;
}

} // namespace host
