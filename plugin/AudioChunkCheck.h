#pragma once

#include <juce_core/juce_core.h>

/** Most channels a vocal file may declare: the mix-down reads every one of them. */
constexpr int maxVocalChannels = 1024;

/** Walks the chunks of a RIFF, RF64 or AIFF file before the framework's reader sees them.
    That reader believes the sizes and counts in the metadata chunks it parses: a cue or
    comment chunk may claim thousands of entries in a few bytes, a text chunk gigabytes,
    a list chunk may end past the file (and then never ends). False when a chunk the reader
    parses does not fit in the file, its entries do not fit in the chunk, or the format chunk
    declares no channel or more than maxVocalChannels; true for anything else, other formats
    included. The sound data chunk may be cut short: the decoder reads only what is there. */
bool audioChunksAreSound (juce::InputStream& in);

/** Where the first frame of a RIFF, RF64 or AIFF file's sound data starts; -1 when the file
    is none of these or has no sound data chunk. */
juce::int64 soundDataStart (juce::InputStream& in);
