#include "ChildHost.h"
#include "HostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

// A producer whose vocals live on a network drive that has gone: the host reopens the project,
// restoring a state that names the vocal, closes the instance and makes a new one, again and
// again. The instance's message thread must never look at the file: with it held, the host's
// close would wait for it, and with the editor open the host's whole window would.
//
// The host is a child process with a shim preloaded that holds every stat, open, access and
// decode read of the vocal's path until told to let go, as a hard mount whose server has gone
// does, and notes the name of each thread that came in. The parent only reads how it ended.

namespace
{

int fromEnvironment (const char* name, int fallback)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value).getIntValue() : fallback;
}

/** Times the longest stretch in which the host's message thread did not come back to its loop. */
class SilenceWatch
{
public:
    SilenceWatch()
        : watcher ([this]
          {
              while (! done.load())
              {
                  std::this_thread::sleep_for (std::chrono::milliseconds (2));
                  const double silent = now() - lastBeat.load();
                  longest.store (std::max (longest.load(), silent));
                  if (silent > 100.0 && ! inLongSilence)
                      ++silencesOver100;
                  inLongSilence = silent > 100.0;
              }
          })
    {
    }

    ~SilenceWatch()
    {
        done.store (true);
        watcher.join();
    }

    void beat() { lastBeat.store (now()); }

    /** Pumps the host's messages for ms, beating after every slice. */
    void pumpFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
        {
            host::pumpMessages (5);
            beat();
        }
    }

    std::atomic<double> longest { 0 };
    std::atomic<int> silencesOver100 { 0 };

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    std::atomic<double> lastBeat { now() };
    std::atomic<bool> done { false };
    bool inLongSilence = false;
    std::thread watcher;
};

} // namespace

// Run by the test below, in a child process of its own.
TEST (HostStalledDrive, DISABLED_ChildRecreatesAnInstanceWhoseVocalIsOnADeadDrive)
{
    const auto* stalledPath = std::getenv ("PELLORAN_STALL_PATH");
    const auto* releasePath = std::getenv ("PELLORAN_STALL_RELEASE");
    ASSERT_TRUE (stalledPath != nullptr && releasePath != nullptr);
    const juce::File release (releasePath);
    const int totalMs = fromEnvironment ("PELLORAN_RECREATE_FOR_MS", 4000);
    const int periodMs = fromEnvironment ("PELLORAN_RECREATE_EVERY_MS", 1000);

    // The module is loaded once before the watch starts, as a host has it loaded by the time
    // a project opens.
    host::loadPlugin().reset();

    SilenceWatch watch;
    int closes = 0;
    double longestClose = 0;
    const auto start = juce::Time::getMillisecondCounter();
    while ((int) (juce::Time::getMillisecondCounter() - start) < totalMs)
    {
        watch.beat();
        auto plugin = host::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        host::restoreWithVocal (*plugin, juce::File (stalledPath));
        watch.beat();
        watch.pumpFor (periodMs);

        const auto closing = juce::Time::getMillisecondCounterHiRes();
        plugin.reset();
        longestClose = std::max (longestClose, juce::Time::getMillisecondCounterHiRes() - closing);
        ++closes;
        watch.beat();
    }
    watch.pumpFor (50);
    std::cout << "closes: " << closes << std::endl;
    std::cout << "longest close: " << longestClose << " ms" << std::endl;
    std::cout << "host's message thread longest silent: " << watch.longest.load() << " ms, silent over 100 ms "
              << watch.silencesOver100.load() << " times" << std::endl;

    // The framework shuts down with the last instance; then the drive comes back, and every
    // instance's stuck decode returns into a library that must still be there.
    juce::DeletedAtShutdown::deleteAll();
    ASSERT_TRUE (release.create());
    juce::Thread::sleep (3000);
    std::cout << "host alive after the drive came back" << std::endl;
}

TEST (HostStalledDrive, RecreatingAnInstanceWhoseVocalIsOnADeadDriveNeverWaitsForTheDrive)
{
    const host::StalledTake take ("pelloran-dead-drive");
    ASSERT_TRUE (take.ready) << take.folder.getFullPathName();

    // PELLORAN_RECREATE_FOR_MS and PELLORAN_RECREATE_EVERY_MS make it the long check: 90000
    // and 5000 recreate an instance every 5 s for 90 s.
    const int totalMs = fromEnvironment ("PELLORAN_RECREATE_FOR_MS", 4000);
    const int periodMs = fromEnvironment ("PELLORAN_RECREATE_EVERY_MS", 1000);
    auto environment = take.environment();
    environment.addArray ({ "PELLORAN_STALL_LOOKUPS=1", "PELLORAN_RECREATE_FOR_MS=" + juce::String (totalMs),
                            "PELLORAN_RECREATE_EVERY_MS=" + juce::String (periodMs) });
    const auto run = host::runChildHost ("HostStalledDrive.DISABLED_ChildRecreatesAnInstanceWhoseVocalIsOnADeadDrive",
                                         environment, { "LD_PRELOAD", "PELLORAN_RECREATE_FOR_MS", "PELLORAN_RECREATE_EVERY_MS" },
                                         take.log, totalMs + 60000);
    const auto& output = run.output;
    EXPECT_TRUE (run.exitedWell()) << run.howItEnded() << "\n" << output;
    EXPECT_TRUE (output.contains ("host alive after the drive came back")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    const int closes = output.fromFirstOccurrenceOf ("closes: ", false, false).getIntValue();
    EXPECT_GE (closes, totalMs / (periodMs + 1000)) << "a close waited for the drive";

    // Only the decode workers ever went to the drive: no message thread, the host's or the plug-in's.
    juce::StringArray callers;
    callers.addLines (take.release.getSiblingFile ("release.callers").loadFileAsString().trim());
    EXPECT_FALSE (callers.isEmpty()) << "the restored vocal was never looked for";
    for (const auto& caller : callers)
        EXPECT_EQ (caller, "Pelloran decode");

    for (const auto* line : { "closes:", "longest close:", "longest silent:" })
        std::cout << output.fromFirstOccurrenceOf (line, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    std::cout << "threads that looked the vocal up: " << callers.size() << std::endl;
}
