#include "WakeSignal.h"

#include <cerrno>

#if JUCE_LINUX

WakeSignal::WakeSignal() { sem_init (&semaphore, 0, 0); }
WakeSignal::~WakeSignal() { sem_destroy (&semaphore); }

// An atomic increment and, only when someone sleeps on it, a futex wake: no mutex.
void WakeSignal::post() noexcept { sem_post (&semaphore); }

void WakeSignal::wait() noexcept
{
    while (sem_wait (&semaphore) != 0 && errno == EINTR) {}
}

#else

WakeSignal::WakeSignal() {}
WakeSignal::~WakeSignal() {}
void WakeSignal::post() noexcept { event.signal(); }
void WakeSignal::wait() noexcept { event.wait (-1); }

#endif
