#pragma once

#include "Analysis.h"
#include "ChopSettings.h"
#include <juce_audio_basics/juce_audio_basics.h>

namespace chop
{

/** Renders one slice of channel 0 of source into a finished stereo chop at -1 dBFS.
    extraSemitones is added before snapping (a loop hit's transposition). */
juce::AudioBuffer<float> renderChop (const juce::AudioBuffer<float>& source, double sampleRate,
                                     const Slice& slice, const ChopSettings& settings,
                                     float extraSemitones);

} // namespace chop
