#include "HostFixture.h"

#include <gtest/gtest.h>

// Usage: PelloranTestHost <path to Pelloran.vst3> [gtest flags]
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <Pelloran.vst3>\n", argv[0]);
        return 2;
    }
    host::pluginPath() = juce::String::fromUTF8 (argv[1]);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
