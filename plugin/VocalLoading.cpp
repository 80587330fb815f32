#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "VocalDecoding.h"

#include <algorithm>

// Everything that touches a vocal's file runs on the decode worker: the checks, the open, the
// header, the decode, the mono mix and the overview; the analysis runs on the analysis worker.
// Each job touches only its own fields and sets `finished` last; the timer reads a job only
// once `finished` is set, so the hand-over needs no lock.

namespace
{
const chop::AnalysisSettings vocalAnalysisSettings { 16, 90.0f, 450.0f, 70.0f, -38.0f };
constexpr int vocalPeakPoints = 600;

juce::String unreadableText (const juce::File& file)
{
    return "could not read " + file.getFileName() + ": try a wav, aiff, flac or mp3 of at least a second";
}
} // namespace

//==============================================================================
ChopZarnProcessor::AnalysisJob::AnalysisJob (BufferPtr vocal, double sampleRate)
    : buffer (std::move (vocal)), rate (sampleRate)
{
}

void ChopZarnProcessor::AnalysisJob::run()
{
    auto analysed = chop::analyse (*buffer, rate, vocalAnalysisSettings, [this] { return shouldStop(); });

    if (! analysed.cancelled && ! shouldStop())
    {
        result = std::move (analysed);
        succeeded.exchange (true);
    }
}

//==============================================================================
ChopZarnProcessor::DecodeJob::DecodeJob (const juce::File& vocalFile, std::shared_ptr<juce::AudioFormatManager> known,
                                         IfNotThere whenNotThere)
    : file (vocalFile), ifNotThere (whenNotThere), formats (std::move (known))
{
}

ChopZarnProcessor::DecodeJob::DecodeJob (std::unique_ptr<juce::AudioFormatReader> openedReader,
                                         const juce::File& vocalFile)
    : file (vocalFile), reader (std::move (openedReader))
{
}

void ChopZarnProcessor::DecodeJob::run()
{
    if (reader == nullptr)
    {
        // Each of these calls may wait for a drive that has gone; a job given up meanwhile goes
        // no further once it returns.
        if (ifNotThere == IfNotThere::ignore && ! isRegularFile (file))
        {
            notThere = true;
            return;
        }
        if (shouldStop())
            return;
        reader = openVocalReader (*formats, file);
        if (reader == nullptr || shouldStop())
        {
            reader.reset();
            return;
        }
    }
    opened.exchange (true);

    auto mono = decodeVocalMono (*reader, [this] { return shouldStop(); });
    if (mono != nullptr && ! shouldStop())
    {
        rate = reader->sampleRate;
        peaks = chop::peaksOf (*mono, vocalPeakPoints);
        decoded = std::move (mono);
        succeeded.exchange (true);
    }
    reader.reset(); // the file is let go as soon as it is read
}

//==============================================================================
bool ChopZarnProcessor::loadVocal (const juce::File& file)
{
    if (! canWork())
    {
        lastError = cannotWorkText;
        sendChangeMessage();
        return false;
    }
    if (file.getFullPathName().isEmpty())
        return false;

    startDecodeJob (std::make_shared<DecodeJob> (file, sharedFormats, DecodeJob::IfNotThere::refuse), true);
    return true;
}

void ChopZarnProcessor::loadVocalIfThere (const juce::File& file, bool showLoading)
{
    if (file.getFullPathName().isNotEmpty())
        startDecodeJob (std::make_shared<DecodeJob> (file, sharedFormats, DecodeJob::IfNotThere::ignore), showLoading);
}

void ChopZarnProcessor::startDecode (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file)
{
    startDecodeJob (std::make_shared<DecodeJob> (std::move (reader), file), true);
}

void ChopZarnProcessor::startDecodeJob (std::shared_ptr<DecodeJob> decode, bool announce)
{
    auto* worker = workerFor (JobWorker::decode);
    if (worker == nullptr)
        return; // no thread started: lastError says so

    // Nothing in flight is given up yet: only a file that opens may replace another, so that
    // a refused one costs nothing, and one stuck on a drive that has gone holds up nothing.
    decode->order = ++loadsAsked;
    decode->announced = announce;
    decodes.push_back (decode);
    letGoOfReplaced (worker->hand (JobWorker::decode, std::move (decode)));

    // A load not shown at once (a restored state's) may be looked for as long as a drive is
    // down: an earlier file's refusal is not about it.
    bool changed = updateLoadingName();
    if (! announce && lastError.isNotEmpty())
    {
        lastError.clear();
        errorOrder = 0;
        changed = true;
    }
    if (changed)
        sendChangeMessage();
}

