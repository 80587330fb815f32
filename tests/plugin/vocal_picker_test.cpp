#include "ContentTestSupport.h"
#include "NativeOpenDialog.h"
#include "VocalPicker.h"
#include "editor/MouseEvents.h"
#include "fixtures/ChildProcesses.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A native open dialog is a child process of the host that the user may still answer: it is
// never thrown away while open. It outlives the editor, and what is picked in it loads into the
// instance. When it ends, or the instance goes, the process is collected, and nothing else of
// the host's is touched: its working directory, its environment, its other children.

namespace
{
/** A processor whose editor can be closed and opened again, as a host does. */
struct Instance
{
    Instance() { openEditor(); }
    ~Instance() { closeEditor(); }

    void openEditor() { editor.reset (dynamic_cast<ChopZarnEditor*> (processor.createEditor())); }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** A click on the strip, as a person makes it. */
    void clickStrip()
    {
        auto& strip = editor->getContent().vocalStrip;
        strip.mouseUp (mouseEventAt (strip, { 400.0f, 40.0f }));
    }

    void settle()
    {
        testutil::dispatchUntil ([this] { return processor.decodes.empty(); });
    }

    ChopZarnProcessor processor;
    std::unique_ptr<ChopZarnEditor> editor;
};

/** Stands in for a native dialog: records what is launched and shows nothing. */
struct NativeStandIn
{
    NativeStandIn()
    {
        VocalPicker::setLauncher ([l = completions] (VocalPicker::Completion completion)
        {
            l->push_back (std::move (completion));
        });
    }
    ~NativeStandIn() { VocalPicker::setLauncher ({}); }

