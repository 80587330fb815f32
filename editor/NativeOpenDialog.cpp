#include "NativeOpenDialog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// One path is all a dialog prints; anything longer is not an answer.
constexpr size_t maxPrinted = 64 * 1024;

/** What waitpid says of one child, asked without waiting. */
struct Wait
{
    bool ended = false;      // it has gone, or is no longer this process's to collect
    bool exitedWell = false; // it exited with 0, or its status cannot be known
};

Wait collect (pid_t pid)
{
    for (;;)
    {
        int status = 0;
        const auto result = waitpid (pid, &status, WNOHANG);
        if (result == pid)
            return { true, WIFEXITED (status) && WEXITSTATUS (status) == 0 };
        if (result == 0)
            return {};
        // ECHILD: the host collected it itself, or ignores SIGCHLD; what it printed is all
        // there is to go by.
        if (errno != EINTR)
            return { true, true };
    }
}

/** Waits, when it goes, until the killed child has gone, and collects it: let go of on a
    thread that may wait. A forgotten one waits for nothing. */
struct ChildCollection
{
    explicit ChildCollection (pid_t child) : pid (child) {}

    ~ChildCollection()
    {
        int status = 0;
        while (pid > 0 && waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }

    mutable pid_t pid;
};

/** Collects killed dialogs where no thread can wait for them: one for the process, polling
    each of their ids on the message thread without waiting, until the framework shuts down. */
class Reaper final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static void collectLater (pid_t pid)
    {
        // Once the framework has gone, nothing is left to poll with.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return;
        if (instance == nullptr)
            instance = new Reaper();
        instance->pids.push_back (pid);
        instance->startTimer (20);
    }

private:
    Reaper() = default;

    ~Reaper() override
    {
        poll();
        instance = nullptr;
    }

    void timerCallback() override
    {
        poll();
        if (pids.empty())
            stopTimer();
    }

    void poll()
    {
        pids.erase (std::remove_if (pids.begin(), pids.end(), [] (pid_t pid) { return collect (pid).ended; }),
                    pids.end());
    }

    static inline Reaper* instance = nullptr;
    std::vector<pid_t> pids;
};

std::optional<juce::File> onPath (const char* name)
{
    const auto* path = std::getenv ("PATH");
    if (path == nullptr)
        return {};
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        // A relative entry would be read against the host's working directory, which says
        // nothing about the programs installed.
        if (! folder.startsWithChar ('/'))
            continue;
        const auto file = juce::File (folder).getChildFile (name);
        if (file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0)
            return file;
    }
    return {};
}

/** The window of this process the dialog should stand over, as the desktop names it; 0 for none. */
juce::uint64 windowToStandOver()
{
    if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
        return (juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle();
    return 0;
}

juce::StringArray argumentsFor (const NativeOpenDialog::Program& program, const juce::String& title,
                                const juce::String& patterns, const juce::File& startIn, juce::uint64 window)
{
    juce::StringArray args { program.file.getFileName() };
    if (program.isKDialog)
    {
        args.add ("--title=" + title);
        if (window != 0)
            args.addArray ({ "--attach", juce::String (window) });
        args.addArray ({ "--getopenfilename", startIn.getFullPathName(), "(" + patterns.replaceCharacter (';', ' ') + ")" });
    }
    else
    {
        // zenity opens in its working directory.
        args.addArray ({ "--file-selection", "--title=" + title });
        if (patterns.isNotEmpty())
            args.add ("--file-filter=" + juce::StringArray::fromTokens (patterns, ";,|", "\"").joinIntoString (" "));
    }
    return args;
}
} // namespace

std::optional<NativeOpenDialog::Program> NativeOpenDialog::find()
{
    const auto kdialog = onPath ("kdialog");
    const auto zenity = onPath ("zenity");
    const bool kdeSession = juce::SystemStats::getEnvironmentVariable ("KDE_FULL_SESSION", {}).equalsIgnoreCase ("true");
    if (kdialog && (kdeSession || ! zenity))
        return Program { *kdialog, true };
    if (zenity)
        return Program { *zenity, false };
    return {};
}