bool ChopZarnProcessor::updateLoadingName()
{
    juce::String name;
    // A load that has ended is still shown until a tick takes it over: only then is its
    // vocal or its refusal shown instead.
    for (auto it = decodes.rbegin(); it != decodes.rend(); ++it)
        if (const auto& d = **it; ! d.refusalWaits && (d.announced || d.opened.load()))
        {
            name = d.file.getFileNameWithoutExtension();
            break;
        }
    if (name == loadingName)
        return false;
    loadingName = name;
    return true;
}

void ChopZarnProcessor::takeOverDecodes()
{
    if (decodes.empty())
        return;

    // The newest file that opened gives up every load asked for before it, finished or not:
    // the last file asked for wins once it can be read.
    for (size_t i = decodes.size(); i-- > 0;)
        if (decodes[i]->opened.load())
        {
            for (size_t older = 0; older < i; ++older)
                retire (decodes[older]);
            decodes.erase (decodes.begin(), decodes.begin() + (std::ptrdiff_t) i);
            break;
        }

    bool changed = false;
    for (size_t i = 0; i < decodes.size();)
    {
        auto& done = decodes[i];
        if (! done->finished.load())
        {
            ++i;
            continue;
        }
        if (done->succeeded.load())
        {
            if (done->order > vocalOrder)
                installVocal (*done);
        }
        else if (! done->notThere)
        {
            // A refusal waits while a newer load is still in flight: that one decides what is
            // shown, and an older file's refusal is not shown as if it were about it.
            const bool newerInFlight = std::any_of (decodes.begin() + (std::ptrdiff_t) i + 1, decodes.end(),
                                                    [] (const auto& d) { return ! d->finished.load(); });
            if (newerInFlight)
            {
                done->refusalWaits = true;
                ++i;
                continue;
            }
            // As a refused load: the vocal shown, its analysis and its renders stay. A stale
            // refusal never replaces a newer vocal or a newer refusal.
            if (done->order > vocalOrder && done->order > errorOrder)
            {
                lastError = unreadableText (done->file);
                errorOrder = done->order;
                changed = true;
            }
        }
        // A file that has gone since it was named changes nothing and says nothing.
        letGo (done);
        decodes.erase (decodes.begin() + (std::ptrdiff_t) i);
    }

    // A newer load may open and finish after the first look above: every load asked for before
    // the vocal now shown is given up all the same, or one stuck on a dead drive would stay on
    // the strip as loading, and hold its thread, until the drive came back.
    for (auto& older : decodes)
        if (older->order < vocalOrder)
            retire (older);
    decodes.erase (std::remove (decodes.begin(), decodes.end(), nullptr), decodes.end());

    if (updateLoadingName() || changed)
        sendChangeMessage();
}

void ChopZarnProcessor::installVocal (DecodeJob& done)
{
    // Only now, with the new vocal decoded, is the old vocal's work given up.
    retire (job);
    retire (render);

    // The vocal replaced may be ten minutes long: unmapped on a worker.
    letGo (source);
    source = std::move (done.decoded);
    sourceRate = done.rate;
    vocalName = done.file.getFileNameWithoutExtension();
    vocalOrder = done.order;
    // A newer file's refusal stays: an older file that loads after it does not answer it.
    if (done.order > errorOrder)
    {
        lastError.clear();
        errorOrder = 0;
    }
    sourcePeaks = std::move (done.peaks);

    {
        // The host may save or restore the state on its own thread at any moment.
        const juce::ScopedLock sl (pendingLock);
        apvts.state.setProperty ("vocalPath", done.file.getFullPathName(), nullptr);
    }

    analysis = chop::Analysis();
    ++analysisId;
    pads.fill (Pad());
    loop = Result();
    gate = Result();
    publishBank();
    previewMode.exchange (-1);

    startAnalysis();
    sendChangeMessage();
}

void ChopZarnProcessor::takeOverAnalysis()
{
    if (job == nullptr || ! job->finished.load())
        return;

    if (job->succeeded.load())
    {
        analysis = std::move (job->result);
        ++analysisId;
        // Everything is rendered afresh from the new analysis, in the background.
        dirtyPads.exchange (true);
    }
    drop (job);
    sendChangeMessage();
}

const juce::AudioBuffer<float>& ChopZarnProcessor::getSource() const
{
    static const juce::AudioBuffer<float> empty (1, 0);
    return source != nullptr ? *source : empty;
}

void ChopZarnProcessor::startAnalysis()
{
    cancelAnalysis();
    if (source == nullptr)
        return;
    job = std::make_shared<AnalysisJob> (source, sourceRate);
    letGoOfReplaced (workerFor (JobWorker::analysis)->hand (JobWorker::analysis, job));
}

void ChopZarnProcessor::cancelAnalysis()
{
    // Told to stop, never waited for: the worker takes the next analysis once it has.
    retire (job);
}

void ChopZarnProcessor::onAnalysisDone()
{
    rebuildPads();
    rebuildLoop();
    rebuildGate();
    sendChangeMessage();
}
