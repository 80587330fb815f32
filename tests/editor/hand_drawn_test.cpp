/*
 * Checks the seeded drawing helpers from the bottom up: the integer hash, the smooth noise built
 * on it, the wobbly lines, rectangles and ellipses that take their offsets from that noise, and
 * finally painted panels and drips. Geometry is tested on the points of the returned paths,
 * painting on the pixels of an image. Several tests recompute the expected offsets with the noise
 * functions themselves, so a failure in the Noise tests should be looked at before the ones that
 * follow. Lattice factors and droplet formulas are repeated here and must change together with the
 * drawing.
 */
#include "HandDrawn.h"
#include "PathElements.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Point = juce::Point<float>;

//==============================================================================
TEST (Noise, HashGivesTheSameValuesEverywhere)
{
    // Worked out by hand from the hash's 32-bit arithmetic, independently of this code.
    struct Case { int seed, k; int folded; };
    // The folded value runs from 0 to 65535 and is scaled to -1 to 1: 42021 / 32767.5 - 1 is about
    // 0.282. The smallest int is written as a subtraction because 2147483648 doesn't fit an int
    // before the minus sign is applied.
    const Case cases[] = {
        { 0, 0, 0 }, { 1, 0, 29142 }, { 0, 1, 42021 }, { 7, -3, 26199 },
        { -5, 12345, 61573 }, { 91, 2, 49091 }, { 2147483647, -2147483647 - 1, 6525 },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (theme::noiseHash (c.seed, c.k), static_cast<float> (c.folded) / 32767.5f - 1.0f)
            << c.seed << ", " << c.k;
}

TEST (Noise, HashStaysWithinItsRangeAndReachesBothEnds)
{
    bool sawTop = false;

    // 600000 positions against 65536 possible folded values, enough for this seed to meet the top
    // one. The comparison with 1.0f can be exact because 65535 / 32767.5 is exactly 2.
    for (int k = -300000; k < 300000; ++k)
    {
        const auto v = theme::noiseHash (3, k);
        ASSERT_GE (v, -1.0f);
        ASSERT_LE (v, 1.0f);
        sawTop = sawTop || v == 1.0f;
    }

    // The bottom end is not searched for: seed 0 at position 0 folds to 0, which scales to exactly
    // -1.
    EXPECT_EQ (theme::noiseHash (0, 0), -1.0f);
    EXPECT_TRUE (sawTop);
}

TEST (Noise, SmoothNoiseMeetsTheHashAtWholePositions)
{
    // Compared for exact equality, so at a whole position the easing must return the hash itself
    // with no rounding error, on both sides of zero.
    for (int seed : { 0, 5, -17 })
        for (int i = -20; i <= 20; ++i)
            EXPECT_EQ (theme::smoothNoise (seed, static_cast<float> (i)), theme::noiseHash (seed, i)) << seed << ", " << i;
}

TEST (Noise, SmoothNoiseEasesBetweenNeighbours)
{
    // Negative positions show that the lattice index is rounded down: -2.5 lies between -3 and -2,
    // whereas cutting off the fraction would pick -2 and -1.
    for (int i : { -3, -1, 0, 4 })
    {
        const auto a = theme::noiseHash (9, i);
        const auto b = theme::noiseHash (9, i + 1);
        const auto t = static_cast<float> (i);
        EXPECT_NEAR (theme::smoothNoise (9, t + 0.5f), 0.5f * (a + b), 1e-6f) << i;
        // The easing is t * t * (3 - 2t): at a quarter of the way that is 0.0625 * 2.5 = 0.15625,
        // where a straight blend would give 0.25.
        EXPECT_NEAR (theme::smoothNoise (9, t + 0.25f), a + (b - a) * 0.15625f, 1e-6f) << i;

        // Flat on arrival and departure: no kinks at the lattice points.
        EXPECT_NEAR (theme::smoothNoise (9, t + 1e-3f), a, 1e-4f) << i;
        EXPECT_NEAR (theme::smoothNoise (9, t + 1.0f - 1e-3f), b, 1e-4f) << i;
    }
}

//==============================================================================
TEST (WobblyLine, SegmentCountFollowsLengthOverStep)
{
    struct Case { float length, step; size_t points; };
    // The number of segments is length / step rounded down, but at least 2, and there is one more
    // point than segments. 11.9 / 4 gives 2 segments and 3 points, 12 / 4 gives 3 and 4. A zero or
    // negative step falls back to the 2-segment minimum.
    const Case cases[] = {
        { 100.0f, 4.0f, 26 }, { 5.0f, 4.0f, 3 }, { 11.9f, 4.0f, 3 }, { 12.0f, 4.0f, 4 },
        { 1.0f, 14.0f, 3 }, { 140.0f, 14.0f, 11 }, { 30.0f, -4.0f, 3 }, { 30.0f, 0.0f, 3 },
    };

    for (const auto& c : cases)
    {
        // Horizontal from x = 10, so the distance between the ends is the length in the table.
        const auto path = theme::wobblyLine ({ 10.0f, 20.0f }, { 10.0f + c.length, 20.0f }, 4, 1.5f, c.step);
        EXPECT_EQ (pointsOf (path).size(), c.points) << c.length << " / " << c.step;
        EXPECT_TRUE (allFinite (path));
        EXPECT_FALSE (path.isEmpty());
    }
}

TEST (WobblyLine, PointsTrembleAcrossTheLineOnly)
{
    const Point a { 10.0f, 10.0f }, b { 70.0f, 90.0f }; // length 100, direction (0.6, 0.8)
    const auto amplitude = 2.0f;
    const auto points = pointsOf (theme::wobblyLine (a, b, 12, amplitude, 4.0f));
    // Stops here on a wrong count. 100 / 4 = 25 segments make 26 points, and the spacing of 4
    // expected below depends on that.
    ASSERT_EQ (points.size(), 26u);

    // The normal is (-d.y, d.x). Projecting a point on d gives its distance along the line, and
    // projecting it on the normal gives its tremble.
    const Point d { 0.6f, 0.8f }, normal { -0.8f, 0.6f }; // a quarter turn clockwise on screen

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto rel = points[i] - a;
        EXPECT_NEAR (rel.x * d.x + rel.y * d.y, 4.0f * static_cast<float> (i), 1e-3f) << i;
        // The noise advances 0.8 per point, so point 5 is displaced by the noise at position 4.
        // The ends are not pinned: they tremble like the points between them.
        EXPECT_NEAR (rel.x * normal.x + rel.y * normal.y, amplitude * theme::smoothNoise (12, 0.8f * static_cast<float> (i)), 1e-3f) << i;
    }
}

