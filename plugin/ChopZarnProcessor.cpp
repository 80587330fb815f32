#include "ChopZarnProcessor.h"
#include "ChopZarnEditor.h"
#include "ParameterIds.h"
#include "WorkerPriority.h"

namespace
{
const juce::StringArray& listenedIds()
{
    static const juce::StringArray all { ids::pitch, ids::length, ids::tight, ids::hpf, ids::drive,
                                         ids::room, ids::key, ids::scale, ids::reverse, ids::pattern,
                                         ids::bpm, ids::sync, ids::pump, ids::gateSrc, ids::gateAtk,
                                         ids::gateRel, ids::gateDepth, ids::bright, ids::master,
                                         ids::pitchMode };
    return all;
}

bool hasSamples (const ChopZarnProcessor::BufferPtr& buffer)
{
    return buffer != nullptr && buffer->getNumSamples() > 0;
}
} // namespace

ChopZarnProcessor::ChopZarnProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "CHOPZARN", createLayout())
{
    formats.registerBasicFormats();
    patterns = chop::builtInPatterns();

    auto empty = std::make_shared<const Bank>();
    pendingBank = empty;
    keepUntilUnused (empty);

    for (const auto& id : listenedIds())
        apvts.addParameterListener (id, this);

    const float gain = gainFromDb (parameterValue (ids::master));
    masterTarget.exchange (gain);
    masterGain.setCurrentAndTargetValue (gain);

    // Every background thread starts here, once: see the class's comment on threads.
    auto hook = [shared = workerHook]
    {
        if (*shared != nullptr)
            (*shared)();
    };
    padTeam = std::make_shared<WorkerTeam> (usableCores() - 1);
    decodeWorker = std::make_unique<JobWorker> ("Pelloran decode", false, hook, mostDecodeThreads);
    analysisWorker = std::make_unique<JobWorker> ("Pelloran analysis", false, hook);
    // The pads take every core; the window must still get one at once. A decode or an
    // analysis takes one core only and keeps its priority, so that it stops promptly.
    renderWorker = std::make_unique<JobWorker> ("Pelloran render", true, hook);
    if (! canWork())
        lastError = cannotWorkText;

    startTimerHz (12);
}

ChopZarnProcessor::~ChopZarnProcessor()
{
    stopTimer();
    cancelPendingUpdate();

    // Nothing here waits for a worker: a host closes instances on its message thread, and a
    // worker may be stuck in a read from a stalled drive. Every job is told to stop and every
    // thread to leave; whatever still runs finishes on its own thread and frees itself there.
    // A dialog still open is killed, and collected by a worker: the framework may shut down
    // with this instance, and nothing would be left on the message thread to collect it.
    vocalPicker.reset();
    retire (job);
    for (auto& decode : decodes)
        retire (decode);
    decodes.clear();
    retire (render);
    letGoOfAllAudio();
    renderWorker.reset();
    padTeam.reset();
    analysisWorker.reset();
    decodeWorker.reset();

    for (const auto& id : listenedIds())
        apvts.removeParameterListener (id, this);
}

const juce::String ChopZarnProcessor::getName() const { return "Pelloran"; }
void ChopZarnProcessor::releaseResources() {}
double ChopZarnProcessor::getTailLengthSeconds() const { return 0.5; }
bool ChopZarnProcessor::acceptsMidi() const { return true; }
bool ChopZarnProcessor::producesMidi() const { return false; }
bool ChopZarnProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* ChopZarnProcessor::createEditor() { return new ChopZarnEditor (*this); }
bool ChopZarnProcessor::hasEditor() const { return true; }
int ChopZarnProcessor::getNumPrograms() { return 1; }
int ChopZarnProcessor::getCurrentProgram() { return 0; }
void ChopZarnProcessor::setCurrentProgram (int) {}
const juce::String ChopZarnProcessor::getProgramName (int) { return "Default"; }
void ChopZarnProcessor::changeProgramName (int, const juce::String&) {}

bool ChopZarnProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

float ChopZarnProcessor::parameterValue (const juce::String& id) const
{
    return apvts.getRawParameterValue (id)->load();
}

