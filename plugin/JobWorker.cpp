#include "JobWorker.h"
#include "WorkerPriority.h"

JobWorker::JobWorker (const juce::String& name, bool lowered) : juce::Thread (name), runLowered (lowered)
{
    startThread();
}

JobWorker::~JobWorker()
{
    signalThreadShouldExit();
    if (auto next = take())
        next->stop();
    wake.post();
    stopThread (10000);
}

void JobWorker::hand (std::shared_ptr<BackgroundJob> job)
{
    // The box is made here and freed by whoever takes it out: one small block, never a job's audio.
    std::unique_ptr<Slot> replaced (waiting.exchange (new Slot (std::move (job))));
    if (replaced != nullptr && *replaced != nullptr)
        (*replaced)->stop();
    wake.post();
}

std::shared_ptr<BackgroundJob> JobWorker::take()
{
    std::unique_ptr<Slot> box (waiting.exchange (nullptr));
    return box != nullptr ? std::move (*box) : nullptr;
}

void JobWorker::run()
{
    if (runLowered)
        lowerThisThreadsPriority();

    while (! threadShouldExit())
    {
        wake.wait();
        while (! threadShouldExit())
        {
            auto job = take();
            if (job == nullptr)
                break;
            if (! job->shouldStop())
            {
                try { job->run(); }
                catch (...) {} // out of memory: the job ends without its results
            }
            job->finished.store (true);
            if (job->onFinished != nullptr && ! job->shouldStop())
                job->onFinished();
            // A job its owner has let go of is freed here, with what it made on this thread.
            job.reset();
            if (afterEachJob != nullptr)
                afterEachJob();
        }
    }
}
