#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <type_traits>

/** Helper threads, started once, that share out independent pieces of one task with the
    thread that asks: the pads' chops are rendered side by side on every usable core. The
    helpers run below the message thread's priority. Only one thread at a time may call
    forEach.

    A helper the system refuses to start is done without. The destructor tells the helpers
    to leave and never waits: a task still running ends on the threads that took it, and
    a task asked for after that runs on the caller alone. */
class WorkerTeam
{
public:
    /** helpers: threads to start besides the caller; 0 runs everything on the caller. */
    explicit WorkerTeam (int helpers);
    ~WorkerTeam();

    /** Helpers that started. */
    int size() const noexcept;

    /** Calls work (i) for every i in 0 .. count - 1, on the calling thread and the helpers.
        Returns once every call has ended, then rethrows the first failure, if any. A call
        that sees its task stopped should return at once: the team takes the rest quickly. */
    template <typename Work>
    void forEach (int count, Work&& work)
    {
        run (count, [] (void* context, int i) { (*static_cast<std::remove_reference_t<Work>*> (context)) (i); }, &work);
    }

private:
    using Call = void (*) (void*, int);
    struct Shared;

    void run (int count, Call call, void* context);

    std::shared_ptr<Shared> shared; // with every helper, which may outlive the team

    JUCE_DECLARE_NON_COPYABLE (WorkerTeam)
};