double ChopZarnProcessor::getEffectiveBpm() const
{
    const double host = hostBpm.load();
    if (parameterValue (ids::sync) > 0.5f && std::isfinite (host) && host > 40.0)
        return host;
    return (double) parameterValue (ids::bpm);
}

bool ChopZarnProcessor::canWork() const noexcept
{
    return workerFor (JobWorker::decode) != nullptr;
}

JobWorker* ChopZarnProcessor::workerFor (JobWorker::Kind kind) const noexcept
{
    const std::array<JobWorker*, JobWorker::numKinds> own { decodeWorker.get(), analysisWorker.get(), renderWorker.get() };
    if (auto* mine = own[(size_t) kind]; mine != nullptr && mine->isRunning())
        return mine;
    // Any that started will do: the normal-priority ones first, so that a stop is prompt.
    for (auto* other : own)
        if (other != nullptr && other->isRunning())
            return other;
    return nullptr;
}

JobWorker* ChopZarnProcessor::collector() const noexcept
{
    // The analysis worker never waits for a drive, and a job it is told to stop ends soon. A
    // worker that runs decodes may sit in a read for as long as a dead drive is down: what is
    // handed to it waits as long, a killed dialog's collection among it. So it is chosen only
    // when it is the one worker there is; the message thread frees nothing vocal-sized either way.
    auto* decoder = workerFor (JobWorker::decode);
    for (auto* worker : { analysisWorker.get(), renderWorker.get() })
        if (worker != nullptr && worker->isRunning() && worker != decoder)
            return worker;
    return decoder;
}

void ChopZarnProcessor::letGoOfReplaced (std::shared_ptr<BackgroundJob> replaced)
{
    // A job that never started may still hold a vocal (an analysis does).
    letGo (replaced);
}

void ChopZarnProcessor::letGoOfAllAudio()
{
    // Moved out of every holder, so that no member destroyed after this is left with the last
    // reference; the audio thread has stopped by now.
    auto held = std::make_shared<std::vector<std::shared_ptr<const void>>> (std::move (graveyard));
    held->push_back (std::move (source));
    for (auto& pad : pads)
        held->push_back (std::move (pad.audio));
    for (auto* result : { &loop, &gate })
        held->push_back (std::move (result->audio));
    held->push_back (std::move (heldGateSource.audio));
    held->push_back (std::move (pendingBank));
    held->push_back (std::move (liveBank));
    for (auto* voices : { &padVoices, &padTails })
        for (auto& voice : *voices)
            held->push_back (std::move (voice.buffer));
    for (auto* voice : { &preview, &previewTail })
        held->push_back (std::move (voice->buffer));
    letGo (held);
}

void ChopZarnProcessor::setWorkerHook (std::function<void()> hook)
{
    *workerHook = std::move (hook);
}

bool ChopZarnProcessor::isWorking() const
{
    if (! decodes.empty() || job != nullptr || render != nullptr)
        return true;
    // As the tick decides: without a vocal a raised flag only waits for one.
    return hasSamples (source) && (dirtyPads.load() || dirtyLoop.load() || dirtyGate.load());
}

void ChopZarnProcessor::timerCallback()
{
    sweepGraveyard();
    takeOverDecodes();
    takeOverAnalysis();

    const double bpm = getEffectiveBpm();
    if (std::abs (bpm - lastBpm) > 0.01)
    {
        lastBpm = bpm;
        if (hasSamples (source))
        {
            dirtyLoop.exchange (true);
            dirtyGate.exchange (true);
        }
    }

    if (! hasSamples (source))
        return;
    if (job != nullptr && ! job->finished.load())
        return;

    takeOverRender();

    // A pad change renders the loop and the gate with the pads, in one piece of work.
    RenderParts wanted;
    wanted.pads = dirtyPads.exchange (false);
    wanted.loop = dirtyLoop.exchange (false);
    wanted.gate = dirtyGate.exchange (false);
    if (wanted.any())
        startRender (wanted);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ChopZarnProcessor();
}
