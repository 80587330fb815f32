/*
 * Sends synthetic mouse events to DragChip to check when it asks its provider for files and what
 * it drags out, then paints chips into images and reads colours and caption back from the pixels.
 * The gesture tests share a fixture whose provider counts its calls and returns the current list
 * of paths, while a DragRecorder collects the drags that were started. The painting tests make
 * their own chips and split the caption into separate shapes of ink to measure them.
 */
#include "DragChip.h"
#include "DragRecorder.h"
#include "InkShapes.h"
#include "MouseGestures.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{

constexpr int chipWidth = 150;
constexpr int chipHeight = 26;

// Calls paint directly on an image of the chip's size, so the chip needs bounds but no window.
juce::Image paintChip (DragChip& chip)
{
    return paintImage (chip.getWidth(), chip.getHeight(), [&] (juce::Graphics& g) { chip.paint (g); });
}

struct ChipFixture : testing::Test
{
    ChipFixture() { chip.setSize (chipWidth, chipHeight); }

    // dx is the distance from the press point and not from the previous event, so dragBy (7)
    // followed by dragBy (-7) is 7 pixels away both times.
    void dragBy (float dx)
    {
        chip.mouseDrag (mouseAt (chip, down, down + juce::Point<float> (dx, 0)));
    }

    DragRecorder recorder;
    int calls = 0;
    juce::StringArray paths { "/tmp/a chop C#3.wav", "/tmp/b.wav" };
    // The provider reads paths when it is called, so a test can change the list between gestures.
    // It uses members declared above it, which therefore outlive the chip.
    DragChip chip { "ALL CHOPS", [this] { ++calls; return paths; } };
    juce::Point<float> down { 20, 13 };
};

TEST_F (ChipFixture, DragOfEightPixelsAsksTheProviderOnceAndDragsItsFilesOut)
{
    chip.mouseDown (mouseAt (chip, down, down));
    dragBy (7);
    dragBy (-7);
    EXPECT_EQ (calls, 0) << "7 pixels is not a drag";
    EXPECT_TRUE (recorder.drags.empty());

    dragBy (8);
    EXPECT_EQ (calls, 1);
    ASSERT_EQ (recorder.drags.size(), 1u);
    // The paths arrive as file URIs with special characters escaped: a space becomes %20 and the
    // sharp sign %23.
    EXPECT_EQ (recorder.drags[0].uris, juce::StringArray ("file:///tmp/a%20chop%20C%233.wav", "file:///tmp/b.wav"));
    EXPECT_FALSE (recorder.drags[0].canMoveFiles);
    EXPECT_EQ (recorder.drags[0].source, &chip);

    // The button is still down, so moving on and back across the start belongs to the gesture that
    // has already dragged.
    dragBy (30);
    dragBy (-30);
    EXPECT_EQ (calls, 1) << "one attempt per gesture";
    chip.mouseUp (mouseAt (chip, down, down));

    pressDragRelease (chip, down, { { 40, 13 } });
    EXPECT_EQ (calls, 2) << "a new gesture asks again";
    EXPECT_EQ (recorder.drags.size(), 2u);
}

TEST_F (ChipFixture, NoFilesStartNoDragAndTheNextGestureTriesAgain)
{
    paths.clear();
    // Both moves, 20 and 40 pixels from the press, are past the threshold, yet the provider is
    // asked once: an empty answer uses up the gesture as well.
    pressDragRelease (chip, down, { { 40, 13 }, { 60, 13 } });
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (recorder.drags.empty());

    paths.add ("/tmp/late.wav");
    pressDragRelease (chip, down, { { 40, 13 } });
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (recorder.drags.size(), 1u);
}

TEST_F (ChipFixture, DisabledChipNeverAsksItsProvider)
{
    chip.setEnabled (false);
    pressDragRelease (chip, down, { { 40, 13 }, { 80, 13 } });
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (recorder.drags.empty());
}

TEST (DragChip, ChipWithoutAProviderNeverDrags)
{
    DragRecorder recorder;
    DragChip chip ("LOOP WAV", {});
    chip.setSize (chipWidth, chipHeight);
    pressDragRelease (chip, { 20, 13 }, { { 40, 13 }, { 90, 13 } });
    EXPECT_TRUE (recorder.drags.empty());
}

