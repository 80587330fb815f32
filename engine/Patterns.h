#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace chop
{

/** One hit of a pattern. */
struct PatternEvent
{
    double beat = 0;        // from the loop start, 4 beats per bar
    int pad = 0;            // 0 is the best slice; wrapped into the filled pads when rendered
    float semitones = 0;    // added to the chop's own transposition before snapping
    double lengthBeats = 0; // longest the hit may sound; 0 = the chop's natural length
    float gain = 1;         // linear
};

/** A named rhythmic pattern; the hits stay in their stored order, which is not sorted by beat. */
struct Pattern
{
    juce::String name;
    int bars = 2;
    std::vector<PatternEvent> events;
};

/** The nine built-in patterns, built afresh on every call. */
std::vector<Pattern> builtInPatterns();

} // namespace chop
