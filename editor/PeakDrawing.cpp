/*
 * Reduces a list of peaks to one bar per pixel column, each as tall as the loudest peak in its
 * share of the list.
 */
#include "PeakDrawing.h"

#include <algorithm>
#include <cstdint>

void drawPeaks (juce::Graphics& g, juce::Rectangle<int> r, const std::vector<float>& peaks,
                juce::Colour colour, float gain)
{
    const auto width = r.getWidth();

    if (width <= 0 || r.getHeight() <= 0 || peaks.empty())
        return;

    const auto n = static_cast<std::int64_t> (peaks.size());
    const auto mid = static_cast<float> (r.getY() + r.getHeight() / 2);
    const auto scale = gain * 0.5f * static_cast<float> (r.getHeight());
    const auto halo = colour.withAlpha (0.35f);

    for (int c = 0; c < width; ++c)
    {
        // Both ends are inclusive: 10 peaks over 4 columns give column 1 peaks 2 to 5. With fewer
        // peaks than columns, neighbours repeat a peak.
        const auto lo = std::clamp<std::int64_t> (n * c / width, 0, n - 1);
        const auto hi = std::max (std::min<std::int64_t> (n * (c + 1) / width, n - 1), lo);

        // Starting from 0 keeps a silent or negative column at the floor.
        auto m = 0.0f;
        for (auto i = lo; i <= hi; ++i)
            m = std::max (m, peaks[static_cast<size_t> (i)]);

        // At height 40 and gain 0.9, a peak of 0.5 reaches 9 pixels each way; silence still leaves
        // a one-pixel line.
        const auto half = std::max (m * scale, 0.5f);
        const auto x = r.getX() + c;

        g.setColour (halo);
        g.drawVerticalLine (x, mid - half - 1.5f, mid + half + 1.5f);
        g.setColour (colour);
        g.drawVerticalLine (x, mid - half, mid + half);
    }
}
