#include "../fixtures/TempFolders.h"
#include "ChildHost.h"
#include "FuseDeadDrive.h"
#include "HostFixture.h"
#include "HostWindow.h"
#include "ScreenGrab.h"
#include "SilenceWatch.h"
#include "XClick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/syscall.h>

// A producer opens a project whose vocal lives on a NAS that has just dropped off the network:
// the restored take's decode sits in a read of the drive. They pick a take from their own disk
// instead; it must become the vocal as fast as on an idle instance, while the drive is still
// down. Then, not knowing the drive is gone, they pick take after take from it: each of those
// holds a decode thread for as long as the drive is down, and the instance must not start a
// thread for every one of them. The host's window stays responsive throughout, and the close
// at the end returns at once.
//
// The host is a child process with the editor in a real window; the open dialog is a stand-in
// zenity first on its PATH that answers each run with the next line of a list. The parent
// mounts the drive and only reads what the child reports.

namespace
{

/** Far above what a close takes, far below a wait for a drive or for a stuck thread. */
constexpr double promptMs = 250.0;

/** Takes on the dead drive picked after the local one. */
constexpr int deadPicks = 20;

juce::File fromEnvironment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::File (juce::String::fromUTF8 (value)) : juce::File();
}

/** The plug-in has drawn over most of the host window's black. */
bool editorHasDrawn (const host::HostWindow& window)
{
    const auto area = window.getScreenBounds();
    const auto pixels = host::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    const auto black = std::count (pixels.begin(), pixels.end(), 0xff000000u);
    return ! pixels.empty() && black < (std::ptrdiff_t) pixels.size() / 2;
}

juce::String vocalPathOf (juce::AudioPluginInstance& plugin)
{
    return host::componentStateOf (plugin).tree.getProperty ("vocalPath").toString();
}

/** The threads of this process; of them, the plug-in's decode threads, and of those, the ones
    inside a system call other than the wait for work: held by the drive. */
struct Threads
{
    int all = 0, decoding = 0, held = 0;

    bool operator== (const Threads& other) const { return all == other.all && decoding == other.decoding && held == other.held; }
};

Threads threadsOfThisProcess()
{
    Threads threads;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        ++threads.all;
        if (task.getFile().getChildFile ("comm").loadFileAsString().trim() != "Pelloran decode")
            continue;
        ++threads.decoding;
        const auto call = task.getFile().getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).trim();
        if (call != juce::String (SYS_futex) && call != "running")
            ++threads.held;
    }
    return threads;
}

/** The threads once they have stayed the same for a second (within 15 s), pumping meanwhile. */
Threads settledThreads (host::SilenceWatch& watch)
{
    auto threads = threadsOfThisProcess();
    auto sameSince = juce::Time::getMillisecondCounter();
    const auto end = sameSince + 15000;
    while (juce::Time::getMillisecondCounter() - sameSince < 1000 && juce::Time::getMillisecondCounter() < end)
    {
        watch.pumpFor (50);
        if (const auto now = threadsOfThisProcess(); ! (now == threads))
        {
            threads = now;
            sameSince = juce::Time::getMillisecondCounter();
        }
    }
    return threads;
}

} // namespace

