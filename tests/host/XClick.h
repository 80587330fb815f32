#pragma once

#include <cstdint>

// A click of the first mouse button as the X server hands one to a window: a hosted plug-in's
// editor is a native window of its own inside the host's, out of reach of the host's
// components. Kept apart from the JUCE headers, whose names clash with Xlib's macros.
namespace host
{

/** Sends a press and a release of button 1 at the screen point to the deepest window shown
    there. Returns that window's id, or 0 without a display (nothing is sent then). */
std::uint64_t clickAt (int screenX, int screenY);

} // namespace host
