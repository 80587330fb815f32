#include "JobWorker.h"
#include "ThreadLaunch.h"
#include "WakeSignal.h"
#include "WorkerPriority.h"

#include <new>
#include <stdexcept>

namespace
{
using Box = std::shared_ptr<BackgroundJob>;

/** What the message thread has given up, waiting for the worker to free it: pushed without
    a lock, taken all at once. */
struct Released
{
    std::shared_ptr<const void> object;
    Released* next = nullptr;
};
} // namespace

struct JobWorker::Shared
{
    ~Shared()
    {
        for (auto& slot : waiting)
            delete slot.exchange (nullptr);
        freeReleased();
    }

    /** The waiting job that comes first, or null. */
    Box take()
    {
        for (auto& slot : waiting)
            if (std::unique_ptr<Box> box { slot.exchange (nullptr) }; box != nullptr && *box != nullptr)
                return std::move (*box);
        return nullptr;
    }

    void freeReleased()
    {
        for (auto* entry = released.exchange (nullptr); entry != nullptr;)
            delete std::exchange (entry, entry->next);
    }

    void runJobs()
    {
        for (;;)
        {
            wake.wait();
            // What was let go of is freed before the next job starts: a vocal replaced by the
            // one about to be analysed is not kept for as long as the analysis takes.
            for (;;)
            {
                freeReleased();
                auto job = take();
                if (job == nullptr)
                    break;
                // Again: what replaced a job is often let go of just before that job is handed over.
                freeReleased();
                if (! job->shouldStop())
                {
                    // Out of memory: the job ends without its results. Only what the work
                    // itself throws is caught here; nothing else may pass through a catch-all.
                    try { job->run(); }
                    catch (const std::bad_alloc&) {}
                    catch (const std::length_error&) {}
                }
                job->finished.store (true);
                // A job its owner has let go of is freed here, with what it made on this thread.
                job.reset();
                if (afterEachJob != nullptr)
                    afterEachJob();
            }
            if (leaving.load())
            {
                // Whatever was left waiting or let go of before the leave is freed here: the
                // last one to let go of this state may be the message thread.
                while (auto skipped = take())
                    skipped->finished.store (true);
                freeReleased();
                return;
            }
        }
    }

    std::array<std::atomic<Box*>, numKinds> waiting {}; // boxed so that a job swaps as one pointer
    std::atomic<Released*> released { nullptr };
    std::atomic<bool> leaving { false };
    WakeSignal wake;
    std::function<void()> afterEachJob;
};

JobWorker::JobWorker (const juce::String& threadName, bool lowered, std::function<void()> afterEachJob)
    : name (threadName), shared (std::make_shared<Shared>())
{
    shared->afterEachJob = std::move (afterEachJob);
    started = launchDetachedThread (name, [work = shared, lowered]
    {
        if (lowered)
            lowerThisThreadsPriority();
        work->runJobs();
    });
}

JobWorker::~JobWorker()
{
    // Jobs still waiting never start, and are freed by the thread on its way out; the one
    // running was told to stop by its owner. Nothing here waits.
    for (int kind = 0; kind < numKinds; ++kind)
        hand ((Kind) kind, nullptr);
    shared->leaving.store (true);
    shared->wake.post();
}

void JobWorker::hand (Kind kind, std::shared_ptr<BackgroundJob> job)
{
    // The box is made here and freed by whoever takes it out: one small block, never a job's audio.
    std::unique_ptr<Box> replaced (shared->waiting[(size_t) kind].exchange (new Box (std::move (job))));
    if (replaced != nullptr && *replaced != nullptr)
    {
        (*replaced)->stop();
        letGo (std::move (*replaced));
    }
    shared->wake.post();
}

void JobWorker::letGo (std::shared_ptr<const void> object)
{
    if (object == nullptr)
        return;
    auto* entry = new Released { std::move (object), shared->released.load() };
    while (! shared->released.compare_exchange_weak (entry->next, entry)) {}
    shared->wake.post();
}
