/*
 * Drives a gate grid with synthetic mouse events and checks the sixteen steps it writes into its
 * processor, then samples painted pixels for the cells' looks. The mouse tests share a fixture: a
 * press sets the value that the following drag spreads, so press must come before dragTo. One
 * helper runs an event and reports whether it wrote anything, comparing the saved mask with the
 * live steps when it did. The painting tests build their own processor and grid and compare
 * colours at points derived from the cell pitch.
 */
#include "ChopZarnProcessor.h"
#include "GateGrid.h"
#include "MouseGestures.h"
#include "PixelChecks.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{

using Steps = std::array<bool, 16>;

// Sixteen cells share the width, so the pitch is 274 / 16 = 17.125, the factor used in middleOf
// and in the gap check. Changing the width means changing those too.
constexpr int gridWidth = 274;
constexpr int gridHeight = 30;

Steps stepsOn (std::initializer_list<int> on)
{
    Steps steps {};
    for (int i : on)
        steps[(size_t) i] = true;
    return steps;
}

// The horizontal middle of step i's cell at the design width.
float middleOf (int step)
{
    return 17.125f * (float) step + 8.5f;
}

int storedMask (const ChopZarnProcessor& p)
{
    // The default of -1 can't equal a mask of sixteen bits (0 to 65535), so a state with no stored
    // property fails the comparison in wrote.
    return (int) p.apvts.state.getProperty ("gateSteps", -1);
}

struct GridFixture : testing::Test
{
    GridFixture() { grid.setSize (gridWidth, gridHeight); }

    // Runs one mouse event and reports whether it wrote the steps to the processor,
    // which marks the gate for re-rendering and records the grid in the saved state.
    bool wrote (const std::function<void()>& event)
    {
        // Cleared before the event, so a flag that is set afterwards can come from this event
        // alone.
        p.dirtyGate = false;
        event();
        const bool written = p.dirtyGate.load();
        if (written)
            EXPECT_EQ (storedMask (p), chop::stepsToMask (p.gateSteps));
        return written;
    }

    bool press (float x)
    {
        // Remembered for dragTo, which passes it as the place where the button went down. The
        // fixed y of 15 is half the grid's height.
        down = { x, 15.0f };
        return wrote ([&] { grid.mouseDown (mouseAt (grid, down, down)); });
    }

    bool dragTo (float x)
    {
        return wrote ([&] { grid.mouseDrag (mouseAt (grid, down, { x, 15.0f })); });
    }

    // Declared before the grid, which is constructed from it and destroyed first.
    ChopZarnProcessor p;
    GateGrid grid { p };
    juce::Point<float> down;
};

TEST_F (GridFixture, PressTogglesAndDragPaintsThePressValueIntoEachStepReached)
{
    p.gateSteps = {};
    EXPECT_TRUE (press (middleOf (3)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 3 }));

    // Step by step to the right: one write each.
    for (int step = 4; step <= 7; ++step)
    {
        EXPECT_TRUE (dragTo (middleOf (step))) << step;
        EXPECT_TRUE (p.gateSteps[(size_t) step]) << step;
    }
    EXPECT_EQ (p.gateSteps, stepsOn ({ 3, 4, 5, 6, 7 }));
    // Bit i stands for step i: steps 3 to 7 give 8 + 16 + 32 + 64 + 128 = 248.
    EXPECT_EQ (storedMask (p), 0b11111000);

    // 128.375 + 4 = 132.375 is still short of step 8's left edge at 137.
    EXPECT_FALSE (dragTo (middleOf (7) + 4.0f)) << "still on step 7";
    EXPECT_TRUE (dragTo (middleOf (6))) << "back onto step 6 writes it again";
    EXPECT_EQ (p.gateSteps, stepsOn ({ 3, 4, 5, 6, 7 }));
}

TEST_F (GridFixture, FastDragFillsEveryStepItJumpedOverInOneWrite)
{
    p.gateSteps = stepsOn ({ 12 });
    EXPECT_TRUE (press (middleOf (3)));
    EXPECT_TRUE (dragTo (middleOf (7)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 3, 4, 5, 6, 7, 12 }));

    // Back over written steps changes nothing; onwards to the left fills the gap too.
    EXPECT_TRUE (dragTo (middleOf (4)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 3, 4, 5, 6, 7, 12 }));
    EXPECT_TRUE (dragTo (middleOf (0)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 0, 1, 2, 3, 4, 5, 6, 7, 12 }));
}

