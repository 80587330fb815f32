#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

namespace clocks
{

/** Wall-clock milliseconds. */
inline double now() { return juce::Time::getMillisecondCounterHiRes(); }

/** Milliseconds of processor time that this thread has used. */
inline double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

} // namespace clocks
