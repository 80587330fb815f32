#include "VocalDecoding.h"
#include "BufferUtils.h"

#include <cmath>
#include <new>

namespace
{
constexpr juce::int64 minSamples = 2048;
constexpr double maxSeconds = 600.0;
constexpr double minRateHz = 1000.0;
constexpr double maxRateHz = 768000.0;

// Floats decoded per chunk, all channels together: the header's channel count and
// length never decide how much memory the mix-down takes.
constexpr int chunkFloats = 1 << 16;

bool headerIsUsable (const juce::AudioFormatReader& reader)
{
    const double rate = reader.sampleRate;
    return reader.numChannels > 0 && reader.lengthInSamples >= minSamples
           && std::isfinite (rate) && rate >= minRateHz && rate <= maxRateHz;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openVocalReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    try
    {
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

bool decodeVocalMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& mono,
                      const std::function<bool()>& shouldStop)
{
    try
    {
        const auto length = juce::jmin (reader.lengthInSamples, (juce::int64) (reader.sampleRate * maxSeconds));
        if (length < minSamples)
            return false;

        const int channels = (int) reader.numChannels;
        const int chunk = juce::jmax (1, chunkFloats / channels);
        juce::AudioBuffer<float> block (channels, chunk);

        mono.setSize (1, (int) length);
        mono.clear();
        const float gain = 1.0f / (float) channels;

        for (int start = 0; start < (int) length; start += chunk)
        {
            if (shouldStop && shouldStop())
                return false;
            const int count = juce::jmin (chunk, (int) length - start);
            if (! reader.read (&block, 0, count, start, true, true))
                return false;
            for (int ch = 0; ch < channels; ++ch)
                mono.addFrom (0, start, block, ch, 0, count, gain);
        }
    }
    catch (const std::bad_alloc&)
    {
        // A file too big for this machine is a file we could not read, not a crash of the host.
        mono.setSize (0, 0);
        return false;
    }
    chop::sanitise (mono);
    return true;
}
