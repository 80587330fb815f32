#pragma once

#include "Analysis.h"
#include "ChopSettings.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace chop
{

/** A slice's steady part stretched into a held vocal tone of seconds length, -3 dBFS. */
juce::AudioBuffer<float> makeVocalHold (const juce::AudioBuffer<float>& source, double sampleRate,
                                        const Slice& slice, double seconds, const ChopSettings& settings);

/** A three-voice synth chord on rootNote, deterministic, -3 dBFS. */
juce::AudioBuffer<float> makeSynthStab (double sampleRate, double seconds, int rootNote,
                                        bool minor, float brightness);

/** The vocal itself from startSample for seconds, -3 dBFS. Long: shouldStop (may be empty) is
    polled while it shifts, and a render it stopped is unfinished and meant to be thrown away. */
juce::AudioBuffer<float> makeWholeVocal (const juce::AudioBuffer<float>& source, double sampleRate,
                                         int startSample, double seconds, const ChopSettings& settings,
                                         const std::function<bool()>& shouldStop = {});

} // namespace chop
