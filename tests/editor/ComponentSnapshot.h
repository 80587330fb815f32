#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component painted on its own (children included) into a transparent image of its size. */
inline juce::Image snapshotOf (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}
