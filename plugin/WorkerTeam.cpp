#include "WorkerTeam.h"
#include "ThreadLaunch.h"
#include "WakeSignal.h"
#include "WorkerPriority.h"

#include <atomic>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
/** A helper is idle, has been given the task in hand, or has left for good. Only the caller
    moves it from idle to given and only the helper from idle to gone, each by one exchange,
    so a caller never hands work to a helper that has left. */
enum HelperState { idle, given, gone };

struct Helper
{
    std::atomic<int> state { gone };
    WakeSignal wake;
};
} // namespace

struct WorkerTeam::Shared
{
    explicit Shared (int helperCount) : helpers ((size_t) juce::jmax (0, helperCount)) {}

    void drain() noexcept
    {
        for (int i = next.fetch_add (1); i < taskCount; i = next.fetch_add (1))
        {
            // Only what the work itself throws is caught: nothing may pass through a catch-all.
            try { task (taskContext, i); }
            catch (const std::bad_alloc&) { failures[(size_t) i] = std::current_exception(); }
            catch (const std::exception&) { failures[(size_t) i] = std::current_exception(); }
        }
    }

    /** One busy share fewer; the last one wakes the caller. */
    void shareDone() noexcept
    {
        if (busy.fetch_sub (1) == 1)
            allDone.post();
    }

    void serve (Helper& helper)
    {
        lowerThisThreadsPriority();
        for (;;)
        {
            helper.wake.wait();
            if (helper.state.load() == given)
            {
                drain();
                helper.state.store (idle);
                shareDone();
            }
            if (leaving.load())
            {
                int expected = idle;
                if (helper.state.compare_exchange_strong (expected, gone))
                    return;
                // Given a task just now: its wake-up is on its way.
            }
        }
    }

    // The task in hand: written by the caller before any helper is given it.
    Call task = nullptr;
    void* taskContext = nullptr;
    int taskCount = 0;
    std::atomic<int> next { 0 };
    std::vector<std::exception_ptr> failures;
    std::atomic<int> busy { 0 };
    WakeSignal allDone;
    std::atomic<bool> leaving { false };
    std::vector<Helper> helpers;
    int started = 0;
};

WorkerTeam::WorkerTeam (int count) : shared (std::make_shared<Shared> (count))
{
    for (auto& helper : shared->helpers)
    {
        helper.state.store (idle);
        if (launchDetachedThread ("Pelloran pad helper", [team = shared, &helper] { team->serve (helper); }))
            ++shared->started;
        else
            helper.state.store (gone);
    }
}

WorkerTeam::~WorkerTeam()
{
    shared->leaving.store (true);
    for (auto& helper : shared->helpers)
        helper.wake.post();
}

int WorkerTeam::size() const noexcept
{
    return shared->started;
}

void WorkerTeam::run (int count, Call call, void* context)
{
    if (count <= 0)
        return;
    auto& team = *shared;
    team.task = call;
    team.taskContext = context;
    team.taskCount = count;
    team.failures.assign ((size_t) count, nullptr);
    team.next.store (0);

    // The caller holds one share of its own until it has drained, so the count cannot reach
    // zero while helpers are still being given the task.
    team.busy.store (1);
    std::vector<Helper*> givenTo;
    givenTo.reserve (team.helpers.size());
    for (auto& helper : team.helpers)
    {
        if ((int) givenTo.size() >= count - 1)
            break; // no more helpers than pieces beyond the caller's own
        team.busy.fetch_add (1);
        int expected = idle;
        if (helper.state.compare_exchange_strong (expected, given))
            givenTo.push_back (&helper);
        else
            team.busy.fetch_sub (1);
    }
    for (auto* helper : givenTo)
        helper->wake.post();

    team.drain();
    if (team.busy.fetch_sub (1) != 1)
        team.allDone.wait();

    for (auto& failure : team.failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);
}
