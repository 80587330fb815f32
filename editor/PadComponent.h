#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ChopZarnProcessor;

/** One of the sixteen pad tiles: shows its pad, auditions it on a press and drags it out as a
    WAV file on a drag of 8 pixels. */
class PadComponent : public juce::Component
{
public:
    PadComponent (ChopZarnProcessor& processor, int index);
    ~PadComponent() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<void (int)> onHover;  // the index on enter, -1 on exit
    float flash = 0;                     // click flash 0..1, lowered by the content's timer

private:
    ChopZarnProcessor& processor;
    int index = 0;
    bool dragStarted = false;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadComponent)
};
