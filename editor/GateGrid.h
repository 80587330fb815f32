#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChopZarnProcessor;

/** The sixteen gate steps of one bar: a press toggles a step, a drag paints that value on. */
class GateGrid : public juce::Component
{
public:
    explicit GateGrid (ChopZarnProcessor& processor);
    ~GateGrid() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The step under a position's x, 0 to 15. */
    int stepAt (juce::Point<int> position) const;

private:
    ChopZarnProcessor& processor;
    bool paintValue = true;
    int lastStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateGrid)
};
