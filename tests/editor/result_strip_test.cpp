/*
 * Paints the loop and gate result strips into images to check single pixels, then plays mouse
 * gestures at them to check what gets exported. Each test builds its own processor, writes a
 * result straight into it where one is needed, and makes a strip over it. Expected positions are
 * worked out here from the strip's size, so a change of margin, gain or grid has to be made here
 * too. The drag tests look at the files under a temporary home and at the drags a recorder
 * collected.
 */
#include "ChopZarnProcessor.h"
#include "DragRecorder.h"
#include "InkShapes.h"
#include "MouseGestures.h"
#include "PixelChecks.h"
#include "ResultStrip.h"
#include "Theme.h"
#include "plugin/ExportTestSupport.h"

#include <gtest/gtest.h>

namespace
{

struct Kind
{
    // Selects the result in resultOf and is compared with the preview mode, so 0 must stay the
    // loop and 1 the gate.
    int which;
    int height;
    const char* folder;
};

// The loop strip and the gate strip at their design sizes.
const std::vector<Kind> kinds { { 0, 212, "Loops" }, { 1, 146, "Gates" } };
// A 6-pixel margin on each side leaves 262 pixels, the width behind the grid and playhead
// positions below.
constexpr int stripWidth = 274;

// Returns a reference into the processor, so render fills the very result the strip is given. Any
// index but 0 gives the gate.
ChopZarnProcessor::Result& resultOf (ChopZarnProcessor& p, int which)
{
    return which == 0 ? p.loop : p.gate;
}

// A rendered result of two bars of noise whose overview is a flat half-scale band.
void render (ChopZarnProcessor& p, int which, const juce::String& name = "SOME PATTERN")
{
    auto& result = resultOf (p, which);
    result.audio = noiseBuffer (44100, 7 + which);
    // Set by hand and not computed from the noise, so the height of the drawn band is known
    // beforehand.
    result.peaks.assign (400, 0.5f);
    result.name = name;
}

juce::Image paintStrip (ResultStrip& strip)
{
    return paintImage (strip.getWidth(), strip.getHeight(), [&] (juce::Graphics& g) { strip.paint (g); });
}

// The colour a translucent ink leaves on the bare strip. It holds only where nothing else was
// painted underneath.
juce::Colour inkOver (juce::Colour colour, float alpha)
{
    return theme::inset.overlaidWith (colour.withAlpha (alpha));
}

TEST (ResultStrip, WithNothingRenderedShowsOnlyItsFrameAndANote)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.which);
        ChopZarnProcessor p;
        ResultStrip strip (p, kind.which);
        strip.setSize (stripWidth, kind.height);
        const auto image = paintStrip (strip);

        // The note's box covers rows 94 to 117 on the loop strip and 61 to 84 on the gate strip.
        const juce::Rectangle<int> middle (60, kind.height / 2 - 12, stripWidth - 120, 24);
        EXPECT_TRUE (strongestInkIs (image, middle, theme::inset, theme::ink20, 1.0f, 0.1f)) << "the note";

        // No grid, no waveform and no caption: plain inset everywhere but the note and the frame.
        for (int y = 4; y < kind.height - 4; ++y)
            for (int x : { 6, 14, 38, 100, 137, 268 })
                if (! middle.contains (x, y))
                    ASSERT_TRUE (pixelIs (image, x, y, theme::inset, 0));
        // Row 8 crosses the line where a caption would stand, so a stray letter shows even between
        // the columns sampled above.
        for (int x = 8; x < stripWidth - 8; ++x)
            ASSERT_TRUE (pixelIs (image, x, 8, theme::inset, 0));

        // The faint frame runs along the top and left edges.
        for (auto edge : { juce::Rectangle<int> (10, 0, stripWidth - 20, 3), juce::Rectangle<int> (0, 10, 3, kind.height - 20) })
        {
            // Taking the strongest pixel of the three-pixel band keeps the check independent of
            // the exact row or column the line falls in.
            float strongest = 0;
            for (int y = edge.getY(); y < edge.getBottom(); ++y)
                for (int x = edge.getX(); x < edge.getRight(); ++x)
                    strongest = std::max (strongest, inkShare (image, x, y, theme::inset, theme::paper));
            EXPECT_GT (strongest, 0.15f);
            EXPECT_LT (strongest, 0.25f);
        }
    }
}

