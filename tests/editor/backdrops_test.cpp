/*
 * Checks two seeded backdrop generators by calling them with small sizes and reading pixels of the
 * images they return. theme::makeRipple takes a size, a ring count and a seed; theme::makeSpray
 * takes width, height, seed, colour and dot count. For both, the tests pin down the dimensions,
 * what empty input gives, where the ink lands and that a seed repeats its picture. No state passes
 * between the tests, so their order does not matter.
 */
#include "Backdrops.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
TEST (Ripple, IsASquareOfTheRequestedSize)
{
    for (int size : { 1, 64, 301 })
    {
        const auto image = theme::makeRipple (size, 5, 2);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB) << size;
        EXPECT_EQ (image.getWidth(), size);
        EXPECT_EQ (image.getHeight(), size);
    }
}

TEST (Ripple, NoRingsGiveATransparentImage)
{
    // A ring count of zero or less still gives an image of the requested size, only without ink.
    // The width is asserted first, so a null image cannot be taken for a transparent one.
    for (int rings : { 0, -3 })
    {
        const auto image = theme::makeRipple (120, rings, 2);
        ASSERT_EQ (image.getWidth(), 120);
        EXPECT_TRUE (isTransparent (image)) << rings;
    }
}

TEST (Ripple, InnerRingsShowAndTheOutermostFades)
{
    const auto image = theme::makeRipple (200, 5, 4);

    // Inner rings sit at radii 20, 40, 60: pink, violet, gold, all fully opaque before the blur.
    const auto alphaAt = [&] (int radius) { return image.getPixelAt (100 + radius, 100).getFloatAlpha(); };
    // The blur spreads a ring's ink and lowers its peak, so 0.3 is asked for instead of full
    // alpha. alphaAt (20) reads pixel (120, 100), straight to the right of the centre.
    EXPECT_GT (alphaAt (20), 0.3f);
    EXPECT_GT (alphaAt (40), 0.3f);
    EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0); // nothing at the centre
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);     // nor in the corners

    // The first ring is pink, the second violet.
    EXPECT_GT (image.getPixelAt (120, 100).getRed(), image.getPixelAt (120, 100).getBlue());
    EXPECT_GT (image.getPixelAt (140, 100).getBlue(), image.getPixelAt (140, 100).getGreen());
}

TEST (Ripple, RingsAreSoftenedByTheBlur)
{
    // A ring is 6 units wide and solid; blurred, its edges ramp over several units.
    const auto image = theme::makeRipple (200, 5, 4);
    // The largest change of alpha between neighbours on the way from the centre to the right edge.
    // x ends at 198 because x + 1 is read too and 199 is the last column.
    float steepest = 0.0f;
    for (int x = 100; x < 199; ++x)
        steepest = std::max (steepest, std::abs (image.getPixelAt (x + 1, 100).getFloatAlpha() - image.getPixelAt (x, 100).getFloatAlpha()));
    // A hard edge would jump by nearly 1 within a pixel. The lower bound that follows rejects a
    // blank image, whose steepest step would be 0.
    EXPECT_LT (steepest, 0.3f);
    EXPECT_GT (steepest, 0.05f);
}

TEST (Ripple, RepeatsForASeedAndDiffersBetweenSeeds)
{
    EXPECT_TRUE (sameImages (theme::makeRipple (96, 4, 7), theme::makeRipple (96, 4, 7)));
    EXPECT_FALSE (sameImages (theme::makeRipple (96, 4, 7), theme::makeRipple (96, 4, 8)));
}

TEST (Ripple, NoSizeGivesNoImage)
{
    EXPECT_TRUE (theme::makeRipple (0, 4, 1).isNull());
    EXPECT_TRUE (theme::makeRipple (-10, 4, 1).isNull());
}

//==============================================================================
TEST (Spray, HasTheRequestedSize)
{
    const auto image = theme::makeSpray (300, 90, 1, theme::goldC, 500);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), 90);
}

TEST (Spray, NoDotsGiveATransparentImage)
{
    for (int count : { 0, -1 })
        EXPECT_TRUE (isTransparent (theme::makeSpray (80, 60, 1, theme::goldC, count))) << count;
}

TEST (Spray, DotsClusterAboutTheCentreInTheirColour)
{
    const auto image = theme::makeSpray (200, 200, 3, theme::goldC, 3000);
    // Covers 60 to 139 on both axes, centred on the image: 6400 of its 40000 pixels.
    const juce::Rectangle<int> middle { 60, 60, 80, 80 };
    double paintInMiddle = 0, paintOutside = 0;

    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            (middle.contains (x, y) ? paintInMiddle : paintOutside) += c.getFloatAlpha();

            // ARGB pixels are stored premultiplied, so a faint pixel keeps too little of its
            // colour to compare; only those above 200 of 255 are checked.
            if (c.getAlpha() > 200)
            {
                EXPECT_TRUE (pixelIs (image, x, y, theme::goldC.withAlpha (c.getAlpha()), 5)); // overlaps round a little
            }
        }

    // Paint per pixel: dense in the middle, thin towards the edges.
    const auto middleArea = 80.0 * 80.0;
    // The two regions differ in size, 6400 against 33600 pixels, so the sums are divided by area
    // first. An even spread would give a ratio of 1; more than 3 is required.
    EXPECT_GT (paintInMiddle / middleArea, 3.0 * paintOutside / (200.0 * 200.0 - middleArea));
}

TEST (Spray, RepeatsForASeedAndDiffersBetweenSeeds)
{
    EXPECT_TRUE (sameImages (theme::makeSpray (120, 80, 5, theme::pink, 400), theme::makeSpray (120, 80, 5, theme::pink, 400)));
    EXPECT_FALSE (sameImages (theme::makeSpray (120, 80, 5, theme::pink, 400), theme::makeSpray (120, 80, 6, theme::pink, 400)));
}
} // namespace
