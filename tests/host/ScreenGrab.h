#pragma once

#include <cstdint>
#include <vector>

// What the X server shows, read straight from its framebuffer: a hosted plug-in draws into
// windows of its own, which the host's components cannot paint into an image of theirs.
// Kept apart from the JUCE headers, whose names clash with Xlib's macros.
namespace host
{

/** The ARGB pixels of the screen area, row by row; empty without a display. */
std::vector<std::uint32_t> grabScreen (int x, int y, int width, int height);

/** How many windows directly under the root window are mapped; -1 without a display. */
int countMappedTopWindows();

} // namespace host
