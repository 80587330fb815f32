/*
 * Turns mouse presses and drags into on/off gate steps and draws them as a row of cells. The
 * processor holds the steps: both handlers copy gateSteps, change the copy and hand it back whole
 * through setGateSteps, while paint reads them afresh. mouseDown settles the value and the
 * starting step that later mouseDrag calls work from.
 */
#include "GateGrid.h"

#include "ChopZarnProcessor.h"
#include "Theme.h"

namespace
{
constexpr int numSteps = 16;

// The five-count kick grid: beats 0, 1, 2, 2.75 and 3.5 of the bar.
bool isAccent (int step)
{
    return step == 0 || step == 4 || step == 8 || step == 11 || step == 14;
}
} // namespace

GateGrid::GateGrid (ChopZarnProcessor& p) : processor (p) {}

GateGrid::~GateGrid() = default;

int GateGrid::stepAt (juce::Point<int> position) const
{
    // A width below 2 counts as 1, so the division is defined before layout. The clamp keeps a
    // drag past either edge on step 0 or 15. At width 320, x = 50 gives 800 / 320, step 2.
    const int width = getWidth() >= 2 ? getWidth() : 1;
    return juce::jlimit (0, numSteps - 1, numSteps * position.x / width);
}

void GateGrid::mouseDown (const juce::MouseEvent& event)
{
    auto steps = processor.gateSteps;
    const int s = stepAt (event.getPosition());

    paintValue = ! steps[(size_t) s];
    steps[(size_t) s] = paintValue;
    lastStep = s;

    processor.setGateSteps (steps);
    repaint();
}

void GateGrid::mouseDrag (const juce::MouseEvent& event)
{
    const int s = stepAt (event.getPosition());
    if (s == lastStep)
        return;

    // A fast drag can cross several steps between two events: fill every step from the
    // one written last up to this one, so none of the crossed steps is skipped.
    auto steps = processor.gateSteps;
    // Moving from step 3 to 7 fills 4 to 7; moving back from 7 to 3 fills 3 to 6.
    const int from = lastStep < 0 ? s : (s > lastStep ? lastStep + 1 : lastStep - 1);
    for (int i = juce::jmin (from, s); i <= juce::jmax (from, s); ++i)
        steps[(size_t) i] = paintValue;
    lastStep = s;

    processor.setGateSteps (steps);
    repaint();
}

void GateGrid::paint (juce::Graphics& g)
{
    const auto steps = processor.gateSteps;
    const float cw = (float) getWidth() / numSteps;
    const float cellHeight = juce::jmax ((float) getHeight() - 3.0f, 0.0f);

    for (int i = 0; i < numSteps; ++i)
    {
        const juce::Rectangle<float> cell (i * cw + 1.5f, 1.5f, juce::jmax (cw - 3.0f, 0.0f), cellHeight);
        const bool on = steps[(size_t) i];
        const bool accent = isAccent (i);

        g.setColour (on ? theme::accent : (accent ? theme::ink80 : theme::ink95));
        g.fillRect (cell);

        g.setColour (on ? theme::accentDim : theme::paper.withAlpha (i % 4 == 0 ? 0.25f : 0.10f));
        g.drawRect (cell, 1.0f);

        if (accent && ! on)
        {
            g.setColour (theme::accent.withAlpha (0.45f));
            g.fillEllipse (cell.getCentreX() - 2.0f, cell.getCentreY() - 2.0f, 4.0f, 4.0f);
        }
    }
}
