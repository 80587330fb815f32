#pragma once

#include "Patterns.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>

namespace chop
{

/** Renders the chop of a hit: (wrapped pad index, the hit's semitones) -> stereo audio. */
using ChopCallback = std::function<juce::AudioBuffer<float> (int pad, float semitones)>;

/** The pattern rendered into one stereo loop of bars x 4 beats, every chop's attack on its beat. */
juce::AudioBuffer<float> renderPattern (const Pattern& pattern, double bpm, double sampleRate,
                                        int numPads, const ChopCallback& render);

} // namespace chop
