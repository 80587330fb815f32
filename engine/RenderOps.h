#pragma once

// Internal operations of the chop chain, shared with the gate sources.

#include "ChopSettings.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>
#include <vector>

namespace chop::detail
{

/** Exactly n samples: the input moved by semitones with its length and timing kept.
    shouldStop (may be empty) is polled between blocks; once it answers true the rest stays silent. */
std::vector<float> pitchKeepTime (const float* input, int n, double sampleRate, float semitones,
                                  const std::function<bool()>& shouldStop = {});

/** m samples: the input read at ratio input samples per output sample (Catmull-Rom);
    zeros once the reader reaches the input's last point. */
std::vector<float> pitchVarispeed (const float* input, int n, double ratio, int m);

/** High-pass, optional drive and the fixed compressor, in place. Reads hpfHz and drive. */
void toneChain (float* samples, int count, double sampleRate, const ChopSettings& settings);

/** Two channels carrying the mono signal, plus a reverb tail when room > 0.001. */
juce::AudioBuffer<float> toStereo (const std::vector<float>& mono, double sampleRate, float room);

} // namespace chop::detail
