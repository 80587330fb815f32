#include "ChopZarnProcessor.h"
#include "BufferUtils.h"

#include <cmath>
#include <new>

// Decoding a vocal file on the message thread and analysing it on a thread of its
// own. The analysis thread touches only its job: its own reference to the vocal,
// the result and two flags. The timer reads the result only once `finished` is
// set, and `finished` is set last, so the hand-over needs no lock.

namespace
{
constexpr juce::int64 minSamples = 2048;
constexpr double maxSeconds = 600.0;
constexpr double minRateHz = 1000.0;
constexpr double maxRateHz = 768000.0;

// Floats decoded per chunk, all channels together: the header's channel count and
// length never decide how much memory the mix-down takes.
constexpr int chunkFloats = 1 << 16;

const chop::AnalysisSettings vocalAnalysisSettings { 16, 90.0f, 450.0f, 70.0f, -38.0f };

bool headerIsUsable (const juce::AudioFormatReader& reader)
{
    const double rate = reader.sampleRate;
    return reader.numChannels > 0 && reader.lengthInSamples >= minSamples
           && std::isfinite (rate) && rate >= minRateHz && rate <= maxRateHz;
}

/** Reads the first `length` samples of every channel and averages them into one channel.
    Returns false when the reader fails. */
bool readMono (juce::AudioFormatReader& reader, int length, juce::AudioBuffer<float>& mono)
{
    const int channels = (int) reader.numChannels;
    const int chunk = juce::jmax (1, chunkFloats / channels);
    juce::AudioBuffer<float> block (channels, chunk);

    mono.setSize (1, length);
    mono.clear();
    const float gain = 1.0f / (float) channels;

    for (int start = 0; start < length; start += chunk)
    {
        const int count = juce::jmin (chunk, length - start);
        if (! reader.read (&block, 0, count, start, true, true))
            return false;
        for (int ch = 0; ch < channels; ++ch)
            mono.addFrom (0, start, block, ch, 0, count, gain);
    }
    return true;
}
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
    double rate = 0;
    try
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || ! headerIsUsable (*reader))
            return refuse();

        rate = reader->sampleRate;
        const auto length = juce::jmin (reader->lengthInSamples, (juce::int64) (rate * maxSeconds));
        if (length < minSamples)
            return refuse();

        if (! readMono (*reader, (int) length, mono))
            return refuse();
    }
    catch (const std::bad_alloc&)
    {
        // A file too big for this machine is a file we could not read, not a crash of the host.
        mono.setSize (0, 0);
        return refuse();
    }
    chop::sanitise (mono);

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
