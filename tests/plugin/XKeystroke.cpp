/*
 * Delivers a synthetic keystroke over a short-lived X connection of its own, filling one event and
 * sending it twice, as press and then release.
 */
#include "XKeystroke.h"

// After the framework's headers: Xlib's macros (KeyPress, None...) would clash with them.
#include <X11/Xlib.h>

bool sendKeystroke (juce::ComponentPeer& peer, unsigned long keysym)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // Window ids are server-wide, so the peer's id also works on this second connection.
    const auto window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    XEvent event {};
    auto& key = event.xkey;
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow (display);
    key.subwindow = 0;
    key.time = CurrentTime;
    key.x = key.y = key.x_root = key.y_root = 1;
    key.same_screen = True;
    // Events carry keycodes, which depend on the server's keyboard mapping, hence the lookup.
    key.keycode = XKeysymToKeycode (display, (KeySym) keysym);

    key.type = KeyPress;
    XSendEvent (display, window, True, KeyPressMask, &event);
    key.type = KeyRelease;
    XSendEvent (display, window, True, KeyReleaseMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return true;
}
