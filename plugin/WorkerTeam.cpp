#include "WorkerTeam.h"
#include "WorkerPriority.h"

class WorkerTeam::Helper : private juce::Thread
{
public:
    explicit Helper (WorkerTeam& t) : juce::Thread ("Pelloran pad helper"), team (t) { startThread(); }

    ~Helper() override
    {
        leave();
        stopThread (10000);
    }

    void leave() noexcept
    {
        signalThreadShouldExit();
        wake.post();
    }

    void start() noexcept { wake.post(); }

private:
    void run() override
    {
        lowerThisThreadsPriority();
        for (;;)
        {
            wake.wait();
            if (threadShouldExit())
                return;
            team.drain();
            if (team.helpersBusy.fetch_sub (1) == 1)
                team.allDone.post();
        }
    }

    WorkerTeam& team;
    WakeSignal wake;
};

WorkerTeam::WorkerTeam (int count)
{
    for (int i = 0; i < count; ++i)
        helpers.push_back (std::make_unique<Helper> (*this));
}

WorkerTeam::~WorkerTeam()
{
    // Every helper is told before any is waited for.
    for (auto& helper : helpers)
        helper->leave();
    helpers.clear();
}

void WorkerTeam::run (int count, Call call, void* context)
{
    if (count <= 0)
        return;
    task = call;
    taskContext = context;
    taskCount = count;
    failures.assign ((size_t) count, nullptr);
    next.store (0);

    // No more helpers than pieces beyond the caller's own.
    const int woken = juce::jmin (size(), count - 1);
    helpersBusy.store (woken);
    for (int h = 0; h < woken; ++h)
        helpers[(size_t) h]->start();
    drain();
    if (woken > 0)
        allDone.wait();

    for (auto& failure : failures)
        if (failure != nullptr)
            std::rethrow_exception (failure);
}

void WorkerTeam::drain() noexcept
{
    for (int i = next.fetch_add (1); i < taskCount; i = next.fetch_add (1))
    {
        try { task (taskContext, i); }
        catch (...) { failures[(size_t) i] = std::current_exception(); }
    }
}