TEST (WobblyLine, RepeatsForASeedAndDiffersBetweenSeeds)
{
    // A fixed line with only the seed left open, so a difference between two results can come from
    // nothing else.
    const auto draw = [] (int seed) { return theme::wobblyLine ({ 0, 0 }, { 200, 30 }, seed, 1.0f, 5.0f); };
    EXPECT_EQ (pointsOf (draw (1)), pointsOf (draw (1)));
    EXPECT_NE (pointsOf (draw (1)), pointsOf (draw (2)));
}

TEST (WobblyLine, CoincidingEndsGiveTheExactPoint)
{
    // With no length there is no direction to take a normal from, and dividing by the length would
    // give NaN. Two exact points are expected in place of the usual minimum of 3, and the
    // amplitude of 2 must not show.
    const auto points = pointsOf (theme::wobblyLine ({ 3.0f, 4.0f }, { 3.0f, 4.0f }, 1, 2.0f, 4.0f));
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0], Point (3.0f, 4.0f));
    EXPECT_EQ (points[1], Point (3.0f, 4.0f));
}

//==============================================================================
TEST (WobblyRect, PassesThroughItsCornersInOrderAndCloses)
{
    const juce::Rectangle<float> r { 10.5f, 20.0f, 100.0f, 42.0f };
    const auto path = theme::wobblyRect (r, 7, 1.2f, 14.0f);
    const auto elements = elementsOf (path);
    ASSERT_FALSE (elements.empty());
    EXPECT_EQ (elements.front().type, juce::Path::Iterator::startNewSubPath);
    EXPECT_EQ (elements.back().type, juce::Path::Iterator::closePath);

    // Top side 100 / 14 -> 7 segments, right 42 / 14 -> 3, bottom 7, left 3.
    const auto points = pointsOf (path);
    // One point starts the path and 19 lines follow; the twentieth segment, back to the top left
    // corner, is drawn by closing the path, so that corner is not repeated. The corners therefore
    // sit at 0, 7, 7 + 3 = 10 and 10 + 7 = 17.
    ASSERT_EQ (points.size(), 20u);
    EXPECT_EQ (points[0], r.getTopLeft());
    EXPECT_EQ (points[7], r.getTopRight());
    EXPECT_EQ (points[10], r.getBottomRight());
    EXPECT_EQ (points[17], r.getBottomLeft());
}

