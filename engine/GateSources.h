#pragma once

#include "Analysis.h"
#include "ChopSettings.h"
#include <juce_audio_basics/juce_audio_basics.h>

namespace chop
{

/** A slice's steady part stretched into a held vocal tone of seconds length, -3 dBFS. */
juce::AudioBuffer<float> makeVocalHold (const juce::AudioBuffer<float>& source, double sampleRate,
                                        const Slice& slice, double seconds, const ChopSettings& settings);

/** A three-voice synth chord on rootNote, deterministic, -3 dBFS. */
juce::AudioBuffer<float> makeSynthStab (double sampleRate, double seconds, int rootNote,
                                        bool minor, float brightness);

/** The vocal itself from startSample for seconds, -3 dBFS. */
juce::AudioBuffer<float> makeWholeVocal (const juce::AudioBuffer<float>& source, double sampleRate,
                                         int startSample, double seconds, const ChopSettings& settings);

} // namespace chop
