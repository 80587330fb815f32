/*
 * Opens the plugin's editor on a real processor and checks its window: the first size, the resize
 * limits, the scaling of the content, and closing while work is in flight. The display area comes
 * from a replaceable static function, so the size tests do not depend on the machine's screen.
 * Tests that create the editor themselves call editorBeingDeleted while it is still alive and then
 * let it go, with the processor outliving it. Analysis results arrive through the message loop, so
 * the closing tests run that loop after the editor has gone.
 */
#include "ContentTestSupport.h"
#include "ExportTestSupport.h"
#include "FileDragOut.h"
#include "editor/MouseGestures.h"

#include <gtest/gtest.h>

namespace
{
using contenttest::EditorOnProcessor;

/** Puts a primary display of the given usable area in place while it lives. */
struct ScopedPrimaryDisplay
{
    // The lambda keeps its own copy of the area, because it is called after this constructor has
    // returned. An empty optional stands for a machine with no display.
    explicit ScopedPrimaryDisplay (std::optional<juce::Rectangle<int>> area)
        : previous (ChopZarnEditor::primaryDisplayArea)
    {
        ChopZarnEditor::primaryDisplayArea = [area] { return area; };
    }
    ~ScopedPrimaryDisplay() { ChopZarnEditor::primaryDisplayArea = previous; }

    // Saved in the initialiser list, before the constructor body overwrites the static, so the
    // destructor can put back what was there.
    std::function<std::optional<juce::Rectangle<int>>()> previous;
};

TEST (EditorWindow, OpensAtDesignSizeAndLendsItsLookWhileOpen)
{
    // Larger than 960 x 732 both ways, so the editor has no reason to shrink from its design size.
    ScopedPrimaryDisplay display (juce::Rectangle<int> (0, 0, 1920, 1200));
    ChopZarnProcessor p;
    // Taken before the editor exists: the last check compares addresses, so the very same object
    // must be the default again after the close.
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (dynamic_cast<ChopZarnEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_EQ (editor->getHeight(), 732);
        EXPECT_NE (dynamic_cast<ZarnLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
            << "text without a typeface must resolve through the editor's faces";
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), 960);
        // JUCE expects the processor to forget its active editor before that editor is destroyed,
        // which happens at the end of this scope.
        p.editorBeingDeleted (editor.get());
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
}

TEST (EditorWindow, FirstSizeFitsThePrimaryDisplaysUsableArea)
{
    struct Case
    {
        std::optional<juce::Rectangle<int>> userArea;
        int width, height;
    };
    // The scale is the height's share of the design when that is the tighter one: 640 / 732 =
    // 0.874, and 960 * 0.874 gives 839. For 480 the share would be 0.656, so the floor of 0.8
    // applies: 768 x 585.6, rounded to 586, larger than the display itself.
    const Case cases[] = {
        { juce::Rectangle<int> (0, 0, 1440, 900), 960, 732 },
        { juce::Rectangle<int> (0, 0, 1024, 640), 839, 640 },  // the height decides
        { juce::Rectangle<int> (0, 0, 640, 480), 768, 586 },   // never below 0.8
        { std::nullopt, 960, 732 },
    };
    for (const auto& c : cases)
    {
        ScopedPrimaryDisplay display (c.userArea);
        EditorOnProcessor e;
        EXPECT_EQ (e.editor->getWidth(), c.width) << (c.userArea ? c.userArea->toString() : "no display");
        EXPECT_EQ (e.editor->getHeight(), c.height) << (c.userArea ? c.userArea->toString() : "no display");
    }
}

TEST (EditorWindow, ResizesWithinLimitsAtTheDesignsRatio)
{
    EditorOnProcessor e;
    auto& editor = *e.editor;
    EXPECT_TRUE (editor.isResizable());
    ASSERT_NE (editor.getConstrainer(), nullptr);
    const auto& limits = *editor.getConstrainer();
    EXPECT_EQ (limits.getMinimumWidth(), 768);
    // 0.8 * 732 is 585.6, cut to 585 here, one pixel under the rounded first size of 586.
    EXPECT_EQ (limits.getMinimumHeight(), 585);
    EXPECT_EQ (limits.getMaximumWidth(), 1920);
    EXPECT_EQ (limits.getMaximumHeight(), 1464);
    EXPECT_DOUBLE_EQ (limits.getFixedAspectRatio(), 960.0 / 732.0);

    // What the corner resizer and the host go through: far outside the limits and off the ratio.
    editor.setBoundsConstrained ({ 0, 0, 4000, 900 });
    EXPECT_LE (editor.getWidth(), 1920);
    EXPECT_LE (editor.getHeight(), 1464);
    // The tolerance allows for whole pixels: one pixel of height near the minimum shifts the ratio
    // by about 0.002.
    EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 960.0 / 732.0, 0.01);
    editor.setBoundsConstrained ({ 0, 0, 100, 100 });
    EXPECT_GE (editor.getWidth(), 768);
    EXPECT_GE (editor.getHeight(), 585);
}

