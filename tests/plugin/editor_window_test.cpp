#include "ChopZarnEditor.h"
#include "ChopZarnProcessor.h"

#include <gtest/gtest.h>

namespace
{

TEST (EditorWindow, OpensAtDesignSizeAndLendsItsLookWhileOpen)
{
    ChopZarnProcessor p;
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
        p.editorBeingDeleted (editor.get());
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
}

} // namespace
