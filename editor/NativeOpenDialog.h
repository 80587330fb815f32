#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

/** An open dialog that is a program of the desktop, zenity or kdialog, run as a child of the
    host and watched from the message thread, which never waits for it.

    The host is left as it was: only the child starts in the dialog's folder and is told which
    window to stand over; the host's working directory and environment stay untouched. The child
    is waited for by its own process id alone, never as "any child": the host's other children
    are the host's to collect. */
class NativeOpenDialog : private juce::Timer
{
public:
    /** A dialog program found on this machine. */
    struct Program
    {
        juce::File file;
        bool isKDialog = false;
    };

    /** The program to run, looked for through PATH at each call: kdialog in a KDE session or
        where zenity is missing, zenity otherwise; none where neither is installed. */
    static std::optional<Program> find();

    /** Takes the file picked, or an empty one when the dialog was cancelled. */
    using Completion = std::function<void (const juce::File& picked)>;

    /** Takes over the collection of a dialog that was killed and has not gone yet: an object
        that waits in its destructor until the child has gone, then collects it. It is to be
        let go of on a thread that may wait. Returns false, leaving it, where there is none. */
    using Collector = std::function<bool (std::shared_ptr<const void>&& collection)>;

    explicit NativeOpenDialog (Collector collector = {});

    /** A dialog still up is killed here. It is collected at once if it has gone already, else
        by the collector, else by a watcher on the message thread as soon as it has gone. */
    ~NativeOpenDialog() override;

    /** Runs program with the title, the patterns ("*.wav;*.mp3") and the folder to start in.
        completion is called on the message thread once the dialog has ended. False when the
        program could not be started; completion is then never called. Message thread only. */
    bool start (const Program& program, const juce::String& title, const juce::String& patterns,
                const juce::File& startIn, Completion completion);

    /** The child's process id while it runs, 0 otherwise. */
    pid_t getProcessId() const noexcept { return pid; }

private:
    void timerCallback() override;
    void readOutput();
    juce::File answer (bool exitedWell) const;

    const Collector collector;
    pid_t pid = 0;
    int output = -1;      // the read end of the child's stdout, non-blocking
    std::string printed;  // what the child has written so far
    Completion completion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeOpenDialog)
};
