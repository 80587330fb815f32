#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <semaphore.h>
#endif

/** Wakes one waiting thread. post() takes no lock that the waiting thread could hold, so
    the message thread can wake a low-priority worker on a busy machine without ever
    waiting for it. Posts are counted: a post before the wait is not lost. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    void post() noexcept;
    void wait() noexcept;

private:
#if JUCE_LINUX
    sem_t semaphore;
#else
    juce::WaitableEvent event;
#endif

    JUCE_DECLARE_NON_COPYABLE (WakeSignal)
};
