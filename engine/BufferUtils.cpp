#include "BufferUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace chop
{
namespace
{

/** Zeroes every non-finite sample of every channel; true when one was found. */
bool zeroNonFinite (juce::AudioBuffer<float>& buffer)
{
    bool found = false;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // Read first: taking a write pointer would drop the clear mark for nothing.
        const float* read = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (! std::isfinite (read[i]))
            {
                buffer.getWritePointer (ch)[i] = 0.0f;
                found = true;
            }
        }
    }
    return found;
}

/** Largest absolute sample of a range of one channel. */
float absPeak (const float* samples, int count) noexcept
{
    if (count <= 0)
        return 0.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, count);
    return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
}

float absPeak (const juce::AudioBuffer<float>& buffer) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, absPeak (buffer.getReadPointer (ch), buffer.getNumSamples()));
    return peak;
}

} // namespace

void sanitise (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0)
        return;
    zeroNonFinite (buffer);
    buffer.setNotClear();
}

void normalise (juce::AudioBuffer<float>& buffer, float dB)
{
    if (buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return;

    // The vector min/max search steps over NaN, so a NaN would be measured as
    // absent and then survive the scaling: clean before measuring.
    zeroNonFinite (buffer);

    const float peak = absPeak (buffer);
    if (peak <= 1.0e-6f)
        return;

    const float target = dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    const float gain = target / peak;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gain, buffer.getNumSamples());
}

std::vector<float> peaksOf (const juce::AudioBuffer<float>& buffer, int count)
{
    std::vector<float> peaks ((size_t) std::max (1, count), 0.0f);
    const int numSamples = buffer.getNumSamples();
    if (count <= 0 || buffer.getNumChannels() == 0 || numSamples == 0 || buffer.hasBeenCleared())
        return peaks;

    const auto n = (std::uint64_t) numSamples;
    const auto buckets = (std::uint64_t) count;
    for (std::uint64_t i = 0; i < buckets; ++i)
    {
        const std::uint64_t s = (i * n) / buckets;
        const std::uint64_t e = std::min (std::max ((i + 1) * n / buckets, s + 1), n);
        float peak = 0.0f;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = std::max (peak, absPeak (buffer.getReadPointer (ch) + s, (int) (e - s)));
        peaks[(size_t) i] = peak;
    }
    return peaks;
}

} // namespace chop
