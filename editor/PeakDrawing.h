#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Paints a mirrored waveform overview into r: one bar per pixel column, centred on the
    middle line, a full-scale peak at gain 1 filling the height. Nothing for an empty r or no peaks. */
void drawPeaks (juce::Graphics& g, juce::Rectangle<int> r, const std::vector<float>& peaks,
                juce::Colour colour, float gain);
