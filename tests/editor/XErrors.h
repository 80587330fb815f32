#pragma once

#include <dlfcn.h>

/** A JUCE application ignores the X errors that its window hints raise on a bare X server
    with no window manager (unknown atoms); a test binary is not such an application, and
    Xlib's default handler would end the process. This installs an ignoring handler in the
    same Xlib that the framework loads, for the rest of the run: errors can arrive late. */
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static void* xlib = dlopen ("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr)
        return;
    if (auto set = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
        set ([] (void*, void*) { return 0; });
}
