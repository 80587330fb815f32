#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace chop
{

/** Samples per beat; tempos under 40 BPM count as 40. Not rounded. */
inline double samplesPerBeat (double bpm, double sampleRate) noexcept
{
    return 60.0 / std::max (bpm, 40.0) * sampleRate;
}

/** A length in samples truncated to a whole count; 0 for a negative or non-finite length. */
inline int wholeSamples (double length) noexcept
{
    if (! (length > 0.0))
        return 0;
    return static_cast<int> (std::min (length, static_cast<double> (std::numeric_limits<int>::max())));
}

} // namespace chop
