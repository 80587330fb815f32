#include "ChopZarnProcessor.h"
#include "ParameterIds.h"
#include "PatternChoice.h"

// Pads, loop and gate render on the render worker from a snapshot of their inputs taken
// on the message thread. The timer takes a finished render over only while the snapshot
// still matches the processor; a render overtaken by a newer request is told to stop and
// the worker takes the newer one next, and one that finished stale is dropped and asked
// for again, so the newest request is the one that ends up shown. One render runs at a
// time: a stopped one ends within a block of the chop in hand.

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
                                         std::shared_ptr<WorkerTeam> padTeam)
    : inputs (std::move (in)), parts (what), held (std::move (heldSource)), team (std::move (padTeam))
{
}

void ChopZarnProcessor::RenderJob::run()
{
    const std::function<bool()> stopNow = [this]
    {
        stopChecks.fetch_add (1, std::memory_order_relaxed);
        return shouldStop();
    };

    int numPads = inputs.validPads;
    if (parts.pads)
    {
        pads = renderPads (inputs, stopNow, team.get());
        numPads = 0;
        for (const auto& pad : pads)
            numPads += pad.valid ? 1 : 0;
    }
    if (parts.loop && ! shouldStop())
        loop = renderLoop (inputs, numPads, stopNow);
    if (parts.gate && ! shouldStop())
        gate = renderGate (inputs, held, stopNow);

    const bool rendered = ! shouldStop();
    if (! rendered)
    {
        // Never to be shown: let go of what was made here, on this thread. Freed on the
        // message thread, a block can wait for the allocator lock of the thread that made
        // it, and at this low priority on a busy machine that took tens of milliseconds.
        pads = {};
        loop = {};
        gate = {};
        held = {};
    }
    completed.exchange (rendered);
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
        retire (render);
    }
    if (parts.pads)
        parts.loop = parts.gate = true; // both are made of the pads' analysis and settings

    render = std::make_shared<RenderJob> (std::move (in), parts, heldGateSource, padTeam);
    letGoOfReplaced (workerFor (JobWorker::render)->hand (JobWorker::render, render));
}

void ChopZarnProcessor::takeOverRender()
{
    if (render == nullptr || ! render->finished.load())
        return;

    auto done = std::move (render);
    if (! done->completed.load() || ! done->inputs.sameAs (renderInputs()))
    {
        // Overtaken while it ran: never shown, and asked for again from the inputs of now.
        // Its audio goes back to the worker that made it, to be freed there, unless that
        // worker also reads vocals.
        if (done->parts.pads)
            dirtyPads.exchange (true);
        if (done->parts.loop)
            dirtyLoop.exchange (true);
        if (done->parts.gate)
            dirtyGate.exchange (true);
        if (auto* maker = workerFor (JobWorker::render); maker != workerFor (JobWorker::decode))
            maker->letGo (std::move (done));
        else
            letGo (done);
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
        // The source it replaces was made for the gate: a long one at a slow tempo.
        letGo (heldGateSource.audio);
        heldGateSource = std::move (done->held);
    }
    publishBank();
    sendChangeMessage();
    letGo (done);
}
