#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// Fonts, images and components need the framework's GUI side set up; no display is used.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
