#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "VocalDecoding.h"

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

    juce::AudioBuffer<float> mono;
    if (decodeVocalMono (*reader, mono, [this] { return shouldStop(); }) && ! shouldStop())
    {
        rate = reader->sampleRate;
        peaks = chop::peaksOf (mono, vocalPeakPoints);
        decoded = std::make_shared<const juce::AudioBuffer<float>> (std::move (mono));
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

    // The last file asked for wins: a decode still running is given up, and a refusal or a
    // success of its is never shown.
    retire (decoding);

    decoding = std::move (decode);
    const bool wasShown = loadingName.isNotEmpty();
    // A restored state's vocal is shown as loading only once the worker has found it: one that
    // has gone says nothing at all.
    loadingName = announce ? decoding->file.getFileNameWithoutExtension() : juce::String();
    worker->hand (JobWorker::decode, decoding);
    if (announce || wasShown)
        sendChangeMessage();
}

void ChopZarnProcessor::takeOverDecode()
{
    if (decoding == nullptr)
        return;
    if (! decoding->finished.load())
    {
        if (loadingName.isEmpty() && decoding->opened.load())
        {
            loadingName = decoding->file.getFileNameWithoutExtension();
            sendChangeMessage();
        }
        return;
    }

    auto done = std::move (decoding);
    const bool loadingShown = loadingName.isNotEmpty();
    loadingName.clear();
    if (done->succeeded.load())
    {
        installVocal (*done);
    }
    else if (done->notThere)
    {
        // A file that has gone since it was named: nothing changes, and nothing is said but
        // that it no longer loads.
        if (loadingShown)
            sendChangeMessage();
    }
    else
    {
        // As a refused load: the previous vocal, its analysis and its renders stay.
        lastError = unreadableText (done->file);
        sendChangeMessage();
    }
    letGo (std::move (done));
}

void ChopZarnProcessor::installVocal (DecodeJob& done)
{
    // Only now, with the new vocal decoded, is the old vocal's work given up.
    retire (job);
    retire (render);

    // The vocal replaced may be ten minutes long: freed on a worker.
    letGo (std::move (source));
    source = std::move (done.decoded);
    sourceRate = done.rate;
    vocalName = done.file.getFileNameWithoutExtension();
    lastError.clear();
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
    letGo (std::move (job));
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
    workerFor (JobWorker::analysis)->hand (JobWorker::analysis, job);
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
