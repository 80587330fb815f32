#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Starts body on a thread of its own that nobody joins: it ends when body returns and frees
    what it was given. Whoever starts one never waits for it, so a thread stuck in a read
    from a stalled drive holds up nothing but itself. False, with body not run, when the
    system refuses a thread (task limits, memory short).

    The first start also keeps this library loaded for the rest of the process: a host may
    unload it right after its last instance goes, and a thread that outlived its instance
    must not go on in unmapped code. */
bool launchDetachedThread (const juce::String& name, std::function<void()> body);

/** The name the calling thread was launched with; empty on any other thread. */
juce::String launchedThreadName();

/** Asked before every launch with the thread's name: false refuses it as the system would.
    Empty lets every launch through. For tests: set it before the
    instances it is meant for start, since their threads start threads too. */
void setThreadLaunchFilter (std::function<bool (const juce::String& name)> allow);
