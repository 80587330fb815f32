/*
 * Ducks a buffer in place in time with a fixed kick rhythm, with no audio trigger. Kick positions
 * are worked out first, then one pass over the samples drives a single envelope whose gain is
 * shared by all channels, so the stereo balance holds.
 */
#include "Gate.h"

#include "MusicalTime.h"
#include <cmath>
#include <vector>

namespace chop
{

void applyPump (juce::AudioBuffer<float>& buffer, double bpm, double sampleRate,
                float amount, float releaseMs)
{
    // Written negated so that a NaN amount also leaves the buffer untouched.
    if (! (amount > 0.001f))
        return;

    const double beat = samplesPerBeat (bpm, sampleRate);
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // A beat under one sample would never let the kick grid move past the buffer.
    if (! std::isfinite (beat) || beat < 1.0 || n <= 0 || channels <= 0)
        return;

    // Ascending kick positions; every bar appends all five, even those past the end.
    static constexpr double kickBeats[] = { 0.0, 1.0, 2.0, 2.75, 3.5 };
    std::vector<int> kicks;
    for (double bar = 0.0; bar * beat < n; bar += 4.0)
        for (double offset : kickBeats)
            kicks.push_back (static_cast<int> ((bar + offset) * beat));

    // The trigger stays up for 40 ms after a kick, 1920 samples at 48 kHz.
    const int hold = static_cast<int> (sampleRate * 0.04);
    const float rise = std::exp (-1.0f / static_cast<float> (0.002 * sampleRate));
    const double releaseSamples = releaseMs * 0.001 * sampleRate;
    // The release is a time constant: env drops to about 37 % after releaseMs. The floor of one
    // sample keeps the divisor above zero.
    const float fall = std::exp (-1.0f / static_cast<float> (releaseSamples > 1.0 ? releaseSamples : 1.0));
    const float depth = 0.85f * amount;

    float* const* channelData = buffer.getArrayOfWritePointers();
    size_t nextKick = 0;
    int lastKick = -1;
    float env = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        while (nextKick < kicks.size() && kicks[nextKick] <= i)
            lastKick = kicks[nextKick++];

        const float trigger = (lastKick >= 0 && i - lastKick < hold) ? 1.0f : 0.0f;
        const float c = env < trigger ? rise : fall;
        env = env * c + (1.0f - c) * trigger;
        // With amount 1 and env at 1 the gain bottoms out at 0.15.
        const float gain = 1.0f - depth * env;
        for (int ch = 0; ch < channels; ++ch)
            channelData[ch][i] *= gain;
    }
}

} // namespace chop
