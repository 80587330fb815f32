#include "JobWorker.h"
#include "ThreadLaunch.h"
#include "WakeSignal.h"
#include "WorkerPriority.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
using Box = std::shared_ptr<BackgroundJob>;

/** What the message thread has given up, waiting for a thread to free it: pushed without
    a lock, taken all at once. */
struct Released
{
    std::shared_ptr<const void> object;
    Released* next = nullptr;
};

/** A decode handed over: pushed without a lock, newest on top. */
struct Queued
{
    Box job;
    Queued* next = nullptr;
};
} // namespace

struct JobWorker::Shared
{
    Shared (const juce::String& threadName, bool lowerThreads, int most)
        : name (threadName), lowered (lowerThreads), mostThreads (juce::jmax (1, most))
    {
    }

    ~Shared()
    {
        for (auto& slot : waiting)
            delete slot.exchange (nullptr);
        for (auto* node = queued.exchange (nullptr); node != nullptr;)
            delete std::exchange (node, node->next);
        freeReleased();
    }

    struct Taken
    {
        Box job;
        Kind kind = decode;
        explicit operator bool() const noexcept { return job != nullptr; }
    };

    /** The waiting job that comes first, or null: decodes newest first, then the others. A job
        of another kind waits while one of its kind runs on another thread: one render at a
        time shares out its chops among the pad helpers, which serve one caller at a time. */
    Taken take()
    {
        {
            // Only the threads take this lock, never whoever hands work over.
            const std::lock_guard<std::mutex> lock (takeLock);
            std::vector<Box> arrived;
            for (auto* node = queued.exchange (nullptr); node != nullptr;)
            {
                std::unique_ptr<Queued> owned (std::exchange (node, node->next));
                arrived.push_back (std::move (owned->job));
            }
            decodes.insert (decodes.end(), std::make_move_iterator (arrived.rbegin()),
                            std::make_move_iterator (arrived.rend()));
            if (! decodes.empty())
            {
                auto newest = std::move (decodes.back());
                decodes.pop_back();
                return { std::move (newest), decode };
            }
        }
        for (int kind = decode + 1; kind < numKinds; ++kind)
        {
            bool idle = false;
            if (! running[(size_t) kind].compare_exchange_strong (idle, true))
                continue;
            if (std::unique_ptr<Box> box { waiting[(size_t) kind].exchange (nullptr) }; box != nullptr && *box != nullptr)
                return { std::move (*box), (Kind) kind };
            doneWith ((Kind) kind);
        }
        return {};
    }

    /** No job of kind runs any more: one handed over meanwhile, which a thread may have passed
        over, is taken by the next thread to wake. */
    void doneWith (Kind kind)
    {
        if (kind == decode)
            return;
        running[(size_t) kind].store (false);
        if (waiting[(size_t) kind].load() != nullptr)
            wake.post();
    }

    void freeReleased()
    {
        for (auto* entry = released.exchange (nullptr); entry != nullptr;)
            delete std::exchange (entry, entry->next);
    }

    /** Called by a thread that has just taken a job: with no other thread left free for the
        next one, it starts one, within the bound. */
    static void keepOneFree (const std::shared_ptr<Shared>& self)
    {
        if (self->free.fetch_sub (1) != 1 || self->leaving.load())
            return;
        int running = self->threads.load();
        while (running < self->mostThreads && ! self->threads.compare_exchange_weak (running, running + 1)) {}
        if (running >= self->mostThreads)
            return;
        self->free.fetch_add (1); // counted as free from now, so that no other thread starts one too
        if (! start (self))
        {
            self->free.fetch_sub (1);
            self->threads.fetch_sub (1);
        }
    }

    /** Called by a thread that has just ended a job: false when it should leave, because two
        others are free already. */
    bool staysFree()
    {
        if (free.load() >= 2)
        {
            threads.fetch_sub (1);
            return false;
        }
        free.fetch_add (1);
        return true;
    }

    void runJob (Taken taken)
    {
        auto job = std::move (taken.job);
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
        doneWith (taken.kind);
        if (afterEachJob != nullptr)
            afterEachJob();
    }

