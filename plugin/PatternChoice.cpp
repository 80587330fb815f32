/*
 * Turns the pattern parameter into a list index and checks a pattern for transposed hits;
 * exportMidi uses both.
 */
#include "PatternChoice.h"
#include "ChopZarnProcessor.h"
#include "ParameterIds.h"

int selectedPatternIndex (const ChopZarnProcessor& processor)
{
    const int count = (int) processor.patterns.size();
    if (count == 0)
        return -1;
    const float value = processor.parameterValue (ids::pattern);
    // Clamp before converting: a wild value must not overflow the conversion.
    return (int) juce::jlimit (0.0f, (float) (count - 1), value);
}

bool transposesAnyHit (const chop::Pattern& pattern)
{
    // Shifts of up to 0.01 semitone either way count as none; a pattern without hits gives false.
    for (const auto& hit : pattern.events)
        if (std::abs (hit.semitones) > 0.01f)
            return true;
    return false;
}
