#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

/** One piece of background work. Whoever hands it to a worker keeps a pointer to it and
    reads its results once `finished` is set; the worker writes nothing else after that.
    A job never refers to whoever made it: it may still be running when its owner has gone. */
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

private:
    std::atomic<bool> stopRequested { false };
};

/** A thread that runs, one at a time, the newest job of each kind handed to it. Handing over
    is a pointer exchange and a wake-up: the caller never waits for anything the worker holds.

    The thread is started by the constructor and told to leave by the destructor, which never
    waits for it: a job still running then (told to stop by its owner) ends on the thread, which
    frees it and leaves. So a worker stuck in a read that does not return holds up nothing. */
class JobWorker
{
public:
    /** The kinds of job: each has a slot of its own, so that the newest job of one kind never
        pushes out a job of another when a worker serves more than one kind. */
    enum Kind { decode, analysis, render, numKinds };

    /** lowered: the thread runs below the message thread's priority. afterEachJob, if any,
        runs on the thread after each job has ended (tests hold workers there); it is kept
        with the thread and may run after this worker has gone. */
    JobWorker (const juce::String& name, bool lowered, std::function<void()> afterEachJob = {});
    ~JobWorker();

    /** False when the system refused the thread: nothing handed over would ever run. */
    bool isRunning() const noexcept { return started; }

    /** Runs job next among its kind. A job of the kind handed over before and not yet
        started is told to stop and never runs; the running one is left to its owner to stop. */
    void hand (Kind kind, std::shared_ptr<BackgroundJob> job);

    /** Lets go of a job, or of anything else, on the worker's thread, which frees it before it
        looks for more work: whatever a job made was made there, and freeing it here could wait
        for that thread's allocator; a vocal of ten minutes takes milliseconds to unmap. */
    void letGo (std::shared_ptr<const void> object);

    const juce::String& getThreadName() const noexcept { return name; }

private:
    struct Shared;

    const juce::String name;
    std::shared_ptr<Shared> shared; // with the thread, which outlives this worker when it must
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (JobWorker)
};
