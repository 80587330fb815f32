/*
 * Adjusts a transposition so that the note it leads to lands on the nearest tone of a scale. The
 * search runs over whole semitones around the target, and the answer is again relative to the
 * source note.
 */
#include "ChopSettings.h"

#include <cmath>

namespace chop
{
namespace
{

/** The scale's semitone steps above the key; anything but 0..3 is chromatic. */
const int* scaleSteps (Scale scale, int& count)
{
    static constexpr int minorPenta[] = { 0, 3, 5, 7, 10 };
    static constexpr int majorPenta[] = { 0, 2, 4, 7, 9 };
    static constexpr int minor[] = { 0, 2, 3, 5, 7, 8, 10 };
    static constexpr int major[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int chrom[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    switch ((int) scale)
    {
        case MinorPenta: count = 5;  return minorPenta;
        case MajorPenta: count = 5;  return majorPenta;
        case Minor:      count = 7;  return minor;
        case Major:      count = 7;  return major;
        default:         count = 12; return chrom;
    }
}

bool inScale (int pitchClass, const int* steps, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        if (steps[k] == pitchClass)
            return true;
    return false;
}

} // namespace

float snapSemisToScale (float midi, float semis, int key, Scale scale)
{
    // A negative note or key switches snapping off, and the transposition passes through
    // unchanged.
    if (midi < 0.0f || key < 0)
        return semis;

    int count = 0;
    const int* steps = scaleSteps (scale, count);

    const float target = midi + semis;
    const int base = (int) std::floor (target);

    // Ascending walk with a strict comparison: a target halfway between two
    // scale tones goes to the lower one.
    float best = target;
    float bestDistance = 1.0e9f;
    // An octave either way holds every pitch class, so a scale tone is found.
    for (int i = base - 12; i <= base + 12; ++i)
    {
        // The second modulo lifts negative remainders: i = 2 with key 9 gives -7, then 5.
        const int pitchClass = ((i - key) % 12 + 12) % 12;
        if (! inScale (pitchClass, steps, count))
            continue;
        const float distance = std::abs ((float) i - target);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = (float) i;
        }
    }
    // Any fraction in midi is corrected too: midi 60.3 with semis 0 in key 0 major snaps to 60 and
    // returns about -0.3.
    return best - midi;
}

} // namespace chop
