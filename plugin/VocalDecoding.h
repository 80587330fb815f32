#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Opens a vocal file for decoding. Null when the file is not a regular file (checked before
    anything opens it), its chunks do not fit in it, it cannot be opened as audio or its header
    describes nothing a vocal can be made of (no channel or too many, an unusable rate, too short). */
std::unique_ptr<juce::AudioFormatReader> openVocalReader (juce::AudioFormatManager& formats, const juce::File& file);

/** Decodes at most the first 600 seconds of reader, mixed down to one channel, with non-finite
    samples replaced by 0, into memory mapped for it alone (see MappedAudio.h). Takes only the
    audio the file really holds, whatever its header claims: an uncompressed file no more frames
    than its bytes can hold, a decoder that fails or runs dry part way the audio it gave until
    then; memory grows with what is decoded. Null when the header is unusable, the result is
    shorter than 2048 samples, memory runs out, or shouldStop (polled between chunks, may be
    empty) answers true. */
std::shared_ptr<const juce::AudioBuffer<float>> decodeVocalMono (juce::AudioFormatReader& reader,
                                                                 const std::function<bool()>& shouldStop = {});

/** True for a regular file only: a pipe, a device or a folder is never opened as a vocal,
    since opening one can block for ever. */
bool isRegularFile (const juce::File& file);
