#include "HostFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A host may unload the plug-in's library right after its last instance has gone, while a
// thread of that instance is still stuck in a read from a stalled network drive. When the
// read returns, the thread goes on in the library's code: the library must still be there.
//
// The host is a child process with a read shim preloaded, which holds the decode's reads of
// one file until told to let go; the parent only watches how the child ends.

extern char** environ;

namespace
{

juce::File shimLibrary() { return juce::File (PELLORAN_STALL_SHIM); }

} // namespace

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
    ASSERT_TRUE (shimLibrary().existsAsFile()) << shimLibrary().getFullPathName();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelloran-unload", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto vocal = folder.getChildFile ("stalled take.wav");
    ASSERT_TRUE (juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav").copyFileTo (vocal));
    const auto log = folder.getChildFile ("child.log");

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray args { self, host::pluginPath(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=HostUnload.DISABLED_ChildUnloadsThePlugInWhileItsDecodeIsStuck" };
    juce::StringArray env { "LD_PRELOAD=" + shimLibrary().getFullPathName(),
                            "PELLORAN_STALL_PATH=" + vocal.getFullPathName(),
                            "PELLORAN_STALL_RELEASE=" + folder.getChildFile ("release").getFullPathName() };
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! juce::String (*entry).startsWith ("LD_PRELOAD="))
            env.add (*entry);

    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);
    for (auto& e : env)
        envp.push_back (const_cast<char*> (e.toRawUTF8()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int failed = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (failed, 0);

    int status = 0;
    const auto end = juce::Time::getMillisecondCounter() + 90000;
    while (waitpid (child, &status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            ADD_FAILURE() << "the host hung";
            break;
        }
        juce::Thread::sleep (20);
    }
    const auto output = log.loadFileAsString();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << (WIFSIGNALED (status) ? "killed by signal " + std::to_string (WTERMSIG (status)) : "exit " + std::to_string (WEXITSTATUS (status)))
        << "\n" << output;
    EXPECT_TRUE (output.contains ("library unloaded by the host; still mapped: yes")) << output;
    EXPECT_TRUE (output.contains ("host alive after the read returned")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    for (const auto* line : { "instance closed in", "still mapped" })
        std::cout << output.fromFirstOccurrenceOf (line, true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    folder.deleteRecursively();
}
