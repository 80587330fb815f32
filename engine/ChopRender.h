#pragma once

#include "Analysis.h"
#include "ChopSettings.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

namespace chop
{

/** Renders one slice of channel 0 of source into a finished stereo chop at -1 dBFS.
    extraSemitones is added before snapping (a loop hit's transposition). shouldStop (may
    be empty) is polled before every block of the pitch shift; once it answers true the
    chop is abandoned and the empty buffer returned. */
juce::AudioBuffer<float> renderChop (const juce::AudioBuffer<float>& source, double sampleRate,
                                     const Slice& slice, const ChopSettings& settings,
                                     float extraSemitones, const std::function<bool()>& shouldStop = {});

} // namespace chop
