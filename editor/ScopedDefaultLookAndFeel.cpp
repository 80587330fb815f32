#include "ScopedDefaultLookAndFeel.h"

namespace
{
void makeDefault (juce::LookAndFeel* lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    // Typefaces found through the old default must be looked up again.
    juce::Typeface::clearTypefaceCache();
}
} // namespace

ScopedDefaultLookAndFeel::ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel)
    : installed (&lookAndFeel),
      previous (&juce::LookAndFeel::getDefaultLookAndFeel())
{
    makeDefault (&lookAndFeel);
}

ScopedDefaultLookAndFeel::~ScopedDefaultLookAndFeel()
{
    // Another window may have made its own look and feel the default since: leave that one be.
    if (installed == nullptr || &juce::LookAndFeel::getDefaultLookAndFeel() != installed.get())
        return;

    // A previous default that has gone since leaves the framework's own in place.
    makeDefault (previous.get());
}
