#pragma once

// Runs one disabled test of this host binary in a child process of its own, as a second host:
// for what only a process of its own shows, where the framework shuts down with the last
// instance or the library is unloaded. The parent only reads how the child ends.

#include "HostFixture.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace host
{

struct ChildRun
{
    bool started = false;
    bool hung = false;    // killed after the time allowed
    int status = 0;       // as waitpid gives it
    juce::String output;  // stdout and stderr

    bool exitedWell() const { return started && ! hung && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    std::string howItEnded() const
    {
        if (! started)
            return "never started";
        if (WIFSIGNALED (status))
            return "killed by signal " + std::to_string (WTERMSIG (status)) + (hung ? " (hung)" : "");
        return "exit " + std::to_string (WEXITSTATUS (status));
    }
};

/** Runs the test named (a DISABLED_ one of this binary) on the plug-in under test, with env
    (NAME=value) put before this process's environment, whose entries named in replaced are
    left out. The output goes to log. */
inline ChildRun runChildHost (const juce::String& test, const juce::StringArray& env, const juce::StringArray& replaced,
                              const juce::File& log, int timeoutMs = 90000)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray args { self, pluginPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + test };
    auto environment = env;
    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String variable (*entry);
        if (! replaced.contains (variable.upToFirstOccurrenceOf ("=", false, false)))
            environment.add (variable);
    }

    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.toRawUTF8()));
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (const_cast<char*> (e.toRawUTF8()));
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    ChildRun run;
    run.started = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! run.started)
        return run;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (waitpid (child, &run.status, WNOHANG) == 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
        {
            kill (child, SIGKILL);
            waitpid (child, &run.status, 0);
            run.hung = true;
            break;
        }
        juce::Thread::sleep (20);
    }
    run.output = log.loadFileAsString();
    return run;
}

/** A copy of a recorded take in a folder of its own, for a child host with the stall shim
    (tests/host/stalled_reads) preloaded: the shim holds the take's calls until release exists. */
struct StalledTake
{
    explicit StalledTake (const juce::String& folderName)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (folderName, "", false))
    {
        ready = shim().existsAsFile() && folder.createDirectory()
                && juce::File (PELLORAN_VOCALS_DIR).getChildFile ("sung-12s.wav").copyFileTo (vocal);
    }

    ~StalledTake() { folder.deleteRecursively(); }

    static juce::File shim() { return juce::File (PELLORAN_STALL_SHIM); }

    /** The child's environment that preloads the shim on this take. */
    juce::StringArray environment() const
    {
        return { "LD_PRELOAD=" + shim().getFullPathName(), "PELLORAN_STALL_PATH=" + vocal.getFullPathName(),
                 "PELLORAN_STALL_RELEASE=" + release.getFullPathName() };
    }

    const juce::File folder;
    const juce::File vocal = folder.getChildFile ("stalled take.wav");
    const juce::File release = folder.getChildFile ("release");
    const juce::File log = folder.getChildFile ("child.log");
    bool ready = false;
};

} // namespace host
