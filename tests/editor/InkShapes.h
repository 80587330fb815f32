#pragma once

#include "PixelChecks.h"

#include <vector>

/** One run of neighbouring pixel columns that hold ink: a glyph, a dot, a drawn mark. */
struct InkShape
{
    int left = 0, right = 0;  // first and last inked column
    int top = 0, bottom = 0;  // first and last inked row
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

/** How far the pixel at (x, y) has gone from background towards ink, 0 to 1. */
inline float inkShare (const juce::Image& image, int x, int y, juce::Colour background, juce::Colour ink)
{
    const auto bg = premultiplied (background);
    const auto fg = premultiplied (ink);
    const auto p = premultiplied (image.getPixelAt (x, y));
    double dot = 0, norm = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        dot += double (p[i] - bg[i]) * (fg[i] - bg[i]);
        norm += double (fg[i] - bg[i]) * (fg[i] - bg[i]);
    }
    return (float) (dot / norm);
}

/** The inked shapes in area from left to right: columns holding a pixel at least minShare
    of the way from background to ink, grouped into runs of adjacent columns. */
inline std::vector<InkShape> inkShapes (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                        juce::Colour ink, float minShare = 0.5f)
{
    std::vector<InkShape> shapes;
    bool inShape = false;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        int top = -1, bottom = -1;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (inkShare (image, x, y, background, ink) >= minShare)
            {
                if (top < 0)
                    top = y;
                bottom = y;
            }

        if (top < 0)
        {
            inShape = false;
            continue;
        }
        if (! inShape)
            shapes.push_back ({ x, x, top, bottom });
        auto& shape = shapes.back();
        shape.right = x;
        shape.top = std::min (shape.top, top);
        shape.bottom = std::max (shape.bottom, bottom);
        inShape = true;
    }
    return shapes;
}

/** The number of separate inked runs down column x between rows top and bottom. */
inline int inkRunsDown (const juce::Image& image, int x, int top, int bottom, juce::Colour background, juce::Colour ink,
                        float minShare = 0.5f)
{
    int runs = 0;
    bool inRun = false;
    for (int y = top; y <= bottom; ++y)
    {
        const bool inked = inkShare (image, x, y, background, ink) >= minShare;
        if (inked && ! inRun)
            ++runs;
        inRun = inked;
    }
    return runs;
}

/** The text ends in an ellipsis: its last three shapes are small dots on one line. */
inline testing::AssertionResult endsInEllipsis (const std::vector<InkShape>& shapes)
{
    if (shapes.size() < 4)
        return testing::AssertionFailure() << "only " << shapes.size() << " shapes";
    const auto n = shapes.size();
    for (size_t i = n - 3; i < n; ++i)
    {
        const auto& dot = shapes[i];
        if (dot.width() > 3 || dot.height() > 3 || std::abs (dot.bottom - shapes[n - 3].bottom) > 1)
            return testing::AssertionFailure() << "shape " << i << " at x " << dot.left << " is "
                                               << dot.width() << " x " << dot.height() << " from row " << dot.top;
    }
    // Dots sit low on the line, below the letters' tops.
    if (shapes[n - 1].top <= shapes[n - 4].top + 2)
        return testing::AssertionFailure() << "the last shapes are not low dots";
    return testing::AssertionSuccess();
}