    std::shared_ptr<std::vector<VocalPicker::Completion>> completions = std::make_shared<std::vector<VocalPicker::Completion>>();
};

juce::File vocalIn (testutil::TempFolder& temp, const char* name)
{
    return testutil::writeVocal (temp.file (name), { 57, 60, 64, 62 }, 44100.0, 1);
}

//==============================================================================
using fixtures::Child;
using fixtures::childrenNamed;
using fixtures::childrenOfThisProcess;
using fixtures::zombies;

/** The state of one child of this process; 0 when it is not (or no longer) one. */
char stateOf (int pid)
{
    for (const auto& child : childrenOfThisProcess())
        if (child.pid == pid)
            return child.state;
    return 0;
}

/** The process has gone altogether: ended and collected. */
bool isGone (int pid)
{
    return kill (pid, 0) != 0 && errno == ESRCH;
}

/** The pid of the one dialog program running; 0 when there is none, or more than one. */
int dialogRunning()
{
    const auto running = childrenNamed ("zenity");
    return running.size() == 1 && running[0].state != 'Z' ? running[0].pid : 0;
}

/** The pid of the one dialog program running, with no zombie beside it; 0 otherwise. */
int dialogStillUp()
{
    return zombies() == 0 ? dialogRunning() : 0;
}

/** A program named zenity, first on the PATH, that the plug-in runs as the native dialog: it
    notes its arguments and stays up until the test writes an answer, then prints it as zenity
    prints the picked file, or exits with an error as zenity does for a cancel. */
struct ZenityStandIn
{
    ZenityStandIn()
    {
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > '" + arguments.getFullPathName() + "'\n"
                                "while [ ! -e '" + answer.getFullPathName() + "' ]; do sleep 0.05; done\n"
                                "[ -s '" + answer.getFullPathName() + "' ] || exit 1\n"
                                "cat '" + answer.getFullPathName() + "'\n",
                                false, false, "\n");
        chmod (script.getFullPathName().toRawUTF8(), 0755);
        oldPath = std::getenv ("PATH");
        setenv ("PATH", (temp.folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~ZenityStandIn() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /** What the user does in the dialog: picks file, or cancels with an empty one. */
    void answerWith (const juce::File& file)
    {
        answer.replaceWithText (file == juce::File() ? juce::String() : file.getFullPathName() + "\n", false, false, "\n");
    }

    /** The stand-in is the dialog the plug-in runs (not kdialog, as in a KDE session). */
    bool isTheDialog() const
    {
        const auto program = NativeOpenDialog::find();
        return program.has_value() && program->file == script;
    }

    testutil::TempFolder temp;
    juce::File script = temp.file ("zenity");
    juce::File arguments = temp.file ("arguments");
    juce::File answer = temp.file ("answer");
    juce::String oldPath;
};

constexpr const char* notTheDialog = "kdialog is the dialog here (a KDE session with kdialog installed)";

/** Makes folder the process's working directory while it lives. */
struct WorkingDirectory
{
    explicit WorkingDirectory (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~WorkingDirectory() { before.setAsCurrentWorkingDirectory(); }

    const juce::File before = juce::File::getCurrentWorkingDirectory();
};

/** A child of this process that is none of the plug-in's business, as a host may have: killed
    at once, and left uncollected until the test collects it. */
struct OtherChild
{
    OtherChild()
    {
        char* argv[] = { const_cast<char*> ("sleep"), const_cast<char*> ("30"), nullptr };
        if (posix_spawnp (&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
            pid = 0;
        else
            kill (pid, SIGKILL);
    }

    ~OtherChild() { collect(); }

    /** Collects it, as only its parent should; true when it had ended by the kill. */
    bool collect()
    {
        int status = 0;
        const bool collected = pid > 0 && waitpid (pid, &status, 0) == pid;
        pid = 0;
        return collected && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
    }

    pid_t pid = 0;
};

} // namespace

TEST (VocalPicker, ANativeDialogOutlivesTheEditorAndWhatIsPickedInItLoads)
{
    NativeStandIn native;
    testutil::TempFolder temp;
    const auto take = vocalIn (temp, "late take.wav");

    Instance i;
    i.clickStrip();
    ASSERT_EQ (native.completions->size(), 1u);

    i.closeEditor();
    EXPECT_TRUE (VocalPicker::of (i.processor).isOpen()) << "closing the editor does not end it";

    // Still open when the editor comes back: a click there starts no second dialog.
    i.openEditor();
    i.clickStrip();
    EXPECT_EQ (native.completions->size(), 1u);
    i.closeEditor();

    // Picked with no editor open: it loads into the instance.
    (*native.completions)[0] (take);
    i.settle();
    EXPECT_EQ (i.processor.vocalName, "late take");
    EXPECT_FALSE (VocalPicker::of (i.processor).isOpen());

    // The next editor shows it as usual, and a click opens a new dialog.
    i.openEditor();
    EXPECT_TRUE (i.editor->getContent().vocalStrip.statusText().startsWith ("LATE TAKE"));
    i.clickStrip();
    EXPECT_EQ (native.completions->size(), 2u);
}

TEST (VocalPicker, ARealDialogProcessIsLeftUpByAClosedEditorAndCollectedWhenAnswered)
{
    ZenityStandIn zenity;
    if (! zenity.isTheDialog())
        GTEST_SKIP() << notTheDialog;
    ASSERT_EQ (zombies(), 0);

    testutil::TempFolder temp;
    const auto take = vocalIn (temp, "picked late.wav");

    Instance i;
    i.clickStrip();
    i.clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([] { return ! childrenNamed ("zenity").empty(); }, 5000));
    EXPECT_EQ (childrenNamed ("zenity").size(), 1u) << "one dialog at a time";

    i.closeEditor();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    ASSERT_NE (dialogStillUp(), 0) << "the dialog stays up after the editor has closed";

    zenity.answerWith (take);
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return i.processor.loadingName.isNotEmpty() || i.processor.vocalName.isNotEmpty(); }, 10000));
    i.settle();
    EXPECT_EQ (i.processor.vocalName, "picked late");
    EXPECT_TRUE (childrenNamed ("zenity").empty());
    EXPECT_EQ (zombies(), 0) << "the finished dialog was collected";
}

TEST (VocalPicker, TheInstanceGoingEndsItsDialogAndCollectsIt)
{
    ZenityStandIn zenity;
    if (! zenity.isTheDialog())
        GTEST_SKIP() << notTheDialog;
    ASSERT_EQ (zombies(), 0);

    auto i = std::make_unique<Instance>();
    i->clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([] { return dialogRunning() != 0; }, 5000));
    const int pid = dialogRunning();
    i.reset();

    EXPECT_TRUE (testutil::dispatchUntil ([&] { return isGone (pid); }, 5000)) << "the dialog has ended and been collected";
    EXPECT_EQ (zombies(), 0);
}

