#include "ChopZarnProcessor.h"
#include "BufferUtils.h"
#include "VocalDecoding.h"

// Decoding a vocal file on the message thread and analysing it on a thread of its
// own. The analysis thread touches only its job: its own reference to the vocal,
// the result and two flags. The timer reads the result only once `finished` is
// set, and `finished` is set last, so the hand-over needs no lock.

namespace
{
const chop::AnalysisSettings vocalAnalysisSettings { 16, 90.0f, 450.0f, 70.0f, -38.0f };
} // namespace

//==============================================================================
ChopZarnProcessor::AnalysisJob::AnalysisJob (BufferPtr vocal, double sampleRate)
    : juce::Thread ("Pelloran analysis"), buffer (std::move (vocal)), rate (sampleRate) {}

ChopZarnProcessor::AnalysisJob::~AnalysisJob()
{
    stopThread (10000);
}

void ChopZarnProcessor::AnalysisJob::run()
{
    auto analysed = chop::analyse (*buffer, rate, vocalAnalysisSettings,
                                   [this] { return threadShouldExit(); });

    if (! analysed.cancelled && ! threadShouldExit())
    {
        result.slices = std::move (analysed.slices);
        result.candidates = std::move (analysed.candidates);
        result.key = analysed.key;
        result.minor = analysed.minor;
        result.onsetCount = analysed.onsetCount;
        result.peak = analysed.peak;
        result.cancelled = analysed.cancelled;
        succeeded.exchange (true);
    }
    finished.exchange (true);
}

//==============================================================================
bool ChopZarnProcessor::loadVocal (const juce::File& file)
{
    auto refuse = [this, &file]
    {
        lastError = "could not read " + file.getFileName() + ": try a wav, aiff, flac or mp3 of at least a second";
        sendChangeMessage();
        return false;
    };

    juce::AudioBuffer<float> mono;
    auto reader = openVocalReader (formats, file);
    if (reader == nullptr || ! decodeVocalMono (*reader, mono))
        return refuse();
    const double rate = reader->sampleRate;
    reader.reset();

    // Only now, with the new vocal decoded, is the old analysis given up.
    cancelAnalysis();

    source = std::make_shared<const juce::AudioBuffer<float>> (std::move (mono));
    sourceRate = rate;
    vocalName = file.getFileNameWithoutExtension();
    lastError.clear();
    sourcePeaks = chop::peaksOf (*source, 600);

    {
        // The host may save or restore the state on its own thread at any moment.
        const juce::ScopedLock sl (pendingLock);
        apvts.state.setProperty ("vocalPath", file.getFullPathName(), nullptr);
    }

    analysis = chop::Analysis();
    pads.fill (Pad());
    loop = Result();
    gate = Result();
    publishBank();
    previewMode.exchange (-1);

    startAnalysis();
    sendChangeMessage();
    return true;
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
    job = std::make_unique<AnalysisJob> (source, sourceRate);
    job->startThread();
}

void ChopZarnProcessor::cancelAnalysis()
{
    if (job == nullptr)
        return;
    job->signalThreadShouldExit();
    job.reset(); // waits for the thread to leave run()
}

void ChopZarnProcessor::onAnalysisDone()
{
    rebuildPads();
    rebuildLoop();
    rebuildGate();
    sendChangeMessage();
}