NativeOpenDialog::NativeOpenDialog (Collector collectorToUse) : collector (std::move (collectorToUse)) {}

bool NativeOpenDialog::start (const Program& program, const juce::String& title, const juce::String& patterns,
                              const juce::File& startIn, Completion done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (pid == 0);

    const auto window = windowToStandOver();
    const auto args = argumentsFor (program, title, patterns, startIn, window);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back (const_cast<char*> (arg.toRawUTF8()));
    argv.push_back (nullptr);

    // zenity learns its window from WINDOWID, given to the child alone.
    const bool passWindow = window != 0 && ! program.isKDialog;
    const auto windowId = "WINDOWID=" + std::to_string (window);
    std::vector<char*> envp;
    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! passWindow || std::strncmp (*entry, "WINDOWID=", 9) != 0)
            envp.push_back (*entry);
    if (passWindow)
        envp.push_back (const_cast<char*> (windowId.c_str()));
    envp.push_back (nullptr);

    int ends[2];
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return false;
    fcntl (ends[0], F_SETFL, O_NONBLOCK);

    // The child gets the pipe as stdout, nothing else of the host's open files, and its own
    // working directory.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // A missing folder would stop the dialog from starting at all.
    if (startIn.isDirectory())
        posix_spawn_file_actions_addchdir_np (&actions, startIn.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    // A host may block or ignore signals on its message thread; the dialog starts as a program
    // started from the desktop would.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto failed = posix_spawn (&pid, program.file.getFullPathName().toRawUTF8(), &actions, &attributes,
                                     argv.data(), envp.data());
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    close (ends[1]);

    if (failed != 0)
    {
        pid = 0;
        close (ends[0]);
        return false;
    }
    output = ends[0];
    completion = std::move (done);
    startTimer (50);
    return true;
}

NativeOpenDialog::~NativeOpenDialog()
{
    stopTimer();
    if (output >= 0)
        close (output);

    // Until it is collected, the child's id cannot be given to another process: it is only
    // killed while waitpid still calls it this process's own and running.
    if (pid <= 0 || collect (pid).ended)
        return;
    kill (pid, SIGKILL);
    if (collect (pid).ended)
        return;

    // Dying takes the child a moment. The framework may shut down with this instance in that
    // moment, and no timer would be left to poll: a thread that may wait collects it.
    std::shared_ptr<const void> collection = std::make_shared<const ChildCollection> (pid);
    if (collector != nullptr && collector (std::move (collection)))
        return;
    static_cast<const ChildCollection*> (collection.get())->pid = 0;
    Reaper::collectLater (pid);
}

void NativeOpenDialog::timerCallback()
{
    readOutput();
    const auto wait = collect (pid);
    if (! wait.ended)
        return;

    stopTimer();
    pid = 0;
    readOutput(); // what it printed just before it went
    close (output);
    output = -1;

    const auto picked = answer (wait.exitedWell);
    const auto done = std::move (completion);
    completion = nullptr;
    // Last: the owner may do anything in it.
    if (done)
        done (picked);
}

void NativeOpenDialog::readOutput()
{
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (output, buffer, sizeof (buffer));
        if (got > 0)
        {
            if (printed.size() <= maxPrinted)
                printed.append (buffer, (size_t) got);
            continue;
        }
        // Nothing more for now (EAGAIN), the end, or an error.
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
}

juce::File NativeOpenDialog::answer (bool exitedWell) const
{
    // The program prints the absolute path of the file picked and a newline; a cancel prints
    // nothing and exits with an error. The text is only ever taken as a path.
    auto path = printed;
    if (! path.empty() && path.back() == '\n')
        path.pop_back();
    if (! exitedWell || printed.size() > maxPrinted || path.empty() || path.front() != '/'
        || path.find ('\0') != std::string::npos)
        return {};
    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}