TEST (VocalPicker, OpeningADialogLeavesTheHostsWorkingDirectoryAsItWas)
{
    ZenityStandIn zenity;
    if (! zenity.isTheDialog())
        GTEST_SKIP() << notTheDialog;

    testutil::TempFolder hostFolder;
    const WorkingDirectory host (hostFolder.folder);
    const auto* windowBefore = std::getenv ("WINDOWID");
    const std::string windowId = windowBefore != nullptr ? windowBefore : "(none)";

    Instance i;
    i.clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return zenity.arguments.loadFileAsString().contains ("--file-filter="); }, 5000));
    const int pid = dialogRunning();
    ASSERT_NE (pid, 0);

    // The dialog alone starts in the user's home folder, as zenity's file selection, titled,
    // with the vocal filter.
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), hostFolder.folder) << "while the dialog is up";
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    EXPECT_TRUE (std::filesystem::equivalent (std::filesystem::read_symlink ("/proc/" + std::to_string (pid) + "/cwd"), home));
    juce::StringArray expected { "--file-selection", "--title=Pick a vocal" };
    expected.add ("--file-filter=" + juce::String (VocalPicker::dialogPatterns).replaceCharacter (';', ' '));
    EXPECT_EQ (juce::StringArray::fromLines (zenity.arguments.loadFileAsString().trimEnd()), expected);

    // Cancelled: nothing loads, and the host is still where it was.
    zenity.answerWith ({});
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return isGone (pid); }, 5000));
    EXPECT_FALSE (VocalPicker::of (i.processor).isOpen());
    EXPECT_EQ (i.processor.source, nullptr);
    EXPECT_TRUE (i.processor.loadingName.isEmpty());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), hostFolder.folder) << "after the dialog has ended";
    const auto* windowAfter = std::getenv ("WINDOWID");
    EXPECT_EQ (windowAfter != nullptr ? windowAfter : "(none)", windowId) << "the host's environment is untouched";
    EXPECT_EQ (zombies(), 0);
}

TEST (VocalPicker, TheHostsOtherChildrenAreLeftForTheHostToCollect)
{
    ZenityStandIn zenity;
    if (! zenity.isTheDialog())
        GTEST_SKIP() << notTheDialog;

    OtherChild other;
    ASSERT_NE (other.pid, 0);
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return stateOf (other.pid) == 'Z'; }, 5000));

    // One dialog ended by its instance going, one answered: each is collected.
    auto going = std::make_unique<Instance>();
    going->clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([] { return dialogRunning() != 0; }, 5000));
    const int ended = dialogRunning();
    going.reset();
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return isGone (ended); }, 5000));

    Instance answered;
    answered.clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([] { return dialogRunning() != 0; }, 5000));
    const int cancelled = dialogRunning();
    zenity.answerWith ({});
    ASSERT_TRUE (testutil::dispatchUntil ([&] { return isGone (cancelled); }, 5000));

    // Well past the polls that collected both dialogs, the host's own child is still there,
    // uncollected, for the host to collect.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (stateOf (other.pid), 'Z');
    EXPECT_TRUE (other.collect());
}

TEST (VocalPicker, AZenityDialogLeftUpByAClosedEditorLeavesNoZombieWhenClosed)
{
    // The real program, where it is installed and can show a window (the set-up installs none).
    const auto program = NativeOpenDialog::find();
    if (std::getenv ("DISPLAY") == nullptr || ! program.has_value() || program->file != juce::File ("/usr/bin/zenity"))
        GTEST_SKIP() << "needs zenity and an X display";
    ASSERT_EQ (zombies(), 0);

    Instance i;
    i.clickStrip();
    i.closeEditor();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    const int pid = dialogStillUp();
    ASSERT_NE (pid, 0) << "the dialog stays up after the editor has closed";

    // Closed by the user's window manager.
    kill (pid, SIGTERM);
    EXPECT_TRUE (testutil::dispatchUntil ([] { return childrenNamed ("zenity").empty(); }, 5000));
    EXPECT_EQ (zombies(), 0);
    EXPECT_FALSE (VocalPicker::of (i.processor).isOpen());
    EXPECT_EQ (i.processor.source, nullptr);
}
