#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small labelled strip to drag files out of: a drag of 8 pixels asks its provider for full
    paths and drags them into the host. A click does nothing. */
class DragChip : public juce::Component
{
public:
    DragChip (juce::String label, std::function<juce::StringArray()> files);
    ~DragChip() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    std::function<juce::StringArray()> files;
    bool primary = false;  // drawn filled in the accent colour
    juce::String label;    // the owner may change it, then repaints

private:
    bool dragStarted = false;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragChip)
};
