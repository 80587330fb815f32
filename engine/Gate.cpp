/*
 * Turns step patterns into sixteen open or closed flags, packs them into an integer and back, and
 * chops a looped source with them in time to a tempo. applyGate first tiles the source over the
 * requested bars, then multiplies both channels by one shared envelope that glides towards full
 * level on open steps and towards the closed level on the rest.
 */
#include "Gate.h"

#include "MusicalTime.h"
#include <cmath>

namespace chop
{

std::array<bool, 16> gatePreset (GatePreset preset)
{
    static constexpr const char* grids[] = {
        "x...x...x..x..x.",
        "x.x.x.x.x.x.x.x.",
        "xxxxxxxxxxxxxxxx",
        "..x...x...x...x.",
        "x...x...xxxxxxxx",
    };

    std::array<bool, 16> steps {};
    const int index = static_cast<int> (preset);
    // Guards the table lookup below: an index such as 7 returns the all-false steps.
    if (index < 0 || index > 4)
        return steps;

    for (size_t s = 0; s < steps.size(); ++s)
        steps[s] = grids[index][s] == 'x';
    return steps;
}

int stepsToMask (const std::array<bool, 16>& steps) noexcept
{
    int mask = 0;
    // The pattern x...x...x..x..x. sets bits 0, 4, 8, 11 and 14, which gives 18705.
    for (size_t s = 0; s < steps.size(); ++s)
        if (steps[s])
            mask |= 1 << s;
    return mask;
}

std::array<bool, 16> maskToSteps (int mask) noexcept
{
    std::array<bool, 16> steps {};
    for (size_t s = 0; s < steps.size(); ++s)
        steps[s] = ((mask >> s) & 1) != 0;
    return steps;
}

namespace
{

/** One-pole coefficient for a time constant in samples; never faster than one sample. */
float smoothingCoefficient (double timeConstantSamples) noexcept
{
    if (timeConstantSamples > 1.0)
        return std::exp (-1.0f / static_cast<float> (timeConstantSamples));
    return std::exp (-1.0f);
}

} // namespace

juce::AudioBuffer<float> applyGate (const juce::AudioBuffer<float>& source, double bpm,
                                    double sampleRate, const GateSettings& settings)
{
    const double beat = samplesPerBeat (bpm, sampleRate);
    const int length = wholeSamples ((settings.bars * 4) * beat);

    juce::AudioBuffer<float> out (2, length);
    out.clear();

    const int n = source.getNumSamples();
    // n is the tiling loop's stride, so with n = 0 the loop would never advance. An empty source
    // yields silence of the full length.
    if (n < 1 || source.getNumChannels() < 1 || length < 1)
        return out;

    const int rightSource = source.getNumChannels() > 1 ? 1 : 0;
    for (int pos = 0; pos < length; pos += n)
    {
        const int count = std::min (n, length - pos);
        out.copyFrom (0, pos, source, 0, 0, count);
        out.copyFrom (1, pos, source, rightSource, 0, count);
    }

    const float attack = smoothingCoefficient (settings.attackMs * 0.001 * sampleRate);
    const float release = smoothingCoefficient (settings.releaseMs * 0.001 * sampleRate);
    const float closedLevel = 1.0f - settings.depth;
    // At 120 BPM and 44100 Hz a step is 5512.5 samples; keeping the fraction stops the grid from
    // drifting.
    const double stepLen = beat * 0.25;

    float* left = out.getWritePointer (0);
    float* right = out.getWritePointer (1);
    float env = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        // The step follows from the position itself, so every bar sees the same grid.
        const int step = static_cast<int> (i / stepLen) % 16;
        const float target = settings.steps[static_cast<size_t> (step)] ? 1.0f : closedLevel;
        const float c = env < target ? attack : release;
        // After one time constant about 37% of the gap to the target is left. env starts at 0, so
        // even an open first step fades in.
        env = c * env + (1.0f - c) * target;
        left[i] *= env;
        right[i] *= env;
    }
    return out;
}

} // namespace chop
