#include "../fixtures/ChildProcesses.h"
#include "../fixtures/TempFolders.h"
#include "ChildHost.h"
#include "HostFixture.h"
#include "HostWindow.h"
#include "ScreenGrab.h"
#include "XClick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

// A host closes the plug-in's last instance while the open dialog the plug-in runs as a child of
// the host is still up. The plug-in's framework shuts down with that instance; the dialog must
// still be collected, or it stays a zombie of the host for as long as the host runs.
//
// The host is a child process that finds a stand-in zenity first on its PATH; the parent only
// reads what the child reports.

namespace
{

bool dialogRunning()
{
    const auto dialogs = fixtures::childrenNamed ("zenity");
    return std::any_of (dialogs.begin(), dialogs.end(), [] (const fixtures::Child& c) { return c.state != 'Z'; });
}

/** The plug-in has drawn over most of the host window's black. */
bool editorHasDrawn (const host::HostWindow& window)
{
    const auto area = window.getScreenBounds();
    const auto pixels = host::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    const auto black = std::count (pixels.begin(), pixels.end(), 0xff000000u);
    return ! pixels.empty() && black < (std::ptrdiff_t) pixels.size() / 2;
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
    ASSERT_TRUE (host::pumpUntil ([&] { return editorHasDrawn (*window); }, 10000)) << "the plug-in's view never drew";

    // As a person does: the button goes down and up over the vocal strip.
    const auto strip = juce::Rectangle<int> (16, 64, 928, 86) + window->getScreenPosition();
    const auto clicked = host::clickAt (strip.getCentreX(), strip.getCentreY());
    std::cout << "clicked the vocal strip in X window 0x" << std::hex << clicked << " (the host's is 0x"
              << (juce::pointer_sized_uint) window->getWindowHandle() << ")" << std::dec << std::endl;
    ASSERT_TRUE (host::pumpUntil ([&] { return started.exists(); }, 20000))
        << "the click on the vocal strip never started the dialog";

    window.reset();
    host::pumpMessages (200);
    ASSERT_TRUE (dialogRunning()) << "the dialog is up when the instance goes";
    ASSERT_EQ (fixtures::zombies(), 0);

    plugin.reset();
    // The framework's host lets go of the library when its cache of modules goes.
    juce::DeletedAtShutdown::deleteAll();
    // The killed dialog takes a moment to go, and the worker that collects it may wait seconds
    // for a core on a busy machine.
    const auto closed = juce::Time::getMillisecondCounter();
    while (! fixtures::childrenNamed ("zenity").empty() && juce::Time::getMillisecondCounter() - closed < 20000)
        juce::Thread::sleep (20);

    const int left = fixtures::zombies();
    std::cout << "zombies after the last instance closed: " << left << " (looked "
              << juce::Time::getMillisecondCounter() - closed << " ms after the close)" << std::endl;
    EXPECT_EQ (left, 0) << "the killed dialog was never collected";
}

TEST (HostDialog, ClosingTheLastInstanceWithItsDialogUpLeavesNoZombie)
{
    if (host::countMappedTopWindows() < 0)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";

    const auto folder = fixtures::uniqueTempFolder ("pelloran-dialog");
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

    // zenity, not kdialog: found first on the PATH, and no KDE session.
    const auto* path = std::getenv ("PATH");
    const auto run = host::runChildHost ("HostDialog.DISABLED_ChildClosesTheLastInstanceWhileItsDialogIsUp",
                                         { "PATH=" + folder.getFullPathName() + (path != nullptr ? ":" + juce::String (path) : juce::String()),
                                           "PELLORAN_DIALOG_STARTED=" + started.getFullPathName() },
                                         { "PATH", "KDE_FULL_SESSION" }, log);
    const auto& output = run.output;
    EXPECT_TRUE (run.exitedWell()) << run.howItEnded() << "\n" << output;
    EXPECT_TRUE (output.contains ("zombies after the last instance closed: 0 ")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    std::cout << output.fromFirstOccurrenceOf ("zombies after", true, false).upToFirstOccurrenceOf ("\n", false, false) << std::endl;
    folder.deleteRecursively();
}
