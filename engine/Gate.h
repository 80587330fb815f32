#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

namespace chop
{

/** The five built-in step masks; one step is a sixteenth note of a four-beat bar. */
enum GatePreset : int
{
    FiveCount = 0,  // x...x...x..x..x.  the pump's kick positions
    Eighths = 1,    // x.x.x.x.x.x.x.x.
    Sixteenths = 2, // xxxxxxxxxxxxxxxx
    Offbeat = 3,    // ..x...x...x...x.
    Stutter = 4     // x...x...xxxxxxxx
};

/** The preset's sixteen steps (true = open); every value outside 0..4 closes all of them. */
std::array<bool, 16> gatePreset (GatePreset preset);

/** Bit i set when step i is open: the form in which the grid is saved. */
int stepsToMask (const std::array<bool, 16>& steps) noexcept;

/** Step i open when bit i is set; bits 16 and above are ignored. */
std::array<bool, 16> maskToSteps (int mask) noexcept;

/** The gate's grid and envelope. */
struct GateSettings
{
    std::array<bool, 16> steps {}; // true = open; index 0 is the first sixteenth of each bar
    float attackMs = 3;
    float releaseMs = 45;
    float depth = 1;               // a closed step's level is 1 - depth
    int bars = 2;
};

/** The source tiled over bars x 4 beats and chopped by the step grid; two channels. */
juce::AudioBuffer<float> applyGate (const juce::AudioBuffer<float>& source, double bpm,
                                    double sampleRate, const GateSettings& settings);

/** Ducks the buffer in place on the five-count kick grid (beats 0, 1, 2, 2.75, 3.5 of every bar).
    An amount of 0.001 or less leaves it untouched. */
void applyPump (juce::AudioBuffer<float>& buffer, double bpm, double sampleRate,
                float amount, float releaseMs);

} // namespace chop
