#include "WorkerPriority.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

void lowerThisThreadsPriority()
{
#if JUCE_LINUX
    // On Linux the nice value belongs to the thread; raising it needs no privilege.
    constexpr int backgroundNice = 10;
    const auto thread = (id_t) syscall (SYS_gettid);
    const int current = getpriority (PRIO_PROCESS, thread);
    if (current < backgroundNice)
        setpriority (PRIO_PROCESS, thread, backgroundNice);
#endif
    // Elsewhere the jobs keep the framework's default priority.
}
