#include "ContentTestSupport.h"
#include "editor/PixelChecks.h"
#include "editor/SheetFile.h"

#include <gtest/gtest.h>

// The backdrop's art (rings, spray and the liquid title) is the same for every editor, so it
// is made at the first open in the process and shared: later editors, of this instance or of
// another, and every resize draw from it and look exactly like the first.

namespace
{
using contenttest::EditorOnProcessor;

/** The editor at the design size and at the smallest window, as painted at each. */
std::vector<juce::Image> shotsOf (ChopZarnEditor& editor)
{
    std::vector<juce::Image> shots;
    for (const auto& [w, h] : { std::pair { 960, 732 }, { 768, 585 } })
    {
        editor.setSize (w, h);
        shots.push_back (editor.createComponentSnapshot (editor.getLocalBounds()));
    }
    return shots;
}

TEST (EditorBackdrop, LaterEditorsLookExactlyLikeTheFirst)
{
    std::vector<juce::Image> first;
    {
        EditorOnProcessor e;
        first = shotsOf (*e.editor);
    }
    // Made by this test's first editor, or by an earlier test's in the same process.
    EXPECT_EQ (EditorArt::timesMade(), 1);

    EditorOnProcessor sameInstanceAgain;
    EditorOnProcessor otherInstance;
    const auto again = shotsOf (*sameInstanceAgain.editor);
    const auto other = shotsOf (*otherInstance.editor);
    EXPECT_EQ (EditorArt::timesMade(), 1) << "a later editor, of either instance, does not make the art again";

    // Resized away and back: drawn from the same art at each size.
    const auto resized = shotsOf (*sameInstanceAgain.editor);

    ASSERT_EQ (first.size(), 2u);
    for (size_t i = 0; i < first.size(); ++i)
    {
        const auto size = juce::String (first[i].getWidth()) + "x" + juce::String (first[i].getHeight());
        SCOPED_TRACE (size);
        EXPECT_TRUE (writeSheet (first[i], "editor-backdrop-" + size + ".png"));
        EXPECT_TRUE (sameImages (again[i], first[i]));
        EXPECT_TRUE (sameImages (other[i], first[i]));
        EXPECT_TRUE (sameImages (resized[i], first[i]));
    }
}

} // namespace
