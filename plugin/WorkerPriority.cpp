#include "WorkerPriority.h"

#include <juce_core/juce_core.h>

#include <thread>

#if JUCE_LINUX
 #include <sched.h>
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

int usableCores()
{
#if JUCE_LINUX
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return juce::jmax (1, CPU_COUNT (&set));
#endif
    return juce::jmax (1, (int) std::thread::hardware_concurrency());
}
