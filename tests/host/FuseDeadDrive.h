#pragma once

// A real FUSE drive whose link stalls (tests/host/dead_drive_fs), where the machine mounts one:
// every system call on a file of it reaches the drive, as on a NAS.

#include <juce_core/juce_core.h>

#include <thread>

namespace host
{

/** dead_drive_fs mounted over a folder that holds a copy of a recorded take, for as long as this
    lives; mounted is false where the machine offers no FUSE. mode is "reads" (reads past a
    file's first 64 KB hang) or "all" (every lookup, open and read hangs), until release exists.
    More files put into backing show on the mount at once. */
struct FuseDeadDrive
{
    FuseDeadDrive (const juce::File& folder, const char* mode)
        : backing (folder.getChildFile ("backing")), mountPoint (folder.getChildFile ("nas")),
          release (folder.getChildFile ("release")), log (folder.getChildFile ("drive.log"))
    {
        const juce::File program (PELLORAN_DEAD_DRIVE_FS);
        if (! program.existsAsFile() || ! backing.createDirectory() || ! mountPoint.createDirectory()
            || ! juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav").copyFileTo (backing.getChildFile (takeName)))
            return;
        // Attributes are never cached, so that every lookup reaches the drive, as on a hard mount.
        if (! fs.start ({ program.getFullPathName(), backing.getFullPathName(), release.getFullPathName(), mode,
                          log.getFullPathName(), mountPoint.getFullPathName(), "-f", "-o",
                          "ro,attr_timeout=0,entry_timeout=0,negative_timeout=0" }, 0))
            return;
        // Read from the mount table: the mount point itself is not looked at.
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (! mounted && fs.isRunning() && juce::Time::getMillisecondCounter() < end)
        {
            mounted = juce::File ("/proc/self/mountinfo").loadFileAsString().contains (" " + mountPoint.getFullPathName() + " ");
            juce::Thread::sleep (20);
        }
    }

    ~FuseDeadDrive()
    {
        release.create();
        if (comeBack.joinable())
            comeBack.join();
        if (mounted)
        {
            juce::ChildProcess unmount;
            if (unmount.start ({ "fusermount3", "-u", mountPoint.getFullPathName() }, 0))
                unmount.waitForProcessToFinish (10000);
        }
        if (fs.isRunning() && ! fs.waitForProcessToFinish (5000))
            fs.kill();
    }

    /** Lets the drive come back after ms (once), should nothing else have by then: a process
        with calls held by the drive cannot end, not even when killed, until they return. */
    void comeBackAfter (int ms)
    {
        comeBack = std::thread ([this, ms]
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            while (! release.exists() && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (50);
            release.create();
        });
    }

    const juce::String takeName { "take on the nas.wav" };
    const juce::File backing, mountPoint, release, log;
    juce::ChildProcess fs;
    bool mounted = false;

private:
    std::thread comeBack;
};

} // namespace host
