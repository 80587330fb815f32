#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

// The processor needs a message manager (timers, async updates, change messages);
// the tests run on its thread and drive the dispatch loop themselves.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
