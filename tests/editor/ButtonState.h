#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Readies a button, outside any window, to be drawn through a look and feel in the given state. */
inline void setButtonState (juce::Button& button, juce::LookAndFeel& lookAndFeel, juce::Rectangle<int> bounds,
                            bool toggled, bool enabled)
{
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (bounds);
    button.setToggleState (toggled, juce::dontSendNotification);
    button.setEnabled (enabled);
}
