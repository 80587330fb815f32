#include "HostFixture.h"
#include "HostWindow.h"
#include "ScreenGrab.h"
#include "XClick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A host closes the plug-in's last instance while the open dialog the plug-in runs as a child of
// the host is still up. The plug-in's framework shuts down with that instance; the dialog must
// still be collected, or it stays a zombie of the host for as long as the host runs.
//
// The host is a child process that finds a stand-in zenity first on its PATH; the parent only
// reads what the child reports.

extern char** environ;

namespace
{

/** One child of this process, as /proc/<pid>/stat gives it. */
struct Child
{
    std::string name;
    char state = '?'; // 'Z' for a zombie: ended, and not collected by its parent
};

std::vector<Child> childrenOfThisProcess()
{
    std::vector<Child> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        if (! entry.getFile().getFileName().containsOnly ("0123456789"))
            continue;
        std::ifstream in ((entry.getFile().getFullPathName() + "/stat").toStdString());
        std::string stat;
        std::getline (in, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        if (std::atoi (stat.c_str() + close + 4) == (int) getpid())
            children.push_back ({ stat.substr (open + 1, close - open - 1), stat[close + 2] });
    }
    return children;
}

int zombies()
{
    const auto children = childrenOfThisProcess();
    return (int) std::count_if (children.begin(), children.end(), [] (const Child& c) { return c.state == 'Z'; });
}

bool dialogRunning()
{
    const auto children = childrenOfThisProcess();
    return std::any_of (children.begin(), children.end(), [] (const Child& c) { return c.name == "zenity" && c.state != 'Z'; });
}

/** Pumps the host's messages until done() or timeoutMs. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        host::pumpMessages (50);
    return done();
}

/** The plug-in has drawn over most of the host window's black. */
bool editorHasDrawn (const host::HostWindow& window)
{
    const auto area = window.getScreenBounds();
    const auto pixels = host::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    const auto black = std::count (pixels.begin(), pixels.end(), 0xff000000u);
    return ! pixels.empty() && black < (std::ptrdiff_t) pixels.size() / 2;
}

/** A new folder under the system's temporary folder, with a name no other process can be given. */
juce::File uniqueTempFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("pelloran-dialog-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

} // namespace

// Run by the test below, in a child process of its own.
TEST (HostDialog, DISABLED_ChildClosesTheLastInstanceWhileItsDialogIsUp)
{
    const auto* startedPath = std::getenv ("PELLORAN_DIALOG_STARTED");
    ASSERT_TRUE (startedPath != nullptr);
    const juce::File started (startedPath);
    ASSERT_GE (host::countMappedTopWindows(), 0) << "needs a display";

    auto plugin = host::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto window = std::make_unique<host::HostWindow> (plugin->createEditorIfNeeded());
    ASSERT_NE (window->editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editorHasDrawn (*window); }, 10000)) << "the plug-in's view never drew";

    // As a person does: the button goes down and up over the vocal strip.
    const auto strip = juce::Rectangle<int> (16, 64, 928, 86) + window->getScreenPosition();
    const auto clicked = host::clickAt (strip.getCentreX(), strip.getCentreY());
    std::cout << "clicked the vocal strip in X window 0x" << std::hex << clicked << " (the host's is 0x"
              << (juce::pointer_sized_uint) window->getWindowHandle() << ")" << std::dec << std::endl;
    ASSERT_TRUE (pumpUntil ([&] { return started.exists(); }, 20000))
        << "the click on the vocal strip never started the dialog";

    window.reset();
    host::pumpMessages (200);
    ASSERT_TRUE (dialogRunning()) << "the dialog is up when the instance goes";
    ASSERT_EQ (zombies(), 0);

    plugin.reset();
    // The framework's host lets go of the library when its cache of modules goes.
    juce::DeletedAtShutdown::deleteAll();
    juce::Thread::sleep (1000);

    const int left = zombies();
    std::cout << "zombies 1 s after the last instance closed: " << left << std::endl;
    EXPECT_EQ (left, 0) << "the killed dialog was never collected";
}

TEST (HostDialog, ClosingTheLastInstanceWithItsDialogUpLeavesNoZombie)
{
    if (host::countMappedTopWindows() < 0)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    const auto folder = uniqueTempFolder();
    ASSERT_TRUE (folder.isDirectory());
    const auto started = folder.getChildFile ("started");
    const auto log = folder.getChildFile ("child.log");

    // A dialog nobody answers. It first takes 64 MiB, as heavy as a desktop program: such a
    // program takes tens of milliseconds to go after the kill, while a bare shell has gone
    // before the host has finished closing the instance. Then it notes that it is up, and
    // stays up; bounded, so that it ends by itself should the host be killed.
    const auto zenity = folder.getChildFile ("zenity");
    ASSERT_TRUE (zenity.replaceWithText ("#!/bin/sh\n"
                                         "heavy=x; i=0\n"
                                         "while [ $i -lt 26 ]; do heavy=$heavy$heavy; i=$((i + 1)); done\n"
                                         ": > '" + started.getFullPathName() + "'\n"
                                         "i=0\n"
                                         "while [ $i -lt 2400 ]; do sleep 0.05; i=$((i + 1)); done\n"
                                         "exit 1\n",
                                         false, false, "\n"));
    ASSERT_EQ (chmod (zenity.getFullPathName().toRawUTF8(), 0755), 0);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray args { self, host::pluginPath(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=HostDialog.DISABLED_ChildClosesTheLastInstanceWhileItsDialogIsUp" };
    // zenity, not kdialog: found first on the PATH, and no KDE session.
    const auto* path = std::getenv ("PATH");
    juce::StringArray env { "PATH=" + folder.getFullPathName() + (path != nullptr ? ":" + juce::String (path) : juce::String()),
                            "PELLORAN_DIALOG_STARTED=" + started.getFullPathName() };
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! juce::String (*entry).startsWith ("PATH=") && ! juce::String (*entry).startsWith ("KDE_FULL_SESSION="))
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
    EXPECT_TRUE (output.contains ("zombies 1 s after the last instance closed: 0")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    std::cout << output.fromFirstOccurrenceOf ("zombies 1 s after", true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    folder.deleteRecursively();
}