TEST (WobblyRect, TremblesInwardForPositiveNoiseAndRunsTheNoiseOn)
{
    const juce::Rectangle<float> r { 0.0f, 0.0f, 100.0f, 42.0f };
    const auto amplitude = 3.0f;
    const auto points = pointsOf (theme::wobblyRect (r, 5, amplitude, 14.0f));
    ASSERT_EQ (points.size(), 20u);

    // One lattice counter runs round the whole outline at 0.9 per point, so a point's index is
    // also its lattice number. Restarting it on each side would repeat the same tremble at the
    // start of all four.
    const auto offset = [&] (int lattice) { return amplitude * theme::smoothNoise (5, 0.9f * static_cast<float> (lattice)); };

    // Starts at 1 and stops before 7 because the corners stay exact and take no offset. The same
    // holds for the other three sides.
    for (int j = 1; j < 7; ++j) // top side: down is inward
    {
        EXPECT_NEAR (points[(size_t) j].x, 100.0f * j / 7.0f, 1e-3f);
        EXPECT_NEAR (points[(size_t) j].y, offset (j), 1e-4f);
    }
    for (int j = 1; j < 3; ++j) // right side, lattice continuing after the top's 7
    {
        // Inward is to the left here, so the offset is subtracted; the bottom side subtracts it
        // from y and the left side adds it to x.
        EXPECT_NEAR (points[(size_t) (7 + j)].x, 100.0f - offset (7 + j), 1e-4f);
        EXPECT_NEAR (points[(size_t) (7 + j)].y, 42.0f * j / 3.0f, 1e-3f);
    }
    for (int j = 1; j < 7; ++j) // bottom side, lattice after 7 + 3
        EXPECT_NEAR (points[(size_t) (10 + j)].y, 42.0f - offset (10 + j), 1e-4f);
    for (int j = 1; j < 3; ++j) // left side, lattice after 7 + 3 + 7
        EXPECT_NEAR (points[(size_t) (17 + j)].x, offset (17 + j), 1e-4f);
}

TEST (WobblyRect, ZeroSidesStayExactAndFinite)
{
    // No width, no height, then neither. A side without length has no direction, so its points
    // must not come from a division by that length.
    const juce::Rectangle<float> cases[] = { { 5.0f, 6.0f, 0.0f, 30.0f }, { 5.0f, 6.0f, 30.0f, 0.0f }, { 5.0f, 6.0f, 0.0f, 0.0f } };
    const auto amplitude = 2.0f;

    for (const auto& r : cases)
    {
        const auto path = theme::wobblyRect (r, 3, amplitude, 4.0f);
        EXPECT_TRUE (allFinite (path)) << r.toString();
        const auto points = pointsOf (path);
        ASSERT_FALSE (points.empty());
        EXPECT_EQ (points.front(), r.getTopLeft());

        for (auto p : points)
        {
            // The tremble may reach outside a flat rectangle, but by no more than the amplitude in
            // either direction.
            EXPECT_GE (p.x, r.getX() - amplitude) << r.toString();
            EXPECT_LE (p.x, r.getRight() + amplitude) << r.toString();
            EXPECT_GE (p.y, r.getY() - amplitude) << r.toString();
            EXPECT_LE (p.y, r.getBottom() + amplitude) << r.toString();
        }
    }
}

