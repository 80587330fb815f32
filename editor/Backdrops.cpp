/*
 * Draws two decorative images from seeded noise: concentric wobbly rings that are blurred once all
 * are stroked, and a scatter of translucent dots. Neither function keeps any state, and both
 * return a null image before allocating anything when there is no area to fill.
 */
#include "Backdrops.h"

#include "HandDrawn.h"
#include "Theme.h"

#include <cmath>

namespace theme
{
juce::Image makeRipple (int size, int rings, int seed)
{
    if (size <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, size, size, true);

    {
        // The context has a scope of its own so that drawing is finished before the blur reads the
        // pixels.
        juce::Graphics g (image);

        if (rings >= 1)
        {
            const auto half = 0.5f * static_cast<float> (size);
            const auto width = half / static_cast<float> (rings) * 0.3f;
            const auto amplitude = 0.9f * width;
            const juce::Colour ringColours[] = { pink, violet, goldDim };

            for (int k = 1; k <= rings; ++k)
            {
                const auto radius = static_cast<float> (k) * half / static_cast<float> (rings);
                // With 10 rings, ring 5 gives 0.5 / 0.45, clamped to 1, ring 8 gives about 0.44,
                // and the outermost comes out at about 0.
                const auto alpha = juce::jlimit (0.0f, 1.0f, (1.0f - radius / half) / 0.45f);
                g.setColour (ringColours[(k - 1) % 3].withAlpha (alpha));
                g.strokePath (wobblyEllipse (half, half, radius, seed + k - 1, amplitude, 96),
                              juce::PathStrokeType (width));
            }
        }
    }

    juce::ImageConvolutionKernel blur (7);
    blur.createGaussianBlur (2.5f);
    blur.applyToImage (image, image, image.getBounds());
    return image;
}

juce::Image makeSpray (int width, int height, int seed, juce::Colour colour, int count)
{
    if (width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    // The mean of three hashes clusters the dots towards the centre.
    const auto meanOfThree = [] (int s, int j)
    {
        return (noiseHash (s, 3 * j) + noiseHash (s, 3 * j + 1) + noiseHash (s, 3 * j + 2)) / 3.0f;
    };

    for (int j = 0; j < count; ++j)
    {
        // The same two offsets set a dot's place and its opacity, so dots fade away from the
        // centre: a distance of 0.5 leaves 0.35.
        const auto dx = meanOfThree (seed, j);
        const auto dy = meanOfThree (seed + 1, j);
        const auto alpha = juce::jlimit (0.0f, 1.0f, 0.9f - 1.1f * std::sqrt (dx * dx + dy * dy));
        const auto d = (0.5f * noiseHash (seed + 2, j) + 0.5f) * 2.2f + 0.8f;

        g.setColour (colour.withAlpha (alpha));
        g.fillEllipse (0.5f * static_cast<float> (width) * (1.0f + 1.3f * dx),
                       0.5f * static_cast<float> (height) * (1.0f + 1.3f * dy), d, d);
    }

    return image;
}
} // namespace theme
