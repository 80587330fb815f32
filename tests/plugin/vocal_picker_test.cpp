#include "ContentTestSupport.h"
#include "VocalPicker.h"
#include "editor/MouseEvents.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

// A native open dialog is a child process of the host that the user may still answer: it must
// never be thrown away while open (the framework would kill the child without collecting it,
// leaving a zombie). It outlives the editor, and what is picked in it loads into the instance.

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
        testutil::dispatchUntil ([this] { return processor.decoding == nullptr; });
    }

    ChopZarnProcessor processor;
    std::unique_ptr<ChopZarnEditor> editor;
};

struct Launches
{
    std::vector<const juce::FileChooser*> choosers;
    std::vector<VocalPicker::Completion> completions;
};

/** Stands in for a native dialog: records what is launched and shows nothing. */
struct NativeStandIn
{
    NativeStandIn()
    {
        VocalPicker::setLauncher ([l = launches] (juce::FileChooser& chooser, int, VocalPicker::Completion completion)
        {
            l->choosers.push_back (&chooser);
            l->completions.push_back (std::move (completion));
        });
    }
    ~NativeStandIn() { VocalPicker::setLauncher ({}); }

    std::shared_ptr<Launches> launches = std::make_shared<Launches>();
};

juce::File vocalIn (testutil::TempFolder& temp, const char* name)
{
    return testutil::writeVocal (temp.file (name), { 57, 60, 64, 62 }, 44100.0, 1);
}

//==============================================================================
/** One child process of this one, as /proc/<pid>/stat gives it. */
struct Child
{
    int pid = 0;
    std::string name;
    char state = '?';  // 'Z' for a zombie: ended, and not collected by its parent
};

std::vector<Child> childrenOfThisProcess()
{
    std::vector<Child> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName();
        if (! pid.containsOnly ("0123456789"))
            continue;
        std::ifstream in ((entry.getFile().getFullPathName() + "/stat").toStdString());
        std::string stat;
        std::getline (in, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        if (std::atoi (stat.c_str() + close + 4) == (int) getpid())
            children.push_back ({ pid.getIntValue(), stat.substr (open + 1, close - open - 1), stat[close + 2] });
    }
    return children;
}

std::vector<Child> childrenNamed (const std::string& name)
{
    auto children = childrenOfThisProcess();
    children.erase (std::remove_if (children.begin(), children.end(), [&] (const Child& c) { return c.name != name; }),
                    children.end());
    return children;
}

int zombies()
{
    const auto children = childrenOfThisProcess();
    return (int) std::count_if (children.begin(), children.end(), [] (const Child& c) { return c.state == 'Z'; });
}

/** The pid of the one dialog program running, which is still up and has no zombie beside it;
    0 otherwise. */
int dialogStillUp()
{
    const auto running = childrenNamed ("zenity");
    if (running.size() != 1 || running[0].state == 'Z' || zombies() != 0)
        return 0;
    return running[0].pid;
}

/** A program named zenity, first on the PATH, that the framework runs as the native dialog: it
    stays up until the test writes an answer, then prints it as zenity prints the picked file. */
struct ZenityStandIn
{
    ZenityStandIn()
    {
        const auto script = temp.file ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "while [ ! -e '" + answer.getFullPathName() + "' ]; do sleep 0.05; done\n"
                                "cat '" + answer.getFullPathName() + "'\n",
                                false, false, "\n");
        chmod (script.getFullPathName().toRawUTF8(), 0755);
        oldPath = std::getenv ("PATH");
        setenv ("PATH", (temp.folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~ZenityStandIn() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    /** What the user does in the dialog: picks file, or cancels with an empty one. */
    void answerWith (const juce::File& file) { answer.replaceWithText (file.getFullPathName()); }

    testutil::TempFolder temp;
    juce::File answer = temp.file ("answer");
    juce::String oldPath;
};

/** The framework asks once per process which dialog it has: the stand-in must be the first
    answer. ctest runs each test in a process of its own. */
bool standInIsTheDialog()
{
    return juce::FileChooser::isPlatformDialogAvailable() && childrenNamed ("zenity").empty();
}

constexpr const char* choseBefore = "this process chose its open dialog before the test could offer one; run it alone";

} // namespace

TEST (VocalPicker, ANativeDialogOutlivesTheEditorAndWhatIsPickedInItLoads)
{
    NativeStandIn native;
    testutil::TempFolder temp;
    const auto take = vocalIn (temp, "late take.wav");

    Instance i;
    i.clickStrip();
    ASSERT_EQ (native.launches->choosers.size(), 1u);
    const auto* chooser = native.launches->choosers[0];

    i.closeEditor();
    EXPECT_EQ (VocalPicker::of (i.processor).getChooser(), chooser) << "closing the editor does not destroy it";
    EXPECT_TRUE (VocalPicker::of (i.processor).isOpen());

    // Still open when the editor comes back: a click there starts no second dialog.
    i.openEditor();
    i.clickStrip();
    EXPECT_EQ (native.launches->choosers.size(), 1u);
    i.closeEditor();

    // Picked with no editor open: it loads into the instance.
    native.launches->completions[0] (take);
    i.settle();
    EXPECT_EQ (i.processor.vocalName, "late take");
    EXPECT_FALSE (VocalPicker::of (i.processor).isOpen());

    // The next editor shows it as usual, and a click opens a new dialog.
    i.openEditor();
    EXPECT_TRUE (i.editor->getContent().vocalStrip.statusText().startsWith ("LATE TAKE"));
    i.clickStrip();
    EXPECT_EQ (native.launches->choosers.size(), 2u);
}

TEST (VocalPicker, ARealDialogProcessIsLeftUpByAClosedEditorAndCollectedWhenAnswered)
{
    ZenityStandIn zenity;
    if (! standInIsTheDialog())
        GTEST_SKIP() << choseBefore;
    ASSERT_EQ (zombies(), 0);

    testutil::TempFolder temp;
    const auto take = vocalIn (temp, "picked late.wav");

    Instance i;
    i.clickStrip();
    i.clickStrip();
    // Started by a fork, which becomes the program a moment later.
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

TEST (VocalPicker, OnlyTheInstanceGoingEndsItsDialog)
{
    ZenityStandIn zenity;
    if (! standInIsTheDialog())
        GTEST_SKIP() << choseBefore;

    auto i = std::make_unique<Instance>();
    i->clickStrip();
    ASSERT_TRUE (testutil::dispatchUntil ([] { return ! childrenNamed ("zenity").empty(); }, 5000));
    i.reset();

    // The framework kills the program as the chooser goes, and never collects it: what is
    // left is a zombie until the host ends, which this test does not count on either way.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto left = childrenNamed ("zenity");
    EXPECT_TRUE (left.empty() || left[0].state == 'Z') << "the dialog has ended";
    std::cout << "zombies left by the instance going: " << zombies() << std::endl;
}

TEST (VocalPicker, AZenityDialogLeftUpByAClosedEditorLeavesNoZombieWhenClosed)
{
    // The real program, where it is installed and can show a window (the set-up installs none).
    if (std::getenv ("DISPLAY") == nullptr || ! juce::File ("/usr/bin/zenity").existsAsFile()
        || ! juce::FileChooser::isPlatformDialogAvailable())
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
