/*
 * Draws peaks into small transparent images and reads the pixels back to pin down the shape
 * drawPeaks makes. That shape is a solid core, centred in the rectangle and as tall as peak times
 * gain, over a fainter halo that reaches a little above and below it. The tests cover empty input,
 * the heights, the halo's alpha, silent or invalid peaks, and how peaks are shared out among pixel
 * columns.
 */
#include "PeakDrawing.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
// Nothing is painted behind the peaks, so a pixel's alpha tells core, halo and untouched ground
// apart.
juce::Image peaksImage (juce::Rectangle<int> r, const std::vector<float>& peaks, float gain = 1.0f)
{
    return paintImage (40, 60, [&] (juce::Graphics& g) { drawPeaks (g, r, peaks, theme::goldC, gain); });
}

TEST (Peaks, NothingForNoPeaksOrNoRoom)
{
    EXPECT_TRUE (isTransparent (peaksImage ({ 4, 10, 30, 40 }, {})));
    EXPECT_TRUE (isTransparent (peaksImage ({ 4, 10, 0, 40 }, { 1.0f, 0.5f })));
    EXPECT_TRUE (isTransparent (peaksImage ({ 4, 10, 30, 0 }, { 1.0f, 0.5f })));
    EXPECT_TRUE (isTransparent (peaksImage ({ 4, 10, -5, 40 }, { 1.0f, 0.5f })));
}

TEST (Peaks, FullScaleFillsTheHeightWithAHaloBeyond)
{
    const juce::Rectangle<int> r { 4, 10, 30, 40 };
    const auto image = peaksImage (r, { 1.0f, 1.0f, 1.0f });

    for (int x = r.getX(); x < r.getRight(); ++x)
    {
        for (int y = r.getY(); y < r.getBottom(); ++y)
            ASSERT_TRUE (pixelIs (image, x, y, theme::goldC, 1));

        // The halo reaches 1.5 beyond: one whole row, then half of the next.
        EXPECT_TRUE (pixelIs (image, x, r.getY() - 1, theme::goldC.withAlpha (0.35f)));
        EXPECT_TRUE (pixelIs (image, x, r.getBottom(), theme::goldC.withAlpha (0.35f)));
        // The halo's edge at 8.5 covers half of row 8, so its alpha is 0.35 / 2 = 0.175.
        EXPECT_TRUE (pixelIs (image, x, r.getY() - 2, theme::goldC.withAlpha (0.175f)));
        EXPECT_EQ (image.getPixelAt (x, r.getY() - 3).getAlpha(), 0);
    }

    // The halo grows only up and down, so the strips to the left and right stay clear.
    EXPECT_TRUE (isTransparent (image, { 0, 0, r.getX(), 60 }));
    EXPECT_TRUE (isTransparent (image, { r.getRight(), 0, 40 - r.getRight(), 60 }));
}

TEST (Peaks, HaloAlphaIsSetNotMultiplied)
{
    // Multiplying would give a halo of 0.5 x 0.35 = 0.175 here. The second check shows that the
    // halo also lies beneath the core.
    const auto faint = theme::goldC.withAlpha (0.5f);
    const auto image = paintImage (10, 60, [&] (juce::Graphics& g) { drawPeaks (g, { 0, 10, 10, 40 }, { 1.0f }, faint, 1.0f); });
    EXPECT_TRUE (pixelIs (image, 5, 9, theme::goldC.withAlpha (0.35f)));
    EXPECT_TRUE (pixelIs (image, 5, 30, theme::goldC.withAlpha (0.35f).overlaidWith (faint)));
}

TEST (Peaks, HeightFollowsPeakTimesGain)
{
    const juce::Rectangle<int> r { 0, 10, 1, 40 };
    struct Case { float peak, gain; int solidRows; };
    // Rows are peak x gain x 40, so 0.1 gives 4. The even results put both core edges on whole
    // pixels around y = 30, where every core row is fully solid and gets counted.
    const Case cases[] = { { 0.5f, 1.0f, 20 }, { 0.25f, 2.0f, 20 }, { 0.1f, 1.0f, 4 }, { 2.0f, 0.5f, 40 } };

    for (const auto& c : cases)
    {
        const auto image = peaksImage (r, { c.peak }, c.gain);
        int solid = 0;
        for (int y = 0; y < 60; ++y)
            solid += image.getPixelAt (0, y).getAlpha() == 255 ? 1 : 0;
        EXPECT_EQ (solid, c.solidRows) << c.peak << " x " << c.gain;
    }
}

TEST (Peaks, SilentColumnsKeepACoreOfOneUnit)
{
    const juce::Rectangle<int> r { 0, 10, 3, 40 }; // middle line at y = 30
    // A negative peak and a NaN both count as silence. Taken by its size, -0.7 would stand 28 rows
    // tall.
    const auto image = peaksImage (r, { 0.0f, -0.7f, std::nanf ("") });

    for (int x = 0; x < 3; ++x)
    {
        // A core from 29.5 to 30.5 over a halo from 28 to 32: half a solid pixel over the halo.
        const auto coreRow = theme::goldC.withAlpha (0.5f + 0.5f * 0.35f);
        EXPECT_TRUE (pixelIs (image, x, 29, coreRow)) << x;
        EXPECT_TRUE (pixelIs (image, x, 30, coreRow)) << x;
        EXPECT_TRUE (pixelIs (image, x, 28, theme::goldC.withAlpha (0.35f))) << x;
        EXPECT_TRUE (pixelIs (image, x, 31, theme::goldC.withAlpha (0.35f))) << x;
        EXPECT_EQ (image.getPixelAt (x, 27).getAlpha(), 0) << x;
        EXPECT_EQ (image.getPixelAt (x, 32).getAlpha(), 0) << x;
    }
}

// Which columns stand at full height for one loud peak among quiet ones.
std::vector<int> loudColumns (int width, size_t count, size_t loud)
{
    std::vector<float> peaks (count, 0.0f);
    peaks[loud] = 1.0f;
    const auto image = peaksImage ({ 0, 10, width, 40 }, peaks);

    std::vector<int> columns;
    // Row 12 is near the top of the rectangle. A quiet column ends at row 28, so only full-height
    // columns are solid here.
    for (int x = 0; x < width; ++x)
        if (image.getPixelAt (x, 12).getAlpha() == 255)
            columns.push_back (x);
    return columns;
}

TEST (Peaks, ColumnsTakeTheLoudestPeakTheyCover)
{
    // Each column covers the peaks from n c / width to n (c + 1) / width, both included.
    EXPECT_EQ (loudColumns (8, 4, 1), (std::vector<int> { 1, 2, 3 }));
    // Column 5 covers 2.5 to 3 and so takes in peak 3. Column 7 covers 3.5 to 4, where the end has
    // to stop at the last peak.
    EXPECT_EQ (loudColumns (8, 4, 3), (std::vector<int> { 5, 6, 7 }));
    EXPECT_EQ (loudColumns (4, 4, 2), (std::vector<int> { 1, 2 }));
    // Peak 4 sits on the border between 0 to 4 and 4 to 8, so both columns show it.
    EXPECT_EQ (loudColumns (2, 8, 4), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (loudColumns (3, 600, 599), (std::vector<int> { 2 }));
    EXPECT_EQ (loudColumns (30, 1, 0).size(), 30u);
}
} // namespace
