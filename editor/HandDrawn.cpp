/*
 * Builds shaky outlines, warped paths and paint drips from a seeded hash instead of a random
 * generator, so repainting does not make them flicker. noiseHash gives fixed values at whole
 * numbers and smoothNoise eases between them. The line and rectangle push points sideways by that
 * noise, the ellipse varies its radius with it, and drawDrip takes its proportions straight from
 * the hash. liquify stands apart: it bends an existing path with sine waves and uses no noise.
 */
#include "HandDrawn.h"

#include "Theme.h"

#include <cmath>
#include <cstdint>

namespace theme
{
float noiseHash (int seed, int k) noexcept
{
    // Unsigned arithmetic is needed here: it wraps on overflow, where signed overflow would be
    // undefined. Negative seeds and lattice points convert cleanly too.
    auto h = static_cast<std::uint32_t> (seed) * 374761393u + static_cast<std::uint32_t> (k) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    // Folding the two halves together leaves 0 to 65535, which the next line maps to -1 to 1.
    const auto v = (h & 0xffffu) ^ (h >> 16);
    return static_cast<float> (v) / 32767.5f - 1.0f;
}

float smoothNoise (int seed, float t) noexcept
{
    // Floor, not a plain cast, keeps u from 0 up to 1 for negative t as well: -0.25 gives i = -1
    // and u = 0.75.
    const auto i = static_cast<int> (std::floor (t));
    const auto u = t - static_cast<float> (i);
    const auto a = noiseHash (seed, i);
    const auto b = noiseHash (seed, i + 1);
    // The easing is flat at both ends, so the curve has no kink at lattice points. At u = 0.25 the
    // weight is 0.0625 * 2.5, about 0.16.
    return a + (b - a) * u * u * (3.0f - 2.0f * u);
}

namespace
{
// About one wobble point per step, never fewer than two segments. A step of 0 would
// ask for endless points; it gets the minimum like any other too-long step.
int segmentCount (float length, float step) noexcept
{
    // A length of 100 with step 14 gives 7 segments. The finite test must come before the cast,
    // since converting infinity or NaN to int is undefined.
    const auto q = length / step;
    return (std::isfinite (q) && q >= 3.0f) ? static_cast<int> (q) : 2;
}

// p moved by v along the direction d turned a quarter turn clockwise on screen.
juce::Point<float> offsetAlongNormal (juce::Point<float> p, juce::Point<float> d, float v) noexcept
{
    return { p.x - v * d.y, p.y + v * d.x };
}
} // namespace

juce::Path wobblyLine (juce::Point<float> a, juce::Point<float> b, int seed, float amplitude, float step)
{
    juce::Path path;
    const auto len = a.getDistanceFrom (b);

    // Coinciding ends have no direction to wobble across.
    if (! (len > 0.0f))
    {
        path.startNewSubPath (a);
        path.lineTo (b);
        return path;
    }

    const auto d = (b - a) / len;
    const auto n = segmentCount (len, step);

    for (int i = 0; i <= n; ++i)
    {
        const auto p = a + d * (static_cast<float> (i) / static_cast<float> (n) * len);
        // Advancing 0.8 of a lattice cell per point keeps neighbouring offsets related, so the
        // line trembles rather than jags. The ends are displaced as well.
        const auto v = amplitude * smoothNoise (seed, 0.8f * static_cast<float> (i));
        const auto q = offsetAlongNormal (p, d, v);

        if (i == 0)
            path.startNewSubPath (q);
        else
            path.lineTo (q);
    }

    return path;
}

juce::Path wobblyRect (juce::Rectangle<float> r, int seed, float amplitude, float step)
{
    const juce::Point<float> corners[] = { r.getTopLeft(), r.getTopRight(), r.getBottomRight(), r.getBottomLeft() };

    juce::Path path;
    int lattice = 0; // runs on round the outline so the sides do not repeat each other

    for (int side = 0; side < 4; ++side)
    {
        const auto from = corners[side];
        const auto to = corners[(side + 1) % 4];
        const auto len = from.getDistanceFrom (to);
        const auto n = segmentCount (len, step);

        if (side == 0)
            path.startNewSubPath (from);
        else
            path.lineTo (from);

        // A side of no length is just its corner.
        if (len > 0.0f)
        {
            const auto d = (to - from) / len;

            // Runs over inner points only, because the corners are added unmoved.
            for (int j = 1; j < n; ++j)
            {
                const auto p = from + d * (static_cast<float> (j) / static_cast<float> (n) * len);
                const auto v = amplitude * smoothNoise (seed, 0.9f * static_cast<float> (lattice + j));
                path.lineTo (offsetAlongNormal (p, d, v));
            }
        }

        // With sides of 100 and 50 and step 14, the first uses lattice points 1 to 6 and the
        // second starts at 8.
        lattice += n;
    }

    path.closeSubPath();
    return path;
}

juce::Path wobblyEllipse (float cx, float cy, float radius, int seed, float amplitude, int points)
{
    juce::Path path;

    if (points <= 0)
        return path;

    for (int i = 0; i <= points; ++i)
    {
        const auto u = static_cast<float> (i == points ? 0 : i); // end exactly where it began
        const auto angle = u * 6.2831855f / static_cast<float> (points);
        // The noise does not repeat after a full turn, so the last segment takes up the difference
        // in radius.
        const auto distance = radius + amplitude * smoothNoise (seed, 0.35f * u);
        const juce::Point<float> q { cx + distance * std::cos (angle), cy + distance * std::sin (angle) };

        if (i == 0)
            path.startNewSubPath (q);
        else
            path.lineTo (q);
    }

    path.closeSubPath();
    return path;
}

void drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> r, int seed, float offset, float alpha)
{
    g.setColour (pink.withAlpha (alpha));
    // The different seed keeps the shadow from tracing the same wobble as the rim. Its amplitude
    // grows with the offset: 6 gives 2.0.
    g.strokePath (wobblyRect (r.translated (offset, offset), seed + 1, 0.1f * offset + 1.4f, 14.0f),
                  juce::PathStrokeType (2.0f));

    // The body covers the shadow but for what sticks out beyond r.
    g.setColour (ink90);
    g.fillRect (r);

    g.setColour (paper.withAlpha (0.28f));
    g.strokePath (wobblyRect (r, seed, 1.2f, 14.0f), juce::PathStrokeType (1.0f));
}