TEST (ResultStrip, RenderedResultShowsTheBarGridTheWaveformAndTheCaption)
{
    // Grid line i of two bars of sixteenths stands at 6 + i * 262 / 32, truncated.
    struct Line { int i, x; float alpha; };
    const std::vector<Line> lines {
        { 0, 6, 0.18f }, { 1, 14, 0.03f }, { 2, 22, 0.03f }, { 3, 30, 0.03f }, { 4, 38, 0.08f },
        { 8, 71, 0.08f }, { 15, 128, 0.03f }, { 16, 137, 0.18f }, { 20, 169, 0.08f }, { 31, 259, 0.03f }, { 32, 268, 0.18f },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.which);
        ChopZarnProcessor p;
        render (p, kind.which);
        ResultStrip strip (p, kind.which);
        strip.setSize (stripWidth, kind.height);
        const auto image = paintStrip (strip);

        const int y = 20; // above the waveform, below the caption
        for (const auto& line : lines)
        {
            EXPECT_TRUE (pixelIs (image, line.x, y, inkOver (theme::paper, line.alpha))) << "line " << line.i;
            EXPECT_TRUE (pixelIs (image, line.x + 1, y, theme::inset, 0)) << "after line " << line.i;
        }

        // A half-scale band at gain 0.95 around the middle of the inner area.
        const int middle = 6 + (kind.height - 12) / 2;
        // Loop strip: 0.2375 * 200 = 47.5, so 47 around row 106. Gate strip: 0.2375 * 134 = 31.8,
        // so 31 around row 73.
        const int half = (int) (0.5f * 0.95f * 0.5f * (float) (kind.height - 12));
        EXPECT_TRUE (pixelIs (image, 100, middle, theme::accent));
        EXPECT_TRUE (pixelIs (image, 100, middle - half + 2, theme::accent));
        EXPECT_TRUE (pixelIs (image, 100, middle + half + 4, theme::inset, 0));

        // The caption sits at the right of its line, whole.
        const auto caption = inkShapes (image, { 8, 2, 258, 12 }, theme::inset, theme::ink20);
        ASSERT_FALSE (caption.empty());
        // The searched box ends at x 266: the last letter must end within 8 pixels of that, while
        // the first starts well clear of the left.
        EXPECT_GE (caption.back().right, 258);
        EXPECT_GT (caption.front().left, 20);
        EXPECT_FALSE (endsInEllipsis (caption));
    }
}

TEST (ResultStrip, PlayheadShowsOnlyOnTheStripBeingPreviewed)
{
    for (int mode : { -1, 0, 1 })
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String ("preview ") + juce::String (mode) + ", strip " + juce::String (kind.which));
            ChopZarnProcessor p;
            render (p, kind.which);
            p.previewMode = mode;
            p.previewLen = 1000;
            p.previewPos = 300; // 0.3 of the way: x = 6 + 0.3 * 262, truncated
            ResultStrip strip (p, kind.which);
            strip.setSize (stripWidth, kind.height);
            const auto image = paintStrip (strip);

            // Mode -1 matches neither strip, so of the six combinations only two show a playhead.
            const bool shown = mode == kind.which;
            // The second row is the last one above the bottom margin, so the line has to reach all
            // the way down.
            for (int y : { 20, kind.height - 7 })
                EXPECT_TRUE (pixelIs (image, 84, y, shown ? theme::pink : theme::inset, shown ? 2 : 0)) << y;
            EXPECT_TRUE (pixelIs (image, 85, 20, theme::inset, 0));
            EXPECT_TRUE (pixelIs (image, 83, 20, theme::inset, 0));
        }
}

