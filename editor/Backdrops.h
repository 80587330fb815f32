#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two background pictures, costly to make, so their callers make them once and keep them. */
namespace theme
{
/** A size x size ARGB image of blurred trembling rings, inner ones solid, outer ones fading.
    Null for a size of 0 or less; fully transparent for no rings. */
juce::Image makeRipple (int size, int rings, int seed);

/** A width x height ARGB image of count dots of colour sprayed about its centre.
    Null for a size of 0 or less; fully transparent for no dots. */
juce::Image makeSpray (int width, int height, int seed, juce::Colour colour, int count);
} // namespace theme
