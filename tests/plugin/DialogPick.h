#pragma once

#include "VocalPicker.h"

/** Clicks p's vocal strip open and picks file in the dialog, which answers at once. */
inline void pickInDialog (ChopZarnProcessor& p, const juce::File& file)
{
    VocalPicker::setLauncher ([file] (VocalPicker::Completion completion) { completion (file); });
    VocalPicker::of (p).open (nullptr);
    VocalPicker::setLauncher ({});
}