    static void serve (const std::shared_ptr<Shared>& self)
    {
        auto& work = *self;
        for (;;)
        {
            work.wake.wait();
            // What was let go of is freed before the next job starts: a vocal replaced by the
            // one about to be analysed is not kept for as long as the analysis takes.
            for (;;)
            {
                work.freeReleased();
                if (work.leaving.load())
                    break;
                auto job = work.take();
                if (! job)
                    break;
                // Again: what replaced a job is often let go of just before that job is handed over.
                work.freeReleased();
                keepOneFree (self);
                work.runJob (std::move (job));
                if (work.leaving.load())
                    break;
                if (! work.staysFree())
                {
                    work.wake.post(); // anything this thread would have taken is another's
                    return;
                }
            }
            if (work.leaving.load())
            {
                // Whatever was left waiting or let go of before the leave is freed here: the
                // last one to let go of this state may be the message thread.
                while (auto skipped = work.take())
                {
                    skipped.job->finished.store (true);
                    skipped.job.reset();
                    work.doneWith (skipped.kind);
                }
                work.freeReleased();
                work.threads.fetch_sub (1);
                work.wake.post(); // the next thread leaves too
                return;
            }
        }
    }

    static bool start (const std::shared_ptr<Shared>& self)
    {
        return launchDetachedThread (self->name, [self]
        {
            if (self->lowered)
                lowerThisThreadsPriority();
            serve (self);
        });
    }

    const juce::String name;
    const bool lowered;
    const int mostThreads;
    std::array<std::atomic<Box*>, numKinds> waiting {}; // boxed so that a job swaps as one pointer; decode's is unused
    std::array<std::atomic<bool>, numKinds> running {}; // a job of the kind runs; decode's is unused
    std::atomic<Queued*> queued { nullptr };
    std::mutex takeLock;
    std::vector<Box> decodes; // oldest first; guarded by takeLock
    std::atomic<Released*> released { nullptr };
    std::atomic<int> threads { 0 };
    std::atomic<int> free { 0 };   // threads waiting for work, or starting
    std::atomic<bool> leaving { false };
    WakeSignal wake;
    std::function<void()> afterEachJob;
};

JobWorker::JobWorker (const juce::String& threadName, bool lowered, std::function<void()> afterEachJob, int mostThreads)
    : name (threadName), shared (std::make_shared<Shared> (threadName, lowered, mostThreads))
{
    shared->afterEachJob = std::move (afterEachJob);
    shared->threads.store (1);
    shared->free.store (1);
    started = Shared::start (shared);
    if (! started)
    {
        shared->threads.store (0);
        shared->free.store (0);
    }
}

JobWorker::~JobWorker()
{
    // Jobs still waiting never start, and are freed by a thread on its way out; the ones
    // running were told to stop by their owner. Nothing here waits.
    shared->leaving.store (true);
    shared->wake.post();
}

std::shared_ptr<BackgroundJob> JobWorker::hand (Kind kind, std::shared_ptr<BackgroundJob> job)
{
    if (kind == decode)
    {
        if (job != nullptr)
        {
            auto* node = new Queued { std::move (job), shared->queued.load() };
            while (! shared->queued.compare_exchange_weak (node->next, node)) {}
            shared->wake.post();
        }
        return nullptr;
    }

    // The box is made here and freed by whoever takes it out: one small block, never a job's audio.
    std::unique_ptr<Box> replaced (shared->waiting[(size_t) kind].exchange (new Box (std::move (job))));
    shared->wake.post();
    if (replaced == nullptr || *replaced == nullptr)
        return nullptr;
    (*replaced)->stop();
    return std::move (*replaced);
}

void JobWorker::letGo (std::shared_ptr<const void> object)
{
    if (object == nullptr)
        return;
    auto* entry = new Released { std::move (object), shared->released.load() };
    while (! shared->released.compare_exchange_weak (entry->next, entry)) {}
    shared->wake.post();
}

int JobWorker::threadCount() const noexcept
{
    return shared->threads.load();
}
