#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Opens a vocal file for decoding. Null when the file cannot be opened as audio or its header
    describes nothing a vocal can be made of (no channel, an unusable rate, too short). */
std::unique_ptr<juce::AudioFormatReader> openVocalReader (juce::AudioFormatManager& formats, const juce::File& file);

/** Decodes at most the first 600 seconds of reader, mixed down to one channel, with non-finite
    samples replaced by 0. False when the reader fails, the result is shorter than 2048 samples,
    memory runs out, or shouldStop (polled between chunks, may be empty) answers true. */
bool decodeVocalMono (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& mono,
                      const std::function<bool()>& shouldStop = {});
