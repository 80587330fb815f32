#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChopZarnProcessor;

/** Shows the rendered loop (which 0) or gate (any other which): bar grid, waveform, playhead
    while previewed and caption; a drag of 8 pixels drags its WAV out. */
class ResultStrip : public juce::Component
{
public:
    ResultStrip (ChopZarnProcessor& processor, int which);
    ~ResultStrip() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

private:
    ChopZarnProcessor& processor;
    int which = 0;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultStrip)
};