//==============================================================================
TEST (WobblyEllipse, NoPointsGiveNoPath)
{
    // Zero and negative counts must give a path without any elements, not even a starting point.
    for (int points : { -5, -1, 0 })
        EXPECT_TRUE (elementsOf (theme::wobblyEllipse (50, 50, 20, 1, 2.0f, points)).empty()) << points;
}

TEST (WobblyEllipse, EndsWhereItBeganAndStaysNearItsRadius)
{
    const auto path = theme::wobblyEllipse (50.0f, 60.0f, 20.0f, 8, 2.0f, 96);
    const auto elements = elementsOf (path);
    EXPECT_EQ (elements.back().type, juce::Path::Iterator::closePath);

    const auto points = pointsOf (path);
    // 96 steps round the circle plus the return to the start. The last point must equal the first
    // exactly, so the noise has to come back to its first value there; otherwise the outline would
    // show a jump where it closes.
    ASSERT_EQ (points.size(), 97u);
    EXPECT_EQ (points.front(), points.back());

    float nearest = 1e9f, farthest = 0.0f;
    for (auto p : points)
    {
        const auto distance = p.getDistanceFrom ({ 50.0f, 60.0f });
        nearest = std::min (nearest, distance);
        farthest = std::max (farthest, distance);
    }
    // The radius is 20 and the amplitude 2, so distances lie between 18 and 22.
    EXPECT_GE (nearest, 18.0f - 1e-3f);
    EXPECT_LE (farthest, 22.0f + 1e-3f);
    EXPECT_GT (farthest - nearest, 0.5f); // it does tremble

    // Angle 0 is to the right of the centre, and the outline turns clockwise on screen.
    EXPECT_NEAR (points[0].y, 60.0f, 1e-4f);
    EXPECT_GT (points[0].x, 50.0f);
    // Point 24 of 96 is a quarter turn. Clockwise on screen puts it straight below the centre,
    // where y is larger.
    EXPECT_NEAR (points[24].x, 50.0f, 1e-3f);
    EXPECT_GT (points[24].y, 60.0f);
}

//==============================================================================
TEST (Liquify, KeepsEveryElementAndMovesEveryPoint)
{
    // Has all five element kinds, a closed part and an open one, so a warp that dropped or merged
    // a kind would show in the counts or types below.
    juce::Path source;
    source.startNewSubPath (10, 20);
    source.lineTo (40, 25);
    source.quadraticTo (60, 10, 80, 30);
    source.cubicTo (90, 40, 100, 60, 70, 80);
    source.closeSubPath();
    source.startNewSubPath (5, 5);
    source.lineTo (6, 90);

    const int phase = 3;
    const float ampX = 4.0f, ampY = 2.5f;
    const auto warped = elementsOf (theme::liquify (source, phase, ampX, ampY));
    const auto original = elementsOf (source);
    ASSERT_EQ (warped.size(), original.size());

    for (size_t i = 0; i < original.size(); ++i)
    {
        EXPECT_EQ (warped[i].type, original[i].type) << i;
        // Checked before the inner loop, which indexes the warped points by the original's count.
        ASSERT_EQ (warped[i].points.size(), original[i].points.size()) << i;

        for (size_t j = 0; j < original[i].points.size(); ++j)
        {
            const auto p = original[i].points[j];
            // Both waves depend on x and y, and phase 3 enters as 3.0 here and as 0.7 * 3 = 2.1
            // below. For (10, 20) the angles are 4.62 and 2.9, so the point moves to about (6.02,
            // 20.60). Curve control points are moved in the same way as end points.
            EXPECT_NEAR (warped[i].points[j].x, p.x + ampX * std::sin (0.012f * p.x + 0.075f * p.y + 3.0f), 1e-4f);
            EXPECT_NEAR (warped[i].points[j].y, p.y + ampY * std::sin (0.04f * p.x + 0.02f * p.y + 2.1f), 1e-4f);
        }
    }

    // Zero amplitudes must return the points bit for bit, whatever the phase.
    const auto unchanged = elementsOf (theme::liquify (source, 9, 0.0f, 0.0f));
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_EQ (unchanged[i].points, original[i].points);
}

