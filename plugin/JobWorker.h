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

/** Threads that run the jobs handed to them. Handing over is a pointer exchange and a wake-up:
    the caller never waits for anything the threads hold.

    The first thread is started by the constructor. A worker allowed more than one starts the
    next itself, on the thread that has just taken a job and left none free, so that whoever
    hands work over never starts a thread: a decode stuck in a read of a drive that has gone
    leaves a thread free for the next file. Past mostThreads, jobs wait for a thread to come
    free; a thread that finds two others free leaves.

    The destructor tells the threads to leave and never waits for them: a job still running
    then (told to stop by its owner) ends on its thread, which frees it and leaves. So a thread
    stuck in a read that does not return holds up nothing. */
class JobWorker
{
public:
    /** The kinds of job. Decodes all run, newest first: a file asked for gives up no other
        before it has been looked at. Of each other kind only the newest runs, so that a job
        of one kind never pushes out one of another when a worker serves more than one kind. */
    enum Kind { decode, analysis, render, numKinds };

    /** lowered: the threads run below the message thread's priority. afterEachJob, if any,
        runs on a thread after each job has ended (tests hold workers there); it is kept
        with the threads and may run after this worker has gone. */
    JobWorker (const juce::String& name, bool lowered, std::function<void()> afterEachJob = {}, int mostThreads = 1);
    ~JobWorker();

    /** False when the system refused the first thread: nothing handed over would ever run. */
    bool isRunning() const noexcept { return started; }

    /** Runs job among its kind. For any kind but decode, a job of the kind handed over before
        and not yet started is told to stop, never runs, and is given back: the caller lets go
        of it where it likes, since it may hold a vocal. The running one is left to its owner. */
    [[nodiscard]] std::shared_ptr<BackgroundJob> hand (Kind kind, std::shared_ptr<BackgroundJob> job);

    /** Lets go of a job, or of anything else, on one of the worker's threads, which frees it
        before it looks for more work: whatever a job made was made there, and freeing it here
        could wait for that thread's allocator; a vocal of ten minutes takes milliseconds to unmap. */
    void letGo (std::shared_ptr<const void> object);

    /** Threads that run now, busy or free. */
    int threadCount() const noexcept;

    const juce::String& getThreadName() const noexcept { return name; }

private:
    struct Shared;

    const juce::String name;
    std::shared_ptr<Shared> shared; // with the threads, which outlive this worker when they must
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (JobWorker)
};
