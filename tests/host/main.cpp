#include "HostFixture.h"

#include <gtest/gtest.h>

namespace
{
/** The tests run as a JUCE application, as a DAW does: only then does the framework take the X
    server's error reports for itself, and a host window can open on a display without a
    window manager. Without a display the tests that need none still run. */
class HostTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "PelloranTestHost"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
};

juce::JUCEApplicationBase* createHostTestApplication() { return new HostTestApplication(); }
} // namespace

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
    juce::JUCEApplicationBase::createInstance = &createHostTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
