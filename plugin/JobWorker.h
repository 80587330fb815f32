#pragma once

#include "WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** One piece of background work. Whoever hands it to a worker keeps a pointer to it and
    reads its results once `finished` is set; the worker writes nothing else after that. */
class BackgroundJob
{
public:
    virtual ~BackgroundJob() = default;

    /** The work itself, on the worker. Polls shouldStop() often. */
    virtual void run() = 0;

    /** Asks the job to stop at its next check; a job not yet started is skipped. Either
        way it ends as `finished`. */
    void stop() noexcept { stopRequested.store (true); }
    bool shouldStop() const noexcept { return stopRequested.load (std::memory_order_relaxed); }

    std::atomic<bool> finished { false };
    /** Called on the worker once `finished` is set, unless the job was told to stop. */
    std::function<void()> onFinished;

private:
    std::atomic<bool> stopRequested { false };
};

/** A thread that lives as long as its owner and runs, one at a time, the newest job
    handed to it. Handing over is a pointer exchange and a wake-up: the caller never
    waits for anything the worker holds, and no thread is started or joined but in the
    constructor and the destructor. */
class JobWorker : private juce::Thread
{
public:
    /** lowered: the worker runs below the message thread's priority. */
    JobWorker (const juce::String& name, bool lowered);
    /** Stops the job waiting to start and waits for the running one to return: whoever
        handed it over must have told it to stop first. */
    ~JobWorker() override;

    /** Runs job next. A job handed over before and not yet started is told to stop and
        never runs; the running one is left to its owner to stop. */
    void hand (std::shared_ptr<BackgroundJob> job);

    /** Runs on the worker after each job has ended, before it takes the next; empty in the
        plug-in. Set it before any job is handed over. */
    std::function<void()> afterEachJob;

    using juce::Thread::getThreadName;

private:
    void run() override;
    std::shared_ptr<BackgroundJob> take();

    using Slot = std::shared_ptr<BackgroundJob>;
    std::atomic<Slot*> waiting { nullptr }; // the next job, boxed so that it swaps as one pointer
    WakeSignal wake;
    const bool runLowered;

    JUCE_DECLARE_NON_COPYABLE (JobWorker)
};
