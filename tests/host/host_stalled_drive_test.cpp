#include "ChildHost.h"
#include "FuseDeadDrive.h"
#include "HostFixture.h"
#include "SilenceWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

    host::SilenceWatch watch;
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

namespace
{

/** Runs the child above on vocal, with env added to its environment (replacing those named in
    replaced), and checks that it recreated its instance throughout and ended well. The time
    is PELLORAN_RECREATE_FOR_MS and PELLORAN_RECREATE_EVERY_MS when they are set: 90000 and
    5000 recreate an instance every 5 s for 90 s. */
void expectRecreatedThroughout (const juce::File& vocal, const juce::File& release, juce::StringArray env,
                                juce::StringArray replaced, const juce::File& log)
{
    const int totalMs = fromEnvironment ("PELLORAN_RECREATE_FOR_MS", 4000);
    const int periodMs = fromEnvironment ("PELLORAN_RECREATE_EVERY_MS", 1000);
    env.addArray ({ "PELLORAN_STALL_PATH=" + vocal.getFullPathName(), "PELLORAN_STALL_RELEASE=" + release.getFullPathName(),
                    "PELLORAN_RECREATE_FOR_MS=" + juce::String (totalMs), "PELLORAN_RECREATE_EVERY_MS=" + juce::String (periodMs) });
    replaced.addArray ({ "PELLORAN_STALL_PATH", "PELLORAN_STALL_RELEASE", "PELLORAN_RECREATE_FOR_MS", "PELLORAN_RECREATE_EVERY_MS" });
    const auto run = host::runChildHost ("HostStalledDrive.DISABLED_ChildRecreatesAnInstanceWhoseVocalIsOnADeadDrive",
                                         env, replaced, log, totalMs + 60000);
    const auto& output = run.output;
    EXPECT_TRUE (run.exitedWell()) << run.howItEnded() << "\n" << output;
    EXPECT_TRUE (output.contains ("host alive after the drive came back")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    const int closes = output.fromFirstOccurrenceOf ("closes: ", false, false).getIntValue();
    EXPECT_GE (closes, totalMs / (periodMs + 1000)) << "a close waited for the drive";
    for (const auto* line : { "closes:", "longest close:", "longest silent:" })
        std::cout << output.fromFirstOccurrenceOf (line, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
}

/** The threads named in the lines of a drive's log (the last word of each), which must all be
    decode workers: no message thread, the host's or the plug-in's, ever went to the drive. */
void expectOnlyDecodeWorkersIn (const juce::File& log)
{
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString().trim());
    EXPECT_FALSE (lines.isEmpty()) << "the restored vocal was never looked for";
    for (const auto& line : lines)
        EXPECT_TRUE (line.endsWith (" Pelloran decode") || line == "Pelloran decode") << line;
    std::cout << "calls held by the drive: " << lines.size() << std::endl;
}

} // namespace

TEST (HostStalledDrive, RecreatingAnInstanceWhoseVocalIsOnADeadDriveNeverWaitsForTheDrive)
{
    // Every stat, open, access and decode read of the take is held by the preloaded shim.
    const host::StalledTake take ("pelloran-dead-drive");
    ASSERT_TRUE (take.ready) << take.folder.getFullPathName();
    auto env = take.environment();
    env.add ("PELLORAN_STALL_LOOKUPS=1");
    expectRecreatedThroughout (take.vocal, take.release, env, { "LD_PRELOAD", "PELLORAN_STALL_LOOKUPS" }, take.log);
    expectOnlyDecodeWorkersIn (take.release.getSiblingFile ("release.callers"));
}

// The same on a real FUSE drive, where every system call on the take reaches the drive: "reads"
// as a NAS whose link drops (reads past the first 64 KB hang, and so does the next open of the
// file, in the kernel), "all" as a hard mount whose server has gone (lookups and opens hang too).
TEST (HostStalledDrive, RecreatingAnInstanceWhoseVocalIsOnAStalledFuseDriveNeverWaitsForTheDrive)
{
    for (const auto* mode : { "reads", "all" })
    {
        SCOPED_TRACE (mode);
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("pelloran-fuse-drive", "", false);
        ASSERT_TRUE (folder.createDirectory());
        {
            host::FuseDeadDrive drive (folder, mode);
            if (! drive.mounted)
            {
                folder.deleteRecursively();
                GTEST_SKIP() << "this machine mounts no FUSE drive (fuse3 and /dev/fuse)";
            }
            expectRecreatedThroughout (drive.mountPoint.getChildFile (drive.takeName), drive.release, {}, {},
                                       folder.getChildFile ("child.log"));
            expectOnlyDecodeWorkersIn (drive.log);
        }
        folder.deleteRecursively();
    }
}