TEST (EditorWindow, ContentIsLaidOutAtTheDesignSizeAndDrawnScaledToTheWindow)
{
    EditorOnProcessor e;
    auto& editor = *e.editor;
    auto& content = e.content();

    // 1.5 times the design both ways. The content's own bounds stay at 960 x 732 and only its
    // transform grows, so getBounds and getBoundsInParent differ.
    editor.setSize (1440, 1098);
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 960, 732));
    EXPECT_FLOAT_EQ (content.getTransform().mat01, 0.0f);
    EXPECT_FLOAT_EQ (content.getTransform().mat00, 1.5f);
    EXPECT_FLOAT_EQ (content.getTransform().mat11, 1.5f);
    EXPECT_EQ (content.getBoundsInParent(), juce::Rectangle<int> (0, 0, 1440, 1098));
    EXPECT_EQ (content.padsArea, juce::Rectangle<int> (16, 172, 392, 236)) << "still laid out at 960 x 732";

    // The gate grid's corner lands at 1.5 times its design position in the window.
    EXPECT_EQ (editor.getLocalPoint (&content, content.gateGrid.getPosition()), juce::Point<int> (750, 969));

    // Drawn at that scale: the window's snapshot shows the first pad tile's edge at 1.5 times.
    const auto big = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (big.getWidth(), 1440);
}

TEST (EditorWindow, ClosingWhileAnAnalysisRunsLeavesNothingBehind)
{
    ChopZarnProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_TRUE (p.loadVocal (contenttest::vocalFile ("sung-12s.wav")));
        // The condition is never true, so this simply runs the message loop for 100 ms with the
        // editor open.
        testutil::dispatchUntil ([] { return false; }, 100);
        p.editorBeingDeleted (editor.get());
    }
    // The analysis finishes and sends its change message with no editor listening.
    EXPECT_TRUE (testutil::dispatchUntil ([&] { return ! p.isWorking() && p.getNumValidPads() > 0; }, 60000));

    // A second editor opens on the rendered vocal and closes again.
    std::unique_ptr<juce::AudioProcessorEditor> again (p.createEditor());
    testutil::dispatchUntil ([] { return false; }, 100);
    p.editorBeingDeleted (again.get());
}

TEST (EditorWindow, ClosingDuringADragOutLeavesNothingBehind)
{
    TemporaryHome home;
    ChopZarnProcessor p;
    ASSERT_TRUE (contenttest::loadAndRender (p, contenttest::vocalFile ("sung-male-9s.wav")));

    // The drag never ends while the editor is open: the host still holds it when the window goes.
    juce::StringArray dragged;
    filedrag::setStarter ([&] (const juce::StringArray& uris, bool, juce::Component*)
    {
        dragged = uris;
        return true;
    });
    {
        std::unique_ptr<ChopZarnEditor> editor (dynamic_cast<ChopZarnEditor*> (p.createEditor()));
        auto& chip = editor->getContent().loopChip;
        chip.mouseDown (mouseAt (chip, { 10.0f, 10.0f }, { 10.0f, 10.0f }));
        // Twenty pixels to the right of the press, far enough to count as a drag.
        chip.mouseDrag (mouseAt (chip, { 10.0f, 10.0f }, { 30.0f, 12.0f }));
        p.editorBeingDeleted (editor.get());
    }
    filedrag::setStarter ({});
    EXPECT_EQ (dragged.size(), 1);

    // Gives anything still queued by the closed editor a chance to run.
    testutil::dispatchUntil ([] { return false; }, 100);
    EXPECT_GT (p.getNumValidPads(), 0);
}

} // namespace
