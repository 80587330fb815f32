#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "VocalDecoding.h"

// A vocal file is checked on the message thread only as far as its header goes; the
// decode, the mono mix and the overview run on the decode worker, the analysis on the
// analysis worker. Each job touches only its own fields and sets `finished` last; the
// timer reads a job only once `finished` is set, so the hand-over needs no lock.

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
ChopZarnProcessor::DecodeJob::DecodeJob (std::unique_ptr<juce::AudioFormatReader> openedReader,
                                         const juce::File& vocalFile)
    : file (vocalFile), reader (std::move (openedReader))
{
}

void ChopZarnProcessor::DecodeJob::run()
{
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

    // Only the header is read here: it is all a refusal needs, and it is quick. The job
    // decodes through the same reader.
    auto reader = openVocalReader (formats, file);
    if (reader == nullptr)
    {
        lastError = unreadableText (file);
        sendChangeMessage();
        return false;
    }

    startDecode (std::move (reader), file);
    return true;
}

void ChopZarnProcessor::startDecode (std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file)
{
    auto* worker = workerFor (JobWorker::decode);
    if (worker == nullptr)
        return; // loadVocal has said why

    // The last file asked for wins: a decode still running is given up.
    retire (decoding);

    decoding = std::make_shared<DecodeJob> (std::move (reader), file);
    loadingName = file.getFileNameWithoutExtension();
    worker->hand (JobWorker::decode, decoding);
    sendChangeMessage();
}

void ChopZarnProcessor::takeOverDecode()
{
    if (decoding == nullptr || ! decoding->finished.load())
        return;

    auto done = std::move (decoding);
    loadingName.clear();
    if (done->succeeded.load())
    {
        installVocal (*done);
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