TEST_F (GridFixture, PressOnALitStepClearsAndTheDragClearsToo)
{
    p.gateSteps = stepsOn ({ 0, 1, 2, 5, 9 });
    EXPECT_TRUE (press (middleOf (0)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 1, 2, 5, 9 }));
    // Step 0 was lit, so the press paints "off": the jump to 5 clears 1, 2 and 5 and leaves 3 and
    // 4 off, while 9 lies beyond the drag.
    EXPECT_TRUE (dragTo (middleOf (5)));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 9 }));

    // The cleared accent step shows its dot.
    const auto image = paintImage (gridWidth, gridHeight, [&] (juce::Graphics& g) { grid.paint (g); });
    EXPECT_TRUE (pixelIs (image, (int) middleOf (0), 15, theme::ink80.overlaidWith (theme::accent.withAlpha (0.45f))));
}

TEST_F (GridFixture, MouseBeyondEitherEndWritesTheEndStepOnce)
{
    p.gateSteps = {};
    EXPECT_TRUE (press (middleOf (8)));
    EXPECT_TRUE (dragTo (-500.0f));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
    // Both positions resolve to step 0, where the drag already stands, so nothing is written
    // again.
    EXPECT_FALSE (dragTo (-900.0f));
    EXPECT_FALSE (dragTo (0.0f));

    p.gateSteps = {};
    EXPECT_TRUE (press (middleOf (15)));
    EXPECT_FALSE (dragTo (5000.0f));
    EXPECT_EQ (p.gateSteps, stepsOn ({ 15 }));
}

TEST (GateGridSteps, StepUnderTheMouse)
{
    ChopZarnProcessor p;
    GateGrid grid (p);
    struct Case { int width, x, step; };
    // Rounds down to a step: 136 / 17.125 = 7.94 gives 7, and 137 / 17.125 = 8 gives 8. At width
    // 1, x = 1 would give 16 and is held at 15.
    const std::vector<Case> cases {
        { 274, 0, 0 }, { 274, 17, 0 }, { 274, 18, 1 }, { 274, 136, 7 }, { 274, 137, 8 }, { 274, 273, 15 },
        { 274, -40, 0 }, { 274, 274, 15 }, { 274, 9000, 15 },
        // Under 2 pixels wide the width counts as 1.
        { 1, 0, 0 }, { 1, -3, 0 }, { 1, 1, 15 }, { 1, 5, 15 }, { 0, 0, 0 }, { 0, 1, 15 },
    };
    for (const auto& c : cases)
    {
        grid.setSize (c.width, gridHeight);
        EXPECT_EQ (grid.stepAt ({ c.x, 10 }), c.step) << c.width << " wide at x " << c.x;
    }
}

// Painted cells, sampled at the middle of each cell and on the top edge of its outline,
// which covers half of pixel row 2 over the fill.
struct CellLook
{
    juce::Colour fill, outline, dot;
};

void expectCells (const Steps& steps, const std::function<CellLook (int)>& look)
{
    ChopZarnProcessor p;
    p.gateSteps = steps;
    GateGrid grid (p);
    grid.setSize (gridWidth, gridHeight);
    const auto image = paintImage (gridWidth, gridHeight, [&] (juce::Graphics& g) { grid.paint (g); });

    for (int i = 0; i < 16; ++i)
    {
        const auto expected = look (i);
        const int x = (int) middleOf (i);
        // Four pixels left of the middle, clear of the dot, so the plain fill is seen.
        EXPECT_TRUE (pixelIs (image, x - 4, 8, expected.fill)) << "fill of step " << i;
        EXPECT_TRUE (pixelIs (image, x, 15, expected.fill.overlaidWith (expected.dot))) << "middle of step " << i;
        EXPECT_TRUE (pixelIs (image, x, 2, expected.fill.overlaidWith (expected.outline.withMultipliedAlpha (0.5f)), 3))
            << "outline of step " << i;
        EXPECT_TRUE (pixelIs (image, (int) (17.125f * (float) i), 15, juce::Colours::transparentBlack, 0))
            << "gap before step " << i;
    }
}

// Accents are not the same as beats: 11 and 14 are accents without a brighter outline, and 12 has
// the brighter outline without being an accent.
const std::set<int> accents { 0, 4, 8, 11, 14 };

TEST (GateGridPainting, AllStepsOnAreAccentFilledWithDimOutlinesAndNoDots)
{
    Steps all;
    all.fill (true);
    expectCells (all, [] (int) { return CellLook { theme::accent, theme::accentDim, juce::Colours::transparentBlack }; });
}

TEST (GateGridPainting, AllStepsOffShowAccentCellsWithDotsAndBrighterBeatOutlines)
{
    expectCells ({}, [] (int i) {
        const bool accent = accents.count (i) > 0;
        return CellLook { accent ? theme::ink80 : theme::ink95,
                          theme::paper.withAlpha (i % 4 == 0 ? 0.25f : 0.10f),
                          accent ? theme::accent.withAlpha (0.45f) : juce::Colours::transparentBlack };
    });
}

} // namespace
