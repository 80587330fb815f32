#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

namespace chop
{

/** Replaces non-finite samples by 0. */
void sanitise (juce::AudioBuffer<float>& buffer);

/** Scales the buffer so that its absolute peak becomes dB; silence (peak <= 1e-6) is left alone. */
void normalise (juce::AudioBuffer<float>& buffer, float dB);

/** Largest absolute sample of each of max(1, count) buckets, over all channels. */
std::vector<float> peaksOf (const juce::AudioBuffer<float>& buffer, int count);

} // namespace chop
