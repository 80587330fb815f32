#pragma once

#include "WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

/** Helper threads, started once, that share out independent pieces of one task with the
    thread that asks: the pads' chops are rendered side by side on every usable core. The
    helpers run below the message thread's priority. Only one thread at a time may call
    forEach. */
class WorkerTeam
{
public:
    /** helpers: threads besides the caller; 0 runs everything on the caller. */
    explicit WorkerTeam (int helpers);
    ~WorkerTeam();

    int size() const noexcept { return (int) helpers.size(); }

    /** Calls work (i) for every i in 0 .. count - 1, on the calling thread and the helpers.
        Returns once every call has ended, then rethrows the first failure, if any. A call
        that sees its task stopped should return at once: the team takes the rest quickly. */
    template <typename Work>
    void forEach (int count, Work&& work)
    {
        run (count, [] (void* context, int i) { (*static_cast<std::remove_reference_t<Work>*> (context)) (i); }, &work);
    }

private:
    class Helper;
    using Call = void (*) (void*, int);

    void run (int count, Call call, void* context);
    void drain() noexcept;

    // The task in hand: written by the caller before the helpers are woken.
    Call task = nullptr;
    void* taskContext = nullptr;
    int taskCount = 0;
    std::atomic<int> next { 0 };
    std::vector<std::exception_ptr> failures;
    std::atomic<int> helpersBusy { 0 };
    WakeSignal allDone;

    std::vector<std::unique_ptr<Helper>> helpers;

    JUCE_DECLARE_NON_COPYABLE (WorkerTeam)
};
