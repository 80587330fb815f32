#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a look and feel the program's default for as long as this object lives, and puts the
    previous default back afterwards. Fonts without a typeface of their own are resolved through
    the default look and feel, so the editor holds one of these for its own look and feel: then
    every text it draws finds the embedded faces, even where the system has no fonts.
    Declare it after the look and feel it installs, so that it goes first. */
class ScopedDefaultLookAndFeel
{
public:
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel);
    ~ScopedDefaultLookAndFeel();

private:
    juce::WeakReference<juce::LookAndFeel> installed, previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
