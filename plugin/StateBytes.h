#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads bytes that claim to be a tree written by juce::ValueTree::writeToStream, trusting
    nothing in them. The framework's own reader believes every count and size it meets, so a
    handful of damaged bytes can keep it busy for minutes, ask for gigabytes or overflow the
    stack; this reader walks the bytes once and refuses them unless every string ends within
    the bytes and is valid UTF-8, every count and size fits in the bytes left, the nesting
    stays within a few levels and the tree is of a size a saved state can have.

    Only the root and its direct children are built, each with its plain properties (numbers,
    booleans, text); array, binary and unknown values and deeper children are checked and
    dropped. Bytes after the tree are ignored, as the framework's reader ignores them.

    Returns an invalid tree when the bytes are refused. */
juce::ValueTree readSavedTree (const void* data, size_t numBytes);

/** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no zero byte. */
bool isValidUtf8 (const char* text, size_t numBytes);
