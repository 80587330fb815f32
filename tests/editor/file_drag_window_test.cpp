#include "DragChip.h"
#include "FileDragOut.h"
#include "MouseGestures.h"
#include "XErrors.h"
#include "plugin/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// The system's own drag, not a stand-in: from a component that sits in a real window, it must
// start and hand control straight back, since every drag is started inside a mouse handler.
TEST (FileDragWindow, RealDragFromAWindowReturnsAtOnce)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: DISPLAY is not set (scripts/test.sh runs the suite under its own Xvfb)";

    ignoreXErrors();
    testutil::TempFolder temp;
    const auto file = temp.file ("chop C#3.wav");
    ASSERT_TRUE (file.replaceWithText ("not really audio"));

    int asked = 0;
    DragChip chip ("LOOP WAV", [&] { ++asked; return juce::StringArray (file.getFullPathName()); });
    chip.setSize (150, 26);
    chip.addToDesktop (0);
    chip.setVisible (true);
    ASSERT_NE (chip.getPeer(), nullptr);
    testutil::dispatchUntil ([&] { return chip.isShowing(); }, 2000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The gesture starts the drag and comes back while the drop is still to be made: a
    // second drag from the same window is refused because the first one is under way.
    pressDragRelease (chip, { 20, 13 }, { { 40, 13 } });
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (filedrag::dragOut ({ file.getFullPathName() }, chip)) << "the first drag did not start";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    chip.removeFromDesktop();
}

} // namespace
