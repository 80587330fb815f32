#pragma once

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

/** Paints into a fresh, fully transparent ARGB image of the given size. */
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

/** Premultiplied components, the form in which an image holds its pixels. */
inline std::array<int, 4> premultiplied (juce::Colour c)
{
    const auto p = c.getPixelARGB();
    return { p.getAlpha(), p.getRed(), p.getGreen(), p.getBlue() };
}

/** The pixel at (x, y) matches expected within a tolerance on every premultiplied component. */
inline testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    const auto a = premultiplied (actual);
    const auto e = premultiplied (expected);

    for (size_t i = 0; i < 4; ++i)
        if (std::abs (a[i] - e[i]) > tolerance)
            return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                               << actual.toDisplayString (true) << ", expected "
                                               << expected.toDisplayString (true);
    return testing::AssertionSuccess();
}

inline bool isTransparent (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool isTransparent (const juce::Image& image) { return isTransparent (image, image.getBounds()); }

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}

/** How strongly ink shows over background inside area: for each pixel the share of the way
    from background to ink, keeping only pixels that lie on that way (a pixel of any other
    colour is reported as a failure). 1 means some pixel is pure ink. */
inline testing::AssertionResult strongestInkIs (const juce::Image& image, juce::Rectangle<int> area,
                                               juce::Colour background, juce::Colour ink,
                                               float expectedShare, float tolerance = 0.06f)
{
    const auto bg = premultiplied (background);
    const auto fg = premultiplied (ink);
    double norm = 0;
    for (size_t i = 0; i < 4; ++i)
        norm += double (fg[i] - bg[i]) * (fg[i] - bg[i]);

    float best = 0.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = premultiplied (image.getPixelAt (x, y));
            double dot = 0;
            for (size_t i = 0; i < 4; ++i)
                dot += double (p[i] - bg[i]) * (fg[i] - bg[i]);

            const auto share = static_cast<float> (dot / norm);
            double residual = 0;
            for (size_t i = 0; i < 4; ++i)
                residual = std::max (residual, std::abs (p[i] - (bg[i] + double (share) * (fg[i] - bg[i]))));

            if (residual > 8.0)
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                   << image.getPixelAt (x, y).toDisplayString (true)
                                                   << ", not a mix of " << background.toDisplayString (true)
                                                   << " and " << ink.toDisplayString (true);
            best = std::max (best, share);
        }

    if (std::abs (best - expectedShare) > tolerance)
        return testing::AssertionFailure() << "strongest ink share " << best << ", expected " << expectedShare;
    return testing::AssertionSuccess();
}