juce::Path liquify (const juce::Path& path, int phase, float ampX, float ampY)
{
    const auto ph = static_cast<float> (phase);
    // No point moves further than ampX across or ampY down. Straight segments stay straight, since
    // only their ends are warped; phase shifts both waves.
    const auto warp = [&] (float x, float y)
    {
        return juce::Point<float> { x + ampX * std::sin (0.012f * x + 0.075f * y + ph),
                                    y + ampY * std::sin (0.04f * x + 0.02f * y + 0.7f * ph) };
    };

    juce::Path out;

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: out.startNewSubPath (warp (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo:          out.lineTo (warp (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo:     out.quadraticTo (warp (it.x1, it.y1), warp (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:         out.cubicTo (warp (it.x1, it.y1), warp (it.x2, it.y2), warp (it.x3, it.y3)); break;
            case juce::Path::Iterator::closePath:       out.closeSubPath(); break;
        }
    }

    return out;
}

void drawDrip (juce::Graphics& g, float x, float y, float length, juce::Colour colour)
{
    // Seeded by where the drip hangs and how long it is, so every drip is its own and stays so.
    const auto s = static_cast<int> (x * 7.0f) + static_cast<int> (length * 13.0f);
    // Leaving y out of the seed lets a drip keep its shape at any height. Each k gives a separate
    // trait, so changing one index leaves the others alone.
    const auto H = [s] (int k) { return noiseHash (s, k); };

    // Ranges from 3.4 to 5.4, so the neck never vanishes.
    const auto w = H (1) + 4.4f;                                // neck width
    const auto q = 0.55f * w;                                   // neck half-width of the lower curves
    const auto top = 2.2f * w + juce::jmax (0.08f * length, 0.0f); // half-width at the edge
    const auto cx = x + 2.5f;
    const auto r = 0.07f * length + 4.5f;                       // depth of the shoulder
    const auto bx = cx + 0.07f * length * H (2);                // the bulb leans left or right
    const auto by = y + length;
    const auto b = 1.05f * w + 0.035f * length;                 // bulb radius

    g.setColour (colour);

    juce::Path body;
    // Goes down the left side, across the neck and up the mirrored right side. The neck ends 0.6 b
    // above by, inside the bulb ellipse that reaches 1.15 b up, so no gap shows between them.
    body.startNewSubPath (cx - top, y);
    body.cubicTo (cx - top, y + 0.85f * r, cx - 1.8f * w, y + r, cx - 0.5f * w, y + r + 1.5f);
    body.cubicTo (cx - q, y + 0.35f * length, bx - 0.55f * q, y + 0.62f * length, bx - 0.5f * q, by - 0.6f * b);
    body.lineTo (bx + 0.5f * q, by - 0.6f * b);
    body.cubicTo (bx + 0.55f * q, y + 0.62f * length, cx + q, y + 0.35f * length, cx + 0.5f * w, y + r + 1.5f);
    body.cubicTo (cx + 1.8f * w, y + r, cx + top, y + 0.85f * r, cx + top, y);
    body.closeSubPath();
    g.fillPath (body);

    g.fillEllipse (bx - b, by - 1.15f * b, 2.0f * b, 2.3f * b);

    const auto droplet = [&g] (float left, float dropTop, float size) { g.fillEllipse (left, dropTop, size, size); };
    droplet (cx + top + 3.0f + 2.0f * H (4), y + 0.6f * r, H (5) + 3.2f);

    // The hash spans -1 to 1, so roughly three drips in five get this left droplet.
    if (H (3) > -0.2f)
        droplet (cx - top - 5.0f + 2.0f * H (6), y + 0.4f * r, 0.6f * H (7) + 2.4f);

    if (length > 30.0f)
        droplet (bx + b + 2.0f + 2.0f * H (8), by + 0.9f * b, 2.6f);

    // Scaling by the colour's own alpha makes the highlight fade along with a translucent drip.
    g.setColour (colour.brighter (0.55f).withAlpha (0.45f * colour.getFloatAlpha()));
    g.drawLine (cx - 0.15f * w, y + r + 4.0f, bx - 0.15f * q, by - 1.6f * b, 1.2f);
    g.fillEllipse (bx - 0.45f * b - 0.8f, by - 0.35f * b - 0.8f, 1.9f, 1.9f);
}
} // namespace theme
