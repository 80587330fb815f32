#pragma once

#include <juce_graphics/juce_graphics.h>

/** Seeded noise and the trembling, hand-made shapes the editor draws with.
    Every shape is a pure function of its arguments: the same call draws the same picture. */
namespace theme
{
/** Repeatable pseudo-random value in [-1, 1] for lattice point k of noise number seed. */
float noiseHash (int seed, int k) noexcept;

/** Value noise of number seed at position t, in [-1, 1], eased between lattice points. */
float smoothNoise (int seed, float t) noexcept;

/** An open trembling line from near a to near b, one wobble point about every step. */
juce::Path wobblyLine (juce::Point<float> a, juce::Point<float> b, int seed, float amplitude, float step);

/** A closed trembling outline of r, running clockwise and passing exactly through its corners. */
juce::Path wobblyRect (juce::Rectangle<float> r, int seed, float amplitude, float step);

/** A closed trembling circle of the given number of points; empty for 0 points or fewer. */
juce::Path wobblyEllipse (float cx, float cy, float radius, int seed, float amplitude, int points);

/** Paints a panel: an offset pink shadow outline, a dark body over r and a faint trembling rim. */
void drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> r, int seed, float offset, float alpha);

/** A copy of path with every point and control point moved by a liquid sine warp. */
juce::Path liquify (const juce::Path& path, int phase, float ampX, float ampY);

/** Paints one paint drip hanging from (x, y) down by length; its shape follows from x and length. */
void drawDrip (juce::Graphics& g, float x, float y, float length, juce::Colour colour);
} // namespace theme