//==============================================================================
TEST (PanelFrame, BodyCoversRAndTheShadowShowsRightAndBelow)
{
    const juce::Rectangle<float> r { 20.0f, 20.0f, 100.0f, 60.0f };
    const auto image = paintImage (160, 120, [&] (juce::Graphics& g) { theme::drawPanelFrame (g, r, 11, 6.0f, 0.8f); });

    EXPECT_TRUE (pixelIs (image, 70, 50, theme::ink90, 0));  // the body
    for (int y = 20; y < 80; ++y)                            // covers r to its edges
        for (int x = 20; x < 120; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    // Four pixels above and to the left of r are left out of the check to make room for that
    // tremble.
    EXPECT_TRUE (isTransparent (image, { 0, 0, 160, 16 }));  // nothing above but the rim's tremble
    EXPECT_TRUE (isTransparent (image, { 0, 0, 16, 120 }));

    // The shadow is pink, its right side near x = 126 beside the body.
    int strongestX = 122;
    // The shadow is shifted by 6, which takes its right edge from 120 to about 126. Its line
    // wobbles, so the strongest pixel is searched for along row 60 instead of being read at a
    // fixed x.
    for (int x = 122; x < 132; ++x)
        if (image.getPixelAt (x, 60).getAlpha() > image.getPixelAt (strongestX, 60).getAlpha())
            strongestX = x;

    const auto strongest = image.getPixelAt (strongestX, 60).getFloatAlpha();
    EXPECT_GT (strongest, 0.5f);
    EXPECT_LE (strongest, 0.8f + 0.01f);
    // Compared with pink at the alpha just measured, so partial coverage can't make the colour
    // check fail.
    EXPECT_TRUE (pixelIs (image, strongestX, 60, theme::pink.withAlpha (strongest)));
}

TEST (PanelFrame, RepeatsForASeedAndDiffersBetweenSeeds)
{
    const auto draw = [] (int seed)
    {
        return paintImage (160, 120, [seed] (juce::Graphics& g) { theme::drawPanelFrame (g, { 20, 20, 100, 60 }, seed, 6.0f, 0.8f); });
    };
    EXPECT_TRUE (sameImages (draw (4), draw (4)));
    EXPECT_FALSE (sameImages (draw (4), draw (5)));
}

//==============================================================================
juce::Image drip (float x, float length, juce::Colour colour = theme::pink)
{
    return paintImage (160, 140, [=] (juce::Graphics& g) { theme::drawDrip (g, x, 10.0f, length, colour); });
}

// The pixels in which two pictures differ noticeably.
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    // Compares alpha alone, with a threshold of 24 out of 255 to pass over slight changes at the
    // edges. The result is the box round all differing pixels, or an empty rectangle when there
    // are none.
    juce::Rectangle<int> area;
    bool any = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs (a.getPixelAt (x, y).getAlpha() - b.getPixelAt (x, y).getAlpha()) > 24)
            {
                const juce::Rectangle<int> pixel { x, y, 1, 1 };
                area = any ? area.getUnion (pixel) : pixel;
                any = true;
            }
    return area;
}

