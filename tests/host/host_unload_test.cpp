#include "ChildHost.h"
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A host may unload the plug-in's library right after its last instance has gone, while a
// thread of that instance is still stuck in a read from a stalled network drive. When the
// read returns, the thread goes on in the library's code: the library must still be there.
//
// The host is a child process with a read shim preloaded, which holds the decode's reads of
// one file until told to let go; the parent only watches how the child ends.

// Run by the test below, in a child process of its own.
TEST (HostUnload, DISABLED_ChildUnloadsThePlugInWhileItsDecodeIsStuck)
{
    const auto* stalledPath = std::getenv ("PELLORAN_STALL_PATH");
    const auto* releasePath = std::getenv ("PELLORAN_STALL_RELEASE");
    ASSERT_TRUE (stalledPath != nullptr && releasePath != nullptr);
    const juce::File release (releasePath);
    const auto stalled = release.getSiblingFile (release.getFileName() + ".stalled");

    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    host::restoreWithVocal (*plugin, juce::File (stalledPath));
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (! stalled.exists() && juce::Time::getMillisecondCounter() < end)
        host::pumpMessages (10);
    ASSERT_TRUE (stalled.exists()) << "the decode never read the file";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    plugin.reset();
    std::cout << "instance closed in " << juce::Time::getMillisecondCounterHiRes() - start << " ms" << std::endl;

    // The framework's host lets go of the library when its cache of modules goes.
    juce::DeletedAtShutdown::deleteAll();
    std::cout << "library unloaded by the host; still mapped: "
              << (juce::File ("/proc/self/maps").loadFileAsString().contains ("Pelloran.so") ? "yes" : "no") << std::endl;

    ASSERT_TRUE (release.create());
    juce::Thread::sleep (3000); // the read returns, and the decode goes on and ends
    std::cout << "host alive after the read returned" << std::endl;
}

TEST (HostUnload, ALibraryUnloadedWhileAReadIsStuckLeavesTheHostRunning)
{
    const host::StalledTake take ("pelloran-unload");
    ASSERT_TRUE (take.ready) << take.folder.getFullPathName();
    const auto run = host::runChildHost ("HostUnload.DISABLED_ChildUnloadsThePlugInWhileItsDecodeIsStuck",
                                         take.environment(), { "LD_PRELOAD" }, take.log);
    const auto& output = run.output;
    EXPECT_TRUE (run.exitedWell()) << run.howItEnded() << "\n" << output;
    EXPECT_TRUE (output.contains ("library unloaded by the host; still mapped: yes")) << output;
    EXPECT_TRUE (output.contains ("host alive after the read returned")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    for (const auto* line : { "instance closed in", "still mapped" })
        std::cout << output.fromFirstOccurrenceOf (line, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
}
