/*
 * Finds the innermost mapped window under a screen point and sends it a synthetic press and
 * release; the pointer itself does not move.
 */
#include "XClick.h"

#include <X11/Xlib.h>

namespace host
{

std::uint64_t clickAt (int screenX, int screenY)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;

    // Down through the mapped windows that hold the point, to the innermost.
    const Window root = DefaultRootWindow (display);
    Window target = root, child = 0;
    int x = screenX, y = screenY;
    while (XTranslateCoordinates (display, root, target, screenX, screenY, &x, &y, &child) != 0 && child != 0)
        target = child;
    XTranslateCoordinates (display, root, target, screenX, screenY, &x, &y, &child);

    XEvent event {};
    auto& button = event.xbutton;
    button.display = display;
    button.window = target;
    button.root = root;
    button.subwindow = 0;
    button.time = CurrentTime;
    // Relative to the target: a click at (100, 50) in a window whose origin is at (30, 20) gives
    // (70, 30).
    button.x = x;
    button.y = y;
    button.x_root = screenX;
    button.y_root = screenY;
    button.button = Button1;
    button.same_screen = True;

    button.type = ButtonPress;
    button.state = 0;
    XSendEvent (display, target, False, ButtonPressMask, &event);
    button.type = ButtonRelease;
    // The state holds the buttons down just before the event, hence none for the press.
    button.state = Button1Mask;
    XSendEvent (display, target, False, ButtonReleaseMask, &event);
    // Waits until the server has processed both events before the connection closes.
    XSync (display, False);
    XCloseDisplay (display);
    return target;
}

} // namespace host