// Whether b shows a's picture moved right by dx.
bool sameWhenMoved (const juce::Image& a, const juce::Image& b, int dx)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x + dx < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x + dx, y).getARGB())
                return false;
    return true;
}

TEST (Drip, RepeatsAndDiffersWithItsPlace)
{
    EXPECT_TRUE (sameImages (drip (60.0f, 40.0f), drip (60.0f, 40.0f)));
    // A move by 40 whole pixels leaves the antialiasing alone, so the pictures can differ only
    // because x is part of the seed.
    EXPECT_FALSE (sameWhenMoved (drip (40.0f, 40.0f), drip (80.0f, 40.0f), 40));
}

TEST (Drip, ThirdDropletOnlyForLengthsAboveThirty)
{
    // Where the droplet would hang for a length of 30: right of and below the bulb.
    const auto x = 60.0f, length = 30.0f;
    // For 60 and 30 the seed is 420 + 390 = 810. For 30.005 the product 390.065 is cut to 390 as
    // well, so both drips have the same shape.
    const auto s = static_cast<int> (x * 7.0f) + static_cast<int> (length * 13.0f);
    const auto w = theme::noiseHash (s, 1) + 4.4f;
    const auto bx = x + 2.5f + 0.07f * length * theme::noiseHash (s, 2);
    const auto b = 1.05f * w + 0.035f * length;
    // The droplet is 2.6 square and depends on three hash values. With a hash of 0 at index 1, w
    // is 4.4, b is 5.67 and its top lies at 40 + 5.103, or about 45.1.
    const juce::Rectangle<float> place { bx + b + 2.0f + 2.0f * theme::noiseHash (s, 8), 10.0f + length + 0.9f * b, 2.6f, 2.6f };
    const auto centre = place.getCentre().toInt();

    const auto atThirty = drip (x, 30.0f);
    // Exactly 30 must not show it yet: the limit is exclusive.
    EXPECT_EQ (atThirty.getPixelAt (centre.x, centre.y).getAlpha(), 0);

    // A length this close shares the seed and all but a fraction of a pixel of the shape.
    const auto above = drip (x, 30.005f);
    EXPECT_GT (above.getPixelAt (centre.x, centre.y).getFloatAlpha(), 0.3f);
    const auto added = differingArea (atThirty, above);
    // Apart from the droplet the two pictures must match, so the differing pixels have to lie
    // within its place, give or take one pixel.
    EXPECT_TRUE (place.expanded (1.0f).contains (added.toFloat())) << added.toString() << " vs " << place.toString();
}

TEST (Drip, SecondDropletFollowsItsHash)
{
    // The second droplet hangs left of the drip's top, where nothing else is drawn.
    int shown = 0, hidden = 0;

    for (int xi = 20; xi < 60; ++xi)
    {
        const auto x = static_cast<float> (xi);
        const auto length = 20.0f;
        const auto s = static_cast<int> (x * 7.0f) + static_cast<int> (length * 13.0f);
        // Half the width of the drip's top. With a hash of 0 it is 9.68 + 1.6 = 11.28, so for x =
        // 20 the strip searched below ends at floor (10.22) = 10. The extra unit and the rounding
        // down keep the drip's own soft edge out of it.
        const auto top = 2.2f * (theme::noiseHash (s, 1) + 4.4f) + 0.08f * length;
        const auto leftOfDrip = static_cast<int> (std::floor (x + 2.5f - top - 1.0f));
        const auto image = drip (x, length);
        const auto present = ! isTransparent (image, { 0, 0, leftOfDrip, image.getHeight() });

        EXPECT_EQ (present, theme::noiseHash (s, 3) > -0.2f) << x;
        (present ? shown : hidden)++;
    }

    // Both outcomes must occur among the 40 positions, or one side of the comparison would pass
    // without having been tried.
    EXPECT_GT (shown, 0);
    EXPECT_GT (hidden, 0);
}

} // namespace
