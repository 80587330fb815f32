#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Sends a press and a release of the key with the given X keysym to the peer's window, as
    the X server reports a person's keystroke; the framework reads them on the message loop.
    False when there is no display. */
bool sendKeystroke (juce::ComponentPeer& peer, unsigned long keysym);

/** The X keysym of the Escape key. */
constexpr unsigned long escapeKeysym = 0xff1b;
