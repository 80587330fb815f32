/*
 * Copies a path's elements into plain vectors that can be compared or checked. One function walks
 * the iterator, and the other two work on the list it returns.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One element of a path as its iterator yields it, without flattening. */
struct PathElement
{
    juce::Path::Iterator::PathElementType type;
    /* Control points come first and the end point last; empty for closePath. */
    std::vector<juce::Point<float>> points;
};

inline std::vector<PathElement> elementsOf (const juce::Path& path)
{
    std::vector<PathElement> out;

    for (juce::Path::Iterator it (path); it.next();)
    {
        PathElement e { it.elementType, {} };
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo:      e.points = { { it.x1, it.y1 } }; break;
            case juce::Path::Iterator::quadraticTo: e.points = { { it.x1, it.y1 }, { it.x2, it.y2 } }; break;
            case juce::Path::Iterator::cubicTo:     e.points = { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } }; break;
            case juce::Path::Iterator::closePath:   break;
        }
        out.push_back (e);
    }

    return out;
}

/** The end points of a path made of one sub-path of straight lines, in drawing order. */
inline std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> out;
    /* A closing element holds no point and adds nothing: a triangle from (0, 0) to (4, 0) to (4,
       3), then closed, has four elements but gives three points. */
    for (const auto& e : elementsOf (path))
        if (! e.points.empty())
            out.push_back (e.points.back());
    return out;
}

/* Checks the control points of curves as well as end points; an empty path passes. */
inline bool allFinite (const juce::Path& path)
{
    for (const auto& e : elementsOf (path))
        for (auto p : e.points)
            if (! std::isfinite (p.x) || ! std::isfinite (p.y))
                return false;
    return true;
}
