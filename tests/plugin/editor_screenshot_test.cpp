#include "ContentTestSupport.h"
#include "editor/MouseGestures.h"
#include "editor/SheetFile.h"

#include <gtest/gtest.h>

#include <set>

// The whole editor as a user sees it with a sung vocal loaded: pads, loop and gate rendered,
// a pad hovered and the loop previewing. Written into the build folder at the design size and
// at 1.5 times, to be looked at (the README's picture is the first of them).

namespace
{
using contenttest::EditorOnProcessor;

/** How many distinct colours (to 4 bits a channel) area shows: a rough measure of drawing. */
int coloursIn (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 2)
        for (int x = area.getX(); x < area.getRight(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB() & 0xf0f0f0u);
    return (int) colours.size();
}

TEST (EditorScreenshot, SungVocalLoadedPadHoveredLoopPreviewing)
{
    EditorOnProcessor e;
    auto& p = e.processor;
    ASSERT_TRUE (contenttest::loadAndRender (p, contenttest::vocalFile ("sung-12s.wav")));

    auto& content = e.content();
    auto& hovered = *content.pads[5];
    hovered.mouseEnter (mouseAt (hovered, { 40.0f, 30.0f }, { 40.0f, 30.0f }));

    // Start the loop's preview as a click on its PLAY does, and play a second of it so the
    // playhead stands inside the loop.
    content.loopPlay.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (p.previewMode.load(), 0);
    p.prepareToPlay (44100.0, 512);
    testutil::render (p, 44100, 512);
    content.refreshFromProcessor();

    const auto design = e.editor->createComponentSnapshot (e.editor->getLocalBounds());
    e.editor->setSize (1440, 1098);
    const auto large = e.editor->createComponentSnapshot (e.editor->getLocalBounds());

    ASSERT_EQ (design.getBounds(), juce::Rectangle<int> (0, 0, 960, 732));
    ASSERT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 1440, 1098));
    EXPECT_TRUE (writeSheet (design, "editor-960x732.png"));
    EXPECT_TRUE (writeSheet (large, "editor-1440x1098.png"));

    // Something is drawn where the strip, the pads, the loop and the gate are.
    for (auto* child : std::initializer_list<juce::Component*> { &content.vocalStrip, &content.loopStrip, &content.gateStrip })
        EXPECT_GT (coloursIn (design, child->getBounds()), 4) << child->getBounds().toString();
    EXPECT_GT (coloursIn (design, content.padsArea), 8);
}

} // namespace
