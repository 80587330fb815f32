#include "ThreadLaunch.h"

#include <memory>
#include <mutex>

#if JUCE_LINUX || JUCE_MAC
 #include <dlfcn.h>
 #include <pthread.h>
#endif
#if JUCE_LINUX
 #include <sys/prctl.h>
#endif

namespace
{
// Threads start more threads (a decode worker its spare), so the filter is read off the
// message thread too.
std::mutex filterLock;

std::function<bool (const juce::String&)>& launchFilter()
{
    static std::function<bool (const juce::String&)> filter;
    return filter;
}

thread_local const juce::String* nameOfThisThread = nullptr;

struct Launch
{
    juce::String name;
    std::function<void()> body;
};

void runLaunched (Launch& launch)
{
#if JUCE_LINUX
    // The kernel keeps 15 bytes of a thread's name; a longer one would be refused whole.
    prctl (PR_SET_NAME, launch.name.toRawUTF8(), 0, 0, 0);
#endif
    nameOfThisThread = &launch.name;
    launch.body();
    nameOfThisThread = nullptr;
}

/** Takes one more reference to the library that holds this code, never given back. */
void keepThisLibraryLoaded()
{
#if JUCE_LINUX || JUCE_MAC
    static std::once_flag kept;
    std::call_once (kept, []
    {
        Dl_info info {};
        if (dladdr (reinterpret_cast<const void*> (&keepThisLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
#endif
}

#if JUCE_LINUX || JUCE_MAC
extern "C" void* launchedThreadEntry (void* argument)
{
    std::unique_ptr<Launch> launch (static_cast<Launch*> (argument));
    runLaunched (*launch);
    return nullptr;
}
#endif
} // namespace

bool launchDetachedThread (const juce::String& name, std::function<void()> body)
{
    std::function<bool (const juce::String&)> allow;
    {
        const std::lock_guard<std::mutex> lock (filterLock);
        allow = launchFilter();
    }
    if (allow != nullptr && ! allow (name))
        return false;

    keepThisLibraryLoaded();
    auto launch = std::make_unique<Launch> (Launch { name, std::move (body) });

#if JUCE_LINUX || JUCE_MAC
    pthread_attr_t attributes;
    if (pthread_attr_init (&attributes) != 0)
        return false;
    pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread {};
    const bool started = pthread_create (&thread, &attributes, launchedThreadEntry, launch.get()) == 0;
    pthread_attr_destroy (&attributes);
    if (started)
        launch.release(); // the thread owns it now
    return started;
#else
    return juce::Thread::launch ([shared = std::shared_ptr<Launch> (std::move (launch))] { runLaunched (*shared); });
#endif
}

juce::String launchedThreadName()
{
    return nameOfThisThread != nullptr ? *nameOfThisThread : juce::String();
}

void setThreadLaunchFilter (std::function<bool (const juce::String& name)> allow)
{
    const std::lock_guard<std::mutex> lock (filterLock);
    launchFilter() = std::move (allow);
}