TEST (DragChip, FillAndOutlineFollowPrimaryAndHover)
{
    struct Look
    {
        bool primary, hovered;
        juce::Colour fill, outline;
    };
    // The expected colours for the four combinations. A plain chip at rest has no fill, so its
    // text and outline stand on transparent pixels.
    const std::vector<Look> looks {
        { true, false, theme::accent.withAlpha (0.92f), theme::accentDim },
        { true, true, theme::accent, theme::accentDim },
        { false, false, juce::Colours::transparentBlack, theme::ink20.withAlpha (0.7f) },
        { false, true, theme::ink80, theme::accent.withAlpha (0.8f) },
    };

    for (const auto& look : looks)
    {
        SCOPED_TRACE (juce::String (look.primary ? "primary" : "plain") + (look.hovered ? ", hovered" : ""));
        DragChip chip ("GATE WAV", [] { return juce::StringArray(); });
        chip.setSize (chipWidth, chipHeight);
        chip.primary = look.primary;
        if (look.hovered)
            chip.mouseEnter (mouseAt (chip, { 5, 5 }, { 5, 5 }));
        const auto image = paintChip (chip);

        // The outline is one pixel wide on the half-pixel, so it covers half of pixels 1 and
        // w - 2 (and rows 1 and h - 2) over the fill.
        const auto edge = look.fill.overlaidWith (look.outline.withMultipliedAlpha (0.5f));
        // These points lie inside the outline and clear of the caption, so they show the bare
        // fill.
        for (auto [x, y] : { std::pair { 6, 6 }, { 140, 20 }, { 4, 13 }, { 75, 4 } })
            EXPECT_TRUE (pixelIs (image, x, y, look.fill)) << x << ", " << y;
        // One point on each side of the outline, with a tolerance of 3 for rounding in the blend.
        for (auto [x, y] : { std::pair { 1, 13 }, { chipWidth - 2, 13 }, { 75, 1 }, { 75, chipHeight - 2 } })
            EXPECT_TRUE (pixelIs (image, x, y, edge, 3)) << x << ", " << y;

        const auto text = look.primary ? theme::ink95 : theme::paper;
        EXPECT_TRUE (strongestInkIs (image, { 30, 8, 90, 10 }, look.fill, text, 1.0f, 0.12f));

        if (look.hovered)
        {
            // Leaving has to bring back the resting fill, so the same pixel must no longer match
            // the hovered colour.
            chip.mouseExit (mouseAt (chip, { 5, 5 }, { 5, 5 }));
            const auto left = paintChip (chip);
            EXPECT_FALSE (pixelIs (left, 6, 6, look.fill, 1)) << "hover ends on exit";
        }
    }
}

// The ink of a plain chip's text: paper over nothing.
std::vector<InkShape> textShapes (const juce::Image& image)
{
    // Insetting by 2 keeps out the outline at pixels 1 and w - 2, which would otherwise count as
    // ink. For a chip 150 wide, columns 2 to 147 are searched.
    return inkShapes (image, { 2, 2, image.getWidth() - 4, image.getHeight() - 4 }, juce::Colours::transparentBlack,
                      theme::paper);
}

TEST (DragChip, CaptionIsADashedUpArrowASpaceAndTheLabelCentredTogether)
{
    DragChip chip ("ALL CHOPS", {});
    chip.setSize (chipWidth, chipHeight);
    const auto image = paintChip (chip);
    const auto shapes = textShapes (image);

    // The arrow, A, L, L, C, H, O, P, S.
    ASSERT_EQ (shapes.size(), 9u);
    const auto& arrow = shapes[0];
    const auto& a = shapes[1];

    // One character cell and a space of Space Mono at 10.5 with its kerning.
    const float cell = theme::monoSemi (10.5f).withExtraKerningFactor (0.12f).getStringWidthFloat (" ");
    // The gap is measured between edges of ink, which includes the blank margins within the
    // characters, so a range of 0.9 to 2 cells is accepted.
    EXPECT_GT ((float) (a.left - arrow.right), cell * 0.9f) << "a space between arrow and label";
    EXPECT_LT ((float) (a.left - arrow.right), cell * 2.0f);

    // Standing on the label's line, at least as tall as its capitals.
    EXPECT_NEAR (arrow.bottom, a.bottom, 1);
    EXPECT_LE (arrow.top, a.top);
    EXPECT_GE (arrow.height(), a.height());
    EXPECT_GE (arrow.width(), 3) << "an arrow head, wider than the shaft";

    // A head on top of a shaft broken into dashes.
    const int shaft = (arrow.left + arrow.right) / 2;
    // Counts separate runs of ink down the middle column; three or more means that the arrow is
    // broken at least twice.
    EXPECT_GE (inkRunsDown (image, shaft, arrow.top, arrow.bottom, juce::Colours::transparentBlack, theme::paper), 3);

    // The arrow, the space and the label are centred in the chip as one line.
    const int leftMargin = arrow.left;
    // right is the last column with ink, so a shape ending at column 149 of 150 would leave a
    // margin of 0.
    const int rightMargin = chipWidth - 1 - shapes.back().right;
    EXPECT_NEAR (leftMargin, rightMargin, 4);
    const float middle = (float) (arrow.top + a.bottom) * 0.5f;
    EXPECT_NEAR (middle, chipHeight * 0.5f, 2.0f);
}

TEST (DragChip, CaptionTooWideForTheChipEndsInAnEllipsis)
{
    DragChip chip ("PATTERN MIDI", {});
    chip.setSize (70, chipHeight);
    const auto image = paintChip (chip);
    const auto shapes = textShapes (image);

    ASSERT_FALSE (shapes.empty());
    EXPECT_LE (shapes.front().left, 4) << "the arrow keeps its place at the left";
    EXPECT_TRUE (endsInEllipsis (shapes));

    // The same caption at full width serves as the counterpart: it must not end in an ellipsis,
    // which shows that the narrow width caused the one above.
    DragChip wide ("PATTERN MIDI", {});
    wide.setSize (chipWidth, chipHeight);
    EXPECT_FALSE (endsInEllipsis (textShapes (paintChip (wide))));
}

} // namespace