// Run by the test below, in a child process of its own.
TEST (HostLoadOrder, DISABLED_ChildPicksALocalTakeWhileTheRestoredOneIsStuckOnADeadDrive)
{
    const auto stalled = fromEnvironment ("PELLORAN_DRIVE_TAKE");
    const auto driveLog = fromEnvironment ("PELLORAN_DRIVE_LOG");
    const auto release = fromEnvironment ("PELLORAN_DRIVE_RELEASE");
    const auto answered = fromEnvironment ("PELLORAN_DIALOG_ANSWERED");
    juce::StringArray picks;
    picks.addLines (fromEnvironment ("PELLORAN_DIALOG_PICKS").loadFileAsString().trim());
    ASSERT_EQ (picks.size(), 1 + deadPicks);
    ASSERT_TRUE (stalled != juce::File() && driveLog != juce::File() && release != juce::File());
    ASSERT_GE (host::countMappedTopWindows(), 0) << "needs a display";
    const auto local = picks[0];
    // However this ends, the drive comes back first: this process could not end while the
    // drive holds its calls.
    const juce::ScopeGuard driveComesBack { [&] { release.create(); } };

    // The module is loaded once before anything is timed, as a host has it loaded by the time
    // a project opens.
    host::loadPlugin().reset();

    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto window = std::make_unique<host::HostWindow> (plugin->createEditorIfNeeded());
    ASSERT_NE (window->editor, nullptr);
    ASSERT_TRUE (host::pumpUntil ([&] { return editorHasDrawn (*window); }, 10000)) << "the plug-in's view never drew";

    host::SilenceWatch watch;
    host::restoreWithVocal (*plugin, stalled);
    watch.beat();
    ASSERT_TRUE (watch.pumpUntil ([&] { return driveLog.loadFileAsString().isNotEmpty(); }, 10000))
        << "the restored take never reached the drive";

    // As a person does: a click on the vocal strip, then the dialog answers. A click while the
    // last dialog has not quite gone opens nothing, and is made again.
    const auto strip = juce::Rectangle<int> (16, 64, 928, 86) + window->getScreenPosition();
    const auto answers = [&] { return answered.loadFileAsString().retainCharacters ("\n").length(); };
    const auto pick = [&] (int nth)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            host::clickAt (strip.getCentreX(), strip.getCentreY());
            watch.beat();
            if (watch.pumpUntil ([&] { return answers() >= nth; }, 1000))
            {
                // The plug-in reads the answer once the dialog has gone, on a timer of its own.
                watch.pumpFor (150);
                return true;
            }
        }
        return false;
    };

    const auto clicked = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (pick (1)) << "the click on the vocal strip never opened the dialog";
    const bool localLoaded = watch.pumpUntil ([&] { return vocalPathOf (*plugin) == local; }, 10000);
    std::cout << "local take became the vocal after: "
              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - clicked) << " ms"
              << (localLoaded ? "" : " (never, within 10 s)") << std::endl;
    EXPECT_TRUE (localLoaded) << "the take on the dead drive held up the local one";

    const auto before = settledThreads (watch);
    int picked = 0;
    while (picked < deadPicks && pick (2 + picked))
        ++picked;
    EXPECT_EQ (picked, deadPicks) << "a click on the vocal strip opened no dialog";
    const auto after = settledThreads (watch);
    std::cout << "threads before the twenty: " << before.all << ", after: " << after.all << std::endl;
    std::cout << "decode threads before the twenty: " << before.decoding << " (held by the drive: " << before.held
              << "), after: " << after.decoding << " (held by the drive: " << after.held << ")" << std::endl;
    EXPECT_LE (after.all - before.all, 4) << "a thread for every load stuck on the drive";
    EXPECT_GT (after.held, before.held) << "no take picked from the drive ever held a decode thread";
    // None of them can be read while the drive is down.
    EXPECT_EQ (vocalPathOf (*plugin), local);

    const auto closing = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    const auto editorClosed = juce::Time::getMillisecondCounterHiRes();
    plugin.reset();
    const auto instanceClosed = juce::Time::getMillisecondCounterHiRes();
    watch.beat();
    std::cout << "editor closed in " << editorClosed - closing << " ms, instance closed in "
              << instanceClosed - editorClosed << " ms" << std::endl;
    EXPECT_LT (editorClosed - closing, promptMs);
    EXPECT_LT (instanceClosed - editorClosed, promptMs);
    watch.pumpFor (50);
    std::cout << "longest silence: " << juce::roundToInt (watch.longest.load()) << " ms, silent over 100 ms "
              << watch.silencesOver100.load() << " times" << std::endl;
    // A message thread that went to the drive would be silent for as long as the drive is down.
    EXPECT_LT (watch.longest.load(), 1000.0);

    // The framework shuts down with the last instance; then the drive comes back, and every
    // stuck decode returns into a library that must still be there.
    juce::DeletedAtShutdown::deleteAll();
    ASSERT_TRUE (release.create());
    juce::Thread::sleep (3000);
    std::cout << "host alive after the drive came back" << std::endl;
}

