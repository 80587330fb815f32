#include "VocalDecoding.h"
#include "AudioChunkCheck.h"
#include "BufferUtils.h"
#include "MappedAudio.h"

#include <cmath>
#include <new>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

namespace
{
constexpr juce::int64 minSamples = 2048;
constexpr double maxSeconds = 600.0;
constexpr double minRateHz = 1000.0;
constexpr double maxRateHz = 768000.0;

// Floats decoded per read, all channels together: the header's channel count and
// length never decide how much memory a read takes.
constexpr int chunkFloats = 1 << 16;

// The mono buffer grows with what is decoded, from this many samples, so a header
// that claims hours costs nothing until the audio is really there.
constexpr int firstCapacity = 1 << 18;

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == "WAV file" || name == "AIFF file";
}

bool headerIsUsable (const juce::AudioFormatReader& reader)
{
    // Checked while still unsigned: 0xffff channels would otherwise become -1 as an int.
    const double rate = reader.sampleRate;
    const bool bitsUsable = ! isUncompressed (reader) || (reader.bitsPerSample > 0 && reader.bitsPerSample <= 64);
    return reader.numChannels > 0 && reader.numChannels <= (unsigned int) maxVocalChannels && bitsUsable
           && reader.lengthInSamples >= minSamples && std::isfinite (rate) && rate >= minRateHz && rate <= maxRateHz;
}

/** The most frames the file's bytes can hold. Uncompressed readers fill whatever their
    header claims beyond the end of the file with silence; the others stop by themselves. */
juce::int64 framesTheBytesCanHold (const juce::AudioFormatReader& reader)
{
    if (! isUncompressed (reader) || reader.input == nullptr)
        return reader.lengthInSamples;
    const auto bytes = reader.input->getTotalLength() - juce::jmax ((juce::int64) 0, soundDataStart (*reader.input));
    if (bytes < 0)
        return 0;
    return bytes * 8 / ((juce::int64) reader.numChannels * (juce::int64) reader.bitsPerSample);
}

/** How a reader behaves at the end of what it holds. The framework's MP3 reader fails the
    first read past its real end (it may claim twice the length), and seeks wrongly in MPEG-2
    streams: it is read in steps of its smallest frame, so a failed read loses nothing, and is
    never read out of order. Other readers may pad with silence, or fail part way and still
    seek correctly. */
struct ReadingPlan
{
    int step = 1;
    bool outOfOrder = true;
};

ReadingPlan planFor (const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == "MP3 file")
        return { 576, false };
    return { juce::jmax (1, chunkFloats / (int) reader.numChannels), true };
}

/** Reads count frames from start into block at offset, and where the decoder fails part way,
    as many leading frames as it gives: halving finds where it stops. */
int readLeadingFrames (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, int offset,
                       juce::int64 start, int count, bool outOfOrder)
{
    if (reader.read (&block, offset, count, start, true, true))
        return count;
    if (count == 1 || ! outOfOrder)
        return 0;
    const int half = count / 2;
    const int first = readLeadingFrames (reader, block, offset, start, half, true);
    if (first < half)
        return first;
    return half + readLeadingFrames (reader, block, offset + half, start + half, count - half, true);
}

bool isSilent (const juce::AudioBuffer<float>& block, int count)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (ch), count);
        if (range.getStart() != 0.0f || range.getEnd() != 0.0f)
            return false;
    }
    return true;
}

/** Whether the last frames the header claims are silence or cannot be read: after the input
    has run out, a decoder asked for more than it holds answers with silence, while a real
    pause in the audio ends where the audio goes on. */
bool claimedEndIsEmpty (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block, int limit)
{
    const int count = juce::jmin (block.getNumSamples(), limit);
    const int got = readLeadingFrames (reader, block, 0, limit - count, count, true);
    return got < count || isSilent (block, count);
}

/** Makes room for at least needed samples, doubling, never beyond limit. */
bool reserveMono (MappedSamples& mono, int needed, int limit)
{
    if ((size_t) needed <= mono.capacity())
        return true;
    const auto capacity = juce::jmin ((juce::int64) limit, juce::jmax ((juce::int64) needed, 2 * (juce::int64) mono.capacity()));
    return mono.reserve ((size_t) capacity);
}
} // namespace

bool isRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

std::unique_ptr<juce::AudioFormatReader> openVocalReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    try
    {
        if (! isRegularFile (file))
            return nullptr;
        {
            juce::FileInputStream raw (file);
            if (! raw.openedOk())
                return nullptr;
            juce::BufferedInputStream in (raw, 4096);
            if (! audioChunksAreSound (in))
                return nullptr;
        }
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || ! headerIsUsable (*reader))
            return nullptr;
        return reader;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::shared_ptr<const juce::AudioBuffer<float>> decodeVocalMono (juce::AudioFormatReader& reader,
                                                                 const std::function<bool()>& shouldStop)
{
    if (! headerIsUsable (reader))
        return nullptr;
    try
    {
        const auto limit = (int) juce::jmin (reader.lengthInSamples, (juce::int64) (reader.sampleRate * maxSeconds),
                                             framesTheBytesCanHold (reader));
        if (limit < minSamples)
            return nullptr;

        const int channels = (int) reader.numChannels;
        const auto plan = planFor (reader);
        const int chunk = plan.step;
        const float gain = 1.0f / (float) channels;
        const auto mappedBlock = makeMappedBuffer (channels, chunk);
        MappedSamples mono;
        if (mappedBlock == nullptr || ! mono.reserve ((size_t) juce::jmin (limit, firstCapacity)))
            return nullptr;
        auto& block = *mappedBlock;

        // A compressed reader whose input has run out, asked for more than it holds, answers
        // with silence: a silent read after that, with nothing but silence at the claimed end
        // either, is where its audio ended. Once the end holds audio, the whole length does.
        int decoded = 0;
        int inputEndedIn = -1;
        bool endHoldsAudio = false;
        bool endedInSilence = false;
        while (decoded < limit)
        {
            if (shouldStop && shouldStop())
                return nullptr;
            const int wanted = juce::jmin (chunk, limit - decoded);
            const int got = readLeadingFrames (reader, block, 0, decoded, wanted, plan.outOfOrder);
            if (got > 0)
            {
                if (! reserveMono (mono, decoded + got, limit))
                    return nullptr; // a file too big for this machine is one we could not read
                float* const into = mono.data() + decoded;
                juce::FloatVectorOperations::copyWithMultiply (into, block.getReadPointer (0), gain, got);
                for (int ch = 1; ch < channels; ++ch)
                    juce::FloatVectorOperations::addWithMultiply (into, block.getReadPointer (ch), gain, got);
            }
            decoded += got;
            if (got < wanted)
                break; // the decoder stopped early: keep what it gave

            if (plan.outOfOrder && inputEndedIn >= 0 && ! endHoldsAudio && isSilent (block, got))
            {
                if (claimedEndIsEmpty (reader, block, limit))
                {
                    endedInSilence = true;
                    break;
                }
                endHoldsAudio = true;
            }
            if (inputEndedIn < 0 && reader.input != nullptr && reader.input->isExhausted())
                inputEndedIn = decoded - got;
        }

        if (endedInSilence)
            while (decoded > inputEndedIn && mono.data()[decoded - 1] == 0.0f)
                --decoded;
        if (decoded < minSamples)
            return nullptr;
        auto result = adoptMappedMono (std::move (mono), decoded);
        if (result != nullptr)
            chop::sanitise (*result);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        // A file too big for this machine is a file we could not read, not a crash of the host.
        return nullptr;
    }
}
