#include "ChopZarnProcessor.h"
#include "WorkerPriority.h"
#include "ParameterIds.h"
#include "PatternChoice.h"

// Pads, loop and gate render on a worker from a snapshot of their inputs taken on the
// message thread. The timer takes a finished render over only while the snapshot still
// matches the processor; a render overtaken by a newer request is cancelled, and one
// that finished stale is dropped and asked for again, so the newest request is the one
// that ends up shown.

namespace
{
constexpr double tempoTolerance = 0.01; // the timer follows no smaller tempo change

bool sameSettings (const chop::ChopSettings& a, const chop::ChopSettings& b)
{
    return a.semitones == b.semitones && a.lengthMs == b.lengthMs && a.tight == b.tight && a.hpfHz == b.hpfHz
           && a.drive == b.drive && a.room == b.room && a.fadeInMs == b.fadeInMs && a.fadeOutMs == b.fadeOutMs
           && a.key == b.key && a.scale == b.scale && a.reverse == b.reverse && a.keepTime == b.keepTime;
}
} // namespace

bool ChopZarnProcessor::RenderInputs::sameAs (const RenderInputs& other) const
{
    return vocal == other.vocal && rate == other.rate && analysisId == other.analysisId
           && sameSettings (settings, other.settings) && std::abs (bpm - other.bpm) <= tempoTolerance
           && patternIndex == other.patternIndex && pump == other.pump && gateSource == other.gateSource
           && gateAttack == other.gateAttack && gateRelease == other.gateRelease && gateDepth == other.gateDepth
           && bright == other.bright && gateSteps == other.gateSteps && validPads == other.validPads;
}

ChopZarnProcessor::RenderInputs ChopZarnProcessor::renderInputs() const
{
    RenderInputs in;
    in.vocal = source;
    in.rate = sourceRate;
    in.analysisId = analysisId;
    in.slices = analysis.slices;
    // From the first syllable, not the best one: the whole vocal plays on as it was sung.
    in.wholeStart = analysis.candidates.empty() ? 0 : analysis.candidates.front().start;
    in.detectedMinor = analysis.minor;
    in.settings = currentSettings();
    in.bpm = getEffectiveBpm();
    in.patternIndex = selectedPatternIndex (*this);
    if (in.patternIndex >= 0)
        in.pattern = patterns[(size_t) in.patternIndex];
    in.pump = parameterValue (ids::pump);
    in.gateSource = (int) parameterValue (ids::gateSrc);
    in.gateAttack = parameterValue (ids::gateAtk);
    in.gateRelease = parameterValue (ids::gateRel);
    in.gateDepth = parameterValue (ids::gateDepth);
    in.bright = parameterValue (ids::bright);
    in.gateSteps = gateSteps;
    in.validPads = getNumValidPads();
    return in;
}

//==============================================================================
ChopZarnProcessor::RenderJob::RenderJob (RenderInputs in, RenderParts what, HeldSource heldSource,
                                         std::function<void()> whenFinished)
    : juce::Thread ("Pelloran render"), inputs (std::move (in)), parts (what), held (std::move (heldSource)),
      onFinished (std::move (whenFinished)) {}

ChopZarnProcessor::RenderJob::~RenderJob()
{
    stopThread (10000);
}

void ChopZarnProcessor::RenderJob::run()
{
    // The pads take every core; the window must still get one at once. A decode or an
    // analysis takes one core only and keeps its priority, so that it stops promptly.
    lowerThisThreadsPriority();
    const std::function<bool()> shouldStop = [this] { return threadShouldExit(); };

    int numPads = inputs.validPads;
    if (parts.pads)
    {
        pads = renderPads (inputs, shouldStop);
        numPads = 0;
        for (const auto& pad : pads)
            numPads += pad.valid ? 1 : 0;
    }
    if (parts.loop && ! threadShouldExit())
        loop = renderLoop (inputs, numPads, shouldStop);
    if (parts.gate && ! threadShouldExit())
        gate = renderGate (inputs, held, shouldStop);

    const bool rendered = ! threadShouldExit();
    if (! rendered)
    {
        // Never to be shown: let go of what was made here, on this thread. Freed by the sweep on
        // the message thread, a block can wait for the allocator lock of the thread that made
        // it, and at this low priority on a busy machine that took tens of milliseconds.
        pads = {};
        loop = {};
        gate = {};
        held = {};
    }
    completed.exchange (rendered);
    finished.exchange (true);
    if (onFinished != nullptr && ! threadShouldExit())
        onFinished();
}

//==============================================================================
void ChopZarnProcessor::startRender (RenderParts parts)
{
    auto in = renderInputs();
    if (render != nullptr)
    {
        // The running render already makes all of this from the same inputs: let it finish.
        if (render->parts.covers (parts) && render->inputs.sameAs (in))
            return;
        parts.pads = parts.pads || render->parts.pads;
        parts.loop = parts.loop || render->parts.loop;
        parts.gate = parts.gate || render->parts.gate;
        retire (std::move (render));
    }
    if (parts.pads)
        parts.loop = parts.gate = true; // both are made of the pads' analysis and settings

    render = std::make_unique<RenderJob> (std::move (in), parts, heldGateSource, wakeUpCall());
    render->startThread();
}

void ChopZarnProcessor::takeOverRender()
{
    if (render == nullptr || ! render->finished.load())
        return;

    auto done = std::move (render);
    if (! done->completed.load() || ! done->inputs.sameAs (renderInputs()))
    {
        // Overtaken while it ran: never shown, and asked for again from the inputs of now.
        if (done->parts.pads)
            dirtyPads.exchange (true);
        if (done->parts.loop)
            dirtyLoop.exchange (true);
        if (done->parts.gate)
            dirtyGate.exchange (true);
        retire (std::move (done));
        return;
    }

    if (done->parts.pads)
        pads = std::move (done->pads);
    if (done->parts.loop)
    {
        loop = std::move (done->loop);
        loopOrigin = { loop.audio, done->inputs.patternIndex, getNumValidPads() };
    }
    if (done->parts.gate)
    {
        gate = std::move (done->gate);
        heldGateSource = std::move (done->held);
    }
    // The worker has set `finished` but may not have left its thread; at its low priority
    // that can take as long as every other busy thread on the machine. Never waited for.
    retire (std::move (done));
    publishBank();
    sendChangeMessage();
}

//==============================================================================
void ChopZarnProcessor::retire (std::unique_ptr<juce::Thread> thread)
{
    // Not waited for here: a cancelled thread stops at its next check, a finished one has
    // only to leave, and either is destroyed by a later tick once it has. The message
    // thread never sits out the rest of a chop, nor a worker's wait for a core.
    thread->signalThreadShouldExit();
    retiring.push_back (std::move (thread));
}

void ChopZarnProcessor::sweepRetired()
{
    retiring.erase (std::remove_if (retiring.begin(), retiring.end(),
                                    [] (const std::unique_ptr<juce::Thread>& t) { return ! t->isThreadRunning(); }),
                    retiring.end());
}

std::function<void()> ChopZarnProcessor::wakeUpCall()
{
    return [this]
    {
        wakeUp.triggerAsyncUpdate();
        if (onWorkerFinished != nullptr)
            onWorkerFinished();
    };
}