// "reads": a NAS whose link drops (reads past a file's first 64 KB hang); "all": a hard mount
// whose server has gone (lookups and opens hang too).
TEST (HostLoadOrder, ALocalTakeLoadsAtOnceWhileTakesOnAStalledFuseDriveHoldTheirThreads)
{
    if (host::countMappedTopWindows() < 0)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    for (const auto* mode : { "reads", "all" })
    {
        SCOPED_TRACE (mode);
        const auto folder = fixtures::uniqueTempFolder ("pelloran-load-order");
        ASSERT_TRUE (folder.isDirectory());
        {
            host::FuseDeadDrive drive (folder, mode);
            if (! drive.mounted)
            {
                folder.deleteRecursively();
                GTEST_SKIP() << "this machine mounts no FUSE drive (fuse3 and /dev/fuse)";
            }

            // The local take first, then takes on the drive, each a file of its own there: a
            // read of each hangs, and in "all" a look at its name too.
            const juce::File vocals (PELLORAN_VOCALS_DIR);
            const auto local = folder.getChildFile ("local").getChildFile ("take at hand.wav");
            ASSERT_TRUE (local.getParentDirectory().createDirectory());
            ASSERT_TRUE (vocals.getChildFile ("sung-male-9s.wav").copyFileTo (local));
            juce::StringArray picks { local.getFullPathName() };
            for (int i = 1; i <= deadPicks; ++i)
            {
                const auto name = "take " + juce::String (i) + " on the nas.wav";
                ASSERT_TRUE (vocals.getChildFile ("sung-12s.wav").copyFileTo (drive.backing.getChildFile (name)));
                picks.add (drive.mountPoint.getChildFile (name).getFullPathName());
            }
            const auto pickList = folder.getChildFile ("picks");
            const auto answered = folder.getChildFile ("answered");
            ASSERT_TRUE (pickList.replaceWithText (picks.joinIntoString ("\n") + "\n", false, false, "\n"));

            // zenity, not kdialog: found first on the PATH, and no KDE session. Each run prints
            // the next line of the list and notes that it answered.
            const auto bin = folder.getChildFile ("bin");
            const auto zenity = bin.getChildFile ("zenity");
            ASSERT_TRUE (bin.createDirectory());
            ASSERT_TRUE (answered.create());
            ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\n"
                                                 "n=$(($(wc -l < '" + answered.getFullPathName() + "') + 1))\n"
                                                 "sed -n \"${n}p\" '" + pickList.getFullPathName() + "'\n"
                                                 "echo \"$n\" >> '" + answered.getFullPathName() + "'\n",
                                                 false, false, "\n"));
            ASSERT_EQ (chmod (zenity.getFullPathName().toRawUTF8(), 0755), 0);

            const int childMs = 120000;
            drive.comeBackAfter (childMs + 2000);
            const auto* path = std::getenv ("PATH");
            const auto run = host::runChildHost (
                "HostLoadOrder.DISABLED_ChildPicksALocalTakeWhileTheRestoredOneIsStuckOnADeadDrive",
                { "PATH=" + bin.getFullPathName() + (path != nullptr ? ":" + juce::String (path) : juce::String()),
                  "PELLORAN_DRIVE_TAKE=" + drive.mountPoint.getChildFile (drive.takeName).getFullPathName(),
                  "PELLORAN_DRIVE_LOG=" + drive.log.getFullPathName(),
                  "PELLORAN_DRIVE_RELEASE=" + drive.release.getFullPathName(),
                  "PELLORAN_DIALOG_PICKS=" + pickList.getFullPathName(),
                  "PELLORAN_DIALOG_ANSWERED=" + answered.getFullPathName() },
                { "PATH", "KDE_FULL_SESSION" }, folder.getChildFile ("child.log"), childMs);
            const auto& output = run.output;
            EXPECT_TRUE (run.exitedWell()) << run.howItEnded() << "\n" << output;
            EXPECT_TRUE (output.contains ("host alive after the drive came back")) << output;
            EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
            EXPECT_FALSE (output.contains ("Leaked objects detected")) << output;
            std::cout << mode << ":" << std::endl;
            for (const auto* line : { "local take became the vocal after:", "threads before the twenty:", "decode threads before",
                                      "editor closed in", "longest silence:" })
                std::cout << "  " << output.fromFirstOccurrenceOf (line, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;

            // Only decode threads ever went to the drive, never a message thread. (A lookup
            // behind another that hangs in the same folder waits in the kernel, unseen here.)
            juce::StringArray held;
            held.addLines (drive.log.loadFileAsString().trim());
            held.removeEmptyStrings();
            EXPECT_FALSE (held.isEmpty()) << "the restored take was never looked for";
            for (const auto& call : held)
                EXPECT_TRUE (call.endsWith (" Pelloran decode")) << call;
            std::cout << "  calls held by the drive: " << held.size() << std::endl;
        }
        folder.deleteRecursively();
    }
}