TEST (ResultStrip, CaptionTooLongForItsLineEndsInAnEllipsis)
{
    ChopZarnProcessor p;
    render (p, 0, "A PATTERN WITH A NAME FAR TOO LONG FOR THE STRIP");
    p.loop.peaks.clear(); // no waveform under the caption
    ResultStrip strip (p, 0);
    strip.setSize (stripWidth, 212);
    const auto image = paintStrip (strip);

    // The 9-pixel face is thin: its dots reach only a third of the way to full ink.
    const auto caption = inkShapes (image, { 8, 2, 258, 12 }, theme::inset, theme::ink20, 0.2f);
    EXPECT_TRUE (endsInEllipsis (caption));
    EXPECT_LE (caption.front().left, 14) << "the caption fills its line from the left";
}

TEST (ResultStrip, DragOfEightPixelsExportsOnceAndDragsTheFileOut)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.which);
        TemporaryHome home;
        DragRecorder recorder;
        ChopZarnProcessor p;
        render (p, kind.which);
        ResultStrip strip (p, kind.which);
        strip.setSize (stripWidth, kind.height);
        const auto exports = home.exportRoot().getChildFile (kind.folder);

        const juce::Point<float> down (40, 40);
        strip.mouseDown (mouseAt (strip, down, down));
        strip.mouseDrag (mouseAt (strip, down, { 47, 40 }));
        // Almost 10 pixels from the previous point but only 7 from the press: distance counts from
        // the press, not along the path.
        strip.mouseDrag (mouseAt (strip, down, { 40, 47 }));
        EXPECT_TRUE (recorder.drags.empty()) << "7 pixels is a click, not a drag";
        EXPECT_TRUE (filesIn (exports).isEmpty());

        strip.mouseDrag (mouseAt (strip, down, { 48, 40 }));
        ASSERT_EQ (recorder.drags.size(), 1u);
        const auto written = filesIn (exports);
        ASSERT_EQ (written.size(), 1);
        EXPECT_EQ (recorder.drags[0].uris, juce::StringArray (filedrag::toUri (written[0].getFullPathName())));
        // False means the receiver may copy the file but not move it out of the export folder.
        EXPECT_FALSE (recorder.drags[0].canMoveFiles);
        EXPECT_EQ (recorder.drags[0].source, &strip);

        strip.mouseDrag (mouseAt (strip, down, { 90, 60 }));
        strip.mouseDrag (mouseAt (strip, down, { 10, 10 }));
        strip.mouseUp (mouseAt (strip, down, { 10, 10 }));
        EXPECT_EQ (recorder.drags.size(), 1u) << "one export per press";

        // The next press drags again, handing over the unchanged render's same file.
        pressDragRelease (strip, down, { { 60, 40 } });
        ASSERT_EQ (recorder.drags.size(), 2u);
        EXPECT_EQ (recorder.drags[1].uris, recorder.drags[0].uris);
        EXPECT_EQ (filesIn (exports).size(), 1);
    }
}

TEST (ResultStrip, DragWithNothingRenderedExportsNothing)
{
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.which);
        TemporaryHome home;
        DragRecorder recorder;
        ChopZarnProcessor p;
        ResultStrip strip (p, kind.which);
        strip.setSize (stripWidth, kind.height);

        // Every move is at least 20 pixels from the press, so a short distance cannot be why
        // nothing is exported.
        pressDragRelease (strip, { 40, 40 }, { { 60, 40 }, { 80, 40 }, { 120, 40 } });
        EXPECT_TRUE (recorder.drags.empty());
        // Passes when the folder was never made and also when it exists but is empty.
        EXPECT_FALSE (home.exportRoot().getChildFile (kind.folder).exists()
                      && ! filesIn (home.exportRoot().getChildFile (kind.folder)).isEmpty());
    }
}

} // namespace
